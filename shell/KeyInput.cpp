// The keys of the piece windows: tools, panning, centring and returning, the Space cycle of what
// is shown, the sorting boxes and the floating windows, and undo.
#include "platform/win/window.h"
#include "platform/win/window_defs.h"
#include "shell/InputEnvironment.h"
#include "shell/PieceWindowInput.h"
#include "shell/PieceWindowInputInternal.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PuzzleState.h"

namespace shell {

win::HCURSOR ZoomInCursorHandle() {
    return ZoomInCursor;
}
win::HCURSOR ZoomOutCursorHandle() {
    return ZoomOutCursor;
}
win::HCURSOR ArrangeCursorHandle() {
    return ArrangeCursor;
}
win::HCURSOR SolveCursorHandle() {
    return SolveCursor;
}
win::HCURSOR FindCursorHandle() {
    return FindCursor;
}

using namespace input;

// Replays a mouse move at the cursor's present position. After a pan the play area has shifted
// under a resting cursor and Windows may report no movement, so the hit code and whatever follows
// the mouse would stay at the old place. The point goes from screen to client to play-area
// coordinates, the form the hit test takes.
void input::FollowCursorInView() {
    InputEnvironment& env = GetInputEnvironment();
    win::Window* view = env.ViewWindow();
    if (!view) return;
    win::POINT at{};
    win::GetCursorPos(&at);
    view->ScreenToClient(&at);
    env.PointToPlayArea(view, at);
    const HitCode hit = env.ViewHitTest(at.x, at.y);
    HandleMouseMove(view, hit, 0, at.x, at.y);
}

namespace {

// Centres the view's picture frame and remembers the pan to come back to.
void CentreAndSave() {
    // The pan must be saved first: the command is handled before SendViewCommand returns, so
    // afterwards only the centred pan could be read.
    SavedPanOffset = {gPuzzleState.panOffsetX, gPuzzleState.panOffsetY};
    GetInputEnvironment().SendViewCommand(kIdCenterView);
}

// Back to the saved pan (the second Enter, the third Space).
void ReturnToSavedPan() {
    InputEnvironment& env = GetInputEnvironment();
    env.PlaySound(SoundId::Center);
    // viewZoom is a shift, so the view shows width >> z, and cx is half of what is hidden. With a
    // width of 800 and z = 1, 400 is visible and cx is 200; a saved x of -150 then pans by -(200 -
    // 150) = -50. The current pan is not read, so the step fits only a view that still stands
    // where centring left it.
    const uint32_t z = gPuzzleState.viewZoom;
    const int32_t cx = (gPlayArea.width - (gPlayArea.width >> z)) / 2;
    const int32_t cy = (gPlayArea.height - (gPlayArea.height >> z)) / 2;
    if (env.PanPlayArea(-(cx + SavedPanOffset.x), -(cy + SavedPanOffset.y))) {
        FollowCursorInView();
        if (win::Window* view = env.ViewWindow()) view->Invalidate(TRUE);
    }
    SavedPanOffset = {};
}

void EnterKey() {
    // A saved pan of (0, 0) means "nothing saved", so Enter centres; any other value makes it
    // return.
    if (SavedPanOffset.x == 0 && SavedPanOffset.y == 0)
        CentreAndSave();
    else
        ReturnToSavedPan();
}

void SpaceCycle() {
    InputEnvironment& env = GetInputEnvironment();
    // The windows-hidden bit is split off so that the comparisons work with or without it, and it
    // is put back into each new state. A state other than the three tested leaves Space without
    // effect.
    const uint32_t hidden = gPuzzleState.gameState & kGameWindowsHidden;
    const uint32_t shown = gPuzzleState.gameState & ~kGameWindowsHidden;
    win::Window* view = env.ViewWindow();
    if (shown == kGamePlaying) {
        gPuzzleState.gameState = hidden | kGamePlacedOnly;
        env.DestroyPreview();
        env.DestroyOverview();
        for (uint32_t box = 0; box < kSortingBoxes; ++box)
            if (env.LocationToWindow(BoxLocation(box))) env.CloseSortingBox(int(box));
        CentreAndSave();
    } else if (shown == kGamePlacedOnly) {
        gPuzzleState.gameState = hidden | kGameAllHome;
        if (view) view->Invalidate(TRUE);
    } else if (shown == kGameAllHome) {
        ReturnToSavedPan();
        if (view) view->Invalidate(TRUE);
        SavedPanOffset = {};
        gPuzzleState.gameState = hidden | kGamePlaying;
        // Closing the windows kept no list of them: the shown and open flags of the puzzle state
        // decide what comes back, and the tests for an existing window prevent a second copy.
        if (gPuzzleState.previewShown && !env.PreviewOpen()) env.CreatePreview();
        for (uint32_t box = 0; box < kSortingBoxes; ++box)
            if (gPuzzleState.boxOpen[box] && !env.LocationToWindow(BoxLocation(box)))
                env.OpenSortingBox(int(box));
        if (gPuzzleState.overviewShown && !env.OverviewOpen()) env.CreateOverviewWindow();
        if (view) view->Invalidate(TRUE);
    }
}

// One piece width or height, doubled at x2 and halved at x8.
void PanByPiece(int32_t dirX, int32_t dirY) {
    InputEnvironment& env = GetInputEnvironment();
    // The counts are tested before dividing; with none the step stays 0 and nothing pans.
    const int32_t columns = int32_t(gPuzzleState.columns), rows = int32_t(gPuzzleState.rows);
    int32_t step = 0;
    if (dirX != 0 && columns > 0) step = gPuzzleState.pictureWidth / columns;
    if (dirY != 0 && rows > 0) step = gPuzzleState.pictureHeight / rows;
    // A picture 800 wide in 10 columns gives a step of 80: 160 at zoom shift 1, 40 at shift 3, and
    // 80 at the others.
    if (gPuzzleState.viewZoom == 1)
        step *= 2;
    else if (gPuzzleState.viewZoom == 3)
        step /= 2;
    // Panning by hand gives up the saved position, so the next Enter centres instead of returning.
    SavedPanOffset = {};
    if (env.PanPlayArea(dirX * step, dirY * step)) {
        FollowCursorInView();
        if (win::Window* view = env.ViewWindow()) view->Invalidate(TRUE);
    }
}

} // namespace

void HandleKeyDown(win::Window* window, HitCode hit, uint32_t key, uint32_t repeat, uint32_t flags) {
    if (NoPuzzle()) return;
    InputEnvironment& env = GetInputEnvironment();
    const bool solved = (gPuzzleState.gameState & kGameSolved) != 0;
    // In a solved puzzle Space acts as Enter, so it only centres and returns and never changes the
    // game state or closes windows.
    if (solved && key == win::VK_SPACE) key = win::VK_RETURN;
    switch (key) {
    case win::VK_BACK:
        // Undo is local, so the key does nothing while a session is open.
        if (!env.SessionOpen()) env.UndoLastMove();
        break;
    case win::VK_RETURN:
        EnterKey();
        break;
    case win::VK_CONTROL:
        // Shows the zoom-out cursor while Ctrl is held; HandleKeyUp puts the zoom-in one back. The
        // handle is tested because SetCursor with null removes the cursor from the screen.
        if (gPuzzleState.toolMode == kToolZoom && ZoomOutCursorHandle())
            win::SetCursor(ZoomOutCursorHandle());
        break;
    case win::VK_ESCAPE:
        SetTool(kToolArrow);
        break;
    case win::VK_SPACE:
        SpaceCycle();
        break;
    case win::VK_LEFT:
        PanByPiece(-1, 0);
        break;
    case win::VK_RIGHT:
        PanByPiece(+1, 0);
        break;
    case win::VK_UP:
        PanByPiece(0, -1);
        break;
    case win::VK_DOWN:
        PanByPiece(0, +1);
        break;
    case '1':
    case '2':
    case '3':
    case '4':
        // '3' gives offset 2, the third box. The number pad has key codes of its own and needs the
        // separate cases below.
        env.SendViewCommand(kIdSortingBox1 + (key - '1'));
        break;
    case win::VK_NUMPAD0 + 1:
    case win::VK_NUMPAD0 + 2:
    case win::VK_NUMPAD0 + 3:
    case win::VK_NUMPAD0 + 4:
        env.SendViewCommand(kIdSortingBox1 + (key - win::VK_NUMPAD0 - 1));
        break;
    case 'A':
        if (!solved && SessionPermits(kPermitArrange)) SetTool(kToolArrange);
        break;
    case 'F':
        SetTool(kToolFind);
        break;
    case 'O':
        if (!solved) env.SendViewCommand(kIdOverview);
        break;
    case 'P':
        if (!solved) env.SendViewCommand(kIdPreview);
        break;
    case 'S':
        SetTool(kToolSolve);
        break;
    case 'T':
        env.SendViewCommand(kIdToolBar);
        break;
    case 'Z':
        SetTool(kToolZoom);
        break;
    default:
        break;
    }
}

void HandleKeyUp(win::Window* window, HitCode hit, uint32_t key, uint32_t repeat, uint32_t flags) {
    if (NoPuzzle()) return;
    // The tool is tested again because it may have changed while Ctrl was down, and the new tool's
    // cursor must then stay.
    if (key == win::VK_CONTROL && gPuzzleState.toolMode == kToolZoom && ZoomInCursorHandle())
        win::SetCursor(ZoomInCursorHandle());
}

} // namespace shell
