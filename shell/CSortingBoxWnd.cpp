/*
 * Runs the sorting-box windows, children of the puzzle view that each show, at their own zoom, the
 * part of the play area that begins at their own client corner. The pieces in a box have play-area
 * coordinates like those on the table, so moving a box, dragging its left or top edge and
 * scrolling it all shift its piece list with MoveAllPieces. Input becomes a play-area point and a
 * HitCode for the shared handlers; painting goes through BackBuffer and is enlarged onto the
 * display. Place, zoom and open flags live in gPuzzleState. The index must be set before Create,
 * whose messages already use it.
 */
#include "shell/CSortingBoxWnd.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "audio/SoundId.h"
#include "model/JoinPieces.h"
#include "model/PieceDraw.h"
#include "model/PieceModel.h"
#include "model/PuzzleCompletion.h"
#include "model/SurfaceDraw.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/ddraw/clipper.h"
#include "platform/win/window_system.h"
#include "shell/InputBinding.h"
#include "shell/InputEnvironment.h"
#include "shell/PieceWindowInput.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

using namespace shell;

namespace shell {
CSortingBoxWnd* SortingBoxWindows[4] = {};
}

namespace {

// Shared by the four boxes: the shifts applied so far while an edge is dragged, and the re-entry
// count of the move handler (its own correction of the place moves the window again).
int32_t g_sizingShiftX = 0;
int32_t g_sizingShiftY = 0;
int32_t g_moveDepth = 0;

constexpr int32_t kEdgeKeep = 30;         // pixels of a box kept on the screen at the right and bottom
constexpr int32_t kMargin = 5;            // around the pieces' bounds
constexpr int32_t kLineStep = 5;          // play-area units per scroll line
constexpr int32_t kPageStep = 20;         // play-area units per scroll page
constexpr win::UINT kKeyWasDown = 0x4000; // previous key state in the high word of lParam

bool ValidIndex(int32_t i) {
    return i >= 0 && i < int32_t(kSortingBoxes);
}

// Holds a stored zoom to kMaxZoomShift before it is used as a shift count, because shifting a
// 32-bit value by 32 or more is undefined.
uint32_t ClampZoom(uint32_t z) {
    return std::min(z, kMaxZoomShift);
}

void Present() {
    if (GetViewHooks().present)
        GetViewHooks().present();
    else
        PresentDisplay();
}

void Grow(win::RECT& r, int32_t by) {
    r.left -= by;
    r.top -= by;
    r.right += by;
    r.bottom += by;
}

// Rectangles that only touch count as empty: 0 to 10 and 10 to 20 give the all-zero rectangle.
// Callers can therefore use the result's width and height without meeting negative values.
win::RECT Intersect(const win::RECT& a, const win::RECT& b) {
    win::RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return win::RECT{};
    return r;
}

// An empty side is ignored rather than merged, since its zero corners would otherwise pull the
// result out to the point (0, 0).
win::RECT Union(const win::RECT& a, const win::RECT& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return win::RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
}

// The bounds of the box's pieces with the margin, empty when it holds none.
win::RECT PieceBounds(PieceList* list) {
    win::RECT b{};
    if (list) GetListBounds(list, &b);
    if (!b.IsEmpty()) Grow(b, kMargin);
    return b;
}

// Outlines (left, top)-(right, bottom) inclusive, cut to `clip`.
void FrameClipped(DDSurface& surface, int left, int top, int right, int bottom, const win::RECT& clip,
                  uint32_t value) {
    // The outline's right and bottom are inclusive while those of the clip are exclusive, hence
    // the - 1. An edge that lies outside the clip is left out, not moved to the clip's border, so
    // a partial repaint shows no false edge.
    const int x0 = std::max(left, int(clip.left)), x1 = std::min(right, int(clip.right) - 1);
    const int y0 = std::max(top, int(clip.top)), y1 = std::min(bottom, int(clip.bottom) - 1);
    if (x0 <= x1) {
        if (top >= clip.top && top < clip.bottom) surface.HLine(x0, top, x1 - x0 + 1, value);
        // When top and bottom are the same row, that row has been drawn already.
        if (bottom != top && bottom >= clip.top && bottom < clip.bottom)
            surface.HLine(x0, bottom, x1 - x0 + 1, value);
    }
    if (y0 <= y1) {
        if (left >= clip.left && left < clip.right) surface.VLine(left, y0, y1 - y0 + 1, value);
        if (right != left && right >= clip.left && right < clip.right)
            surface.VLine(right, y0, y1 - y0 + 1, value);
    }
}

} // namespace

