/*
 * Runs a small floating window of self-drawn buttons, with a menu bar, that stays tied to the
 * puzzle view. Clicks and menu choices meet in OnButtonCommand, which sets a tool, calls a hook or
 * passes the command to the view. Mouse moves, releases and keys over the palette are converted to
 * the view's play area and given to the shared input handlers, so a drag carries on across it.
 * Button faces are computed from gPuzzleState, so a change of tool or game state needs EnableTools
 * or RepaintButtons. ToolPalette points to the current palette, which deletes itself once its
 * window is gone.
 */
#include "shell/CToolPalette.h"

#include <algorithm>

#include "net/DeliveryFunctions.h"
#include "net/PieceStateTable.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "pictures/MoviePicture.h"
#include "platform/dplay/dplay.h"
#include "platform/win/dialog_template.h"
#include "platform/win/menu.h"
#include "platform/win/named_lock.h"
#include "platform/win/native_ui.h"
#include "platform/win/screen.h"
#include "platform/win/window_system.h"
#include "shell/InputBinding.h"
#include "shell/InputEnvironment.h"
#include "shell/PieceWindowInput.h"
#include "shell/PieceWindowInputInternal.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace shell {

using namespace palette;

// The order of the rows is the layout: entry i goes to column i % 2 and row i / 2, so Solve, at
// index 5, sits in the right column of the third row. The last field is the tool the button
// selects, or -1 for a plain command; FaceState and OnButtonCommand both branch on its sign.
const std::array<PaletteButtonInfo, kPaletteButtonCount> kPaletteButtons = {{
    {ID_NEW_PUZZLE, "New", "Create a new puzzle", 212, 276, 262, -1},
    {ID_EXIT, "Exit", "Exit Varnacle", 209, 259, 258, -1},
    {IDC_ARROW_TOOL, "Arrow", "Normal Selection Tool (ESC)", 203, 221, 249, kToolArrow},
    {IDC_COLORS, "Colors", "Change Colors", 208, 246, 269, -1},
    {IDC_ARRANGE_TOOL, "Arrange", "Arrange Tool (A)", 219, 224, 248, kToolArrange},
    {IDC_SOLVE_TOOL, "Solve", "Solve Tool (S)", 217, 223, 267, kToolSolve},
    {IDC_ZOOM_TOOL, "Zoom", "Zoom Tool (Z)", 202, 220, 257, kToolZoom},
    {IDC_HIDE, "Hide", "Hide/View all open windows", 211, 270, 261, -1},
    {ID_FIND_TOOL, "Find", "Find Tool (F)", 210, 222, 260, kToolFind},
    {ID_UNDO, "Undo", "Undo (BACKSPACE)", 218, 271, 268, -1},
    {ID_PUZZLE_OUTLINE, "PzO", "View/Hide Puzzle Outline", 216, 275, 266, -1},
    {ID_PIECE_OUTLINES, "PcO", "View/Hide Piece Outlines", 214, 273, 264, -1},
    {ID_VIEW_OVERVIEW, "Over", "Open/Close Overview (O)", 213, 272, 263, -1},
    {ID_VIEW_PREVIEW, "Pre", "Open/Close Preview (P)", 215, 274, 265, -1},
    {ID_SORTING_BOX1, "Box1", "Open/Close Sorting Box 1 (1)", 204, 251, 250, -1},
    {ID_SORTING_BOX1 + 1, "Box2", "Open/Close Sorting Box 2 (2)", 205, 247, 256, -1},
    {ID_SORTING_BOX1 + 2, "Box3", "Open/Close Sorting Box 3 (3)", 206, 254, 253, -1},
    {ID_SORTING_BOX4, "Box4", "Open/Close Sorting Box 4 (4)", 207, 252, 255, -1},
}};

// Set by CreateToolPalette once the window exists and cleared in PostNcDestroy, but only by the
// palette it still points to. Callers also check IsWindow before using it.
CToolPaletteDlg* ToolPalette = nullptr;
// Zero silences both the opening sound in the constructor and the closing sound in PostNcDestroy;
// RecreateToolPaletteSilently uses this.
uint32_t PaletteSoundsFlag = 1;
// Tells OnCancel that the cancel comes from the close box. OnClose sets it and OnCancel clears it
// again.
uint32_t PaletteCloseRequested = 0;

namespace {

// Any hook may be empty: each use tests it first and falls back to a default path, or skips the
// step.
ToolPaletteHooks g_hooks;

// CreatePalette and OnInitDialog both size the frame from this style, so the two results agree.
// The window itself is created with WS_VISIBLE masked out and shown later.
constexpr win::DWORD kPaletteStyle =
    win::WS_POPUP | win::WS_VISIBLE | win::WS_CAPTION | win::WS_SYSMENU | win::WS_CLIPSIBLINGS;
constexpr win::DWORD kPaletteExStyle = win::WS_EX_DLGMODALFRAME;

// ---- Button faces, drawn in the colours of the standard palette.
namespace col {
constexpr uint32_t kBlack = 0x000000, kMaroon = 0x800000, kGreen = 0x008000, kNavy = 0x000080;
constexpr uint32_t kTeal = 0x008080, kSilver = 0xC0C0C0, kGray = 0x808080, kRed = 0xFF0000;
constexpr uint32_t kLime = 0x00FF00, kYellow = 0xFFFF00, kBlue = 0x0000FF, kFuchsia = 0xFF00FF;
constexpr uint32_t kAqua = 0x00FFFF, kWhite = 0xFFFFFF, kOlive = 0x808000;
} // namespace col

// A square pixel buffer, stored row by row as 0xRRGGBB, that starts out silver. RawFill draws at
// exact cell coordinates, while Fill and Frame apply the glyph's offset and the greyed look.
struct Face {
    std::vector<uint32_t> px = std::vector<uint32_t>(kPaletteCell * kPaletteCell, col::kSilver);
    int dx = 0, dy = 0;  // the glyph's offset (pressed faces sink by one pixel)
    bool greyed = false; // disabled faces draw the glyph in grey with a white shadow
    // Pixels outside the cell are dropped, so a glyph shifted by dx, dy or by its shadow cannot
    // write past the buffer.
    void Put(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < kPaletteCell && y < kPaletteCell) px[size_t(y) * kPaletteCell + x] = c;
    }
    void RawFill(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Put(x, y, c);
    }
    // A glyph rectangle (x1, y1 exclusive).
    void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
        // The white shadow goes down first, one pixel right and down, and the grey copy then
        // covers all but its right and bottom rim. The colour c is ignored here, so every part of
        // a disabled glyph turns grey.
        if (greyed) {
            RawFill(x0 + dx + 1, y0 + dy + 1, x1 + dx + 1, y1 + dy + 1, col::kWhite);
            RawFill(x0 + dx, y0 + dy, x1 + dx, y1 + dy, col::kGray);
        } else {
            RawFill(x0 + dx, y0 + dy, x1 + dx, y1 + dy, c);
        }
    }
    // Draws the four edges inside the rectangle through Fill, so the offset is applied once and a
    // greyed frame gets its shadow too.
    void Frame(int x0, int y0, int x1, int y1, uint32_t c) {
        Fill(x0, y0, x1, y0 + 1, c);
        Fill(x0, y1 - 1, x1, y1, c);
        Fill(x0, y0, x0 + 1, y1, c);
        Fill(x1 - 1, y0, x1, y1, c);
    }
};

