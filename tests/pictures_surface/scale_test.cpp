/*
 * Tests the ways a picture is made smaller or reduced to 8 bits: Downscale24 averages blocks of
 * pixels, Dither24To8 maps 24-bit colours onto the standard palette, and MakeScaled8Bit produces a
 * scaled 8-bit picture from either depth. Expected palette indices are worked out here by
 * NearestStandard and CubeToStandard, independently of the surface code. Blocks finds out which
 * source pixels feed each destination pixel by probing, so the block layout is tested apart from
 * the averaging. All tests run with padded rows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pictures/DDSurface.h"
#include "pictures/StandardPalette.h"
#include "surface_fixture.h"

namespace {

class Scale : public PaddedPitch {};

// Which source columns (or rows) each destination pixel averages, found by lighting one source
// column at a time: a block of n pixels shows 252 / n.
std::vector<std::vector<int>> Blocks(int sourceLength, int destinationLength, bool vertical) {
    // Both surfaces are new in each round and count on starting black, so a destination pixel that
    // is not zero can only come from the one lit column. The lit value 252 stays above zero after
    // the division for the block sizes expected here.
    std::vector<std::vector<int>> blocks(static_cast<size_t>(destinationLength));
    for (int c = 0; c < sourceLength; ++c) {
        DDSurface src, dst;
        EXPECT_TRUE(src.Create(vertical ? 1 : sourceLength, vertical ? sourceLength : 1, 24));
        EXPECT_TRUE(dst.Create(vertical ? 1 : destinationLength, vertical ? destinationLength : 1, 24));
        SetPixel(src, vertical ? 0 : c, vertical ? c : 0, 0x0000FC);
        EXPECT_TRUE(src.Downscale24(dst, dst.Width(), dst.Height()));
        for (int d = 0; d < destinationLength; ++d)
            if (GetPixel(dst, vertical ? 0 : d, vertical ? d : 0) != 0) blocks[size_t(d)].push_back(c);
    }
    return blocks;
}

TEST_F(Scale, Downscale24TakesTwoThenThreeAndTwoColumns) {
    for (bool vertical : {false, true}) {
        const auto blocks = Blocks(250, 100, vertical);
        int next = 0, total = 0;
        for (int d = 0; d < 100; ++d) {
            // At a ratio of 2.5 the blocks hold 2, 2, 3, 2, 3, 2 and so on. That makes 4 + 49 * 5
            // = 249 source columns, so the last of the 250 is not used.
            const size_t want = d < 2 ? 2 : (d % 2 == 0 ? 3 : 2);
            ASSERT_EQ(blocks[size_t(d)].size(), want) << "pixel " << d << (vertical ? " (rows)" : "");
            for (int c : blocks[size_t(d)])
                EXPECT_EQ(c, next++) << "pixel " << d; // consecutive, in order
            total += int(want);
        }
        EXPECT_EQ(total, 249);
    }
}

TEST_F(Scale, Downscale24AveragesTruncated) {
    DDSurface src, dst;
    ASSERT_TRUE(src.Create(3, 2, 24));
    ASSERT_TRUE(dst.Create(1, 1, 24));
    // Three columns by two rows all fall into one pixel. The values are chosen so that each
    // channel leaves a remainder.
    const uint32_t v[6] = {0x0A0B01, 0x000000, 0x000002, 0xFF0000, 0x000000, 0x000000};
    for (int i = 0; i < 6; ++i)
        SetPixel(src, i % 3, i / 3, v[i]);
    ASSERT_TRUE(src.Downscale24(dst, 1, 1));
    // red (10 + 255) / 6 = 44, green 11 / 6 = 1, blue 3 / 6 = 0
    EXPECT_EQ(GetPixel(dst, 0, 0), 0x2C0100u);
}

TEST_F(Scale, Downscale24StretchesWhenTheDestinationIsLarger) {
    DDSurface src, dst;
    ASSERT_TRUE(src.Create(2, 1, 24));
    ASSERT_TRUE(dst.Create(4, 2, 24));
    SetPixel(src, 0, 0, 0x112233);
    SetPixel(src, 1, 0, 0x445566);
    ASSERT_TRUE(src.Downscale24(dst, 4, 2));
    // Columns and rows are both doubled by repeating pixels, with no blending between the two
    // colours.
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0x112233, 0x112233, 0x445566, 0x445566, 0x112233, 0x112233,
                                                  0x445566, 0x445566}));
}

TEST_F(Scale, Downscale24RefusesMismatchedDestinations) {
    DDSurface src, dst, dst8;
    ASSERT_TRUE(src.Create(20, 20, 24));
    ASSERT_TRUE(dst.Create(10, 10, 24));
    ASSERT_TRUE(dst8.Create(10, 10, 8));
    // The requested size must equal the destination's own size, and both surfaces must be 24-bit;
    // here the height, the destination depth and the source depth are wrong in turn.
    EXPECT_FALSE(src.Downscale24(dst, 10, 9));
    EXPECT_FALSE(src.Downscale24(dst8, 10, 10));
    EXPECT_FALSE(dst8.Downscale24(dst, 10, 10));
}

// Same weights as ColorDistance, and the strict comparison keeps the lowest index among equals, so
// ties fall as they do in NearestPaletteIndex. The start value only has to exceed the largest
// possible distance, 25500.
int NearestStandard(int r, int g, int b) {
    win::PALETTEENTRY e[256];
    GetStandardPaletteEntries(e);
    int best = 100000000, index = 0;
    for (int i = 0; i < 256; ++i) {
        const int d =
            35 * std::abs(r - e[i].peRed) + 45 * std::abs(g - e[i].peGreen) + 20 * std::abs(b - e[i].peBlue);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

// A cube index has red in bits 0 to 2, green in bits 3 to 5 and blue in bits 6 and 7. Each cell is
// represented by its centre: index 255 stands for (240, 240, 224) and index 0 for (16, 16, 32).
int CubeToStandard(int k) {
    return NearestStandard(32 * (k & 7) + 16, 32 * ((k >> 3) & 7) + 16, 64 * (k >> 6) + 32);
}

TEST_F(Scale, Dither24To8GreyAlternatesTwoCubeColours) {
    DDSurface src, dst;
    ASSERT_TRUE(src.Create(7, 4, 24));
    ASSERT_TRUE(src.Fill(0x808080, nullptr));
    ASSERT_TRUE(dst.Dither24To8(src));
    EXPECT_EQ(dst.Width(), 7);
    EXPECT_EQ(dst.Height(), 4);
    EXPECT_EQ(dst.Depth(), 8);
    // Grey 128 falls in level 4, whose centre 144 is 16 too bright; blue falls in level 2 with
    // centre 160, 32 too bright. Taking that excess off the next pixel gives 112 and 96, which are
    // levels 3 and 1, the second colour.
    const int k0 = 64 * 2 + 8 * 4 + 4; // blue level 2, green and red level 4
    const int k1 = 64 * 1 + 8 * 3 + 3;
    const uint32_t a = uint32_t(CubeToStandard(k0)), b = uint32_t(CubeToStandard(k1));
    // If both cube colours mapped to one palette entry, the chequered pattern below would prove
    // nothing.
    ASSERT_NE(a, b);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(GetPixel(dst, x, y), (x + y) % 2 ? b : a) << x << "," << y;
    win::PALETTEENTRY e[256];
    ASSERT_TRUE(dst.GetPaletteEntries(e));
    EXPECT_EQ(e[249], (win::PALETTEENTRY{252, 0, 0, 2}));
}

TEST_F(Scale, Dither24To8CarriesErrorsAndClampsChannels) {
    DDSurface src, dst;
    ASSERT_TRUE(src.Create(3, 1, 24));
    // White saturates (errors would push past 255); a pure primary keeps its cube corner.
    SetPixel(src, 0, 0, 0xFFFFFF);
    SetPixel(src, 1, 0, 0xFFFFFF);
    SetPixel(src, 2, 0, 0x000000);
    ASSERT_TRUE(dst.Dither24To8(src));
    // White lies 15, 15 and 31 above the centre of the last cell. Added to the second white pixel
    // without clamping, that would run past the top level.
    EXPECT_EQ(GetPixel(dst, 0, 0), uint32_t(CubeToStandard(255)));
    EXPECT_EQ(GetPixel(dst, 1, 0), uint32_t(CubeToStandard(255)));
    // Black after white: the carried errors (+31, +15, +15) are below one cube step.
    EXPECT_EQ(GetPixel(dst, 2, 0), uint32_t(CubeToStandard(0)));
    DDSurface wrong;
    ASSERT_TRUE(wrong.Create(3, 1, 8));
    EXPECT_FALSE(dst.Dither24To8(wrong));
}

TEST_F(Scale, MakeScaled8BitSizes) {
    struct Case {
        // A width or height of -1 follows from the other side and the source's proportions, 96 *
        // 300 / 400 = 72, and two of them keep the source size. A side never drops below 1: 3 * 96
        // / 1000 is 0 and becomes 1.
        int sw, sh, depth, w, h, wantW, wantH;
    } cases[] = {
        {400, 300, 24, 96, -1, 96, 72}, {300, 400, 24, -1, 96, 72, 96}, {400, 300, 8, 96, -1, 96, 72},
        {300, 400, 8, -1, 96, 72, 96},  {50, 30, 8, -1, -1, 50, 30},    {1000, 3, 24, 96, -1, 96, 1},
        {3, 1000, 8, -1, 96, 1, 96},    {10, 10, 8, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        DDSurface src, dst;
        ASSERT_TRUE(src.Create(c.sw, c.sh, c.depth));
        // An 8-bit source without a palette is refused, so it needs one here.
        if (c.depth == 8) GreyPalette(src);
        EXPECT_TRUE(dst.MakeScaled8Bit(src, c.w, c.h)) << c.sw << "x" << c.sh;
        EXPECT_EQ(dst.Width(), c.wantW) << c.sw << "x" << c.sh;
        EXPECT_EQ(dst.Height(), c.wantH) << c.sw << "x" << c.sh;
        EXPECT_EQ(dst.Depth(), 8);
    }
}

TEST_F(Scale, MakeScaled8BitColours) {
    // An 8-bit picture: stretched indices, remapped onto the standard palette.
    DDSurface src8, dst;
    ASSERT_TRUE(src8.Create(40, 30, 8));
    win::PALETTEENTRY e[256] = {};
    e[3] = {252, 0, 0, 0};
    e[4] = {0, 0, 252, 0};
    ASSERT_TRUE(src8.SetPaletteEntries(e, FALSE));
    ASSERT_TRUE(src8.Fill(3, nullptr));
    // The left half stays index 3 and the right half becomes index 4. Those indices mean other
    // colours in the standard palette, so copying them unchanged would fail below.
    win::RECT right{20, 0, 40, 30};
    ASSERT_TRUE(src8.Fill(4, &right));
    ASSERT_TRUE(dst.MakeScaled8Bit(src8, 8, 6));
    ASSERT_EQ(dst.Height(), 6);
    EXPECT_EQ(GetPixel(dst, 0, 0), 249u); // (252, 0, 0)
    EXPECT_EQ(GetPixel(dst, 7, 5), 252u); // (0, 0, 252)
    win::PALETTEENTRY back[256];
    ASSERT_TRUE(dst.GetPaletteEntries(back));
    EXPECT_EQ(back[252], (win::PALETTEENTRY{0, 0, 252, 2}));

    // A 24-bit black picture: box filter, dither, standard palette.
    DDSurface src24, dst24;
    ASSERT_TRUE(src24.Create(40, 30, 24));
    ASSERT_TRUE(dst24.MakeScaled8Bit(src24, 8, 6));
    // Black is darker than its cell centre, so the carried error is negative; it must not pull a
    // later pixel away from cell 0.
    for (uint32_t v : Pixels(dst24))
        EXPECT_EQ(v, uint32_t(CubeToStandard(0)));
    ASSERT_TRUE(dst24.GetPaletteEntries(back));
    EXPECT_EQ(back[10], (win::PALETTEENTRY{0, 28, 0, 2}));
}

TEST_F(Scale, MakeScaled8BitReportsFailure) {
    DDSurface dst, noPalette, deep16, empty;
    ASSERT_TRUE(noPalette.Create(10, 10, 8));
    ASSERT_TRUE(deep16.Create(10, 10, 16));
    // An 8-bit source needs a palette, 16-bit sources are not supported and an empty surface has
    // no pixels to read.
    EXPECT_FALSE(dst.MakeScaled8Bit(noPalette, 5, 5));
    EXPECT_FALSE(dst.MakeScaled8Bit(deep16, 5, 5));
    EXPECT_FALSE(dst.MakeScaled8Bit(empty, 5, 5));
    DDSurface src;
    ASSERT_TRUE(src.Create(10, 10, 24));
    EXPECT_FALSE(dst.MakeScaled8Bit(src, 100000, 100000)); // the surface cannot be made
    // A surface cannot be scaled into itself.
    EXPECT_FALSE(src.MakeScaled8Bit(src, 5, 5));
}

} // namespace
