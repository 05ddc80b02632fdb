// Reduces artwork to the game's standard palette, with error diffusion so that gradients stay smooth.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/artgen/Canvas.h"

namespace artgen {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // palette indices, top row first
    std::vector<uint8_t> opaque; // 1 where the pixel is drawn, 0 where it is transparent
};

// Pixels with alpha below one half become transparent; partly covered edge pixels are first laid
// over `matte`, the colour they will usually be seen against.
IndexedImage QuantizeToStandardPalette(const Canvas& canvas, Color matte);

} // namespace artgen
