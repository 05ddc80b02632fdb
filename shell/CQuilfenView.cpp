/*
 * Runs the table window: it turns paint, mouse, key and command messages into drawing, hit tests
 * and calls on the piece model. Mouse and key input is converted from client to play-area
 * coordinates and hit-tested; the result stays in gHitCode, which later commands such as zoom,
 * arrange or select all read to choose between the view and a sorting box. Painting composes the
 * unzoomed play area in BackBuffer and copies it to the display, by way of ZoomBuffer when
 * enlarging in software. The back buffer and display mode are set up lazily by the first paint
 * that needs them. Handlers change the shared state first and then invalidate, leaving the drawing
 * to the next paint.
 */
#include "shell/CQuilfenView.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/MidiPlayer.h"
#include "model/JoinPieces.h"
#include "model/PieceDraw.h"
#include "model/PieceModel.h"
#include "model/PuzzleCompletion.h"
#include "model/SolveArrange.h"
#include "model/SurfaceDraw.h"
#include "net/Dispatcher.h"
#include "net/players/PlayerData.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/ddraw/clipper.h"
#include "platform/ddraw/surface.h"
#include "platform/mci/mci.h"
#include "platform/win/crt_rand.h"
#include "platform/win/named_lock.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/InputEnvironment.h"
#include "shell/PieceWindowInput.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellGlobals.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace shell {
// -1 hides the badge, 0 shows it without digits and a positive value adds two digits. Being
// atomic, it can be set from another thread without a lock.
std::atomic<int32_t> NetworkBadgeValue{-1};
namespace {
ViewHooks g_hooks;
// True while OnDraw is at work, so that a nested paint returns at once instead of drawing into
// surfaces already in use.
bool g_painting = false;
// Borrowed pointers, indexed by box number; a slot is null while no view is registered for that
// box.
SortingBoxView* g_boxes[4] = {};
std::function<void(int)> g_boxCommand;

constexpr win::UINT ID_EXIT_GAME = 32845;
constexpr win::UINT kSortingBoxCommand1 = 32781; // ID_SORTING_BOX1 .. ID_SORTING_BOX1 + 3
constexpr win::UINT kOverviewCommand = 32819;    // ID_VIEW_OVERVIEW
constexpr win::UINT kPreviewCommand = 32779;     // ID_VIEW_PREVIEW
constexpr win::UINT kPaletteCommand = 59392;     // the tool palette on or off
constexpr win::UINT ID_PIECE_NUMBER = 32821;
constexpr win::UINT ID_CENTER = 32818;
constexpr win::UINT ID_PUZZLE_OUTLINE = 32785;
constexpr win::UINT ID_PIECE_OUTLINES = 32820;
constexpr win::UINT ID_ZOOM_X1 = 32787; // x2 32788, x4 32790, x8 32791
constexpr win::UINT ID_ZOOM_X2 = 32788;
constexpr win::UINT ID_ZOOM_X4 = 32790;
constexpr win::UINT ID_ZOOM_X8 = 32791;
constexpr win::UINT ID_COLOR_BACKGROUND = 32815; // piece outline 32816, selection 32817
constexpr win::UINT ID_COLOR_SELECTION = 32817;
constexpr win::UINT ID_RESTORE_COLOURS = 32834;
constexpr win::UINT ID_COLOR_PUZZLE_OUTLINE = 32835;
constexpr win::UINT ID_APP_ABOUT = 57664;
constexpr win::UINT ID_SOUND_OPTIONS = 32839;
constexpr win::UINT ID_MIDI_OPTIONS = 32838;
constexpr win::UINT ID_FIND_EDGES = 32794;
constexpr win::UINT ID_FIND_NEAR = 32802;
constexpr win::UINT ID_ARRANGE = 32799;
constexpr win::UINT ID_VIDEO_OPTIONS = 32851;
constexpr win::UINT ID_CD_OPTIONS = 32837;
constexpr win::UINT ID_MINIMIZE = 32847;
constexpr win::UINT ID_PIECE_INFO = 32841;
constexpr win::UINT ID_ROTATED_PIECES = 32792;
constexpr win::UINT ID_SELECT_ALL = 32803;
constexpr win::UINT ID_SOLVE_SELECTED = 32805;
constexpr win::UINT ID_SOLVE_PIECE = 32804;
constexpr win::UINT ID_FIND_COLOR = 32810;
constexpr win::UINT ID_RECUT_PUZZLE = 32807;
constexpr int kBadgeBitmap = 367;
// Digit d is loaded as this number plus d, so the ten digit bitmaps must have consecutive resource
// numbers.
constexpr int kFirstDigitBitmap = 357;

// Calling an empty std::function would throw, so a hook that was not set is simply skipped.
void Call(const std::function<void()>& f) {
    if (f) f();
}
void Present() {
    if (g_hooks.present)
        g_hooks.present();
    else
        PresentDisplay();
}

// Releases the paint guard on every way out.
struct PaintGuard {
    // The destructor clears the flag rather than restoring an earlier value, so guards must not
    // nest; OnDraw tests the flag before it creates one.
    PaintGuard() { g_painting = true; }
    ~PaintGuard() { g_painting = false; }
};

// The value is unsigned, so only the upper end needs a limit. It is used as a shift count
// throughout, where a stray large value would be undefined behaviour.
uint32_t ClampZoom(uint32_t z) {
    return std::min(z, kMaxZoomShift);
}

win::POINT Centre(const win::RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Copies src of `source` onto dst of `destination`, stretched by 2^z (dst = src << z). Where dst
// would leave the destination, the last source row and column are stretched onto what is left of
// it by themselves, so every enlarged pixel keeps its size.
void StretchCopy(DDSurface& destination, DDSurface& source, win::RECT dst, win::RECT src, uint32_t z) {
    const int32_t scale = 1 << z;
    const int32_t w = destination.Width(), h = destination.Height();
    if (dst.left < 0 || dst.top < 0) { // never happens for client rects; cut whole pixels away
        // Rounds up to whole source pixels, so that the new edge is not negative. With z = 2 and
        // dst.left = -5, cx is (5 + 3) >> 2 = 2: the source starts 2 pixels later and dst.left
        // becomes -5 + 8 = 3.
        const int32_t cx = dst.left < 0 ? (-dst.left + scale - 1) >> z : 0;
        const int32_t cy = dst.top < 0 ? (-dst.top + scale - 1) >> z : 0;
        src.left += cx;
        src.top += cy;
        dst.left += cx << z;
        dst.top += cy << z;
    }
    if (dst.right <= w && dst.bottom <= h) {
        destination.BlitRect(source, dst, src);
        return;
    }
    // Whole source pixels that fit, then the cut-off column, row and corner.
    const int32_t fullW = std::max(0, std::min(src.Width(), (w - dst.left) >> z));
    const int32_t fullH = std::max(0, std::min(src.Height(), (h - dst.top) >> z));
    // What is left for the one source column that fits only in part, or 0 when all columns fit.
    // With z = 2, a destination 642 wide, dst.left = 0 and 161 source columns, fullW is 160 and
    // covers 640 pixels, so restW is min(4, 2) = 2.
    const int32_t restW = std::min(src.Width() > fullW ? scale : 0, w - dst.left - (fullW << z));
    const int32_t restH = std::min(src.Height() > fullH ? scale : 0, h - dst.top - (fullH << z));
    // Copies one block of source pixels to the place its offset within src gives it. Empty blocks
    // are dropped here, so the four calls below need no tests of their own when nothing is cut
    // off.
    const auto part = [&](int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
        if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
        const int32_t dx = dst.left + ((sx - src.left) << z), dy = dst.top + ((sy - src.top) << z);
        destination.BlitRect(source, win::RECT{dx, dy, dx + dw, dy + dh},
                             win::RECT{sx, sy, sx + sw, sy + sh});
    };
    part(src.left, src.top, fullW, fullH, fullW << z, fullH << z);
    part(src.left + fullW, src.top, 1, fullH, restW, fullH << z);
    part(src.left, src.top + fullH, fullW, 1, fullW << z, restH);
    part(src.left + fullW, src.top + fullH, 1, 1, restW, restH);
}

// Outlines (left, top)-(right, bottom) inclusive, cut to `clip`: what lies outside the rectangle
// being repainted is not redrawn under it, so the outline may not touch it either.
void FrameClipped(DDSurface& surface, int left, int top, int right, int bottom, const win::RECT& clip,
                  uint32_t value) {
    // The clip rectangle's right and bottom edges are exclusive while the outline's are inclusive,
    // hence the - 1.
    const int x0 = std::max(left, int(clip.left)), x1 = std::min(right, int(clip.right) - 1);
    const int y0 = std::max(top, int(clip.top)), y1 = std::min(bottom, int(clip.bottom) - 1);
    if (x0 <= x1) {
        // Each side is drawn only if its own row or column lies inside the clip. An outline from x
        // = 10 to 50 under a clip of 20 to 40 gets horizontal lines from 20 to 39, 20 pixels long,
        // and no vertical ones.
        if (top >= clip.top && top < clip.bottom) surface.HLine(x0, top, x1 - x0 + 1, value);
        // An outline one pixel high has the same top and bottom row, which is then drawn only
        // once.
        if (bottom != top && bottom >= clip.top && bottom < clip.bottom)
            surface.HLine(x0, bottom, x1 - x0 + 1, value);
    }
    if (y0 <= y1) {
        if (left >= clip.left && left < clip.right) surface.VLine(left, y0, y1 - y0 + 1, value);
        if (right != left && right >= clip.left && right < clip.right)
            surface.VLine(right, y0, y1 - y0 + 1, value);
    }
}

// A change of display mode or a return from Minimize loses every surface of the DirectDraw
// object; the off-screen ones keep their memory and only need restoring before a lock.
void RestoreLost(DDSurface* surface) {
    if (!surface) return;
    if (ddraw::Surface* s = surface->DirectDrawSurface(); s && s->IsLost() != ddraw::DD_OK) s->Restore();
}

// Must run before DrawPuzzle locks the surfaces. The zoom buffer and the picture may be absent;
// null pointers are passed over.
void RestoreDrawingSurfaces() {
    RestoreLost(BackBuffer.get());
    RestoreLost(ZoomBuffer.get());
    RestoreLost(PuzzlePicture.get());
}

// The clipper confines output on the display to the visible part of this window. It is given the
// view again after each mode change in ChooseDisplayMode.
void GiveClipperTheView(DDDisplay& display, win::Window* view) {
    if (ddraw::Clipper* clipper = display.Clipper()) clipper->SetHWnd(0, view);
}

} // namespace

// Replaces the whole set, so hooks left empty in the new one stop doing anything. The sorting box
// command is stored apart and is not affected.
void SetViewHooks(ViewHooks hooks) {
    g_hooks = std::move(hooks);
}

ViewHooks& GetViewHooks() {
    return g_hooks;
}

} // namespace shell

