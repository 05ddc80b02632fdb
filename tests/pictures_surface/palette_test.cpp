/*
 * Pins the 256 colours of the standard palette. Entry reorders a table triple into red, green,
 * blue, and ExpectEntry compares it one component at a time. Entries 0 to 9 and 244 to 255 are
 * checked against literal colours, while 10 to 243 must form a colour grid with eighteen points
 * left out. The last test reads the palette through GetStandardPaletteEntries as well as from the
 * raw table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "pictures/PixelFormat.h"
#include "pictures/StandardPalette.h"

namespace {

struct Rgb {
    int r, g, b;
};

// Entry 11 occupies bytes 33 to 35, which hold 84, 0, 28 and so come back as (0, 28, 84).
Rgb Entry(int i) {
    return {StandardPalette[size_t(3 * i + 1)], StandardPalette[size_t(3 * i + 2)],
            StandardPalette[size_t(3 * i)]};
}

void ExpectEntry(int i, Rgb want) {
    const Rgb got = Entry(i);
    EXPECT_EQ(got.r, want.r) << "entry " << i;
    EXPECT_EQ(got.g, want.g) << "entry " << i;
    EXPECT_EQ(got.b, want.b) << "entry " << i;
}

TEST(StandardPalette, StaticColoursAndGreys) {
    const Rgb low[10] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                         {128, 0, 128}, {0, 128, 124}, {192, 192, 192}, {192, 220, 192}, {164, 200, 240}};
    for (int i = 0; i < 10; ++i)
        ExpectEntry(i, low[i]);
    ExpectEntry(244, {16, 16, 16});
    ExpectEntry(245, {32, 32, 32});
    const Rgb high[10] = {{252, 248, 240}, {160, 160, 164}, {128, 128, 128}, {252, 0, 0},   {0, 252, 0},
                          {252, 252, 0},   {0, 0, 252},     {252, 0, 252},   {0, 252, 252}, {252, 252, 252}};
    for (int i = 0; i < 10; ++i)
        ExpectEntry(246 + i, high[i]);
}

TEST(StandardPalette, GridEntries) {
    ExpectEntry(10, {0, 28, 0});
    ExpectEntry(11, {0, 28, 84});
    ExpectEntry(243, {252, 252, 168});
    // Bytes are stored blue, red, green.
    EXPECT_EQ(StandardPalette[3 * 11], 84);
    EXPECT_EQ(StandardPalette[3 * 11 + 1], 0);
    EXPECT_EQ(StandardPalette[3 * 11 + 2], 28);
}

TEST(StandardPalette, GridLeavesOutTheEighteenPoints) {
    const Rgb out[18] = {{0, 0, 0},     {0, 0, 84},    {0, 0, 168},    {0, 0, 252},   {0, 28, 252},
                         {0, 60, 168},  {0, 60, 252},  {0, 252, 0},    {0, 252, 252}, {40, 0, 168},
                         {40, 0, 252},  {40, 28, 168}, {40, 28, 252},  {40, 60, 252}, {252, 0, 0},
                         {252, 0, 252}, {252, 252, 0}, {252, 252, 252}};
    for (const Rgb& c : out)
        for (int i = 10; i <= 243; ++i) {
            const Rgb e = Entry(i);
            EXPECT_FALSE(e.r == c.r && e.g == c.g && e.b == c.b) << "left-out point at entry " << i;
        }
    // Every other grid point is there, once, in ascending red, green, blue order.
    int previous = -1, count = 0;
    for (int i = 10; i <= 243; ++i) {
        const Rgb e = Entry(i);
        // Eight bits per component make integer order the same as red, then green, then blue
        // order. Requiring strict growth also rules out duplicates.
        const int key = e.r * 65536 + e.g * 256 + e.b;
        EXPECT_GT(key, previous) << "entry " << i;
        previous = key;
        ++count;
    }
    EXPECT_EQ(count, 234);
    // Seven reds, nine greens and four blues give 252 points; less the 18 left out that is 234,
    // the length of the range 10 to 243. Distinct entries that lie on the grid and avoid the 18
    // must therefore be exactly the rest.
    const std::vector<int> reds{0, 40, 84, 124, 168, 212, 252},
        greens{0, 28, 60, 92, 124, 156, 188, 220, 252}, blues{0, 84, 168, 252};
    for (int i = 10; i <= 243; ++i) {
        const Rgb e = Entry(i);
        EXPECT_NE(std::find(reds.begin(), reds.end(), e.r), reds.end());
        EXPECT_NE(std::find(greens.begin(), greens.end(), e.g), greens.end());
        EXPECT_NE(std::find(blues.begin(), blues.end(), e.b), blues.end());
    }
}

TEST(StandardPalette, EntriesLeaveFlagsAlone) {
    win::PALETTEENTRY e[256];
    // The flags get a value beforehand, so that the comparisons below show the call writing only
    // the colour bytes.
    for (auto& p : e)
        p.peFlags = 7;
    GetStandardPaletteEntries(e);
    EXPECT_EQ(e[6], (win::PALETTEENTRY{0, 128, 124, 7}));
    EXPECT_EQ(e[255], (win::PALETTEENTRY{252, 252, 252, 7}));
    for (int i = 0; i < 768; ++i)
        EXPECT_EQ(StandardPalette[size_t(i)] % 4, 0) << i;
}

} // namespace
