/*
 * Turns a float canvas into palette indices and a mask of drawn pixels. Rows are walked in
 * alternating directions, and each pixel's rounding error is handed to neighbours not yet visited
 * through a buffer of two rows that swap roles.
 */
#include "tools/artgen/Quantize.h"

#include <algorithm>
#include <unordered_map>

#include "pictures/PixelFormat.h"
#include "pictures/StandardPalette.h"

namespace artgen {

IndexedImage QuantizeToStandardPalette(const Canvas& canvas, Color matte) {
    win::PALETTEENTRY palette[256];
    GetStandardPaletteEntries(palette);
    // The static colours are left out: they are the system's and look harsh in artwork.
    std::vector<win::PALETTEENTRY> usable(palette + 10, palette + 246);
    std::unordered_map<uint32_t, uint8_t> cache;
    auto nearest = [&](int r, int g, int b) {
        uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        // The search sees the palette without its first 10 entries, so 10 is added back; results
        // lie in 10 to 245.
        uint8_t idx = uint8_t(10 + NearestPaletteIndex(usable.data(), int(usable.size()), r, g, b));
        cache.emplace(key, idx);
        return idx;
    };

    const int w = canvas.Width(), h = canvas.Height();
    IndexedImage out{w, h, std::vector<uint8_t>(size_t(w) * h), std::vector<uint8_t>(size_t(w) * h)};
    // Floyd-Steinberg, serpentine, errors in 0-255 units.
    std::vector<float> err(size_t(w + 2) * 3 * 2, 0.f);
    auto row = [&](int which) { return err.data() + size_t(which & 1) * (w + 2) * 3; };
    for (int y = 0; y < h; ++y) {
        float* cur = row(y);
        float* next = row(y + 1);
        // This half still holds the errors used up two rows earlier.
        std::fill(next, next + (w + 2) * 3, 0.f);
        const bool ltr = (y & 1) == 0;
        for (int i = 0; i < w; ++i) {
            const int x = ltr ? i : w - 1 - i;
            Color p = canvas.At(x, y);
            const size_t at = size_t(y) * w + x;
            if (p.a < 0.5f) {
                // The index stays 0, and error that reached this pixel is dropped rather than
                // carried across the gap.
                out.opaque[at] = 0;
                continue;
            }
            out.opaque[at] = 1;
            if (p.a < 1) p = Mix(matte, Color{p.r, p.g, p.b, 1}, p.a);
            float* e = cur + (x + 1) * 3;
            // Clamping also limits the error passed on, so it cannot pile up over areas the
            // palette cannot match.
            float want[3] = {std::clamp(p.r * 255 + e[0], 0.f, 255.f),
                             std::clamp(p.g * 255 + e[1], 0.f, 255.f),
                             std::clamp(p.b * 255 + e[2], 0.f, 255.f)};
            uint8_t idx = nearest(int(want[0] + 0.5f), int(want[1] + 0.5f), int(want[2] + 0.5f));
            out.pixels[at] = idx;
            const float got[3] = {float(palette[idx].peRed), float(palette[idx].peGreen),
                                  float(palette[idx].peBlue)};
            const int dir = ltr ? 1 : -1;
            for (int c = 0; c < 3; ++c) {
                float d = want[c] - got[c];
                // An error of 16 is split into 7 ahead, then 3 behind, 5 below and 1 ahead in the
                // next row.
                cur[(x + 1 + dir) * 3 + c] += d * 7 / 16;
                next[(x + 1 - dir) * 3 + c] += d * 3 / 16;
                next[(x + 1) * 3 + c] += d * 5 / 16;
                next[(x + 1 + dir) * 3 + c] += d * 1 / 16;
            }
        }
    }
    return out;
}

} // namespace artgen