namespace shell {
// Checks width and height separately: below 40 or above the play area's size, the side becomes
// 200. The place is then clamped so that at least 30 pixels stay reachable; for a box 200 wide in
// a play area of 800, left may run from -170 to 770. Top is never negative, which keeps the
// caption in reach.
win::RECT UsableBoxRect(const win::RECT& rect) {
    constexpr int32_t kMinSize = 40, kDefaultSize = 200;
    // Taken in 64 bits because the corners may be far apart enough to overflow a 32-bit
    // difference.
    const int64_t w0 = int64_t(rect.right) - rect.left, h0 = int64_t(rect.bottom) - rect.top;
    const int32_t w =
        (w0 < kMinSize || w0 > std::max(gPlayArea.width, kMinSize)) ? kDefaultSize : int32_t(w0);
    const int32_t h =
        (h0 < kMinSize || h0 > std::max(gPlayArea.height, kMinSize)) ? kDefaultSize : int32_t(h0);
    // The inner max keeps the upper limit from falling below the lower one in a very small play
    // area; std::clamp is undefined for such limits.
    const int32_t left =
        std::clamp(rect.left, kEdgeKeep - w, std::max(kEdgeKeep - w, gPlayArea.width - kEdgeKeep));
    const int32_t top = std::clamp(rect.top, 0, std::max(0, gPlayArea.height - kEdgeKeep));
    return win::RECT{left, top, left + w, top + h};
}
} // namespace shell

// ---------------------------------------------------------------------------------------------

WIN_BEGIN_MESSAGE_MAP(CSortingBoxWnd, win::Window)
    .OnPaint(&CSortingBoxWnd::OnPaint)
    .On(win::WM_ERASEBKGND, &CSortingBoxWnd::OnEraseBackground)
    .OnMouse(win::WM_MOUSEMOVE, &CSortingBoxWnd::OnMouseMove)
    .OnMouse(win::WM_LBUTTONDOWN, &CSortingBoxWnd::OnLButtonDown)
    .OnMouse(win::WM_LBUTTONUP, &CSortingBoxWnd::OnLButtonUp)
    .OnMouse(win::WM_LBUTTONDBLCLK, &CSortingBoxWnd::OnLButtonDblClk)
    .OnMouse(win::WM_RBUTTONDOWN, &CSortingBoxWnd::OnRButtonDown)
    .OnMouse(win::WM_NCMOUSEMOVE, &CSortingBoxWnd::OnNcMouseMove)
    .OnMouse(win::WM_NCLBUTTONUP, &CSortingBoxWnd::OnNcLButtonUp)
    .OnKey(win::WM_KEYDOWN, &CSortingBoxWnd::OnKeyDown)
    .OnKey(win::WM_KEYUP, &CSortingBoxWnd::OnKeyUp)
    .On(win::WM_MOVE, &CSortingBoxWnd::OnMove)
    .On(win::WM_SIZING, &CSortingBoxWnd::OnSizing)
    .On(win::WM_SIZE, &CSortingBoxWnd::OnSize)
    .On(win::WM_SHOWWINDOW, &CSortingBoxWnd::OnShowWindow)
    .OnScroll(win::WM_HSCROLL, &CSortingBoxWnd::OnHScroll)
    .OnScroll(win::WM_VSCROLL, &CSortingBoxWnd::OnVScroll)
    .On(win::WM_CLOSE, &CSortingBoxWnd::OnClose)
    .On(win::WM_DESTROY, &CSortingBoxWnd::OnDestroy) WIN_END_MESSAGE_MAP()

        CSortingBoxWnd::CSortingBoxWnd() {
    GetInputEnvironment().PlaySound(SoundId::OpenWindow);
}

// Each entry is cleared only while it still points to this object, so that deleting an old box
// cannot unregister a newer one with the same index.
CSortingBoxWnd::~CSortingBoxWnd() {
    if (ValidIndex(index_)) {
        if (GetSortingBoxView(uint32_t(index_)) == this) SetSortingBoxView(uint32_t(index_), nullptr);
        if (SortingBoxWindows[index_] == this) SortingBoxWindows[index_] = nullptr;
    }
}

win::BOOL CSortingBoxWnd::Create(std::string_view text, win::DWORD style, const win::RECT& rect,
                                 win::Window* parent, win::UINT id) {
    win::WindowClass cls;
    // Windows sends WM_LBUTTONDBLCLK only to classes with this style; without it OnLButtonDblClk
    // would not run.
    cls.style = win::CS_DBLCLKS;
    cls.cursor = win::IDC_ARROW;
    cls.hasBackground = false;
    SetWindowClass(cls);
    // Registered before creation: the first WM_SIZE and WM_SHOWWINDOW already convert through it.
    if (ValidIndex(index_)) SetSortingBoxView(uint32_t(index_), this);
    const win::BOOL ok =
        win::Window::Create(text, style | win::WS_HSCROLL | win::WS_VSCROLL, rect, parent, id);
    // Takes back the registration made ahead of creation, so that no pointer to a box without a
    // window stays behind.
    if (!ok && ValidIndex(index_) && GetSortingBoxView(uint32_t(index_)) == this)
        SetSortingBoxView(uint32_t(index_), nullptr);
    return ok;
}

// The index counts from 0 and the caption from 1: index 2 with 12 pieces, 3 of them selected,
// reads "Box 3  (12 pieces / 3 selected)". The selected count is dropped when it is 0, and an
// empty or invalid box shows just its number.
std::string CSortingBoxWnd::Caption(int32_t index) {
    PieceList* list = ValidIndex(index) ? SortingBoxList[index] : nullptr;
    const int32_t pieces = list ? CountPieces(list) : 0;
    const int32_t selected = list ? CountSelectedPieces(list) : 0;
    char text[64];
    if (pieces > 0 && selected > 0)
        std::snprintf(text, sizeof text, "Box %d  (%d pieces / %d selected)", index + 1, pieces, selected);
    else if (pieces > 0)
        std::snprintf(text, sizeof text, "Box %d  (%d pieces)", index + 1, pieces);
    else
        std::snprintf(text, sizeof text, "Box %d", index + 1);
    return text;
}