// Uses RawFill so that the border neither sinks nor turns grey with the glyph. A pressed button
// swaps the light and dark edges. The black right and bottom edges come after the light ones and
// so own the corners they share.
void DrawBevel(Face& f, bool down) {
    const uint32_t light = down ? col::kGray : col::kWhite;
    const uint32_t dark = down ? col::kWhite : col::kGray;
    f.RawFill(0, 0, kPaletteCell, 1, light);
    f.RawFill(0, 0, 1, kPaletteCell, light);
    f.RawFill(0, kPaletteCell - 1, kPaletteCell, kPaletteCell, col::kBlack);
    f.RawFill(kPaletteCell - 1, 0, kPaletteCell, kPaletteCell, col::kBlack);
    f.RawFill(1, kPaletteCell - 2, kPaletteCell - 1, kPaletteCell - 1, dark);
    f.RawFill(kPaletteCell - 2, 1, kPaletteCell - 1, kPaletteCell - 1, dark);
}

void DrawArrow(Face& f, uint32_t c) {
    // The head is a widening triangle with a straight left side: row 0 covers only x = 10, and row
    // 11 runs from 10 to 17, since 11 + 11 * 2 / 3 is 18, exclusive.
    for (int i = 0; i < 12; ++i)
        f.Fill(10, 6 + i, 11 + i * 2 / 3, 7 + i, c);
    f.Fill(13, 17, 16, 25, c);
}

// The glass fills just the inside of the frame, x 8 to 17 and y 7 to 16. The handle is seven
// overlapping 3 by 2 blocks, each one pixel further right and down.
void DrawMagnifier(Face& f, uint32_t glass) {
    f.Frame(7, 6, 19, 18, col::kBlack);
    f.Fill(8, 7, 18, 17, glass);
    for (int i = 0; i < 7; ++i)
        f.Fill(18 + i, 17 + i, 21 + i, 19 + i, col::kMaroon);
}

void DrawBox(Face& f, int number) {
    f.Fill(6, 10, 26, 25, col::kOlive);
    f.Frame(6, 10, 26, 25, col::kBlack);
    f.Fill(4, 7, 28, 11, col::kYellow);
    f.Frame(4, 7, 28, 11, col::kBlack);
    // One white square per box number, four pixels apart. The fourth covers x 21 to 23, which
    // still lies inside the box's right edge at 25.
    for (int i = 0; i < number; ++i)
        f.Fill(9 + i * 4, 16, 12 + i * 4, 19, col::kWhite);
}

// Coordinates are fixed pixels within the cell and later fills paint over earlier ones, so the
// order of the calls matters. An id without a glyph leaves just the bevel.
void DrawGlyph(Face& f, win::UINT id) {
    switch (id) {
    case ID_NEW_PUZZLE: // a blank page with a folded corner
        f.Fill(9, 5, 21, 27, col::kWhite);
        f.Frame(9, 5, 24, 27, col::kBlack);
        f.Fill(21, 5, 24, 8, col::kSilver);
        f.Fill(20, 5, 21, 9, col::kBlack);
        f.Fill(20, 8, 24, 9, col::kBlack);
        // Whitens the strip below the fold, which the first fill left silver, and stops short of
        // the frame's right and bottom edges.
        f.Fill(21, 9, 23, 26, col::kWhite);
        break;
    case ID_EXIT: // a door with a red sign
        f.Fill(9, 5, 23, 27, col::kMaroon);
        f.Frame(9, 5, 23, 27, col::kBlack);
        f.Fill(19, 15, 21, 17, col::kYellow);
        f.Fill(12, 9, 20, 12, col::kRed);
        break;
    case IDC_ARROW_TOOL:
        DrawArrow(f, col::kBlack);
        break;
    case IDC_COLORS: // four paint squares
        f.Fill(6, 6, 15, 15, col::kRed);
        f.Fill(17, 6, 26, 15, col::kLime);
        f.Fill(6, 17, 15, 26, col::kBlue);
        f.Fill(17, 17, 26, 26, col::kYellow);
        break;
    case IDC_ARRANGE_TOOL: // pieces in rows
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                f.Fill(6 + c * 7, 6 + r * 7, 11 + c * 7, 11 + r * 7, col::kNavy);
        break;
    case IDC_SOLVE_TOOL: // a tick
        // The short stroke ends at i = 5 with a block at x 11 to 13, y 19 to 21. The long stroke
        // starts one pixel to the right at the same height, so the two join.
        for (int i = 0; i < 6; ++i)
            f.Fill(6 + i, 14 + i, 9 + i, 17 + i, col::kGreen);
        for (int i = 0; i < 14; ++i)
            f.Fill(12 + i, 19 - i, 15 + i, 22 - i, col::kGreen);
        break;
    case IDC_ZOOM_TOOL:
        DrawMagnifier(f, col::kAqua);
        break;
    case IDC_HIDE: // two windows, one behind the other
        f.Fill(5, 6, 19, 18, col::kWhite);
        f.Frame(5, 6, 19, 18, col::kBlack);
        f.Fill(5, 6, 19, 9, col::kNavy);
        f.Fill(12, 13, 27, 26, col::kWhite);
        f.Frame(12, 13, 27, 26, col::kBlack);
        f.Fill(12, 13, 27, 16, col::kNavy);
        break;
    case ID_FIND_TOOL:
        DrawMagnifier(f, col::kWhite);
        f.Fill(11, 10, 15, 12, col::kRed);
        f.Fill(11, 12, 15, 14, col::kRed);
        break;
    case ID_UNDO: // a curved arrow back to the left
        f.Fill(10, 10, 24, 13, col::kNavy);
        f.Fill(22, 10, 25, 22, col::kNavy);
        f.Fill(14, 19, 24, 22, col::kNavy);
        // The arrow head grows from one pixel tall at x = 6 to nine tall at x = 10 (y 7 to 15),
        // where it meets the shaft.
        for (int i = 0; i < 5; ++i)
            f.Fill(6 + i, 11 - i, 7 + i, 12 + i, col::kNavy);
        break;
    case ID_PUZZLE_OUTLINE: // the picture frame
        f.Frame(5, 7, 27, 25, col::kRed);
        f.Frame(6, 8, 26, 24, col::kRed);
        break;
    case ID_PIECE_OUTLINES: // a piece with its bevel
        f.Fill(8, 8, 24, 24, col::kTeal);
        f.Fill(8, 8, 24, 10, col::kWhite);
        f.Fill(8, 8, 10, 24, col::kWhite);
        f.Fill(8, 22, 24, 24, col::kBlack);
        f.Fill(22, 8, 24, 24, col::kBlack);
        f.Fill(14, 4, 18, 8, col::kTeal);
        break;
    case ID_VIEW_OVERVIEW: // a small map with the visible part marked
        f.Fill(5, 7, 27, 25, col::kGreen);
        f.Frame(5, 7, 27, 25, col::kBlack);
        f.Frame(12, 12, 21, 20, col::kYellow);
        break;
    case ID_VIEW_PREVIEW: // a framed picture
        f.Fill(5, 7, 27, 25, col::kAqua);
        f.Fill(5, 19, 27, 25, col::kGreen);
        f.Fill(19, 10, 23, 14, col::kYellow);
        f.Frame(5, 7, 27, 25, col::kMaroon);
        break;
    default:
        // Relies on the four box ids being consecutive: ID_SORTING_BOX1 + 2 gives the number 3 and
        // draws three squares. OnButtonCommand tests the same range.
        if (id >= ID_SORTING_BOX1 && id <= ID_SORTING_BOX4) DrawBox(f, int(id - ID_SORTING_BOX1) + 1);
        break;
    }
}

