/*
 * Checks that a puzzle written by SavePieces comes back the same through LoadPieces, and that
 * damaged bytes are refused. Save and Load wrap the two calls around the global piece array and
 * lists, so each test first cuts a puzzle in memory and frees it at the end. The layout test pins
 * the byte offsets that the damage table later edits. The other tests change the screen, the pan,
 * the picture size or the bytes between saving and loading, then compare the globals or a second
 * save with what was there before.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "model/JoinPieces.h"
#include "model/SavedPieces.h"
#include "ops_fixture.h"

namespace {

std::vector<uint8_t> Save() {
    std::vector<uint8_t> out;
    SavePieces(out);
    return out;
}

// Returns 1 when the section was accepted and has replaced the puzzle in play, 0 when it was
// refused.
int32_t Load(const std::vector<uint8_t>& bytes) {
    le::Reader in(bytes);
    return LoadPieces(in);
}

// Positions relative to the picture frame, with rotation, of every piece.
std::vector<std::array<int32_t, 3>> FramePlaces() {
    // The origin depends on the current area and pan, so the places must be taken before a test
    // changes either. Subtracting it makes results from two screens comparable.
    const win::POINT o = ops::PictureFrameOrigin();
    std::vector<std::array<int32_t, 3>> out;
    for (const PieceRecord& r : PieceArray->records)
        out.push_back({r.x - o.x, r.y - o.y, r.rotation});
    return out;
}

// A played position: joins, turns, a selection, pieces placed and in two sorting boxes.
void Play(FakeOps& env) {
    // Needs the 8 x 6 cut with its 48 pieces. The steps of 31 and 7 give each piece a position of
    // its own, so a mix-up of two records shows in the comparison.
    for (int p = 0; p < 48; ++p)
        Place(p, 200 + 31 * p, 150 + 7 * p);
    Place(9, 500, 500);
    // In 8 columns, 10 is the right neighbour of 9 and 17 = 9 + 8 lies below it. Each is put
    // exactly where it fits while all are still unturned, then joined.
    for (int p : {10, 17}) {
        const win::POINT fit = FittedPosition(p, 9);
        Place(p, fit.x, fit.y);
        EXPECT_GE(JoinNeighbours(TableList, 9), 0);
    }
    // The turn comes after the joins, so the saved group has three members that share rotation 3
    // and the selection.
    SetGroupRotation(TableList, 9, 3);
    SelectGroup(TableList, 9);
    SetGroupRotation(TableList, 40, 2);
    const win::POINT home = Home(30, env.pan);
    Place(30, home.x, home.y);
    // From here on the pieces leave the table, so the save has to cover the solved list and two
    // boxes, with boxes 0 and 2 left empty.
    MovePieceToList(SolvedList, TableList, 30);
    MovePieceToList(SortingBoxList[1], TableList, 44);
    MovePieceToList(SortingBoxList[1], TableList, 45);
    SelectGroup(SortingBoxList[1], 45);
    MovePieceToList(SortingBoxList[3], TableList, 2);
}

TEST(SavedPiecesTest, FreshTwoByTwoLayout) {
    FakeOps env;
    ASSERT_TRUE(CutInMemory(env, 2, 2));
    const std::vector<uint8_t> bytes = Save();
    size_t entries = 0;
    // An entry is 48 fixed bytes followed by its mask and then its edge mask, so entries vary in
    // length and have to be walked in order.
    for (const PieceRecord& r : PieceArray->records) {
        EXPECT_GT(r.edgeMask.size(), 0u);
        entries += 48 + r.mask.size() + r.edgeMask.size();
    }
    // The sum is the 12-byte header, the piece entries, the table block and five empty lists. The
    // table block holds a group count and four groups of 16 bytes: id and member count, then piece
    // and selected flag. Each empty list (solved and four boxes) is a single zero count.
    ASSERT_EQ(bytes.size(), 12 + entries + (4 + 4 * 16) + 5 * 4);
    EXPECT_EQ(le::Get32(&bytes[0]), 4u);
    EXPECT_EQ(le::Get32(&bytes[4]), 2u);
    EXPECT_EQ(le::Get32(&bytes[8]), 2u);
    // The words that once held buffer addresses are 0.
    size_t at = 12;
    for (const PieceRecord& r : PieceArray->records) {
        EXPECT_EQ(le::Get32(&bytes[at + 28]), r.mask.size());
        EXPECT_EQ(le::Get32(&bytes[at + 32]), 0u);
        EXPECT_EQ(le::Get32(&bytes[at + 40]), 0u);
        EXPECT_EQ(le::Get32(&bytes[at + 44]), 0u);
        at += 48 + r.mask.size() + r.edgeMask.size();
    }
    EXPECT_EQ(le::Get32(&bytes[at]), 4u);
    // Reads the last five words from the end backwards, one zero group count for each empty list.
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ(le::Get32(&bytes[bytes.size() - 4 * (k + 1)]), 0u);
    FreePieces();
}

TEST(SavedPiecesTest, RoundTripUnderAnotherScreenAndPan) {
    FakeOps env;
    env.pan = {17, -9};
    ASSERT_TRUE(CutInMemory(env, 8, 6));
    Play(env);
    NetworkPieceList->head = nullptr; // stays empty: nothing of it is saved
    // Everything expected is copied out here, because FreePieces below destroys the lists and
    // records.
    const auto places = FramePlaces();
    const auto table = GroupsOf(TableList), solved = GroupsOf(SolvedList), box2 = GroupsOf(SortingBoxList[1]);
    const std::vector<PieceRecord> records = PieceArray->records;
    const std::vector<int32_t> joined = MembersOf(FindGroup(TableList, 9));
    ASSERT_EQ(joined.size(), 3u);
    const std::vector<uint8_t> first = Save();

    // Just the screen and the pan change. The picture keeps its size, since the piece boxes are
    // checked against it on loading.
    env.area = {1024, 768};
    env.pan = {-40, 33};
    FreePieces();
    ASSERT_EQ(Load(first), 1);
    EXPECT_EQ(FramePlaces(), places);
    EXPECT_EQ(GroupsOf(TableList), table);
    EXPECT_EQ(GroupsOf(SolvedList), solved);
    EXPECT_EQ(GroupsOf(SortingBoxList[1]), box2);
    EXPECT_EQ(CountPieces(SortingBoxList[3]), 1);
    EXPECT_EQ(CountGroups(SortingBoxList[0]) + CountGroups(SortingBoxList[2]), 0);
    EXPECT_EQ(CountPieces(NetworkPieceList), 0);
    // The three are 9, 10 and 17, selected as one group; 45 is checked apart because it is in a
    // box.
    EXPECT_EQ(CountSelectedPieces(TableList), 3);
    EXPECT_EQ(IsPieceSelected(SortingBoxList[1], 45), 1u);
    EXPECT_EQ(MembersOf(FindGroup(TableList, 9)), joined);
    // An emptied group keeps its place, with no member.
    int empty = 0;
    for (PieceGroup* g = TableList->head; g; g = g->next)
        empty += g->count == 0 && !g->first;
    // These are the former groups of 10 and 17, whose members went into the group of 9.
    EXPECT_EQ(empty, 2);
    for (size_t p = 0; p < records.size(); ++p) {
        EXPECT_EQ(PieceArray->records[p].mask, records[p].mask);
        EXPECT_EQ(PieceArray->records[p].edgeMask, records[p].edgeMask);
        // edgePixels is not restored by loading, unlike the two masks.
        EXPECT_TRUE(PieceArray->records[p].edgePixels.empty());
    }
    // Saving again under the new area and pan gives the same bytes, so neither of them leaks into
    // the stored positions.
    EXPECT_EQ(Save(), first);
    // Fitted groups still fit after the move to another screen.
    EXPECT_EQ(PiecesFit(9, 10), 1);
    FreePieces();
}

// A table of broken sections: each is refused, nothing crashes, and the puzzle in play survives.
TEST(SavedPiecesTest, MalformedSectionsAreRefusedWithThePuzzleIntact) {
    FakeOps env;
    ASSERT_TRUE(CutInMemory(env, 2, 2, 3));
    const std::vector<uint8_t> good = Save();
    std::vector<size_t> entry; // offset of each piece entry
    size_t at = 12;
    // The offsets must be taken while the 2 x 2 puzzle is in play, as the mask lengths come from
    // its records.
    for (const PieceRecord& r : PieceArray->records) {
        entry.push_back(at);
        at += 48 + r.mask.size() + r.edgeMask.size();
    }
    const size_t table = at; // TableList block: G, then (id, M, piece, selected) x 4
    // The fixed step of 16 holds because each group of a fresh cut has exactly one member.
    // group(4) is the end of the table block.
    auto group = [&](int k) { return table + 4 + 16 * size_t(k); };

    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // Makes an edit that overwrites one 32-bit word; offset and value are copied into it, so it
    // can run later.
    auto put = [](size_t offset, uint32_t v) {
        return Edit([=](std::vector<uint8_t>& b) { le::Put32(&b[offset], v); });
    };
    // Each case starts from good bytes and breaks one rule. Some values aim at the arithmetic: a
    // height of 0x7FFFFFFF can overflow when srcY is added, and a mask length of 0xFFFFFFF0 can
    // wrap an offset. The table has to be built before the next cut, because one case reads a mask
    // size from the current records.
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"no pieces", put(0, 0)},
        {"more than 4000 pieces",
         [](std::vector<uint8_t>& b) {
             // The grid of 1 x 4001 agrees with the count, so the product check cannot be what
             // refuses this case.
             le::Put32(&b[0], 4001), le::Put32(&b[4], 1), le::Put32(&b[8], 4001);
         }},
        {"count is not the grid", put(4, 3)},
        {"zero rows", [](std::vector<uint8_t>& b) { le::Put32(&b[4], 0), le::Put32(&b[8], 0); }},
        {"rotation 4", put(entry[1] + 8, 4)},
        {"rotation -1", put(entry[2] + 8, 0xFFFFFFFF)},
        {"negative srcX", put(entry[0] + 12, 0xFFFFFFFF)},
        {"box past the right edge", put(entry[3] + 12, 400)},
        {"box past the bottom", put(entry[3] + 24, 0x7FFFFFFF)},
        {"zero width", put(entry[0] + 20, 0)},
        {"absurd position", put(entry[0] + 0, 0x7FFFFFF0)},
        {"mask beyond the file", put(entry[0] + 28, 0xFFFFFFF0)},
        {"mask one byte long", put(entry[1] + 28, uint32_t(PieceArray->records[1].mask.size() + 1))},
        {"empty mask", put(entry[1] + 28, 0)},
        {"mask run too long", [&](std::vector<uint8_t>& b) { b[entry[0] + 48] = 0xFF; }},
        {"edge mask beyond the file", put(entry[2] + 36, 0x7FFFFFFF)},
        {"more groups than pieces", put(table, 5)},
        {"member count too large", put(group(0) + 4, 5)},
        {"piece index out of range", put(group(1) + 8, 4)},
        {"piece listed twice",
         [&](std::vector<uint8_t>& b) { le::Put32(&b[group(1) + 8], le::Get32(&b[group(0) + 8])); }},
        {"selected flag 2", put(group(2) + 12, 2)},
        {"group id out of range", put(group(3), 4)},
        {"group id twice",
         [&](std::vector<uint8_t>& b) { le::Put32(&b[group(3)], le::Get32(&b[group(0)])); }},
        {"a piece missing",
         [&](std::vector<uint8_t>& b) {
             // The group count drops to 3 and the 16 bytes of the last group go with it, so the
             // following lists still line up and the absent piece is the only fault.
             le::Put32(&b[table], 3);
             b.erase(b.begin() + std::ptrdiff_t(group(3)), b.begin() + std::ptrdiff_t(group(4)));
         }},
        {"a group moved to a box without its piece",
         [&](std::vector<uint8_t>& b) { le::Put32(&b[group(3) + 4], 0); }},
    };

    // The puzzle in play: another cut, played.
    ASSERT_TRUE(CutInMemory(env, 8, 6));
    Play(env);
    const std::vector<uint8_t> current = Save();
    // The addresses are compared as well as the contents: a refused load must not even swap in an
    // equal copy.
    const PieceArrayData* array = PieceArray.get();
    PieceList* tableList = TableList;
    ASSERT_EQ(le::Get32(&good[0]), 4u);

    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        c.edit(bad);
        EXPECT_EQ(Load(bad), 0) << c.what;
        EXPECT_EQ(PieceArray.get(), array) << c.what;
        EXPECT_EQ(TableList, tableList) << c.what;
    }
    // Tries every proper prefix, from no bytes at all to one byte short.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        ASSERT_EQ(Load(cut), 0) << "cut at " << n;
    }
    EXPECT_EQ(Save(), current);

    // Random damage: refused, or a sound puzzle with every piece exactly once.
    std::mt19937 random(11);
    // The fixed seed repeats the same damage on each run. One to three bits are flipped, and
    // hitting the same bit twice undoes the flip.
    int accepted = 0;
    for (int k = 0; k < 3000; ++k) {
        std::vector<uint8_t> bad = good;
        for (int flips = 1 + int(random() % 3); flips > 0; --flips)
            bad[random() % bad.size()] ^= uint8_t(1u << (random() % 8));
        if (Load(bad) != 1) continue;
        ++accepted;
        std::vector<int> seen(4, 0);
        // Index 0 is the table, 1 the solved list, and 2 to 5 are boxes 0 to 3.
        for (int i = 0; i < 6; ++i) {
            PieceList* list = i == 0 ? TableList : i == 1 ? SolvedList : SortingBoxList[i - 2];
            for (PieceGroup* g = list->head; g; g = g->next)
                for (GroupMember* m = g->first; m; m = m->next) {
                    // Must stop the test here, because the next line uses the piece as an index
                    // into four counters.
                    ASSERT_LT(m->piece, 4u);
                    ++seen[m->piece];
                }
        }
        EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 1}));
        // The accepted file has replaced the 48-piece puzzle, so that one is loaded again;
        // otherwise the final comparison with current would fail.
        ASSERT_EQ(Load(current), 1);
    }
    EXPECT_GT(accepted, 0); // flips of positions and flags are legal
    EXPECT_EQ(Save(), current);
    FreePieces();
}

TEST(SavedPiecesTest, NoPictureSizeRefuses) {
    FakeOps env;
    ASSERT_TRUE(CutInMemory(env, 2, 2));
    const std::vector<uint8_t> bytes = Save();
    // The picture size comes from the environment and not from the bytes, so the same section can
    // be refused now and accepted later.
    env.picture = {};
    EXPECT_EQ(Load(bytes), 0);
    env.picture = {399, 300}; // a box of the right column now sticks out
    EXPECT_EQ(Load(bytes), 0);
    env.picture = {400, 300};
    EXPECT_EQ(Load(bytes), 1);
    FreePieces();
}

} // namespace