// ---- Coordinates.

win::POINT CSortingBoxWnd::ClientOrigin() const {
    // The box's client corner goes to screen coordinates and from there into the view's client
    // coordinates. The result is used as a play-area point without applying the view's zoom, and
    // the four conversions below all rest on it.
    win::POINT o{0, 0};
    ClientToScreen(&o);
    if (win::Window* view = ViewWindow()) view->ScreenToClient(&o);
    return o;
}

uint32_t CSortingBoxWnd::BoxZoomShift() {
    return ValidIndex(index_) ? ClampZoom(gPuzzleState.boxZoom[index_]) : 0;
}

// The zoom acts on the distance from the box's corner, not on the corner itself. With the corner
// at (100, 50) and z = 2, client (13, 8) becomes (103, 52).
void CSortingBoxWnd::ClientToPlayArea(win::POINT& p) {
    if (!ValidIndex(index_)) return;
    const uint32_t z = BoxZoomShift();
    const win::POINT o = ClientOrigin();
    p.x = o.x + (p.x >> z);
    p.y = o.y + (p.y >> z);
}

void CSortingBoxWnd::ClientRectToPlayArea(win::RECT& r) {
    if (!ValidIndex(index_)) return;
    const uint32_t z = BoxZoomShift();
    const win::POINT o = ClientOrigin();
    // The width is shifted on its own, not derived from the shifted right edge, so a rectangle
    // that is not aligned loses units: 3 to 8 at z = 2 gives 0 to 1 from the box's corner,
    // although pixel 7 belongs to unit 1. OnPaint aligns its rectangle first for this reason.
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    r.left = o.x + (r.left >> z);
    r.top = o.y + (r.top >> z);
    r.right = r.left + (w >> z);
    r.bottom = r.top + (h >> z);
}

void CSortingBoxWnd::PlayAreaToClient(win::POINT& p) {
    if (!ValidIndex(index_)) return;
    const uint32_t z = BoxZoomShift();
    const win::POINT o = ClientOrigin();
    // Points left of or above the box give negative differences; the shift is done unsigned
    // because shifting a negative signed value left is undefined before C++20. The result is the
    // first pixel of the unit: 103 with the corner at 100 and z = 2 gives 12.
    p.x = int32_t(uint32_t(p.x - o.x) << z);
    p.y = int32_t(uint32_t(p.y - o.y) << z);
}

void CSortingBoxWnd::PlayAreaRectToClient(win::RECT& r) {
    if (!ValidIndex(index_)) return;
    const uint32_t z = BoxZoomShift();
    const win::POINT o = ClientOrigin();
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    r.left = int32_t(uint32_t(r.left - o.x) << z);
    r.top = int32_t(uint32_t(r.top - o.y) << z);
    r.right = r.left + int32_t(uint32_t(w) << z);
    r.bottom = r.top + int32_t(uint32_t(h) << z);
}

HitCode CSortingBoxWnd::HitTest(int32_t x, int32_t y) {
    const uint32_t box = ValidIndex(index_) ? uint32_t(index_) : 0;
    PieceList* list = ValidIndex(index_) ? SortingBoxList[index_] : nullptr;
    const int32_t piece = list ? HitTestList(list, x, y) : -1;
    // A point on no piece still yields a hit that names the box, so the handlers can tell an empty
    // spot in a box from the table. The code is also left in gHitCode, which later commands read
    // as the current hit.
    gHitCode = MakeSortingBoxHit(box, piece < 0 ? kHitNoPiece : uint32_t(piece));
    return gHitCode;
}

// ---- Scroll bars.

void CSortingBoxWnd::UpdateScrollBars() {
    if (!ValidIndex(index_) || !IsWindow()) return;
    // Showing or hiding a bar changes the client area, whose WM_SIZE comes back here: that call
    // only asks for one more pass over the new client area. A few passes settle whether the bars
    // show; the limit keeps a client that flips between two sizes from looping.
    if (updatingScrollBars_) {
        rerunScrollBars_ = true;
        return;
    }
    updatingScrollBars_ = true;
    for (int pass = 0; pass < 4; ++pass) {
        rerunScrollBars_ = false;
        UpdateScrollBarsOnce();
        if (!rerunScrollBars_ || !IsWindow()) break;
    }
    updatingScrollBars_ = false;
}

