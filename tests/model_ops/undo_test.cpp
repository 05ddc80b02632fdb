/*
 * Exercises undo on a puzzle of twelve single pieces that all start on the table. A test takes a
 * snapshot, changes the global piece lists, undoes, and compares the lists with what they were.
 * The lists and UndoRing are globals, so the fixture builds and empties them around each test.
 * FakeOps stands in for the surroundings and records sounds, owner calls and window state, which
 * is how side effects of an undo become visible.
 */
#include <gtest/gtest.h>

#include "model/JoinPieces.h"
#include "model/UndoHistory.h"
#include "ops_fixture.h"

namespace {

class UndoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeSquareGrid(4, 3, 10, 10);
        for (int p = 0; p < 12; ++p)
            Place(p, 20 * p, 5);
        // The ring outlives a test, so it is emptied here too and depth counts from zero.
        ClearUndo();
    }
    void TearDown() override {
        ClearUndo();
        FreePieces();
    }
    // Where every piece lies and how the lists are made up.
    struct Picture {
        std::vector<std::array<int32_t, 4>> pieces; // x, y, rotation, selected
        std::vector<std::vector<std::vector<int32_t>>> lists;
        bool operator==(const Picture&) const = default;
    };
    Picture Now() {
        Picture p;
        for (int k = 0; k < 12; ++k) {
            const PieceRecord* r = GetPieceRecord(k);
            uint32_t selected = 0;
            // Index 0 is the table, 1 the solved list and 2 to 5 the four sorting boxes. ORing
            // over all six gives the selection without knowing which list holds the piece.
            for (int i = 0; i < 6; ++i)
                selected |= IsPieceSelected(i == 0   ? TableList
                                            : i == 1 ? SolvedList
                                                     : SortingBoxList[i - 2],
                                            k);
            p.pieces.push_back({r->x, r->y, r->rotation, int32_t(selected)});
        }
        for (int i = 0; i < 6; ++i) {
            PieceList* list = i == 0 ? TableList : i == 1 ? SolvedList : SortingBoxList[i - 2];
            std::vector<std::vector<int32_t>> groups;
            // Groups and members are kept in list order, so two pictures differ even when only the
            // order changed.
            for (PieceGroup* g = list->head; g; g = g->next)
                groups.push_back(MembersOf(g));
            p.lists.push_back(groups);
        }
        return p;
    }
    FakeOps env;
};

TEST_F(UndoTest, TenStepsBackThenRefused) {
    std::vector<Picture> states;
    for (int step = 0; step < 11; ++step) {
        // Set before the snapshot, so the pan offset saved with each one is its step number.
        env.state.panOffsetX = step;
        states.push_back(Now());
        TakeUndoSnapshot();
        // A different change each step: moves, turns, selections, joins, lists.
        MovePieceTo(TableList, step, 300 + step, 40 * step);
        if (step % 3 == 0) SetGroupRotation(TableList, step, 1 + step % 3);
        if (step % 4 == 1) SelectGroup(TableList, step);
        if (step == 5) MergeGroups(TableList, FindGroup(TableList, 6)->id, FindGroup(TableList, 5)->id);
        // The move on the table above comes first; afterwards the piece is no longer in TableList.
        if (step == 7) MovePieceToList(SortingBoxList[2], TableList, 7);
        if (step == 8) MovePieceToList(SolvedList, TableList, 8);
    }
    // Eleven snapshots went into a ring that keeps ten, so the one of step 0 has been dropped.
    EXPECT_EQ(UndoRing.depth, 10);
    // The first undo brings back the picture taken before step 10 and the last the one before step
    // 1, hence states[k] and a pan offset of k.
    for (int k = 10; k >= 1; --k) {
        env.sounds.clear();
        ASSERT_EQ(UndoLastMove(), 1) << k;
        EXPECT_EQ(env.sounds, std::vector<SoundId>{SoundId::Undo});
        EXPECT_EQ(Now(), states[size_t(k)]) << "undo back to step " << k;
        EXPECT_EQ(env.state.panOffsetX, k);
    }
    const Picture oldest = Now();
    env.sounds.clear();
    EXPECT_EQ(UndoLastMove(), 0);
    EXPECT_EQ(env.sounds, std::vector<SoundId>{SoundId::Refused});
    EXPECT_EQ(Now(), oldest);
    EXPECT_EQ(env.state.panOffsetX, 1);
}

