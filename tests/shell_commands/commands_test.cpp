// The view's menu and palette commands posted to a real view on a headless screen.
#include <gtest/gtest.h>

#include "audio/CMidiOptionsDlg.h"
#include "audio/CSoundsDlg.h"
#include "shell/CToolPalette.h"
#include "shell/ShellDialogs.h"
#include "shell/ViewCommands.h"
#include "tests/shell_view/view_fixture.h"

namespace {

// Each test posts a WM_COMMAND id to the fixture's view, lets the message queue run dry and then
// reads the outcome from shell::gPuzzleState, shell::gPreferenceBlock or the zoom. Commands that
// open a dialog are answered by a script on the headless UI, which has to be set before the post
// because the dialog opens and closes while the queue is pumped. The view passes such commands to
// the hooks in shell::GetViewHooks(), so those tests install the real handlers, or a wrapper
// around them, after Start.
constexpr win::UINT kCenter = 32818;
constexpr win::UINT kPuzzleOutline = 32785;
constexpr win::UINT kPieceOutlines = 32820;

class CommandsTest : public ViewFixture {
  protected:
    // PostMessage only queues the command; the pump dispatches it. When Post returns, the handler
    // has run, including any dialog it showed, so callers can check state at once.
    void Post(win::UINT id) {
        view->PostMessage(win::WM_COMMAND, id, 0);
        win::PumpMessages();
    }
};

TEST_F(CommandsTest, CenterPutsThePanAtHalfTheHiddenPartAtEveryZoom) {
    Start(640, 480);
    MakePuzzle(8, 320, 240, 4, 3);
    ASSERT_EQ(shell::gPuzzleState.panLimits, (win::RECT{-160, -120, 160, 120}));
    PaintAll();
    for (uint32_t zoom : {0u, 1u, 2u}) {
        shell::gPuzzleState.viewZoom = zoom;
        // Moves the pan off centre first. At zoom 0 the expected pan is 0, so without this shift a
        // Center command that did nothing could still pass.
        ASSERT_NE(view->PanPlayArea(37, -23), 0);
        Post(kCenter);
        // 640 >> zoom is the width still visible, and half of the rest lies on each side. Zoom 1
        // gives (640 - 320) / 2 = 160 and zoom 2 gives (640 - 160) / 2 = 240, so the centred pan
        // at zoom 2 goes beyond the -160 asserted above.
        const int32_t cx = (640 - (640 >> zoom)) / 2;
        const int32_t cy = (480 - (480 >> zoom)) / 2;
        SCOPED_TRACE(zoom);
        EXPECT_EQ(shell::gPuzzleState.panOffsetX, -cx);
        EXPECT_EQ(shell::gPuzzleState.panOffsetY, -cy);
    }
}

TEST_F(CommandsTest, OutlineTogglesFlipTheirFlagBothWays) {
    Start(320, 240, 24);
    // Both flags start at 1, and they live in different places: the puzzle outline in the puzzle
    // state, the piece outlines in the preferences. After the first command the other flag is
    // checked too, so a command that flips both is caught.
    shell::gPuzzleState.puzzleOutlineShown = 1;
    shell::gPreferenceBlock.pieceOutlines = 1;
    Post(kPuzzleOutline);
    EXPECT_EQ(shell::gPuzzleState.puzzleOutlineShown, 0u);
    EXPECT_EQ(shell::gPreferenceBlock.pieceOutlines, 1u);
    Post(kPieceOutlines);
    EXPECT_EQ(shell::gPreferenceBlock.pieceOutlines, 0u);
    // The second round has to bring both flags back to 1, which a command that merely clears its
    // flag would not do.
    Post(kPuzzleOutline);
    Post(kPieceOutlines);
    EXPECT_EQ(shell::gPuzzleState.puzzleOutlineShown, 1u);
    EXPECT_EQ(shell::gPreferenceBlock.pieceOutlines, 1u);
}

TEST_F(CommandsTest, ZoomCommandsSetTheViewsZoom) {
    Start(640, 480, 24);
    MakePuzzle(24, 200, 150, 4, 3);
    PaintAll();
    // The zoom is a shift, so 1, 2 and 3 mean x2, x4 and x8. The order 1, 3, 2, 0 makes each
    // command change the value left by the one before, and the final 0 is the baseline for the id
    // tried after the loop.
    const struct {
        win::UINT id;
        uint32_t zoom;
    } cases[] = {{32788, 1}, {32791, 3}, {32790, 2}, {32787, 0}};
    for (const auto& c : cases) {
        Post(c.id);
        EXPECT_EQ(CQuilfenView::ZoomShift(), c.zoom) << c.id;
    }
    Post(32789); // between x2 and x4: no zoom command
    EXPECT_EQ(CQuilfenView::ZoomShift(), 0u);
}

// The colour commands reach the installed hook with their id; with the palette's handlers the
// scripted colour lands in the puzzle state and the preferences.
TEST_F(CommandsTest, ColourCommandsChooseAndRestoreColours) {
    Start(320, 240, 24);
    MakePuzzle(24, 100, 80, 2, 2);
    PaintAll();
    std::vector<win::UINT> seen;
    // Wraps the real handler: the id is recorded first, then RunColourCommand does the work, so
    // one run shows both the dispatch and its effect.
    shell::GetViewHooks().colourCommand = [&](win::UINT id) {
        seen.push_back(id);
        shell::RunColourCommand(id);
    };
    auto& ui = win::GetHeadlessUi();
    ui.colorDialogScript = [](win::ColorDialogRequest& r) {
        r.color = 0x00302010; // COLORREF: red 0x10, green 0x20, blue 0x30
        return win::IDOK;
    };
    Post(32815);
    // The dialog's colour has red in the low byte, while the stored colour has red in the high
    // byte. 0x00302010 therefore arrives as 0x102030, and an unswapped copy would fail here.
    EXPECT_EQ(shell::gPuzzleState.backgroundColour, 0x102030u);
    EXPECT_EQ(shell::gPreferenceBlock.backgroundColour, 0x102030u);
    Post(32835);
    EXPECT_EQ(shell::gPuzzleState.puzzleOutlineColour, 0x102030u);
    ui.colorDialogScript = [](win::ColorDialogRequest& r) {
        // White is written into the request although the dialog is cancelled, so the check below
        // proves that the return code decides and not the colour left in the request.
        r.color = 0x00FFFFFF;
        return win::IDCANCEL;
    };
    Post(32816);
    EXPECT_EQ(shell::gPuzzleState.pieceOutlineColour, 0x0F0Fu) << "cancel changes nothing";
    // This one id resets several colours at once: the background goes from 0x102030 back to 0, and
    // the puzzle outline from 0x102030 to 0xFFFFFFFF.
    Post(32834);
    EXPECT_EQ(shell::gPuzzleState.backgroundColour, 0u);
    EXPECT_EQ(shell::gPuzzleState.puzzleOutlineColour, 0xFFFFFFFFu);
    EXPECT_EQ(shell::gPreferenceBlock.selectionColour, 0xFFFFFFFFu);
    EXPECT_EQ(seen, (std::vector<win::UINT>{32815, 32835, 32816, 32834}));
    ui.colorDialogScript = nullptr;
}

TEST_F(CommandsTest, AboutRunsTheAboutBoxOnceOverTheView) {
    Start(320, 240, 24);
    int calls = 0;
    bool inside = false, sawInside = false;
    shell::GetViewHooks().aboutCommand = [&](win::Window* w) {
        EXPECT_EQ(w, view.get());
        ++calls;
        // The flag is raised before the box opens and lowered after it returns. A task that ran
        // only after the box had closed would read false, so sawInside proves that the box pumps
        // messages while it is open. The task must be queued first, because RunAboutCommand does
        // not return until the box is closed.
        inside = true;
        // Runs inside the box's modal loop and closes it.
        win::PostTask([&] {
            sawInside = inside;
            win::InjectKey(win::VK_ESCAPE, true);
        });
        shell::RunAboutCommand(w);
        inside = false;
    };
    Post(57664);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(sawInside);
    EXPECT_FALSE(inside);
}

TEST_F(CommandsTest, SoundOptionsOkStoresTheSwitchesAndCancelKeepsThem) {
    Start(320, 240, 24);
    shell::FillViewCommandHooks(shell::GetViewHooks());
    for (int result : {win::IDCANCEL, win::IDOK}) {
        // Each pass starts from default preferences, with all sounds on and every switch tested
        // here at 1. The Cancel checks compare against exactly these defaults.
        shell::gPreferenceBlock = {};
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            // Setting a button's state does not notify the dialog, as in Windows, so a BN_CLICKED
            // message follows each change just as a user's click would send it.
            dlg.CheckRadioButton(kSoundsEnableAllId, kSoundsUseSelectionsId, kSoundsUseSelectionsId);
            dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(kSoundsUseSelectionsId, win::BN_CLICKED), 0);
            dlg.CheckDlgButton(1044, 0); // Puzzle Finished off
            dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(1044, win::BN_CLICKED), 0);
            // Clicks OK or Cancel, which ends the dialog; without it the posted command would not
            // return.
            dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(result, win::BN_CLICKED), 0);
        };
        Post(32839);
        win::GetHeadlessUi().dialogScript = nullptr;
        const uint32_t finished = uint32_t(SoundId::PuzzleFinished);
        if (result == win::IDOK) {
            // With OK the mode changes to single switches, and the switch turned off is stored as
            // 0.
            EXPECT_EQ(shell::gPreferenceBlock.soundEnableMode, shell::kSoundsBySwitch);
            EXPECT_EQ(shell::gPreferenceBlock.soundEnable[finished], 0u);
        } else {
            EXPECT_EQ(shell::gPreferenceBlock.soundEnableMode, shell::kSoundsAllOn);
            EXPECT_EQ(shell::gPreferenceBlock.soundEnable[finished], 1u);
        }
    }
}

