/*
 * Checks how a picture's size and a wanted piece count, slider position or start preference turn
 * into columns and rows. Pieces need at least 12 pixels a side, so 640 x 480 allows no more than
 * 53 x 40 and a larger request ends there. The slider counts pieces along the longer side, and the
 * shorter side follows from the picture's shape. On a picture too small for a grid the setters
 * have to change nothing.
 */
#include <gtest/gtest.h>

#include "shell/PieceCountGrid.h"

using shell::PieceCountGrid;

struct PresetCase {
    int width, height;
    int preset; // pieces asked for
    int columns, rows;
};

class PresetGrids : public ::testing::TestWithParam<PresetCase> {};

// The result may fall on either side of the request: on 640 x 480, 50 gives 8 x 6 = 48 and 250
// gives 18 x 14 = 252.
TEST_P(PresetGrids, GiveTheGridClosestToTheCount) {
    const PresetCase& c = GetParam();
    PieceCountGrid g(c.width, c.height);
    ASSERT_TRUE(g.Valid());
    g.SetPieceCount(c.preset);
    EXPECT_EQ(g.Columns(), c.columns);
    EXPECT_EQ(g.Rows(), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Landscape640x480AndPortrait, PresetGrids,
    ::testing::Values(PresetCase{640, 480, 12, 4, 3}, PresetCase{640, 480, 50, 8, 6},
                      PresetCase{640, 480, 100, 11, 9}, PresetCase{640, 480, 250, 18, 14},
                      PresetCase{640, 480, 500, 25, 19}, PresetCase{640, 480, 1000, 36, 27},
                      PresetCase{640, 480, 2000, 51, 39}, PresetCase{640, 480, 4000, 53, 40},
                      // Portrait pictures give the transposed grids.
                      PresetCase{480, 640, 12, 3, 4}, PresetCase{480, 640, 100, 9, 11},
                      PresetCase{480, 640, 4000, 40, 53}));

// The top of the range is the longer side over 12, 640 / 12 = 53, whether that counts columns or
// rows.
TEST(PieceCountGrid, SliderRangeFollowsTheLongerSide) {
    PieceCountGrid landscape(640, 480);
    EXPECT_FALSE(landscape.SliderCountsRows());
    EXPECT_EQ(landscape.SliderMin(), 2);
    EXPECT_EQ(landscape.SliderMax(), 53);

    PieceCountGrid portrait(480, 640);
    EXPECT_TRUE(portrait.SliderCountsRows());
    EXPECT_EQ(portrait.SliderMin(), 2);
    EXPECT_EQ(portrait.SliderMax(), 53);
}

TEST(PieceCountGrid, MaximumStaysWithinFourThousandPieces) {
    // 1024 / 12 = 85 columns would make 85 x 64 = 5440; 73 x 55 = 4015 is still too many.
    PieceCountGrid g(1024, 768);
    EXPECT_EQ(g.SliderMax(), 72);
    g.SetSliderPosition(g.SliderMax());
    EXPECT_EQ(g.Columns(), 72);
    EXPECT_EQ(g.Rows(), 54);
    EXPECT_EQ(g.Pieces(), 3888);
}

TEST(PieceCountGrid, PreferenceStartAndSlider) {
    PieceCountGrid g(640, 480);
    g.StartFrom(-3); // "Moderate"
    // The negative code lands on the same 11 x 9 grid as a request for 100.
    EXPECT_EQ(g.Pieces(), 99);
    EXPECT_EQ(g.SliderPosition(), 11);
    g.SetSliderPosition(20);
    EXPECT_EQ(g.Columns(), 20);
    EXPECT_EQ(g.Rows(), 15);
    g.StartFrom(300); // a plain number of pieces
    EXPECT_EQ(g.Columns(), 20);
    EXPECT_EQ(g.Rows(), 15);

    char label[32];
    shell::FormatPieceLabel(g.Pieces(), label);
    EXPECT_STREQ(label, "300 Pieces");
}

TEST(PieceCountGrid, PicturesWithoutAGridAreRefused) {
    // Too small for two pieces along the longer side, or a shorter side with no piece at all.
    for (auto [w, h] : {std::pair{0, 100}, std::pair{100, 0}, std::pair{23, 23}, std::pair{100, 5},
                        std::pair{5, 100}, std::pair{-4, 50}}) {
        PieceCountGrid g(w, h);
        EXPECT_FALSE(g.Valid()) << w << "x" << h;
        // Compared with itself, not with a fixed number: only the setters leaving it alone
        // matters.
        const int before = g.Pieces();
        g.SetPieceCount(100); // must not divide by zero or pick a grid
        g.SetSliderPosition(10);
        EXPECT_EQ(g.Pieces(), before);
    }
    PieceCountGrid smallest(24, 24);
    EXPECT_TRUE(smallest.Valid());
    // 24 / 12 = 2 pieces each way, so the request is held to 2 x 2.
    smallest.SetPieceCount(4000);
    EXPECT_EQ(smallest.Pieces(), 4);
}
