#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "audio/wave_file.h"
#include "test_support.h"

using soundtest::Fmt;
using soundtest::Riff;

namespace {

std::vector<uint8_t> Samples(size_t n, uint8_t first = 1) {
    std::vector<uint8_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = uint8_t(first + i);
    return s;
}

TEST(WaveFile, ReadsWellFormedFileWithOtherChunks) {
    std::vector<uint8_t> samples = Samples(64);
    auto file = Riff()
                    .chunk("LIST", Samples(10))
                    .chunk("fmt ", Fmt(1, 1, 22050, 16, 18))
                    .chunk("cue ", Samples(4))
                    .chunk("data", samples)
                    .chunk("LIST", Samples(6))
                    .bytes();
    dsound::WAVEFORMATEX f;
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadWaveData(file, f, data));
    EXPECT_EQ(f, (dsound::WAVEFORMATEX{1, 1, 22050, 44100, 2, 16, 0}));
    EXPECT_EQ(data, samples);
}

// A chunk of odd size is followed by a pad byte; the chunk after it must still be found.
TEST(WaveFile, OddChunksArePadded) {
    std::vector<uint8_t> samples = Samples(5, 0x80);
    auto file = Riff()
                    .chunk("fmt ", Fmt(1, 1, 22050, 8))
                    .chunk("junk", Samples(3))
                    .chunk("data", samples)
                    .chunk("LIST", Samples(7))
                    .bytes();
    dsound::WAVEFORMATEX f;
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadWaveData(file, f, data));
    EXPECT_EQ(data, samples);
    EXPECT_EQ(f.wBitsPerSample, 8);

    // An odd data chunk at the very end may lack its pad byte without losing anything.
    auto unpadded = Riff().chunk("fmt ", Fmt(1, 1, 22050, 8)).chunk("data", samples, false).bytes();
    ASSERT_TRUE(ReadWaveData(unpadded, f, data));
    EXPECT_EQ(data, samples);
}

// A 16-byte "fmt " chunk fills the first 16 bytes; what the file leaves out reads as 0, even
// when the caller's record held something before.
TEST(WaveFile, FormatIsClearedBeforeReading) {
    auto file = Riff().chunk("fmt ", Fmt(1, 1, 22050, 8, 16)).chunk("data", Samples(8)).bytes();
    dsound::WAVEFORMATEX f{7, 7, 7, 7, 7, 7, 0x5555};
    std::vector<uint8_t> data(3, 9);
    ASSERT_TRUE(ReadWaveData(file, f, data));
    EXPECT_EQ(f, (dsound::WAVEFORMATEX{1, 1, 22050, 22050, 1, 8, 0}));
    EXPECT_EQ(data.size(), 8u);

    // And a refused file leaves no trace of an earlier read.
    f = dsound::WAVEFORMATEX{7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(ReadWaveData(std::vector<uint8_t>{'R', 'I', 'F', 'F'}, f, data));
    EXPECT_EQ(f, dsound::WAVEFORMATEX{});
    EXPECT_TRUE(data.empty());
}

TEST(WaveFile, ShortDataIsRefused) {
    // The data chunk claims 1000 bytes; 100 follow.
    auto file = Riff().chunk("fmt ", Fmt(1, 1, 22050, 8)).chunk("data", Samples(100), true, 1000).bytes();
    dsound::WAVEFORMATEX f;
    std::vector<uint8_t> data;
    EXPECT_FALSE(ReadWaveData(file, f, data));
    EXPECT_TRUE(data.empty());
}

TEST(WaveFile, WrongFormatsAreRefused) {
    auto fmt8 = Fmt(1, 1, 22050, 8);
    auto badAlign = Fmt(1, 1, 22050, 16);
    badAlign[12] = 1; // block align 1 for 16-bit samples
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> notRiff = Riff().chunk("fmt ", fmt8).chunk("data", Samples(8)).bytes();
    std::memcpy(notRiff.data(), "RIFX", 4);
    std::vector<uint8_t> notWave = Riff().chunk("fmt ", fmt8).chunk("data", Samples(8)).bytes();
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    const Case cases[] = {
        {"empty", {}},
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"float samples", Riff().chunk("fmt ", Fmt(3, 1, 22050, 16)).chunk("data", Samples(8)).bytes()},
        {"three channels", Riff().chunk("fmt ", Fmt(1, 3, 22050, 8)).chunk("data", Samples(9)).bytes()},
        {"12-bit samples", Riff().chunk("fmt ", Fmt(1, 1, 22050, 12)).chunk("data", Samples(8)).bytes()},
        {"zero rate", Riff().chunk("fmt ", Fmt(1, 1, 0, 8)).chunk("data", Samples(8)).bytes()},
        {"block align", Riff().chunk("fmt ", badAlign).chunk("data", Samples(8)).bytes()},
        {"fmt too small", Riff().chunk("fmt ", Fmt(1, 1, 22050, 8, 14)).chunk("data", Samples(8)).bytes()},
        {"data before fmt", Riff().chunk("data", Samples(8)).chunk("fmt ", fmt8).bytes()},
        {"no data", Riff().chunk("fmt ", fmt8).chunk("LIST", Samples(8)).bytes()},
        {"no fmt", Riff().chunk("data", Samples(8)).bytes()},
        {"empty data", Riff().chunk("fmt ", fmt8).chunk("data", {}).bytes()},
        {"data less than a frame",
         Riff().chunk("fmt ", Fmt(1, 2, 22050, 16)).chunk("data", Samples(3)).bytes()},
    };
    for (const Case& c : cases) {
        dsound::WAVEFORMATEX f;
        std::vector<uint8_t> data;
        EXPECT_FALSE(ReadWaveData(c.file, f, data)) << c.name;
        EXPECT_TRUE(data.empty()) << c.name;
    }
}

// Every cut of a good file before the end of its samples is refused; cuts in what follows the
// samples lose nothing. Run under the address sanitizer this also shows no read past the end.
TEST(WaveFile, TruncatedFiles) {
    std::vector<uint8_t> samples = Samples(33);
    auto file = Riff()
                    .chunk("fmt ", Fmt(1, 1, 22050, 8, 18))
                    .chunk("junk", Samples(5))
                    .chunk("data", samples)
                    .chunk("LIST", Samples(12))
                    .bytes();
    const size_t dataEnd = 12 + (8 + 18) + (8 + 6) + (8 + 33);
    for (size_t cut = 0; cut < file.size(); ++cut) {
        std::vector<uint8_t> prefix(file.begin(), file.begin() + std::ptrdiff_t(cut));
        dsound::WAVEFORMATEX f;
        std::vector<uint8_t> data;
        win::BOOL ok = ReadWaveData(prefix, f, data);
        if (cut < dataEnd) {
            EXPECT_FALSE(ok) << "cut at " << cut;
        } else {
            ASSERT_TRUE(ok) << "cut at " << cut;
            EXPECT_EQ(data, samples) << "cut at " << cut;
        }
    }
}

TEST(WaveFile, ReadsFromAFile) {
    std::string path = ::testing::TempDir() + "wave_file_test.wav";
    auto file = soundtest::ToneWave(500);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    dsound::WAVEFORMATEX f;
    std::vector<uint8_t> data;
    EXPECT_TRUE(ReadWaveFile(path, f, data));
    EXPECT_EQ(data, soundtest::ToneSamples(500));
    std::remove(path.c_str());
    EXPECT_FALSE(ReadWaveFile(path, f, data));
    EXPECT_TRUE(data.empty());
}

} // namespace