// Needs a valid index, which UpdateScrollBars has checked. It first pulls pieces back into sight
// where they would fit, then sets ranges and positions in play-area coordinates.
void CSortingBoxWnd::UpdateScrollBarsOnce() {
    PieceList* list = SortingBoxList[index_];

    win::RECT v = ClientRect();
    ClientRectToPlayArea(v);
    win::RECT b = PieceBounds(list);
    win::RECT in = Intersect(v, b);
    // The pieces would fit across but are partly out of sight, so they are moved to the left edge
    // instead of getting a scroll bar. With the box showing 100 to 300 and the pieces at 250 to
    // 350, they move by -150 to 100 to 200.
    if (!b.IsEmpty() && v.Width() > b.Width() && in.Width() < b.Width()) {
        MoveAllPieces(list, v.left - b.left, 0, nullptr);
        b = PieceBounds(list);
        in = Intersect(v, b);
        Invalidate(FALSE);
    }
    if (!b.IsEmpty() && v.Height() > b.Height() && in.Height() < b.Height()) {
        MoveAllPieces(list, 0, v.top - b.top, nullptr);
        b = PieceBounds(list);
        Invalidate(FALSE);
    }

    // Without pieces there is nothing to scroll; a range from 0 to 0 makes Windows hide the bar.
    if (b.IsEmpty()) {
        SetScrollRange(win::SB_HORZ, 0, 0, TRUE);
        SetScrollRange(win::SB_VERT, 0, 0, TRUE);
        gPuzzleState.boxScrollX[index_] = 0;
        gPuzzleState.boxScrollY[index_] = 0;
        return;
    }

    const win::RECT u = Union(b, v);
    if (b.left < v.left || b.right > v.right) {
        // The position stands for the play-area x at the box's left edge. With the box showing 100
        // to 300 and the pieces at 50 to 400, the union is 350 wide, the range is 50 to 200 and
        // the position 100. At 200 the right end of the pieces would meet the right edge.
        SetScrollRange(win::SB_HORZ, b.left, b.left + (u.Width() - v.Width()), FALSE);
        int pos = GetScrollPos(win::SB_HORZ);
        if (b.left < v.left) pos = v.left;
        SetScrollPos(win::SB_HORZ, pos, TRUE);
        gPuzzleState.boxScrollX[index_] = pos;
    } else {
        SetScrollRange(win::SB_HORZ, 0, 0, FALSE);
        SetScrollPos(win::SB_HORZ, 0, TRUE);
        gPuzzleState.boxScrollX[index_] = 0;
    }
    if (b.top < v.top || b.bottom > v.bottom) {
        SetScrollRange(win::SB_VERT, b.top, b.top + (u.Height() - v.Height()), TRUE);
        int pos = GetScrollPos(win::SB_VERT);
        if (b.top < v.top) pos = v.top;
        SetScrollPos(win::SB_VERT, pos, TRUE);
        gPuzzleState.boxScrollY[index_] = pos;
    } else {
        SetScrollRange(win::SB_VERT, 0, 0, TRUE);
        SetScrollPos(win::SB_VERT, 0, TRUE);
        gPuzzleState.boxScrollY[index_] = 0;
    }
}

void CSortingBoxWnd::Scroll(int bar, win::UINT code, int position) {
    int minPos = 0, maxPos = 0;
    GetScrollRange(bar, &minPos, &maxPos);
    const int old = GetScrollPos(bar);
    int pos = old;
    // In the Windows API the vertical codes (SB_LINEUP, SB_PAGEDOWN and so on) have the same
    // values as the horizontal ones, so one switch serves both bars.
    switch (code) {
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK:
        pos = position;
        break;
    case win::SB_LINELEFT:
        pos = old - kLineStep;
        break;
    case win::SB_LINERIGHT:
        pos = old + kLineStep;
        break;
    case win::SB_PAGELEFT:
        pos = old - kPageStep;
        break;
    case win::SB_PAGERIGHT:
        pos = old + kPageStep;
        break;
    case win::SB_LEFT:
        pos = minPos;
        break;
    case win::SB_RIGHT:
        pos = maxPos;
        break;
    default:
        break;
    }
    if (ValidIndex(index_)) {
        // The window stays and the pieces move the opposite way: a line step right from 100 to 105
        // shifts them by -5. The distance is taken from the last position, so successive thumb
        // messages add up correctly.
        const int32_t d = old - pos;
        MoveAllPieces(SortingBoxList[index_], bar == win::SB_HORZ ? d : 0, bar == win::SB_VERT ? d : 0,
                      nullptr);
        Invalidate(FALSE);
        SetScrollPos(bar, pos, TRUE);
        (bar == win::SB_HORZ ? gPuzzleState.boxScrollX : gPuzzleState.boxScrollY)[index_] = pos;
    }
    Default();
    // The range is measured from the pieces' bounds and moves with them. It is left alone while
    // the thumb is dragged, so that the positions of one drag keep the same meaning, and is
    // brought up to date when the drag ends.
    if (code != win::SB_THUMBTRACK) UpdateScrollBars();
}

void CSortingBoxWnd::OnHScroll(win::UINT code, int position) {
    Scroll(win::SB_HORZ, code, position);
}

void CSortingBoxWnd::OnVScroll(win::UINT code, int position) {
    Scroll(win::SB_VERT, code, position);
}

// ---- Painting.

win::LRESULT CSortingBoxWnd::OnEraseBackground(win::WPARAM, win::LPARAM) {
    return Default();
}