// Each tool command shows its dialog; "Near this one" needs a piece under the menu.
TEST_F(CommandsTest, ToolCommandsShowTheirDialogs) {
    Start(640, 480);
    MakePuzzle(8, 320, 240, 4, 3);
    PaintAll();
    shell::FillViewCommandHooks(shell::GetViewHooks());
    int dialogs = 0;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        ++dialogs;
        // Every dialog is cancelled as soon as it is counted, so the commands leave the puzzle
        // alone and one puzzle serves the whole table.
        dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED), 0);
    };
    const win::POINT f = shell::PictureFrameOrigin();
    // Puts the point the commands work from 10 pixels inside the picture frame.
    shell::DragState.origin = {f.x + 10, f.y + 10};
    // With no piece in the hit code, 32802 must show nothing; the other three commands do not
    // depend on a piece.
    shell::gHitCode = shell::MakeViewHit(shell::kHitNoPiece);
    const struct {
        win::UINT id;
        int dialogs;
    } cases[] = {{32794, 1}, {32802, 0}, {32804, 1}, {32810, 1}};
    for (const auto& c : cases) {
        dialogs = 0;
        Post(c.id);
        EXPECT_EQ(dialogs, c.dialogs) << c.id;
    }
    // The same command with piece 3 under the menu now opens its dialog, so the 0 in the table
    // came from the missing piece.
    shell::gHitCode = shell::MakeViewHit(3);
    dialogs = 0;
    Post(32802);
    EXPECT_EQ(dialogs, 1);
    win::GetHeadlessUi().dialogScript = nullptr;
}

