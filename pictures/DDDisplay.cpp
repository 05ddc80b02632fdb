/*
 * Builds the screen surface and rebuilds it when the mode, the window state or the activation
 * changes. Create is the hub: ChangeMode, ToggleFullScreen and Reactivate prepare what must change
 * and then call it, and it works in the order cooperative level, display mode, primary surface,
 * clipper, palette. The free functions that look for modes enumerate them through the DirectDraw
 * object shared with DDSurface. State outside the object is the current display pointer, the
 * window hooks behind a mutex, and the remembered 5-6-5 answer.
 */
#include "pictures/DDDisplay.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/ddraw/display_modes.h"
#include "platform/ddraw/primary.h"
#include "platform/ddraw/settings.h"
#include "platform/ddraw/window_clipper.h"

namespace {

DDDisplay* g_display = nullptr;
std::atomic<bool> g_has565Known{false};
std::mutex g_hooksMutex;
DisplayWindowHooks g_hooks;

// Returns a copy, so that callers run the hooks without holding the mutex; a hook may then call
// SetDisplayWindowHooks without a deadlock.
DisplayWindowHooks Hooks() {
    std::lock_guard lock(g_hooksMutex);
    return g_hooks;
}

// An answer that the window or the exclusive mode is already set counts as success, since
// Reactivate asks again for a level that may still hold.
bool Tolerated(ddraw::HRESULT hr) {
    return ddraw::SUCCEEDED(hr) || hr == ddraw::DDERR_HWNDALREADYSET ||
           hr == ddraw::DDERR_EXCLUSIVEMODEALREADYSET;
}

ddraw::DirectDraw* EnsuredDirectDraw() {
    return EnsureSharedDirectDraw() ? SharedDirectDraw() : nullptr;
}

} // namespace

void SetDisplayWindowHooks(DisplayWindowHooks hooks) {
    std::lock_guard lock(g_hooksMutex);
    g_hooks = std::move(hooks);
}

void InstallDisplayQueries() {
    ddraw::InstallDisplayHooks();
    ddraw::SetHas565ModeQuery([] { return Has565Mode() != FALSE; });
}

DDDisplay* TheDisplay() {
    return g_display;
}

DDDisplay::DDDisplay() {
    isDisplay_ = 1;
    InstallDisplayQueries();
    g_display = this;
}

DDDisplay::~DDDisplay() {
    ReleaseInterfaces();
    ReleaseSharedDirectDraw();
    // A display constructed later has taken over g_display, and destroying the older one must not
    // clear it.
    if (g_display == this) g_display = nullptr;
}

win::BOOL DDDisplay::Create(win::HWND window, int width, int height, int depth, win::BOOL fullScreen,
                            win::BOOL attachClipper) {
    if (!systemPaletteSaved_) SaveSystemPalette(window);
    window_ = window;
    attachClipper_ = attachClipper;
    ddraw::DirectDraw* dd = EnsuredDirectDraw();
    if (!dd) return FALSE;

    const int state = fullScreen ? 1 : 0;
    // fullScreenState_ starts at -1, so the first creation sets a level in either state; later
    // ones do so only when the state changes.
    if (state != fullScreenState_) {
        const ddraw::HRESULT hr =
            dd->SetCooperativeLevel(window, state ? FullScreenCooperativeLevel : ddraw::DDSCL_NORMAL);
        if (!Tolerated(hr)) {
            // The next surface or display creation makes a new DirectDraw object.
            ReleaseSharedDirectDraw();
            return FALSE;
        }
        fullScreenState_ = state;
    }
    // The mode comes before the surface, because a primary surface takes its size and format from
    // the mode in force.
    if (state && ddraw::FAILED(ddraw::SetDisplayMode(*dd, ddraw::DWORD(width), ddraw::DWORD(height),
                                                     ddraw::DWORD(depth))))
        return FALSE;

    if (!CreateDirectDrawSurface(width, height, depth, TRUE)) return FALSE;
    ReadDescription(depth);
    // ReadDescription has just set the requested size to the screen's and the offsets to 0, so
    // both can be corrected only now. A 640 x 480 window on a 1024 x 768 screen ends with width_
    // 1024 and requestedWidth_ 640.
    requestedWidth_ = width;
    requestedHeight_ = height;
    if (state) {
        Fill(0, nullptr);
    } else if (const DisplayWindowHooks hooks = Hooks(); hooks.clientOrigin && window) {
        const win::POINT origin = hooks.clientOrigin(window);
        offsetX_ = origin.x;
        offsetY_ = origin.y;
    }

    // A clipper or palette that is still there, as after Reactivate, is reused and attached to the
    // new surface.
    if (!clipper_) {
        clipper_ = std::make_shared<ddraw::WindowClipper>();
        if (attachClipper_ && window) clipper_->SetHWnd(0, window);
    }
    surface_->SetClipper(clipper_);

    if (depth_ == 8) {
        if (!palette_) SetDefaultPalette();
        if (palette_) surface_->SetPalette(palette_);
    }
    return TRUE;
}

