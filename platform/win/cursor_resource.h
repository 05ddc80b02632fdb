// Cursor resources ("CURSOR" type): our own small format, read by the native bridge.
//   u16 width, u16 height, u16 hot spot x, u16 hot spot y, then width x height pixels of
//   red, green, blue, alpha, top row first. Little-endian.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace win {

struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint8_t> rgba; // width * height * 4
};

constexpr int kMaxCursorSide = 256;

std::vector<uint8_t> EncodeCursorResource(const CursorImage& image);
// Nothing when the data is short, a side is 0 or above kMaxCursorSide, or the hot spot lies outside.
std::optional<CursorImage> DecodeCursorResource(std::span<const uint8_t> data);

} // namespace win
