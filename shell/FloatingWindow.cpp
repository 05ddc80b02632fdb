/*
 * Helps the Overview and Preview behave as part of the view they float over. Mouse and key
 * messages are turned into a screen point, then a view client point, then PlayArea coordinates and
 * a HitCode, before the view's own handlers receive them. A move corrects the window's position,
 * and the correcting call re-enters the same handler one level deeper. Painting borrows the
 * display's clipper for one copy and hands it back to the view afterwards.
 */
#include "shell/FloatingWindow.h"

#include "model/PuzzleCompletion.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/ddraw/clipper.h"
#include "platform/win/window_defs.h"
#include "shell/COverviewWnd.h"
#include "shell/CPreviewWnd.h"
#include "shell/CQuilfenView.h"
#include "shell/IdleLoop.h"
#include "shell/InputBinding.h"
#include "shell/InputEnvironment.h"
#include "shell/PieceWindowInput.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellGlobals.h"

namespace shell {

void FillMapWindowHooks(InputWindowHooks& hooks) {
    hooks.overviewOpen = [] { return OverviewOpen(); };
    hooks.invalidateOverview = [] { InvalidateOverview(); };
    hooks.createOverview = [] { CreateOverviewWindow(); };
    hooks.destroyOverview = [] { DestroyOverview(); };
    hooks.previewOpen = [] { return PreviewOpen(); };
    hooks.createPreview = [] { CreatePreviewWindow(); };
    hooks.destroyPreview = [] { DestroyPreview(); };
}

void FillMapWindowHooks(IdleHooks& hooks) {
    hooks.previewExists = [] { return PreviewOpen(); };
    hooks.repaintPreview = [] { RepaintPreview(); };
}

void FillMapWindowHooks(ViewHooks& hooks) {
    hooks.tableMoved = [] { InvalidateOverview(); };
    hooks.overviewCommand = [] { ToggleOverviewCommand(); };
    hooks.previewCommand = [] { TogglePreviewCommand(); };
}

void PlayWindowSound(SoundId id) {
    GetInputEnvironment().PlaySound(id);
}

HitCode ViewPointFromScreen(win::POINT screen, win::POINT& playArea) {
    playArea = screen;
    // Without a view the point skips this step and stays in screen coordinates.
    if (View) View->ScreenToClient(&playArea);
    CQuilfenView::ClientToPlayArea(playArea);
    // This path returns before HitTest, so it stores the code in gHitCode itself. playArea is
    // already filled in by then.
    if (!PuzzlePicture) return gHitCode = MakeViewHit(kHitNoPiece);
    return CQuilfenView::HitTest(playArea.x, playArea.y);
}

HitCode ViewPointFromClient(win::Window& window, win::POINT client, win::POINT& playArea) {
    window.ClientToScreen(&client);
    return ViewPointFromScreen(client, playArea);
}

void ForwardKeyDown(win::Window& window, win::UINT key, win::UINT repeat, win::UINT flags) {
    constexpr win::UINT kKeyWasDown = 0x4000; // previous key state in the high word of lParam
    if (key == win::VK_CONTROL && (flags & kKeyWasDown)) return;
    win::POINT cursor{};
    win::GetCursorPos(&cursor);
    win::POINT p{};
    const HitCode hit = ViewPointFromScreen(cursor, p);
    DragState.origin = p;
    HandleKeyDown(&window, hit, key, repeat, flags);
}

// With a play area 1024 wide, a window from 900 to 1100 gives d.x = -76, and one from -20 to 180
// gives d.x = 20. Both axes are worked out independently.
win::POINT OnScreenCorrection(const win::RECT& r) {
    win::POINT d{0, 0};
    if (r.left < 0) d.x = -r.left;
    if (r.top < 0) d.y = -r.top;
    if (r.right > gPlayArea.width) d.x -= r.right - gPlayArea.width;
    if (r.bottom > gPlayArea.height) d.y -= r.bottom - gPlayArea.height;
    return d;
}

win::RECT ClientRectOnScreen(const win::Window& window) {
    win::RECT c = window.ClientRect();
    window.ClientToScreen(&c);
    return c;
}

win::RECT BorderWidths(const win::Window& window) {
    const win::RECT c = ClientRectOnScreen(window);
    const win::RECT w = window.WindowRect();
    // A window from x = 100 to 300 with its client area from 104 to 296 has 4 on the left and 4 on
    // the right. The top value also takes in the caption.
    return win::RECT{c.left - w.left, c.top - w.top, w.right - c.right, w.bottom - c.bottom};
}

bool MainFrameMinimised() {
    win::Window* frame = View ? View->GetParent() : nullptr;
    return frame && frame->IsIconic();
}

void CopyBackBufferToDisplay(win::Window& window, const win::RECT& screenRect) {
    DDDisplay* display = TheDisplay();
    if (!display || !BackBuffer) return;
    ddraw::Clipper* clipper = display->Clipper();
    if (clipper) clipper->SetHWnd(0, &window);
    // Source and destination are the same rectangle because the back buffer is laid out like the
    // screen. The clipper must already be set to the window here, or the copy would be clipped for
    // the view instead.
    display->BlitRect(*BackBuffer, screenRect, screenRect);
    if (GetViewHooks().present)
        GetViewHooks().present();
    else
        PresentDisplay();
    // The view draws straight onto the display between its own paints (drags): it keeps the clipper.
    if (clipper && View) clipper->SetHWnd(0, View);
}

win::RECT ScreenToViewClient(const win::RECT& screen) {
    win::RECT r = screen;
    if (View) View->ScreenToClient(&r);
    return r;
}

} // namespace shell

