// The GPF codec: streams worked out by hand from the format, round trips of random data in both
// modes at every code width, and damaged streams that must be refused without reading past the data.
#include <gtest/gtest.h>

#include "gpf_builder.h"
#include "pictures/GPFCodec.h"

namespace {

std::vector<uint8_t> Header(int n, uint16_t flags, int palette, int w6, int w8, uint32_t escaped) {
    std::vector<uint8_t> h(gpf::kHeaderSize);
    gpf::Header header;
    header.codeBits = int16_t(n);
    header.flags = flags;
    header.paletteCount = int16_t(palette);
    header.word6 = int16_t(w6);
    header.word8 = int16_t(w8);
    header.escapedCount = escaped;
    gpf::WriteHeader(h.data(), header);
    return h;
}

TEST(GpfCodec, ByteDataWithOneBitCodesEncodesToTheHandMadeStream) {
    // 5 5 5 7: 5 follows 0 once, 5 follows 5 twice and 7 once. The one table row holds each value's most
    // frequent successor (ties by value, so 0 where nothing follows); 7 after 5 escapes.
    const std::vector<uint8_t> values = {5, 5, 5, 7};
    std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                     0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    std::vector<uint8_t> table(256, 0);
    table[0] = 5;
    table[5] = 5;
    expected.insert(expected.end(), table.begin(), table.end());
    // Codes 0 0 0 1 from bit 31 down: 0x10000000, stored little-endian.
    expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x10});
    expected.push_back(7);
    const auto encoded = gpf::EncodeBytes(values, 1);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, expected);
    const auto view = gpf::Parse(*encoded, false);
    ASSERT_TRUE(view);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(gpf::DecodeToBuffer(*view, 0, decoded));
    EXPECT_EQ(decoded, values);
}

TEST(GpfCodec, ThreeBitCodesRunAcrossWordsInTwentyFourBitGroups) {
    // A table where row k at previous value p holds 16k + p, and eleven codes 1..6, escape, 0..3.
    std::vector<uint8_t> data = Header(3, gpf::kFlagBytes, 0, 0, 11, 1);
    for (int k = 0; k < 7; ++k)
        for (int p = 0; p < 256; ++p)
            data.push_back(uint8_t(16 * k + p));
    // 001 010 011 100 101 110 111 000 | 001 010 011: the first group is 0x29CBB8, the second's nine
    // bits continue in the first word's low byte (0x29) and the next word's top bit.
    data.insert(data.end(), {0x29, 0xB8, 0xCB, 0x29, 0x00, 0x00, 0x00, 0x80});
    data.push_back(200);
    const auto view = gpf::Parse(data, false);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->codeStreamSize, 8u);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(gpf::DecodeToBuffer(*view, 0, decoded));
    EXPECT_EQ(decoded, (std::vector<uint8_t>{16, 48, 96, 160, 240, 80, 200, 200, 216, 248, 40}));
}

TEST(GpfCodec, WithoutCodingTheEscapedBytesAreThePixels) {
    const std::vector<uint8_t> values = {9, 8, 7, 6, 5, 4};
    std::vector<uint8_t> palette = {1, 2, 3};
    const auto encoded = gpf::EncodePicture(values, 3, 2, palette, 0);
    ASSERT_TRUE(encoded);
    std::vector<uint8_t> expected = Header(0, gpf::kFlagPicture, 1, 3, 2, 6);
    expected.insert(expected.end(), values.begin(), values.end());
    expected.insert(expected.end(), palette.begin(), palette.end());
    EXPECT_EQ(*encoded, expected);
}

