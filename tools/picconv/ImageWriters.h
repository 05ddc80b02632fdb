// Writers of plain RGB pictures for checking by eye and in tests: binary PPM, and PNG with a stored
// (uncompressed) zlib stream, so that no compression library is needed.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace picconv {

// rgb: width x height pixels of red, green, blue, top row first.
std::vector<uint8_t> EncodePpm(int width, int height, std::span<const uint8_t> rgb);
std::vector<uint8_t> EncodePng(int width, int height, std::span<const uint8_t> rgb);

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);
uint32_t Adler32(std::span<const uint8_t> bytes);

} // namespace picconv