win::BOOL DDDisplay::ChangeMode(int width, int height, int depth, int fullScreen) {
    if (depth == -1) depth = depth_;
    if (fullScreen == -1) fullScreen = fullScreenState_;
    if (width == requestedWidth_ && height == requestedHeight_ && depth == depth_ &&
        fullScreen == fullScreenState_)
        return TRUE;

    // The colours are read before the palette goes, since Create then makes a default one. They
    // are kept only when the new depth is 8.
    win::PALETTEENTRY kept[256];
    bool keep = false;
    if (palette_) {
        if (depth == 8) keep = ddraw::SUCCEEDED(palette_->GetEntries(0, 0, 256, kept));
        palette_.reset();
        gdiPalette_.reset();
    }
    Unlock();
    clipper_.reset();
    surface_.reset();

    // Rebuilds in the present state first; a switch below then takes its size and depth from the
    // fields set here.
    if (!Create(window_, width, height, depth, fullScreenState_ == 1, attachClipper_)) return FALSE;
    if (fullScreen == fullScreenState_) {
        if (keep && palette_) palette_->SetEntries(0, 0, 256, kept);
        if (fullScreenState_ == 0) FitWindow(width, height);
    } else {
        if (!ToggleFullScreen()) return FALSE;
        // ToggleFullScreen has dropped the palette once more, so the kept colours can go in only
        // after it.
        if (keep && palette_) palette_->SetEntries(0, 0, 256, kept);
    }
    gdiPalette_.reset();
    return TRUE;
}

void DDDisplay::FitWindow(int width, int height) {
    const DisplayWindowHooks hooks = Hooks();
    if (!window_ || !hooks.windowRect || !hooks.moveShowUpdate) return;
    const win::RECT current = hooks.windowRect(window_);
    const win::RECT client{current.left, current.top, current.left + width, current.top + height};
    win::RECT r = hooks.adjustForFrame ? hooks.adjustForFrame(client) : client;
    // Keep the caption reachable: no edge left of or above 30 pixels.
    if (r.left < 30) {
        // The far edge moves first, while r.left still holds the old value, so the size stays the
        // same: 10 to 650 becomes 30 to 670.
        r.right += 30 - r.left;
        r.left = 30;
    }
    if (r.top < 30) {
        r.bottom += 30 - r.top;
        r.top = 30;
    }
    hooks.moveShowUpdate(window_, r);
}

win::BOOL DDDisplay::ToggleFullScreen() {
    if (!window_ || !surface_) return FALSE;
    Unlock();
    surface_.reset();
    palette_.reset();
    gdiPalette_.reset();
    clipper_.reset();
    // The desktop mode returns before Create reads the new primary surface's size.
    // fullScreenState_ still holds the old state here; Create changes it.
    if (fullScreenState_ == 1)
        if (ddraw::DirectDraw* dd = SharedDirectDraw()) ddraw::RestoreDisplayMode(*dd);
    // The creation's result is passed on, so that a failed switch is not reported as done.
    return Create(window_, requestedWidth_, requestedHeight_, depth_, fullScreenState_ == 1 ? FALSE : TRUE,
                  attachClipper_);
}

void DDDisplay::RestoreScreenMode() {
    if (fullScreenState_ != 1) return;
    if (ddraw::DirectDraw* dd = SharedDirectDraw()) ddraw::RestoreDisplayMode(*dd);
}

