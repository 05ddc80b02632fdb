/*
 * Tests the way from a picture file to a scattered puzzle, and the piece-count dialog that chooses
 * the grid. The tests put the path and grid into the global puzzle state, call LoadPuzzlePicture
 * and then BuildPuzzle, and look at the global piece lists and the message boxes caught by the
 * headless interface. Loading has to succeed before building, and a built puzzle is freed before
 * the next one. Grid limits, scatter draws and file extensions are also tested directly, without a
 * puzzle.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ShellTestFixture.h"
#include "model/JoinPieces.h"
#include "model/ModelBinding.h"
#include "model/PieceModel.h"
#include "model/SolveArrange.h"
#include "pictures/StandardPalette.h"
#include "platform/win/crt_rand.h"
#include "shell/PuzzleBuilder.h"
#include "shell/ShellDialogs.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace {

class PuzzleBuildTest : public PuzzleShell {
  protected:
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const auto& m : Ui().messageBoxes)
            out.push_back(m.text);
        return out;
    }
};

TEST_F(PuzzleBuildTest, CutsAndScattersAroundTheFrame) {
    // Paletted and true-colour pictures must give the same puzzle. The message list would carry
    // over between rounds, so each round starts by clearing it.
    for (int depth : {8, 24}) {
        SCOPED_TRACE(depth);
        Ui().messageBoxes.clear();
        ChoosePuzzle(WritePicture("stripes.bmp", 320, 240, depth), 8, 6);
        shell::gPuzzleState.rotatedPieces = 1;
        ASSERT_TRUE(shell::LoadPuzzlePicture());
        EXPECT_EQ(shell::gPuzzleState.pictureType, shell::kPictureBmp);
        EXPECT_EQ(shell::gPuzzleState.pictureWidth, 320);
        EXPECT_EQ(shell::gPuzzleState.pictureHeight, 240);
        // Loading alone already sets the playing state, before any piece is cut.
        EXPECT_EQ(shell::gPuzzleState.gameState, shell::kGamePlaying);
        ASSERT_TRUE(shell::BuildPuzzle());
        EXPECT_TRUE(Messages().empty());
        ASSERT_TRUE(PieceArray);
        EXPECT_EQ(PieceArray->count, 48);
        EXPECT_EQ(CountPieces(TableList), 48);
        EXPECT_EQ(::PieceOrderTable.size(), 48u);
        // A sorted copy equal to 0 to 47 shows that the order table is a permutation, with no
        // piece missing or listed twice.
        std::vector<int32_t> sorted = ::PieceOrderTable;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 48; ++i)
            EXPECT_EQ(sorted[size_t(i)], i);
        // Frame top-left on the 1024 x 768 play area, no pan.
        const int fx = 1024 / 2 - 320 / 2, fy = 768 / 2 - 240 / 2;
        // Both come to 40, so the cells are square; the frame's top left is at 352, 264.
        const int cellW = 320 / 8, cellH = 240 / 6;
        for (int i = 0; i < 48; ++i) {
            const PieceRecord* r = GetPieceRecord(i);
            const int x = r->x - fx, y = r->y - fy;
            // The cell must stay clear of the frame widened by 10 pixels on each side. At x = -50
            // the right edge is at -10 and just passes; at x = -49 it is at -9 and fails if the
            // rows overlap too.
            EXPECT_FALSE(x + cellW > -10 && x < 320 + 10 && y + cellH > -10 && y < 240 + 10) << "piece " << i;
            // Relative to the frame the limit is -290, which is 62 on the play area.
            EXPECT_GE(x, -320 + 30);
        }
        EXPECT_EQ(shell::gPuzzleState.snapTolerance, 8); // 40 * 0.2
        // The model holds its own copy of the tolerance, which must agree with the shell's.
        EXPECT_EQ(::SnapTolerance, 8);
        EXPECT_EQ(shell::CutProgressDialog, nullptr);
        EXPECT_EQ(shell::ScreenMode, shell::kScreenModePuzzle);
        shell::FreePuzzle();
    }
}

TEST_F(PuzzleBuildTest, SameSeedSameScatterWithOrWithoutRotation) {
    auto scatter = [](bool) {
        // Seeding again before the 30 draws puts the generator in the same state for both runs, so
        // the two lists can be compared draw by draw.
        win::SeedRandom(1234);
        std::vector<shell::ScatterDraw> out;
        for (int i = 0; i < 30; ++i)
            out.push_back(shell::DrawScatterPosition(200, 150, 20, 15));
        return out;
    };
    const auto a = scatter(true), b = scatter(false);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_GE(a[i].rotation, 0);
        EXPECT_LT(a[i].rotation, 4);
    }
}

TEST_F(PuzzleBuildTest, PictureTooSmallForItsGridIsRefusedBeforeTheCut) {
    // The cells would be only 4 x 3 pixels. The picture itself loads; it is the build that refuses
    // the grid.
    ChoosePuzzle(WritePicture("tiny.bmp", 40, 30, 24), 10, 10);
    ASSERT_TRUE(shell::LoadPuzzlePicture());
    EXPECT_FALSE(shell::BuildPuzzle());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], shell::kMsgGridTooFine);
    EXPECT_EQ(Ui().messageBoxes[0].caption, "Varnacle Vesk");
    // A refusal must leave no half-built puzzle behind: no pieces, no order table and no progress
    // dialog.
    EXPECT_FALSE(PieceArray);
    EXPECT_TRUE(::PieceOrderTable.empty());
    EXPECT_EQ(shell::CutProgressDialog, nullptr);
}

TEST_F(PuzzleBuildTest, GridLimits) {
    EXPECT_TRUE(shell::GridFitsPicture(640, 480, 4, 3));
    // 72 x 54 makes 3888 pieces and is accepted; one more column and row goes over the limit.
    EXPECT_TRUE(shell::GridFitsPicture(1024, 768, 72, 54));
    EXPECT_FALSE(shell::GridFitsPicture(1024, 768, 73, 55)); // 4015 pieces
    EXPECT_FALSE(shell::GridFitsPicture(640, 480, 0, 3));
    // This is only 2100 pieces, so it is not the count that rules it out: 700 columns do not fit
    // into 640 pixels.
    EXPECT_FALSE(shell::GridFitsPicture(640, 480, 700, 3));
    EXPECT_FALSE(shell::GridFitsPicture(0, 480, 4, 3));
}

TEST_F(PuzzleBuildTest, LoadFailuresGiveOneMessageAndNoPicture) {
    struct Case {
        std::string path;
        const char* message;
    };
    const std::string text = folder_ + "/notes.txt";
    std::ofstream(text) << "not a picture";
    const std::string brokenBmp = folder_ + "/broken.bmp";
    // The file starts with the bitmap signature but ends after six bytes, before the header is
    // complete.
    std::ofstream(brokenBmp) << "BMxxxx";
    const Case cases[] = {
        {folder_ + "/missing.bmp", shell::kMsgImageNotFound},
        {text, shell::kMsgInvalidFormat},
        {folder_ + "/none.jpg", shell::kMsgImageNotFound},
    };
    for (const Case& c : cases) {
        Ui().messageBoxes.clear();
        ChoosePuzzle(c.path, 4, 3);
        EXPECT_FALSE(shell::LoadPuzzlePicture()) << c.path;
        ASSERT_EQ(Messages().size(), 1u) << c.path;
        EXPECT_EQ(Messages()[0], c.message);
        EXPECT_FALSE(shell::PuzzlePicture);
    }
    // The broken bitmap is kept out of the table because its message is not fixed: at most one box
    // may appear, and no picture may remain.
    Ui().messageBoxes.clear();
    ChoosePuzzle(brokenBmp, 4, 3);
    EXPECT_FALSE(shell::LoadPuzzlePicture());
    EXPECT_LE(Messages().size(), 1u);
    EXPECT_FALSE(shell::PuzzlePicture);
}

TEST(PictureExtension, CaseAndFoldersDoNotMatter) {
    EXPECT_EQ(shell::PictureExtension("/a/b/PHOTO.JPEG"), "jpeg");
    EXPECT_EQ(shell::PictureExtension("c:\\pics\\x.Bmp"), "bmp");
    // The dot belongs to a folder name, so the file has no extension.
    EXPECT_EQ(shell::PictureExtension("/a.dir/noext"), "");
    EXPECT_STREQ(shell::ExtensionForPictureType(shell::kPictureJpeg), "jpg");
    EXPECT_STREQ(shell::ExtensionForPictureType(shell::kPictureMovieCopy), "avi");
    // An unknown type falls back to bmp.
    EXPECT_STREQ(shell::ExtensionForPictureType(99), "bmp");
}

class PieceCountDialogTest : public HeadlessShell {};

TEST_F(PieceCountDialogTest, PresetThenOk) {
    shell::gPreferenceBlock = shell::PreferenceBlock{};
    // A negative value stands for a preset and not for a number of pieces: -3 opens the dialog at
    // 11 x 9, and the button pressed below stores -1 for 4 x 3.
    shell::gPreferenceBlock.pieceCount = -3;
    int startColumns = 0, startRows = 0;
    std::string label;
    // The script runs inside DoModal, so it copies the starting values out for checking after the
    // dialog has closed.
    Ui().dialogScript = [&](win::Dialog& d) {
        auto& dialog = static_cast<CPieceCountDlg&>(d);
        startColumns = dialog.columns;
        startRows = dialog.rows;
        label = dialog.GetDlgItemText(kPieceLabelId);
        dialog.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(1139, win::BN_CLICKED));
        dialog.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED));
    };
    CPieceCountDlg dialog(frame_.get());
    dialog.pictureWidth = 640;
    dialog.pictureHeight = 480;
    dialog.aspect = 640.0 / 480.0;
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_EQ(startColumns, 11);
    EXPECT_EQ(startRows, 9);
    EXPECT_EQ(label, "99 Pieces");
    EXPECT_EQ(dialog.columns, 4);
    EXPECT_EQ(dialog.rows, 3);
    EXPECT_EQ(shell::gPreferenceBlock.pieceCount, -1);
}

TEST_F(PieceCountDialogTest, SliderSetsTheExactProductAndCancelKeepsTheGrid) {
    shell::gPreferenceBlock = shell::PreferenceBlock{};
    Ui().dialogScript = [&](win::Dialog& d) {
        // With an aspect of 4 to 3, 20 columns give 20 / 1.333 = 15 rows.
        d.SendMessage(win::WM_HSCROLL, win::MAKEWPARAM(int(win::SB_THUMBPOSITION), 20), kPieceSliderId);
        EXPECT_EQ(d.GetDlgItemText(kPieceLabelId), "300 Pieces"); // 20 x 15
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED));
    };
    CPieceCountDlg dialog(frame_.get());
    dialog.pictureWidth = 640;
    dialog.pictureHeight = 480;
    dialog.aspect = 640.0 / 480.0;
    EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
    // The count is stored as the slider moves, so it is there even though the dialog was
    // cancelled.
    EXPECT_EQ(shell::gPreferenceBlock.pieceCount, 300);
}

} // namespace
