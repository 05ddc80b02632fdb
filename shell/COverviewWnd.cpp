/*
 * Draws the table in miniature and turns clicks on the miniature into pans of the view.
 * SetMapExtent fixes which grid cells the map spans and has to run before the window is created,
 * since creation already paints. Painting and panning both start from Geometry, which derives the
 * cell size and origin afresh from the client area, and then place play-area points with MapPoint,
 * so a click means what the drawing shows. Sizing keeps the client area at a whole number of
 * pixels per cell. The window's place and its shown flag live in gPuzzleState, the live window in
 * OverviewWindow.
 */
#include "shell/COverviewWnd.h"

#include <algorithm>
#include <cmath>

#include "model/PieceModel.h"
#include "model/PuzzleCompletion.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/win/named_lock.h"
#include "platform/win/window_system.h"
#include "shell/CQuilfenView.h"
#include "shell/FloatingWindow.h"
#include "shell/PieceWindowInput.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PuzzleState.h"

namespace shell {
COverviewWnd* OverviewWindow = nullptr;
} // namespace shell

using namespace shell;

namespace {

// Class styles: full redraw on horizontal and vertical size changes (the layer repaints the whole
// client area on WM_SIZE below as well).
constexpr win::UINT kClassHRedraw = 0x0002, kClassVRedraw = 0x0001;

// The cells the map spans, with exclusive right and bottom. For a grid of 10 by 8 the least extent
// is (-10, -8)-(20, 16): the picture's own place in the middle and one picture size around it.
// While it is still zero, Geometry gives a cell size of 0 and no piece is drawn.
win::RECT g_extent{};

// Signed on purpose: the extent needs -Columns(), and negating an unsigned count would wrap to a
// huge positive number.
int32_t Columns() {
    return int32_t(gPuzzleState.columns);
}
int32_t Rows() {
    return int32_t(gPuzzleState.rows);
}

// Rounds halves up for positive values: 157 / 30 is 5.23 and gives 5, 39 / 24 is 1.63 and gives 2.
// A divisor of zero or less gives 0, so a missing grid cannot cause a division by zero.
int32_t RoundQuotient(int32_t a, int32_t b) {
    return b > 0 ? int32_t(std::trunc(double(a) / double(b) + 0.5)) : 0;
}

// Outlines (left, top)-(right, bottom) inclusive where it lies within `clip` (exclusive edges), so
// nothing is drawn into the back buffer outside the window.
void FrameWithin(DDSurface& s, int left, int top, int right, int bottom, const win::RECT& clip,
                 uint32_t value) {
    // The spans are cut to the clip first; its right and bottom are exclusive, hence the -1. A
    // frame wholly to one side leaves x0 > x1 or y0 > y1, and the tests below then skip lines that
    // would have a length of zero or less.
    const int x0 = std::max(left, int(clip.left)), x1 = std::min(right, int(clip.right) - 1);
    const int y0 = std::max(top, int(clip.top)), y1 = std::min(bottom, int(clip.bottom) - 1);
    if (x0 <= x1) {
        // Each edge is drawn only if its own row or column lies inside the clip. A frame that runs
        // out of the window therefore stays open on that side instead of getting a false edge
        // along the border.
        if (top >= clip.top && top < clip.bottom) s.HLine(x0, top, x1 - x0 + 1, value);
        if (bottom != top && bottom >= clip.top && bottom < clip.bottom)
            s.HLine(x0, bottom, x1 - x0 + 1, value);
    }
    if (y0 <= y1) {
        if (left >= clip.left && left < clip.right) s.VLine(left, y0, y1 - y0 + 1, value);
        if (right != left && right >= clip.left && right < clip.right) s.VLine(right, y0, y1 - y0 + 1, value);
    }
}

// The client rectangle for a scale k, rebuilt from the anchored corner of `c`.
enum class Anchor { TopLeft, TopRight, BottomLeft, BottomRight };
// The named corner keeps its place and the two opposite edges move. With BottomRight at (300,
// 200), w = 150 and h = 120, the result is (150, 80)-(300, 200).
win::RECT Rebuild(const win::RECT& c, Anchor a, int32_t w, int32_t h) {
    win::RECT r = c;
    switch (a) {
    case Anchor::TopLeft:
        r.right = r.left + w;
        r.bottom = r.top + h;
        break;
    case Anchor::TopRight:
        r.left = r.right - w;
        r.bottom = r.top + h;
        break;
    case Anchor::BottomLeft:
        r.right = r.left + w;
        r.top = r.bottom - h;
        break;
    case Anchor::BottomRight:
        r.left = r.right - w;
        r.top = r.bottom - h;
        break;
    }
    return r;
}

} // namespace

