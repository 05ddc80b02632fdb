/*
 * Exercises the linked lists of piece groups: moving groups between lists, reordering them,
 * selecting them and computing their rectangles. The fixture starts a test with six 10 x 10
 * pieces, one per group, in the global TableList, and the tests read the result back by walking
 * from head to tail. Some tests first merge groups or rebuild the table by hand to get groups of
 * several pieces. The lists and piece records are shared globals, so they are freed after a test
 * before the next one builds its own.
 */
#include <gtest/gtest.h>

#include "model/PieceModel.h"
#include "model_fixture.h"
#include "platform/win/named_lock.h"

namespace {

class PieceLists : public ::testing::Test {
  protected:
    void SetUp() override { MakeSquarePieces(6); }
    void TearDown() override {
        FreePieces();
        // A list operation that forgot to release its named lock would show up here, whichever
        // test ran it.
        EXPECT_EQ(win::HeldNamedLocks(), 0);
    }
    // Piece of each group from head to tail.
    static std::vector<int> Order(PieceList* list) {
        std::vector<int> out;
        // A group without pieces gives -1 instead of being skipped, so an emptied group stays
        // visible in the result.
        for (PieceGroup* g = list->head; g; g = g->next)
            out.push_back(g->first ? int(g->first->piece) : -1);
        return out;
    }
    // Makes group of piece `into` hold the pieces of `from` (a merge as the move code does it).
    static void Merge(PieceList* list, int into, int from) {
        // Splices the members of `b` behind those of `a` and leaves `b` linked in the list as an
        // empty group. Both groups must exist, hold pieces and be different, since nothing here
        // checks it.
        PieceGroup* a = FindGroup(list, into);
        PieceGroup* b = FindGroup(list, from);
        a->last->next = b->first;
        b->first->previous = a->last;
        a->last = b->last;
        a->count += b->count;
        b->first = b->last = nullptr;
        b->count = 0;
    }
    FakeEnvironment env;
};

TEST_F(PieceLists, NullAndEmptyListsGiveEmptyResults) {
    PieceList* lists[] = {nullptr, SolvedList};
    for (PieceList* list : lists) {
        EXPECT_EQ(CountPieces(list), 0);
        EXPECT_EQ(CountGroups(list), 0);
        EXPECT_EQ(CountSelectedPieces(list), 0);
        EXPECT_EQ(FirstSelectedPiece(list), -1);
        // Starts with non-zero values so that the comparison below proves GetListBounds writes an
        // empty rectangle, not that it leaves the caller's one alone.
        win::RECT r{1, 2, 3, 4};
        GetListBounds(list, &r);
        EXPECT_EQ(r, win::RECT{});
        std::unique_ptr<int32_t[]> out;
        EXPECT_EQ(ListSelectedPieces(list, out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(ListSelectedGroups(list, out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(FindGroup(list, 0), nullptr);
        EXPECT_EQ(SelectGroup(list, 0), 0);
    }
    // MovePieceToList with null lists changes nothing.
    MovePieceToList(nullptr, TableList, 0);
    EXPECT_EQ(CountPieces(TableList), 6);
}

TEST_F(PieceLists, AfterCreationEveryPieceIsInOneGroupInOrder) {
    EXPECT_EQ(CountGroups(TableList), 6);
    int id = 0;
    for (PieceGroup* g = TableList->head; g; g = g->next, ++id) {
        EXPECT_EQ(g->id, uint32_t(id));
        EXPECT_EQ(g->count, 1u);
    }
    EXPECT_EQ(Order(TableList), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(PieceLists, EmptiedGroupsCountOnlyAsGroups) {
    for (int p = 0; p < 6; ++p)
        MovePieceToList(SortingBoxList[0], TableList, p);
    Merge(SortingBoxList[0], 0, 1);
    // Piece 1 is left out because it now belongs to piece 0's group and travels with it.
    for (int p : {0, 2, 3, 4, 5})
        MovePieceToList(TableList, SortingBoxList[0], p);
    // Box 1 now holds only the emptied group.
    EXPECT_EQ(CountGroups(SortingBoxList[0]), 1);
    EXPECT_EQ(CountPieces(SortingBoxList[0]), 0);
    win::RECT r;
    GetListBounds(SortingBoxList[0], &r);
    EXPECT_EQ(r, win::RECT{});
}

TEST_F(PieceLists, MovingBetweenLists) {
    MovePieceToList(TableList, TableList, 3);
    EXPECT_EQ(Order(TableList), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    MovePieceToList(SolvedList, TableList, 3);
    // Head and tail being the same group shows that the first arrival in an empty list sets both
    // ends.
    EXPECT_EQ(SolvedList->head, SolvedList->tail);
    EXPECT_EQ(SolvedList->head->first->piece, 3u);
    EXPECT_EQ(Order(TableList), (std::vector<int>{0, 1, 2, 4, 5}));
    // Moving a piece that is not in the source changes nothing.
    MovePieceToList(SolvedList, TableList, 3);
    EXPECT_EQ(CountGroups(SolvedList), 1);
    // Head and tail of the source are kept.
    MovePieceToList(SolvedList, TableList, 0);
    MovePieceToList(SolvedList, TableList, 5);
    EXPECT_EQ(TableList->head->first->piece, 1u);
    EXPECT_EQ(TableList->tail->first->piece, 4u);
    EXPECT_EQ(TableList->head->previous, nullptr);
    EXPECT_EQ(TableList->tail->next, nullptr);
    // An arriving group goes to the head, so the arrivals 3, 0, 5 read 5, 0, 3 from the top.
    EXPECT_EQ(Order(SolvedList), (std::vector<int>{5, 0, 3}));
}

TEST_F(PieceLists, MoveSelectedArrivesReversedOnTop) {
    // Piece 5 goes first so that the destination is not empty and the test can tell that the
    // selected groups land above it.
    MovePieceToList(SolvedList, TableList, 5);
    for (int p : {0, 1, 2})
        SelectGroup(TableList, p);
    EXPECT_EQ(MoveSelectedPiecesToList(SolvedList, TableList), 3);
    EXPECT_EQ(Order(SolvedList), (std::vector<int>{2, 1, 0, 5}));
    EXPECT_EQ(Order(TableList), (std::vector<int>{3, 4}));
}

TEST_F(PieceLists, BringSelectedToFrontReversesTheirOrder) {
    SelectGroup(TableList, 2);
    SelectGroup(TableList, 4);
    BringSelectedToFront(TableList);
    // Group 2 is brought up first and group 4 then lands on top of it; the unselected groups keep
    // their order 0, 1, 3, 5.
    EXPECT_EQ(Order(TableList), (std::vector<int>{4, 2, 0, 1, 3, 5}));
    BringGroupToFront(TableList, 5);
    EXPECT_EQ(Order(TableList), (std::vector<int>{5, 4, 2, 0, 1, 3}));
    // Group 5 was the tail before it moved, so the tail must now be its former neighbour, 3.
    EXPECT_EQ(TableList->tail->first->piece, 3u);
}

// Rebuilds TableList as groups of the given sizes, top to bottom; returns each group's first piece.
std::vector<int> TableOfSizes(const std::vector<int>& sizes) {
    int total = 0;
    for (int s : sizes)
        total += s;
    MakeSquarePieces(total);
    // The pool is an array with one group per piece. Sizes must not outnumber the pieces, or the
    // loop over `sizes` would run past it. For {3, 1, 5, 2} there are 11 groups: four are used,
    // and the returned first pieces are 0, 3, 4 and 9.
    PieceGroup* pool = TableList->pool;
    // Members of the pool groups that are not used are deleted; the used groups take the pieces.
    for (int k = 0; k < total; ++k)
        delete pool[k].first;
    TableList->head = TableList->tail = nullptr;
    std::vector<int> firsts;
    int piece = 0;
    PieceGroup* previous = nullptr;
    for (size_t g = 0; g < sizes.size(); ++g) {
        PieceGroup& grp = pool[g];
        // Overwrites the old group, whose member was deleted above, and links it back to the one
        // before; the forward link is set after the members are in place.
        grp = PieceGroup{uint32_t(g), 0, nullptr, nullptr, previous, nullptr};
        firsts.push_back(piece);
        for (int i = 0; i < sizes[g]; ++i, ++piece) {
            GroupMember* m = new GroupMember{uint32_t(piece), 0, grp.last, nullptr};
            if (grp.last)
                grp.last->next = m;
            else
                grp.first = m;
            grp.last = m;
            ++grp.count;
        }
        if (previous)
            previous->next = &grp;
        else
            TableList->head = &grp;
        TableList->tail = &grp;
        previous = &grp;
    }
    // Clears the leftover groups, which would otherwise still point at the members deleted above.
    for (size_t g = sizes.size(); g < size_t(total); ++g)
        pool[g] = PieceGroup{};
    return firsts;
}

std::vector<int> Sizes() {
    std::vector<int> sizes;
    for (PieceGroup* g = TableList->head; g; g = g->next)
        sizes.push_back(int(g->count));
    return sizes;
}

TEST_F(PieceLists, KeepGroupsBySize) {
    std::vector<int> f = TableOfSizes({1, 3, 5});
    // The result is 1 when the group was moved into its place by size and 0 when it was left where
    // it was.
    EXPECT_EQ(KeepGroupsBySize(TableList, f[1]), 0); // already directly before the 5
    EXPECT_EQ(Sizes(), (std::vector<int>{1, 3, 5}));
    // A dropped group of 6 goes to the bottom.
    f = TableOfSizes({6, 1, 3, 5});
    EXPECT_EQ(KeepGroupsBySize(TableList, f[0]), 1);
    EXPECT_EQ(Sizes(), (std::vector<int>{1, 3, 5, 6}));
    EXPECT_EQ(KeepGroupsBySize(TableList, f[0]), 0); // already the tail
    // 1, 5, 2 and the dropped 3 on top: the 3 goes between the 1 and the 5.
    f = TableOfSizes({3, 1, 5, 2});
    // Any member names the group: f[0] + 2 is the third piece of the group of 3.
    EXPECT_EQ(KeepGroupsBySize(TableList, f[0] + 2), 1);
    EXPECT_EQ(Sizes(), (std::vector<int>{1, 3, 5, 2}));
    EXPECT_EQ(TableList->head->next->first->piece, uint32_t(f[0]));
    // f[3] is the group of 2 at the tail; it moves up to sit before the first larger group,
    // between the 1 and the 3.
    EXPECT_EQ(KeepGroupsBySize(TableList, f[3]), 1);
    EXPECT_EQ(Sizes(), (std::vector<int>{1, 2, 3, 5}));
    // A single piece comes to the top and reports no move.
    f = TableOfSizes({2, 1});
    // The order does change here, from 2, 1 to 1, 2, although the result is 0.
    EXPECT_EQ(KeepGroupsBySize(TableList, f[1]), 0);
    EXPECT_EQ(Sizes(), (std::vector<int>{1, 2}));
    // There is no piece 99 in the table, which also gives 0.
    EXPECT_EQ(KeepGroupsBySize(TableList, 99), 0);
}

TEST_F(PieceLists, SelectionCounts) {
    // Group 0 now holds pieces 0, 1 and 2, while groups 1 and 2 stay in the list empty.
    Merge(TableList, 0, 1);
    Merge(TableList, 0, 2);
    // Selecting through any member selects the whole group and returns how many pieces were newly
    // selected: 3 the first time, 0 when repeated. Toggling returns 3 in both directions.
    EXPECT_EQ(SelectGroup(TableList, 1), 3);
    EXPECT_EQ(SelectGroup(TableList, 2), 0);
    EXPECT_EQ(ToggleGroupSelection(TableList, 0), 3);
    EXPECT_EQ(CountSelectedPieces(TableList), 0);
    EXPECT_EQ(ToggleGroupSelection(TableList, 0), 3);
    EXPECT_EQ(CountSelectedGroups(TableList), 1);
    EXPECT_EQ(FirstSelectedPiece(TableList), 0);
    EXPECT_EQ(IsPieceSelected(TableList, 2), 1u);
    EXPECT_EQ(IsPieceSelected(TableList, 4), 0u);
    SelectGroup(TableList, 5);
    std::unique_ptr<int32_t[]> out;
    // The three pieces of group 0 plus piece 5 make four pieces but only two groups.
    ASSERT_EQ(ListSelectedPieces(TableList, out), 4);
    EXPECT_EQ((std::vector<int>(out.get(), out.get() + 4)), (std::vector<int>{0, 1, 2, 5}));
    ASSERT_EQ(ListSelectedGroups(TableList, out), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(DeselectGroup(TableList, 0), 3);

    PieceArray->records[3].x = 100;
    PieceArray->records[3].y = 50;
    win::RECT grown{};
    EXPECT_EQ(SelectAll(TableList, &grown), 5); // every piece but 5, which stayed selected
    EXPECT_EQ(CountSelectedPieces(TableList), 6);
    // Covers the newly selected pieces: those at the origin start it at (0, 0), and piece 3 at
    // (100, 50), 10 x 10, ends it at (110, 60).
    EXPECT_EQ(grown, (win::RECT{0, 0, 110, 60}));
    EXPECT_EQ(DeselectAll(TableList, nullptr), 6);
}

TEST_F(PieceLists, RectsAndHomePosition) {
    PieceRecord& r = PieceArray->records[0];
    r.x = 100, r.y = 200, r.width = 30, r.height = 50, r.rotation = 1;
    win::RECT rect;
    GetPieceRect(TableList, 0, &rect, 0);
    // A quarter turn swaps the sides, so 30 x 50 becomes 50 wide and 30 high: 100 + 50 = 150 and
    // 200 + 30 = 230.
    EXPECT_EQ(rect, (win::RECT{100, 200, 150, 230}));
    PieceArray->records[1].x = 140, PieceArray->records[1].y = 190;
    Merge(TableList, 0, 1);
    GetPieceRect(TableList, 1, &rect, 1);
    // With 1 as the last argument the rectangle spans the whole group. Piece 1 covers (140, 190)
    // to (150, 200), which only raises the top from 200 to 190.
    EXPECT_EQ(rect, (win::RECT{100, 190, 150, 230}));
    GetPieceRect(SolvedList, 1, &rect, 1);
    // The group is not in this list, so the rectangle comes back empty.
    EXPECT_EQ(rect, win::RECT{});
    // Right and bottom edges are exclusive: a rectangle starting at x = 149 shares one column with
    // the group, one starting at 150 only touches it.
    EXPECT_EQ(PieceRectMeets(TableList, win::RECT{149, 229, 200, 300}, 0), 1);
    EXPECT_EQ(PieceRectMeets(TableList, win::RECT{150, 229, 200, 300}, 0), 0);

    env.area = {801, 601};
    env.picture = {401, 301};
    r.srcX = 7, r.srcY = 9;
    win::POINT home;
    ASSERT_EQ(GetHomePosition(0, &home, 3, -4), 1);
    // The halves are whole numbers, 801 / 2 = 400 and 401 / 2 = 200, so the position is (210,
    // 155): the centred picture's corner plus the given offset plus the piece's place in the
    // picture.
    EXPECT_EQ(home, (win::POINT{400 - 200 + 3 + 7, 300 - 150 - 4 + 9}));
    env.area = {-1, -1};
    env.picture = {3, 3};
    GetHomePosition(0, &home, 0, 0);
    EXPECT_EQ(home, (win::POINT{0 - 1 + 7, 0 - 1 + 9})); // truncation toward zero
    SetPieceRotation(0, 2);
    EXPECT_EQ(GetPieceRotation(0), 2);
    EXPECT_EQ(r.x, 100);
    // `r` refers into the freed records and must not be used after this. TearDown calls FreePieces
    // again, so a second call has to be harmless.
    FreePieces();
    EXPECT_EQ(GetHomePosition(0, &home, 0, 0), 0);
    EXPECT_EQ(GetPiecePosition(0, &home), 0);
    EXPECT_EQ(TableList, nullptr);
}

} // namespace
