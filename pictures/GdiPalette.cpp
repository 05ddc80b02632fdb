/*
 * Copies at most 256 palette entries; a null source leaves them zeroed.
 */
#include "pictures/GdiPalette.h"

#include <algorithm>

GdiPalette::GdiPalette(const win::PALETTEENTRY* entries, int count) : count_(std::clamp(count, 0, 256)) {
    if (entries) std::copy(entries, entries + count_, entries_.begin());
}