// The double click shares the button-down handler: with CS_DBLCLKS the second of two quick presses
// arrives as WM_LBUTTONDBLCLK, and without this entry it would not pan.
WIN_BEGIN_MESSAGE_MAP(COverviewWnd, CFloatingMapWnd)
    .OnPaint(&COverviewWnd::OnPaint)
    .On(win::WM_ERASEBKGND, &COverviewWnd::OnEraseBackground)
    .OnMouse(win::WM_MOUSEMOVE, &COverviewWnd::OnMouseMove)
    .OnMouse(win::WM_LBUTTONDOWN, &COverviewWnd::OnLButtonDown)
    .OnMouse(win::WM_LBUTTONDBLCLK, &COverviewWnd::OnLButtonDown)
    .OnMouse(win::WM_LBUTTONUP, &COverviewWnd::OnLButtonUp)
    .OnMouse(win::WM_RBUTTONDOWN, &COverviewWnd::OnRButtonDown)
    .On(win::WM_SIZING, &COverviewWnd::OnSizing)
    .On(win::WM_SIZE, &COverviewWnd::OnSize)
    .On(win::WM_CLOSE, &COverviewWnd::OnClose)
    .On(win::WM_DESTROY, &COverviewWnd::OnDestroy) WIN_END_MESSAGE_MAP()

        COverviewWnd::COverviewWnd() {
    // The object has to come from new and must not be deleted by its creator, as it goes with its
    // window.
    SetAutoDelete(true);
    win::WindowClass cls;
    cls.style = win::CS_DBLCLKS | kClassHRedraw | kClassVRedraw;
    cls.cursor = win::IDC_ARROW;
    // No background brush, because OnPaint fills the whole client area itself; a brush would show
    // as a flash before each paint.
    cls.hasBackground = false;
    SetWindowClass(cls);
    PlayWindowSound(SoundId::OpenWindow);
}

COverviewWnd::~COverviewWnd() {
    // Compared with this, so that the end of an older window cannot clear the pointer to a newer
    // one.
    if (OverviewWindow == this) OverviewWindow = nullptr;
}

// Only widens what it is given: with a 10 by 8 grid, (0, 0)-(25, 10) becomes (-10, -8)-(25, 16).
// The sizing code counts on three grids across and down, which is what the least extent spans.
void COverviewWnd::SetMapExtent(const win::RECT& cells) {
    const int32_t c = Columns(), r = Rows();
    g_extent = cells;
    g_extent.left = std::min(g_extent.left, -c);
    g_extent.top = std::min(g_extent.top, -r);
    g_extent.right = std::max(g_extent.right, 2 * c);
    g_extent.bottom = std::max(g_extent.bottom, 2 * r);
}

win::RECT COverviewWnd::MapExtent() {
    return g_extent;
}

// The cell size comes from the width alone; the height is expected to match because OnSizing keeps
// both in proportion. With 30 cells across, a client width of 157 gives 5 pixels per cell and
// leaves 7 unused at the right, and an extent starting at -10 puts the origin 50 pixels in from
// the left. The result holds only until the window moves or changes size.
COverviewWnd::MapGeometry COverviewWnd::Geometry() const {
    MapGeometry g;
    g.client = ClientRectOnScreen(*this);
    const int32_t span = g_extent.right - g_extent.left;
    g.cell = span > 0 ? g.client.Width() / span : 0;
    g.origin = {g.client.left - g_extent.left * g.cell, g.client.top - g_extent.top * g.cell};
    return g;
}