// ---- Coordinates of the view.
win::POINT ScreenToViewPlayArea(win::Window* view, win::POINT p) {
    // Works on its own copy of the point. Without a live view the point stays in screen
    // coordinates before it goes to PointToPlayArea.
    if (view && view->IsWindow()) view->ScreenToClient(&p);
    GetInputEnvironment().PointToPlayArea(view, p);
    return p;
}

bool InSession() {
    return GetInputEnvironment().SessionOpen();
}

} // namespace

// True only on the host, or when playing alone, while some occupied slot reports the synchronising
// phase. OnExit uses it to hold back leaving the game when no hook replaces it.
bool HostHasPlayersStillJoining() {
    if (!net::SessionOpen.load()) return false;
    // The object goes under DPMutex when the session ends.
    std::lock_guard<win::NamedMutex> lock(win::DPMutex());
    // The lock stays held to the end of the scan, because every GetPlayerData call below goes
    // through the session pointer.
    if (!net::IsHostOrAlone()) return false;
    dplay::Session* session = net::DirectPlayObject();
    if (!session) return false;
    for (const net::PlayerSlot& slot : net::PlayerSlotTable) {
        if (!slot.flags.load()) continue;
        std::vector<uint8_t> bytes;
        net::PlayerData data;
        // A player whose data can't be fetched or decoded counts as not joining, so one unreadable
        // slot does not block the exit.
        if (!dplay::Failed(session->GetPlayerData(slot.dpid.load(), bytes)) &&
            net::DeserializePlayerData(bytes, data) && data.phase == net::kPhaseSynchronising)
            return true;
    }
    return false;
}

// Replaces the whole set: a hook left empty in the new one falls back to the default path. To
// change a single hook, go through GetToolPaletteHooks.
void SetToolPaletteHooks(ToolPaletteHooks hooks) {
    g_hooks = std::move(hooks);
}
ToolPaletteHooks& GetToolPaletteHooks() {
    return g_hooks;
}

// Takes 0 for raised, 1 for pressed and 2 for disabled, the values FaceState returns, and gives
// back kPaletteCell rows of kPaletteCell colours. The face is drawn afresh on each call.
std::vector<uint32_t> PaletteButtonFace(const PaletteButtonInfo& info, int face) {
    Face f;
    DrawBevel(f, face == 1);
    // Set before DrawGlyph so that the picture sinks by one pixel with the pressed bevel.
    if (face == 1) f.dx = f.dy = 1;
    f.greyed = face == 2;
    DrawGlyph(f, info.id);
    return std::move(f.px);
}

// May be called repeatedly: each template is registered only if its id isn't found yet. Both
// InstallToolPalette and CreatePalette call it, so a palette can be created without the install
// step.
void RegisterToolPaletteResources() {
    using Item = win::MenuTemplateItem;
    if (!win::FindDialogTemplate(kPaletteTemplateId)) {
        win::DialogTemplate t;
        t.id = kPaletteTemplateId;
        t.caption = "";
        t.cx = kPaletteClientWidth;
        t.cy = kPaletteClientHeight;
        t.centred = false;
        // The positions follow the same two-column rule as OnInitDialog, which places the real
        // buttons from the table and takes only their text from this template. Change both
        // together.
        for (size_t i = 0; i < kPaletteButtons.size(); ++i) {
            const PaletteButtonInfo& b = kPaletteButtons[i];
            t.controls.push_back(win::DialogControl{int(b.id), win::ControlKind::OwnerDraw, b.text,
                                                    int(i % 2) * kPaletteCell, int(i / 2) * kPaletteCell,
                                                    kPaletteCell, kPaletteCell, 0});
        }
        win::RegisterDialogTemplate(std::move(t));
    }
    if (!win::LoadMenu(kPaletteMenuId)) {
        const Item sep("", 0, win::MF_SEPARATOR);
        // OnInitMenu fetches the first popup by position 0 and looks for the recent-file
        // placeholder in it, so this popup has to stay first.
        win::RegisterMenuTemplate(
            kPaletteMenuId,
            {Item("&Menu", 0, win::MF_POPUP,
                  {Item("&New", ID_NEW_PUZZLE), Item("&Open...", ID_FILE_OPEN), Item("&Save", ID_FILE_SAVE),
                   Item("Save &As...", ID_FILE_SAVE_AS), sep, Item("Recent File", ID_FILE_MRU_PLACEHOLDER),
                   sep, Item("Center", ID_CENTER), Item("Recut Puzzle", ID_RECUT_PUZZLE), sep,
                   Item("Save Puzzle as Wallpaper", ID_SAVE_WALLPAPER),
                   Item("Rotated Pieces", ID_ROTATED_PIECES), sep, Item("Sound Options", ID_SOUND_OPTIONS),
                   Item("CD Music Options", ID_CD_OPTIONS), Item("Midi Music Options", ID_MIDI_OPTIONS),
                   Item("Video Options", ID_VIDEO_OPTIONS)}),
             Item("&Help", 0, win::MF_POPUP,
                  {Item("Help Topics", ID_HELP), Item("&About Quilfen...", ID_APP_ABOUT),
                   Item("E&xit", ID_EXIT)})});
    }
    // The items sit inside one outer popup because OnColors tracks submenu 0 of the loaded menu,
    // not the menu itself.
    if (!win::LoadMenu(kColourMenuId)) {
        win::RegisterMenuTemplate(kColourMenuId, {Item("Colors", 0, win::MF_POPUP,
                                                       {Item("Background", ID_COLOR_BACKGROUND),
                                                        Item("Piece Outline", ID_COLOR_PIECE_OUTLINE),
                                                        Item("Puzzle Outline", ID_COLOR_PUZZLE_OUTLINE),
                                                        Item("Selection Rectangle", ID_COLOR_SELECTION),
                                                        Item("Restore Default", ID_COLOR_DEFAULT)})});
    }
}

