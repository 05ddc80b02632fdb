// Writes whole TQX pictures (header, standard palette, frame table, frames) from indexed images.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/artgen/Quantize.h"

namespace artgen {

// Every frame has the picture's size. Transparent pixels become skip runs; runs of three or more
// equal pixels become fill runs, the rest copy runs. Empty on failure.
std::vector<uint8_t> BuildTqx(const std::vector<IndexedImage>& frames);

} // namespace artgen
