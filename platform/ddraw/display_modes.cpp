/*
 * Holds one process-wide screen state: the desktop mode, the modes offered and the current mode,
 * read and changed under one mutex. SetDisplayMode picks an offered mode and RestoreDisplayMode
 * the desktop's; both go through Switch, which records the mode, marks the surfaces of the given
 * object lost and then informs the primary-surface code. The query functions return copies, so
 * callers hold no reference into the guarded data.
 */
#include "platform/ddraw/display_modes.h"

#include <mutex>

#include "platform/ddraw/directdraw.h"
#include "platform/ddraw/display_internal.h"

namespace ddraw {
namespace {

struct Screen {
    std::mutex mutex;
    DisplayMode desktop{1024, 768, Format32()};
    std::vector<DisplayMode> modes = DefaultDisplayModes(1024, 768);
    DisplayMode current{1024, 768, Format32()};
    uint64_t generation = 0;
    HRESULT setModeResult = DD_OK;
};

Screen& Get() {
    static Screen screen;
    return screen;
}

DDSURFACEDESC Describe(const DisplayMode& m) {
    DDSURFACEDESC d;
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    d.dwWidth = m.width;
    d.dwHeight = m.height;
    // Bytes per row without padding: 1024 pixels at 24 bits give 1024 * 3 = 3072.
    d.lPitch = LONG(m.width * (m.format.dwRGBBitCount / 8));
    d.ddpfPixelFormat = m.format;
    return d;
}

// Switches the screen; every surface of dd becomes lost when the mode really changes.
void Switch(DirectDraw& dd, const DisplayMode& mode) {
    bool changed;
    {
        std::lock_guard lock(Get().mutex);
        changed = !detail::SameMode(Get().current, mode);
        if (changed) {
            Get().current = mode;
            ++Get().generation;
        }
    }
    // Done after the screen's lock is released, because both calls take mutexes of their own and
    // nesting them would create a lock order to keep.
    if (changed) {
        dd.MarkAllSurfacesLost();
        detail::PrimaryFollowsMode(mode);
    }
}

} // namespace

namespace detail {

// Compares the colour masks too, so 5-5-5 and 5-6-5 at the same size are different modes although
// both have 16 bits.
bool SameMode(const DisplayMode& a, const DisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.format.dwFlags == b.format.dwFlags &&
           a.format.dwRGBBitCount == b.format.dwRGBBitCount && a.format.dwRBitMask == b.format.dwRBitMask &&
           a.format.dwGBitMask == b.format.dwGBitMask && a.format.dwBBitMask == b.format.dwBBitMask;
}

} // namespace detail

std::vector<DisplayMode> DefaultDisplayModes(DWORD width, DWORD height) {
    return {{width, height, Format8()},
            {width, height, Format565()},
            {width, height, Format24()},
            {width, height, Format32()}};
}

void ConfigureScreen(DWORD desktopWidth, DWORD desktopHeight, std::vector<DisplayMode> modes) {
    std::lock_guard lock(Get().mutex);
    Get().desktop = DisplayMode{desktopWidth, desktopHeight, Format32()};
    Get().modes = std::move(modes);
    Get().current = Get().desktop;
    // Moves on even when the new desktop equals the old mode; unlike Switch, this function marks
    // no surfaces lost.
    ++Get().generation;
    Get().setModeResult = DD_OK;
}

void ConfigureScreen(DWORD desktopWidth, DWORD desktopHeight) {
    ConfigureScreen(desktopWidth, desktopHeight, DefaultDisplayModes(desktopWidth, desktopHeight));
}

DisplayMode DesktopMode() {
    std::lock_guard lock(Get().mutex);
    return Get().desktop;
}

DisplayMode CurrentDisplayMode() {
    std::lock_guard lock(Get().mutex);
    return Get().current;
}

std::vector<DisplayMode> DisplayModes() {
    std::lock_guard lock(Get().mutex);
    return Get().modes;
}

uint64_t DisplayModeGeneration() {
    std::lock_guard lock(Get().mutex);
    return Get().generation;
}

HRESULT EnumDisplayModes(DirectDraw&, DWORD, const DDSURFACEDESC* filter, const EnumModesCallback& callback) {
    if (!callback) return DDERR_INVALIDPARAMS;
    // Walks a copy of the list with the lock free, so the callback may itself call SetDisplayMode
    // or the query functions without a deadlock.
    for (const DisplayMode& m : DisplayModes()) {
        if (filter) {
            if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != m.width) continue;
            if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != m.height) continue;
            // Only the bit count is compared: a 16-bit filter passes 5-5-5 and 5-6-5 alike.
            if ((filter->dwFlags & DDSD_PIXELFORMAT) &&
                filter->ddpfPixelFormat.dwRGBBitCount != m.format.dwRGBBitCount)
                continue;
        }
        if (callback(Describe(m)) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

HRESULT SetDisplayMode(DirectDraw& dd, DWORD width, DWORD height, DWORD bitCount) {
    if (!(dd.CooperativeLevel() & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
    DisplayMode chosen;
    bool found = false;
    {
        std::lock_guard lock(Get().mutex);
        // A forced failure comes before the lookup, so it is returned even for a size that is not
        // offered.
        if (FAILED(Get().setModeResult)) return Get().setModeResult;
        for (const DisplayMode& m : Get().modes) {
            // List order decides between modes of equal size and depth: with 5-5-5 listed before
            // 5-6-5, a request for 16 bits gets 5-5-5.
            if (m.width == width && m.height == height && m.format.dwRGBBitCount == bitCount) {
                chosen = m;
                found = true;
                break;
            }
        }
    }
    if (!found) return DDERR_INVALIDMODE;
    Switch(dd, chosen);
    return DD_OK;
}

HRESULT RestoreDisplayMode(DirectDraw& dd) {
    // Needs no exclusive level and ignores the forced result. DesktopMode has released the mutex
    // by the time Switch locks it.
    Switch(dd, DesktopMode());
    return DD_OK;
}

void SetDisplayModeResult(HRESULT result) {
    std::lock_guard lock(Get().mutex);
    Get().setModeResult = result;
}

} // namespace ddraw