void CSortingBoxWnd::OnPaint() {
    // Stands before the early returns, because a WM_PAINT answered without BeginPaint and EndPaint
    // leaves the area invalid and Windows would send the message again and again.
    win::PaintDC dc(this);
    const win::RECT clip = dc.GetClipBox();
    win::Window* view = ViewWindow();
    win::Window* frame = view ? view->GetParent() : nullptr;
    if (!(frame && frame->IsIconic())) RestorePrimarySurface();
    if (clip.IsEmpty() || !ValidIndex(index_)) return;
    DDDisplay* display = TheDisplay();
    if (!display || !display->DirectDrawSurface() || !BackBuffer) return;
    // The clipper belongs to the display, not to a window. Pointing it at this box cuts the blits
    // below to the box's visible part, so that they do not paint over windows lying on top of it.
    if (ddraw::Clipper* clipper = display->Clipper()) clipper->SetHWnd(0, this);

    const uint32_t z = BoxZoomShift();
    win::RECT u = clip; // widened to whole enlarged pixels
    if (z > 0) {
        // At z = 2 the mask is 3, and a clip from 5 to 10 widens to 4 to 12, exactly two enlarged
        // pixels. Without this the conversion below would truncate the width to one.
        const int32_t mask = (1 << z) - 1;
        u.left &= ~mask;
        u.top &= ~mask;
        u.right = (u.right + mask) & ~mask;
        u.bottom = (u.bottom + mask) & ~mask;
    }
    win::RECT r = u;
    ClientRectToPlayArea(r);
    // The back buffer covers the play area; a box partly off it draws what lies on it.
    r = Intersect(r, win::RECT{0, 0, BackBuffer->Width(), BackBuffer->Height()});
    if (r.IsEmpty()) return;

    DDSurface& back = *BackBuffer;
    win::RECT fill = r;
    back.Fill(gPuzzleState.backgroundColour, &fill);
    back.Lock();
    if (PuzzlePicture) PuzzlePicture->LockForReading();
    PieceOutlinePixel = gPuzzleState.pieceOutlineColour;
    // RedrawList gets a copy because r is still needed unchanged for the rubber band and for the
    // copy to the display.
    win::RECT drawn = r;
    RedrawList(SortingBoxList[index_], &drawn, back, PuzzlePicture.get());
    if (PuzzlePicture) PuzzlePicture->Unlock();
    // The back buffer must be unlocked before it is used as the source of the blits below;
    // DirectDraw refuses to blit from a locked surface.
    back.Unlock();

    // R stays widened: cut back to the clip box in play-area units (whose width is truncated by
    // the shift) it would lose the enlarged pixels at the right and bottom, and all of a repaint
    // narrower than one enlarged pixel.
    if (DragState.rubberBand && DragState.startLocation == BoxLocation(uint32_t(index_))) {
        // The band may have been dragged in any direction, so its corners are sorted first. A band
        // from 120 back to 80 is outlined from 80 to 119, as its larger side is exclusive and
        // FrameClipped expects inclusive edges.
        const win::RECT& b = DragState.band;
        FrameClipped(back, std::min(b.left, b.right), std::min(b.top, b.bottom),
                     std::max(b.left, b.right) - 1, std::max(b.top, b.bottom) - 1, r, 0xFFFFFFFFu);
    }

    // R's place on the screen; what lies left of or above the display is cut in whole pixels.
    win::RECT src = r;
    win::RECT dst = r;
    PlayAreaRectToClient(dst);
    ClientToScreen(&dst);
    const int32_t dw = display->Width(), dh = display->Height();
    if (dst.left < 0) {
        // Rounds up to whole enlarged pixels: with dst.left = -5 and z = 2, c is 2, so two source
        // columns are skipped and dst.left becomes 3. Source and target move together, which keeps
        // the scale intact.
        const int32_t c = (-dst.left + (1 << z) - 1) >> z;
        src.left += c;
        dst.left += c << z;
    }
    if (dst.top < 0) {
        const int32_t c = (-dst.top + (1 << z) - 1) >> z;
        src.top += c;
        dst.top += c << z;
    }
    if (src.IsEmpty() || dst.left >= dw || dst.top >= dh) return;
    // Whole enlarged pixels that fit on the display, then the cut-off column, row and corner
    // stretched onto what is left of it, so no enlarged pixel changes size.
    const int32_t fullW = std::min(src.Width(), (dw - dst.left) >> z);
    const int32_t fullH = std::min(src.Height(), (dh - dst.top) >> z);
    const int32_t restW = src.Width() > fullW ? std::min(1 << z, dw - dst.left - (fullW << z)) : 0;
    const int32_t restH = src.Height() > fullH ? std::min(1 << z, dh - dst.top - (fullH << z)) : 0;
    // Copies one piece of the picture, sw by sh play-area units onto pw by ph display pixels.
    // Empty pieces are skipped, so the four calls below need no conditions of their own for a box
    // that fits the display.
    const auto part = [&](int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t pw, int32_t ph) {
        if (sw <= 0 || sh <= 0 || pw <= 0 || ph <= 0) return;
        const int32_t x = dst.left + ((sx - src.left) << z), y = dst.top + ((sy - src.top) << z);
        display->BlitRect(back, win::RECT{x, y, x + pw, y + ph}, win::RECT{sx, sy, sx + sw, sy + sh});
    };
    part(src.left, src.top, fullW, fullH, fullW << z, fullH << z);
    part(src.left + fullW, src.top, 1, fullH, restW, fullH << z);
    part(src.left, src.top + fullH, fullW, 1, fullW << z, restH);
    part(src.left + fullW, src.top + fullH, 1, 1, restW, restH);
    Present();
}

