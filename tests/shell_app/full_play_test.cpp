// A whole small puzzle played headless from the start-up screen to the celebration: the start-up
// button clicked, the picture chosen in the file dialog, the grid in the piece-count dialog, then
// every piece dragged home with injected mouse input through the real view, input handlers,
// dispatcher and loopback.
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/sound_effects.h"
#include "model/PieceModel.h"
#include "net/ModelPieceOperations.h"
#include "pictures/DDSurface.h"
#include "platform/win/dialog.h"
#include "platform/win/native_ui.h"
#include "platform/win/tick.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/CQuilfenApp.h"
#include "shell/CQuilfenView.h"
#include "shell/CStartupDlg.h"
#include "shell/InputBinding.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"
#include "tests/support/headless_app_support.h"

namespace {

constexpr win::UINT kCenterCommand = 32818;
constexpr win::UINT kCheckCompletionCommand = 1126;
constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 120;
// Quadrant colours that every display depth shows exactly (5 bits per channel suffice).
constexpr std::array<uint32_t, 4> kQuadrants = {0xF80000, 0x00F800, 0x0000F8, 0xF8F800};

uint32_t QuadrantColour(int x, int y) {
    return kQuadrants[size_t((y >= kPictureHeight / 2 ? 2 : 0) + (x >= kPictureWidth / 2 ? 1 : 0))];
}

// Every effect the game asks for, whether or not a sound device plays it.
class RecordingSwitches final : public EffectSwitches {
  public:
    uint32_t SoundEffectsOn() const override { return 1; }
    uint32_t SoundEnableMode() const override { return kSoundUseSelections; }
    uint32_t SoundEnable(uint32_t id) const override {
        std::lock_guard lock(mutex_);
        played_.push_back(id);
        return 1;
    }
    int Count(std::initializer_list<SoundId> ids) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (uint32_t p : played_)
            for (SoundId id : ids)
                if (p == uint32_t(id)) ++n;
        return n;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::vector<uint32_t> played_;
};

// The real view, counting the celebration's "Center" commands it is sent.
class CountingView : public CQuilfenView {
  public:
    static inline int centerCommands = 0;

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::WM_COMMAND && win::LOWORD(wParam) == kCenterCommand) ++centerCommands;
        return CQuilfenView::WindowProc(message, wParam, lParam);
    }
};

class FullPlayTest : public apptest::ClockedAppTest {
  protected:
    FullPlayTest() : ClockedAppTest("shell_app_full_play") {}

    void SetUp() override {
        SetEffectSwitches(&sounds_);
        CountingView::centerCommands = 0;
        ASSERT_NO_FATAL_FAILURE(ClockedAppTest::SetUp());
        InstallView<CountingView>();
        shell::InstallGameInputEnvironment();
    }
    void TearDown() override {
        ClockedAppTest::TearDown();
        SetEffectSwitches(nullptr);
    }

    // A play-area point as the screen shows it through the view.
    static win::POINT PlayAreaToScreen(win::POINT p) {
        CQuilfenView::PlayAreaToClient(p);
        shell::ViewWindow()->ClientToScreen(&p);
        return p;
    }

    // A point of the piece's box where the view finds this piece on the table, on top of
    // everything else, and that no floating window covers.
    static std::optional<win::POINT> GrabPoint(int32_t piece) {
        const PieceRecord* r = GetPieceRecord(piece);
        if (!r) return std::nullopt;
        const win::RECT box = OwnRectOf(*r);
        for (int y = box.top + 2; y < box.bottom - 2; y += 2)
            for (int x = box.left + 2; x < box.right - 2; x += 2) {
                const shell::HitCode hit = CQuilfenView::HitTest(x, y);
                if (!(hit & shell::kHitView) || (hit & shell::kHitSolvedOnly) ||
                    shell::HitPiece(hit) != uint32_t(piece))
                    continue;
                const win::POINT screen = PlayAreaToScreen({x, y});
                if (win::WindowFromPoint(screen) != shell::ViewWindow()) continue;
                return win::POINT{x, y};
            }
        return std::nullopt;
    }

    // Drags the piece by a point where it shows to the place that puts it at home, and checks
    // that its group is laid there.
    void LayHome(int32_t piece) {
        const PieceRecord* r = GetPieceRecord(piece);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->rotation, 0);
        const std::optional<win::POINT> grab = GrabPoint(piece);
        ASSERT_TRUE(grab) << "the piece is nowhere to be grabbed on the screen";
        win::POINT home{};
        ASSERT_TRUE(
            GetHomePosition(piece, &home, shell::gPuzzleState.panOffsetX, shell::gPuzzleState.panOffsetY));
        const win::POINT target{grab->x + home.x - r->x, grab->y + home.y - r->y};
        const int before = CountPieces(SolvedList);
        Drag(PlayAreaToScreen(*grab), PlayAreaToScreen(target));
        ASSERT_NE(FindGroup(SolvedList, piece), nullptr) << "the piece was not laid at home";
        EXPECT_GT(CountPieces(SolvedList), before);
        EXPECT_EQ(r->x, home.x);
        EXPECT_EQ(r->y, home.y);
    }

    std::string WritePicture() {
        DDSurface s;
        EXPECT_TRUE(s.Create(kPictureWidth, kPictureHeight, 24));
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; x += kPictureWidth / 2)
                s.FillRectCoords(x, y, x + kPictureWidth / 2, y + 1, QuadrantColour(x, y));
        const std::string path = folder_ + "/four.bmp";
        EXPECT_TRUE(s.SaveBitmapFile(path.c_str()));
        return path;
    }

    RecordingSwitches sounds_;
};

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (ca - cb > 8 || cb - ca > 8) return false;
    }
    return true;
}

