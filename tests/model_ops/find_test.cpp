#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "model/FindPieces.h"
#include "model/JoinPieces.h"
#include "ops_fixture.h"

namespace {

// A 4 x 3 grid of 10 x 10 squares; 5 and 6 joined, 0 and 1 joined.
class FindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeSquareGrid(4, 3, 10, 10);
        for (int p = 0; p < 12; ++p)
            Place(p, 15 * p, 0);
        Join(5, 6);
        Join(0, 1);
    }
    void TearDown() override { FreePieces(); }
    void Join(int a, int b) {
        MergeGroups(TableList, FindGroup(TableList, a)->id, FindGroup(TableList, b)->id);
    }
    std::vector<int32_t> Sorted(const PieceIndexArray& a, int32_t n) {
        std::vector<int32_t> v = ToVector(a, n);
        std::sort(v.begin(), v.end());
        return v;
    }
    void ExpectEachOnce(const PieceIndexArray& a, int32_t n) {
        std::set<int32_t> s(a.get(), a.get() + n);
        EXPECT_EQ(s.size(), size_t(n));
    }
    FakeOps env;
};

TEST_F(FindTest, EdgesListWholeGroupsOnce) {
    PieceIndexArray found;
    // Top row is 0-3, left column 0, 4, 8. 5 is inner but joined to 6 (inner): not listed;
    // 1 is top and joined to 0 (top and left): listed once.
    int32_t n = FindEdges(TableList, found, kEdgeTop | kEdgeLeft);
    EXPECT_EQ(Sorted(found, n), (std::vector<int32_t>{0, 1, 2, 3, 4, 8}));
    ExpectEachOnce(found, n);
    EXPECT_EQ(CountEdges(TableList, kEdgeTop | kEdgeLeft), 6);
    EXPECT_EQ(FindEdges(TableList, found, 0), 0);
    EXPECT_EQ(found, nullptr);
    n = FindEdges(TableList, found, kEdgeRight | kEdgeBottom);
    EXPECT_EQ(Sorted(found, n), (std::vector<int32_t>{3, 7, 8, 9, 10, 11}));
    // 6 has no edge; bits for the right column take 7 but not 5/6.
    Join(6, 7);
    n = FindEdges(TableList, found, kEdgeRight);
    EXPECT_EQ(Sorted(found, n), (std::vector<int32_t>{3, 5, 6, 7, 11}));

    SelectAll(TableList, nullptr);
    win::RECT dirty{};
    EXPECT_EQ(SelectEdges(TableList, &dirty, kEdgeBottom), 4);
    EXPECT_EQ(CountSelectedPieces(TableList), 4);
    EXPECT_EQ(dirty, (win::RECT{120, 0, 175, 10}));
}

TEST_F(FindTest, NearbyWindowAtTheCorner) {
    PieceIndexArray found;
    int32_t n = FindNearby(TableList, 0, 1, found);
    // Cells (0,0), (0,1), (1,0), (1,1): pieces 0, 1, 4, 5, and 6 with its group.
    EXPECT_EQ(Sorted(found, n), (std::vector<int32_t>{0, 1, 4, 5, 6}));
    ExpectEachOnce(found, n);
    EXPECT_EQ(CountNearby(TableList, 0, 1), 5);
    n = FindNearby(TableList, 11, 1, found);
    EXPECT_EQ(Sorted(found, n), (std::vector<int32_t>{5, 6, 7, 10, 11}));
    n = FindNearby(TableList, 8, 0, found);
    EXPECT_EQ(ToVector(found, n), (std::vector<int32_t>{8}));
    // Groups head to tail, members in order.
    n = FindNearby(TableList, 5, 0, found);
    EXPECT_EQ(ToVector(found, n), (std::vector<int32_t>{5, 6}));

    SelectGroup(TableList, 11);
    win::RECT dirty{};
    EXPECT_EQ(SelectNearby(TableList, 0, 1, &dirty), 5);
    EXPECT_EQ(IsPieceSelected(TableList, 11), 0u);
    EXPECT_EQ(CountSelectedPieces(TableList), 5);
    EXPECT_EQ(dirty, (win::RECT{0, 0, 95, 10})); // a merge lays 1 beside 0 and 6 beside 5
}

