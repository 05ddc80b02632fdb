// The puzzle view: the one child window of the main frame on which the game is played. It paints
// the play area into the back buffer and copies the part that needs repainting onto the display,
// enlarged by its ZoomShift; it pans the table, chooses the display mode for the puzzle picture,
// hands the mouse and keys to the shared piece-window input handlers and answers the commands that
// other threads post to it.
//
// The view keeps no state of its own: zoom and pan live in gPuzzleState, the surfaces and flags in
// ShellGlobals.h. Everything here runs on the GUI thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/win/message_map.h"
#include "platform/win/types.h"
#include "platform/win/window.h"
#include "shell/state/PlayArea.h"

class DDSurface;
struct PieceList;

// Commands that other threads post to the view (WM_COMMAND with the id in the low word).
constexpr win::UINT ID_INCOMING_MESSAGES = 32844; // messages wait in the incoming queue
constexpr win::UINT ID_SESSION_LOST = 32855;      // the network session ended under us
constexpr win::UINT ID_CHECK_COMPLETION = 1126;   // a drop may have finished the puzzle

class CQuilfenView : public win::Window {
  public:
    // Stores itself as shell::View (and as the shell's view window); the destructor clears both.
    CQuilfenView();
    ~CQuilfenView() override;

    // Creates the view as a child of `parent` covering `rect` (the parent's client coordinates),
    // with exactly WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN.
    win::BOOL CreateView(win::Window* parent, const win::RECT& rect, win::UINT id = 0);
    // The style every view gets, whatever the caller asks for.
    static constexpr win::DWORD kViewStyle =
        win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN;

    // ---- Zoom and panning.
    // The view's ZoomShift (0..3: x1, x2, x4, x8), gPuzzleState.viewZoom.
    static uint32_t ZoomShift();
    // Zooms the window under the current HitCode (a sorting box or the view) to `zoom`, keeping
    // the middle of what it shows in place; invalidates it when `repaint`.
    void SetZoom(uint32_t zoom, win::BOOL repaint);
    // Looks dx, dy further right and down: the table's and the placed pieces and the picture frame
    // move by (-dx, -dy) within the pan limits. Nonzero when anything moved. The caller invalidates.
    int32_t PanPlayArea(int32_t dx, int32_t dy);
    // Moves the main frame and the view so that the view's client area is exactly (0, 0)-(W, H) of
    // the screen.
    void FitFrameToPlayArea();

    // ---- Painting.
    // Paints the update rectangle `clip` (client coordinates); called for WM_PAINT with the clip
    // box of the paint. A paint that arrives while one runs returns at once.
    void OnDraw(const win::RECT& clip);
    // The network badge into `surface` (only drawn while a server publishes a score).
    void DrawNetworkHud(DDSurface& surface);
    // Invalidates a play-area rectangle of the view, grown by 2 << ZoomShift on every side.
    void InvalidatePlayAreaRect(const win::RECT& playAreaRect);
    // Set while OnDraw runs.
    static bool Painting();

    // ---- Coordinates (z = ZoomShift, arithmetic shifts, client origin (0, 0)).
    // p = p >> z.
    static void ClientToPlayArea(win::POINT& p);
    // left/top >> z, then right = left + (width >> z), bottom = top + (height >> z).
    static void ClientRectToPlayArea(win::RECT& r);
    // p = p << z.
    static void PlayAreaToClient(win::POINT& p);
    // left/top << z, then right = left + (width << z), bottom = top + (height << z).
    static void PlayAreaRectToClient(win::RECT& r);
    // The HitCode of a play-area point (TableList first, then SolvedList with kHitSolvedOnly);
    // also stored as shell::gHitCode.
    static shell::HitCode HitTest(int32_t x, int32_t y);

    // ---- Commands posted by other threads.
    void OnIncomingMessages();
    void OnSessionLost();
    void OnCheckCompletion();
    // The sorting-box commands 32781-32784 (keys '1' to '4', the palette's Box buttons).
    void OnSortingBoxCommand(win::UINT id);
    // ID_VIEW_OVERVIEW (32819) and ID_VIEW_PREVIEW (32779): the floating windows on or off, through
    // ViewHooks.
    void OnOverviewCommand();
    void OnPreviewCommand();
    void OnPaletteCommand();
    // ID_CENTER (32818): the picture frame in the middle of what the view shows.
    void OnCenter();
    // ID_PUZZLE_OUTLINE (32785) and ID_PIECE_OUTLINES (32820): the outline toggles.
    void OnPuzzleOutline();
    void OnPieceOutlines();
    // ID_ZOOM_X1, X2, X4, X8 (32787, 32788, 32790, 32791): the window under the cursor zoomed.
    void OnZoomCommand(win::UINT id);
    // The colour menu (32815-32817, 32835) and its Restore Default (32834), through ViewHooks.
    void OnColourCommand(win::UINT id);
    // ID_APP_ABOUT (57664), ID_SOUND_OPTIONS (32839), ID_MIDI_OPTIONS (32838) and the tool dialogs
    // (32794, 32802, 32804, 32810), through ViewHooks.
    void OnAbout();
    void OnSoundOptions();
    void OnMidiOptions();
    void OnToolDialogCommand(win::UINT id);
    // ID_RECUT_PUZZLE (32807), through ViewHooks.
    void OnRecut();
    // Select All, Arrange and Solve Selected on the window under the current HitCode.
    void OnSelectAll();
    void OnArrange();
    void OnSolveSelected();
    // Rotation on or off for every loose and boxed group.
    void OnRotatedPieces();
    // Facts about the piece under the cursor, and its number alone.
    void OnPieceInfo();
    void OnPieceNumber();
    // The game minimised, the screen given back its own mode until the next paint.
    void OnMinimize();
    void OnExitGame();
    void OnVideoOptions();
    void OnCdOptions();