// Measures the point from the picture's corner, which is centred in the play area and shifted by
// the pan, turns that into whole cells and then into pixels. With a play area 1000 wide, a picture
// 400 wide, 10 columns and no pan, the corner is at 300; x = 500 is 200 in, so cell 5, which is 25
// pixels right of the origin at 5 pixels per cell. Results therefore fall on cell boundaries.
win::POINT COverviewWnd::MapPoint(const MapGeometry& g, int32_t x, int32_t y) {
    const int64_t picW = gPuzzleState.pictureWidth, picH = gPuzzleState.pictureHeight;
    // Without a picture size there is nothing to divide by, so the answer falls back to cell (0,
    // 0).
    if (picW <= 0 || picH <= 0) return g.origin;
    const int64_t frameX = gPlayArea.width / 2 - picW / 2, frameY = gPlayArea.height / 2 - picH / 2;
    const int64_t cx = (int64_t(x) - frameX - gPuzzleState.panOffsetX) * Columns() / picW;
    const int64_t cy = (int64_t(y) - frameY - gPuzzleState.panOffsetY) * Rows() / picH;
    return {int32_t(cx * g.cell + g.origin.x), int32_t(cy * g.cell + g.origin.y)};
}

namespace {
// The view's visible area in grid cells: vw across and vh down.
win::POINT VisibleCells() {
    // Each zoom step halves the part of the play area that is in view. At shift 1 a width of 1000
    // counts as 500, which with a picture 400 wide and 10 columns makes 12 whole cells. The
    // product is taken in 64 bits before the division.
    const int32_t picW = gPuzzleState.pictureWidth, picH = gPuzzleState.pictureHeight;
    const uint32_t z = CQuilfenView::ZoomShift();
    const int32_t vw = picW > 0 ? int32_t((int64_t(gPlayArea.width >> z) * Columns()) / picW) : 0;
    const int32_t vh = picH > 0 ? int32_t((int64_t(gPlayArea.height >> z) * Rows()) / picH) : 0;
    return {vw, vh};
}
} // namespace

// Starts where play-area point (0, 0) falls on the map. With 25 by 12 visible cells of 5 pixels
// the frame covers 125 by 65 pixels, and the -1 turns those sizes into inclusive edges for
// FrameWithin.
win::RECT COverviewWnd::VisibleFrame(const MapGeometry& g) {
    const win::POINT lt = MapPoint(g, 0, 0);
    const win::POINT v = VisibleCells();
    return win::RECT{lt.x, lt.y, lt.x + v.x * g.cell - 1, lt.y + (v.y + 1) * g.cell - 1};
}

// Works out where the view's area would start if it were centred on the point, takes the distance
// from its present start in map pixels, and scales that to picture pixels for PanPlayArea. The
// point must be in screen coordinates, like the geometry.
int32_t COverviewWnd::CentreViewOn(win::POINT screen) {
    if (!View) return 0;
    const MapGeometry g = Geometry();
    const int32_t W = g.client.Width(), H = g.client.Height();
    // A client area without width or height would make the divisions below divide by zero.
    if (W <= 0 || H <= 0) return 0;
    // The area to centre takes one cell more across and down than the cells it spans.
    const win::POINT lt = MapPoint(g, 0, 0);
    const win::POINT cells = VisibleCells();
    const win::RECT v{lt.x, lt.y, lt.x + cells.x * g.cell + g.cell - 1, lt.y + cells.y * g.cell + g.cell - 1};
    const int32_t px = screen.x - v.Width() / 2, py = screen.y - v.Height() / 2;
    // The client width stands for three picture widths, so a picture 400 wide on a map 150 wide
    // makes one map pixel worth 8 picture pixels. If the area starts at 20, is 129 wide and the
    // click is at 120, px is 120 - 64 = 56 and dx is 36 * 8 = 288.
    const double fx = double((gPuzzleState.pictureWidth * 3) / W);
    const double fy = double((gPuzzleState.pictureHeight * 3) / H);
    const int32_t dx = int32_t(std::trunc(double(px - v.left) * fx));
    const int32_t dy = int32_t(std::trunc(double(py - v.top) * fy));
    const int32_t moved = View->PanPlayArea(dx, dy);
    View->Invalidate(FALSE);
    return moved;
}

// ---- Painting.

