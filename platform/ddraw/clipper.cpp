/*
 * Keeps a rectangle list and a window handle; a list once set counts as set even when empty, so
 * GetClipList then succeeds.
 */
#include "platform/ddraw/clipper.h"

namespace ddraw {

HRESULT Clipper::GetClipList(std::vector<win::RECT>* out) const {
    if (!out) return DDERR_INVALIDPARAMS;
    if (!hasList_) return DDERR_NOCLIPLIST;
    *out = list_;
    return DD_OK;
}

HRESULT Clipper::SetHWnd(DWORD, win::HWND window) {
    window_ = window;
    return DD_OK;
}

HRESULT Clipper::SetClipList(std::vector<win::RECT> rects) {
    list_ = std::move(rects);
    hasList_ = true;
    return DD_OK;
}

} // namespace ddraw