void DDDisplay::Reactivate() {
    if (fullScreenState_ != 1) return;
    ddraw::DirectDraw* dd = EnsuredDirectDraw();
    if (!dd) return;
    // Create skips the cooperative level while the state stays 1, so it is claimed again here.
    if (!Tolerated(dd->SetCooperativeLevel(window_, FullScreenCooperativeLevel))) return;
    if (ddraw::FAILED(
            ddraw::SetDisplayMode(*dd, ddraw::DWORD(width_), ddraw::DWORD(height_), ddraw::DWORD(depth_))))
        return;
    Create(window_, requestedWidth_, requestedHeight_, depth_, TRUE, attachClipper_);
}

void DDDisplay::SaveSystemPalette(win::HWND window) {
    systemPaletteSaved_ = TRUE;
    ddraw::GetSystemPaletteEntries(window, 0, 256, savedPalette_);
    savedSystemPalette_ = savedPalette_;
}

void DDDisplay::RestoreSystemPalette(win::HWND window) {
    if (!systemPaletteSaved_) return;
    if (palette_) {
        win::PALETTEENTRY copy[256];
        // SetPaletteEntries writes to the flags bytes it is given; the copy keeps savedPalette_ as
        // it was read.
        std::copy(savedPalette_, savedPalette_ + 256, copy);
        SetPaletteEntries(copy, FALSE);
    }
    ddraw::RealizeBackgroundPalette(window, savedPalette_, 256);
    ddraw::SetSystemPaletteUse(ddraw::SYSPAL_STATIC);
}

void DDDisplay::Shutdown() {
    // Runs first because it needs palette_, which ReleaseInterfaces drops. The shared DirectDraw
    // object stays until the destructor.
    RestoreSystemPalette(window_);
    ReleaseInterfaces();
}

void DDDisplay::BlitWhole(DDSurface& source) {
    const win::RECT r{0, 0, source.Width(), source.Height()};
    BlitRect(source, r, r);
}

void DDDisplay::SetDrawOffset(int x, int y) {
    // Each axis is judged alone. With width_ 1024 and requestedWidth_ 640, x is taken; with both
    // at 640 the offset is 0.
    offsetX_ = width_ == requestedWidth_ ? 0 : x;
    offsetY_ = height_ == requestedHeight_ ? 0 : y;
}

win::BOOL RestorePrimarySurface() {
    DDDisplay* display = TheDisplay();
    if (!display) return FALSE;
    ddraw::Surface* s = display->DirectDrawSurface();
    if (!s || s->IsLost() == ddraw::DD_OK) return FALSE;
    s->Restore();
    return TRUE;
}

int FindBestDepth(int width, int height, int maximum) {
    if (maximum == 32) maximum = 24;
    ddraw::DirectDraw* dd = EnsuredDirectDraw();
    if (!dd) return -1;
    int best = -1;
    ddraw::EnumDisplayModes(*dd, 0, nullptr, [&](const ddraw::DDSURFACEDESC& d) {
        const int bits = int(d.ddpfPixelFormat.dwRGBBitCount);
        // Both sides are compared as signed values, so a negative argument does not turn into a
        // huge unsigned one. With modes of 8, 16 and 32 bits and a maximum of 32, the limit is 24
        // and the answer 16.
        if (int64_t(d.dwWidth) >= width && int64_t(d.dwHeight) >= height && bits <= maximum)
            best = std::max(best, bits);
        return ddraw::DDENUMRET_OK;
    });
    return best;
}

win::BOOL Has565Mode() {
    if (g_has565Known) return TRUE;
    ddraw::DirectDraw* dd = EnsuredDirectDraw();
    if (!dd) return FALSE;
    bool found = false;
    ddraw::EnumDisplayModes(*dd, 0, nullptr, [&](const ddraw::DDSURFACEDESC& d) {
        if (d.ddpfPixelFormat.dwRGBBitCount == 16 && d.ddpfPixelFormat.dwRBitMask == 0xF800) {
            found = true;
            return ddraw::DDENUMRET_CANCEL;
        }
        return ddraw::DDENUMRET_OK;
    });
    // Only a found mode is remembered; after FALSE the next call enumerates again.
    if (found) g_has565Known = true;
    return found ? TRUE : FALSE;
}

void ForgetHas565Mode() {
    g_has565Known = false;
}