void COverviewWnd::OnPaint() {
    // Constructed before the early return below, so that a paint with nothing to show still
    // answers WM_PAINT; otherwise the message would keep coming back.
    win::PaintDC dc(this);
    if (!BackBuffer || !PuzzlePicture) return;
    if (!MainFrameMinimised()) RestorePrimarySurface();
    const MapGeometry g = Geometry();
    const win::RECT& C = g.client;
    const PuzzleState& st = gPuzzleState;
    DDSurface& back = *BackBuffer;

    win::RECT fill = C;
    back.Fill(st.backgroundColour, &fill);
    // The picture's place, cells (0, 0) up to the grid size. Ten columns of 5 pixels cover offsets
    // 0 to 49, hence the -1.
    FrameWithin(back, g.origin.x, g.origin.y, g.origin.x + Columns() * g.cell - 1,
                g.origin.y + Rows() * g.cell - 1, C, st.puzzleOutlineColour);

    if (g.cell > 0) {
        // Held while both lists are walked, so that code taking the same mutex cannot relink
        // groups under the loop. The scope ends before the copy to the display, which needs no
        // piece data.
        win::NamedLockGuard lock(win::PieceMutex());
        for (PieceList* list : {TableList, SolvedList}) {
            if (!list || !PieceArray) continue;
            for (PieceGroup* group = list->tail; group; group = group->previous)
                for (GroupMember* m = group->first; m; m = m->next) {
                    const PieceRecord* r = GetPieceRecord(int32_t(m->piece));
                    if (!r) continue;
                    const win::RECT own = OwnRectOf(*r);
                    // The centre of the piece's rectangle decides its cell, so a piece takes one
                    // square whatever its shape or size.
                    win::POINT p = MapPoint(g, own.left + own.Width() / 2, own.top + own.Height() / 2);
                    // A piece lying beyond the map's extent is held at the border, where it can
                    // still be seen. With the client at 100, 150 wide and 5 pixels per cell, the
                    // last start is 245.
                    p.x = std::clamp(p.x, C.left, C.left + C.Width() - g.cell);
                    // The cell size follows from the width, so a very low window can be less than
                    // one cell high. The inner max keeps the upper bound from falling below the
                    // lower one, which std::clamp does not allow; the loop below then stops at the
                    // bottom edge.
                    p.y = std::clamp(p.y, C.top, std::max(C.top, C.top + C.Height() - g.cell));
                    for (int32_t y = p.y; y < p.y + g.cell && y < C.bottom; ++y)
                        back.HLine(p.x, y, g.cell, st.pieceOutlineColour);
                }
        }
    }
    // Drawn after the pieces so that the squares do not cover the frame. The display gets the
    // finished picture in one copy.
    const win::RECT v = VisibleFrame(g);
    FrameWithin(back, v.left, v.top, v.right, v.bottom, C, st.pieceOutlineColour);
    CopyBackBufferToDisplay(*this, C);
}

// TRUE reports the background as erased, so nothing is wiped before OnPaint fills it.
win::LRESULT COverviewWnd::OnEraseBackground(win::WPARAM, win::LPARAM) {
    return TRUE;
}

// ---- Mouse and keys.

void COverviewWnd::OnMouseMove(win::UINT flags, win::POINT client) {
    // A held left button pans only while no drag is under way. With a drag in progress the move
    // goes to the shared handler instead, so that it continues across the map.
    if ((flags & win::MK_LBUTTON) && DragState.Idle()) {
        ClientToScreen(&client);
        CentreViewOn(client);
        return;
    }
    win::POINT p{};
    const HitCode hit = ViewPointFromClient(*this, client, p);
    HandleMouseMove(View, hit, flags, p.x, p.y);
}

// Pans at once on the press; OnMouseMove carries on from there while the button stays down. The
// point is converted because CentreViewOn works in screen coordinates.
void COverviewWnd::OnLButtonDown(win::UINT, win::POINT client) {
    SavedPanOffset = {0, 0};
    ClientToScreen(&client);
    CentreViewOn(client);
}

// Unlike the press, the release goes to the shared handler, which lets a drag begun elsewhere end
// over the map.
void COverviewWnd::OnLButtonUp(win::UINT flags, win::POINT client) {
    win::POINT p{};
    const HitCode hit = ViewPointFromClient(*this, client, p);
    HandleButtonUp(View, hit, flags, p.x, p.y);
}

