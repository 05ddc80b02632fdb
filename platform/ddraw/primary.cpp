/*
 * Supplies the primary surface, the cooperative-level check and the system palette from one
 * mutex-guarded state. InstallDisplayHooks connects the first two to DirectDraw and has to run
 * before a primary surface is requested; until then CreateSurface has no factory for it. The state
 * holds the primary only weakly, so its lifetime belongs to whoever created it. Generation
 * counters let other code notice a new primary or changed system colours without comparing
 * contents.
 */
#include "platform/ddraw/primary.h"

#include <array>
#include <deque>
#include <mutex>

#include "platform/ddraw/directdraw.h"
#include "platform/ddraw/display_internal.h"
#include "platform/ddraw/settings.h"
#include "platform/ddraw/surface.h"

namespace ddraw {
namespace {

// Fills entries 0-9 and 246-255 with the fixed colours; the 236 between them keep their initial
// value until a palette is realized.
std::array<win::PALETTEENTRY, 256> StaticColours() {
    std::array<win::PALETTEENTRY, 256> e{};
    const uint8_t low[10][3] = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                                {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                                {192, 220, 192}, {166, 202, 240}};
    const uint8_t high[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                 {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                 {0, 255, 255},   {255, 255, 255}};
    for (int i = 0; i < 10; ++i) {
        e[i] = win::PALETTEENTRY{low[i][0], low[i][1], low[i][2], 0};
        e[246 + i] = win::PALETTEENTRY{high[i][0], high[i][1], high[i][2], 0};
    }
    return e;
}

struct State {
    std::mutex mutex;
    std::weak_ptr<Surface> primary;
    DisplayMode primaryMode;
    uint64_t generation = 0;
    std::deque<HRESULT> levelResults;
    std::array<win::PALETTEENTRY, 256> systemPalette = StaticColours();
    uint64_t systemPaletteGeneration = 0;
    win::UINT systemPaletteUse = SYSPAL_STATIC;
};

State& Get() {
    static State state;
    return state;
}

// The caller's description is ignored: size and pixel format come from the current display mode.
HRESULT MakePrimary(DirectDraw&, const DDSURFACEDESC&, std::shared_ptr<Surface>* out) {
    // Read before this file's mutex is taken, so the screen's lock is never held inside it.
    const DisplayMode mode = CurrentDisplayMode();
    std::lock_guard lock(Get().mutex);
    // DirectDraw gives one primary surface at a time.
    if (!Get().primary.expired()) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    DDSURFACEDESC d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    d.dwWidth = mode.width;
    d.dwHeight = mode.height;
    d.ddpfPixelFormat = mode.format;
    std::shared_ptr<Surface> s;
    if (const HRESULT hr = Surface::Create(d, &s); FAILED(hr)) return hr;
    // Once the caller drops its last reference this pointer expires, and another primary can be
    // made.
    Get().primary = s;
    // Kept for PrimaryFollowsMode, which compares later modes with the one the surface was made
    // in.
    Get().primaryMode = mode;
    ++Get().generation;
    *out = std::move(s);
    return DD_OK;
}

HRESULT CooperativeLevel(DirectDraw&, win::HWND window, DWORD flags) {
    {
        std::lock_guard lock(Get().mutex);
        // Each call uses up one queued result. A queued DD_OK forces nothing: the flags are still
        // checked below.
        if (!Get().levelResults.empty()) {
            const HRESULT hr = Get().levelResults.front();
            Get().levelResults.pop_front();
            if (hr != DD_OK) return hr;
        }
    }
    // Exclusive mode needs both the full-screen flag and a window; DDSCL_EXCLUSIVE alone is
    // refused, while flags without it pass unchecked.
    if ((flags & DDSCL_EXCLUSIVE) && (!(flags & DDSCL_FULLSCREEN) || !window)) return DDERR_INVALIDPARAMS;
    return DD_OK;
}

} // namespace

namespace detail {

void PrimaryFollowsMode(const DisplayMode& mode) {
    std::lock_guard lock(Get().mutex);
    // For a primary made in 8 bits, a switch to 32 bits makes restoring answer DDERR_WRONGMODE,
    // and a switch back to the 8-bit mode allows it again.
    if (auto s = Get().primary.lock())
        s->SetRestoreResult(SameMode(mode, Get().primaryMode) ? DD_OK : DDERR_WRONGMODE);
}

} // namespace detail

void InstallDisplayHooks() {
    SetPrimarySurfaceFactory(MakePrimary);
    SetCooperativeLevelHook(CooperativeLevel);
}

std::shared_ptr<Surface> CurrentPrimarySurface() {
    std::lock_guard lock(Get().mutex);
    return Get().primary.lock();
}

uint64_t PrimarySurfaceGeneration() {
    std::lock_guard lock(Get().mutex);
    return Get().generation;
}

void QueueCooperativeLevelResults(std::vector<HRESULT> results) {
    std::lock_guard lock(Get().mutex);
    // Replaces whatever is still queued, so an empty vector clears the queue.
    Get().levelResults.assign(results.begin(), results.end());
}

win::UINT GetSystemPaletteEntries(win::HWND, win::UINT start, win::UINT count, win::PALETTEENTRY* out) {
    if (!out || start >= 256) return 0;
    // Shortens the request instead of refusing it: start 250 with count 10 copies 6 entries and
    // returns 6.
    if (count > 256 - start) count = 256 - start;
    std::lock_guard lock(Get().mutex);
    for (win::UINT i = 0; i < count; ++i)
        out[i] = Get().systemPalette[start + i];
    return count;
}

void RealizeBackgroundPalette(win::HWND, const win::PALETTEENTRY* entries, int count) {
    if (!entries || count <= 0) return;
    std::lock_guard lock(Get().mutex);
    // Entries past 256 are ignored, and a shorter list leaves the remaining system colours as they
    // were.
    for (int i = 0; i < count && i < 256; ++i) {
        Get().systemPalette[size_t(i)] = entries[i];
        Get().systemPalette[size_t(i)].peFlags = 0;
    }
    // Counts every realization, even one with the same colours; the presenter compares this number
    // when the primary has no palette of its own.
    ++Get().systemPaletteGeneration;
}

// Accepts any value and returns the one it replaces, so a caller can put the old setting back.
win::UINT SetSystemPaletteUse(win::UINT use) {
    std::lock_guard lock(Get().mutex);
    const win::UINT previous = Get().systemPaletteUse;
    Get().systemPaletteUse = use;
    return previous;
}

win::UINT GetSystemPaletteUse() {
    std::lock_guard lock(Get().mutex);
    return Get().systemPaletteUse;
}

void SetSystemPalette(const win::PALETTEENTRY* entries) {
    // The array must hold 256 entries; null changes nothing, and the generation then stays too.
    RealizeBackgroundPalette(nullptr, entries, 256);
}

uint64_t SystemPaletteGeneration() {
    std::lock_guard lock(Get().mutex);
    return Get().systemPaletteGeneration;
}

} // namespace ddraw
