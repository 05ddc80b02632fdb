// Builds whole TQX pictures from coded frames, for tests and fuzz seeds.
#pragma once
#include <cstdint>
#include <vector>

#include "pictures/TQXImage.h"
#include <string> // byte_order.h uses std::string without including it

#include "platform/win/byte_order.h"

namespace tqxtest {

// Header, palette (768 bytes or empty for a grey ramp), frame offsets, frames.
inline std::vector<uint8_t> Assemble(uint16_t width, uint16_t height, const std::vector<uint8_t>& palette,
                                     const std::vector<std::vector<uint8_t>>& frames) {
    const size_t count = frames.size();
    std::vector<uint8_t> out(kTQXOffsetsAt + 4 * count, 0);
    le::Put16(out.data(), 2);
    le::Put16(out.data() + 2, width);
    le::Put16(out.data() + 4, height);
    le::Put16(out.data() + 6, uint16_t(count));
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            out[kTQXPaletteAt + size_t(3 * i + c)] =
                palette.empty() ? uint8_t(i) : palette[size_t(3 * i + c)];
    uint32_t largest = 0, sum = 0;
    for (size_t i = 0; i < count; ++i) {
        le::Put32(out.data() + kTQXOffsetsAt + 4 * i, uint32_t(out.size()));
        out.insert(out.end(), frames[i].begin(), frames[i].end());
        largest = std::max<uint32_t>(largest, uint32_t(frames[i].size()));
        sum += uint32_t(frames[i].size());
    }
    le::Put32(out.data() + 8, 812 + sum);
    le::Put32(out.data() + 12, largest);
    return out;
}

// A frame from rows of cells, bottom row first.
inline std::vector<uint8_t> Encode(int width, int height, const std::vector<TQXCell>& cells) {
    std::vector<uint8_t> frame;
    TQXEncodeFrame(width, height, cells.data(), frame);
    return frame;
}

} // namespace tqxtest