void COverviewWnd::OnRButtonDown(win::UINT flags, win::POINT client) {
    win::POINT p{};
    const HitCode hit = ViewPointFromClient(*this, client, p);
    HandleContextMenu(View, hit, flags, p.x, p.y);
}

// ---- Place and size.

win::LRESULT COverviewWnd::OnSizing(win::WPARAM edge, win::LPARAM lParam) {
    // WM_SIZING passes the proposed window rectangle by pointer, and writing to it changes the
    // size the window takes. The client part is snapped to k times the unit below: on a 10 by 8
    // grid the unit is 30 by 24, so a width of 157 gives k = 5 and a client area of 150 by 120.
    auto* proposed = reinterpret_cast<win::RECT*>(lParam);
    const int32_t unitX = 3 * Columns(), unitY = 3 * Rows();
    if (!proposed || unitX <= 0 || unitY <= 0) return Default();
    const win::RECT b = BorderWidths(*this);
    const win::RECT c{proposed->left + b.left, proposed->top + b.top, proposed->right - b.right,
                      proposed->bottom - b.bottom};
    const int32_t minScale = OverviewMinimumScale();

    bool byWidth = true;
    Anchor anchor = Anchor::TopLeft;
    // Picks the dimension that sets the scale and the corner that stays put. The corner is never
    // on the dragged edge, so the window grows towards the pointer; the other dimension follows
    // from the scale.
    switch (edge) {
    case win::WMSZ_LEFT:
        anchor = Anchor::BottomRight;
        break;
    case win::WMSZ_RIGHT:
        anchor = Anchor::TopLeft;
        break;
    case win::WMSZ_TOP:
    case win::WMSZ_TOPLEFT:
        byWidth = false;
        anchor = Anchor::BottomRight;
        break;
    case win::WMSZ_TOPRIGHT:
        anchor = Anchor::BottomLeft;
        break;
    case win::WMSZ_BOTTOM:
    case win::WMSZ_BOTTOMRIGHT:
        byWidth = false;
        anchor = Anchor::TopLeft;
        break;
    case win::WMSZ_BOTTOMLEFT:
        anchor = Anchor::TopRight;
        break;
    default:
        return Default();
    }
    // Tests the one side that moves as a consequence of the proportions. Dragging the left edge,
    // for example, sets the width and lets the height grow upwards, so the top is what can leave
    // the play area.
    const auto breaksLimit = [&](const win::RECT& r) {
        const win::RECT w{r.left - b.left, r.top - b.top, r.right + b.right, r.bottom + b.bottom};
        switch (edge) {
        case win::WMSZ_LEFT:
        case win::WMSZ_TOPRIGHT:
            return w.top < 0;
        case win::WMSZ_RIGHT:
        case win::WMSZ_BOTTOMLEFT:
            return w.bottom > gPlayArea.height;
        case win::WMSZ_TOP:
        case win::WMSZ_TOPLEFT:
            return w.left < 0;
        default:
            return w.right > gPlayArea.width;
        }
    };
    int32_t k = byWidth ? RoundQuotient(c.Width(), unitX) : RoundQuotient(c.Height(), unitY);
    // The minimum is applied before the limit, so the loop below can still go under it when space
    // is short. Each step there takes one unit off both dimensions, 30 by 24 pixels on a 10 by 8
    // grid.
    k = std::max(k, minScale);
    win::RECT r = Rebuild(c, anchor, k * unitX, k * unitY);
    // Never below one pixel per cell: a table too small for the map keeps the smallest one.
    while (breaksLimit(r) && k > 1) {
        --k;
        r = Rebuild(c, anchor, k * unitX, k * unitY);
    }
    *proposed = win::RECT{r.left - b.left, r.top - b.top, r.right + b.right, r.bottom + b.bottom};
    return Default();
}

win::LRESULT COverviewWnd::OnSize(win::WPARAM, win::LPARAM) {
    Default();
    Invalidate(FALSE); // the map scales with the window
    // Stored at each size change in screen coordinates, which is why CreateOverviewWindow converts
    // the place before use.
    gPuzzleState.overviewRect = WindowRect();
    SetPuzzleModified(TRUE);
    return 0;
}