// ---------------------------------------------------------------------------------------------
// CPaletteButton

WIN_BEGIN_MESSAGE_MAP(CPaletteButton, win::Window)
    .OnPaint(&CPaletteButton::OnPaint)
    .On(win::WM_ERASEBKGND, &CPaletteButton::OnEraseBackground)
    .OnMouse(win::WM_MOUSEMOVE, &CPaletteButton::OnMouseMove)
    .OnMouse(win::WM_LBUTTONDOWN, &CPaletteButton::OnLButtonDown)
    .OnMouse(win::WM_LBUTTONDBLCLK, &CPaletteButton::OnLButtonDown)
    .OnMouse(win::WM_LBUTTONUP, &CPaletteButton::OnLButtonUp)
    .OnMouse(win::WM_NCMOUSEMOVE, &CPaletteButton::OnNcMouseMove)
    .OnMouse(win::WM_NCLBUTTONUP, &CPaletteButton::OnNcLButtonUp)
    .On(win::WM_QUERYNEWPALETTE, &CPaletteButton::OnQueryNewPalette)
    .On(win::WM_CAPTURECHANGED, &CPaletteButton::OnCaptureChanged) WIN_END_MESSAGE_MAP()

        int CPaletteButton::FaceState() const {
    // Disabled comes before everything else: a tool button that is switched off draws greyed even
    // while its tool is the current one.
    if (!IsWindowEnabled()) return 2;
    // A tool button shows the current tool, whatever the mouse does.
    if (info_.tool >= 0) return gPuzzleState.toolMode == uint32_t(info_.tool) ? 1 : 0;
    // Reached only by command buttons, whose tool is -1. They look down from the press until the
    // release or the loss of the capture.
    return pressed_ ? 1 : 0;
}

