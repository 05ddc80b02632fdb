/*
 * Makes the DirectDraw object and, through it, surfaces, palettes and clippers, handed out as
 * shared pointers. A primary surface comes from the installed factory, any other from
 * Surface::Create; both kinds are then tracked so that MarkAllSurfacesLost can reach them. Without
 * a cooperative-level hook, SetCooperativeLevel accepts any flags.
 */
#include "platform/ddraw/directdraw.h"

#include <algorithm>

#include "platform/ddraw/settings.h"

namespace ddraw {

HRESULT DirectDrawCreate(std::shared_ptr<DirectDraw>* out) {
    if (!out) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = DirectDrawCreateResult(); FAILED(hr)) return hr;
    *out = std::make_shared<DirectDraw>();
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(const DDSURFACEDESC& desc, std::shared_ptr<Surface>* out) {
    if (!out) return DDERR_INVALIDPARAMS;
    HRESULT hr;
    if ((desc.dwFlags & DDSD_CAPS) && (desc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)) {
        const PrimarySurfaceFactory factory = GetPrimarySurfaceFactory();
        if (!factory) return DDERR_UNSUPPORTED;
        hr = factory(*this, desc, out);
    } else {
        hr = Surface::Create(desc, out);
    }
    // Tracking is by weak pointer, so a surface still dies with its last outside reference.
    if (SUCCEEDED(hr) && *out) Track(*out);
    return hr;
}

HRESULT DirectDraw::CreatePalette(DWORD caps, const win::PALETTEENTRY* entries,
                                  std::shared_ptr<Palette>* out) {
    if (!out || !entries || !(caps & DDPCAPS_8BIT)) return DDERR_INVALIDPARAMS;
    *out = std::make_shared<Palette>(caps, entries);
    return DD_OK;
}

HRESULT DirectDraw::CreateClipper(DWORD, std::shared_ptr<Clipper>* out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = std::make_shared<Clipper>();
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(win::HWND window, DWORD flags) {
    if (const CooperativeLevelHook hook = GetCooperativeLevelHook()) {
        const HRESULT hr = hook(*this, window, flags);
        // A refusal leaves the earlier level and window in place.
        if (FAILED(hr)) return hr;
    }
    level_ = flags;
    levelWindow_ = window;
    return DD_OK;
}

void DirectDraw::Track(const std::shared_ptr<Surface>& surface) {
    std::lock_guard lock(mutex_);
    // Sweeping dead entries on each addition keeps the list from growing with every surface ever
    // made.
    std::erase_if(surfaces_, [](const std::weak_ptr<Surface>& w) { return w.expired(); });
    surfaces_.push_back(surface);
}

void DirectDraw::MarkAllSurfacesLost() {
    // MarkLost runs under this non-recursive mutex, so it must not lead back into CreateSurface on
    // the same object.
    std::lock_guard lock(mutex_);
    for (const auto& weak : surfaces_)
        if (auto s = weak.lock()) s->MarkLost();
}

} // namespace ddraw
