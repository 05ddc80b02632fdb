// What the Overview and the Preview share as floating child windows of the view: their sounds,
// points handed on to the view's input handlers, staying wholly on the screen, and the copy of
// their part of the back buffer onto the display.
#pragma once
#include <cstdint>

#include "audio/SoundId.h"
#include "platform/win/message_map.h"
#include "platform/win/types.h"
#include "platform/win/window.h"
#include "shell/state/PlayArea.h"

namespace shell {

struct InputWindowHooks;
struct IdleHooks;
struct ViewHooks;

// The program's wiring of the Overview and the Preview: the input handlers' open, close and repaint
// hooks, the idle loop's movie repaints of the Preview, the view's pan repainting the Overview and
// the view's Overview and Preview commands.
// Each fills only its own members and leaves the others as they are.
void FillMapWindowHooks(InputWindowHooks& hooks);
void FillMapWindowHooks(IdleHooks& hooks);
void FillMapWindowHooks(ViewHooks& hooks);

// The style of both windows: WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CAPTION, WS_SYSMENU,
// WS_THICKFRAME.
constexpr win::DWORD kFloatingWindowStyle = 0x54CC0000;

void PlayWindowSound(SoundId id);

// A screen point taken to the view's client and then PlayArea coordinates; its HitCode becomes the
// current one. Without a puzzle picture nothing is hit.
HitCode ViewPointFromScreen(win::POINT screen, win::POINT& playArea);
// The same from a point in `window`'s client coordinates.
HitCode ViewPointFromClient(win::Window& window, win::POINT client, win::POINT& playArea);

// WM_KEYDOWN of a floating window: the cursor becomes the drag origin and HandleKeyDown runs with
// `window`; an auto-repeated Ctrl is ignored. The caller has done the default processing.
void ForwardKeyDown(win::Window& window, win::UINT key, win::UINT repeat, win::UINT flags);

// The move that brings a screen rectangle wholly into the play area (0 where it already lies).
win::POINT OnScreenCorrection(const win::RECT& windowRect);

// Rectangles of a window's client area in screen coordinates, and its border widths (client minus
// window rectangle on each side).
win::RECT ClientRectOnScreen(const win::Window& window);
win::RECT BorderWidths(const win::Window& window);

// The main frame (the view's parent) is minimised.
bool MainFrameMinimised();
// Copies `screenRect` of the back buffer onto the display through a clipper that shows only
// `window`, presents it, and gives the clipper back to the view.
void CopyBackBufferToDisplay(win::Window& window, const win::RECT& screenRect);

// The view's client coordinates of a screen rectangle.
win::RECT ScreenToViewClient(const win::RECT& screen);

} // namespace shell

// The Overview and the Preview: what both do with the frame, the keys and a move. The place kept in
// the puzzle state is the derived window's.
class CFloatingMapWnd : public win::Window {
  public:
    // Releases and moves over the caption and frame go on to the view's input handlers, after the
    // close box and the frame have had them.
    void OnNcLButtonUp(win::UINT hit, win::POINT screen);
    void OnNcMouseMove(win::UINT hit, win::POINT screen);
    void OnKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
    // A move keeps the window wholly on the screen, stores its place and marks the puzzle modified.
    win::LRESULT OnMove(win::WPARAM, win::LPARAM);

  protected:
    virtual win::RECT& SavedPlace() = 0;

  private:
    int32_t moveDepth_ = 0; // the correcting move inside a move goes one level deep

    WIN_DECLARE_MESSAGE_MAP()
};
