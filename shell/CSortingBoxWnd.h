// The four sorting boxes: small floating child windows of the view into which the player puts
// pieces aside. A box is a window onto the play area: its pieces keep play-area coordinates, the
// box shows the part of the play area that begins at its client origin (in the view's client
// coordinates), enlarged by the box's own ZoomShift, and when the window moves its pieces move
// with it. Places, open flags, scroll positions and zooms live in gPuzzleState.
//
// GUI thread only.
#pragma once
#include <cstdint>

#include "platform/win/message_map.h"
#include "platform/win/types.h"
#include "platform/win/window.h"
#include "shell/CQuilfenView.h"
#include "shell/state/PlayArea.h"

namespace shell {
class GameInputEnvironment;
}

class CSortingBoxWnd : public win::Window, public SortingBoxView {
  public:
    // Plays SoundId::OpenWindow.
    CSortingBoxWnd();
    ~CSortingBoxWnd() override;

    // The window style of a box (caption, close box, sizing frame, clipping of siblings); Create
    // adds both scroll bars.
    static constexpr win::DWORD kBoxStyle = win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS |
                                            win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME;

    // Adds WS_HSCROLL | WS_VSCROLL to `style`, then creates the window. The box registers itself as
    // sorting-box view `Index()` once created.
    win::BOOL Create(std::string_view text, win::DWORD style, const win::RECT& rect, win::Window* parent,
                     win::UINT id = 0);

    void SetIndex(int32_t index) { index_ = index; }
    int32_t Index() const { return index_; }

    // "Box %d  (%d pieces / %d selected)", "Box %d  (%d pieces)" or "Box %d" for box `index`.
    static std::string Caption(int32_t index);

    // The top-left corner of the client area in the view's client coordinates.
    win::POINT ClientOrigin() const;

    // ---- SortingBoxView: p = O + (c >> z); c = (p - O) << z. An unset index converts nothing.
    win::Window* BoxWindow() override { return this; }
    void ClientToPlayArea(win::POINT& p) override;
    void ClientRectToPlayArea(win::RECT& r) override;
    void PlayAreaToClient(win::POINT& p) override;
    void PlayAreaRectToClient(win::RECT& r) override;
    uint32_t BoxZoomShift() override;
    // Scroll ranges from the extent of the box's pieces; pulls pieces that would fit back in.
    void UpdateScrollBars() override;

    // The HitCode of a play-area point in this box (also stored as gHitCode).
    shell::HitCode HitTest(int32_t x, int32_t y);

    // ---- Window messages.
    void OnPaint();
    win::LRESULT OnEraseBackground(win::WPARAM, win::LPARAM);
    void OnMouseMove(win::UINT flags, win::POINT client);
    void OnLButtonDown(win::UINT flags, win::POINT client);
    void OnLButtonUp(win::UINT flags, win::POINT client);
    void OnLButtonDblClk(win::UINT flags, win::POINT client);
    void OnRButtonDown(win::UINT flags, win::POINT client);
    void OnKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
    void OnKeyUp(win::UINT key, win::UINT repeat, win::UINT flags);
    void OnNcMouseMove(win::UINT hitTest, win::POINT screen);
    void OnNcLButtonUp(win::UINT hitTest, win::POINT screen);
    win::LRESULT OnMove(win::WPARAM, win::LPARAM);
    win::LRESULT OnSizing(win::WPARAM, win::LPARAM);
    win::LRESULT OnSize(win::WPARAM, win::LPARAM);
    win::LRESULT OnShowWindow(win::WPARAM, win::LPARAM);
    void OnHScroll(win::UINT code, int position);
    void OnVScroll(win::UINT code, int position);
    void OnClose();
    void OnDestroy();

    WIN_DECLARE_MESSAGE_MAP()

  private:
    // Brings the box to the top, activates it and gives it the focus.
    void Activate();
    void UpdateScrollBarsOnce();
    void Scroll(int bar, win::UINT code, int position);
    void StoreRect();
    shell::HitCode PointHit(win::POINT& client);

    int32_t index_ = -1;
    bool updatingScrollBars_ = false;
    bool rerunScrollBars_ = false;
};

namespace shell {
// Box window i (0..3) while it exists, else null.
extern CSortingBoxWnd* SortingBoxWindows[4];

// `rect` where it can serve as a box's place: a width or height below 40 or beyond the play area
// becomes 200; the box is brought onto the screen as moving it would.
win::RECT UsableBoxRect(const win::RECT& rect);
// Opens box i at boxRect[i] (an open window of it is closed first); nothing while no puzzle
// picture exists. Does not touch boxOpen.
void OpenSortingBox(int box);
// Sends WM_CLOSE to box i's window when it has one.
void CloseSortingBox(int box);
// The box command: closes box i when open, else opens it, sets boxOpen[i] and refreshes captions.
void ToggleSortingBox(int box);
// Closes every open box (their boxOpen flags follow the rule of WM_CLOSE).
void CloseAllSortingBoxes();
// A new puzzle: every box closed, boxOpen cleared and the boxes placed 20 pixels apart.
void ResetSortingBoxes();
// Opens the boxes whose boxOpen flag is set (a saved puzzle reopened).
void ReopenSortingBoxes();
// Invalidates and updates every open box (movie frames, repaint passes).
void RepaintSortingBoxes();
// Fills the input layer's box hooks with the boxes of this file and gives the view's box commands
// (32781-32784) to ToggleSortingBox.
void InstallSortingBoxHooks(GameInputEnvironment& environment);
} // namespace shell
