#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "model/JoinPieces.h"
#include "model/PieceDraw.h"
#include "model/SolveArrange.h"
#include "ops_fixture.h"

namespace {

constexpr int kCols = 8, kRows = 6; // 50-pixel cells of a 400 x 300 picture: tolerance 10

class JoinTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(CutInMemory(env, kCols, kRows)); }
    void TearDown() override { FreePieces(); }
    FakeOps env;
};

// Picture pixel (x, y) as it lands on the screen for a clockwise quarter-turn count r.
win::POINT Turn(int r, int x, int y) {
    switch (r & 3) {
    case 1:
        return {-y, x};
    case 2:
        return {-x, -y};
    case 3:
        return {y, -x};
    default:
        return {x, y};
    }
}

TEST(SnapToleranceTest, FromCellSize) {
    EXPECT_EQ(ComputeSnapTolerance(1000, 800, 10, 8), 20); // 100-pixel cells
    EXPECT_EQ(ComputeSnapTolerance(300, 300, 10, 10), 7);  // 30-pixel cells: 6 raised to 7
    EXPECT_EQ(ComputeSnapTolerance(1000, 300, 10, 10), 7); // the smaller side counts
    EXPECT_EQ(ComputeSnapTolerance(400, 300, 8, 6), 10);
}

// Every picture pixel of two fitted neighbours lands on the same screen point, at every turn:
// drawn from a picture whose pixels name their own place, both pieces follow one transform.
TEST_F(JoinTest, FittedNeighboursShareEveryPicturePixel) {
    const int W = env.picture.cx, H = env.picture.cy;
    PixelImage picture(W, H, 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            picture.View().Put(x, y, uint32_t(y * W + x + 1));
    const PixelView source = picture.View();
    const std::pair<int, int> pairs[] = {{9, 10}, {9, 17}, {20, 19}, {20, 12}, {0, 1}, {47, 39}};
    for (int r = 0; r < 4; ++r)
        for (auto [q, p] : pairs) {
            Place(q, 300, 260, r);
            const win::POINT fit = FittedPosition(p, q);
            Place(p, fit.x, fit.y, r);
            PixelImage screen(800, 700, 4);
            bool haveT = false;
            win::POINT T{};
            int pixels = 0;
            for (int piece : {q, p}) {
                screen.Fill(0);
                ASSERT_EQ(DrawPiece(screen.View(), nullptr, piece, -1, -1, -1, DrawShape) +
                              DrawPiece(screen.View(), &source, piece, -1, -1, -1, DrawShape),
                          2);
                for (int y = 0; y < screen.Height(); ++y)
                    for (int x = 0; x < screen.Width(); ++x) {
                        const uint32_t v = screen.View().Get(x, y);
                        if (v == 0 || v == PieceOutlinePixel) continue;
                        const int px = int(v - 1) % W, py = int(v - 1) / W;
                        const win::POINT t = Turn(r, px, py);
                        const win::POINT offset{x - t.x, y - t.y};
                        if (!haveT) {
                            T = offset;
                            haveT = true;
                        }
                        ASSERT_EQ(offset.x, T.x) << "rotation " << r << " piece " << piece;
                        ASSERT_EQ(offset.y, T.y) << "rotation " << r << " piece " << piece;
                        ++pixels;
                    }
            }
            EXPECT_GT(pixels, 2 * 40 * 40);
            EXPECT_EQ(PiecesFit(q, p), 1);
            EXPECT_EQ(PiecesFit(p, q), 1);
        }
}

// Horizontal neighbours 9 (left) and 10: off by the tolerance they fit, one pixel more they do not,
// in each direction and at every rotation.
TEST_F(JoinTest, ToleranceIsInclusive) {
    const int t = SnapTolerance;
    ASSERT_EQ(t, 10);
    struct Case {
        int dx, dy;
        int fits;
    } cases[] = {{t, 0, 1},     {t + 1, 0, 0}, {-t, 0, 1}, {-t - 1, 0, 0}, {0, t, 1},
                 {0, t + 1, 0}, {0, -t, 1},    {t, t, 1},  {t, -t - 1, 0}, {-t - 1, t, 0}};
    for (int r = 0; r < 4; ++r)
        for (const Case& c : cases) {
            Place(9, 500, 500, r);
            const win::POINT fit = FittedPosition(10, 9);
            Place(10, fit.x + c.dx, fit.y + c.dy, r);
            EXPECT_EQ(PiecesFit(9, 10), c.fits) << "r " << r << " dx " << c.dx << " dy " << c.dy;
            EXPECT_EQ(PiecesFit(10, 9), c.fits);
        }
}

// Turned a quarter clockwise, the right-hand piece of the picture lies below the other.
TEST_F(JoinTest, QuarterTurnPutsRightNeighbourBelow) {
    Place(9, 500, 500, 1);
    const win::POINT fit = FittedPosition(10, 9);
    const PieceRecord* a = GetPieceRecord(9);
    EXPECT_GT(fit.y, a->y + a->width / 2);
    EXPECT_LT(std::abs(fit.x - a->x), a->height);
    Place(10, fit.x, fit.y, 1);
    EXPECT_EQ(PiecesFit(9, 10), 1);
    // Laid to the right instead, as at rotation 0, it does not fit.
    Place(10, a->x + (GetPieceRecord(10)->srcX - a->srcX), a->y, 1);
    EXPECT_EQ(PiecesFit(9, 10), 0);
}

TEST_F(JoinTest, DifferentTurnsAndDiagonalsNeverFit) {
    Place(9, 500, 500, 0);
    win::POINT fit = FittedPosition(10, 9);
    Place(10, fit.x, fit.y, 1);
    EXPECT_EQ(PiecesFit(9, 10), 0);
    fit = FittedPosition(18, 9); // diagonal neighbour, laid exactly
    Place(18, fit.x, fit.y, 0);
    EXPECT_EQ(PiecesFit(9, 18), 0);
    fit = FittedPosition(11, 9); // two columns apart
    Place(11, fit.x, fit.y, 0);
    EXPECT_EQ(PiecesFit(9, 11), 0);
    // Piece 7 ends row 0, piece 8 starts row 1: consecutive indices are not neighbours.
    Place(7, 500, 500, 0);
    fit = FittedPosition(8, 7);
    Place(8, fit.x, fit.y, 0);
    EXPECT_EQ(PiecesFit(7, 8), 0);
    EXPECT_EQ(PiecesFit(9, 9), 1);
}

// Piece 9 dropped between 10 (right) and 8... both fitting: the group toward the head joins first.
TEST_F(JoinTest, JoinOrderFollowsTheList) {
    for (int p = 0; p < kCols * kRows; ++p)
        Place(p, 20 * p, 0);
    Place(9, 700, 600);
    win::POINT fit = FittedPosition(10, 9);
    Place(10, fit.x + 3, fit.y - 2);
    fit = FittedPosition(1, 9);
    Place(1, fit.x - 4, fit.y + 1);
    // Put 1's group nearer the head than 10's.
    BringGroupToFront(TableList, 10);
    BringGroupToFront(TableList, 1);
    const uint32_t id1 = FindGroup(TableList, 1)->id, id10 = FindGroup(TableList, 10)->id;
    const int32_t groupsBefore = CountGroups(TableList);

    EXPECT_EQ(JoinNeighbours(TableList, 9), int32_t(id1));
    EXPECT_EQ(MembersOf(FindGroup(TableList, 9)), (std::vector<int32_t>{1, 9}));
    // 9 now lies exactly fitted to 1 (1 stayed put).
    fit = FittedPosition(9, 1);
    EXPECT_EQ(Pos(9).x, fit.x);
    EXPECT_EQ(Pos(9).y, fit.y);
    EXPECT_EQ(JoinNeighbours(TableList, 9), int32_t(id10));
    EXPECT_EQ(FindGroup(TableList, 9)->id, id10);
    EXPECT_EQ(MembersOf(FindGroup(TableList, 9)), (std::vector<int32_t>{10, 1, 9}));
    EXPECT_EQ(JoinNeighbours(TableList, 9), -1);
    // Emptied groups stay in the list and are still counted.
    EXPECT_EQ(CountGroups(TableList), groupsBefore);
    int empty = 0;
    for (PieceGroup* g = TableList->head; g; g = g->next)
        empty += g->count == 0 && !g->first;
    EXPECT_EQ(empty, 2);
    EXPECT_EQ(CountPieces(TableList), kCols * kRows);
    for (int p : {1, 9, 10})
        EXPECT_EQ(PiecesFit(10, p), p == 1 ? 0 : 1); // 10 and 1 are diagonal
}

TEST_F(JoinTest, NoJoinInSolvedList) {
    Place(9, 500, 500);
    const win::POINT fit = FittedPosition(10, 9);
    Place(10, fit.x, fit.y);
    MovePieceToList(SolvedList, TableList, 9);
    MovePieceToList(SolvedList, TableList, 10);
    const auto before = GroupsOf(SolvedList);
    EXPECT_EQ(JoinNeighbours(SolvedList, 9), -1);
    EXPECT_EQ(GroupsOf(SolvedList), before);
    EXPECT_EQ(JoinNeighbours(TableList, 9), -1); // not in that list
}

TEST_F(JoinTest, MergeGivesTargetsHolderAndSelection) {
    Place(9, 500, 500);
    Place(10, 100, 100);
    Place(18, 140, 100);
    MergeGroups(TableList, FindGroup(TableList, 10)->id, FindGroup(TableList, 18)->id);
    env.holders[9] = 3;
    SelectGroup(TableList, 9);
    env.ownerCalls.clear();
    const uint32_t emptied = FindGroup(TableList, 10)->id;
    MergeGroups(TableList, FindGroup(TableList, 9)->id, emptied);
    PieceGroup* g = FindGroup(TableList, 9);
    EXPECT_EQ(MembersOf(g), (std::vector<int32_t>{9, 10, 18}));
    EXPECT_EQ(g->count, 3u);
    for (GroupMember* m = g->first; m; m = m->next)
        EXPECT_EQ(m->selected, 1u);
    EXPECT_EQ(env.ownerCalls, (std::vector<std::pair<int32_t, int>>{{10, 3}, {18, 3}}));
    for (int p : {10, 18}) {
        const win::POINT fit = FittedPosition(p, 9);
        EXPECT_EQ(Pos(p).x, fit.x);
        EXPECT_EQ(Pos(p).y, fit.y);
    }
    // Same id twice, a missing id, or an empty source: nothing happens.
    const auto before = GroupsOf(TableList);
    env.ownerCalls.clear();
    MergeGroups(TableList, g->id, g->id);
    MergeGroups(TableList, g->id, 9999);
    MergeGroups(TableList, g->id, emptied);
    EXPECT_EQ(GroupsOf(TableList), before);
    EXPECT_TRUE(env.ownerCalls.empty());
    // An emptied target takes the chain as it is.
    MergeGroups(TableList, emptied, g->id);
    EXPECT_EQ(MembersOf(FindGroup(TableList, 9)), (std::vector<int32_t>{9, 10, 18}));
    EXPECT_EQ(FindGroup(TableList, 9)->id, emptied);
}

TEST_F(JoinTest, DropNearHomeBoundaries) {
    const int t = SnapTolerance;
    struct Case {
        int dx, dy, rotation;
        int laid;
    } cases[] = {
        {0, 0, 1, 0},     {0, 0, 0, 1},      {2 * t - 1, 2 * t - 1, 0, 1}, {-(2 * t - 1), 2 * t - 1, 0, 1},
        {2 * t, 0, 0, 0}, {0, -2 * t, 0, 0}, {2 * t, 2 * t, 0, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(CutInMemory(env, kCols, kRows));
        env.pan = {13, -7};
        const win::POINT home = Home(12, env.pan);
        Place(12, home.x + c.dx, home.y + c.dy, c.rotation);
        EXPECT_EQ(DropNearHome(TableList, 12, env.pan.x, env.pan.y), c.laid) << c.dx << "," << c.dy;
        if (c.laid) {
            EXPECT_EQ(SolvedList->head, FindGroup(SolvedList, 12));
            EXPECT_EQ(Pos(12).x, home.x);
            EXPECT_EQ(Pos(12).y, home.y);
        } else {
            EXPECT_EQ(FindGroup(SolvedList, 12), nullptr);
        }
    }
    // Only on the table.
    MovePieceToList(SortingBoxList[0], TableList, 3);
    const win::POINT home = Home(3, env.pan);
    Place(3, home.x, home.y);
    EXPECT_EQ(DropNearHome(SortingBoxList[0], 3, env.pan.x, env.pan.y), 0);
}

TEST_F(JoinTest, TableKeepsGroupsNearThePicture) {
    const int W = env.picture.cx, H = env.picture.cy;
    env.pan = {40, 25};
    const win::POINT origin = ops::PictureFrameOrigin();
    Place(5, origin.x, origin.y);
    Place(6, origin.x + 60, origin.y);
    MergeGroups(TableList, FindGroup(TableList, 5)->id, FindGroup(TableList, 6)->id);
    const int32_t gap = Pos(6).x - Pos(5).x;
    win::RECT r{};
    MovePieceTo(TableList, 5, -100000, -100000);
    GetPieceRect(TableList, 5, &r, 1);
    EXPECT_EQ(r.left - origin.x, -W);
    EXPECT_EQ(r.top - origin.y, -H);
    MovePieceTo(TableList, 5, 100000, 100000);
    GetPieceRect(TableList, 5, &r, 1);
    EXPECT_EQ(r.right - origin.x, 2 * W);
    EXPECT_EQ(r.bottom - origin.y, 2 * H);
    // The group moved as one.
    EXPECT_EQ(FindGroup(TableList, 6), FindGroup(TableList, 5));
    EXPECT_EQ(Pos(6).x - Pos(5).x, gap);
    // A sorting box has no bounds.
    MovePieceToList(SortingBoxList[1], TableList, 5);
    MovePieceTo(SortingBoxList[1], 5, -100000, 5);
    EXPECT_EQ(Pos(5).x, -100000);
    EXPECT_EQ(Pos(6).x, -100000 + gap);
    // A piece not in the list moves alone.
    MovePieceTo(TableList, 5, 7, 8);
    EXPECT_EQ(Pos(5).x, 7);
    EXPECT_EQ(Pos(6).x, -100000 + gap);
}

TEST_F(JoinTest, TurningKeepsThePivotAndTheFit) {
    // A fitted group of three: 9, 10 and 17.
    Place(9, 600, 500);
    for (int p : {10, 17}) {
        const win::POINT fit = FittedPosition(p, 9);
        Place(p, fit.x, fit.y);
    }
    const uint32_t id = FindGroup(TableList, 9)->id;
    MergeGroups(TableList, id, FindGroup(TableList, 10)->id);
    MergeGroups(TableList, id, FindGroup(TableList, 17)->id);
    const win::POINT start = Pos(9);
    const win::POINT p10 = Pos(10), p17 = Pos(17);
    for (int turn = 1; turn <= 4; ++turn) {
        RotateGroup(TableList, 9, +1);
        EXPECT_EQ(GetPieceRotation(9), turn & 3);
        EXPECT_EQ(Pos(9).x, start.x);
        EXPECT_EQ(Pos(9).y, start.y);
        for (int p : {10, 17}) {
            EXPECT_EQ(GetPieceRotation(p), turn & 3);
            const win::POINT fit = FittedPosition(p, 9);
            EXPECT_EQ(Pos(p).x, fit.x);
            EXPECT_EQ(Pos(p).y, fit.y);
        }
    }
    EXPECT_EQ(Pos(10).x, p10.x);
    EXPECT_EQ(Pos(17).y, p17.y);
    RotateGroup(TableList, 9, -1);
    EXPECT_EQ(GetPieceRotation(17), 3);
    SetGroupRotation(TableList, 9, 2);
    EXPECT_EQ(GetPieceRotation(10), 2);
    RotateGroup(TableList, 9, 0);
    EXPECT_EQ(GetPieceRotation(9), 0);
    EXPECT_EQ(GetPieceRotation(10), 0);
    EXPECT_EQ(Pos(10).x, p10.x);
}

TEST(MoveSelectedTest, ConfineRefusesOnePixelPastTheEdge) {
    FakeOps env;
    env.area = {300, 200};
    MakeSquareGrid(2, 1, 30, 10);
    Place(0, 100, 20);
    Place(1, 10, 10, 1); // turned: 10 wide and 30 tall on the screen
    SelectGroup(TableList, 0);
    SelectGroup(TableList, 1);
    win::RECT dirty{};
    // Piece 1 may go down by 160 (bottom 200), not 161.
    EXPECT_EQ(MoveSelectedGroups(TableList, 0, 161, &dirty, 1), 0);
    EXPECT_EQ(Pos(0).y, 20);
    EXPECT_TRUE(dirty.IsEmpty());
    EXPECT_EQ(MoveSelectedGroups(TableList, 0, 160, &dirty, 1), 1);
    EXPECT_EQ(Pos(1).y, 170);
    EXPECT_EQ(Pos(0).y, 180);
    EXPECT_EQ(dirty.top, 10);
    EXPECT_EQ(dirty.bottom, 200);
    EXPECT_EQ(MoveSelectedGroups(TableList, -11, 0, &dirty, 1), 0);
    EXPECT_EQ(MoveSelectedGroups(TableList, -10, 0, &dirty, 1), 1);
    EXPECT_EQ(Pos(1).x, 0);
    // Without confine only the table's frame limits the move (picture frame at x = -50, so a
    // group stops at -50 - 400); unselected groups stay.
    DeselectGroup(TableList, 0);
    EXPECT_EQ(MoveSelectedGroups(TableList, -5000, 0, nullptr, 0), 1);
    EXPECT_EQ(Pos(1).x, -450);
    EXPECT_EQ(Pos(0).x, 90);
    FreePieces();
}

TEST(MoveAllTest, MovesEveryPieceAndGrowsTheRect) {
    FakeOps env;
    MakeSquareGrid(3, 1, 10, 10);
    Place(0, 0, 0);
    Place(1, 50, 0);
    Place(2, 100, 100);
    win::RECT dirty{};
    MoveAllPieces(TableList, 5, -5, &dirty);
    EXPECT_EQ(Pos(2).x, 105);
    EXPECT_EQ(Pos(0).y, -5);
    EXPECT_EQ(dirty, (win::RECT{0, -5, 115, 110}));
    FreePieces();
}

} // namespace

namespace {

// The join as a plain scan of every group, head to tail, against which the grid look-up is checked.
int32_t ReferenceJoinTarget(PieceList* list, int32_t piece) {
    PieceGroup* g = FindGroup(list, piece);
    if (!g) return -1;
    for (PieceGroup* G = list->head; G; G = G->next) {
        if (G == g) continue;
        for (GroupMember* m = g->first; m; m = m->next)
            for (GroupMember* n = G->first; n; n = n->next)
                if (PiecesFit(int32_t(m->piece), int32_t(n->piece))) return int32_t(G->id);
    }
    return -1;
}

// Pieces laid near their fitted places at random, with random turns and stacking: every drop joins
// exactly the group the full scan names, call after call.
TEST_F(JoinTest, GridLookupJoinsLikeTheFullScan) {
    std::mt19937 random(3);
    int joins = 0;
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(CutInMemory(env, kCols, kRows, uint32_t(round + 1)));
        const int32_t rotation = int32_t(random() % 4);
        for (int p = 0; p < kCols * kRows; ++p) {
            Place(p, 0, 0, random() % 3 == 0 ? int32_t(random() % 4) : rotation);
            const win::POINT fit = FittedPosition(p, 0);
            Place(p, 700 + fit.x + int32_t(random() % 25) - 12, 600 + fit.y + int32_t(random() % 25) - 12,
                  GetPieceRotation(p));
        }
        for (int k = 0; k < 30; ++k)
            BringGroupToFront(TableList, int32_t(random() % (kCols * kRows)));
        for (int drop = 0; drop < 15; ++drop) {
            const int32_t piece = int32_t(random() % (kCols * kRows));
            for (;;) {
                const int32_t want = ReferenceJoinTarget(TableList, piece);
                ASSERT_EQ(JoinNeighbours(TableList, piece), want) << "round " << round << " piece " << piece;
                if (want < 0) break;
                ++joins;
                EXPECT_EQ(FindGroup(TableList, piece)->id, uint32_t(want));
            }
        }
        EXPECT_EQ(CountPieces(TableList), kCols * kRows);
    }
    EXPECT_GT(joins, 100);
}

} // namespace
