/*
 * Keeps logical palettes and one 256-entry system palette in memory, and maps the first onto the
 * second. A handle is a heap pointer recorded in a set of live palettes, and calls look it up
 * there before following it. The usual path is to create a palette, realise it, then ask which
 * system index each entry got; changing entries alone leaves that mapping as it was until the next
 * realisation. One mutex guards the palettes and the screen state.
 */
#include "platform/win/gdi_palette.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <set>
#include <vector>

namespace win {

// Both vectors have the same length, and mapped[i] belongs to entries[i]. A mapped value of -1
// means the entry has not been realised yet.
struct LogicalPalette {
    std::vector<PALETTEENTRY> entries;
    std::vector<int> mapped;
};

namespace {

constexpr int kSystemSize = 256;
constexpr int kStaticPerSide = 10;

// The screen's static colours: 10 at the bottom, 10 at the top of the system palette.
constexpr std::array<PALETTEENTRY, 20> kStaticColors = {{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
}};

struct Screen {
    std::array<PALETTEENTRY, kSystemSize> system{};
    UINT use = SYSPAL_STATIC;
    // The handles that may be followed. CreatePalette adds to the set and DeleteObject removes
    // from it before freeing.
    std::set<const LogicalPalette*> live;
};

// Not recursive: the public functions take it themselves, so code that already holds it may call
// the helpers here but not another locking function.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
Screen& TheScreen() {
    static Screen s = [] {
        Screen screen;
        // With i = 0 this fills entries 0 and 246, with i = 9 entries 9 and 255. The 236 entries
        // between stay black.
        for (int i = 0; i < kStaticPerSide; ++i) {
            screen.system[size_t(i)] = kStaticColors[size_t(i)];
            screen.system[size_t(kSystemSize - kStaticPerSide + i)] =
                kStaticColors[size_t(kStaticPerSide + i)];
        }
        return screen;
    }();
    return s;
}

// Call with the lock held. Only the pointer's value is looked up, so a handle that was deleted or
// is null is rejected without being read.
bool Live(HPALETTE p) {
    return p && TheScreen().live.count(p) != 0;
}

// With the static colours in use, 0 to 9 and 246 to 255 are reserved; after they are given up,
// only 0 and 255 are.
bool IsStatic(int index, UINT use) {
    if (use == SYSPAL_NOSTATIC) return index == 0 || index == kSystemSize - 1;
    return index < kStaticPerSide || index >= kSystemSize - kStaticPerSide;
}

// All 20 places are rewritten for either use. Under SYSPAL_NOSTATIC entries 1 to 9 and 246 to 254
// still get colours here, but the next realisation may overwrite them.
void PutStatics(Screen& s) {
    for (int i = 0; i < kStaticPerSide; ++i) {
        s.system[size_t(i)] = kStaticColors[size_t(i)];
        s.system[size_t(kSystemSize - kStaticPerSide + i)] = kStaticColors[size_t(kStaticPerSide + i)];
    }
    if (s.use == SYSPAL_NOSTATIC) {
        s.system[0] = PALETTEENTRY{0, 0, 0, 0};
        s.system[kSystemSize - 1] = PALETTEENTRY{255, 255, 255, 0};
    }
}

long Distance(const PALETTEENTRY& e, int r, int g, int b) {
    // Widening to signed long first lets the differences go negative. The largest sum is 3 * 255 *
    // 255 = 195075.
    const long dr = long(e.peRed) - r, dg = long(e.peGreen) - g, db = long(e.peBlue) - b;
    return dr * dr + dg * dg + db * db;
}

// The flags are left out because system entries are stored with none, while the palette entry
// compared with them may carry some.
bool SameColor(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

} // namespace

HPALETTE CreatePalette(WORD version, const PALETTEENTRY* entries, UINT count) {
    if (version != kPaletteVersion || !entries || count == 0 || count > kMaxPaletteEntries) return nullptr;
    auto* p =
        new LogicalPalette{std::vector<PALETTEENTRY>(entries, entries + count), std::vector<int>(count, -1)};
    std::lock_guard lock(Lock());
    TheScreen().live.insert(p);
    return p;
}

BOOL DeleteObject(HPALETTE palette) {
    std::lock_guard lock(Lock());
    // Erasing first doubles as the validity test: a second delete of the same handle finds nothing
    // and never reaches the delete below.
    if (!TheScreen().live.erase(palette)) return FALSE;
    delete palette;
    return TRUE;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out) {
    std::lock_guard lock(Lock());
    if (!Live(palette) || !out || start >= palette->entries.size()) return 0;
    // The start was checked above, so the subtraction cannot wrap. With 16 entries, start 10 and
    // count 20, n is 6.
    const UINT n = std::min<UINT>(count, UINT(palette->entries.size()) - start);
    std::copy_n(palette->entries.begin() + start, n, out);
    return n;
}

// Flags are replaced along with the colours. The mapped indexes stay as they were, so the palette
// must be realised again for the change to reach the screen.
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    std::lock_guard lock(Lock());
    if (!Live(palette) || !entries || start >= palette->entries.size()) return 0;
    const UINT n = std::min<UINT>(count, UINT(palette->entries.size()) - start);
    std::copy_n(entries, n, palette->entries.begin() + start);
    return n;
}

UINT GetPaletteEntryCount(HPALETTE palette) {
    std::lock_guard lock(Lock());
    return Live(palette) ? UINT(palette->entries.size()) : 0;
}

BOOL ResizePalette(HPALETTE palette, UINT count) {
    std::lock_guard lock(Lock());
    if (!Live(palette) || count == 0 || count > kMaxPaletteEntries) return FALSE;
    // Both vectors must change together. Entries that survive keep their last mapping; added ones
    // start at -1.
    palette->entries.resize(count, PALETTEENTRY{});
    palette->mapped.resize(count, -1);
    return TRUE;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    std::lock_guard lock(Lock());
    if (!Live(palette)) return CLR_INVALID;
    UINT best = 0;
    // -1 marks that no candidate has been measured yet. A palette has at least one entry, so the
    // index returned is a real one.
    long bestDistance = -1;
    for (size_t i = 0; i < palette->entries.size(); ++i) {
        const long d = Distance(palette->entries[i], GetRValue(color), GetGValue(color), GetBValue(color));
        if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = UINT(i);
    }
    return best;
}

int ScreenPaletteSize() {
    return kSystemSize;
}
int ScreenStaticColorCount() {
    return 2 * kStaticPerSide;
}

UINT GetSystemPaletteUse() {
    std::lock_guard lock(Lock());
    return TheScreen().use;
}

UINT SetSystemPaletteUse(UINT use) {
    if (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC) return SYSPAL_ERROR;
    std::lock_guard lock(Lock());
    Screen& s = TheScreen();
    const UINT previous = s.use;
    // The use must be stored before PutStatics, which reads it. Mappings of palettes realised
    // earlier are not recomputed.
    s.use = use;
    PutStatics(s);
    return previous;
}

UINT GetSystemPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) {
    if (!out || start >= UINT(kSystemSize)) return 0;
    std::lock_guard lock(Lock());
    const UINT n = std::min<UINT>(count, UINT(kSystemSize) - start);
    std::copy_n(TheScreen().system.begin() + start, n, out);
    return n;
}

