/*
 * Checks the operations that lay pieces at their home position and those that arrange or select
 * groups by rectangle. The solving tests work on a real 8 x 6 cut with a non-zero pan, which must
 * be passed to the solve calls and to Home alike for the positions to agree. The arranging tests
 * use plain 40 x 40 squares, so each expected corner can be worked out from a margin of 10 and a
 * gap of 5. All of them act on the global lists, where the group moved in last stands at the head
 * and is laid first.
 */
#include <gtest/gtest.h>

#include "model/JoinPieces.h"
#include "model/PieceDraw.h"
#include "model/SolveArrange.h"
#include "ops_fixture.h"

namespace {

class SolveTest : public ::testing::Test {
  protected:
    // The env member is constructed before SetUp runs and destroyed after TearDown, so the fake is
    // installed for the whole life of the puzzle.
    void SetUp() override {
        ASSERT_TRUE(CutInMemory(env, 8, 6));
        env.pan = {17, -9};
    }
    void TearDown() override { FreePieces(); }
    // Joins 9, 10 and 17 fitted around 9 at (x, y), turned.
    void MakeTurnedTriple(int32_t x, int32_t y, int32_t rotation) {
        Place(9, x, y);
        // The fitted positions are asked for before the turn, while all three pieces still have
        // the rotation of a fresh cut.
        for (int p : {10, 17}) {
            const win::POINT fit = FittedPosition(p, 9);
            Place(p, fit.x, fit.y);
        }
        // The id of the group of 9 is kept because both merges go into it; 10 and 17 lose their
        // own groups. Merging directly makes the triple independent of the snap tolerance.
        const uint32_t id = FindGroup(TableList, 9)->id;
        MergeGroups(TableList, id, FindGroup(TableList, 10)->id);
        MergeGroups(TableList, id, FindGroup(TableList, 17)->id);
        SetGroupRotation(TableList, 9, rotation);
        SelectGroup(TableList, 9);
        // Gives the pieces to slot 0, the local player, so that ExpectHome can tell that solving
        // released them.
        for (int p : {9, 10, 17})
            env.holders[p] = 0;
    }
    // A laid piece is at its home under env.pan, unturned, not selected in SolvedList and held by
    // nobody.
    void ExpectHome(std::initializer_list<int> pieces) {
        for (int p : pieces) {
            const win::POINT home = Home(p, env.pan);
            EXPECT_EQ(Pos(p).x, home.x) << p;
            EXPECT_EQ(Pos(p).y, home.y) << p;
            EXPECT_EQ(GetPieceRotation(p), 0) << p;
            EXPECT_EQ(IsPieceSelected(SolvedList, p), 0u) << p;
            EXPECT_EQ(env.HolderSlotOfPiece(p), kNobodySlot) << p;
        }
    }
    FakeOps env;
};

TEST_F(SolveTest, SolvePieceLaysTheTurnedGroupAtHome) {
    MakeTurnedTriple(700, 500, 1);
    MovePieceToList(SolvedList, TableList, 0); // something already placed
    // Naming 17, which is not the first member, shows that any member brings its whole group; the
    // result counts pieces, not groups.
    EXPECT_EQ(SolvePiece(TableList, 17, env.pan.x, env.pan.y), 3);
    ExpectHome({9, 10, 17});
    // The new group goes in front of piece 0, which was placed earlier.
    EXPECT_EQ(SolvedList->head, FindGroup(SolvedList, 9));
    EXPECT_EQ(MembersOf(SolvedList->head), (std::vector<int32_t>{9, 10, 17}));
    EXPECT_EQ(FindGroup(TableList, 9), nullptr);
    EXPECT_EQ(SolvePiece(TableList, 9, 0, 0), 0); // no longer there
    EXPECT_EQ(SolvePiece(nullptr, 1, 0, 0), 0);
}

TEST_F(SolveTest, SolveSelectedLaysEverySelectedGroup) {
    MakeTurnedTriple(700, 500, 3);
    SelectGroup(TableList, 30);
    SetGroupRotation(TableList, 30, 2);
    // Three pieces of the triple plus piece 30 make 4, which leaves 48 - 4 = 44 on the table.
    EXPECT_EQ(SolveSelectedPieces(TableList, env.pan.x, env.pan.y), 4);
    ExpectHome({9, 10, 17, 30});
    EXPECT_EQ(CountPieces(SolvedList), 4);
    EXPECT_EQ(CountPieces(TableList), 44);
    EXPECT_EQ(CountSelectedPieces(TableList), 0);
}

TEST_F(SolveTest, SolveAreaTakesGroupsWhoseHomeMeetsTheRect) {
    MakeTurnedTriple(900, 800, 2);
    // Clears the selection made by MakeTurnedTriple, so the rectangle alone decides what is laid.
    DeselectAll(TableList, nullptr);
    // A small rect around the home of piece 17 (row 2, column 1) as the screen shows it.
    const win::POINT home = Home(17, env.pan);
    const PieceRecord* r = GetPieceRecord(17);
    // A 2 x 2 spot in the middle of the home box of 17. The triple lies elsewhere, around (900,
    // 800), so a test of current positions would miss it.
    const win::RECT area{home.x + r->width / 2, home.y + r->height / 2, home.x + r->width / 2 + 2,
                         home.y + r->height / 2 + 2};
    const int32_t laid = SolveArea(TableList, area, env.pan.x, env.pan.y);
    // The whole triple and whatever neighbour boxes overlap that spot.
    EXPECT_GE(laid, 3);
    // SolvedList started empty, so its piece count must equal the result. The exact number is left
    // open because boxes of cut pieces overlap.
    EXPECT_EQ(laid, CountPieces(SolvedList));
    ExpectHome({9, 10, 17});
    EXPECT_EQ(SolveArea(TableList, win::RECT{-5000, -5000, -4000, -4000}, env.pan.x, env.pan.y), 0);
}

TEST_F(SolveTest, PieceHomeAtFindsTheShapeAndMovesNothing) {
    // Scatters the pieces with all four rotations, so a search that used current places instead of
    // homes would give wrong answers.
    for (int p = 0; p < 48; ++p)
        Place(p, 3 * p, 2 * p, p & 3);
    std::vector<PieceRecord> before = PieceArray->records;
    // The centre of each cell at zero pan belongs to that cell's piece.
    for (int p : {0, 9, 27, 47}) {
        // A 400 x 300 picture in 8 x 6 has cells of 50 x 50. Piece 27 is in column 3, row 3, so
        // its centre is (175, 175).
        const int cx = (p % 8) * 50 + 25, cy = (p / 8) * 50 + 25;
        const win::POINT origin = Home(0, {});
        const PieceRecord* r0 = GetPieceRecord(0);
        // Home of piece 0 minus its srcX and srcY is the corner of the picture on screen, to which
        // the cell centre is added.
        EXPECT_EQ(PieceHomeAt(origin.x - r0->srcX + cx, origin.y - r0->srcY + cy), p);
    }
    EXPECT_EQ(PieceHomeAt(-10000, -10000), -1);
    for (size_t p = 0; p < before.size(); ++p) {
        EXPECT_EQ(PieceArray->records[p].x, before[p].x);
        EXPECT_EQ(PieceArray->records[p].y, before[p].y);
        EXPECT_EQ(PieceArray->records[p].rotation, before[p].rotation);
    }
    // Without a picture size there is no home to search, so even (0, 0) gives -1.
    env.picture = {};
    EXPECT_EQ(PieceHomeAt(0, 0), -1);
}

class ArrangeTest : public ::testing::Test {
  protected:
    void SetUp() override { MakeSquareGrid(10, 1, 40, 40); }
    void TearDown() override { FreePieces(); }
    // Top-left corners of the groups, head to tail.
    std::vector<win::POINT> Corners() {
        // Reads the first member of each group, so box 0 must hold no emptied group.
        std::vector<win::POINT> out;
        for (PieceGroup* g = SortingBoxList[0]->head; g; g = g->next)
            out.push_back(Pos(int32_t(g->first->piece)));
        return out;
    }
    FakeOps env;
};

bool operator==(const win::POINT& a, const win::POINT& b) {
    return a.x == b.x && a.y == b.y;
}

TEST_F(ArrangeTest, RowsWithMarginsAndGaps) {
    for (int p = 0; p < 5; ++p) {
        Place(p, 1000 + 7 * p, 900 - p);
        MovePieceToList(SortingBoxList[0], TableList, p);
    }
    win::RECT rect{0, 0, 200, 200};
    ArrangeList(SortingBoxList[0], &rect, 0);
    // Each step is 40 + 5 = 45. After 145 the next x would be 190, and 190 + 40 passes the right
    // edge at 200, so the fifth group starts a row at y = 10 + 45 = 55.
    const std::vector<win::POINT> want = {{10, 10}, {55, 10}, {100, 10}, {145, 10}, {10, 55}};
    EXPECT_EQ(Corners(), want);
    EXPECT_EQ(rect, (win::RECT{0, 0, 200, 200}));
}

TEST_F(ArrangeTest, FullRectStartsAShiftedLayerUnlessNoLayers) {
    for (int p = 0; p < 4; ++p)
        MovePieceToList(SortingBoxList[0], TableList, p);
    // 100 x 100 holds one 40 x 40 group: each further group finds it full, the rect's corner moves
    // by half a group and the cursor starts again there, so the layers overlap.
    win::RECT rect{0, 0, 100, 100};
    ArrangeList(SortingBoxList[0], &rect, 0);
    // Less the margin of 10, the rect's corner stood at 0, 20, 40 and 80. The last step is two
    // shifts of 20, as the fourth group found the rect full twice.
    EXPECT_EQ(Corners(), (std::vector<win::POINT>{{10, 10}, {30, 30}, {50, 50}, {90, 90}}));
    EXPECT_EQ(rect, (win::RECT{100, 100, 100, 100})); // the last group moved it once more

    win::RECT flat{0, 0, 100, 100};
    ArrangeList(SortingBoxList[0], &flat, 1);
    // A second column would end at 55 + 40 = 95, too close to the edge at 100, so each row holds
    // one group. With layers off the rows run on below the bottom, and the rect comes back
    // unchanged.
    EXPECT_EQ(Corners(), (std::vector<win::POINT>{{10, 10}, {10, 55}, {10, 100}, {10, 145}}));
    EXPECT_EQ(flat, (win::RECT{0, 0, 100, 100}));
}

TEST_F(ArrangeTest, SelectedAndPlayerVariants) {
    for (int p = 0; p < 10; ++p) {
        Place(p, 500 + p, 500);
        MovePieceToList(SortingBoxList[0], TableList, p);
    }
    SelectGroup(SortingBoxList[0], 3);
    SelectGroup(SortingBoxList[0], 7);
    win::RECT rect{100, 100, 400, 400};
    ArrangeSelected(SortingBoxList[0], &rect, 0);
    // Head to tail: 9 was moved last, so it is the head; 7 comes before 3.
    EXPECT_EQ(Pos(7), (win::POINT{110, 110}));
    EXPECT_EQ(Pos(3), (win::POINT{155, 110}));
    // Unselected pieces keep their place and take up no slot in the rows.
    EXPECT_EQ(Pos(5), (win::POINT{505, 500}));

    // Player 2 holds 8, 1 and 4; the order table decides the order.
    env.holders = {{8, 2}, {1, 2}, {4, 2}, {6, 5}};
    // Going along the table, 6 is passed over because player 5 holds it and 0 because nobody does,
    // which leaves 4, 8, 1.
    PieceOrderTable = {6, 4, 0, 8, 1, 2, 3, 5, 7, 9};
    win::RECT area{0, 0, 300, 300};
    ArrangePlayerPieces(2, SortingBoxList[0], &area, 0);
    EXPECT_EQ(Pos(4), (win::POINT{10, 10}));
    EXPECT_EQ(Pos(8), (win::POINT{55, 10}));
    EXPECT_EQ(Pos(1), (win::POINT{100, 10}));
    EXPECT_EQ(Pos(6), (win::POINT{506, 500}));
    // The table is global and TearDown does not reset it, so it is emptied here for the tests that
    // follow.
    PieceOrderTable.clear();
}

TEST_F(ArrangeTest, JoinedGroupIsLaidByItsGroupRect) {
    // Replaces the ten pieces from SetUp with three.
    MakeSquareGrid(3, 1, 40, 40);
    Place(0, 300, 300);
    Place(1, 340, 300);
    Place(2, 700, 700);
    MergeGroups(TableList, FindGroup(TableList, 0)->id, FindGroup(TableList, 1)->id);
    for (int p : {2, 1, 0})
        MovePieceToList(SortingBoxList[0], TableList, p);
    win::RECT rect{0, 0, 400, 400};
    ArrangeList(SortingBoxList[0], &rect, 0);
    // Head to tail: group 0 (80 wide, with 1), then 2.
    EXPECT_EQ(Pos(0), (win::POINT{10, 10}));
    EXPECT_EQ(Pos(1), (win::POINT{50, 10}));
    // The joined group is 80 wide, so the next x is 10 + 80 + 5 = 95; counting piece 0 alone would
    // give 55.
    EXPECT_EQ(Pos(2), (win::POINT{95, 10}));
}

TEST(RectSelectionTest, ToggleActsOncePerMember) {
    FakeOps env;
    MakeSquareGrid(4, 1, 10, 10);
    for (int p = 0; p < 4; ++p)
        Place(p, 20 * p, 0);
    MergeGroups(TableList, FindGroup(TableList, 0)->id, FindGroup(TableList, 1)->id);
    // Puts the joined pair side by side. The boxes now span x 0 to 10, 10 to 20, 40 to 50 and 60
    // to 70, so piece 3 stays clear of the rect.
    Place(0, 0, 0);
    Place(1, 10, 0);
    win::RECT rect{5, 2, 45, 4}; // meets 0, 1 and 2
    // Pieces 0 and 1 each toggle their whole group of two, and piece 2 toggles itself.
    EXPECT_EQ(ToggleGroupsInRect(TableList, &rect), 2 + 2 + 1);
    EXPECT_EQ(IsPieceSelected(TableList, 0), 0u); // toggled twice
    EXPECT_EQ(IsPieceSelected(TableList, 2), 1u);
    // The rect comes back as the bounds of the groups it met.
    EXPECT_EQ(rect, (win::RECT{0, 0, 50, 10}));
    win::RECT again{5, 2, 45, 4};
    // Only newly selected pieces count: 0 and 1 had been toggled back off, while 2 was still
    // selected.
    EXPECT_EQ(SelectGroupsInRect(TableList, &again), 2);
    EXPECT_EQ(SelectGroupsInRect(TableList, &again), 0);
    win::RECT off{0, 0, 100, 100};
    // The rect covers all four pieces, but 3 was never selected and does not count.
    EXPECT_EQ(DeselectGroupsInRect(TableList, &off), 3);
    EXPECT_EQ(CountSelectedPieces(TableList), 0);
    FreePieces();
}

} // namespace
