// The tool palette: the small floating window above the puzzle view from which the player picks the
// current tool, toggles the side windows and outlines, changes colours, undoes and reaches the game's
// menu. At most one exists; everything it shows (tool, place, whether it is open) lives in
// gPuzzleState, so a palette destroyed and made again looks the same. The mouse and the game's keys
// over it go on to the input handlers that every piece window shares.
//
// GUI thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/message_map.h"
#include "platform/win/tooltip.h"
#include "platform/win/window.h"

namespace shell {

// Resource ids of the palette.
constexpr int kPaletteTemplateId = 188;
constexpr int kPaletteMenuId = 128;
constexpr int kColourMenuId = 131;
constexpr int kPaletteClientWidth = 64;
constexpr int kPaletteClientHeight = 288;
constexpr int kPaletteCell = 32;
constexpr int kPaletteButtonCount = 18;

// Command ids of the buttons and of the menu strip.
namespace palette {
constexpr win::UINT ID_NEW_PUZZLE = 1167;
constexpr win::UINT ID_EXIT = 1062;
constexpr win::UINT IDC_ARROW_TOOL = 1046;
constexpr win::UINT IDC_COLORS = 1043;
constexpr win::UINT IDC_ARRANGE_TOOL = 1044;
constexpr win::UINT IDC_SOLVE_TOOL = 1045;
constexpr win::UINT IDC_ZOOM_TOOL = 1058;
constexpr win::UINT IDC_HIDE = 1059;
constexpr win::UINT ID_FIND_TOOL = 32786;
constexpr win::UINT ID_UNDO = 32787; // the view's ID_ZOOM_X1 number; the palette keeps it to itself
constexpr win::UINT ID_PUZZLE_OUTLINE = 32785;
constexpr win::UINT ID_PIECE_OUTLINES = 32820;
constexpr win::UINT ID_VIEW_OVERVIEW = 32819;
constexpr win::UINT ID_VIEW_PREVIEW = 32779;
constexpr win::UINT ID_SORTING_BOX1 = 32781;
constexpr win::UINT ID_SORTING_BOX4 = 32784;

constexpr win::UINT ID_FILE_OPEN = 57601;
constexpr win::UINT ID_FILE_SAVE = 57603;
constexpr win::UINT ID_FILE_SAVE_AS = 57604;
constexpr win::UINT ID_FILE_MRU_FILE1 = 57616;
constexpr win::UINT ID_FILE_MRU_FILE8 = 57623;
constexpr win::UINT ID_FILE_MRU_PLACEHOLDER = 32833;
constexpr win::UINT ID_CENTER = 32818;
constexpr win::UINT ID_RECUT_PUZZLE = 32807;
constexpr win::UINT ID_SAVE_WALLPAPER = 32778;
constexpr win::UINT ID_ROTATED_PIECES = 32792;
constexpr win::UINT ID_SOUND_OPTIONS = 32839;
constexpr win::UINT ID_CD_OPTIONS = 32837;
constexpr win::UINT ID_MIDI_OPTIONS = 32838;
constexpr win::UINT ID_VIDEO_OPTIONS = 32851;
constexpr win::UINT ID_HELP = 57670;
constexpr win::UINT ID_APP_ABOUT = 57664;
constexpr win::UINT ID_EXIT_GAME = 32845;
constexpr win::UINT ID_VIEW_TOOLBAR = 59392;

// The colour menu (131), whose commands go to the view.
constexpr win::UINT ID_COLOR_BACKGROUND = 32815;
constexpr win::UINT ID_COLOR_PIECE_OUTLINE = 32816;
constexpr win::UINT ID_COLOR_PUZZLE_OUTLINE = 32835;
constexpr win::UINT ID_COLOR_SELECTION = 32817;
constexpr win::UINT ID_COLOR_DEFAULT = 32834;
} // namespace palette

// One button of the grid: id, label, tooltip, the bitmap ids of its faces and, for the five tools,
// the ToolMode it selects (-1 for the others).
struct PaletteButtonInfo {
    win::UINT id;
    const char* text;
    const char* tip;
    int upBitmap, downBitmap, disabledBitmap;
    int tool;
};
// In cell order: row by row, left column first.
extern const std::array<PaletteButtonInfo, kPaletteButtonCount> kPaletteButtons;

// What the palette reaches in the application and the document; an unset member sends the command
// on to the view instead.
struct ToolPaletteHooks {
    // New: the running game ends (save prompt, session) and a new puzzle begins as from the start-up
    // screen's first choice.
    std::function<void()> newPuzzle;
    // Exit: true when the game is over (the save prompt was not cancelled); the palette then goes.
    std::function<bool()> exitGame;
    // Host only: a joined player is still being synchronised, so the exit must wait (unset:
    // HostHasPlayersStillJoining).
    std::function<bool()> playersStillJoining;
    // Open, Save, Save As, a recent file (57616-57623) and About.
    std::function<void(win::UINT id)> fileCommand;
    // The recent saved puzzles, full paths, most recent first (at most eight are shown).
    std::function<std::vector<std::string>()> recentFiles;
};
void SetToolPaletteHooks(ToolPaletteHooks hooks);
ToolPaletteHooks& GetToolPaletteHooks();

// On the host of an open session: a player in a used slot publishes the phase of one who joined
// the running game and is still being brought up to date. False on a guest and without a session.
bool HostHasPlayersStillJoining();

class CToolPaletteDlg;

// The bitmap button of one cell: draws its face from the tool state, forwards the mouse to the
// shared input handlers and tells the palette of a click.
class CPaletteButton : public win::Window {
  public:
    CPaletteButton(CToolPaletteDlg& palette, const PaletteButtonInfo& info)
        : palette_(palette), info_(info) {}
    const PaletteButtonInfo& Info() const { return info_; }
    // The face shown now: 0 up, 1 down, 2 disabled.
    int FaceState() const;