TEST_F(FullPlayTest, StartUpToCelebration) {
    const std::string picture = WritePicture();
    win::HeadlessUi& ui = win::GetHeadlessUi();
    int fileDialogs = 0, countDialogs = 0;
    ui.fileDialogScript = [&](win::FileDialogRequest& request) {
        ++fileDialogs;
        EXPECT_TRUE(request.open);
        request.fileName = picture;
        return win::IDOK;
    };
    ui.dialogScript = [&](win::Dialog& dialog) {
        auto* count = dynamic_cast<CPieceCountDlg*>(&dialog);
        if (!count) {
            ADD_FAILURE() << "unexpected dialog";
            dialog.SendMessage(win::WM_COMMAND, win::IDCANCEL);
            return;
        }
        ++countDialogs;
        // A landscape picture: the slider counts columns; rows follow the aspect.
        dialog.SendMessage(win::WM_HSCROLL, win::MAKEWPARAM(win::SB_THUMBPOSITION, 4));
        dialog.CheckDlgButton(kRotatedPiecesCheckId, 0);
        EXPECT_EQ(count->columns, 4);
        EXPECT_EQ(count->rows, 3);
        dialog.SendMessage(win::WM_COMMAND, win::IDOK);
    };

    CQuilfenApp app;
    AppPlatform platform = Platform();
    platform.pieceOperations = &TheModelPieceOperations();
    app.SetPlatform(platform);

    // "Begin a new Puzzle" clicked by mouse from inside the start-up screen's modal loop.
    bool clicked = false;
    win::PostTask([&] {
        ASSERT_NE(shell::StartupScreen, nullptr);
        win::RECT r{};
        shell::StartupScreen->Button(1).GetWindowRect(&r);
        ASSERT_LT(r.left, r.right);
        clicked = true;
        Click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        // A click that missed would leave the screen waiting for ever: fail and leave it instead.
        win::PostTask([] {
            if (!shell::StartupScreen) return;
            ADD_FAILURE() << "the click did not leave the start-up screen";
            shell::StartupScreen->PostMessage(win::WM_COMMAND,
                                              win::MAKEWPARAM(kStartupExitId, win::BN_CLICKED));
        });
    });
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(clicked);
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_EQ(countDialogs, 1);
    ASSERT_TRUE(PieceArray);
    ASSERT_EQ(PieceArray->count, 12);
    ASSERT_EQ(CountPieces(TableList), 12);
    EXPECT_EQ(shell::gPuzzleState.rotatedPieces, 0u);
    Settle();
    EXPECT_EQ(shell::gPuzzleState.gameState & shell::kGameSolved, 0u);

    const auto fanfare = [&] {
        return sounds_.Count(
            {SoundId::PuzzleFinished, SoundId::PuzzleFinishedAlt1, SoundId::PuzzleFinishedAlt2});
    };
    for (int32_t piece = 0; piece < 12; ++piece) {
        SCOPED_TRACE(piece);
        if (FindGroup(SolvedList, piece)) continue; // laid with an earlier group
        ASSERT_NO_FATAL_FAILURE(LayHome(piece));
        if (CountPieces(SolvedList) < 12) {
            EXPECT_EQ(fanfare(), 0) << "celebrated before the end";
        }
    }
    Settle();
    EXPECT_EQ(CountPieces(TableList), 0);
    EXPECT_EQ(CountPieces(SolvedList), 12);
    EXPECT_NE(shell::gPuzzleState.gameState & shell::kGameSolved, 0u);
    EXPECT_EQ(fanfare(), 1);
    EXPECT_EQ(CountingView::centerCommands, 1);
    ASSERT_NE(app.Doc(), nullptr);
    EXPECT_FALSE(app.Doc()->IsModified());
    EXPECT_TRUE(ui.messageBoxes.empty());

    // The finished picture at the frame's place, a point inside each quadrant.
    win::POINT origin{};
    ASSERT_TRUE(GetHomePosition(0, &origin, shell::gPuzzleState.panOffsetX, shell::gPuzzleState.panOffsetY));
    for (win::POINT p : {win::POINT{20, 20}, win::POINT{140, 20}, win::POINT{20, 100}, win::POINT{140, 100},
                         win::POINT{60, 45}, win::POINT{100, 75}}) {
        const win::POINT s = PlayAreaToScreen({origin.x + p.x, origin.y + p.y});
        EXPECT_TRUE(Near(screen_.Pixel(s.x, s.y), QuadrantColour(p.x, p.y)))
            << "picture (" << p.x << ", " << p.y << ") at screen (" << s.x << ", " << s.y << ") shows "
            << std::hex << screen_.Pixel(s.x, s.y);
    }

    // Neither a further drop on the finished picture, an undo nor another completion check
    // celebrates again.
    const win::POINT middle = PlayAreaToScreen({origin.x + 60, origin.y + 45});
    Drag(middle, {middle.x + 30, middle.y + 20});
    Settle();
    const int refusals = sounds_.Count({SoundId::Refused});
    win::InjectKey(win::VK_BACK, true);
    win::InjectKey(win::VK_BACK, false);
    Settle();
    EXPECT_EQ(sounds_.Count({SoundId::Refused}), refusals + 1)
        << "the finished puzzle's undo was not refused";
    EXPECT_EQ(CountPieces(SolvedList), 12);
    // The completion check run again (as after every placement) finds the puzzle finished.
    shell::ViewWindow()->SendMessage(win::WM_COMMAND, kCheckCompletionCommand);
    Settle();
    EXPECT_EQ(CountPieces(SolvedList), 12);
    EXPECT_NE(shell::gPuzzleState.gameState & shell::kGameSolved, 0u);
    EXPECT_EQ(fanfare(), 1);
    EXPECT_EQ(CountingView::centerCommands, 1);
    app.ExitInstance();
}

} // namespace
