// Grids whose cells cannot be scattered clear of the picture frame: refused before the cut with
// the picture's message instead of drawing positions for ever.
#include "ShellTestFixture.h"
#include "model/ModelBinding.h"
#include "model/PieceModel.h"
#include "platform/win/crt_rand.h"
#include "shell/PuzzleBuilder.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace {

bool Overlaps(const shell::ScatterDraw& d, int32_t W, int32_t H, int32_t cellW, int32_t cellH) {
    return d.x + cellW > -10 && d.x < W + 10 && d.y + cellH > -10 && d.y < H + 10;
}

TEST(ScatterFitTest, GridsWithNoRoomAroundTheFrameDoNotFit) {
    struct Case {
        int32_t width, height, columns, rows;
        bool fits;
    };
    const Case cases[] = {
        {100, 80, 1, 1, false},                            // one piece is the whole picture
        {1000, 1000, 1, 1, false}, {70, 70, 2, 2, false},  // cells of 35: 35 pixels left over, 40 needed
        {55, 55, 3, 3, false},     {78, 200, 2, 1, false}, // cells as high as the picture, 39 wide of 78
        {80, 80, 2, 2, true},                              // 40 pixels left over: just room on the left
        {79, 80, 2, 2, true},                              // room above
        {200, 150, 5, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.columns << "x" << c.rows);
        EXPECT_EQ(shell::ScatterCanLeaveFrame(c.width, c.height, c.width / c.columns, c.height / c.rows),
                  c.fits);
        if (!c.fits) EXPECT_FALSE(shell::GridFitsPicture(c.width, c.height, c.columns, c.rows));
    }
}

TEST(ScatterFitTest, EveryCellThatCanLeaveTheFrameDoesAndNoOtherCan) {
    // Small pictures and coarse grids, where the room around the frame runs out.
    win::SeedRandom(97);
    int refused = 0, scattered = 0;
    for (int32_t W = 4; W <= 130; W += 3)
        for (int32_t H = 4; H <= 130; H += 7)
            for (int32_t C = 1; C <= 4; ++C)
                for (int32_t R = 1; R <= 4; ++R) {
                    const int32_t cellW = W / C, cellH = H / R;
                    if (cellW < 1 || cellH < 1) continue;
                    SCOPED_TRACE(testing::Message() << W << "x" << H << " cell " << cellW << "x" << cellH);
                    if (shell::ScatterCanLeaveFrame(W, H, cellW, cellH)) {
                        EXPECT_FALSE(Overlaps(shell::DrawScatterPosition(W, H, cellW, cellH, 1000000), W, H,
                                              cellW, cellH));
                        ++scattered;
                    } else {
                        // Only the bound ends these draws.
                        EXPECT_TRUE(Overlaps(shell::DrawScatterPosition(W, H, cellW, cellH, 2000), W, H,
                                             cellW, cellH));
                        ++refused;
                    }
                }
    EXPECT_GT(refused, 100);
    EXPECT_GT(scattered, 100);
}

class ScatterBuildTest : public PuzzleShell {};

TEST_F(ScatterBuildTest, AOnePieceGridOfAHostIsRefusedWithTheMessage) {
    ChoosePuzzle(WritePlainPicture("small.bmp", 100, 80, 0x336699), 1, 1);
    ASSERT_TRUE(shell::LoadPuzzlePicture());
    EXPECT_FALSE(shell::BuildPuzzle());
    ASSERT_EQ(Ui().messageBoxes.size(), 1u);
    EXPECT_EQ(Ui().messageBoxes[0].text, shell::kMsgGridTooFine);
    EXPECT_FALSE(PieceArray);
    EXPECT_EQ(shell::CutProgressDialog, nullptr);
}

} // namespace
