// Pixel values and colour forms. RGB values are 0x00RRGGBB; COLORREFs are 0x00BBGGRR.
// 16-bit pixels are 5-6-5 or, with bit 15 set, 5-5-5; 24-bit pixels are bytes blue, green, red.
#pragma once
#include <cstdint>

#include "platform/win/types.h"

// Pseudo depth for DDSurface::Create and the JPEG loader: a 16-bit 5-5-5 surface whatever the display
// offers. Such a surface reports depth 16.
constexpr int Depth16As555 = 16555;

constexpr uint16_t RGBTo555(uint32_t rgb) {
    return uint16_t(0x8000 | (((rgb >> 16) & 0xFF) >> 3) << 10 | (((rgb >> 8) & 0xFF) >> 3) << 5 |
                    ((rgb & 0xFF) >> 3));
}
constexpr uint16_t RGBTo565(uint32_t rgb) {
    return uint16_t((((rgb >> 16) & 0xFF) >> 3) << 11 | (((rgb >> 8) & 0xFF) >> 2) << 5 |
                    ((rgb & 0xFF) >> 3));
}
constexpr uint32_t Pixel555ToRGB(uint32_t p) {
    return (((p >> 10) & 31) << 3) << 16 | (((p >> 5) & 31) << 3) << 8 | ((p & 31) << 3);
}
constexpr uint32_t Pixel565ToRGB(uint32_t p) {
    return (((p >> 11) & 31) << 3) << 16 | (((p >> 5) & 63) << 2) << 8 | ((p & 31) << 3);
}

// 35 |dR| + 45 |dG| + 20 |dB|: the one colour distance of every nearest-colour search.
constexpr int ColorDistance(int r1, int g1, int b1, int r2, int g2, int b2) {
    return 35 * (r1 > r2 ? r1 - r2 : r2 - r1) + 45 * (g1 > g2 ? g1 - g2 : g2 - g1) +
           20 * (b1 > b2 ? b1 - b2 : b2 - b1);
}
constexpr int ColorDistance(const win::PALETTEENTRY& a, const win::PALETTEENTRY& b) {
    return ColorDistance(a.peRed, a.peGreen, a.peBlue, b.peRed, b.peGreen, b.peBlue);
}

// Index of the entry nearest to (r, g, b) among count entries; the first of equally near entries wins.
int NearestPaletteIndex(const win::PALETTEENTRY* entries, int count, int r, int g, int b);