    // ---- Window messages.
    void OnPaint();
    win::LRESULT OnEraseBackground(win::WPARAM, win::LPARAM);
    void OnLButtonDown(win::UINT flags, win::POINT client);
    void OnLButtonUp(win::UINT flags, win::POINT client);
    void OnMouseMove(win::UINT flags, win::POINT client);
    void OnRButtonDown(win::UINT flags, win::POINT client);
    void OnLButtonDblClk(win::UINT flags, win::POINT client);
    void OnKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
    void OnKeyUp(win::UINT key, win::UINT repeat, win::UINT flags);
    win::LRESULT OnSetCursor(win::WPARAM, win::LPARAM);
    win::LRESULT OnSysCommand(win::WPARAM, win::LPARAM);
    win::LRESULT OnQueryNewPalette(win::WPARAM, win::LPARAM);
    win::LRESULT OnMciNotify(win::WPARAM, win::LPARAM);

    WIN_DECLARE_MESSAGE_MAP()

  private:
    // Activation and focus before a mouse message, then the point in play-area coordinates and the
    // current HitCode.
    shell::HitCode PrepareMouse(win::POINT& client, bool activate);
    void ChooseDisplayMode();
    void DrawPuzzle(const win::RECT& update);
    void DrawTiledBackground();
    void RestoreAfterMinimize();
};

namespace shell {
// What the view reaches in other parts of the program; the program installs them at start-up,
// tests their own. An unset member does nothing.
struct ViewHooks {
    // Hands what the view copied onto the display to the screen; unset: the screen bridge's
    // PresentDisplay.
    std::function<void()> present;
    // The view's pan moved the table: the Overview, when open, repaints.
    std::function<void()> tableMoved;
    // The session was lost: IDCANCEL to the network dialogs that are open by the local phase.
    std::function<void()> sessionLostDialogs;
    // The Overview and the Preview commands (on or off).
    std::function<void()> overviewCommand;
    std::function<void()> previewCommand;
    // The tool palette command (on or off).
    std::function<void()> paletteCommand;
    // The colour menu's commands with their id (32815-32817, 32834, 32835).
    std::function<void(win::UINT id)> colourCommand;
    // The modal dialogs of the view's commands, owned by the view.
    std::function<void(win::Window* view)> aboutCommand;
    std::function<void(win::Window* view)> soundOptionsCommand;
    std::function<void(win::Window* view)> midiOptionsCommand;
    std::function<void(win::Window* view, win::UINT id)> toolDialogCommand;
    std::function<void(win::Window* view)> recutCommand;
    // Minimize: stops a movie and pauses the CD and the MIDI music before the view gives the screen
    // back; the restore of the first paint afterwards resumes what it paused.
    std::function<void()> minimizeCommand;
    std::function<void()> restoreAfterMinimize;
    // Exit: the game ended (a modified puzzle offered for saving) and the program quit.
    std::function<void()> exitCommand;
    std::function<void(win::Window* view)> videoOptionsCommand;
    std::function<void(win::Window* view)> cdOptionsCommand;
};
void SetViewHooks(ViewHooks hooks);
ViewHooks& GetViewHooks();
// -1, or the score that the server player publishes and the network badge shows; set by the
// receive thread.
extern std::atomic<int32_t> NetworkBadgeValue;
} // namespace shell

// ---- Sorting boxes as piece windows: what the view's dispatchers need of a sorting-box window.
// The sorting-box window class derives from this and registers itself while it exists.
class SortingBoxView {
  public:
    virtual ~SortingBoxView() = default;
    virtual win::Window* BoxWindow() = 0;
    virtual void ClientToPlayArea(win::POINT& p) = 0;
    virtual void ClientRectToPlayArea(win::RECT& r) = 0;
    virtual void PlayAreaToClient(win::POINT& p) = 0;
    virtual void PlayAreaRectToClient(win::RECT& r) = 0;
    virtual uint32_t BoxZoomShift() = 0;
    virtual void UpdateScrollBars() = 0;
};
// Sorting box i (0..3) while its window exists, else null.
SortingBoxView* GetSortingBoxView(uint32_t box);
void SetSortingBoxView(uint32_t box, SortingBoxView* view);
// What the view's sorting-box commands do with box 0-3 (open or close it); installed by the
// sorting boxes, unset does nothing.
void SetSortingBoxCommand(std::function<void(int box)> command);

// ---- Conversions by window: the view, a sorting box window, or anything else (left unchanged).
void PointToPlayArea(win::Window* window, win::POINT& p);
void RectToPlayArea(win::Window* window, win::RECT& r);
void PointToClient(win::Window* window, win::POINT& p);
void RectToClient(win::Window* window, win::RECT& r);
// The view's ZoomShift, a box's ZoomShift, or 0.
uint32_t WindowZoomShift(win::Window* window);

// ---- PieceLocation maps.
PieceList* LocationToList(uint32_t location);
win::Window* LocationToWindow(uint32_t location);
shell::PieceLocation WindowToLocation(win::Window* window);
win::Window* ListToWindow(PieceList* list);
