// Clippers of the DirectDraw stand-in. The plain clipper holds a list of rectangles; the display
// derives a clipper that follows a window's visible region.
#pragma once
#include <vector>

#include "platform/ddraw/types.h"

namespace ddraw {

class Clipper {
  public:
    virtual ~Clipper() = default;

    // The rectangles, in surface coordinates, that a blit may write; DDERR_NOCLIPLIST when there are none
    // to give (no list set and no window bound).
    virtual HRESULT GetClipList(std::vector<win::RECT>* out) const;
    virtual HRESULT SetHWnd(DWORD flags, win::HWND window);
    HRESULT SetClipList(std::vector<win::RECT> rects);

    win::HWND GetHWnd() const { return window_; }

  protected:
    win::HWND window_ = nullptr;
    bool hasList_ = false;
    std::vector<win::RECT> list_;
};

} // namespace ddraw
