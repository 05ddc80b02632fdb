// The whole program headless: start-up into a new puzzle through the real view, input handlers,
// dispatcher and loopback, then a piece dragged home with injected mouse input is laid there.
#include <gtest/gtest.h>

#include "model/PieceModel.h"
#include "net/ModelPieceOperations.h"
#include "pictures/DDSurface.h"
#include "platform/win/native_ui.h"
#include "platform/win/tick.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/CQuilfenApp.h"
#include "shell/CQuilfenView.h"
#include "shell/CStartupDlg.h"
#include "shell/InputBinding.h"
#include "shell/ShellGlobals.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PuzzleState.h"
#include "tests/support/headless_app_support.h"

namespace {

class PlayTest : public apptest::ClockedAppTest {
  protected:
    PlayTest() : ClockedAppTest("shell_app_play") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ClockedAppTest::SetUp());
        InstallView();
        shell::InstallGameInputEnvironment();
    }
};

TEST_F(PlayTest, APieceDraggedHomeIsLaidThere) {
    const std::string picture = folder_ + "/play.bmp";
    {
        DDSurface s;
        ASSERT_TRUE(s.Create(240, 180, 24));
        for (int y = 0; y < 180; ++y)
            s.FillRectCoords(0, y, 240, y + 1, uint32_t(0x010203 * (y % 60)));
        ASSERT_TRUE(s.SaveBitmapFile(picture.c_str()));
    }
    CQuilfenApp app;
    AppPlatform platform = Platform();
    platform.pieceOperations = &TheModelPieceOperations();
    app.SetPlatform(platform);
    AppTestHooks hooks;
    hooks.newPuzzlePicture = picture;
    hooks.columns = 4;
    hooks.rows = 3;
    hooks.settleMs = 1;
    app.SetTestHooks(hooks);
    // The clock stands still here, so the screen is left by a click of "Begin a new Puzzle".
    win::PostTask([] {
        ASSERT_NE(shell::StartupScreen, nullptr);
        shell::StartupScreen->PostMessage(win::WM_COMMAND,
                                          win::MAKEWPARAM(kStartupNewPuzzleId, win::BN_CLICKED));
    });
    ASSERT_TRUE(app.InitInstance());
    ASSERT_EQ(CountPieces(TableList), 12);
    win::PumpMessages();

    // Piece 5's middle to its home's middle.
    const int32_t piece = 5;
    // Unturned, so that it may be laid at home.
    SetPieceRotation(piece, 0);
    const PieceRecord* r = GetPieceRecord(piece);
    ASSERT_NE(r, nullptr);
    win::POINT home{};
    ASSERT_TRUE(
        GetHomePosition(piece, &home, shell::gPuzzleState.panOffsetX, shell::gPuzzleState.panOffsetY));
    const win::POINT from{r->x + r->width / 2, r->y + r->height / 2};
    const win::POINT to{home.x + r->width / 2, home.y + r->height / 2};
    Drag(from, to);
    EXPECT_NE(FindGroup(SolvedList, piece), nullptr) << "the piece was not laid at home";
    EXPECT_EQ(CountPieces(TableList), 11);
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());
    app.ExitInstance();
}

} // namespace
