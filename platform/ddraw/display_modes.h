// The screen behind the DirectDraw stand-in: the desktop's mode, the list of display modes it offers
// and the mode it is in. Modes are all at the desktop size by default; tests configure other lists
// (5-5-5 only, 8-bit only, several sizes). The real desktop never changes: a mode change only
// re-makes the primary surface in that format, and the presenter converts it for the desktop.
#pragma once
#include <functional>
#include <vector>

#include "platform/ddraw/types.h"

namespace ddraw {

class DirectDraw;

constexpr HRESULT DDERR_INVALIDMODE = MakeResult(0x88760050);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeResult(0x887600E1);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MakeResult(0x88760234);

// Results of an enumeration callback.
constexpr HRESULT DDENUMRET_CANCEL = 0;
constexpr HRESULT DDENUMRET_OK = 1;

struct DisplayMode {
    DWORD width = 0;
    DWORD height = 0;
    DDPIXELFORMAT format;
};

// 8, 16 in 5-6-5, 24 and 32 bits at width x height.
std::vector<DisplayMode> DefaultDisplayModes(DWORD width, DWORD height);

// Sets the desktop (32 bits at width x height) and the modes offered; the screen goes back to the
// desktop mode. Without a call the desktop is 1024 x 768 with the default modes.
void ConfigureScreen(DWORD desktopWidth, DWORD desktopHeight, std::vector<DisplayMode> modes);
void ConfigureScreen(DWORD desktopWidth, DWORD desktopHeight);

DisplayMode DesktopMode();
DisplayMode CurrentDisplayMode();
std::vector<DisplayMode> DisplayModes();
// Grows on every change of the current mode.
uint64_t DisplayModeGeneration();

// IDirectDraw::EnumDisplayModes: the callback sees each mode (width, height, pitch, pixel format)
// until it answers DDENUMRET_CANCEL. A filter with DDSD_WIDTH / DDSD_HEIGHT / DDSD_PIXELFORMAT
// (bit count) passes only matching modes.
using EnumModesCallback = std::function<HRESULT(const DDSURFACEDESC&)>;
HRESULT EnumDisplayModes(DirectDraw& dd, DWORD flags, const DDSURFACEDESC* filter,
                         const EnumModesCallback& callback);

// IDirectDraw::SetDisplayMode: needs the exclusive level on dd; the first offered mode of that size
// and bit count. A change of mode makes every surface of dd lost, as DirectDraw does.
HRESULT SetDisplayMode(DirectDraw& dd, DWORD width, DWORD height, DWORD bitCount);
// IDirectDraw::RestoreDisplayMode: back to the desktop's mode.
HRESULT RestoreDisplayMode(DirectDraw& dd);

// Test hook: the result of the next SetDisplayMode calls (DD_OK = normal).
void SetDisplayModeResult(HRESULT result);

} // namespace ddraw