TEST_F(FindTest, AreaAndRect) {
    env.pan = {30, 40};
    // Home of piece 6 (row 1, column 2): picture frame at (600, 450) at zero pan.
    const win::POINT home6 = Home(6, env.pan);
    const win::RECT spot{home6.x + 2, home6.y + 2, home6.x + 3, home6.y + 3};
    PieceIndexArray found;
    int32_t n = ListPiecesInArea(TableList, spot, env.pan.x, env.pan.y, found);
    EXPECT_EQ(ToVector(found, n), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(CountPiecesInArea(TableList, spot, env.pan.x, env.pan.y), 2);
    EXPECT_EQ(SelectPiecesInArea(TableList, spot, env.pan.x, env.pan.y), 2);
    EXPECT_EQ(SelectPiecesInArea(TableList, spot, env.pan.x, env.pan.y), 0);
    EXPECT_EQ(ListPiecesInArea(TableList, spot, 0, 0, found), 0); // another pan finds another place

    win::RECT band{14, 2, 16, 4}; // meets 1 only (laid at x 10 by the merge)
    n = ListPiecesInRect(TableList, &band, found);
    EXPECT_EQ(ToVector(found, n), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(band, (win::RECT{0, 0, 20, 10}));
    EXPECT_EQ(CountPiecesInRect(TableList, win::RECT{14, 2, 16, 4}), 2);
    EXPECT_EQ(ListPiecesInRect(nullptr, &band, found), 0);
}

// A 24-bit and a 16-bit picture of the same colours (each channel a multiple of 8, so both depths
// hold it exactly): one tolerance must find the same pieces at both depths.
class ColourTest : public FindTest {
  protected:
    void Paint(int bpp, bool is555) {
        image = PixelImage(40, 30, bpp);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const int p = (y / 10) * 4 + x / 10;
                // Pieces drift away from pure red by 8 steps per piece in green.
                const int r = 248, g = 8 * p, b = 0 + (x % 2) * 8;
                uint32_t v;
                if (bpp == 2)
                    v = is555 ? (uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(b >> 3))
                              : (uint32_t(r >> 3) << 11 | uint32_t(g >> 2) << 5 | uint32_t(b >> 3));
                else
                    v = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
                image.View().Put(x, y, v);
            }
        env.pictureAccess = PictureAccess{image.View(), is555, nullptr};
        env.picture = {40, 30};
        for (auto& s : samples)
            s = image.View().Get(0, 0); // piece 0: (248, 0, 0)
    }
    PixelImage image;
    uint32_t samples[kColourSamples] = {};
};

TEST_F(ColourTest, DepthsAgreeOnTheTolerance) {
    std::vector<std::vector<int32_t>> results;
    for (auto [bpp, is555] : {std::pair{3, false}, {4, false}, {2, true}, {2, false}}) {
        Paint(bpp, is555);
        std::vector<int32_t> percents;
        for (int tol : {0, 1, 5, 20})
            for (int p = 0; p < 12; ++p)
                percents.push_back(ColourMatchPercent(samples, tol, p));
        results.push_back(percents);
        EXPECT_EQ(env.pictureLocks, 0);
    }
    for (size_t k = 1; k < results.size(); ++k)
        EXPECT_EQ(results[k], results[0]) << "depth case " << k;
    // Tolerance 0: only exactly the sample's colour (half of piece 0's columns).
    EXPECT_EQ(results[0][0], 50);
    EXPECT_EQ(results[0][1], 0);
    // 5% (614): green 16 away with the blue step (256 + 64) matches everywhere; green 24 only
    // without the blue step (576, not 640); green 32 (1024) nowhere.
    EXPECT_EQ(results[0][24 + 2], 100);
    EXPECT_EQ(results[0][24 + 3], 50);
    EXPECT_EQ(results[0][24 + 4], 0);
}

TEST_F(ColourTest, FindAndSelectByColour) {
    Paint(3, false);
    PieceIndexArray found;
    win::RECT dirty{};
    EXPECT_EQ(FindByColour(TableList, samples, 0, 0, &dirty, found), 12); // minimum 0: everything
    EXPECT_EQ(ToVector(found, 12), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    env.progressOpen = true;
    dirty = {};
    // Only piece 0 and 1 are near at 1% (green step 8: 64 + 64 <= 122); each group once; 1 brings 0.
    const int32_t n = FindByColour(TableList, samples, 1, 100, &dirty, found);
    EXPECT_EQ(ToVector(found, n), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(dirty, (win::RECT{0, 0, 20, 10}));
    EXPECT_GT(env.progressSteps, 0);
    const int steps = env.progressSteps;
    EXPECT_EQ(SelectByColour(TableList, samples, 1, 100, &dirty), 2);
    EXPECT_EQ(env.progressSteps - steps, 12); // every member steps the bar
    EXPECT_EQ(CountSelectedPieces(TableList), 2);
    EXPECT_EQ(env.pictureLocks, 0);
    // No picture: nothing.
    env.pictureAccess = {};
    EXPECT_EQ(FindByColour(TableList, samples, 100, 0, &dirty, found), 0);
    EXPECT_EQ(ColourMatchPercent(samples, 100, 0), 0);
}

TEST_F(ColourTest, PaletteDepthMarksNearEntries) {
    image = PixelImage(40, 30, 1);
    win::PALETTEENTRY palette[256] = {};
    for (int i = 0; i < 256; ++i)
        palette[i] = win::PALETTEENTRY{uint8_t(i), 0, 0, 0};
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.View().Put(x, y, uint32_t(100 + 10 * ((y / 10) * 4 + x / 10)));
    env.pictureAccess = PictureAccess{image.View(), false, palette};
    for (auto& s : samples)
        s = 100;
    EXPECT_EQ(ColourMatchPercent(samples, 0, 0), 100);
    EXPECT_EQ(ColourMatchPercent(samples, 0, 1), 0);
    EXPECT_EQ(ColourMatchPercent(samples, 1, 1), 100); // 100 <= 122
    EXPECT_EQ(ColourMatchPercent(samples, 1, 2), 0);   // 400 > 122
}

} // namespace