// Recut: Cancel keeps the pieces; OK cuts the same picture into the chosen grid with the chosen
// rotation, in the puzzle state and the preferences alike.
TEST_F(CommandsTest, RecutCutsThePictureAgainOnlyWithOk) {
    Start(640, 480);
    MakePuzzle(8, 320, 240, 4, 3);
    // The grid size is written by hand to match the 4 x 3 pieces just made, giving the Cancel pass
    // a known value to compare with.
    shell::gPuzzleState.columns = 4;
    shell::gPuzzleState.rows = 3;
    shell::gPreferenceBlock.rotatedPieces = 0;
    PaintAll();
    shell::FillViewCommandHooks(shell::GetViewHooks());
    // Cancel has to run first: it expects the original 12 pieces, which the OK pass replaces.
    for (int result : {win::IDCANCEL, win::IDOK}) {
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& d) {
            // The cast is unchecked, so it relies on this command opening no dialog other than
            // CPieceCountDlg.
            auto& dialog = static_cast<CPieceCountDlg&>(d);
            dialog.SetPieceCount(99);
            dialog.CheckDlgButton(kRotatedPiecesCheckId, 1);
            dialog.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(result, win::BN_CLICKED));
        };
        Post(32807);
        win::GetHeadlessUi().dialogScript = nullptr;
        SCOPED_TRACE(result);
        if (result == win::IDCANCEL) {
            EXPECT_EQ(PieceArray->count, 12);
            EXPECT_EQ(shell::gPuzzleState.columns, 4u);
            EXPECT_EQ(shell::gPreferenceBlock.rotatedPieces, 0u);
            continue;
        }
        // The exact grid for 99 pieces is left open. What must hold is that it has more than the
        // old 12 pieces and that the piece array has exactly columns times rows entries.
        EXPECT_GT(shell::gPuzzleState.columns * shell::gPuzzleState.rows, 12u);
        EXPECT_EQ(uint32_t(PieceArray->count), shell::gPuzzleState.columns * shell::gPuzzleState.rows);
        EXPECT_EQ(shell::gPuzzleState.rotatedPieces, 1u);
        EXPECT_EQ(shell::gPreferenceBlock.rotatedPieces, 1u);
        EXPECT_EQ(shell::gPuzzleState.gameState, uint32_t(shell::kGamePlaying));
    }
}

TEST_F(CommandsTest, MidiOptionsShowsTheMidiDialogOnce) {
    Start(320, 240, 24);
    shell::FillViewCommandHooks(shell::GetViewHooks());
    int shown = 0;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& d) {
        // Only a dialog of the MIDI type is counted. A different one would still be cancelled, but
        // would leave the count at 0 and fail the test.
        if (dynamic_cast<CMidiOptionsDlg*>(&d)) ++shown;
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED));
    };
    Post(32838);
    win::GetHeadlessUi().dialogScript = nullptr;
    EXPECT_EQ(shown, 1);
}

} // namespace
