/*
 * Shows the puzzle picture stretched over a child window whose client area is held to the
 * picture's proportions. OnSizing shapes the rectangle while the player drags an edge, and OnSize
 * corrects sizes that arrive another way, then stores the result in gPuzzleState. Mouse messages
 * are converted to view coordinates and handed to the shared input handlers. Creation, destruction
 * and repainting go through the functions at the end, which keep PreviewWindow in step with the
 * live window.
 */
#include "shell/CPreviewWnd.h"

#include <algorithm>
#include <cmath>

#include "model/PuzzleCompletion.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/win/window_system.h"
#include "shell/CQuilfenView.h"
#include "shell/FloatingWindow.h"
#include "shell/PieceWindowInput.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PuzzleState.h"

namespace shell {
CPreviewWnd* PreviewWindow = nullptr;
} // namespace shell

using namespace shell;

namespace {

// Counts the OnSize calls in progress: 1 in the outer call, 2 in the one caused by its own
// MoveWindow.
int32_t g_sizeDepth = 0;

// The picture's width / height; 0 without a picture size.
double Aspect() {
    // The 0 for a missing picture tells the sizing handlers to leave the proportions alone, and
    // keeps them from dividing by it.
    const int32_t w = gPuzzleState.pictureWidth, h = gPuzzleState.pictureHeight;
    return w > 0 && h > 0 ? double(w) / double(h) : 0.0;
}

int32_t Trunc(double v) {
    return int32_t(std::trunc(v));
}

} // namespace

WIN_BEGIN_MESSAGE_MAP(CPreviewWnd, CFloatingMapWnd)
    .OnPaint(&CPreviewWnd::OnPaint)
    .OnMouse(win::WM_MOUSEMOVE, &CPreviewWnd::OnMouseMove)
    .OnMouse(win::WM_LBUTTONUP, &CPreviewWnd::OnLButtonUp)
    .OnMouse(win::WM_RBUTTONDOWN, &CPreviewWnd::OnRButtonDown)
    .On(win::WM_SIZING, &CPreviewWnd::OnSizing)
    .On(win::WM_SIZE, &CPreviewWnd::OnSize)
    .On(win::WM_CLOSE, &CPreviewWnd::OnClose) WIN_END_MESSAGE_MAP()

        CPreviewWnd::CPreviewWnd() {
    SetAutoDelete(true);
    PlayWindowSound(SoundId::OpenWindow);
}

CPreviewWnd::~CPreviewWnd() {
    // Also covers an object whose window never came to exist, for which PostNcDestroy has not run.
    if (PreviewWindow == this) PreviewWindow = nullptr;
}

win::BOOL CPreviewWnd::Create(std::string_view text, win::DWORD style, const win::RECT& rect,
                              win::Window* parent, win::UINT id) {
    // The left and top limits come first, the right and bottom ones last, so the latter win for a
    // window larger than the play area. With a play area 800 wide, a window 200 wide at 700 moves
    // to 600, while one 900 wide ends up at -100.
    win::RECT r = rect;
    const int32_t w = r.Width(), h = r.Height();
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.left + w > gPlayArea.width) r.left = gPlayArea.width - w;
    if (r.top + h > gPlayArea.height) r.top = gPlayArea.height - h;
    r.right = r.left + w;
    r.bottom = r.top + h;
    return win::Window::Create(text, style, r, parent, id);
}

// Last call for the window. With auto-delete on, the base call may delete the object, so no member
// may be touched after it.
void CPreviewWnd::PostNcDestroy() {
    PlayWindowSound(SoundId::CloseWindow);
    if (PreviewWindow == this) PreviewWindow = nullptr;
    win::Window::PostNcDestroy();
}

// ---- Painting.

void CPreviewWnd::OnPaint() {
    win::PaintDC dc(this);
    if (!MainFrameMinimised()) RestorePrimarySurface();
    if (!BackBuffer || !PuzzlePicture || !BackBuffer->DirectDrawSurface() ||
        !PuzzlePicture->DirectDrawSurface())
        return;
    // An empty clip box means that no part needs painting, and the stretch and the copy are
    // spared. Otherwise the whole client area is drawn, however small the clip.
    if (dc.GetClipBox().IsEmpty()) return;
    const win::RECT C = ClientRectOnScreen(*this);
    // The entire picture is fitted to the client area; it looks undistorted because the size
    // handlers keep the proportions.
    BackBuffer->BlitRect(*PuzzlePicture, C, win::RECT{0, 0, PuzzlePicture->Width(), PuzzlePicture->Height()});
    CopyBackBufferToDisplay(*this, C);
}

