// A clipper that follows a window's visible region. The window layer supplies the region through a
// query it installs; the display's blits are then cut to what of the window shows on the screen.
#pragma once
#include <functional>
#include <vector>

#include "platform/ddraw/clipper.h"

namespace ddraw {

// The visible parts of a window in screen coordinates; false when the window does not exist (nothing
// is drawn then).
using VisibleRegionQuery = std::function<bool(win::HWND window, std::vector<win::RECT>* screenRects)>;
void SetVisibleRegionQuery(VisibleRegionQuery query);

class WindowClipper : public Clipper {
  public:
    // With a window bound: the window's visible region; without a query installed, the window is
    // taken to cover the screen. Without a window: the list set, as a plain clipper.
    HRESULT GetClipList(std::vector<win::RECT>* out) const override;
};

} // namespace ddraw