using namespace shell;

// ---------------------------------------------------------------------------------------------
// Sorting boxes and the maps between windows, lists and locations.

SortingBoxView* GetSortingBoxView(uint32_t box) {
    // Callers may pass any number: one outside 0 to 3 gives null, the same as a box without a
    // view.
    return box < 4 ? g_boxes[box] : nullptr;
}

void SetSortingBoxView(uint32_t box, SortingBoxView* view) {
    if (box < 4) g_boxes[box] = view;
}

void SetSortingBoxCommand(std::function<void(int box)> command) {
    g_boxCommand = std::move(command);
}

namespace {
// The early return matters: a null window could otherwise match a registered box whose own window
// is null.
SortingBoxView* BoxOfWindow(win::Window* window) {
    if (!window) return nullptr;
    for (SortingBoxView* b : g_boxes)
        if (b && b->BoxWindow() == window) return b;
    return nullptr;
}
// The cast makes both sides the same base pointer type before comparing. With no view registered
// the result is false, since window itself is not null here.
bool IsView(win::Window* window) {
    return window && window == static_cast<win::Window*>(shell::View);
}
} // namespace

// Each window has its own zoom, so the conversion is handed to the view or to the box that owns
// the window. For an unknown window the point is left unchanged.
void PointToPlayArea(win::Window* window, win::POINT& p) {
    if (IsView(window))
        CQuilfenView::ClientToPlayArea(p);
    else if (SortingBoxView* b = BoxOfWindow(window))
        b->ClientToPlayArea(p);
}

void RectToPlayArea(win::Window* window, win::RECT& r) {
    if (IsView(window))
        CQuilfenView::ClientRectToPlayArea(r);
    else if (SortingBoxView* b = BoxOfWindow(window))
        b->ClientRectToPlayArea(r);
}

void PointToClient(win::Window* window, win::POINT& p) {
    if (IsView(window))
        CQuilfenView::PlayAreaToClient(p);
    else if (SortingBoxView* b = BoxOfWindow(window))
        b->PlayAreaToClient(p);
}

void RectToClient(win::Window* window, win::RECT& r) {
    if (IsView(window))
        CQuilfenView::PlayAreaRectToClient(r);
    else if (SortingBoxView* b = BoxOfWindow(window))
        b->PlayAreaRectToClient(r);
}

// An unknown window counts as not enlarged. A box's zoom is clamped here because it comes from
// outside this class.
uint32_t WindowZoomShift(win::Window* window) {
    if (IsView(window)) return CQuilfenView::ZoomShift();
    if (SortingBoxView* b = BoxOfWindow(window)) return ClampZoom(b->BoxZoomShift());
    return 0;
}

// Gives null for a location that is neither table, solved nor a box; a box's list may be null too,
// so callers must test the result.
PieceList* LocationToList(uint32_t location) {
    switch (location) {
    case kLocationTable:
        return TableList;
    case kLocationSolved:
        return SolvedList;
    default:
        return IsBoxLocation(location) ? SortingBoxList[LocationBoxIndex(location)] : nullptr;
    }
}

win::Window* LocationToWindow(uint32_t location) {
    // Table and solved pieces share the view's window. The way back is therefore not exact:
    // WindowToLocation answers kLocationTable for the view, also for a solved piece.
    if (location == kLocationTable || location == kLocationSolved) return shell::View;
    if (IsBoxLocation(location))
        if (SortingBoxView* b = g_boxes[LocationBoxIndex(location)]) return b->BoxWindow();
    return nullptr;
}

PieceLocation WindowToLocation(win::Window* window) {
    if (!window) return kLocationNone;
    if (IsView(window)) return kLocationTable;
    for (uint32_t i = 0; i < 4; ++i)
        if (g_boxes[i] && g_boxes[i]->BoxWindow() == window) return BoxLocation(i);
    return kLocationNone;
}