WIN_BEGIN_MESSAGE_MAP(CFloatingMapWnd, win::Window)
    .OnMouse(win::WM_NCLBUTTONUP, &CFloatingMapWnd::OnNcLButtonUp)
    .OnMouse(win::WM_NCMOUSEMOVE, &CFloatingMapWnd::OnNcMouseMove)
    .OnKey(win::WM_KEYDOWN, &CFloatingMapWnd::OnKeyDown)
    .On(win::WM_MOVE, &CFloatingMapWnd::OnMove) WIN_END_MESSAGE_MAP()

        void CFloatingMapWnd::OnNcLButtonUp(win::UINT, win::POINT screen) {
    Default(); // the close box and the frame act on the release
    // The default processing may have destroyed the window, in which case the release is not
    // handed on.
    if (!IsWindow()) return;
    win::POINT p{};
    const shell::HitCode hit = shell::ViewPointFromScreen(screen, p);
    // The key flags are 0 because a non-client message carries a hit-test value in wParam, not the
    // state of the keys.
    shell::HandleButtonUp(shell::View, hit, 0, p.x, p.y);
}

void CFloatingMapWnd::OnNcMouseMove(win::UINT, win::POINT screen) {
    Default();
    win::POINT p{};
    const shell::HitCode hit = shell::ViewPointFromScreen(screen, p);
    shell::HandleMouseMove(shell::View, hit, 0, p.x, p.y);
}

void CFloatingMapWnd::OnKeyDown(win::UINT key, win::UINT repeat, win::UINT flags) {
    Default();
    shell::ForwardKeyDown(*this, key, repeat, flags);
}

win::LRESULT CFloatingMapWnd::OnMove(win::WPARAM, win::LPARAM) {
    ++moveDepth_;
    Default();
    const win::POINT d = shell::OnScreenCorrection(WindowRect());
    // MoveWindow sends another WM_MOVE before it returns. That nested call runs at depth 2, so it
    // cannot correct again and the recursion ends.
    if ((d.x != 0 || d.y != 0) && moveDepth_ < 2) {
        // A child window is moved in its parent's coordinates, while the correction was measured
        // on the screen. It is a plain distance, so it can be added to either.
        const win::RECT r = RectInParent();
        MoveWindow(r.left + d.x, r.top + d.y, r.Width(), r.Height(), TRUE);
    }
    // Read again after the possible correction, so the corrected place is the one kept.
    SavedPlace() = WindowRect();
    Invalidate(FALSE);
    SetPuzzleModified(TRUE);
    --moveDepth_;
    return 0;
}