// ---- Mouse and keys.

void CSortingBoxWnd::Activate() {
    // The focus is set last because activating the top-level window can itself move the keyboard
    // focus.
    BringWindowToTop();
    if (win::Window* top = GetTopLevel()) top->SetActiveWindow();
    SetFocus();
}

HitCode CSortingBoxWnd::PointHit(win::POINT& client) {
    // Converts the caller's point in place: after this call the handlers hold play-area
    // coordinates, which is what the shared Handle functions are given.
    ClientToPlayArea(client);
    return HitTest(client.x, client.y);
}

void CSortingBoxWnd::OnMouseMove(win::UINT flags, win::POINT client) {
    Default();
    // Takes the focus without raising the box, so that keys go to the window under the cursor.
    SetFocus();
    const HitCode hit = PointHit(client);
    HandleMouseMove(this, hit, flags, client.x, client.y);
}

void CSortingBoxWnd::OnLButtonDown(win::UINT flags, win::POINT client) {
    Default();
    Activate();
    const HitCode hit = PointHit(client);
    HandleButtonDown(this, hit, flags, client.x, client.y);
}

void CSortingBoxWnd::OnLButtonUp(win::UINT flags, win::POINT client) {
    Default();
    Activate();
    const HitCode hit = PointHit(client);
    HandleButtonUp(this, hit, flags, client.x, client.y);
    // A drop can change the bounds of the pieces, and the handler may have closed this box, so the
    // window is checked before its bars are updated.
    if (IsWindow()) UpdateScrollBars();
}

void CSortingBoxWnd::OnLButtonDblClk(win::UINT flags, win::POINT client) {
    Default();
    const HitCode hit = PointHit(client);
    HandleDoubleClick(this, hit, flags, client.x, client.y);
}

void CSortingBoxWnd::OnRButtonDown(win::UINT flags, win::POINT client) {
    Default();
    Activate();
    const HitCode hit = PointHit(client);
    DragState.origin = client;
    HandleContextMenu(this, hit, flags, client.x, client.y);
}

void CSortingBoxWnd::OnKeyDown(win::UINT key, win::UINT repeat, win::UINT flags) {
    Default();
    // A held Ctrl key repeats WM_KEYDOWN; only the first press gets through. Other keys keep their
    // repeats.
    if (key == win::VK_CONTROL && (flags & kKeyWasDown)) return;
    win::POINT p{};
    // Key messages are not told where the cursor is now, so it is asked for and taken through the
    // same conversion as a mouse point. DragState.origin then holds it in play-area coordinates.
    win::GetCursorPos(&p);
    ScreenToClient(&p);
    const HitCode hit = PointHit(p);
    DragState.origin = p;
    HandleKeyDown(this, hit, key, repeat, flags);
}

void CSortingBoxWnd::OnKeyUp(win::UINT key, win::UINT repeat, win::UINT flags) {
    Default();
    win::POINT p{};
    win::GetCursorPos(&p);
    ScreenToClient(&p);
    const HitCode hit = PointHit(p);
    DragState.origin = p;
    HandleKeyUp(this, hit, key, repeat, flags);
}

namespace {
// A point over a box's frame acts as over the view.
bool ViewPoint(win::POINT screen, win::POINT& playArea, HitCode& hit) {
    // Non-client messages carry screen coordinates, unlike the client mouse messages, so the point
    // is brought into the view before its zoom is applied.
    win::Window* view = ViewWindow();
    if (!view) return false;
    view->ScreenToClient(&screen);
    CQuilfenView::ClientToPlayArea(screen);
    playArea = screen;
    hit = CQuilfenView::HitTest(screen.x, screen.y);
    return true;
}
} // namespace

void CSortingBoxWnd::OnNcMouseMove(win::UINT, win::POINT screen) {
    Default();
    win::POINT p{};
    HitCode hit = 0;
    // The flags are passed as 0 because the wParam of a non-client message is a hit-test value,
    // not the MK_ button and key flags.
    if (ViewPoint(screen, p, hit)) HandleMouseMove(ViewWindow(), hit, 0, p.x, p.y);
}

void CSortingBoxWnd::OnNcLButtonUp(win::UINT, win::POINT screen) {
    Default();
    win::POINT p{};
    HitCode hit = 0;
    if (ViewPoint(screen, p, hit)) HandleButtonUp(ViewWindow(), hit, 0, p.x, p.y);
}

// ---- Moving, sizing, showing.

void CSortingBoxWnd::StoreRect() {
    // Indexes without a check; the callers OnMove, OnSize and OnClose have tested index_.
    gPuzzleState.boxRect[index_] = RectInParent();
    SetPuzzleModified(TRUE);
}

