/*
 * Runs the application object headless from InitInstance to ExitInstance and checks what each way
 * of starting leaves behind: windows, surfaces, files, the puzzle and the screen saver.
 * InitInstance does not return while the start-up screen or a dialog is open, so key presses are
 * posted as tasks and dialog answers installed as scripts before it is called. Its result tells
 * whether the program should go on running: false after an exit from the start-up screen, true
 * once a puzzle is cut.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "model/PieceModel.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/CQuilfenApp.h"
#include "shell/CStartupDlg.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceFile.h"
#include "shell/state/PuzzleState.h"
#include "tests/support/headless_app_support.h"

namespace {

namespace fs = std::filesystem;

class AppStartTest : public apptest::HeadlessAppTest {
  protected:
    AppStartTest() : HeadlessAppTest("shell_app_start") {}

    // Replaces only the screen saver calls of the base platform. Switching off reports whether the
    // saver was on, and switching on is counted, so a test can tell whether the user's setting was
    // put back. Both lambdas hold the fixture's pointer, which is valid because each app is a
    // local of the test body.
    AppPlatform Platform() override {
        AppPlatform p = HeadlessAppTest::Platform();
        p.switchScreenSaverOff = [this] { return screenSaverWasOn_; };
        p.switchScreenSaverOn = [this] { ++screenSaverRestored_; };
        return p;
    }

    bool screenSaverWasOn_ = true;
    int screenSaverRestored_ = 0;
};

TEST_F(AppStartTest, ExitFromTheStartupScreen) {
    {
        CQuilfenApp app;
        app.SetPlatform(Platform());
        // Runs inside the start-up screen's own message loop, which is why the screen pointer must
        // already be set. Without this key InitInstance would wait for input that never comes.
        win::PostTask([] {
            ASSERT_NE(shell::StartupScreen, nullptr);
            win::InjectKey(win::VK_ESCAPE, true);
        });
        // False although the frame, display and back buffer were all created, as the checks below
        // show; ExitInstance is still needed to release them.
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(shell::gPlayArea.width, 1024);
        EXPECT_EQ(shell::gPlayArea.height, 768);
        ASSERT_NE(app.Frame(), nullptr);
        // The view's client area is the whole screen from its top-left corner.
        const win::RECT frame = app.Frame()->WindowRect();
        EXPECT_EQ(frame, (win::RECT{0, 0, 1024, 768}));
        ASSERT_TRUE(shell::GameDisplay);
        EXPECT_EQ(shell::GameDisplay->Depth(), 8);
        ASSERT_TRUE(shell::BackBuffer);
        EXPECT_EQ(shell::BackBuffer->Width(), 1024);
        win::PumpMessages();
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    // Checked after the block so that the app object is gone too. The wait is recorded in slept_.
    EXPECT_EQ(slept_, 1808); // mode 0 waits for the exit sound
    EXPECT_TRUE(fs::is_directory(folder_ + "/downloads"));
    EXPECT_TRUE(fs::is_regular_file(folder_ + "/gfx/splash.tqx"));
    EXPECT_TRUE(fs::is_regular_file(folder_ + "/gfx/tile.bmp"));
    EXPECT_TRUE(fs::is_regular_file(shell::PreferenceFilePath()));
    // Exactly one restore, matching the saver that was reported as on at the start.
    EXPECT_EQ(screenSaverRestored_, 1);
    EXPECT_FALSE(shell::GameDisplay);
    EXPECT_EQ(shell::MainFrame, nullptr);
}

TEST_F(AppStartTest, SecondInstanceTouchesNothing) {
    RunSecondInstance();
    EXPECT_FALSE(fs::exists(shell::PreferenceFilePath()));
    EXPECT_FALSE(fs::exists(folder_ + "/gfx"));
    // A second instance must not switch the saver back on, since that would undo the first
    // instance's setting while it is still running.
    EXPECT_EQ(screenSaverRestored_, 0);
    EXPECT_FALSE(shell::GameDisplay);
}

// The hooks supply the picture and grid, so no key is posted and no dialog script is needed.
TEST_F(AppStartTest, TestHookStartsStraightIntoAPuzzle) {
    // A picture made here: a 24-bit BMP of 200 x 150.
    const std::string picture = folder_ + "/hook.bmp";
    {
        DDSurface s;
        ASSERT_TRUE(s.Create(200, 150, 24));
        s.FillRectCoords(0, 0, 200, 150, 0x3060A0);
        ASSERT_TRUE(s.SaveBitmapFile(picture.c_str()));
    }
    CQuilfenApp app;
    app.SetPlatform(Platform());
    AppTestHooks hooks;
    hooks.newPuzzlePicture = picture;
    hooks.columns = 5;
    hooks.rows = 3;
    hooks.settleMs = 1;
    app.SetTestHooks(hooks);
    EXPECT_TRUE(app.InitInstance());
    ASSERT_TRUE(shell::PuzzlePicture);
    EXPECT_EQ(shell::PuzzlePicture->Width(), 200);
    // 5 columns x 3 rows, all still on the table because nothing has been placed.
    EXPECT_EQ(CountPieces(TableList), 15);
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());
    app.ExitInstance();
    // The app object still exists here, so it is ExitInstance that frees the picture and not the
    // destructor.
    EXPECT_FALSE(shell::PuzzlePicture);
}

TEST_F(AppStartTest, NewPuzzleThroughTheFileAndPieceCountDialogs) {
    const std::string picture = folder_ + "/chosen.bmp";
    {
        DDSurface s;
        ASSERT_TRUE(s.Create(240, 180, 24));
        s.FillRectCoords(0, 0, 240, 180, 0x806040);
        ASSERT_TRUE(s.SaveBitmapFile(picture.c_str()));
    }
    win::HeadlessUi& ui = win::GetHeadlessUi();
    int fileDialogs = 0, countDialogs = 0;
    // The scripts capture the local counters and path by reference, so these must outlive the
    // InitInstance call that triggers them.
    ui.fileDialogScript = [&](win::FileDialogRequest& request) {
        ++fileDialogs;
        EXPECT_TRUE(request.open);
        request.fileName = picture;
        return win::IDOK;
    };
    ui.dialogScript = [&](win::Dialog& d) {
        ASSERT_EQ(d.TemplateId(), kPieceCountTemplateId);
        ++countDialogs;
        // The order matters: the preset and the cleared check box have to be in place before OK,
        // which closes the dialog and takes over the values. For a 240 x 180 picture 12 pieces
        // become 4 x 3.
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(1139, win::BN_CLICKED)); // "Simple": 12 pieces
        d.CheckDlgButton(kRotatedPiecesCheckId, 0);
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED));
    };
    // Enter on the start-up screen: the focus starts on "Begin a new Puzzle".
    win::PostTask([] { win::InjectKey(win::VK_RETURN, true); });
    CQuilfenApp app;
    app.SetPlatform(Platform());
    EXPECT_TRUE(app.InitInstance());
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_EQ(countDialogs, 1);
    ASSERT_TRUE(shell::PuzzlePicture);
    EXPECT_EQ(shell::gPuzzleState.columns, 4u);
    EXPECT_EQ(shell::gPuzzleState.rows, 3u);
    EXPECT_EQ(shell::gPuzzleState.rotatedPieces, 0u);
    EXPECT_EQ(CountPieces(TableList), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(GetPieceRotation(i), 0);
    EXPECT_EQ(shell::CutProgressDialog, nullptr);
    // A freshly cut puzzle has never been saved, so it already counts as modified.
    EXPECT_TRUE(app.Doc()->IsModified());
    app.ExitInstance();
}

TEST_F(AppStartTest, CancelledFileDialogReturnsToTheStartupScreen) {
    int startups = 0;
    // First screen: Enter (a new puzzle, whose file dialog is cancelled); second screen: Esc.
    win::PostTask([&] {
        ++startups;
        win::InjectKey(win::VK_RETURN, true);
    });
    win::GetHeadlessUi().fileDialogScript = [&](win::FileDialogRequest&) {
        // Posted from within the file dialog, when the first screen has already taken its Enter,
        // so that Esc is handled by the second screen. Posted at the start, both keys could reach
        // the first one.
        win::PostTask([&] {
            ++startups;
            win::InjectKey(win::VK_ESCAPE, true);
        });
        return win::IDCANCEL;
    };
    CQuilfenApp app;
    app.SetPlatform(Platform());
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(startups, 2);
    EXPECT_FALSE(shell::PuzzlePicture);
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());
    app.ExitInstance();
}

// Mode 0 waits whatever the second argument is, mode 1 does not wait even when it is 1, and mode 2
// follows it.
TEST(ExitSound, WaitFollowsTheEnableMode) {
    EXPECT_EQ(ExitSoundWaitMs(0, 0), 1808);
    EXPECT_EQ(ExitSoundWaitMs(0, 1), 1808);
    EXPECT_EQ(ExitSoundWaitMs(1, 1), 0);
    EXPECT_EQ(ExitSoundWaitMs(2, 0), 0);
    EXPECT_EQ(ExitSoundWaitMs(2, 1), 1808);
}

} // namespace
