/*
 * Checks the conversions between 24-bit RGB, 16-bit pixels and palette indices, first as plain
 * functions and then through DDSurface, which picks the conversion from its own depth and format.
 * Tests on the SurfacePixelFormat fixture run with padded rows; those named PixelFormat use no
 * fixture. Whether a plain 16-bit surface is 5-5-5 or 5-6-5 depends on a process-wide display mode
 * query, which the last test replaces and then resets.
 */
#include <gtest/gtest.h>

#include "pictures/DDSurface.h"
#include "pictures/PixelFormat.h"
#include "platform/ddraw/settings.h"
#include "surface_fixture.h"

namespace {

TEST(PixelFormat, ConversionEdgeValues) {
    // A 5-5-5 pixel gets bit 15 set, so black is 0x8000, and the way back ignores that bit.
    // Components are cut, not rounded: 0x07 >> 3 is 0, while a green of 4 survives in 5-6-5 as 4
    // >> 2 = 1, shifted up to 0x0020.
    struct Case {
        const char* what;
        uint32_t got, want;
    } cases[] = {
        {"RGBTo555 black", RGBTo555(0x000000), 0x8000},
        {"RGBTo555 white", RGBTo555(0xFFFFFF), 0xFFFF},
        {"RGBTo555 ignores top byte", RGBTo555(0xFF000000), 0x8000},
        {"RGBTo555 red", RGBTo555(0xFF0000), 0xFC00},
        {"RGBTo555 green", RGBTo555(0x00FF00), 0x83E0},
        {"RGBTo555 blue", RGBTo555(0x0000FF), 0x801F},
        {"RGBTo555 below a step", RGBTo555(0x070707), 0x8000},
        {"RGBTo565 white", RGBTo565(0xFFFFFF), 0xFFFF},
        {"RGBTo565 black", RGBTo565(0x000000), 0x0000},
        {"RGBTo565 ignores top byte", RGBTo565(0xFF000000), 0x0000},
        {"RGBTo565 green keeps 6 bits", RGBTo565(0x000400), 0x0020},
        {"RGBTo565 green below a step", RGBTo565(0x000300), 0x0000},
        {"RGBTo565 red", RGBTo565(0xFF0000), 0xF800},
        {"Pixel565ToRGB white", Pixel565ToRGB(0xFFFF), 0xF8FCF8},
        {"Pixel565ToRGB blue", Pixel565ToRGB(0x001F), 0x0000F8},
        {"Pixel565ToRGB green", Pixel565ToRGB(0x07E0), 0x00FC00},
        {"Pixel555ToRGB white", Pixel555ToRGB(0xFFFF), 0xF8F8F8},
        {"Pixel555ToRGB ignores bit 15", Pixel555ToRGB(0x7FFF), 0xF8F8F8},
        {"Pixel555ToRGB red", Pixel555ToRGB(0x7C00), 0xF80000},
        {"Pixel555ToRGB black", Pixel555ToRGB(0x8000), 0x000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(PixelFormat, RoundTripsKeepTheTopBitsOfEveryComponent) {
    // Steps of 3 land exactly on 255, so both ends are covered. Green runs against red and blue is
    // scrambled, so that exchanged components would show.
    for (uint32_t v = 0; v < 256; v += 3) {
        const uint32_t rgb = v << 16 | (255 - v) << 8 | (v ^ 0x5A);
        // Five bits survive per component, six for green in 5-6-5; the dropped low bits must come
        // back as zero.
        const uint32_t m555 = 0xF8F8F8, m565 = 0xF8FCF8;
        EXPECT_EQ(Pixel555ToRGB(RGBTo555(rgb)), rgb & m555);
        EXPECT_EQ(Pixel565ToRGB(RGBTo565(rgb)), rgb & m565);
    }
}

TEST(PixelFormat, ColorDistanceWeights) {
    EXPECT_EQ(ColorDistance(0, 0, 0, 1, 0, 0), 35);
    EXPECT_EQ(ColorDistance(0, 0, 0, 0, 1, 0), 45);
    EXPECT_EQ(ColorDistance(0, 0, 0, 0, 0, 1), 20);
    // The green difference of -20 counts as 20, which gives 350 + 900 + 600 = 1850.
    EXPECT_EQ(ColorDistance(10, 20, 30, 0, 40, 0), 35 * 10 + 45 * 20 + 20 * 30);
    EXPECT_EQ(ColorDistance(255, 255, 255, 0, 0, 0), 25500);
}

TEST(PixelFormat, NearestPaletteIndexTakesTheFirstOfEquals) {
    win::PALETTEENTRY e[4] = {{0, 0, 100, 0}, {20, 0, 0, 0}, {0, 0, 35, 0}, {20, 0, 0, 0}};
    // (10, 0, 0): entry 1 at 350, entry 2 at 350 + 700: entry 1; entry 3 ties with it and loses.
    EXPECT_EQ(NearestPaletteIndex(e, 4, 10, 0, 0), 1);
    // (0, 0, 0) vs entry 1 (700) and entry 2 (700): the lower index.
    EXPECT_EQ(NearestPaletteIndex(e, 4, 0, 0, 0), 1);
    // Equal to nothing and far from all: still an index, the first minimum.
    EXPECT_EQ(NearestPaletteIndex(e, 4, 0, 0, 100), 0);
}

class SurfacePixelFormat : public PaddedPitch {};

TEST_F(SurfacePixelFormat, NearestColorFirstOfEqualsAndNot8Bit) {
    DDSurface s;
    ASSERT_TRUE(s.Create(4, 4, 8));
    win::PALETTEENTRY e[256] = {};
    // A far-off filler is needed: left at zero, entry 0 would be black and would win the search
    // for (1, 0, 0) before entry 7.
    for (auto& p : e)
        p = {200, 200, 200, 0};
    e[3] = {10, 0, 0, 0};
    e[7] = {0, 0, 0, 0};
    e[9] = {20, 0, 0, 0}; // (15, 0, 0): entries 3, 9 and 12 all at 175; 3 wins
    e[12] = {10, 0, 0, 0};
    ASSERT_TRUE(s.SetPaletteEntries(e, FALSE));
    EXPECT_EQ(s.NearestColor(win::RGB(15, 0, 0)), 3);
    EXPECT_EQ(s.NearestColor(win::RGB(10, 0, 0)), 3);
    // Entry 7 is at distance 35 and entry 3 at 315.
    EXPECT_EQ(s.NearestColor(win::RGB(1, 0, 0)), 7);

    DDSurface deep;
    ASSERT_TRUE(deep.Create(4, 4, 24));
    // Without a palette to search, because of depth or because none was set, the answer is index
    // 0.
    EXPECT_EQ(deep.NearestColor(win::RGB(255, 0, 0)), 0);
    DDSurface noPalette;
    ASSERT_TRUE(noPalette.Create(4, 4, 8));
    EXPECT_EQ(noPalette.NearestColor(win::RGB(255, 0, 0)), 0);
}

TEST_F(SurfacePixelFormat, Is555AndRGBToPixelByDepth) {
    DDSurface s8, s24, s555, s565;
    ASSERT_TRUE(s8.Create(2, 2, 8));
    ASSERT_TRUE(s24.Create(2, 2, 24));
    // Depth16As555 is only a way to ask for the format; the surface reports depth 16 afterwards,
    // so Is555 is what tells the two 16-bit formats apart.
    ASSERT_TRUE(s555.Create(2, 2, Depth16As555));
    ASSERT_TRUE(s565.Create(2, 2, 16));
    EXPECT_FALSE(s8.Is555());
    EXPECT_FALSE(s24.Is555());
    EXPECT_TRUE(s555.Is555());
    EXPECT_FALSE(s565.Is555());
    EXPECT_EQ(s555.Depth(), 16);
    EXPECT_EQ(s555.RGBToPixel(0x000000), 0x8000u);
    EXPECT_EQ(s565.RGBToPixel(0xFFFFFF), 0xFFFFu);
    // Surfaces that are not 16-bit still answer 5-6-5.
    EXPECT_EQ(s8.RGBToPixel(0x00FF00), 0x07E0u);
    EXPECT_EQ(s24.RGBToPixel(0x00FF00), 0x07E0u);
    EXPECT_EQ(s555.PixelToRGB(0xFFFF), 0xF8F8F8u);
    EXPECT_EQ(s565.PixelToRGB(0xFFFF), 0xF8FCF8u);
}

TEST_F(SurfacePixelFormat, PixelToColorRefByDepth) {
    DDSurface s8, s24, s565;
    ASSERT_TRUE(s8.Create(2, 2, 8));
    ASSERT_TRUE(s24.Create(2, 2, 24));
    ASSERT_TRUE(s565.Create(2, 2, 16));
    win::PALETTEENTRY e[256] = {};
    e[5] = {1, 2, 3, 0};
    s8.SetPaletteEntries(e, FALSE);
    EXPECT_EQ(s8.PixelToColorRef(5), win::RGB(1, 2, 3));
    // A colour reference keeps red in its low byte, where a 24-bit pixel keeps blue, so the two
    // outer bytes change places.
    EXPECT_EQ(s24.PixelToColorRef(0x112233), win::RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(s565.PixelToColorRef(0xF800), win::RGB(0xF8, 0, 0));
}

TEST(PixelFormat, Plain16FollowsTheDisplaysModes) {
    // The query is consulted when a surface is created: with no 5-6-5 mode on the display, a plain
    // 16-bit request becomes 5-5-5.
    ddraw::SetHas565ModeQuery([] { return false; });
    DDSurface s;
    ASSERT_TRUE(s.Create(2, 2, 16));
    EXPECT_TRUE(s.Is555());
    // An empty function brings back the default answer, which the other tests that expect 5-6-5
    // from depth 16 depend on.
    ddraw::SetHas565ModeQuery({});
    DDSurface t;
    ASSERT_TRUE(t.Create(2, 2, 16));
    EXPECT_FALSE(t.Is555());
}

} // namespace