// Corrects a place that is too far out, then makes the pieces follow the box. MoveWindow sends
// another WM_MOVE that arrives inside this call; at depth 2 it makes no further correction, which
// prevents endless nesting.
win::LRESULT CSortingBoxWnd::OnMove(win::WPARAM, win::LPARAM) {
    Activate();
    ++g_moveDepth;
    const win::LRESULT result = Default();
    const win::RECT w = RectInParent();
    int32_t dx = 0, dy = 0;
    if (w.top < 0) dy = -w.top;
    // With a play area 800 wide, a left edge at 780 is past 770 and is moved back to 750.
    if (w.left > gPlayArea.width - kEdgeKeep) dx = -kEdgeKeep;
    if (w.right < kEdgeKeep) dx += kEdgeKeep;
    if (w.top > gPlayArea.height - kEdgeKeep) dy -= kEdgeKeep;
    if ((dx != 0 || dy != 0) && g_moveDepth < 2)
        MoveWindow(w.left + dx, w.top + dy, w.Width(), w.Height(), TRUE);
    --g_moveDepth;

    if (ValidIndex(index_) && IsWindow()) {
        // Read again because a nested WM_MOVE may already have moved the pieces and stored the new
        // place. The difference is then 0 here and the pieces are not moved twice.
        const win::RECT now = RectInParent();
        const win::RECT& before = gPuzzleState.boxRect[index_];
        // The shift is not divided by the zoom: the box's corner is an unzoomed play-area point,
        // so the pieces must move by the same amount to stay at the same spot inside the box. The
        // old place has to be compared before StoreRect overwrites it.
        const int32_t mx = now.left - before.left, my = now.top - before.top;
        if (mx != 0 || my != 0) MoveAllPieces(SortingBoxList[index_], mx, my, nullptr);
        StoreRect();
    }
    Invalidate(FALSE);
    return result;
}

win::LRESULT CSortingBoxWnd::OnSizing(win::WPARAM edge, win::LPARAM l) {
    const win::RECT* proposed = reinterpret_cast<const win::RECT*>(l);
    if (proposed && ValidIndex(index_)) {
        PieceList* list = SortingBoxList[index_];
        const win::RECT current = WindowRect();
        // Works together with OnMove to hold the pieces still on the screen. At z = 1, with the
        // corner at 100 and a piece at 120, the piece shows at 140. Dragging the left edge 10
        // pixels left adds 5 here, and OnMove then subtracts 10: the piece is at 115, the corner
        // at 90, and it still shows at 140.
        const int32_t scale = 1 << BoxZoomShift();
        if (edge == win::WMSZ_TOP || edge == win::WMSZ_TOPLEFT || edge == win::WMSZ_TOPRIGHT) {
            const int32_t dy = (current.top - proposed->top) / scale;
            if (dy != 0) {
                // Several WM_SIZING messages can arrive before the window takes its new size, each
                // measured from the same current rectangle. The last shift is undone first so that
                // the shifts do not add up.
                MoveAllPieces(list, 0, -g_sizingShiftY, nullptr);
                MoveAllPieces(list, 0, dy, nullptr);
                g_sizingShiftY = dy;
            }
        }
        if (edge == win::WMSZ_LEFT || edge == win::WMSZ_TOPLEFT || edge == win::WMSZ_BOTTOMLEFT) {
            const int32_t dx = (current.left - proposed->left) / scale;
            if (dx != 0) {
                MoveAllPieces(list, -g_sizingShiftX, 0, nullptr);
                MoveAllPieces(list, dx, 0, nullptr);
                g_sizingShiftX = dx;
            }
        }
    }
    return Default();
}

win::LRESULT CSortingBoxWnd::OnSize(win::WPARAM, win::LPARAM) {
    Activate();
    const win::LRESULT result = Default();
    // The window now has its new size, so the next drag measures from it and starts without an
    // earlier shift to undo.
    g_sizingShiftX = 0;
    g_sizingShiftY = 0;
    if (ValidIndex(index_)) StoreRect();
    UpdateScrollBars();
    return result;
}

win::LRESULT CSortingBoxWnd::OnShowWindow(win::WPARAM, win::LPARAM) {
    const win::LRESULT result = Default();
    UpdateScrollBars();
    return result;
}

// ---- Closing.

void CSortingBoxWnd::OnClose() {
    // Copied because the code after Default still needs the index once the window has been
    // destroyed.
    const int32_t index = index_;
    if (ValidIndex(index)) {
        // The flag is dropped only during play. A box closed in another game state keeps it, and
        // ReopenSortingBoxes can bring the box back.
        if (gPuzzleState.boxOpen[index] && gPuzzleState.gameState == kGamePlaying)
            gPuzzleState.boxOpen[index] = 0;
        StoreRect();
    }
    Default(); // destroys the window; an auto-delete box is deleted after this dispatch
    if (ValidIndex(index) && SortingBoxWindows[index]) {
        GetInputEnvironment().PlaySound(SoundId::CloseWindow);
        SortingBoxWindows[index] = nullptr;
    }
}