    void OnPaint();
    win::LRESULT OnEraseBackground(win::WPARAM, win::LPARAM) { return TRUE; }
    void OnMouseMove(win::UINT flags, win::POINT client);
    void OnLButtonDown(win::UINT flags, win::POINT client);
    void OnLButtonUp(win::UINT flags, win::POINT client);
    void OnNcMouseMove(win::UINT flags, win::POINT screen);
    void OnNcLButtonUp(win::UINT flags, win::POINT screen);
    win::LRESULT OnQueryNewPalette(win::WPARAM, win::LPARAM) { return TRUE; }
    void OnCaptureChanged();

    WIN_DECLARE_MESSAGE_MAP()

  private:
    CToolPaletteDlg& palette_;
    PaletteButtonInfo info_;
    bool pressed_ = false; // the left button went down here and is held
};

class CToolPaletteDlg : public win::Window {
  public:
    // Plays the open-window sound while the palette-sounds flag is set.
    explicit CToolPaletteDlg(win::Window* view);
    ~CToolPaletteDlg() override;

    // Creates the window from template 188 with the view as owner at (paletteX, paletteY).
    win::BOOL CreatePalette();
    win::Window* ViewOf() const { return view_; }
    CPaletteButton* Button(win::UINT id) const;
    win::ToolTipCtrl& ToolTip() { return toolTip_; }

    // Buttons enabled from the game state (solved: only New, Exit, Arrow, Colors and Zoom; a session
    // without the Arrange or Puzzle Outline permission disables those buttons).
    void EnableTools();
    // Redraws the buttons (the tool state changed).
    void RepaintButtons();
    // A button was clicked (or a menu item chosen).
    void OnButtonCommand(win::UINT id);

    // The point of a palette or button message handed to the shared handlers in the view's
    // PlayArea coordinates; `screen` is the point in screen coordinates.
    void ForwardMouse(win::POINT screen, win::UINT flags, bool buttonUp);

    win::BOOL PreTranslateMessage(win::MSG* msg) override;

