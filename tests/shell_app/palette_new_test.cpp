// The tool palette's New in the running application: the game ends and a new puzzle begins as from
// the start-up screen's "Begin a new Puzzle", through the file and piece-count dialogs.
#include <gtest/gtest.h>

#include <string>

#include "model/PieceModel.h"
#include "net/ModelPieceOperations.h"
#include "pictures/DDSurface.h"
#include "platform/win/dialog.h"
#include "platform/win/native_ui.h"
#include "platform/win/tick.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/CQuilfenApp.h"
#include "shell/CQuilfenDoc.h"
#include "shell/CQuilfenView.h"
#include "shell/CStartupDlg.h"
#include "shell/CToolPalette.h"
#include "shell/InputBinding.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/ViewCommands.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PuzzleState.h"
#include "tests/support/headless_app_support.h"

namespace {

// Drives the application's own dialogs by script and counts each one, so a test can tell from the
// counts how often the file and piece-count path has run.
class PaletteNewTest : public apptest::ClockedAppTest {
  protected:
    PaletteNewTest() : ClockedAppTest("shell_app_palette_new") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ClockedAppTest::SetUp());
        InstallView();
        shell::GameInputEnvironment& input = shell::InstallGameInputEnvironment();
        shell::InstallToolPalette(input);
        shell::FillToolPaletteCommandHooks(shell::GetToolPaletteHooks());

        // The file dialog script hands this path back, so a real bitmap has to be on disk before
        // the application asks for a picture.
        DDSurface s;
        ASSERT_TRUE(s.Create(160, 120, 24));
        s.FillRectCoords(0, 0, 160, 120, 0x336699);
        picture_ = folder_ + "/plain.bmp";
        ASSERT_TRUE(s.SaveBitmapFile(picture_.c_str()));

        win::HeadlessUi& ui = win::GetHeadlessUi();
        ui.fileDialogScript = [this](win::FileDialogRequest& request) {
            ++fileDialogs_;
            request.fileName = picture_;
            return win::IDOK;
        };
        // First 4 columns, then 2.
        ui.dialogScript = [this](win::Dialog& dialog) {
            // An unexpected dialog is cancelled as well as reported, because its modal loop would
            // otherwise wait for an answer that no one gives.
            if (!dynamic_cast<CPieceCountDlg*>(&dialog)) {
                ADD_FAILURE() << "unexpected dialog";
                dialog.SendMessage(win::WM_COMMAND, win::IDCANCEL);
                return;
            }
            // The count is raised first, so the first dialog gets slider position 4 and each later
            // one gets 2. The different column counts let the test tell the second puzzle from the
            // first.
            ++countDialogs_;
            dialog.SendMessage(win::WM_HSCROLL,
                               win::MAKEWPARAM(win::SB_THUMBPOSITION, countDialogs_ == 1 ? 4 : 2));
            dialog.SendMessage(win::WM_COMMAND, win::IDOK);
        };
    }
    void TearDown() override {
        // The hooks are global and outlive the fixture, so they are emptied before the base class
        // takes the application down.
        shell::GetToolPaletteHooks() = {};
        ClockedAppTest::TearDown();
    }

    // A click that the game has settled after.
    void Click(win::POINT at) {
        ClockedAppTest::Click(at);
        Settle();
    }

    // The application through the start-up screen's "Begin a new Puzzle" into a 4-column puzzle,
    // with the tool palette open.
    void StartPuzzle(CQuilfenApp& app) {
        AppPlatform platform = Platform();
        platform.pieceOperations = &TheModelPieceOperations();
        app.SetPlatform(platform);
        // Posted before InitInstance because the start-up screen runs its modal loop inside that
        // call; the task is picked up there, when StartupScreen is set.
        win::PostTask([] {
            ASSERT_NE(shell::StartupScreen, nullptr);
            shell::StartupScreen->PostMessage(win::WM_COMMAND,
                                              win::MAKEWPARAM(kStartupNewPuzzleId, win::BN_CLICKED));
        });
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(PieceArray);
        ASSERT_EQ(shell::gPuzzleState.columns, 4u);
        // The palette may already have been opened during start-up, so it is created only when
        // there is none.
        if (!shell::ToolPalette) {
            ASSERT_NE(shell::CreateToolPalette(shell::ViewWindow()), nullptr);
        }
        Settle();
    }
    void ClickNew() {
        ASSERT_NE(shell::ToolPalette, nullptr);
        shell::CPaletteButton* button = shell::ToolPalette->Button(shell::palette::ID_NEW_PUZZLE);
        ASSERT_NE(button, nullptr);
        const win::RECT r = button->WindowRect();
        Click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        Settle();
    }

    std::string picture_;
    int fileDialogs_ = 0, countDialogs_ = 0;
};

TEST_F(PaletteNewTest, NewBeginsANewPuzzleThroughTheDialogs) {
    CQuilfenApp app;
    // An ASSERT inside a helper returns only from that helper, so the wrapper is needed to stop
    // the test here as well.
    ASSERT_NO_FATAL_FAILURE(StartPuzzle(app));
    ASSERT_EQ(fileDialogs_, 1);
    // The scattered puzzle counts as changed: the save prompt is answered "No".
    win::GetHeadlessUi().messageBoxScript = [](const win::HeadlessUi::MessageBoxCall&) { return win::IDNO; };
    ASSERT_NO_FATAL_FAILURE(ClickNew());
    // Zero or one box is accepted: the test does not insist on the save prompt, only that nothing
    // else is reported.
    EXPECT_LE(win::GetHeadlessUi().messageBoxes.size(), 1u);
    EXPECT_EQ(fileDialogs_, 2);
    EXPECT_EQ(countDialogs_, 2);
    EXPECT_EQ(shell::StartupScreen, nullptr);
    ASSERT_TRUE(PieceArray);
    EXPECT_EQ(shell::gPuzzleState.columns, 2u);
    // The row count is worked out by the application, so the total is compared with columns times
    // rows and not with a fixed number.
    EXPECT_EQ(PieceArray->count, int32_t(shell::gPuzzleState.columns * shell::gPuzzleState.rows));
    // Each piece of the new puzzle must be either on the table or solved, with none left over from
    // the old one.
    EXPECT_EQ(CountPieces(TableList) + CountPieces(SolvedList), PieceArray->count);
    app.ExitInstance();
}

} // namespace