TEST_F(UndoTest, JoinIsUndoneWithFreshIds) {
    // Both moves precede the snapshot, so three lists are filled in it: ten groups on the table
    // and one each in the solved list and box 1.
    MovePieceToList(SortingBoxList[0], TableList, 11);
    MovePieceToList(SolvedList, TableList, 3);
    TakeUndoSnapshot();
    MergeGroups(TableList, FindGroup(TableList, 1)->id, FindGroup(TableList, 2)->id);
    // One shared group proves that the join happened; without it the undo below would have nothing
    // to split.
    ASSERT_EQ(FindGroup(TableList, 2), FindGroup(TableList, 1));
    ASSERT_EQ(UndoLastMove(), 1);
    EXPECT_NE(FindGroup(TableList, 2), FindGroup(TableList, 1));
    EXPECT_EQ(MembersOf(FindGroup(TableList, 2)), std::vector<int32_t>{2});
    // Ids from 0 in list order: the table's ten groups, then the placed one, then box 1.
    uint32_t expect = 0;
    for (PieceList* list : {TableList, SolvedList, SortingBoxList[0]})
        for (PieceGroup* g = list->head; g; g = g->next)
            EXPECT_EQ(g->id, expect++);
    EXPECT_EQ(expect, 12u);
    EXPECT_EQ(CountGroups(SortingBoxList[1]), 0);
    ASSERT_NE(NetworkPieceList, nullptr);
    ASSERT_NE(SortingBoxList[3], nullptr);
    // Piece 2 was placed at x = 20 * 2 = 40 in SetUp.
    EXPECT_EQ(Pos(2), (win::POINT{40, 5}));
}

TEST_F(UndoTest, HoldersToolAndWindowsAfterUndo) {
    SelectGroup(TableList, 4);
    env.state.toolMode = shell::kToolArrow;
    env.state.overviewShown = 0;
    TakeUndoSnapshot();
    // The tool is changed after the snapshot and must survive the undo, as must the windows opened
    // next: their state is read from the open windows, not from the snapshot.
    env.state.toolMode = shell::kToolFind;
    env.open[FloatingWindow::Overview] = win::RECT{5, 6, 105, 86};
    env.open[FloatingWindow::ToolPalette] = win::RECT{300, 400, 380, 600};
    // Drops the calls made so far, so that the counts below belong to the undo alone.
    env.ownerCalls.clear();
    ASSERT_EQ(UndoLastMove(), 1);
    EXPECT_EQ(env.state.toolMode, uint32_t(shell::kToolFind));
    EXPECT_EQ(env.state.overviewShown, 1u);
    EXPECT_EQ(env.state.overviewRect, (win::RECT{5, 6, 105, 86}));
    EXPECT_EQ(env.state.paletteX, 300);
    EXPECT_EQ(env.state.paletteY, 400);
    EXPECT_EQ(env.enableTools, 1);
    EXPECT_GE(env.viewInvalidations, 1);
    EXPECT_EQ(env.state.boxOpen[0], 0u);
    // The selected piece is held by the local player, every other by nobody.
    int held = 0, released = 0;
    for (auto [piece, slot] : env.ownerCalls) {
        if (piece == 4)
            EXPECT_EQ(slot, 0);
        else
            EXPECT_EQ(slot, kNobodySlot);
        (slot == 0 ? held : released)++;
    }
    EXPECT_EQ(held, 1);
    EXPECT_EQ(released, 11);
}

// A solved game refuses the undo but keeps the snapshot, so depth stays 1. In a session the
// snapshot itself is not taken, and the ring stays empty with index -1.
TEST_F(UndoTest, NoUndoAfterSolvingNorInASession) {
    TakeUndoSnapshot();
    env.state.gameState = shell::kGameSolved;
    const auto before = GroupsOf(TableList);
    EXPECT_EQ(UndoLastMove(), 0);
    EXPECT_EQ(env.sounds, std::vector<SoundId>{SoundId::Refused});
    EXPECT_EQ(GroupsOf(TableList), before);
    EXPECT_EQ(UndoRing.depth, 1);

    ClearUndo();
    env.state.gameState = shell::kGamePlaying;
    env.session = true;
    TakeUndoSnapshot();
    EXPECT_EQ(UndoRing.depth, 0);
    EXPECT_EQ(UndoRing.ringIndex, -1);
}

TEST_F(UndoTest, SnapshotOfAnotherPuzzleIsRefused) {
    TakeUndoSnapshot();
    // The snapshot describes twelve pieces and the table now has four, so restoring it would refer
    // to pieces that do not exist.
    MakeSquareGrid(2, 2, 10, 10); // a new puzzle without ClearUndo
    const auto before = GroupsOf(TableList);
    EXPECT_EQ(UndoLastMove(), 0);
    EXPECT_EQ(env.sounds, std::vector<SoundId>{SoundId::Refused});
    EXPECT_EQ(GroupsOf(TableList), before);
}

// A list that was empty in the snapshot must be emptied again, or piece 0 would stay in box 2 as
// well as return to the table.
TEST_F(UndoTest, EmptyListRestoresEmpty) {
    TakeUndoSnapshot();
    MovePieceToList(SortingBoxList[1], TableList, 0);
    ASSERT_EQ(UndoLastMove(), 1);
    EXPECT_EQ(CountGroups(SortingBoxList[1]), 0);
    EXPECT_EQ(CountPieces(TableList), 12);
}

} // namespace