void CPaletteButton::OnPaint() {
    win::PaintDC dc(this);
    const std::vector<uint32_t> face = PaletteButtonFace(info_, FaceState());
    const win::RECT client = ClientRect();
    // A MemoryScreen takes whole rows of pixels directly. Direct writes are not clipped for us, so
    // the visible region has to be walked by hand.
    auto* screen = dynamic_cast<win::MemoryScreen*>(win::GetScreen());
    if (screen) {
        // Straight into the composed screen, cut to what is visible of the button.
        const win::Region visible = win::GetVisibleRegion(this, true);
        win::RECT origin = client;
        ClientToScreen(&origin);
        for (const win::RECT& r : visible.Rects()) {
            // Cuts the rectangle at the right edge of the face. With the button at x = 100 and a
            // visible piece from 110 to 120 inside the cell, w is 10 and the copy starts at column
            // 10 of each face row.
            const int w = std::min(r.right, origin.left + kPaletteCell) - r.left;
            for (int y = r.top; y < r.bottom && y - origin.top < kPaletteCell; ++y) {
                if (w <= 0 || r.left - origin.left >= kPaletteCell) break;
                screen->Blit(r.left, y, &face[size_t(y - origin.top) * kPaletteCell + (r.left - origin.left)],
                             kPaletteCell, w, 1);
            }
        }
        // Presented once, after all the pieces are in, over the rectangle that bounds them. A
        // fully covered button presents nothing.
        if (!visible.IsEmpty()) screen->Present(visible.Bounds());
        return;
    }
    // Any other screen: runs of one colour.
    for (int y = 0; y < kPaletteCell && y < client.bottom; ++y) {
        // Neighbouring pixels of one colour share a single fill: a row of three silver and then
        // two black pixels costs two calls instead of five.
        int x = 0;
        while (x < kPaletteCell) {
            const uint32_t c = face[size_t(y) * kPaletteCell + x];
            int end = x + 1;
            while (end < kPaletteCell && face[size_t(y) * kPaletteCell + end] == c)
                ++end;
            // The face holds 0xRRGGBB while RGB takes red, green and blue separately, so 0x800000
            // is passed as 128, 0, 0.
            win::FillClientRect(this, win::RECT{x, y, end, y + 1},
                                win::RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
            x = end;
        }
    }
}

void CPaletteButton::OnMouseMove(win::UINT flags, win::POINT client) {
    Default();
    // Moving the pointer over a button is enough to give it the keyboard focus. The test avoids
    // setting it again on each move.
    if (win::GetFocus() != this) SetFocus();
    win::POINT screen = client;
    ClientToScreen(&screen);
    palette_.ForwardMouse(screen, flags, false);
}

// Double clicks are mapped here as well, so the second of two quick clicks counts as a press of
// its own.
void CPaletteButton::OnLButtonDown(win::UINT, win::POINT) {
    if (!IsWindowEnabled()) return;
    pressed_ = true;
    // With the capture held, the release arrives here even when the pointer has left the button,
    // and OnLButtonUp can then reject it as a click.
    SetCapture();
    Invalidate(FALSE);
}

void CPaletteButton::OnLButtonUp(win::UINT flags, win::POINT client) {
    // A drop that ends over the button is not lost: the handlers see it first.
    win::POINT screen = client;
    ClientToScreen(&screen);
    palette_.ForwardMouse(screen, flags, true);
    // The forwarded release runs game code that may close the palette, so the button checks that
    // its window still exists before using it.
    if (!IsWindow()) return;
    // Decided before pressed_ is cleared: a click needs a press that began on this button and a
    // release inside it while it is enabled.
    const bool click = pressed_ && IsWindowEnabled() && PtInRect(ClientRect(), client);
    pressed_ = false;
    // pressed_ is already false at this point, so the capture change this causes finds nothing to
    // do in OnCaptureChanged.
    if (win::GetCapture() == this) win::ReleaseCapture();
    Invalidate(FALSE);
    // Comes last because the command may destroy the palette and this button with it; nothing of
    // the button is used afterwards.
    if (click) palette_.OnButtonCommand(info_.id);
}

// Non-client messages already carry screen coordinates, so the conversion done in OnMouseMove is
// left out. They bring no key flags, hence the 0.
void CPaletteButton::OnNcMouseMove(win::UINT, win::POINT screen) {
    palette_.ForwardMouse(screen, 0, false);
}

void CPaletteButton::OnNcLButtonUp(win::UINT, win::POINT screen) {
    palette_.ForwardMouse(screen, 0, true);
}

void CPaletteButton::OnCaptureChanged() {
    // Losing the capture to another window cancels the press, so the button doesn't stay drawn as
    // down.
    if (pressed_ && win::GetCapture() != this) {
        pressed_ = false;
        Invalidate(FALSE);
    }
}

// ---------------------------------------------------------------------------------------------
// CToolPaletteDlg

WIN_BEGIN_MESSAGE_MAP(CToolPaletteDlg, win::Window)
    .OnPaint(&CToolPaletteDlg::OnPaint)
    .On(win::WM_ERASEBKGND, &CToolPaletteDlg::OnEraseBackground)
    .OnMouse(win::WM_MOUSEMOVE, &CToolPaletteDlg::OnMouseMove)
    .OnMouse(win::WM_LBUTTONUP, &CToolPaletteDlg::OnLButtonUp)
    .OnMouse(win::WM_NCMOUSEMOVE, &CToolPaletteDlg::OnNcMouseMove)
    .OnMouse(win::WM_NCLBUTTONUP, &CToolPaletteDlg::OnNcLButtonUp)
    .OnKey(win::WM_KEYDOWN, &CToolPaletteDlg::OnKeyDown)
    .On(win::WM_SETCURSOR, &CToolPaletteDlg::OnSetCursor)
    .On(win::WM_MOVE, &CToolPaletteDlg::OnMove)
    .On(win::WM_CLOSE, &CToolPaletteDlg::OnClose)
    .On(win::WM_COMMAND, &CToolPaletteDlg::OnCommandMessage)
    .On(win::WM_INITMENU, &CToolPaletteDlg::OnInitMenu)
    .On(win::WM_MENUSELECT, &CToolPaletteDlg::OnMenuSelect)
    .On(win::WM_QUERYNEWPALETTE, &CToolPaletteDlg::OnQueryNewPalette) WIN_END_MESSAGE_MAP()

        CToolPaletteDlg::CToolPaletteDlg(win::Window* view)
    : view_(view) {
    // Makes OnMove skip the first move message, so that placing the window is not recorded as the
    // user moving it.
    firstMove_ = true;
    if (PaletteSoundsFlag) GetInputEnvironment().PlaySound(SoundId::OpenWindow);
}

CToolPaletteDlg::~CToolPaletteDlg() = default;

// Builds the window hidden, gives it its menu and buttons, and shows it last. Returns FALSE if the
// window can't be created; CreateToolPalette then deletes the object.
win::BOOL CToolPaletteDlg::CreatePalette() {
    RegisterToolPaletteResources();
    win::RECT r{0, 0, kPaletteClientWidth, kPaletteClientHeight};
    win::AdjustWindowRectEx(&r, kPaletteStyle, TRUE, kPaletteExStyle);
    // Growing the client rectangle to a full frame moves its corner off zero. If r.left is now -3
    // and paletteX is 100, the shift is 103 and the frame's left edge lands on 100.
    win::OffsetRect(r, gPuzzleState.paletteX - r.left, gPuzzleState.paletteY - r.top);
    if (!Create("", kPaletteStyle & ~win::WS_VISIBLE, r, view_, 0, kPaletteExStyle)) return FALSE;
    SetMenu(win::LoadMenu(kPaletteMenuId));
    // Called by hand, since the window comes from Create and not from a dialog template that would
    // send an init message.
    OnInitDialog();
    ShowWindow(win::SW_SHOW);
    return TRUE;
}

// Creates the buttons, fits the palette onto the screen and sets the enabled states. EnableTools
// and the tooltips both walk buttons_, so the buttons have to come first.
win::BOOL CToolPaletteDlg::OnInitDialog() {
    const win::DialogTemplate* tmpl = win::FindDialogTemplate(kPaletteTemplateId);
    win::RECT frame{0, 0, kPaletteClientWidth, kPaletteClientHeight};
    win::AdjustWindowRectEx(&frame, kPaletteStyle, TRUE, kPaletteExStyle);

    buttons_.clear();
    for (size_t i = 0; i < kPaletteButtons.size(); ++i) {
        const PaletteButtonInfo& info = kPaletteButtons[i];
        const int col = int(i % 2), row = int(i / 2);
        const win::RECT cell{col * kPaletteCell, row * kPaletteCell, (col + 1) * kPaletteCell,
                             (row + 1) * kPaletteCell};
        std::string text = info.text;
        // Text from the registered template wins over the table's, cut to 128 characters. Without
        // a template or a matching control the table's text stays.
        if (tmpl)
            if (const win::DialogControl* c = tmpl->Find(int(info.id))) text = c->text.substr(0, 128);
        // buttons_ owns the button objects, and each keeps a reference back to this palette for
        // forwarding its mouse input and clicks.
        auto button = std::make_unique<CPaletteButton>(*this, info);
        button->Create(text, win::WS_CHILD | win::WS_VISIBLE, cell, this, info.id);
        buttons_.push_back(std::move(button));
    }

    // Kept on the screen: a saved place from a larger screen would leave the palette out of reach.
    const win::SIZE screen = win::GetScreen() ? win::GetScreen()->Size() : win::SIZE{0, 0};
    int x = gPuzzleState.paletteX, y = gPuzzleState.paletteY;
    if (screen.cx > 0 && screen.cy > 0) {
        // On a screen 800 wide with a frame of 70, a saved x of 1000 becomes 730. The inner max
        // keeps the upper limit from going below 0, which std::clamp does not allow, when the
        // frame is wider than the screen.
        x = std::clamp(x, 0, std::max(0, int(screen.cx) - frame.Width()));
        y = std::clamp(y, 0, std::max(0, int(screen.cy) - frame.Height()));
    }
    MoveWindow(x, y, frame.Width(), frame.Height(), TRUE);

    EnableTools();

    toolTip_.Create(this, win::TTS_ALWAYSTIP);
    for (auto& b : buttons_)
        toolTip_.AddTool(b.get(), b->Info().tip);
    return TRUE;
}

// Returns null for an id without a button, and for every id before OnInitDialog has run, so
// callers test the result.
CPaletteButton* CToolPaletteDlg::Button(win::UINT id) const {
    for (const auto& b : buttons_)
        if (b->Info().id == id) return b.get();
    return nullptr;
}

// Brings the buttons in line with gPuzzleState and the session's permissions. Call it again after
// anything that can change whether the puzzle is solved, as the undo command does.
void CToolPaletteDlg::EnableTools() {
    const bool solved = (gPuzzleState.gameState & kGameSolved) != 0;
    // A solved puzzle disables the other tools apart from Zoom, so the current tool goes back to
    // the arrow instead of resting on a button that is switched off.
    if (solved) gPuzzleState.toolMode = kToolArrow;
    for (const auto& b : buttons_) {
        const win::UINT id = b->Info().id;
        const bool fixed = id == ID_NEW_PUZZLE || id == ID_EXIT || id == IDC_ARROW_TOOL || id == IDC_COLORS ||
                           id == IDC_ZOOM_TOOL;
        if (!fixed) b->EnableWindow(!solved);
    }
    // Runs after the general pass, which would enable these buttons again: in an unsolved session
    // without kPermitArrange, the loop enables Arrange and this turns it off.
    if (InSession()) {
        if (!gPuzzleState.netOptions.permissions[kPermitArrange])
            if (CPaletteButton* b = Button(IDC_ARRANGE_TOOL)) b->EnableWindow(FALSE);
        if (!gPuzzleState.netOptions.permissions[kPermitPuzzleOutline])
            if (CPaletteButton* b = Button(ID_PUZZLE_OUTLINE)) b->EnableWindow(FALSE);
    }
    RepaintButtons();
}

void CToolPaletteDlg::RepaintButtons() {
    Invalidate(FALSE);
    // Each button is a window of its own and is invalidated separately. FALSE skips the background
    // erase, since the face covers the whole cell.
    for (const auto& b : buttons_)
        b->Invalidate(FALSE);
}

void CToolPaletteDlg::ToolChosen(int tool) {
    // ToolMode and its cursor at once; the palette repaints through the input handlers' hook.
    input::SetTool(uint32_t(tool));
    // Repaints directly as well, so the faces follow the tool even if no repaint hook has been
    // installed.
    RepaintButtons();
}

// Takes commands from the buttons and from the menu alike. Tool ids are settled first from the
// table; the rest go through the switch, the box range and the file hook, and what is left goes to
// the view.
void CToolPaletteDlg::OnButtonCommand(win::UINT id) {
    for (const PaletteButtonInfo& b : kPaletteButtons) {
        if (b.id == id && b.tool >= 0) {
            ToolChosen(b.tool);
            return;
        }
    }
    switch (id) {
    case ID_NEW_PUZZLE:
        if (g_hooks.newPuzzle)
            g_hooks.newPuzzle();
        else if (view_ && view_->IsWindow())
            view_->SendMessage(win::WM_COMMAND, id);
        return;
    case ID_EXIT:
        OnExit();
        return;
    case IDC_COLORS:
        OnColors();
        return;
    case IDC_HIDE:
        ToggleFloatingWindows();
        return;
    case ID_UNDO:
        GetInputEnvironment().UndoLastMove();
        // Undo runs outside code that may close the palette, hence the test. EnableTools then
        // rereads the solved flag, which the undone move may have changed.
        if (IsWindow()) EnableTools();
        return;
    case ID_PUZZLE_OUTLINE:
    case ID_PIECE_OUTLINES:
    case ID_VIEW_OVERVIEW:
    case ID_VIEW_PREVIEW:
        // Posted, not sent, so the click handler returns before the view opens or closes anything.
        // The sorting boxes below go the same way.
        if (view_ && view_->IsWindow()) view_->PostMessage(win::WM_COMMAND, id);
        return;
    default:
        break;
    }
    if (id >= ID_SORTING_BOX1 && id <= ID_SORTING_BOX4) {
        if (view_ && view_->IsWindow()) view_->PostMessage(win::WM_COMMAND, id);
        return;
    }
    const bool fileCommand = id == ID_FILE_OPEN || id == ID_FILE_SAVE || id == ID_FILE_SAVE_AS ||
                             id == ID_APP_ABOUT || (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE8);
    // Without a fileCommand hook these ids fall through to the view like any other unhandled
    // command.
    if (fileCommand && g_hooks.fileCommand) {
        g_hooks.fileCommand(id);
        return;
    }
    // What the palette does not handle goes on to its owner.
    if (view_ && view_->IsWindow()) view_->SendMessage(win::WM_COMMAND, id);
}

// The id is in the low word of wParam. IDOK and IDCANCEL mean closing the palette and must be
// caught before OnButtonCommand, which would pass them to the view.
win::LRESULT CToolPaletteDlg::OnCommandMessage(win::WPARAM wParam, win::LPARAM) {
    const win::UINT id = win::LOWORD(wParam);
    if (id == win::IDOK) {
        OnOK();
        return 0;
    }
    if (id == win::IDCANCEL) {
        OnCancel();
        return 0;
    }
    OnButtonCommand(id);
    return 0;
}

// Closes without conditions and leaves paletteShown alone. ToggleToolPalette posts IDOK to get
// here after it has set that flag itself.
void CToolPaletteDlg::OnOK() {
    DestroyWindow();
}

void CToolPaletteDlg::OnCancel() {
    // Only the close box closes the palette; Esc and other cancels leave it open.
    if (!PaletteCloseRequested) return;
    // Cleared before the window goes, so a later cancel on a new palette isn't taken for its close
    // box.
    PaletteCloseRequested = 0;
    DestroyWindow();
}

// The user's own way of closing, so it also records the palette as hidden and marks the puzzle as
// modified. The request flag must be set before OnCancel, which otherwise returns at once.
win::LRESULT CToolPaletteDlg::OnClose(win::WPARAM, win::LPARAM) {
    gPuzzleState.paletteShown = 0;
    GetInputEnvironment().SetPuzzleModified();
    PaletteCloseRequested = 1;
    OnCancel();
    return 0;
}

void CToolPaletteDlg::PostNcDestroy() {
    if (PaletteSoundsFlag) GetInputEnvironment().PlaySound(SoundId::CloseWindow);
    // A palette closed by a posted IDOK after its successor was made leaves the successor in place.
    if (ToolPalette == this) ToolPalette = nullptr;
    // The palette is made with new and has no other owner, so from here the base class disposes of
    // it. Nothing may touch the object after the call below.
    SetAutoDelete(true);
    win::Window::PostNcDestroy();
}

win::LRESULT CToolPaletteDlg::OnMove(win::WPARAM, win::LPARAM) {
    if (firstMove_) {
        firstMove_ = false;
        return 0;
    }
    const win::RECT r = WindowRect();
    // Only a real change of place marks the puzzle as modified; a move message that reports the
    // saved position has no effect.
    if (r.left != gPuzzleState.paletteX || r.top != gPuzzleState.paletteY) {
        GetInputEnvironment().SetPuzzleModified();
        gPuzzleState.paletteX = r.left;
        gPuzzleState.paletteY = r.top;
    }
    return 0;
}

void CToolPaletteDlg::OnPaint() {
    win::PaintDC dc(this);
    win::FillClientRect(this, ClientRect(), win::colors::kButtonFace);
}

// Expects screen coordinates and replays the event as if it had happened over the view: the point
// becomes a play-area position, is hit-tested there and goes to the same handlers with the view as
// the window. Without a live view the event is dropped.
void CToolPaletteDlg::ForwardMouse(win::POINT screen, win::UINT flags, bool buttonUp) {
    win::Window* view = view_ && view_->IsWindow() ? view_ : nullptr;
    if (!view) return;
    const win::POINT p = ScreenToViewPlayArea(view, screen);
    const HitCode hit = GetInputEnvironment().ViewHitTest(p.x, p.y);
    if (buttonUp)
        HandleButtonUp(view, hit, flags, p.x, p.y);
    else
        HandleMouseMove(view, hit, flags, p.x, p.y);
}

void CToolPaletteDlg::OnMouseMove(win::UINT flags, win::POINT client) {
    Default();
    if (win::GetFocus() != this) SetFocus();
    win::POINT screen = client;
    ClientToScreen(&screen);
    ForwardMouse(screen, flags, false);
}

void CToolPaletteDlg::OnLButtonUp(win::UINT flags, win::POINT client) {
    win::POINT screen = client;
    ClientToScreen(&screen);
    ForwardMouse(screen, flags, true);
}

void CToolPaletteDlg::OnNcMouseMove(win::UINT, win::POINT screen) {
    // Default processing runs first, so the caption and frame keep their normal behaviour while
    // the handlers still see the movement.
    Default();
    ForwardMouse(screen, 0, false);
}

void CToolPaletteDlg::OnNcLButtonUp(win::UINT, win::POINT screen) {
    Default();
    ForwardMouse(screen, 0, true);
}

namespace {

// Lists the keys PreTranslateMessage takes for itself. Any other key goes on through normal
// dispatch, so a new game shortcut has to be added here to be caught early.
bool IsGameKey(win::UINT key) {
    switch (key) {
    case win::VK_BACK:
    case win::VK_TAB:
    case win::VK_RETURN:
    case win::VK_CONTROL:
    case win::VK_ESCAPE:
    case win::VK_SPACE:
    case win::VK_LEFT:
    case win::VK_UP:
    case win::VK_RIGHT:
    case win::VK_DOWN:
    case '1':
    case '2':
    case '3':
    case '4':
    case 'A':
    case 'C':
    case 'F':
    case 'N':
    case 'O':
    case 'P':
    case 'Q':
    case 'S':
    case 'T':
    case 'Z':
        return true;
    default:
        // Accepts the number pad's 1 to 4, matching the digit keys above, and leaves out 0 and 5
        // to 9.
        return key >= win::VK_NUMPAD0 + 1 && key <= win::VK_NUMPAD0 + 4;
    }
}

} // namespace

// Sees messages before they are dispatched, so game keys work whichever button has the focus. The
// key acts at the mouse pointer's place, not at the focused window.
win::BOOL CToolPaletteDlg::PreTranslateMessage(win::MSG* msg) {
    // Relayed ahead of the key test, because tooltips need the mouse messages that the next line
    // turns away.
    if (toolTip_.IsWindow()) toolTip_.RelayEvent(*msg);
    if (msg->message != win::WM_KEYDOWN || !IsGameKey(win::UINT(msg->wParam))) return FALSE;
    win::Window* view = view_ && view_->IsWindow() ? view_ : nullptr;
    win::POINT cursor{};
    win::GetCursorPos(&cursor);
    const win::POINT p = ScreenToViewPlayArea(view, cursor);
    // The drag origin is moved to the pointer before the handler runs, so the handler finds the
    // current position there.
    DragState.origin = p;
    const HitCode hit = GetInputEnvironment().ViewHitTest(p.x, p.y);
    HandleKeyDown(this, hit, win::UINT(msg->wParam), 0, 0);
    // Handled once: the palette's own key handler must not see it again.
    return TRUE;
}

void CToolPaletteDlg::OnKeyDown(win::UINT key, win::UINT repeat, win::UINT flags) {
    constexpr win::UINT kPreviousDown = 0x4000; // bit 30 of lParam, in the high word
    // Holding Ctrl down repeats the message with this bit set, and those repeats are ignored. The
    // flags are the upper 16 bits of lParam, so bit 30 there is bit 14 here, 0x4000.
    if (key == win::VK_CONTROL && (flags & kPreviousDown)) return;
    win::POINT cursor{};
    win::GetCursorPos(&cursor);
    const win::POINT p = ScreenToViewPlayArea(view_ && view_->IsWindow() ? view_ : nullptr, cursor);
    DragState.origin = p;
    const HitCode hit = GetInputEnvironment().ViewHitTest(p.x, p.y);
    HandleKeyDown(this, hit, key, repeat, flags);
}

win::LRESULT CToolPaletteDlg::OnSetCursor(win::WPARAM, win::LPARAM) {
    win::HCURSOR cursor = 0;
    switch (gPuzzleState.toolMode) {
    case kToolZoom:
        // A negative result means the key is down right now, so holding Ctrl shows the zoom-out
        // cursor.
        cursor = win::GetAsyncKeyState(win::VK_CONTROL) < 0 ? ZoomOutCursorHandle() : ZoomInCursorHandle();
        break;
    case kToolArrange:
        cursor = ArrangeCursorHandle();
        break;
    case kToolSolve:
        cursor = SolveCursorHandle();
        break;
    case kToolFind:
        cursor = FindCursorHandle();
        break;
    default:
        return Default();
    }
    // A tool cursor without a handle falls back to the standard arrow. Returning TRUE afterwards
    // ends the processing, so the cursor set here stays.
    win::SetCursor(cursor ? cursor : win::LoadCursor(win::IDC_ARROW));
    return TRUE;
}

// Switches between hiding and restoring the preview, the overview and the sorting boxes. The flag
// changes before the windows do, so code run by these calls already sees the new state.
void CToolPaletteDlg::ToggleFloatingWindows() {
    InputEnvironment& env = GetInputEnvironment();
    if (gPuzzleState.gameState & kGameWindowsHidden) {
        gPuzzleState.gameState &= ~kGameWindowsHidden;
        // Brings back just what the puzzle state lists as shown, and skips windows that are open
        // already so that none is made twice.
        if (gPuzzleState.previewShown && !env.PreviewOpen()) env.CreatePreview();
        for (int i = 0; i < int(kSortingBoxes); ++i)
            if (gPuzzleState.boxOpen[i] && !env.LocationToWindow(kLocationBox1 + uint32_t(i)))
                env.OpenSortingBox(i);
        if (gPuzzleState.overviewShown && !env.OverviewOpen()) env.CreateOverviewWindow();
    } else {
        gPuzzleState.gameState |= kGameWindowsHidden;
        env.DestroyPreview();
        env.DestroyOverview();
        for (int i = 0; i < int(kSortingBoxes); ++i)
            env.CloseSortingBox(i);
    }
    if (view_ && view_->IsWindow()) view_->Invalidate(TRUE);
}

void CToolPaletteDlg::OnColors() {
    CPaletteButton* colors = Button(IDC_COLORS);
    if (!colors) return;
    const win::RECT r = colors->WindowRect();
    const win::POINT anchor{r.left, r.top};
    win::Window* view = view_ && view_->IsWindow() ? view_ : nullptr;
    // A drag in progress is ended at the button's corner first, so that no piece is still held
    // while the menu takes over the mouse.
    if (view && !DragState.Idle()) {
        const win::POINT p = ScreenToViewPlayArea(view, anchor);
        const HitCode hit = GetInputEnvironment().ViewHitTest(p.x, p.y);
        HandleButtonUp(view, hit, 0, p.x, p.y);
    }
    std::shared_ptr<win::Menu> menu = win::LoadMenu(kColourMenuId);
    // Returns before StopMovie, so the movie is never stopped without the RunMovie that follows
    // the menu. The shared pointer keeps the menu alive while it is tracked.
    if (!menu || !menu->GetSubMenu(0)) return;
    InputEnvironment& env = GetInputEnvironment();
    env.StopMovie();
    env.TrackPopup(menu->GetSubMenu(0), win::TPM_LEFTALIGN, anchor.x, anchor.y);
    env.RunMovie();
}

// Updates the first menu just before it opens: recent files, the rotation tick and the limits
// during a session. The pause here is matched by the resume in OnMenuSelect.
win::LRESULT CToolPaletteDlg::OnInitMenu(win::WPARAM, win::LPARAM) {
    PauseMovie(TRUE);
    win::Menu* bar = GetMenu();
    win::Menu* file = bar ? bar->GetSubMenu(0) : nullptr;
    if (!file) return 0;
    const bool session = InSession();
    if (!session && g_hooks.recentFiles) {
        std::vector<std::string> recent = g_hooks.recentFiles();
        if (recent.size() > 8) recent.resize(8);
        if (!recent.empty() && !recent[0].empty()) {
            // After an earlier opening the placeholder has become the first file, so the menu is
            // put back to its starting form before it is filled. Otherwise each opening would add
            // the list again.
            if (file->FindPosition(ID_FILE_MRU_PLACEHOLDER) < 0) {
                // Put in before: back to the placeholder.
                file->ModifyMenu(ID_FILE_MRU_FILE1, win::MF_BYCOMMAND, ID_FILE_MRU_PLACEHOLDER,
                                 "Open this document");
                for (win::UINT id = ID_FILE_MRU_FILE1 + 1; id <= ID_FILE_MRU_FILE8; ++id)
                    file->DeleteMenu(id, win::MF_BYCOMMAND);
            }
            const int pos = file->FindPosition(ID_FILE_MRU_PLACEHOLDER);
            if (pos >= 0) {
                file->EnableMenuItem(ID_FILE_MRU_PLACEHOLDER, win::MF_BYCOMMAND | win::MF_ENABLED);
                // The first file takes over the placeholder's item and id, so the enabling above
                // has to come before it, while the old id can still be found.
                file->ModifyMenu(ID_FILE_MRU_PLACEHOLDER, win::MF_BYCOMMAND, ID_FILE_MRU_FILE1, recent[0]);
                // Worked out before anything is added, since the count changes in the loop. If the
                // placeholder is at position 6 with items after it, the second file goes in at 7
                // and the third at 8; at the end of the menu they are appended.
                const bool last = pos == file->GetMenuItemCount() - 1;
                for (size_t i = 1; i < recent.size() && !recent[i].empty(); ++i) {
                    const win::UINT id = ID_FILE_MRU_FILE1 + win::UINT(i);
                    if (last)
                        file->AppendMenu(win::MF_STRING, id, recent[i]);
                    else
                        file->InsertMenu(win::UINT(pos + int(i)), win::MF_BYPOSITION, id, recent[i]);
                }
            }
        }
    }
    file->CheckMenuItem(ID_ROTATED_PIECES,
                        win::MF_BYCOMMAND |
                            (gPuzzleState.rotatedPieces ? win::MF_CHECKED : win::MF_UNCHECKED));
    // In a session the puzzle can't be replaced or its rotation changed from this menu. Recut is
    // removed outright rather than greyed.
    if (session) {
        for (win::UINT id : {ID_NEW_PUZZLE, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_ROTATED_PIECES})
            file->EnableMenuItem(id, win::MF_BYCOMMAND | win::MF_GRAYED);
        file->DeleteMenu(ID_RECUT_PUZZLE, win::MF_BYCOMMAND);
    }
    return 0;
}

win::LRESULT CToolPaletteDlg::OnMenuSelect(win::WPARAM wParam, win::LPARAM lParam) {
    // Windows reports a closed menu with 0xFFFF in the high word and a null menu handle. Ordinary
    // selections leave the movie paused.
    if (win::HIWORD(wParam) == 0xFFFF && lParam == 0) ResumeMovie(FALSE);
    return Default();
}

// Pauses the movie first, and both outcomes that keep the game going, players still joining or an
// exit that was refused, resume it before returning.
void CToolPaletteDlg::OnExit() {
    PauseMovie(TRUE);
    if (InSession() &&
        (g_hooks.playersStillJoining ? g_hooks.playersStillJoining() : HostHasPlayersStillJoining())) {
        win::MessageBox(this, "There are players joining that do not have all the synchronization info yet.  "
                              "Please wait for them to finish, and try to exit again.");
        ResumeMovie(FALSE);
        return;
    }
    if (g_hooks.exitGame) {
        if (!g_hooks.exitGame()) {
            ResumeMovie(FALSE); // the save prompt was cancelled: the game goes on
            return;
        }
        // The exit hook may have taken the palette down already, so the window is tested before it
        // is destroyed.
        if (IsWindow()) DestroyWindow();
        return;
    }
    // Without the application's exit, the view's own.
    win::Window* view = view_ && view_->IsWindow() ? view_ : nullptr;
    if (view) view->PostMessage(win::WM_COMMAND, ID_EXIT_GAME);
}

// ---------------------------------------------------------------------------------------------

CToolPaletteDlg* CreateToolPalette(win::Window* view) {
    auto* palette = new CToolPaletteDlg(view);
    // On failure the object is deleted here and ToolPalette keeps its old value. On success the
    // caller gets a pointer it must not delete, as PostNcDestroy sees to that.
    if (!palette->CreatePalette()) {
        delete palette;
        return nullptr;
    }
    ToolPalette = palette;
    return palette;
}

void ToggleToolPalette(win::Window* view) {
    gPuzzleState.paletteShown = gPuzzleState.paletteShown ? 0 : 1;
    GetInputEnvironment().SetPuzzleModified();
    // The close is only posted, so the old palette may still exist when a new one is created below
    // and takes over ToolPalette. PostNcDestroy compares pointers for this case.
    if (ToolPalette && ToolPalette->IsWindow()) ToolPalette->PostMessage(win::WM_COMMAND, win::IDOK);
    if (gPuzzleState.paletteShown) CreateToolPalette(view);
}

void RecreateToolPaletteSilently() {
    if (!ToolPalette) return;
    // Read before the palette is destroyed, since the object is gone after DestroyToolPalette.
    win::Window* view = ToolPalette->ViewOf();
    // Destruction and creation both finish before the flag goes back to 1, so neither sound is
    // heard. The new palette takes its place from gPuzzleState.
    PaletteSoundsFlag = 0;
    DestroyToolPalette();
    if (view && view->IsWindow()) CreateToolPalette(view);
    PaletteSoundsFlag = 1;
}

// Takes effect at once, unlike the posted close, and leaves paletteShown as it is, so the puzzle
// still remembers whether the palette should be shown.
void DestroyToolPalette() {
    if (ToolPalette && ToolPalette->IsWindow()) ToolPalette->DestroyWindow();
}

void InstallToolPalette(GameInputEnvironment& environment) {
    RegisterToolPaletteResources();
    // Looks up ToolPalette on each call instead of holding a pointer, so the hook keeps working
    // after the palette is closed or recreated.
    environment.hooks.repaintToolPalette = [] {
        if (ToolPalette && ToolPalette->IsWindow()) ToolPalette->RepaintButtons();
    };
    SetToolPaletteRecreator(RecreateToolPaletteSilently);
}

} // namespace shell