// Covers destruction without WM_CLOSE, as when the parent goes: Windows then sends the child just
// WM_DESTROY. The registration must end before the window is gone.
void CSortingBoxWnd::OnDestroy() {
    if (ValidIndex(index_) && GetSortingBoxView(uint32_t(index_)) == this)
        SetSortingBoxView(uint32_t(index_), nullptr);
    Default();
}

// ---------------------------------------------------------------------------------------------
// The boxes as the view's commands see them.

namespace shell {

void CloseSortingBox(int box) {
    if (box < 0 || box >= int(kSortingBoxes)) return;
    // SendMessage returns after OnClose has run, so callers such as OpenSortingBox and
    // ResetSortingBoxes can rely on the stored place and the cleared entry.
    if (CSortingBoxWnd* w = SortingBoxWindows[box]; w && w->IsWindow()) w->SendMessage(win::WM_CLOSE);
}

void OpenSortingBox(int box) {
    if (box < 0 || box >= int(kSortingBoxes)) return;
    CloseSortingBox(box);
    if (!PuzzlePicture) return;
    win::Window* view = ViewWindow();
    if (!view) return;
    // The place comes from a saved puzzle: a box too small or too large to use gets the default
    // size, and one off the screen comes back as a move would bring it; its pieces move along.
    win::RECT& place = gPuzzleState.boxRect[box];
    const win::RECT safe = UsableBoxRect(place);
    if (safe != place) {
        // Computed in 64 bits because a stored corner may lie anywhere in the 32-bit range. The
        // pieces follow only if the shift fits MoveAllPieces, while the place is corrected in
        // either case.
        const int64_t dx = int64_t(safe.left) - place.left, dy = int64_t(safe.top) - place.top;
        if (dx >= INT32_MIN && dx <= INT32_MAX && dy >= INT32_MIN && dy <= INT32_MAX)
            MoveAllPieces(SortingBoxList[box], int32_t(dx), int32_t(dy), nullptr);
        // Written back before Create, so that a WM_MOVE during creation compares against the
        // corrected place and does not shift the pieces again.
        place = safe;
    }
    const std::string caption = CSortingBoxWnd::Caption(box);
    auto* w = new CSortingBoxWnd();
    // Entry and index are set before Create because messages sent during creation already need
    // them. On failure the entry is cleared before the object is deleted.
    SortingBoxWindows[box] = w;
    w->SetIndex(box);
    if (!w->Create(caption, CSortingBoxWnd::kBoxStyle, place, view, 0)) {
        SortingBoxWindows[box] = nullptr;
        delete w;
        return;
    }
    // Set only after success: until then this function owns the object and deletes it itself,
    // afterwards the window deletes itself when it is destroyed.
    w->SetAutoDelete(true);
    w->BringWindowToTop();
}

void ToggleSortingBox(int box) {
    if (box < 0 || box >= int(kSortingBoxes)) return;
    if (SortingBoxWindows[box]) {
        CloseSortingBox(box);
    } else {
        OpenSortingBox(box);
        gPuzzleState.boxOpen[box] = 1;
        UpdateBoxCaptions();
    }
}

void CloseAllSortingBoxes() {
    for (int i = 0; i < int(kSortingBoxes); ++i)
        CloseSortingBox(i);
}

void ResetSortingBoxes() {
    // Closing comes first because OnClose stores each box's current place, which would overwrite
    // the defaults set below. Those are 200 by 200 and staggered by 20; box index 2 gets (100,
    // 100) to (300, 300).
    CloseAllSortingBoxes();
    for (int i = 0; i < int(kSortingBoxes); ++i) {
        gPuzzleState.boxOpen[i] = 0;
        gPuzzleState.boxRect[i] = win::RECT{60 + 20 * i, 60 + 20 * i, 260 + 20 * i, 260 + 20 * i};
    }
}

void ReopenSortingBoxes() {
    // With the boxes switched off the open flags are left as they are, so a later call can still
    // reopen them.
    if (!gPreferenceBlock.sortingBoxesEnabled) return;
    for (int i = 0; i < int(kSortingBoxes); ++i)
        if (gPuzzleState.boxOpen[i]) OpenSortingBox(i);
    UpdateBoxCaptions();
}

void RepaintSortingBoxes() {
    for (CSortingBoxWnd* w : SortingBoxWindows)
        if (w && w->IsWindow()) {
            w->Invalidate(FALSE);
            // Paints at once instead of waiting for the message loop to deliver WM_PAINT.
            w->UpdateWindow();
        }
}

// The installed functions capture no window. They look the box up by number on each call, so they
// remain valid while boxes are closed and reopened, and a scroll bar update for a closed box does
// nothing.
void InstallSortingBoxHooks(GameInputEnvironment& environment) {
    SetSortingBoxCommand([](int box) { ToggleSortingBox(box); });
    environment.hooks.openSortingBox = [](int box) { OpenSortingBox(box); };
    environment.hooks.closeSortingBox = [](int box) { CloseSortingBox(box); };
    environment.hooks.updateBoxScrollBars = [](int box) {
        if (box >= 0 && box < int(kSortingBoxes) && SortingBoxWindows[box])
            SortingBoxWindows[box]->UpdateScrollBars();
    };
}

} // namespace shell
