/*
 * Pins the byte format of piece masks and checks that the encoder and the functions that read
 * masks agree on it. Fixed rows are compared with exact bytes first; then random images are
 * encoded, decoded and compared with their pixels. Masks cut off at each length check that readers
 * stop at the end of the data. The last test covers the separate step that marks a shape's
 * interior pixels in place.
 */
#include <gtest/gtest.h>

#include <random>

#include "model/PieceMask.h"
#include "model_fixture.h"

namespace {

TEST(PieceMask, GoldenRows) {
    // 50 transparent, 200 opaque, 50 transparent.
    PixelImage row(300, 1, 1, 0);
    for (int x = 50; x < 250; ++x)
        row.At8(x, 0) = 7;
    std::vector<uint8_t> mask;
    EXPECT_EQ(EncodePieceMask(row.View(), CutBox{0, 0, 299, 0}, 7, mask), 8u);
    // A short run is one byte, its length, with the high bit set when opaque. The 200 opaque
    // pixels do not fit in seven bits and take 0x80 and a 16-bit length, low byte first; 0x80 with
    // length zero ends the row.
    EXPECT_EQ(mask, (std::vector<uint8_t>{0x32, 0x80, 0xC8, 0x00, 0x32, 0x80, 0x00, 0x00}));

    PixelImage full(10, 1, 1, 7);
    EXPECT_EQ(EncodePieceMask(full.View(), CutBox{0, 0, 9, 0}, 7, mask), 4u);
    // Ten opaque pixels: 0x80 + 10 = 0x8A. `mask` still held eight bytes, so this also shows that
    // the encoder replaces its contents.
    EXPECT_EQ(mask, (std::vector<uint8_t>{0x8A, 0x00, 0x00, 0x00}));

    // Exactly 127 and 128: one byte, then three bytes.
    PixelImage two(255, 1, 1, 0);
    for (int x = 0; x < 127; ++x)
        two.At8(x, 0) = 7;
    EncodePieceMask(two.View(), CutBox{0, 0, 254, 0}, 7, mask);
    // 0xFF is 127 opaque pixels, the longest short run. The 128 transparent ones need the long
    // form, which starts with 0x00 for transparent.
    EXPECT_EQ(mask, (std::vector<uint8_t>{0xFF, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00}));

    // A box inside a larger picture: only its pixels count; the old slot is replaced.
    PixelImage pic(6, 3, 1, 0);
    pic.At8(2, 1) = 7;
    pic.At8(3, 1) = 7;
    // The box takes in columns 2 to 4 of rows 1 and 2. Row 1 gives 2 opaque, 1 transparent and an
    // end mark (5 bytes), row 2 gives 3 transparent and an end mark (4 bytes).
    EXPECT_EQ(EncodePieceMask(pic.View(), CutBox{2, 1, 4, 2}, 7, mask), 9u);
    EXPECT_EQ(mask, (std::vector<uint8_t>{0x82, 0x01, 0x80, 0x00, 0x00, 0x03, 0x80, 0x00, 0x00}));
}

TEST(PieceMask, RoundTripsAndSkips) {
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 60; ++trial) {
        const int w = 1 + int(rng() % 400), h = 1 + int(rng() % 12);
        PixelImage img(w, h, 1, 0, int(rng() % 5));
        // Long and short runs of both kinds.
        for (int y = 0; y < h; ++y) {
            int x = 0;
            uint8_t v = uint8_t(rng() & 1);
            while (x < w) {
                // Most runs stay under 7 pixels, while some may reach 300 and so cross the
                // 127-pixel limit of the short form.
                int len = 1 + int(rng() % (rng() % 3 == 0 ? 300 : 6));
                for (int k = 0; k < len && x < w; ++k, ++x)
                    img.At8(x, y) = v ? 9 : 3;
                v ^= 1;
            }
        }
        std::vector<uint8_t> mask;
        const uint32_t len = EncodePieceMask(img.View(), CutBox{0, 0, w - 1, h - 1}, 9, mask);
        ASSERT_EQ(len, mask.size());
        ASSERT_TRUE(PieceMaskFits(mask, w, h));
        // The fit must be exact, so a mask is refused for one column or one row too many.
        EXPECT_FALSE(PieceMaskFits(mask, w + 1, h));
        EXPECT_FALSE(PieceMaskFits(mask, w, h + 1));
        const std::vector<uint8_t> decoded = DecodeMask(mask, w, h);
        int opaque = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(decoded[size_t(y) * w + x], img.At8(x, y) == 9 ? 1 : 0);
                opaque += img.At8(x, y) == 9;
            }
        EXPECT_EQ(CountOpaquePixels(mask), opaque);
        // Runs are maximal: neighbouring runs differ in kind; every row ends with one end mark.
        MaskReader reader(mask.data(), mask.data() + mask.size());
        int rows = 0, lastKind = -1;
        while (!reader.AtEnd()) {
            MaskRun run = reader.Next();
            if (run.endOfRow) {
                ++rows;
                // A new row may start with the same kind of run as the last one ended with, so the
                // comparison starts afresh.
                lastKind = -1;
                continue;
            }
            ASSERT_NE(int(run.opaque), lastKind);
            lastKind = run.opaque;
        }
        EXPECT_EQ(rows, h);
        const int skipRows = int(rng() % (h + 1));
        int32_t skippedOpaque = 0;
        const uint8_t* pos = SkipMaskRows(mask.data(), mask.data() + mask.size(), skipRows, &skippedOpaque);
        int expected = 0;
        for (int y = 0; y < skipRows; ++y)
            for (int x = 0; x < w; ++x)
                expected += img.At8(x, y) == 9;
        EXPECT_EQ(skippedOpaque, expected);
        std::vector<uint8_t> rest;
        // Rows are encoded independently, so what is left after skipping equals a fresh encoding
        // of the remaining rows. When skipRows equals h the box is empty and both sides must be
        // empty.
        EncodePieceMask(img.View(), CutBox{0, skipRows, w - 1, h - 1}, 9, rest);
        EXPECT_EQ(std::vector<uint8_t>(pos, static_cast<const uint8_t*>(mask.data() + mask.size())), rest);
    }
}