TEST(GpfCodec, RandomDataRoundTripsAtEveryCodeWidthInBothModes) {
    const size_t counts[] = {0, 1, 7, 23, 24, 25, 255, 1000, 4099};
    for (int n : {0, 1, 2, 3, 4, 6, 8}) {
        for (size_t count : counts) {
            for (bool pictureLike : {false, true}) {
                const auto values = gpftest::RandomValues(count, uint32_t(count * 31 + n), pictureLike);
                const auto bytes = gpf::EncodeBytes(values, n);
                ASSERT_TRUE(bytes) << n << " " << count;
                const auto view = gpf::Parse(*bytes, false);
                ASSERT_TRUE(view) << n << " " << count;
                EXPECT_EQ(view->pixelCount, count);
                EXPECT_EQ(view->codeStreamSize, (count * size_t(n) + 31) / 32 * 4);
                std::vector<uint8_t> decoded;
                ASSERT_TRUE(gpf::DecodeToBuffer(*view, 0, decoded));
                EXPECT_EQ(decoded, values) << "bytes n=" << n << " count=" << count;
                if (count == 0) continue;
                // The same values as a picture of count x 1 with a palette.
                std::vector<uint8_t> palette(768);
                for (size_t i = 0; i < palette.size(); ++i)
                    palette[i] = uint8_t(i * 13);
                const auto pic = gpf::EncodePicture(values, int(count), 1, palette, n);
                ASSERT_TRUE(pic);
                const auto pv = gpf::Parse(*pic, false);
                ASSERT_TRUE(pv);
                EXPECT_EQ(pv->Width(), int(count));
                EXPECT_TRUE(
                    std::equal(pv->palette.begin(), pv->palette.end(), palette.begin(), palette.end()));
                ASSERT_TRUE(gpf::DecodeToBuffer(*pv, 0, decoded));
                EXPECT_EQ(decoded, values) << "picture n=" << n << " count=" << count;
            }
        }
    }
    // A count above 65535 is split over the two header words.
    const auto big = gpftest::RandomValues(70001, 5, true);
    const auto bytes = gpf::EncodeBytes(big, 4);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(le::Get16(bytes->data() + 6), 1);
    EXPECT_EQ(le::Get16(bytes->data() + 8), 70001 - 65536);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(gpf::DecodeToBuffer(*gpf::Parse(*bytes, false), 0, decoded));
    EXPECT_EQ(decoded, big);
}

TEST(GpfCodec, ARunOfOneValueCostsOneBitPerValueAndNoEscapes) {
    const std::vector<uint8_t> values(4096, 77);
    const auto encoded = gpf::EncodeBytes(values, 1);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->size(), 16u + 256u + 4096u / 8u);
    EXPECT_EQ(le::Get32(encoded->data() + 12), 0u);
    EXPECT_EQ((*encoded)[16 + 0], 77);  // 77 follows the starting 0
    EXPECT_EQ((*encoded)[16 + 77], 77); // and itself
}

TEST(GpfCodec, BadWidthsSizesAndPalettesAreNotEncoded) {
    const std::vector<uint8_t> four(4, 1);
    EXPECT_FALSE(gpf::EncodeBytes(four, 5));
    EXPECT_FALSE(gpf::EncodeBytes(four, 9));
    EXPECT_FALSE(gpf::EncodePicture(four, 2, 3, {}, 4)); // size does not match the values
    EXPECT_FALSE(gpf::EncodePicture(four, 4, 1, std::vector<uint8_t>{1, 2}, 4)); // not whole triples
    EXPECT_FALSE(gpf::EncodePicture(four, 0, 4, {}, 4));
    EXPECT_FALSE(gpf::EncodePicture(std::vector<uint8_t>(769), 1, 769, std::vector<uint8_t>(769 * 3),
                                    2)); // palette of 769
}

