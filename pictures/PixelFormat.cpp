/*
 * Finds the palette entry nearest to a colour by measuring the distance to each entry in turn.
 */
#include "pictures/PixelFormat.h"

int NearestPaletteIndex(const win::PALETTEENTRY* entries, int count, int r, int g, int b) {
    // For components of 0-255 the largest distance is 255 * (35 + 45 + 20) = 25500, so the first
    // entry always beats this start value. With count 0 the result is index 0.
    int best = 100000000;
    int index = 0;
    for (int i = 0; i < count; ++i) {
        const int d = ColorDistance(r, g, b, entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}