// ---- Mouse and keys.

void CPreviewWnd::OnMouseMove(win::UINT flags, win::POINT client) {
    Default();
    win::POINT p{};
    // Coordinates arrive relative to this window, while the shared handlers work for the view, so
    // the point is translated first and the hit code goes with it.
    const HitCode hit = ViewPointFromClient(*this, client, p);
    HandleMouseMove(View, hit, flags, p.x, p.y);
}

void CPreviewWnd::OnLButtonUp(win::UINT flags, win::POINT client) {
    win::POINT p{};
    const HitCode hit = ViewPointFromClient(*this, client, p);
    HandleButtonUp(View, hit, flags, p.x, p.y);
}

void CPreviewWnd::OnRButtonDown(win::UINT flags, win::POINT client) {
    win::POINT p{};
    const HitCode hit = ViewPointFromClient(*this, client, p);
    HandleContextMenu(View, hit, flags, p.x, p.y);
    if (IsWindow()) Default();
}

// ---- Place and size.

win::LRESULT CPreviewWnd::OnSize(win::WPARAM, win::LPARAM lParam) {
    const int32_t cx = win::LOWORD(uintptr_t(lParam)), cy = win::HIWORD(uintptr_t(lParam));
    const double a = Aspect();
    int32_t w = cx, h = cy;
    if (a > 0) {
        // Enlarges the dimension that is too small for the other. At an aspect of 2, a client area
        // of 300 by 200 needs only 150 of height, so the width becomes 400; at 300 by 100 the
        // height becomes 150.
        if (cy >= Trunc(cx / a))
            w = Trunc(cy * a);
        else
            h = Trunc(cx / a);
    }
    Default();
    // The enlargement below sends a nested WM_SIZE; a frame that refuses the size must not loop.
    ++g_sizeDepth;
    // The real client size is read again after the default handling and compared with the wanted
    // one. The depth test allows one correction, made by the outer call.
    const win::RECT c = ClientRect();
    if ((c.Width() != w || c.Height() != h) && g_sizeDepth < 2) {
        const win::RECT r = RectInParent();
        // Adds only the difference to the outer size, so the borders are kept without being
        // measured. The top left corner stays where it is.
        MoveWindow(r.left, r.top, r.Width() + (w - c.Width()), r.Height() + (h - c.Height()), TRUE);
    }
    --g_sizeDepth;
    // A nested call has stored its size already; the outer one reads the window again, so the
    // final place is what remains.
    gPuzzleState.previewRect = WindowRect();
    SetPuzzleModified(TRUE);
    return 0;
}

