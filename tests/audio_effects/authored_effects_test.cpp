/*
 * Checks the sound effects stored as WAVE resources against a table of expected values. Each
 * resource is found by number and decoded by ReadWaveData into a format and raw sample bytes. One
 * test compares format and playing time, the other turns the bytes into numbers between -1 and 1
 * and measures the signal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "audio/SoundId.h"
#include "audio/wave_file.h"
#include "platform/win/byte_order.h"
#include "platform/win/resources.h"

namespace {

struct Expected {
    uint32_t resource;
    uint32_t ms;
    uint16_t bits;
};

// Resource, length of the data in playing time, bits per sample, in SoundId order.
constexpr Expected kEffects[] = {
    {196, 318, 8},  {245, 2274, 8}, {277, 189, 8},   {278, 127, 8}, {279, 491, 8},
    {293, 2542, 8}, {280, 856, 8},  {281, 1225, 8},  {282, 200, 8}, {284, 1820, 16},
    {285, 617, 8},  {287, 550, 8},  {289, 3489, 16}, {290, 58, 8},  {291, 173, 8},
    {292, 62, 8},   {294, 224, 8},  {295, 72, 8},    {297, 391, 8}, {299, 159, 8},
    {300, 161, 8},  {301, 209, 8},  {302, 210, 8},   {338, 137, 8}, {354, 630, 8},
};
// The first test indexes the table up to kSoundEffectCount, so a missing row would be read past
// the end.
static_assert(std::size(kEffects) == kSoundEffectCount);

TEST(AuthoredEffects, FormatAndLength) {
    for (uint32_t i = 0; i < kSoundEffectCount; ++i) {
        const Expected& e = kEffects[i];
        SCOPED_TRACE("WAVE " + std::to_string(e.resource));
        EXPECT_EQ(kSoundEffectResources[i], e.resource);
        auto res = win::FindResource("WAVE", int(e.resource));
        ASSERT_TRUE(res);
        dsound::WAVEFORMATEX f;
        std::vector<uint8_t> data;
        ASSERT_TRUE(ReadWaveData(*res, f, data));
        EXPECT_EQ(f.wFormatTag, dsound::WAVE_FORMAT_PCM);
        EXPECT_EQ(f.nChannels, 1);
        EXPECT_EQ(f.nSamplesPerSec, 22050u);
        EXPECT_EQ(f.wBitsPerSample, e.bits);
        // With one channel, a block is a single sample: 1 byte at 8 bits, 2 at 16.
        EXPECT_EQ(f.nBlockAlign, e.bits / 8);
        EXPECT_EQ(f.nAvgBytesPerSec, 22050u * (e.bits / 8));
        // Bytes become frames, then milliseconds: 7012 frames at 22050 Hz last 318.005 ms, which
        // matches a table entry of 318.
        double ms = double(data.size() / f.nBlockAlign) * 1000.0 / 22050.0;
        EXPECT_NEAR(ms, double(e.ms), 0.5);
    }
}

// What a player would hear as faults: clipping, a click at either end, a DC offset.
TEST(AuthoredEffects, CleanSignals) {
    for (const Expected& e : kEffects) {
        SCOPED_TRACE("WAVE " + std::to_string(e.resource));
        auto res = win::FindResource("WAVE", int(e.resource));
        ASSERT_TRUE(res);
        dsound::WAVEFORMATEX f;
        std::vector<uint8_t> data;
        ASSERT_TRUE(ReadWaveData(*res, f, data));
        std::vector<double> s;
        // 8-bit samples are unsigned with silence at 128, so byte 0 becomes -1.0; 16-bit samples
        // are signed.
        for (size_t i = 0; i < data.size(); i += f.nBlockAlign)
            s.push_back(e.bits == 8 ? (data[i] - 128) / 128.0 : le::GetI16(&data[i]) / 32768.0);
        double peak = 0, sum = 0;
        for (double v : s) {
            peak = std::max(peak, std::fabs(v));
            sum += v;
        }
        EXPECT_LT(peak, 0.95);
        EXPECT_GT(peak, 0.2); // it is heard at all
        EXPECT_LT(std::fabs(sum / double(s.size())), 0.01);
        // The limit is one 8-bit step, so bytes 127 to 129 pass at either end.
        EXPECT_LE(std::fabs(s.front()), 1.0 / 128);
        EXPECT_LE(std::fabs(s.back()), 1.0 / 128);
    }
}

} // namespace
