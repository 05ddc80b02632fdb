// The Preview: a floating child window of the view that shows the whole puzzle picture scaled to
// its client area, or the running movie (the idle loop copies each new frame into the picture and
// repaints the Preview up to 15 times a second). The client area keeps the picture's proportions.
// Mouse messages and keys go on to the shared piece-window input handlers, as over the view.
//
// One window at most (shell::PreviewWindow); destroying it deletes the object and clears the
// pointer. Opening plays OpenWindow and closing CloseWindow. GUI thread only.
#pragma once
#include <string_view>

#include "platform/win/message_map.h"
#include "platform/win/types.h"
#include "platform/win/window.h"
#include "shell/FloatingWindow.h"

class CPreviewWnd : public CFloatingMapWnd {
  public:
    // Plays OpenWindow. The object deletes itself once its window is destroyed.
    CPreviewWnd();
    ~CPreviewWnd() override;

    // Creates the window at `rect` (the parent's client coordinates), first moved without changing
    // its size so that it lies within the play area.
    win::BOOL Create(std::string_view text, win::DWORD style, const win::RECT& rect, win::Window* parent,
                     win::UINT id = 0);

    void OnPaint();
    void OnMouseMove(win::UINT flags, win::POINT client);
    void OnLButtonUp(win::UINT flags, win::POINT client);
    void OnRButtonDown(win::UINT flags, win::POINT client);
    win::LRESULT OnSizing(win::WPARAM edge, win::LPARAM rect);
    win::LRESULT OnSize(win::WPARAM, win::LPARAM);
    void OnClose();

    WIN_DECLARE_MESSAGE_MAP()

  protected:
    // Plays CloseWindow and lets the object go.
    void PostNcDestroy() override;
    win::RECT& SavedPlace() override;
};

namespace shell {
// The one Preview window, or null.
extern CPreviewWnd* PreviewWindow;

// Replaces an open Preview by a new one at previewRect; only while a puzzle picture exists.
win::BOOL CreatePreviewWindow();
// Destroys the Preview when there is one (keeps previewShown).
void DestroyPreview();
bool PreviewOpen();
// Paints the Preview now (the idle loop's movie frames); nothing while it is closed.
void RepaintPreview();
// The view's Preview command (ID_VIEW_PREVIEW): flips previewShown and opens or closes it.
void TogglePreviewCommand();
} // namespace shell
