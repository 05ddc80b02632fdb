// The piece operations reach the real floating windows through the game's bindings: the end of a
// puzzle closes the Preview, the Overview and the sorting boxes and disables the palette's tools;
// an undo keeps the puzzle state's window fields as the windows stand; what the dispatcher applies
// repaints the Overview and the sorting boxes.
#include <algorithm>

#include "../shell_view/view_fixture.h"
#include "model/PuzzleCompletion.h"
#include "model/UndoHistory.h"
#include "net/DispatchEnvironment.h"
#include "shell/COverviewWnd.h"
#include "shell/CPreviewWnd.h"
#include "shell/CSortingBoxWnd.h"
#include "shell/CToolPalette.h"
#include "shell/FloatingWindow.h"
#include "shell/GameBindings.h"
#include "shell/InputEnvironment.h"
#include "shell/OperationsWindows.h"

using namespace shell;

namespace {

// Takes the place of the input environment, so view commands are noted here instead of being
// carried out.
class CommandRecorder : public InputEnvironment {
  public:
    void SendViewCommand(uint32_t id) override { commands.push_back(id); }
    std::vector<uint32_t> commands;
};

// Sets up a puzzle of 4 by 3 pieces with the game's bindings and window hooks installed. The
// recorder is a member of the fixture, so the previous input environment must be back before the
// fixture is destroyed.
class OperationsWindows : public ViewFixture {
  protected:
    void SetUp() override {
        previous_ = SetInputEnvironment(&recorder);
        Start(640, 480, 16);
        MakePuzzle(16, 320, 240, 4, 3, 0);
        // The puzzle state has to agree with the grid given to MakePuzzle: 4 columns and 3 rows,
        // 12 pieces.
        gPuzzleState.columns = 4;
        gPuzzleState.rows = 3;
        gPreferenceBlock.sortingBoxesEnabled = 1;
        FillMapWindowHooks(GetViewHooks());
        InstallGameBindings(nullptr);
        InstallOperationsWindows();
        // Clears the undo history, so an undo in a test cannot reach a snapshot from before it.
        ClearUndo();
        PaintAll();
    }
    void TearDown() override {
        // The windows go first and their remaining messages are pumped while the bindings and the
        // view still exist. Only then are the hooks and bindings removed and the view stopped.
        CloseAllSortingBoxes();
        DestroyToolPalette();
        DestroyOverview();
        DestroyPreview();
        win::PumpMessages();
        ClearUndo();
        SetOperationsWindowHooks({});
        RemoveGameBindings();
        Stop();
        SetInputEnvironment(previous_);
    }

    // Every floating window open: the Overview, the Preview, box 2 and the palette.
    void OpenAll() {
        // A failed ASSERT leaves just this helper and not the test, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(CreateOverviewWindow());
        ASSERT_TRUE(CreatePreviewWindow());
        // Boxes are counted from 0, so index 1 is box 2. Its place, 200 by 200 pixels, is set
        // before the box is opened.
        gPuzzleState.boxRect[1] = win::RECT{300, 200, 500, 400};
        OpenSortingBox(1);
        gPuzzleState.boxOpen[1] = 1;
        // The shown flags are set by hand to match the windows opened here.
        gPuzzleState.overviewShown = gPuzzleState.previewShown = gPuzzleState.paletteShown = 1;
        RegisterToolPaletteResources();
        ASSERT_NE(CreateToolPalette(view.get()), nullptr);
        win::PumpMessages();
        ASSERT_NE(OverviewWindow, nullptr);
        ASSERT_NE(PreviewWindow, nullptr);
        ASSERT_NE(SortingBoxWindows[1], nullptr);
        ASSERT_NE(ToolPalette, nullptr);
    }

