/*
 * Packs indexed frames into one picture in memory. Each frame is first turned into cells marked as
 * skip, fill or copy and encoded; only then are the header, palette and offset table written,
 * since they need the coded sizes. A frame of another size or a failed encoding gives an empty
 * result.
 */
#include "tools/artgen/TqxWriter.h"

#include <algorithm>

#include "pictures/StandardPalette.h"
#include "pictures/TQXImage.h"
#include "platform/win/byte_order.h"

namespace artgen {

std::vector<uint8_t> BuildTqx(const std::vector<IndexedImage>& frames) {
    if (frames.empty()) return {};
    const int w = frames[0].width, h = frames[0].height;
    std::vector<std::vector<uint8_t>> coded;
    for (const IndexedImage& img : frames) {
        if (img.width != w || img.height != h) return {};
        std::vector<TQXCell> cells(size_t(w) * h);
        for (int row = 0; row < h; ++row) {
            const int y = h - 1 - row; // the bottom row is stored first
            for (int x = 0; x < w; ++x) {
                const size_t at = size_t(y) * w + x;
                TQXCell& cell = cells[size_t(row) * w + x];
                if (!img.opaque[at]) continue; // skip
                // Counts this pixel and its equals to the right, then those to the left. Every
                // pixel of a run thus sees the full length and gets the same type: the second of
                // four has same = 3 and before = 1. Runs end at transparent pixels and at the
                // row's ends.
                int same = 1;
                while (x + same < w && img.opaque[at + same] && img.pixels[at + same] == img.pixels[at])
                    ++same;
                int before = 0;
                while (x - before - 1 >= 0 && img.opaque[at - before - 1] &&
                       img.pixels[at - before - 1] == img.pixels[at])
                    ++before;
                cell.type = (same + before >= 3) ? kTQXFill : kTQXCopy;
                cell.value = img.pixels[at];
            }
        }
        std::vector<uint8_t> frame;
        if (!TQXEncodeFrame(w, h, cells.data(), frame)) return {};
        coded.push_back(std::move(frame));
    }

    const size_t f = coded.size();
    size_t total = 0, largest = 0;
    for (const auto& fr : coded) {
        total += fr.size();
        largest = std::max(largest, fr.size());
    }
    std::vector<uint8_t> out(kTQXOffsetsAt + 4 * f, 0);
    le::Put16(&out[0], kTQXVersion);
    le::Put16(&out[2], uint16_t(w));
    le::Put16(&out[4], uint16_t(h));
    le::Put16(&out[6], uint16_t(f));
    le::Put32(&out[8], uint32_t(812 + total)); // the file is 4 * (F - 1) bytes longer
    le::Put32(&out[12], uint32_t(largest));
    win::PALETTEENTRY palette[256];
    GetStandardPaletteEntries(palette);
    for (int i = 0; i < 256; ++i) {
        out[kTQXPaletteAt + 3 * i] = palette[i].peRed;
        out[kTQXPaletteAt + 3 * i + 1] = palette[i].peGreen;
        out[kTQXPaletteAt + 3 * i + 2] = palette[i].peBlue;
    }
    // Offsets count from the start of the file, the first being just past the table. The frames
    // must be appended in this same order.
    size_t offset = out.size();
    for (size_t i = 0; i < f; ++i) {
        le::Put32(&out[kTQXOffsetsAt + 4 * i], uint32_t(offset));
        offset += coded[i].size();
    }
    for (const auto& fr : coded)
        out.insert(out.end(), fr.begin(), fr.end());
    return out;
}

} // namespace artgen