TEST(GpfCodec, DamagedStreamsAreRefusedBeforeAnythingIsRead) {
    const auto good = gpf::EncodeBytes(gpftest::RandomValues(300, 9, false), 3);
    ASSERT_TRUE(good);
    ASSERT_TRUE(gpf::Parse(*good, false));
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"code width 5", 0, {5, 0}},
        {"code width 9", 0, {9, 0}},
        {"negative code width", 0, {0xFF, 0xFF}},
        {"neither form", 2, {0, 0}},
        {"both forms", 2, {0, 3}},
        {"palette of 257", 4, {1, 1}},
        {"negative palette", 4, {0xFF, 0xFF}},
        {"palette past the end", 4, {1, 0}},
        {"more escapes than values", 12, {0x2D, 0x01, 0, 0}},
        {"escapes past the end", 12, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"count above the limit", 6, {0x00, 0x40}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = *good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + ptrdiff_t(c.at));
        EXPECT_FALSE(gpf::Parse(bad, false)) << c.what;
    }
    for (size_t cut : {size_t(0), size_t(15), good->size() - 1}) {
        const std::vector<uint8_t> shortened(good->begin(), good->begin() + ptrdiff_t(cut));
        EXPECT_FALSE(gpf::Parse(shortened, false)) << "cut at " << cut;
    }
    // A picture of negative or zero size.
    for (int w : {0, -4}) {
        std::vector<uint8_t> pic = Header(0, gpf::kFlagPicture, 0, w, 1, 0);
        EXPECT_FALSE(gpf::Parse(pic, false)) << w;
    }
}

TEST(GpfCodec, CodesThatAskForMissingEscapesStopWithoutOverrun) {
    // Four values, all escape codes, but only two escaped bytes.
    std::vector<uint8_t> data = Header(1, gpf::kFlagBytes, 0, 0, 4, 2);
    data.insert(data.end(), 256, 0);
    data.insert(data.end(), {0x00, 0x00, 0x00, 0xF0});
    data.insert(data.end(), {11, 22});
    const auto view = gpf::Parse(data, false);
    ASSERT_TRUE(view);
    std::vector<uint8_t> out;
    EXPECT_FALSE(gpf::DecodeToBuffer(*view, 0, out));
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 22);
    // n = 0 with fewer escaped bytes than values is caught the same way.
    std::vector<uint8_t> raw = Header(0, gpf::kFlagBytes, 0, 0, 3, 2);
    raw.insert(raw.end(), {1, 2});
    const auto rv = gpf::Parse(raw, false);
    ASSERT_TRUE(rv);
    EXPECT_FALSE(gpf::DecodeToBuffer(*rv, 0, out));
    uint8_t small[2];
    EXPECT_FALSE(gpf::DecodeToBuffer(*view, 0, small, sizeof small)); // buffer smaller than the picture
}

TEST(GpfCodec, FramesShareTheTableAndStartTheirEscapesAtTheirOffsets) {
    const std::vector<std::vector<uint8_t>> frames = {gpftest::RandomValues(12, 1, false),
                                                      gpftest::RandomValues(12, 2, true),
                                                      gpftest::RandomValues(12, 3, false)};
    for (int n : {0, 2, 6}) {
        const std::vector<uint8_t> data = gpftest::FramesBytes(frames, 4, 3, n, 2);
        const auto view = gpf::Parse(data, true);
        ASSERT_TRUE(view) << n;
        EXPECT_EQ(view->frameCount, 3);
        EXPECT_EQ(view->palette.size(), 6u);
        for (int f = 0; f < 3; ++f) {
            std::vector<uint8_t> decoded;
            ASSERT_TRUE(gpf::DecodeToBuffer(*view, f, decoded)) << n << " frame " << f;
            EXPECT_EQ(decoded, frames[size_t(f)]) << n << " frame " << f;
        }
        std::vector<uint8_t> out;
        EXPECT_FALSE(gpf::DecodeToBuffer(*view, 3, out));
        EXPECT_FALSE(gpf::DecodeToBuffer(*view, -1, out));
        // A frame offset past the escaped bytes, no frames, or a short frame table are refused.
        std::vector<uint8_t> bad = data;
        le::Put32(bad.data() + 20 + 4, view->header.escapedCount + 1);
        EXPECT_FALSE(gpf::Parse(bad, true));
        bad = data;
        le::Put16(bad.data() + 16, 0);
        EXPECT_FALSE(gpf::Parse(bad, true));
        le::Put16(bad.data() + 16, 0x7FFF);
        EXPECT_FALSE(gpf::Parse(bad, true));
    }
}

} // namespace