// Closing by the player clears the shown flag during play; DestroyOverview does not come through
// here and leaves it set. DestroyWindow must stay last, as it leads to the deletion of this
// object.
void COverviewWnd::OnClose() {
    if (gPuzzleState.overviewShown && (gPuzzleState.gameState & kGamePlaying)) gPuzzleState.overviewShown = 0;
    SetPuzzleModified(TRUE);
    DestroyWindow();
}

void COverviewWnd::OnDestroy() {
    PlayWindowSound(SoundId::CloseWindow);
    Default();
    // Cleared while the object still exists, so that OverviewOpen and InvalidateOverview stop
    // using it before it is deleted.
    if (OverviewWindow == this) OverviewWindow = nullptr;
}

// ---- The view's side.

namespace shell {

// With a minimum window of 136 by 39 and a 10 by 8 grid the quotients are 5 and 2, so the scale is
// 5. With 100 columns 136 / 300 rounds to 0, and the final max keeps one pixel per cell.
int32_t OverviewMinimumScale() {
    const int32_t unitX = 3 * Columns(), unitY = 3 * Rows();
    const int32_t k = std::max(RoundQuotient(win::GetSystemMetrics(win::SM_CXMIN), unitX),
                               RoundQuotient(win::GetSystemMetrics(win::SM_CYMIN), unitY));
    return std::max(k, 1);
}

win::BOOL CreateOverviewWindow() {
    if (!View || !View->IsWindow() || Columns() <= 0 || Rows() <= 0) return FALSE;
    // The old window goes first: its destruction clears OverviewWindow, which must not happen
    // after the new pointer is set.
    DestroyOverview();
    const int32_t cell = OverviewMinimumScale();
    const win::RECT extent{-Columns(), -Rows(), 2 * Columns(), 2 * Rows()};
    // Begins as a client rectangle at (5, 5), 150 by 120 for a 10 by 8 grid at scale 5;
    // AdjustWindowRectEx then enlarges it by the frame, so the comparisons below are between whole
    // windows.
    win::RECT smallest{5, 5, 5 + 3 * Columns() * cell, 5 + 3 * Rows() * cell};
    win::AdjustWindowRectEx(&smallest, kFloatingWindowStyle, FALSE, 0);
    // A reference into the puzzle's state, so a corrected place is stored as well as used.
    win::RECT& place = gPuzzleState.overviewRect;
    if (place.IsEmpty()) {
        place = smallest;
    } else if (place.Width() < smallest.Width() || place.Height() < smallest.Height()) {
        // A place kept from a puzzle of a coarser grid leaves less than a pixel to a cell of this
        // map, which would show nothing: the window takes the smallest size at its place.
        place =
            win::RECT{place.left, place.top, place.left + smallest.Width(), place.top + smallest.Height()};
    }
    // The extent is needed by the first paint and move, which come during the creation.
    COverviewWnd::SetMapExtent(extent);
    auto* wnd = new COverviewWnd();
    // Set before Create, because messages handled during the creation may already look for the
    // window here.
    OverviewWindow = wnd;
    if (!wnd->Create("Overview", kFloatingWindowStyle, ScreenToViewClient(gPuzzleState.overviewRect), View)) {
        // A window that came to exist and was destroyed again has deleted its object.
        OverviewWindow = nullptr;
        return FALSE;
    }
    return TRUE;
}

// The pointer is cleared again after the destruction for the case where an object is registered
// but has no window.
void DestroyOverview() {
    if (OverviewWindow && OverviewWindow->IsWindow()) OverviewWindow->DestroyWindow();
    OverviewWindow = nullptr;
}

bool OverviewOpen() {
    return OverviewWindow && OverviewWindow->IsWindow();
}

void InvalidateOverview() {
    if (OverviewOpen()) OverviewWindow->Invalidate(FALSE);
}

void ToggleOverviewCommand() {
    gPuzzleState.overviewShown = gPuzzleState.overviewShown ? 0 : 1;
    if (!gPuzzleState.overviewShown)
        DestroyOverview();
    else
        CreateOverviewWindow();
}

} // namespace shell

// Returned by reference, so the base class can write the place as well as read it.
win::RECT& COverviewWnd::SavedPlace() {
    return gPuzzleState.overviewRect;
}