    void OnPaint();
    win::LRESULT OnEraseBackground(win::WPARAM, win::LPARAM) { return TRUE; }
    void OnMouseMove(win::UINT flags, win::POINT client);
    void OnLButtonUp(win::UINT flags, win::POINT client);
    void OnNcMouseMove(win::UINT flags, win::POINT screen);
    void OnNcLButtonUp(win::UINT flags, win::POINT screen);
    void OnKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
    win::LRESULT OnSetCursor(win::WPARAM, win::LPARAM);
    win::LRESULT OnMove(win::WPARAM, win::LPARAM);
    win::LRESULT OnClose(win::WPARAM, win::LPARAM);
    win::LRESULT OnCommandMessage(win::WPARAM, win::LPARAM);
    win::LRESULT OnInitMenu(win::WPARAM, win::LPARAM);
    win::LRESULT OnMenuSelect(win::WPARAM, win::LPARAM);
    win::LRESULT OnQueryNewPalette(win::WPARAM, win::LPARAM) { return TRUE; }

    void OnOK();
    void OnCancel();
    void OnColors();
    void OnExit();

    WIN_DECLARE_MESSAGE_MAP()

  protected:
    void PostNcDestroy() override;

  private:
    win::BOOL OnInitDialog();
    void ToolChosen(int tool);
    void ToggleFloatingWindows();

    win::Window* view_;
    std::vector<std::unique_ptr<CPaletteButton>> buttons_;
    win::ToolTipCtrl toolTip_;
    bool firstMove_ = true;
};

// ---- The palette's process-wide state.
// The one palette, or null.
extern CToolPaletteDlg* ToolPalette;
// While set, creating a palette plays OpenWindow and destroying one CloseWindow.
extern uint32_t PaletteSoundsFlag;
// Set by the close box, consumed by the IDCANCEL that follows it.
extern uint32_t PaletteCloseRequested;

// Makes a palette owned by the view and stores it in ToolPalette (the puzzle view's ID_VIEW_TOOLBAR
// and the building of a puzzle whose palette is shown). Null when the window could not be made.
CToolPaletteDlg* CreateToolPalette(win::Window* view);
// The view's ID_VIEW_TOOLBAR: paletteShown flipped and the puzzle marked modified; an existing
// palette is told to close (a posted IDOK) and, when the flag became set, a new one is made.
void ToggleToolPalette(win::Window* view);
// After a modal dialog: an existing palette is destroyed and made again without window sounds.
void RecreateToolPaletteSilently();
// Destroys the palette while ToolPalette still holds it.
void DestroyToolPalette();
// The button-face pictures (0 up, 1 down, 2 disabled) of a button, 32 x 32 pixels of 0x00RRGGBB,
// top row first, drawn in the colours of the standard palette.
std::vector<uint32_t> PaletteButtonFace(const PaletteButtonInfo& info, int face);

// ---- The colour menu's commands, for the view's handlers (the menu's owner).
// 32815 background, 32816 piece outline, 32835 puzzle outline, 32817 selection rectangle: the colour
// dialog starts at black with the preference block's sixteen custom colours, which it keeps; with OK
// the colour, as a pixel value of the back buffer's depth, goes to the puzzle state and the preference
// block, the puzzle is marked modified and the view, the open sorting boxes and the Overview repaint.
// False when the dialog was cancelled or the id is none of the four.
bool ChooseColour(win::UINT id);
// 32834: black background, white outlines and selection, in both records alike.
void RestoreDefaultColours();
// A colour of the dialog as a pixel value of the back buffer: 0x00RRGGBB at 24 and 32 bits (and
// without a back buffer), the 16-bit pixel at 16, the nearest display palette index at 8.
uint32_t ColourForBackBuffer(win::COLORREF chosen);

// Fills the input handlers' palette-repaint hook and the movie's palette re-creator; registers the
// palette's template and menus.
class GameInputEnvironment;
void InstallToolPalette(GameInputEnvironment& environment);
// The palette's dialog template and its menus 128 and 131 (once).
void RegisterToolPaletteResources();

} // namespace shell
