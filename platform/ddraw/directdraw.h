// The DirectDraw object of the stand-in: it makes surfaces, palettes and clippers, keeps the
// cooperative level and can mark all its surfaces lost (the display does so on a mode change).
// The display's own parts (primary surface, modes) plug in through the hooks in settings.h.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ddraw/clipper.h"
#include "platform/ddraw/palette.h"
#include "platform/ddraw/surface.h"
#include "platform/ddraw/types.h"

namespace ddraw {

class DirectDraw {
  public:
    DirectDraw() = default;
    DirectDraw(const DirectDraw&) = delete;
    DirectDraw& operator=(const DirectDraw&) = delete;

    // Off-screen surfaces in memory (DDSCAPS_OFFSCREENPLAIN with width, height and pixel format);
    // DDSCAPS_PRIMARYSURFACE goes to the primary-surface factory (DDERR_UNSUPPORTED while none is set).
    HRESULT CreateSurface(const DDSURFACEDESC& desc, std::shared_ptr<Surface>* out);
    // caps must include DDPCAPS_8BIT; entries are 256.
    HRESULT CreatePalette(DWORD caps, const win::PALETTEENTRY* entries, std::shared_ptr<Palette>* out);
    HRESULT CreateClipper(DWORD flags, std::shared_ptr<Clipper>* out);

    // Stored; the cooperative-level hook, when set, decides the result.
    HRESULT SetCooperativeLevel(win::HWND window, DWORD flags);
    DWORD CooperativeLevel() const { return level_; }
    win::HWND CooperativeWindow() const { return levelWindow_; }

    // Every surface made here that still exists becomes lost.
    void MarkAllSurfacesLost();

  private:
    void Track(const std::shared_ptr<Surface>& surface);

    DWORD level_ = 0;
    win::HWND levelWindow_ = nullptr;
    std::mutex mutex_;
    std::vector<std::weak_ptr<Surface>> surfaces_;
};

// DirectDrawCreate on the default driver.
HRESULT DirectDrawCreate(std::shared_ptr<DirectDraw>* out);

} // namespace ddraw