win::LRESULT CPreviewWnd::OnSizing(win::WPARAM edge, win::LPARAM lParam) {
    auto* proposed = reinterpret_cast<win::RECT*>(lParam);
    const double a = Aspect();
    if (!proposed || a <= 0) return Default();
    const win::RECT b = BorderWidths(*this);
    win::RECT c{proposed->left + b.left, proposed->top + b.top, proposed->right - b.right,
                proposed->bottom - b.bottom};
    // The system minimum applies to whole windows, so the borders come off to get the least client
    // size.
    const int32_t minW = win::GetSystemMetrics(win::SM_CXMIN) - b.left - b.right;
    const int32_t minH = win::GetSystemMetrics(win::SM_CYMIN) - b.top - b.bottom;
    int32_t w = c.Width(), h = c.Height();
    // The height is raised first and the width last, so the minimum width has the final say. With
    // an aspect of 2 and minimums of 120 by 30, a proposal of 50 by 20 becomes 60 by 30 and then
    // 120 by 60.
    if (h < minH) {
        h = minH;
        w = Trunc(h * a);
    }
    if (w < minW) {
        w = minW;
        h = Trunc(w / a);
    }
    // The width follows the height, but never below the minimum width.
    const auto widthFromHeight = [&] {
        w = Trunc(h * a);
        if (w < minW) {
            w = minW;
            h = Trunc(w / a);
        }
    };
    // Each case picks a leading dimension, derives the other from it and moves the edges away from
    // a fixed corner. It then checks the one side that the derived dimension pushes out, and
    // shrinks both if that side leaves the play area. The minimum is not applied again afterwards,
    // so the play area's limit wins.
    switch (edge) {
    case win::WMSZ_LEFT:
    case win::WMSZ_TOPLEFT:
        h = Trunc(w / a);
        c.left = c.right - w;
        c.top = c.bottom - h;
        if (c.top - b.top < 0) {
            // The overshoot is negative here, so this makes the height smaller. With an aspect of
            // 2, a height of 150 and a top at -20, the height becomes 130 and the width 260.
            h -= -(c.top - b.top);
            w = Trunc(h * a);
            c.left = c.right - w;
            c.top = c.bottom - h;
        }
        break;
    case win::WMSZ_RIGHT:
        h = Trunc(w / a);
        c.right = c.left + w;
        c.bottom = c.top + h;
        if (c.bottom + b.bottom > gPlayArea.height) {
            // The excess below the play area comes off the height. If the window would end at 630
            // in an area 600 high, the height loses 30 and, at an aspect of 2, the width loses 60.
            h -= c.bottom + b.bottom - gPlayArea.height;
            w = Trunc(h * a);
            c.right = c.left + w;
            c.bottom = c.top + h;
        }
        break;
    case win::WMSZ_TOP:
    case win::WMSZ_TOPRIGHT:
        widthFromHeight();
        c.right = c.left + w;
        c.top = c.bottom - h;
        if (c.right + b.right > gPlayArea.width) {
            w -= c.right + b.right - gPlayArea.width;
            h = Trunc(w / a);
            c.right = c.left + w;
            c.top = c.bottom - h;
        }
        break;
    case win::WMSZ_BOTTOM:
    case win::WMSZ_BOTTOMRIGHT:
        widthFromHeight();
        c.right = c.left + w;
        c.bottom = c.top + h;
        if (c.right + b.right > gPlayArea.width) {
            w -= c.right + b.right - gPlayArea.width;
            h = Trunc(w / a);
            c.right = c.left + w;
            c.bottom = c.top + h;
        }
        break;
    case win::WMSZ_BOTTOMLEFT:
        widthFromHeight();
        c.left = c.right - w;
        c.bottom = c.top + h;
        if (c.left - b.left < 0) {
            w -= -(c.left - b.left);
            h = Trunc(w / a);
            c.left = c.right - w;
            c.bottom = c.top + h;
        }
        break;
    default:
        return Default();
    }
    *proposed = win::RECT{c.left - b.left, c.top - b.top, c.right + b.right, c.bottom + b.bottom};
    return Default();
}

// The flag and the modified mark are set before DestroyWindow, which ends this object's life.
// DestroyPreview skips this handler, so the player's choice to show the Preview survives it.
void CPreviewWnd::OnClose() {
    if (gPuzzleState.previewShown && gPuzzleState.gameState == kGamePlaying) gPuzzleState.previewShown = 0;
    SetPuzzleModified(TRUE);
    DestroyWindow();
}

// ---- The view's side.

namespace shell {

win::BOOL CreatePreviewWindow() {
    if (!View || !View->IsWindow() || !PuzzlePicture) return FALSE;
    // The old window has to be gone before the new pointer is stored, and its closing sound comes
    // before the new opening sound.
    DestroyPreview();
    auto* wnd = new CPreviewWnd();
    PreviewWindow = wnd;
    // The stored place is in screen coordinates, while a child window is placed in its parent's.
    // Create may shift it to fit the play area.
    if (!wnd->Create("Preview", kFloatingWindowStyle, ScreenToViewClient(gPuzzleState.previewRect), View,
                     0)) {
        // A window that came to exist and was destroyed again has deleted its object.
        PreviewWindow = nullptr;
        return FALSE;
    }
    return TRUE;
}

void DestroyPreview() {
    if (PreviewWindow && PreviewWindow->IsWindow()) PreviewWindow->DestroyWindow();
    PreviewWindow = nullptr;
}

bool PreviewOpen() {
    return PreviewWindow && PreviewWindow->IsWindow();
}

void RepaintPreview() {
    if (!PreviewOpen()) return;
    PreviewWindow->Invalidate(FALSE);
    // Forces the paint at once. WM_PAINT otherwise waits until the queue has nothing else, and
    // movie frames could be passed over.
    PreviewWindow->UpdateWindow();
}

// The flag changes even without a picture; only the creation of the window depends on one.
void TogglePreviewCommand() {
    gPuzzleState.previewShown = gPuzzleState.previewShown ? 0 : 1;
    if (!gPuzzleState.previewShown)
        DestroyPreview();
    else if (PuzzlePicture)
        CreatePreviewWindow();
}

} // namespace shell

win::RECT& CPreviewWnd::SavedPlace() {
    return gPuzzleState.previewRect;
}