win::Window* ListToWindow(PieceList* list) {
    // Without this test a null list would match the first sorting box that has no list.
    if (!list) return nullptr;
    if (list == TableList || list == SolvedList) return shell::View;
    for (uint32_t i = 0; i < 4; ++i)
        if (list == SortingBoxList[i]) return g_boxes[i] ? g_boxes[i]->BoxWindow() : nullptr;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The view.

WIN_BEGIN_MESSAGE_MAP(CQuilfenView, win::Window)
    .OnPaint(&CQuilfenView::OnPaint)
    .On(win::WM_ERASEBKGND, &CQuilfenView::OnEraseBackground)
    .OnMouse(win::WM_LBUTTONDOWN, &CQuilfenView::OnLButtonDown)
    .OnMouse(win::WM_LBUTTONUP, &CQuilfenView::OnLButtonUp)
    .OnMouse(win::WM_MOUSEMOVE, &CQuilfenView::OnMouseMove)
    .OnMouse(win::WM_RBUTTONDOWN, &CQuilfenView::OnRButtonDown)
    .OnMouse(win::WM_LBUTTONDBLCLK, &CQuilfenView::OnLButtonDblClk)
    .OnKey(win::WM_KEYDOWN, &CQuilfenView::OnKeyDown)
    .OnKey(win::WM_KEYUP, &CQuilfenView::OnKeyUp)
    .On(win::WM_SETCURSOR, &CQuilfenView::OnSetCursor)
    .On(win::WM_QUERYNEWPALETTE, &CQuilfenView::OnQueryNewPalette)
    .On(win::WM_SYSCOMMAND, &CQuilfenView::OnSysCommand)
    .On(mci::MM_MCINOTIFY, &CQuilfenView::OnMciNotify)
    .OnCommand(ID_INCOMING_MESSAGES, &CQuilfenView::OnIncomingMessages)
    .OnCommand(ID_SESSION_LOST, &CQuilfenView::OnSessionLost)
    .OnCommand(ID_CHECK_COMPLETION, &CQuilfenView::OnCheckCompletion)
    .OnCommandRange(kSortingBoxCommand1, kSortingBoxCommand1 + 3, &CQuilfenView::OnSortingBoxCommand)
    .OnCommand(kOverviewCommand, &CQuilfenView::OnOverviewCommand)
    .OnCommand(kPreviewCommand, &CQuilfenView::OnPreviewCommand)
    .OnCommand(kPaletteCommand, &CQuilfenView::OnPaletteCommand)
    .OnCommand(ID_CENTER, &CQuilfenView::OnCenter)
    .OnCommand(ID_PUZZLE_OUTLINE, &CQuilfenView::OnPuzzleOutline)
    .OnCommand(ID_PIECE_OUTLINES, &CQuilfenView::OnPieceOutlines)
    .OnCommandRange(ID_ZOOM_X1, ID_ZOOM_X8, &CQuilfenView::OnZoomCommand)
    .OnCommandRange(ID_COLOR_BACKGROUND, ID_COLOR_SELECTION, &CQuilfenView::OnColourCommand)
    .OnCommandRange(ID_RESTORE_COLOURS, ID_COLOR_PUZZLE_OUTLINE, &CQuilfenView::OnColourCommand)
    .OnCommand(ID_APP_ABOUT, &CQuilfenView::OnAbout)
    .OnCommand(ID_SOUND_OPTIONS, &CQuilfenView::OnSoundOptions)
    .OnCommand(ID_MIDI_OPTIONS, &CQuilfenView::OnMidiOptions)
    .OnCommandRange(ID_FIND_EDGES, ID_FIND_EDGES, &CQuilfenView::OnToolDialogCommand)
    .OnCommandRange(ID_FIND_NEAR, ID_FIND_NEAR, &CQuilfenView::OnToolDialogCommand)
    .OnCommandRange(ID_SOLVE_PIECE, ID_SOLVE_PIECE, &CQuilfenView::OnToolDialogCommand)
    .OnCommandRange(ID_FIND_COLOR, ID_FIND_COLOR, &CQuilfenView::OnToolDialogCommand)
    .OnCommand(ID_RECUT_PUZZLE, &CQuilfenView::OnRecut)
    .OnCommand(ID_SELECT_ALL, &CQuilfenView::OnSelectAll)
    .OnCommand(ID_ARRANGE, &CQuilfenView::OnArrange)
    .OnCommand(ID_SOLVE_SELECTED, &CQuilfenView::OnSolveSelected)
    .OnCommand(ID_ROTATED_PIECES, &CQuilfenView::OnRotatedPieces)
    .OnCommand(ID_PIECE_INFO, &CQuilfenView::OnPieceInfo)
    .OnCommand(ID_PIECE_NUMBER, &CQuilfenView::OnPieceNumber)
    .OnCommand(ID_MINIMIZE, &CQuilfenView::OnMinimize)
    .OnCommand(ID_EXIT_GAME, &CQuilfenView::OnExitGame)
    .OnCommand(ID_VIDEO_OPTIONS, &CQuilfenView::OnVideoOptions)
    .OnCommand(ID_CD_OPTIONS, &CQuilfenView::OnCdOptions) WIN_END_MESSAGE_MAP()

        CQuilfenView::CQuilfenView() {
    // Registers the view in both globals; other code reaches it through them, so only one view can
    // be current at a time.
    shell::View = this;
    SetViewWindow(this);
}

CQuilfenView::~CQuilfenView() {
    // The globals are left alone if another view has taken over in the meantime.
    if (shell::View == this) {
        shell::View = nullptr;
        SetViewWindow(nullptr);
    }
}

win::BOOL CQuilfenView::CreateView(win::Window* parent, const win::RECT& rect, win::UINT id) {
    win::WindowClass cls;
    // Windows sends WM_LBUTTONDBLCLK only to window classes with this style; without it
    // OnLButtonDblClk would never run.
    cls.style = win::CS_DBLCLKS;
    cls.cursor = win::IDC_ARROW;
    SetWindowClass(cls);
    return Create("", kViewStyle, rect, parent, id);
}

// Clamps on every read rather than trusting the stored value, so the shifts in this class stay in
// range whatever was put into the puzzle state.
uint32_t CQuilfenView::ZoomShift() {
    return ClampZoom(gPuzzleState.viewZoom);
}

bool CQuilfenView::Painting() {
    return g_painting;
}

// ---- Coordinates.

void CQuilfenView::ClientToPlayArea(win::POINT& p) {
    // Every client pixel of one enlarged pixel maps to the same play-area pixel: at zoom shift 2,
    // client x from 4 to 7 all give 1.
    const uint32_t z = ZoomShift();
    p.x >>= z;
    p.y >>= z;
}

// Shifts the origin and the size separately, which can lose a partly covered pixel: at shift 1 a
// rectangle from 3 to 8 becomes 1 to 3, although client pixel 7 belongs to play-area pixel 3.
// Callers that must cover everything align the rectangle first, as DrawPuzzle does.
void CQuilfenView::ClientRectToPlayArea(win::RECT& r) {
    const uint32_t z = ZoomShift();
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    r.left >>= z;
    r.top >>= z;
    r.right = r.left + (w >> z);
    r.bottom = r.top + (h >> z);
}

// Positions can be negative once the table is panned. Shifting the unsigned value avoids a left
// shift of a negative number: at shift 1, -3 becomes -6.
void CQuilfenView::PlayAreaToClient(win::POINT& p) {
    const uint32_t z = ZoomShift();
    p.x = int32_t(uint32_t(p.x) << z);
    p.y = int32_t(uint32_t(p.y) << z);
}

void CQuilfenView::PlayAreaRectToClient(win::RECT& r) {
    const uint32_t z = ZoomShift();
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    r.left = int32_t(uint32_t(r.left) << z);
    r.top = int32_t(uint32_t(r.top) << z);
    r.right = r.left + int32_t(uint32_t(w) << z);
    r.bottom = r.top + int32_t(uint32_t(h) << z);
}

// Searches the loose pieces first, so one lying over solved pieces wins. The result is also stored
// in gHitCode, which means that each call redirects the commands that read it.
HitCode CQuilfenView::HitTest(int32_t x, int32_t y) {
    bool solvedOnly = false;
    int32_t piece = HitTestList(TableList, x, y);
    if (piece < 0) {
        piece = HitTestList(SolvedList, x, y);
        solvedOnly = piece >= 0;
    }
    gHitCode = MakeViewHit(piece < 0 ? kHitNoPiece : uint32_t(piece), solvedOnly);
    return gHitCode;
}

void CQuilfenView::InvalidatePlayAreaRect(const win::RECT& playAreaRect) {
    if (playAreaRect.IsEmpty()) return;
    win::RECT r = playAreaRect;
    PlayAreaRectToClient(r);
    // Two play-area pixels of margin on every side, in client pixels: 2 when unzoomed, 8 at zoom
    // shift 2.
    const int32_t grow = 2 << ZoomShift();
    r.left -= grow;
    r.top -= grow;
    r.right += grow;
    r.bottom += grow;
    InvalidateRect(&r, FALSE);
}

// ---- Zoom and panning.

int32_t CQuilfenView::PanPlayArea(int32_t dx, int32_t dy) {
    // Moves the table by shifting every piece and the pan offset together; the view itself has no
    // scroll position. The arguments are subtracted, so a positive dx moves the pieces left.
    // Returns 1 if something moved, 0 if not, and leaves the repaint to the caller.
    if (gPuzzleState.gameState == kGameNoPuzzle) return 0;
    SetPuzzleModified(TRUE);

    const uint32_t z = ZoomShift();
    const win::RECT& limits = gPuzzleState.panLimits;
    // The part of the play area that the zoom hides: for a width of 800 at shift 1, 800 - 400 =
    // 400. At shift 0 it is 0.
    const int32_t spanX = gPlayArea.width - (gPlayArea.width >> z);
    const int32_t spanY = gPlayArea.height - (gPlayArea.height >> z);
    win::POINT s{-dx, -dy};
    const int32_t nx = gPuzzleState.panOffsetX - dx;
    const int32_t ny = gPuzzleState.panOffsetY - dy;
    // Cuts the move so that the offset plus the span stops at the left limit. With offset 0, dx =
    // 1000, a span of 400 and a limit of -500, nx + spanX is -600, so s.x becomes -500 - 400 - 0 =
    // -900 and the new offset ends exactly on the limit.
    if (nx + spanX < limits.left) s.x = limits.left - spanX - gPuzzleState.panOffsetX;
    // Takes back what goes beyond the right limit: with offset 0, dx = -300 and a limit of 250,
    // s.x is 300 + (250 - 300) = 250.
    if (nx > limits.right) s.x += limits.right - nx;
    if (ny + spanY < limits.top) s.y = limits.top - spanY - gPuzzleState.panOffsetY;
    if (ny > limits.bottom) s.y += limits.bottom - ny;
    if (s.x == 0 && s.y == 0) return 0;

    // Both lists and the pan offset must move by the same amount, because the solved image and the
    // puzzle outlines are drawn from the offset while the pieces have their own positions.
    MoveAllPieces(TableList, s.x, s.y, nullptr);
    MoveAllPieces(SolvedList, s.x, s.y, nullptr);
    gPuzzleState.panOffsetX += s.x;
    gPuzzleState.panOffsetY += s.y;
    // For a selection band on the table, left and top travel with the pieces while right and
    // bottom stay where they are in the window.
    if (DragState.rubberBand && DragState.startLocation == kLocationTable) {
        DragState.band.left += s.x;
        DragState.band.top += s.y;
    }
    DragState.origin.x += s.x;
    DragState.origin.y += s.y;
    Call(g_hooks.tableMoved);
    return 1;
}

// Works on whichever window gHitCode names, a sorting box or the view, and keeps the middle of
// that window showing the same spot. Any other hit code leaves all zooms as they are.
void CQuilfenView::SetZoom(uint32_t zoom, win::BOOL repaint) {
    zoom = ClampZoom(zoom);
    if (HitIsSortingBox(gHitCode)) {
        const uint32_t i = HitBoxIndex(gHitCode);
        SortingBoxView* box = GetSortingBoxView(i);
        if (box && i < 4) {
            win::Window* w = box->BoxWindow();
            // Reads the zoom anew on each call, so the same lambda measures the visible area
            // before and after the change.
            const auto visible = [&] {
                win::RECT r = w->WindowRect();
                w->ScreenToClient(&r);
                box->ClientRectToPlayArea(r);
                return r;
            };
            const win::POINT before = Centre(visible());
            // The change has to stand between the two measurements; the difference of the centres
            // is then the distance the pieces must move.
            gPuzzleState.boxZoom[i] = zoom;
            const win::POINT after = Centre(visible());
            MoveAllPieces(SortingBoxList[i], after.x - before.x, after.y - before.y, nullptr);
            box->UpdateScrollBars();
            if (repaint) w->Invalidate(FALSE);
        }
    } else if (HitIsView(gHitCode)) {
        const uint32_t old = ZoomShift();
        if (!gPreferenceBlock.hardwareStretching) {
            // The buffer is made when leaving the unzoomed state, kept while switching between
            // enlarged sizes and dropped on return. If it cannot be made it stays null, and
            // DrawPuzzle stretches straight onto the display instead.
            if (old == 0 && zoom > 0) {
                ZoomBuffer.reset();
                if (DDDisplay* display = TheDisplay()) {
                    auto buffer = std::make_unique<DDSurface>();
                    if (buffer->CreateCompatible(*display, display->Width(), display->Height()))
                        ZoomBuffer = std::move(buffer);
                }
            } else if (zoom == 0) {
                ZoomBuffer.reset();
            }
        }
        const auto visible = [&] {
            win::RECT r = ClientRect();
            ClientRectToPlayArea(r);
            return r;
        };
        const win::POINT before = Centre(visible());
        gPuzzleState.viewZoom = zoom;
        const win::POINT after = Centre(visible());
        // An 800 pixel wide view going from shift 0 to 1 has its centre move from 400 to 200, so
        // the pieces must move by -200. PanPlayArea subtracts its arguments, hence the signs; its
        // limits may allow less than the full move.
        PanPlayArea(-(after.x - before.x), -(after.y - before.y));
        if (repaint) Invalidate(FALSE);
    }
    SetPuzzleModified(TRUE);
}

// Sizes the frame and then the view so that the client area of each covers the play area exactly.
// Borders are pushed outside: if the client area starts 4 pixels right of the window edge, the
// window is placed at x = -4.
void CQuilfenView::FitFrameToPlayArea() {
    const win::RECT area{0, 0, gPlayArea.width, gPlayArea.height};
    win::Window* frame = GetParent();
    if (frame) {
        win::RECT window = frame->WindowRect();
        win::RECT client = frame->ClientRect();
        frame->ClientToScreen(&client);
        const win::RECT r{area.left - (client.left - window.left), area.top - (client.top - window.top),
                          area.right + (window.right - client.right),
                          area.bottom + (window.bottom - client.bottom)};
        frame->MoveWindow(r, FALSE);
    }
    win::RECT window = WindowRect();
    win::RECT client = ClientRect();
    ClientToScreen(&client);
    win::RECT r{area.left - (client.left - window.left), area.top - (client.top - window.top),
                area.right + (window.right - client.right), area.bottom + (window.bottom - client.bottom)};
    // MoveWindow takes parent coordinates for a child window. The conversion is only right after
    // the frame has been moved, so the frame must come first.
    if (frame) frame->ScreenToClient(&r);
    MoveWindow(r, FALSE);
}

// ---- Painting.

void CQuilfenView::OnPaint() {
    // Must be created even when OnDraw ends up drawing nothing: it marks the update region as
    // painted, and without that Windows would keep sending WM_PAINT.
    win::PaintDC dc(this);
    OnDraw(dc.GetClipBox());
}

// Reports the background as erased. OnDraw fills the area itself, and a separate erase would show
// as flicker.
win::LRESULT CQuilfenView::OnEraseBackground(win::WPARAM, win::LPARAM) {
    return 1;
}

win::LRESULT CQuilfenView::OnQueryNewPalette(win::WPARAM, win::LPARAM) {
    // The presenter shows an 8-bit display through its own palette: nothing to realise here.
    return TRUE;
}

namespace {
void InvalidateWithChildren(win::Window* w) {
    w->Invalidate(TRUE);
    for (win::Window* child : w->Children())
        InvalidateWithChildren(child);
}
} // namespace

void CQuilfenView::RestoreAfterMinimize() {
    DDDisplay* display = TheDisplay();
    // Without a display the request stays pending for a later paint.
    if (!RestorePending || !display) return;
    display->Reactivate();
    // The display made again shows its own blank surface over the whole screen: the windows that
    // stand over the view on their own (the tool palette, the players window) are drawn again.
    const win::Window* frame = GetTopLevel();
    for (win::HWND top : win::TopLevelWindows())
        if (top != frame && win::IsWindow(top) && top->IsWindowVisible() && !top->IsIconic())
            InvalidateWithChildren(top);
    // An 8-bit display gets its palette again from the back buffer, which still holds it.
    if (display->Depth() == 8 && BackBuffer) display->CopyPaletteFrom(*BackBuffer, FALSE);
    // Cleared before the hook runs, so a paint caused by the hook does not start the restoring
    // again.
    RestorePending = 0;
    Call(g_hooks.restoreAfterMinimize);
}

// The steps depend on each other: bring back the display after a minimize, restore the primary
// surface, choose the mode and back buffer if needed, restore the remaining surfaces, and only
// then draw.
void CQuilfenView::OnDraw(const win::RECT& clip) {
    RestoreAfterMinimize();
    if (g_painting) return;
    PaintGuard guard;

    win::Window* frame = GetParent();
    if (frame && frame->IsIconic()) return;
    DDDisplay* display = TheDisplay();
    if (!display || !display->DirectDrawSurface()) return;

    RestorePrimarySurface();
    GiveClipperTheView(*display, this);

    // A missing back buffer also leads here, so a failed attempt is repeated at the next paint.
    if (RedoDisplayMode || !BackBuffer) {
        RedoDisplayMode = 0;
        ChooseDisplayMode();
    }
    // Looked up again because the mode choice may have changed things; it can also have left no
    // back buffer, in which case nothing is drawn.
    display = TheDisplay();
    if (!display || !BackBuffer) return;
    RestoreDrawingSurfaces();

    // While the flag is set the puzzle below is not drawn either, so the screen stays blank; the
    // tiled background ignores the flag.
    if (BlankScreenFlag) {
        BackBuffer->Fill(0, nullptr);
        display->BlitWhole(*BackBuffer);
        Present();
    }

    if (ScreenMode == kScreenModePuzzle) {
        if (!clip.IsEmpty() && !BlankScreenFlag) DrawPuzzle(clip);
    } else if (ScreenMode == kScreenModeTiled) {
        DrawTiledBackground();
    }
}

// Picks the screen mode for what is to be shown and makes a matching back buffer. BackBuffer is
// dropped first and set again only at the very end, so after any failure it is null and OnDraw
// does not draw.
void CQuilfenView::ChooseDisplayMode() {
    DDDisplay* display = TheDisplay();
    if (!display) return;
    BackBuffer.reset();
    auto buffer = std::make_unique<DDSurface>();
    int width = display->Width(), height = display->Height();

    if (!PuzzlePicture) {
        if (ScreenMode != kScreenModePuzzle) {
            // Outside puzzle mode, and with no picture loaded, the screen is brought down to 8
            // bits per pixel.
            if (display->Depth() > 8) {
                display->Fill(0, nullptr);
                display->ChangeMode(gPlayArea.width, gPlayArea.height, 8, -1);
                GiveClipperTheView(*display, this);
            }
            width = display->Width();
            height = display->Height();
            // Both sizes are replaced together if either is too small: 640 x 480 becomes 800 x
            // 600, and so does 1024 x 500.
            if (width < 800 || height < 600) {
                width = 800;
                height = 600;
            }
        }
        HoldingColour = 0xFF0000;
    } else {
        // A result of 0 or less means that no mode was found, and the current depth is kept.
        const int depth = FindBestDepth(gPlayArea.width, gPlayArea.height, PuzzlePicture->Depth());
        if (depth > 0 && display->Depth() != depth) {
            display->Fill(0, nullptr);
            display->ChangeMode(gPlayArea.width, gPlayArea.height, depth, -1);
            GiveClipperTheView(*display, this);
        }
        width = display->Width();
        height = display->Height();
    }
    // The play area may be larger than a mode the screen was left in: never smaller than it.
    width = std::max(width, gPlayArea.width);
    height = std::max(height, gPlayArea.height);
    if (!buffer->CreateCompatible(*display, width, height)) return;

    if (PuzzlePicture) {
        if (buffer->Depth() == 8) {
            // The palette goes from picture to buffer to display. The nearest red is looked up
            // afterwards, because the index depends on the palette the display has by then.
            buffer->CopyPaletteFrom(*PuzzlePicture, FALSE);
            display->CopyPaletteFrom(*buffer, FALSE);
            HoldingColour = uint32_t(display->NearestColor(win::RGB(255, 0, 0)));
        } else {
            // Pure red in the pixel format of the buffer: in 16 bits it is the top five bits of
            // 5-6-5, otherwise the red byte of an 8-8-8 pixel.
            HoldingColour = buffer->Depth() == 16 ? 0xF800 : 0xFF0000;
        }
    }
    // Cleared before it becomes the back buffer, so no leftover memory contents can reach the
    // screen.
    buffer->Fill(0, nullptr);
    BackBuffer = std::move(buffer);
}

// Redraws one client rectangle: background, picture frame, pieces or finished image, then the
// selection band, all at play-area scale, and enlarges the result only while copying it out.
void CQuilfenView::DrawPuzzle(const win::RECT& update) {
    DDDisplay& display = *TheDisplay();
    DDSurface& back = *BackBuffer;
    const PuzzleState& st = gPuzzleState;

    // A solved movie puzzle shows the current picture centred on the display, without pieces or
    // zoom. A picture 320 wide on an 800 wide display starts at 400 - 160 = 240.
    if (st.gameState == kGameSolved && PuzzlePicture &&
        (st.pictureType == kPictureMovie || st.pictureType == kPictureMovieCopy)) {
        win::RECT u = update;
        back.Fill(st.backgroundColour, &u);
        back.Blit(*PuzzlePicture, display.Width() / 2 - PuzzlePicture->Width() / 2,
                  display.Height() / 2 - PuzzlePicture->Height() / 2);
        display.BlitRect(back, update, update);
        Present();
        return;
    }

    const uint32_t z = ZoomShift();
    // The update rectangle widened to whole enlarged pixels, and what it shows of the play area.
    win::RECT u = update;
    if (z > 0) {
        // Rounds left and top down and right and bottom up to multiples of the scale. At shift 2
        // the mask is 3, so 5 to 9 becomes 4 to 12, which is exactly 1 to 3 in the play area;
        // unaligned edges would lose part of a pixel in the conversion.
        const int32_t mask = (1 << z) - 1;
        u.left &= ~mask;
        u.top &= ~mask;
        u.right = (u.right + mask) & ~mask;
        u.bottom = (u.bottom + mask) & ~mask;
    }
    win::RECT r = u;
    ClientRectToPlayArea(r);

    win::RECT fill = r;
    back.Fill(PuzzlePicture ? st.backgroundColour : 0, &fill);
    if (PuzzlePicture) {
        const win::POINT frame = PictureFrameOrigin();
        FrameClipped(back, frame.x, frame.y, frame.x + st.pictureWidth - 1, frame.y + st.pictureHeight - 1, r,
                     st.puzzleOutlineColour);
    }

    // The pieces are written straight into surface memory, which needs both surfaces locked.
    // DirectDraw cannot blit a locked surface, so the fill stands before the lock and the copying
    // after the unlock.
    back.Lock();
    if (PuzzlePicture) PuzzlePicture->LockForReading();
    PieceOutlinePixel = st.pieceOutlineColour;
    // Once all pieces are home the finished image is drawn in one go and the lists are not walked.
    if (!(st.gameState & kGameAllHome)) {
        if (st.puzzleOutlineShown && PuzzlePicture) {
            // The outline drawing takes its colour from a global, which is switched for the puzzle
            // outlines and put back before the pieces are drawn with their own colour.
            const uint32_t saved = PieceOutlinePixel;
            PieceOutlinePixel = st.puzzleOutlineColour;
            DrawAllOutlines(r, back, st.panOffsetX, st.panOffsetY);
            PieceOutlinePixel = saved;
        }
        // Handed over as a copy, so that r keeps its value for the selection band and the copy to
        // the screen below.
        win::RECT drawn = r;
        RedrawList(TableList, &drawn, back, PuzzlePicture.get());
    } else if (PuzzlePicture) {
        DrawHomeImage(r, back, *PuzzlePicture, st.panOffsetX, st.panOffsetY);
    }
    if (PuzzlePicture) PuzzlePicture->Unlock();
    back.Unlock();

    if (DragState.rubberBand && DragState.startLocation == kLocationTable) {
        const win::RECT& b = DragState.band;
        // The band can be dragged in any direction, so its corners are sorted first. Its right and
        // bottom are exclusive, while FrameClipped wants inclusive edges.
        FrameClipped(back, std::min(b.left, b.right), std::min(b.top, b.bottom),
                     std::max(b.left, b.right) - 1, std::max(b.top, b.bottom) - 1, r, st.selectionColour);
    }

    // Three ways out: enlarged into the zoom buffer and then copied 1:1, copied directly when
    // unzoomed, or stretched onto the display itself. The network badge is added after the
    // enlarging in each case, so it keeps its size at every zoom.
    if (!gPreferenceBlock.hardwareStretching && ZoomBuffer && z > 0) {
        StretchCopy(*ZoomBuffer, back, u, r, z);
        DrawNetworkHud(*ZoomBuffer);
        display.BlitRect(*ZoomBuffer, u, u);
    } else if (z == 0) {
        DrawNetworkHud(back);
        display.BlitRect(back, u, r);
    } else {
        StretchCopy(display, back, u, r, z);
        DrawNetworkHud(display);
    }
    Present();
}

void CQuilfenView::DrawTiledBackground() {
    DDDisplay& display = *TheDisplay();
    DDSurface& back = *BackBuffer;
    back.Fill(0, nullptr);
    DDSurface tile;
    const std::string path = JoinInstallPath(InstallFolder(), "gfx/tile.bmp");
    // A tile that cannot be loaded leaves the plain filled background. The size tests also keep
    // the loops below from standing still on a step of 0.
    if (tile.LoadBitmapFile(path.c_str()) && tile.Width() > 0 && tile.Height() > 0) {
        for (int y = 0; y < back.Height(); y += tile.Height())
            for (int x = 0; x < back.Width(); x += tile.Width())
                back.Blit(tile, x, y);
        // The tile's palette passes through the back buffer to the display, as the picture's does
        // in ChooseDisplayMode, or the indices would show wrong colours.
        if (tile.Depth() == 8) {
            back.CopyPaletteFrom(tile, FALSE);
            if (display.Depth() == 8) display.CopyPaletteFrom(back, FALSE);
        }
    }
    // The back buffer may be larger than the screen, for example 800 x 600 on a 640 x 480 mode;
    // the two rectangles then scale it to fit.
    display.BlitRect(back, win::RECT{0, 0, display.Width(), display.Height()},
                     win::RECT{0, 0, back.Width(), back.Height()});
    Present();
}

void CQuilfenView::DrawNetworkHud(DDSurface& surface) {
    // Read once, so the tests and the digits agree even if another thread changes the value
    // meanwhile.
    const int32_t value = NetworkBadgeValue.load();
    if (gPuzzleState.gameState != kGameSolved || value == -1) return;
    DDSurface badge;
    if (!badge.LoadBitmapResource(kBadgeBitmap)) return;
    // Keeps 10 pixels between the badge and the right edge of the play area.
    const int left = gPlayArea.width - (badge.Width() + 10);
    surface.Blit(badge, left, 10);
    if (value <= 0) return;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", int(value)); // its first two characters are drawn
    // A value of 7 gives the text 07, so bitmaps 357 and 364 are drawn at left + 24 and left + 52.
    // A digit that fails to load leaves its place empty.
    for (int i = 0; i < 2; ++i) {
        DDSurface digit;
        if (digit.LoadBitmapResource(kFirstDigitBitmap + (digits[i] - '0')))
            surface.Blit(digit, left + 24 + 28 * i, 49);
    }
}

// ---- Mouse and keys.

HitCode CQuilfenView::PrepareMouse(win::POINT& client, bool activate) {
    // Converts the point in place: after this call the handlers pass play-area coordinates on, not
    // client ones. Activation and focus bring the following key messages to this view.
    if (activate) {
        if (win::Window* top = GetTopLevel()) top->SetActiveWindow();
        SetFocus();
    }
    ClientToPlayArea(client);
    return HitTest(client.x, client.y);
}

void CQuilfenView::OnLButtonDown(win::UINT flags, win::POINT client) {
    Default();
    const HitCode hit = PrepareMouse(client, true);
    // With the find tool, pressing on a piece without Ctrl records the drag origin here, before
    // the shared handler sees the press.
    if (gPuzzleState.toolMode == kToolFind && HitHasPiece(hit) && !(flags & win::MK_CONTROL))
        DragState.origin = client;
    HandleButtonDown(this, hit, flags, client.x, client.y);
}

void CQuilfenView::OnLButtonUp(win::UINT flags, win::POINT client) {
    Default();
    const HitCode hit = PrepareMouse(client, true);
    HandleButtonUp(this, hit, flags, client.x, client.y);
}

void CQuilfenView::OnMouseMove(win::UINT flags, win::POINT client) {
    Default();
    // The hit test runs on every move, so gHitCode follows the cursor and names the view as soon
    // as the mouse has moved over it.
    const HitCode hit = PrepareMouse(client, true);
    HandleMouseMove(this, hit, flags, client.x, client.y);
}

void CQuilfenView::OnRButtonDown(win::UINT flags, win::POINT client) {
    Default();
    if (win::Window* top = GetTopLevel()) top->SetActiveWindow();
    SetFocus();
    ClientToPlayArea(client);
    // The origin is set for every right click, on a piece or not, before the menu handler runs.
    DragState.origin = client;
    const HitCode hit = HitTest(client.x, client.y);
    HandleContextMenu(this, hit, flags, client.x, client.y);
}

void CQuilfenView::OnLButtonDblClk(win::UINT flags, win::POINT client) {
    Default();
    // No activation needed: Windows sends the first button press as WM_LBUTTONDOWN, which has
    // already activated the view.
    const HitCode hit = PrepareMouse(client, false);
    HandleDoubleClick(this, hit, flags, client.x, client.y);
}

namespace {
// The cursor in play-area coordinates of the view, as the drag origin of a key, and its HitCode.
HitCode KeyPointHit(CQuilfenView& view) {
    // Key messages carry no position, so the cursor is asked for and converted from screen to
    // client to play-area coordinates.
    win::POINT p{};
    win::GetCursorPos(&p);
    view.ScreenToClient(&p);
    CQuilfenView::ClientToPlayArea(p);
    DragState.origin = p;
    // Without a picture no list is searched; the hit is the view with no piece, cut to its low 16
    // bits.
    if (!PuzzlePicture) return gHitCode = MakeViewHit(kHitNoPiece) & 0xFFFF;
    return CQuilfenView::HitTest(p.x, p.y);
}
constexpr win::UINT kKeyWasDown = 0x4000; // previous key state in the high word of lParam
} // namespace

void CQuilfenView::OnKeyDown(win::UINT key, win::UINT repeat, win::UINT flags) {
    Default();
    // Holding Ctrl down repeats the message; only the first one counts, so the repeats do not
    // reset the drag origin.
    if (key == win::VK_CONTROL && (flags & kKeyWasDown)) return;
    const HitCode hit = KeyPointHit(*this);
    // SendMessage returns after OnPieceNumber has finished, so its message box is closed before
    // the key goes on to the shared handler. It shows the piece that KeyPointHit has just stored.
    if (key == '8') SendMessage(win::WM_COMMAND, ID_PIECE_NUMBER, 0);
    HandleKeyDown(this, hit, key, repeat, flags);
}

void CQuilfenView::OnKeyUp(win::UINT key, win::UINT repeat, win::UINT flags) {
    Default();
    const HitCode hit = KeyPointHit(*this);
    HandleKeyUp(this, hit, key, repeat, flags);
}

win::LRESULT CQuilfenView::OnSetCursor(win::WPARAM w, win::LPARAM l) {
    win::HCURSOR cursor = 0;
    switch (gPuzzleState.toolMode) {
    case kToolZoom:
        // GetKeyState is negative while the key is held down, so Ctrl shows the zoom-out cursor.
        cursor = win::GetKeyState(win::VK_CONTROL) < 0 ? ZoomOutCursor : ZoomInCursor;
        break;
    case kToolArrange:
        cursor = ArrangeCursor;
        break;
    case kToolSolve:
        cursor = SolveCursor;
        break;
    case kToolFind:
        cursor = FindCursor;
        break;
    default:
        return Default();
    }
    win::SetCursor(cursor);
    // TRUE tells Windows that the cursor is set; passing the message on to Default would put the
    // class arrow back.
    return TRUE;
}

win::LRESULT CQuilfenView::OnSysCommand(win::WPARAM w, win::LPARAM l) {
    // Windows uses the low four bits of a system command for itself, so they are masked off before
    // comparing. Every command still goes to Default afterwards.
    switch (w & 0xFFF0) {
    case win::SC_NEXTWINDOW:
        win::MessageBox(this, "Next Window");
        break;
    case win::SC_PREVWINDOW:
        win::MessageBox(this, "Prev Window");
        break;
    case win::SC_TASKLIST:
        win::MessageBox(this, "Task List");
        break;
    default:
        break;
    }
    return Default();
}

// ---- Commands posted by other threads.

void CQuilfenView::OnIncomingMessages() {
    net::DispatchIncomingMessages(0);
}

void CQuilfenView::OnCheckCompletion() {
    CheckSolved();
}

void CQuilfenView::OnSortingBoxCommand(win::UINT id) {
    // The four box commands have consecutive numbers, so the difference is the box index from 0 to
    // 3.
    if (g_boxCommand) g_boxCommand(int(id - kSortingBoxCommand1));
}

void CQuilfenView::OnOverviewCommand() {
    Call(g_hooks.overviewCommand);
}

void CQuilfenView::OnPreviewCommand() {
    Call(g_hooks.previewCommand);
}

// The end of a song (or its interruption): the MIDI player goes on with the next one.
win::LRESULT CQuilfenView::OnMciNotify(win::WPARAM code, win::LPARAM) {
    EndOfSong(uint32_t(code));
    return 0;
}

void CQuilfenView::OnPaletteCommand() {
    Call(g_hooks.paletteCommand);
}

void CQuilfenView::OnSessionLost() {
    // The badge goes first and UpdateWindow paints at once, so the view is up to date before the
    // message box blocks this handler.
    NetworkBadgeValue = -1;
    Invalidate(TRUE);
    UpdateWindow();
    win::MessageBox(this, "The host has either ended the game, or you have lost your connection.",
                    "Game Over");
    Call(g_hooks.sessionLostDialogs);
    // Posted rather than called, so this handler returns before the game is ended. In any phase
    // other than playing nothing is ended.
    if (net::LocalPlayerData.phase == net::kPhasePlaying) PostMessage(win::WM_COMMAND, ID_EXIT_GAME, 0);
}

// ---- Menu and palette commands.

void CQuilfenView::OnCenter() {
    const uint32_t z = ZoomShift();
    // Half of what the zoom hides: for a width of 800 at shift 1, (800 - 400) / 2 = 200.
    const int32_t cx = (gPlayArea.width - (gPlayArea.width >> z)) / 2;
    const int32_t cy = (gPlayArea.height - (gPlayArea.height >> z)) / 2;
    GetInputEnvironment().PlaySound(SoundId::Center);
    // PanPlayArea subtracts its arguments, so the present offset cancels out and the new one is
    // -cx, -cy wherever the table was, unless a limit cuts the move short.
    if (PanPlayArea(gPuzzleState.panOffsetX + cx, gPuzzleState.panOffsetY + cy)) {
        // A drag in progress stays under the cursor.
        win::POINT p{};
        win::GetCursorPos(&p);
        ScreenToClient(&p);
        ClientToPlayArea(p);
        const HitCode hit = HitTest(p.x, p.y);
        HandleMouseMove(this, hit, 0, p.x, p.y);
    }
    Invalidate(TRUE);
}

void CQuilfenView::OnPuzzleOutline() {
    gPuzzleState.puzzleOutlineShown = gPuzzleState.puzzleOutlineShown ? 0 : 1;
    SetPuzzleModified(TRUE);
    Invalidate(TRUE);
}

void CQuilfenView::OnPieceOutlines() {
    // Kept with the preferences and not with the puzzle, unlike the puzzle outline above.
    gPreferenceBlock.pieceOutlines = gPreferenceBlock.pieceOutlines ? 0 : 1;
    SetPuzzleModified(TRUE);
    Invalidate(TRUE);
}

void CQuilfenView::OnZoomCommand(win::UINT id) {
    // Turns the factor into a shift count, as zoom is stored as a power of two: x8 becomes 3.
    switch (id) {
    case ID_ZOOM_X1:
        SetZoom(0, TRUE);
        break;
    case ID_ZOOM_X2:
        SetZoom(1, TRUE);
        break;
    case ID_ZOOM_X4:
        SetZoom(2, TRUE);
        break;
    case ID_ZOOM_X8:
        SetZoom(3, TRUE);
        break;
    default: // 32789 is no zoom command
        break;
    }
}

void CQuilfenView::OnColourCommand(win::UINT id) {
    // Tested directly, since Call only takes hooks without arguments.
    if (g_hooks.colourCommand) g_hooks.colourCommand(id);
}

void CQuilfenView::OnAbout() {
    if (g_hooks.aboutCommand) g_hooks.aboutCommand(this);
}

void CQuilfenView::OnSoundOptions() {
    if (g_hooks.soundOptionsCommand) g_hooks.soundOptionsCommand(this);
}

void CQuilfenView::OnMidiOptions() {
    if (g_hooks.midiOptionsCommand) g_hooks.midiOptionsCommand(this);
}

void CQuilfenView::OnToolDialogCommand(win::UINT id) {
    if (g_hooks.toolDialogCommand) g_hooks.toolDialogCommand(this, id);
}

void CQuilfenView::OnRecut() {
    if (g_hooks.recutCommand) g_hooks.recutCommand(this);
}

namespace {
// The sorting box that the current HitCode names, or null for the view (or a box without a window).
uint32_t HitBox(bool& isBox) {
    isBox = shell::HitIsSortingBox(shell::gHitCode) && shell::HitBoxIndex(shell::gHitCode) < 4;
    // The 0 returned for the view is also a real box index, so callers must go by isBox.
    return isBox ? shell::HitBoxIndex(shell::gHitCode) : 0;
}
} // namespace

// Clears every selection first, the table's and those of all boxes, and then selects everything in
// the one list that gHitCode names. Selected pieces are therefore never left behind in another
// window.
void CQuilfenView::OnSelectAll() {
    bool isBox = false;
    const uint32_t box = HitBox(isBox);
    auto& env = GetInputEnvironment();
    {
        win::NamedLockGuard lock(win::PieceMutex());
        if (TableList) {
            win::RECT changed{};
            if (DeselectAll(TableList, &changed) > 0) {
                // Only deselected table pieces are announced through the input environment;
                // changes in the boxes stay local.
                env.SendUnselectPieces(TableList, -1);
                // The changed area needs its own repaint only when a box is the target; otherwise
                // the whole view is invalidated at the end.
                if (isBox) {
                    RectToClient(this, changed);
                    InvalidateRect(&changed, FALSE);
                }
            }
        }
        for (uint32_t i = 0; i < 4; ++i) {
            if (!SortingBoxList[i]) continue;
            win::RECT changed{};
            if (DeselectAll(SortingBoxList[i], &changed) <= 0) continue;
            // The target box is skipped for the same reason: its window is redrawn completely
            // below.
            if (isBox && i == box) continue;
            if (SortingBoxView* b = GetSortingBoxView(i)) {
                b->PlayAreaRectToClient(changed);
                b->BoxWindow()->InvalidateRect(&changed, FALSE);
            }
        }
    }
    if (isBox) {
        if (!SortingBoxList[box]) return;
        {
            win::NamedLockGuard lock(win::PieceMutex());
            // A box is selected directly under the lock, whereas the table goes through a
            // selection request after the lock has been released.
            SelectAll(SortingBoxList[box], nullptr);
        }
        if (SortingBoxView* b = GetSortingBoxView(box)) b->BoxWindow()->Invalidate(FALSE);
        SetPuzzleModified(TRUE);
        return;
    }
    if (!TableList) return;
    // The picture and far around it, and at least the whole table.
    const int32_t pw = gPuzzleState.pictureWidth, ph = gPuzzleState.pictureHeight;
    // A 640 x 480 picture gives -3840 to 3840 across and -2880 to 2880 down. The limits below
    // widen this to the whole table when the picture is small or its size is 0.
    win::RECT all{-6 * pw, -6 * ph, 6 * pw, 6 * ph};
    all.left = std::min<int32_t>(all.left, 0);
    all.top = std::min<int32_t>(all.top, 0);
    all.right = std::max<int32_t>(all.right, gPlayArea.width);
    all.bottom = std::max<int32_t>(all.bottom, gPlayArea.height);
    env.RequestSelectionInRect(TableList, all);
    Invalidate(FALSE);
    SetPuzzleModified(TRUE);
}

void CQuilfenView::OnArrange() {
    bool isBox = false;
    const uint32_t box = HitBox(isBox);
    if (isBox) {
        SortingBoxView* b = GetSortingBoxView(box);
        if (!b || !SortingBoxList[box]) return;
        // For a box, the area is what its window shows at its present zoom; for the table it is
        // the whole play area, whatever the zoom.
        win::RECT area = b->BoxWindow()->ClientRect();
        b->ClientRectToPlayArea(area);
        {
            win::NamedLockGuard lock(win::PieceMutex());
            ArrangeList(SortingBoxList[box], &area, 1);
        }
        // The pieces now lie in the visible area, so the scroll position starts again at 0. The
        // scroll bars are updated after that, as they would otherwise show the old position.
        gPuzzleState.boxScrollX[box] = 0;
        gPuzzleState.boxScrollY[box] = 0;
        b->UpdateScrollBars();
        b->BoxWindow()->Invalidate(FALSE);
    } else {
        if (!TableList) return;
        win::RECT area{0, 0, gPlayArea.width, gPlayArea.height};
        {
            win::NamedLockGuard lock(win::PieceMutex());
            ArrangeList(TableList, &area, 0);
        }
        Invalidate(FALSE);
    }
    if (g_hooks.tableMoved) g_hooks.tableMoved();
    SetPuzzleModified(TRUE);
}

void CQuilfenView::OnSolveSelected() {
    bool isBox = false;
    const uint32_t box = HitBox(isBox);
    PieceList* list = isBox ? SortingBoxList[box] : TableList;
    if (!list) return;
    // Solving is asked for through the input environment and not carried out on the list here. The
    // view is repainted for a box as well, and the box's own window in addition.
    GetInputEnvironment().RequestSolveSelected(list);
    Invalidate(FALSE);
    if (isBox)
        if (SortingBoxView* b = GetSortingBoxView(box)) b->BoxWindow()->Invalidate(FALSE);
    SetPuzzleModified(TRUE);
}

void CQuilfenView::OnRotatedPieces() {
    // Stored in the puzzle and in the preferences, so both agree on the setting.
    const uint32_t on = gPuzzleState.rotatedPieces ? 0 : 1;
    gPuzzleState.rotatedPieces = on;
    gPreferenceBlock.rotatedPieces = on;
    {
        win::NamedLockGuard lock(win::PieceMutex());
        // The solved list is left out, so finished pieces are not turned.
        PieceList* lists[] = {TableList, SortingBoxList[0], SortingBoxList[1], SortingBoxList[2],
                              SortingBoxList[3]};
        for (PieceList* list : lists) {
            if (!list || !PieceArray) continue;
            for (PieceGroup* g = list->head; g; g = g->next) {
                if (!g->first) continue;
                // A group turns as a whole around its first piece. The index is checked because it
                // is used on the record array below.
                const int32_t pivot = int32_t(g->first->piece);
                if (pivot < 0 || pivot >= PieceArray->count) continue;
                if (on) {
                    // The low two bits give 0 to 3 quarter turns, so some groups stay as they are.
                    for (int turns = win::Random() & 3; turns > 0; --turns)
                        RotateGroup(list, pivot, +1);
                } else {
                    // Four quarter turns at most: a bad rotation value cannot keep this turning.
                    for (int i = 0; i < 4 && PieceArray->records[size_t(pivot)].rotation != 0; ++i)
                        RotateGroup(list, pivot, -1);
                }
            }
        }
    }
    Invalidate(FALSE);
    for (uint32_t i = 0; i < 4; ++i)
        if (SortingBoxView* b = GetSortingBoxView(i)) b->BoxWindow()->Invalidate(FALSE);
}

void CQuilfenView::OnPieceInfo() {
    const uint32_t piece = HitPiece(gHitCode);
    // gHitCode keeps whatever the last hit test stored, so the number is checked against the
    // present piece count before it is used as an index.
    if (piece == kHitNoPiece || !PieceArray || int32_t(piece) >= PieceArray->count) return;
    const int32_t p = int32_t(piece);
    win::RECT r{};
    const char* groupText = "None";
    int32_t groupId = -1;
    {
        // Held only while the piece data is read; the message box comes after the release, so it
        // does not keep other users of the pieces waiting.
        win::NamedLockGuard lock(win::PieceMutex());
        GetPieceRect(nullptr, p, &r, 0);
        // Only the table and the solved list are searched: a piece in a sorting box is reported as
        // None with group number -1.
        if (PieceGroup* g = FindGroup(TableList, p)) {
            groupText = "Main";
            groupId = int32_t(g->id);
        } else if (PieceGroup* g = FindGroup(SolvedList, p)) {
            groupText = "Finished";
            groupId = int32_t(g->id);
        }
    }
    int32_t x = r.left, y = r.top;
    // Converts only the position; width and height in the text still come from the unchanged
    // rectangle.
    PlayAreaToPictureXY(x, y);
    char text[256];
    std::snprintf(text, sizeof text,
                  "Piece #:%d\nX: %d Y: %d\nWidth: %d Height: %d\nGroup: %s\nGroup Number: %d", p, x, y,
                  r.right - r.left, r.bottom - r.top, groupText, groupId);
    win::MessageBox(this, text, nullptr, win::MB_OK);
}

void CQuilfenView::OnPieceNumber() {
    char text[64];
    // The number is only printed and never used as an index, so it needs no range check.
    std::snprintf(text, sizeof text, "Piece number: %ld", long(HitPiece(gHitCode)));
    win::MessageBox(this, text);
}

void CQuilfenView::OnMinimize() {
    Call(g_hooks.minimizeCommand);
    if (DDDisplay* display = TheDisplay()) display->RestoreScreenMode();
    // Remembered for RestoreAfterMinimize, which makes the display active again at the next paint.
    // It is set before the window is minimized, so the first paint after coming back finds it.
    RestorePending = 1;
    if (win::Window* frame = GetParent()) frame->ShowWindow(win::SW_MINIMIZE);
}

void CQuilfenView::OnExitGame() {
    Call(g_hooks.exitCommand);
}

void CQuilfenView::OnVideoOptions() {
    if (g_hooks.videoOptionsCommand) g_hooks.videoOptionsCommand(this);
}

void CQuilfenView::OnCdOptions() {
    if (g_hooks.cdOptionsCommand) g_hooks.cdOptionsCommand(this);
}
