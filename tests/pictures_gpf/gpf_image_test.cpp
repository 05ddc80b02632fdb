// GPFImage: loading from files, open streams and resources, the parsed pointers, writing, resetting,
// and files with frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "gpf_builder.h"
#include "pictures/GPFImage.h"
#include "platform/win/resources.h"

namespace {

std::vector<uint8_t> Sample(int n) {
    const auto values = gpftest::RandomValues(8 * 5, 42, true);
    // Twelve bytes are four colours, numbered 100 to 111 so that the first and last palette bytes
    // can be recognised. The short palette also shows where 768 bytes would be wrongly assumed.
    std::vector<uint8_t> palette(12);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = uint8_t(100 + i);
    return *gpf::EncodePicture(values, 8, 5, palette, n);
}

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + name;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(GpfImage, ParseSetsTheTableCodeStreamEscapesAndPalettePointers) {
    for (int n : {0, 3, 8}) {
        const std::vector<uint8_t> bytes = Sample(n);
        GPFImage image;
        ASSERT_TRUE(image.LoadMemory(bytes)) << n;
        // Codes are packed into whole 32-bit words. For 40 pixels, n = 0 gives no bytes, n = 3
        // gives 120 bits in 16 bytes, and n = 8 gives 320 bits in 40 bytes.
        const uint32_t codes = uint32_t((8 * 5 * n + 31) / 32 * 4);
        const uint16_t table = uint16_t(gpf::TableSize(n));
        EXPECT_EQ(image.CodeSize(), codes);
        EXPECT_EQ(image.TableSize(), table);
        // The parts follow one another without gaps: 16 header bytes, table, codes, escaped bytes,
        // palette. The pointers lead into the image's own data, so they are measured from there
        // and not from bytes.
        const uint8_t* base = image.Data().data();
        EXPECT_EQ(image.Table(), base + 16);
        EXPECT_EQ(image.CodeStream(), base + 16 + table);
        EXPECT_EQ(image.EscapedBytes(), base + 16 + table + codes);
        // The number of escaped bytes depends on the picture and is read from the header at byte
        // 12. The palette can't be located without it.
        const uint32_t escaped = le::Get32(bytes.data() + 12);
        EXPECT_EQ(image.PaletteData(), base + 16 + table + codes + escaped);
        EXPECT_EQ(image.PaletteData()[0], 100);
        EXPECT_EQ(image.PaletteData()[11], 111);
    }
}

TEST(GpfImage, AWrittenFileLoadsBackByPathAndFromAnOpenStream) {
    GPFImage original;
    ASSERT_TRUE(original.LoadMemory(Sample(4)));
    const std::string path = TempPath("sample.gpf");
    ASSERT_TRUE(WriteGPFFile(path.c_str(), original));

    GPFImage byPath(path.c_str());
    // A constructor has no result to return, so a null view is the sign that loading failed.
    ASSERT_NE(byPath.View(), nullptr);
    std::vector<uint8_t> a, b;
    // The decoded pixels are compared, because the two buffers differ in size.
    ASSERT_TRUE(gpf::DecodeToBuffer(*original.View(), 0, a));
    ASSERT_TRUE(gpf::DecodeToBuffer(*byPath.View(), 0, b));
    EXPECT_EQ(a, b);
    // Room for a 768-byte palette whatever the picture's own count.
    EXPECT_EQ(byPath.Data().size(), original.Data().size() - 12 + 768);

    // Two pictures one after the other in one file, read from the stream in turn.
    std::vector<uint8_t> two = Sample(4);
    // The code widths differ, 4 and then 2, so the check on codeBits proves that the second load
    // read the second picture.
    const std::vector<uint8_t> second = Sample(2);
    two.insert(two.end(), second.begin(), second.end());
    const std::string both = TempPath("two.gpf");
    WriteBytes(both, two);
    std::FILE* f = std::fopen(both.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    GPFImage first, next;
    // A load must stop right after its own 12 palette bytes. Taking 768 here would swallow the
    // start of the next picture.
    EXPECT_TRUE(first.LoadStream(f));
    EXPECT_TRUE(next.LoadStream(f));
    EXPECT_EQ(next.View()->header.codeBits, 2);
    GPFImage past;
    EXPECT_FALSE(past.LoadStream(f));
    // LoadStream leaves the stream open for its owner to close, which is what makes loads in turn
    // possible.
    std::fclose(f);
}

TEST(GpfImage, ShortAndDamagedFilesGiveNoPicture) {
    const std::vector<uint8_t> good = Sample(6);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
        {"last byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"huge escape count", good},
        {"code width 7", good},
    };
    // The index must match the order of the table above. A 32-bit sum of this count and the 16
    // header bytes would wrap round to 0 and seem to fit the file.
    le::Put32(cases[3].bytes.data() + 12, 0xFFFFFFF0u);
    // The code width is the first field of the header. 7 is refused although 6 and 8 are accepted.
    le::Put16(cases[4].bytes.data(), 7);
    for (const Case& c : cases) {
        const std::string path = TempPath("bad.gpf");
        WriteBytes(path, c.bytes);
        GPFImage image;
        EXPECT_FALSE(image.LoadFile(path.c_str())) << c.what;
        // A failed load leaves an empty image: no view, null pointers and zero sizes, not a
        // half-parsed picture.
        EXPECT_EQ(image.View(), nullptr) << c.what;
        EXPECT_EQ(image.PaletteData(), nullptr) << c.what;
        EXPECT_EQ(image.CodeSize(), 0u) << c.what;
    }
    GPFImage missing(TempPath("none.gpf").c_str());
    EXPECT_EQ(missing.View(), nullptr);
}

TEST(GpfImage, ResourcesAreFoundByIdAndNameAndNeverFreed) {
    // The image points straight at the registered bytes, so they must outlive it; static storage
    // sees to that.
    static const std::vector<uint8_t> data = Sample(3);
    win::ScopedResource byId("GPF", 4711, data);
    win::ScopedResource byName("GPF", "tiles", data);
    GPFImage image(4711);
    ASSERT_NE(image.View(), nullptr);
    EXPECT_TRUE(image.IsResource());
    EXPECT_EQ(image.Data().data(), data.data()); // the resource's own bytes, not a copy
    image.Reset();
    EXPECT_FALSE(image.IsResource());
    EXPECT_EQ(image.View(), nullptr);
    // The same bytes load again after the reset, which would fail if Reset had freed or changed
    // them.
    EXPECT_TRUE(image.LoadResourceName("tiles"));
    EXPECT_FALSE(image.LoadResourceName("other"));
    EXPECT_FALSE(image.LoadResourceId(4712));
    EXPECT_TRUE(image.ReservedSlot1(5));
    EXPECT_TRUE(image.ReservedSlot2(5));

    // Twenty bytes hold the whole header and four bytes more, so the resource is found but its
    // contents fail the parse.
    static const std::vector<uint8_t> damaged(data.begin(), data.begin() + 20);
    win::ScopedResource bad("GPF", 4713, damaged);
    EXPECT_FALSE(image.LoadResourceId(4713));
}

TEST(GpfImage, FramesFilesAreReadWholeAndChecked) {
    const std::vector<std::vector<uint8_t>> frames = {gpftest::RandomValues(20, 7, true),
                                                      gpftest::RandomValues(20, 8, false)};
    const std::vector<uint8_t> bytes = gpftest::FramesBytes(frames, 5, 4, 4, 3);
    const std::string path = TempPath("frames.gpf");
    WriteBytes(path, bytes);
    const auto read = ReadGPFFramesFile(path.c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, bytes);
    const auto view = gpf::Parse(*read, true);
    ASSERT_TRUE(view);
    std::vector<uint8_t> decoded;
    // Decoding the second frame shows that its stored offset leads to the right data, not just
    // that the bytes were copied.
    ASSERT_TRUE(gpf::DecodeToBuffer(*view, 1, decoded));
    EXPECT_EQ(decoded, frames[1]);

    WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    EXPECT_FALSE(ReadGPFFramesFile(path.c_str()));
    std::vector<uint8_t> badOffset = bytes;
    // The file keeps its full length here, but the field at byte 24 now holds a number far beyond
    // it. The reader must check the contents as well as the size.
    le::Put32(badOffset.data() + 24, 0x7FFFFFFF);
    WriteBytes(path, badOffset);
    EXPECT_FALSE(ReadGPFFramesFile(path.c_str()));
    EXPECT_FALSE(ReadGPFFramesFile(TempPath("none.gpf").c_str()));
}

} // namespace
