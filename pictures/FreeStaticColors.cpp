// Folding an 8-bit picture's palette so that the static places 0-9 and 246-255 carry the standard
// colours and the picture's own colours fit into 10-245.
#include <algorithm>

#include "pictures/DDSurface.h"
#include "pictures/StandardPalette.h"
#include "pictures/SurfaceLock.h"

namespace {

constexpr int kNone = -1;
constexpr int kMaxDistance = 35 * 255 + 45 * 255 + 20 * 255;

} // namespace

win::BOOL DDSurface::FreeStaticColors() {
    if (depth_ != 8 || !palette_ || !surface_) return FALSE;
    win::PALETTEENTRY cur[256], std[256];
    GetPaletteEntries(cur);
    GetStandardPaletteEntries(std);

    // tied[i]: the static place entry i takes; link[i]: the entry whose number i shares.
    int tied[256], link[256];
    std::fill(tied, tied + 256, kNone);
    std::fill(link, link + 256, kNone);
    int still = 20;

    static constexpr int kStaticOrder[20] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,
                                             246, 247, 248, 249, 250, 251, 252, 253, 254, 255};
    for (int i = 0; i < 256 && still > 0; ++i) {
        for (int s : kStaticOrder) {
            if (ColorDistance(std[s], cur[i]) < 100) {
                tied[i] = s;
                --still;
                break;
            }
        }
    }

    // Joins. Only an entry that still needs a place of its own (not tied, not linked) may be taken, so
    // each join frees exactly one place and no chain of links can close on itself. A pass at a
    // threshold beyond every distance that joins nothing means no entry needs freeing any more.
    for (int t = 0; still > 0;) {
        t += 100;
        bool joined = false;
        for (int i = 0; i < 256 && still > 0; ++i) {
            if (link[i] != kNone) continue; // not the head of its group
            for (int j = 0; j < 256; ++j) {
                if (j == i || link[j] != kNone || tied[j] != kNone) continue;
                if (ColorDistance(cur[i], cur[j]) < t) {
                    link[j] = i;
                    --still;
                    joined = true;
                    break;
                }
            }
        }
        if (!joined && t > kMaxDistance) break;
    }

    // Numbering: heads in index order from 10, tied entries their static place, linked entries their
    // head's number. Links always point at a head at the time they are made and heads are never
    // linked twice, so following links ends.
    int number[256];
    bool counted[256] = {}; // the number came from the running count
    int next = 10;
    for (int i = 0; i < 256; ++i) {
        if (link[i] != kNone) continue;
        if (tied[i] != kNone) {
            number[i] = tied[i];
        } else {
            number[i] = next++;
            counted[i] = true;
        }
    }
    for (int i = 0; i < 256; ++i) {
        int r = i;
        for (int steps = 0; link[r] != kNone && steps < 256; ++steps)
            r = link[r];
        number[i] = number[r];
        counted[i] = counted[r];
    }

    win::PALETTEENTRY fresh[256];
    std::copy(std, std + 256, fresh);
    for (int i = 0; i < 256; ++i)
        if (counted[i] && number[i] <= 245) fresh[number[i]] = cur[i];
    // Defensive: a count past 245 (which the joins above rule out) never reaches a static place.
    for (int i = 0; i < 256; ++i)
        if (counted[i] && number[i] > 245)
            number[i] = NearestPaletteIndex(fresh, 256, cur[i].peRed, cur[i].peGreen, cur[i].peBlue);

    if (!SetPaletteEntries(fresh, FALSE)) return FALSE;
    SurfaceLock lock(*this);
    if (!lock) return FALSE;
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = lock.Pixels() + size_t(y) * size_t(pitch_);
        for (int x = 0; x < width_; ++x)
            row[x] = uint8_t(number[row[x]]);
    }
    return TRUE;
}
