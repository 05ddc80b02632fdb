/*
 * Builds the 256-colour standard palette as a constant table of 768 bytes and unpacks it into
 * palette entries on request. The order in which Build puts the colours decides their indices, so
 * moving a colour changes what existing pixel values mean.
 */
#include "pictures/StandardPalette.h"

#include <cstddef>

namespace {

struct Rgb {
    int r, g, b;
};

// The grid points that the table leaves out (their places go to the static colours and greys).
constexpr Rgb kLeftOut[18] = {
    {0, 0, 0},     {0, 0, 84},    {0, 0, 168},   {0, 0, 252},   {0, 28, 252},  {0, 60, 168},
    {0, 60, 252},  {0, 252, 0},   {0, 252, 252}, {40, 0, 168},  {40, 0, 252},  {40, 28, 168},
    {40, 28, 252}, {40, 60, 252}, {252, 0, 0},   {252, 0, 252}, {252, 252, 0}, {252, 252, 252},
};

// These become entries 0-9.
constexpr Rgb kLow[10] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                          {128, 0, 128}, {0, 128, 124}, {192, 192, 192}, {192, 220, 192}, {164, 200, 240}};
// These become entries 246-255, after the grid and the two greys.
constexpr Rgb kHigh[10] = {{252, 248, 240}, {160, 160, 164}, {128, 128, 128}, {252, 0, 0},   {0, 252, 0},
                           {252, 252, 0},   {0, 0, 252},     {252, 0, 252},   {0, 252, 252}, {252, 252, 252}};

constexpr std::array<uint8_t, 768> Build() {
    std::array<uint8_t, 768> t{};
    int n = 0;
    auto put = [&](const Rgb& c) {
        // Stored blue, red, green.
        t[std::size_t(3 * n)] = uint8_t(c.b);
        t[std::size_t(3 * n + 1)] = uint8_t(c.r);
        t[std::size_t(3 * n + 2)] = uint8_t(c.g);
        ++n;
    };
    for (const Rgb& c : kLow)
        put(c);
    constexpr int reds[] = {0, 40, 84, 124, 168, 212, 252};
    constexpr int greens[] = {0, 28, 60, 92, 124, 156, 188, 220, 252};
    constexpr int blues[] = {0, 84, 168, 252};
    // Blue runs fastest and red slowest. The first four points are left out, so entry 10 is (0,
    // 28, 0), 11 is (0, 28, 84), 12 is (0, 28, 168), and 13 is already (0, 60, 0).
    for (int r : reds)
        for (int g : greens)
            for (int b : blues) {
                bool out = false;
                for (const Rgb& x : kLeftOut)
                    out = out || (x.r == r && x.g == g && x.b == b);
                if (!out) put(Rgb{r, g, b});
            }
    put(Rgb{16, 16, 16});
    put(Rgb{32, 32, 32});
    for (const Rgb& c : kHigh)
        put(c);
    // The sum is 10 low colours, 7 * 9 * 4 - 18 = 234 grid points, 2 greys and 10 high colours. A
    // change to one of the lists must be balanced in another.
    if (n != 256) throw "standard palette must have 256 entries"; // fails the constant evaluation
    return t;
}

} // namespace

// Being constexpr, this object forces Build to run in the compiler, which makes a wrong count a
// build error and not an exception at start-up.
constexpr std::array<uint8_t, 768> kStandardPalette = Build();
const std::array<uint8_t, 768> StandardPalette = kStandardPalette;

// Reads the triples back in their stored order of blue, red, green. The flags byte of each entry
// is not written, so a caller that needs it must set it.
void GetStandardPaletteEntries(win::PALETTEENTRY* entries) {
    for (int i = 0; i < 256; ++i) {
        entries[i].peBlue = StandardPalette[std::size_t(3 * i)];
        entries[i].peRed = StandardPalette[std::size_t(3 * i + 1)];
        entries[i].peGreen = StandardPalette[std::size_t(3 * i + 2)];
    }
}
