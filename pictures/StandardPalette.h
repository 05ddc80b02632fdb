// The fixed 256-colour palette of built-in pictures and of 8-bit reductions of true-colour pictures.
// Windows keeps its static colours in entries 0-9 and 246-255.
#pragma once
#include <array>
#include <cstdint>

#include "platform/win/types.h"

// 768 bytes, three per entry in the order blue, red, green.
extern const std::array<uint8_t, 768> StandardPalette;

// Red, green and blue of every entry into entries[256]; the flags bytes are left as they are.
void GetStandardPaletteEntries(win::PALETTEENTRY* entries);

// Static places of an 8-bit palette: 0-9 and 246-255.
constexpr bool IsStaticPaletteIndex(int i) {
    return (i >= 0 && i <= 9) || (i >= 246 && i <= 255);
}