    CommandRecorder recorder;
    InputEnvironment* previous_ = nullptr;
};

TEST_F(OperationsWindows, TheLastPieceHomeClosesTheFloatingWindowsAndDisablesTheTools) {
    ASSERT_NO_FATAL_FAILURE(OpenAll());
    // Checked while the puzzle is unsolved, so the disabled button further down is a real change.
    ASSERT_TRUE(ToolPalette->Button(palette::IDC_ARRANGE_TOOL)->IsWindowEnabled());
    // Starts from a tool other than the arrow; otherwise the return to the arrow would prove
    // nothing.
    gPuzzleState.toolMode = kToolArrange;
    // All 12 pieces are placed first; CheckSolved is then called once to find the puzzle complete.
    for (int32_t i = 0; i < PieceArray->count; ++i)
        PlaceAtHome(i);
    CheckSolved();
    win::PumpMessages();

    EXPECT_NE(gPuzzleState.gameState & kGameSolved, 0u);
    EXPECT_EQ(gPuzzleState.toolMode, uint32_t(kToolArrow));
    EXPECT_EQ(OverviewWindow, nullptr);
    EXPECT_EQ(PreviewWindow, nullptr);
    EXPECT_EQ(SortingBoxWindows[1], nullptr);
    // The palette stays, with only New, Exit, Arrow, Colours and Zoom usable.
    ASSERT_NE(ToolPalette, nullptr);
    EXPECT_FALSE(ToolPalette->Button(palette::IDC_ARRANGE_TOOL)->IsWindowEnabled());
    EXPECT_FALSE(ToolPalette->Button(palette::ID_VIEW_OVERVIEW)->IsWindowEnabled());
    EXPECT_FALSE(ToolPalette->Button(palette::ID_UNDO)->IsWindowEnabled());
    EXPECT_TRUE(ToolPalette->Button(palette::ID_NEW_PUZZLE)->IsWindowEnabled());
    EXPECT_TRUE(ToolPalette->Button(palette::IDC_ZOOM_TOOL)->IsWindowEnabled());
}

TEST_F(OperationsWindows, AnUndoKeepsTheWindowFieldsAsTheWindowsStand) {
    ASSERT_NO_FATAL_FAILURE(OpenAll());
    // The snapshot is taken while the box's left edge is at 300. The box then moves to 320, so a
    // 300 after the undo would mean that the old window fields came back with the pieces.
    TakeUndoSnapshot();
    // After the snapshot the box is moved; the undo brings back the pieces, not the old place.
    SortingBoxWindows[1]->MoveWindow(win::RECT{320, 210, 520, 410}, TRUE);
    win::PumpMessages();
    PlaceAtHome(3);
    ASSERT_EQ(UndoLastMove(), 1);
    win::PumpMessages();

    EXPECT_EQ(FindGroup(SolvedList, 3), nullptr) << "the undo did not bring the piece back";
    EXPECT_EQ(gPuzzleState.overviewShown, 1u);
    EXPECT_EQ(gPuzzleState.previewShown, 1u);
    EXPECT_EQ(gPuzzleState.paletteShown, 1u);
    EXPECT_EQ(gPuzzleState.boxOpen[1], 1u);
    EXPECT_EQ(gPuzzleState.boxOpen[0], 0u);
    // The box's rectangle is compared in its parent's coordinates, while the Overview and the
    // Preview are compared by WindowRect. The palette keeps only its left and top.
    EXPECT_EQ(gPuzzleState.boxRect[1], SortingBoxWindows[1]->RectInParent());
    EXPECT_EQ(gPuzzleState.boxRect[1].left, 320);
    EXPECT_EQ(gPuzzleState.overviewRect, OverviewWindow->WindowRect());
    EXPECT_EQ(gPuzzleState.previewRect, PreviewWindow->WindowRect());
    EXPECT_EQ(gPuzzleState.paletteX, ToolPalette->WindowRect().left);
    EXPECT_EQ(gPuzzleState.paletteY, ToolPalette->WindowRect().top);
}

TEST_F(OperationsWindows, DispatchedChangesRepaintTheOverviewAndTheBoxes) {
    ASSERT_NO_FATAL_FAILURE(OpenAll());
    // Paints what is pending and then reports whether nothing is left to paint. It is used to
    // bring a window to a clean state before each call under test.
    const auto painted = [](win::Window* w) {
        w->UpdateWindow();
        win::RECT r{};
        return !w->GetUpdateRect(&r);
    };
    ASSERT_TRUE(painted(OverviewWindow));
    ASSERT_TRUE(painted(SortingBoxWindows[1]));
    DispatchEnvironment& env = DispatchEnv();
    win::RECT r{};
    // The window was clean just before, so an update area found now can only come from this call.
    env.InvalidateOverview(false);
    EXPECT_TRUE(OverviewWindow->GetUpdateRect(&r)) << "a solve or another player's move left the map stale";
    ASSERT_TRUE(painted(OverviewWindow));
    env.InvalidateListWindow(SortingBoxList[1], false);
    EXPECT_TRUE(SortingBoxWindows[1]->GetUpdateRect(&r));
    ASSERT_TRUE(painted(SortingBoxWindows[1]));
    // Unlike the call before it, this one names no list, yet the open box must still be marked for
    // repainting.
    env.RefreshSortingBoxes();
    EXPECT_TRUE(SortingBoxWindows[1]->GetUpdateRect(&r));
}

} // namespace