// Works on the one shared system palette whichever window is passed. Each entry gets its target by
// index, by sharing, from a free slot or by nearest colour, tried in that order as its flags
// allow.
UINT RealizePalette(HWND, HPALETTE palette) {
    std::lock_guard lock(Lock());
    if (!Live(palette)) return 0;
    Screen& s = TheScreen();
    // The foreground palette takes every entry that is not static, from the bottom up.
    std::vector<bool> taken(kSystemSize, false);
    for (int i = 0; i < kSystemSize; ++i)
        taken[size_t(i)] = IsStatic(i, s.use);
    // Slots are never released during a realisation, so the search can go on from where it stopped
    // instead of starting at 0.
    int next = 0;
    UINT set = 0;
    auto freeEntry = [&]() -> int {
        while (next < kSystemSize && taken[size_t(next)])
            ++next;
        return next < kSystemSize ? next : -1;
    };
    for (size_t i = 0; i < palette->entries.size(); ++i) {
        const PALETTEENTRY& e = palette->entries[i];
        int target = -1;
        if (e.peFlags & PC_EXPLICIT) {
            // Red is the low byte and green the high byte of the index, and the remainder keeps it
            // in range: red 4 and green 1 give 260, which becomes 4. The slot is neither
            // recoloured nor marked as taken.
            target = (e.peRed | (e.peGreen << 8)) % kSystemSize;
        } else {
            if (!(e.peFlags & (PC_RESERVED | PC_NOCOLLAPSE))) {
                // Only taken slots can be shared. A free one may hold a colour left by an earlier
                // realisation, which a later entry of this loop could overwrite.
                for (int k = 0; k < kSystemSize && target < 0; ++k)
                    if (taken[size_t(k)] && SameColor(s.system[size_t(k)], e)) target = k;
            }
            if (target < 0) {
                target = freeEntry();
                if (target >= 0) {
                    s.system[size_t(target)] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
                    taken[size_t(target)] = true;
                    ++set;
                }
            }
            // Reached only when every slot is taken. With the static colours in use there are 236
            // free slots, so of 256 different non-static colours without flags the last 20 land
            // here and share the nearest colour.
            if (target < 0) {
                long best = -1;
                for (int k = 0; k < kSystemSize; ++k) {
                    const long d = Distance(s.system[size_t(k)], e.peRed, e.peGreen, e.peBlue);
                    if (best < 0 || d < best) best = d, target = k;
                }
            }
        }
        palette->mapped[i] = target;
    }
    return set;
}

// -1 stands for a dead palette, an entry out of range and an entry not yet realised alike. The
// index dates from this palette's own last realisation, and another palette may have recoloured
// that slot since.
int MappedSystemIndex(HPALETTE palette, UINT entry) {
    std::lock_guard lock(Lock());
    if (!Live(palette) || entry >= palette->mapped.size()) return -1;
    return palette->mapped[entry];
}

void ResetScreenPalette() {
    std::lock_guard lock(Lock());
    Screen& s = TheScreen();
    s.system.fill(PALETTEENTRY{});
    // Set before PutStatics, which depends on it. Live palettes stay valid and keep their old
    // mapped indexes.
    s.use = SYSPAL_STATIC;
    PutStatics(s);
}

} // namespace win