TEST(PieceMask, TruncatedMasksNeverReadPastTheEnd) {
    PixelImage img(300, 2, 1, 1);
    std::vector<uint8_t> mask;
    EncodePieceMask(img.View(), CutBox{0, 0, 299, 1}, 1, mask);
    // Both rows take a long run and an end mark of three bytes each, 12 bytes in all, so many of
    // the cuts fall inside a code.
    for (size_t cut = 0; cut < mask.size(); ++cut) {
        std::vector<uint8_t> part(mask.begin(), mask.begin() + ptrdiff_t(cut));
        EXPECT_FALSE(PieceMaskFits(part, 300, 2));
        int32_t opaque = 0;
        const uint8_t* end = part.data() + part.size();
        // Five rows are asked for where at most two exist, so only the end pointer can stop the
        // skipping.
        EXPECT_LE(SkipMaskRows(part.data(), end, 5, &opaque), end);
    }
}

TEST(PieceMask, InteriorMarking) {
    PixelImage img(5, 4, 1, 0xFF);
    img.At8(2, 0) = 0; // a notch in the top row
    MarkInteriorPixels(img.View());
    // Border pixels stay; (2,1) has a zero neighbour above and stays 0xFF; the rest become 128.
    EXPECT_EQ(img.At8(2, 1), 0xFF);
    // The zero at (2, 0) is a diagonal neighbour of this pixel and does not count; only the four
    // direct neighbours do. Pixels already changed to 128 must still count as set, as the marking
    // is done in place.
    EXPECT_EQ(img.At8(1, 1), 128);
    EXPECT_EQ(img.At8(3, 1), 128);
    EXPECT_EQ(img.At8(1, 2), 128);
    EXPECT_EQ(img.At8(2, 2), 128);
    EXPECT_EQ(img.At8(3, 2), 128);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(img.At8(x, 3), 0xFF);
    EXPECT_EQ(img.At8(0, 1), 0xFF);
}

} // namespace
