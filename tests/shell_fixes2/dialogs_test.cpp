// The piece-count dialog's slider pages by three and refuses a picture too small for any grid
// (from a new puzzle and from Recut alike); the calculator's keys carry their own ids.
#include <gtest/gtest.h>

#include <functional>

#include "shell/CCalculatorDlg.h"
#include "shell/CQuilfenDoc.h"
#include "shell/PuzzleBuilder.h"
#include "shell/ShellDialogs.h"
#include "shell/ViewCommands.h"
#include "tests/shell_view/view_fixture.h"

namespace {

constexpr win::UINT kRecutPuzzle = 32807;

class DialogFixes : public ViewFixture {
  protected:
    void SetUp() override { Start(640, 480); }
    void TearDown() override {
        win::GetHeadlessUi().dialogScript = nullptr;
        Stop();
    }
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& m : win::GetHeadlessUi().messageBoxes)
            texts.push_back(m.text);
        return texts;
    }
    // A 4 x 3 puzzle whose picture is then taken to be side x side pixels, recut with the
    // piece-count dialog answered by `answer`.
    void RecutWithPictureOf(int32_t side, std::function<void(win::Dialog&)> answer) {
        MakePuzzle(8, 320, 240, 4, 3);
        shell::gPuzzleState.columns = 4;
        shell::gPuzzleState.rows = 3;
        PaintAll();
        shell::FillViewCommandHooks(shell::GetViewHooks());
        shell::PuzzlePicture = std::make_unique<DDSurface>();
        ASSERT_TRUE(shell::PuzzlePicture->Create(side, side, 8));
        win::GetHeadlessUi().dialogScript = std::move(answer);
        win::GetHeadlessUi().messageBoxes.clear();
        view->PostMessage(win::WM_COMMAND, kRecutPuzzle, 0);
        win::PumpMessages();
    }
    // The recut was refused with the message and the puzzle is as it was.
    static void ExpectTooFineAndKept() {
        EXPECT_EQ(Messages(), std::vector<std::string>{shell::kMsgGridTooFine});
        EXPECT_EQ(PieceArray->count, 12);
        EXPECT_EQ(shell::gPuzzleState.columns, 4u);
    }
};

TEST_F(DialogFixes, ThePieceSliderPagesByThree) {
    shell::gPreferenceBlock.pieceCount = -3; // 11 x 9 for a 4:3 picture
    std::vector<std::string> labels;
    std::vector<int> positions;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& d) {
        auto* backend = dynamic_cast<win::MemoryDialogBackend*>(d.Backend());
        ASSERT_NE(backend, nullptr);
        for (win::UINT code : {win::SB_PAGEDOWN, win::SB_PAGEDOWN, win::SB_PAGEUP, win::SB_LINEUP}) {
            backend->StepSlider(kPieceSliderId, code);
            positions.push_back(d.GetControlPos(kPieceSliderId));
            labels.push_back(d.GetDlgItemText(kPieceLabelId));
        }
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED));
    };
    CPieceCountDlg dialog;
    dialog.pictureWidth = 640;
    dialog.pictureHeight = 480;
    dialog.aspect = 640.0 / 480.0;
    ASSERT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_EQ(positions, (std::vector<int>{14, 17, 14, 13}));
    // 14 x 11, 17 x 13, 14 x 11, 13 x 10
    EXPECT_EQ(labels, (std::vector<std::string>{"154 Pieces", "221 Pieces", "154 Pieces", "130 Pieces"}));
    EXPECT_EQ(dialog.columns, 13);
    EXPECT_EQ(dialog.rows, 10);
    EXPECT_EQ(shell::gPreferenceBlock.pieceCount, 130);
}

// Too small for two pieces along the longer side, or for any of its grids to be scattered off the
// frame: no dialog, the message, and the caller learns that nothing was chosen. A picture just
// large enough still opens the dialog.
TEST_F(DialogFixes, APictureWithoutAGridIsRefusedWithAMessage) {
    const struct {
        int width, height;
        bool refused;
    } cases[] = {{20, 20, true}, {12, 30, true}, {40, 2, true},
                 {24, 24, true}, {48, 48, true}, {60, 60, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        win::GetHeadlessUi().messageBoxes.clear();
        int shown = 0;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& d) {
            ++shown;
            d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED));
        };
        shell::gPuzzleState.columns = 7;
        shell::gPuzzleState.rows = 5;
        const bool chosen = InteractiveNewPuzzleChooser().chooseGrid(c.width, c.height);
        EXPECT_EQ(chosen, !c.refused);
        EXPECT_EQ(shown, c.refused ? 0 : 1);
        if (c.refused) {
            EXPECT_EQ(Messages(), std::vector<std::string>{shell::kMsgGridTooFine});
            EXPECT_EQ(shell::gPuzzleState.columns, 7u);
            EXPECT_EQ(shell::gPuzzleState.rows, 5u);
        } else {
            EXPECT_TRUE(Messages().empty());
            // 2 to 5 pieces a side: at least 12 pixels each.
            EXPECT_GE(shell::gPuzzleState.columns, 2u);
            EXPECT_LE(shell::gPuzzleState.columns, 5u);
            EXPECT_EQ(shell::gPuzzleState.rows, shell::gPuzzleState.columns);
        }
    }
}

TEST_F(DialogFixes, RecutOfAPictureWithoutAGridKeepsThePuzzleAndSaysWhy) {
    int shown = 0;
    RecutWithPictureOf(20, [&](win::Dialog& d) {
        ++shown;
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED));
    });
    EXPECT_EQ(shown, 0);
    ExpectTooFineAndKept();
}

// A grid the dialog offers but whose pieces could not be scattered off the frame: Recut says so,
// as a new puzzle of that grid does, and keeps the puzzle.
TEST_F(DialogFixes, RecutToAGridTooCoarseToScatterKeepsThePuzzleAndSaysWhy) {
    int shown = 0;
    RecutWithPictureOf(60, [&](win::Dialog& d) {
        ++shown;
        auto* backend = dynamic_cast<win::MemoryDialogBackend*>(d.Backend());
        ASSERT_NE(backend, nullptr);
        for (int i = 0; i < 5; ++i)
            backend->StepSlider(kPieceSliderId, win::SB_LINEUP);
        EXPECT_EQ(d.GetControlPos(kPieceSliderId), 2); // 2 x 2 pieces of 30 pixels
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED));
    });
    EXPECT_EQ(shown, 1);
    ExpectTooFineAndKept();
}

TEST_F(DialogFixes, CalculatorKeysCarryTheirIds) {
    const struct {
        int id;
        const char* text;
    } keys[] = {{1028, "7"}, {1029, "8"}, {1030, "9"}, {1031, "4"},     {1032, "5"}, {1033, "6"},
                {1034, "1"}, {1035, "2"}, {1036, "3"}, {1039, "0"},     {1038, "."}, {1040, "+"},
                {1041, "-"}, {1042, "*"}, {1043, "/"}, {1044, "Enter"}, {1046, "C"}};
    int checked = 0;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& d) {
        for (const auto& k : keys) {
            EXPECT_EQ(d.GetDlgItemText(k.id), k.text) << k.id;
            ++checked;
        }
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED));
    };
    CCalculatorDlg dialog;
    EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
    EXPECT_EQ(checked, 17);
}

} // namespace
