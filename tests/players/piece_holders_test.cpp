/*
 * Checks who holds each puzzle piece, from the table's allocation to the change notices. A piece's
 * entry stores a player id, and each question about its owner turns that id into a slot at the
 * time of asking, so the answer depends on the session and the slots as well as on the table. The
 * fixture clears all three around every test, so each test opens its session and allocates its
 * table itself.
 */
#include <vector>

#include "fixture.h"
#include "platform/win/named_lock.h"

using namespace net;

namespace {
// Shared by the tests through the hook, so a test must clear it before installing RecordDirty.
std::vector<uint32_t> dirty;
void RecordDirty(uint32_t piece) {
    // The hook runs under the piece lock.
    EXPECT_GT(win::HeldNamedLocks(), 0);
    dirty.push_back(piece);
}
} // namespace

TEST_F(PlayersTest, BeforeTheFirstPuzzleNothingIsHeld) {
    EXPECT_FALSE(PieceStateTable.Exists());
    EXPECT_EQ(OwnerSlotOfPiece(0), kNoSlot);
    EXPECT_EQ(CountPiecesOwnedBy(0), 0);
    // Slot -1 asks for the free pieces. Without a table there are none of those either.
    EXPECT_EQ(CountPiecesOwnedBy(-1), 0);
    SetPieceOwner(0, 0); // nothing to write into
    EXPECT_EQ(OwnerSlotOfPiece(0), kNoSlot);
    Session({0x100});
    EXPECT_EQ(OwnerSlotOfPiece(0), kNoSlot);
}

TEST_F(PlayersTest, TableSizes) {
    // Zero and 4001 are refused and 4000 is accepted; a refusal here leaves no table behind.
    EXPECT_FALSE(PieceStateTable.Allocate(0));
    EXPECT_FALSE(PieceStateTable.Allocate(4001));
    EXPECT_FALSE(PieceStateTable.Exists());
    ASSERT_TRUE(PieceStateTable.Allocate(4000));
    EXPECT_EQ(PieceStateTable.Count(), 4000u);
    EXPECT_NE(PieceStateTable.Find(3999), nullptr);
    EXPECT_EQ(PieceStateTable.Find(4000), nullptr);
    for (const PieceStateEntry& e : PieceStateTable.Entries()) {
        ASSERT_EQ(e.holder, kNoPlayer);
        // The fields are ORed together, so a single comparison proves that all of them are zero.
        ASSERT_EQ(e.piece | uint32_t(e.x) | uint32_t(e.y) | e.placement, 0u);
    }
    PieceStateTable.Find(7)->holder = 0x100;
    // Index 7 exists in both tables, so a holder left over from the larger one would show here.
    ASSERT_TRUE(PieceStateTable.Allocate(12)); // a new puzzle starts clean
    EXPECT_EQ(PieceStateTable.Find(7)->holder, kNoPlayer);
    EXPECT_EQ(PieceStateTable.Find(12), nullptr);
}

TEST_F(PlayersTest, WithoutASessionAHeldPieceIsThePlayersOwn) {
    ASSERT_TRUE(PieceStateTable.Allocate(10));
    SetPieceOwner(3, 0);
    // Holder 0 is a real holder; a free piece is marked by 0xFFFFFFFF instead.
    EXPECT_EQ(PieceStateTable.Find(3)->holder, 0u) << "slot 0's dpid, 0 without a session";
    EXPECT_EQ(OwnerSlotOfPiece(3), 0);
    EXPECT_EQ(OwnerSlotOfPiece(4), kNoSlot);
    PieceStateTable.Find(5)->holder = 0x4711; // any id at all
    EXPECT_EQ(OwnerSlotOfPiece(5), 0);
    EXPECT_EQ(CountPiecesOwnedBy(0), 2);
    // Pieces 3 and 5 are held, which leaves 10 - 2 = 8 free.
    EXPECT_EQ(CountPiecesOwnedBy(-1), 8);
    ReleasePiece(3);
    EXPECT_EQ(PieceStateTable.Find(3)->holder, 0xFFFFFFFFu);
    EXPECT_EQ(OwnerSlotOfPiece(3), kNoSlot);
}

TEST_F(PlayersTest, InASessionHoldersAreSlotsDpids) {
    Session({0x100, 0x200, 0x300});
    ASSERT_TRUE(PieceStateTable.Allocate(20));
    SetPieceOwner(1, 1);
    SetPieceOwner(2, 1);
    SetPieceOwner(3, 2);
    EXPECT_EQ(PieceStateTable.Find(1)->holder, 0x200u);
    EXPECT_EQ(OwnerSlotOfPiece(1), 1);
    EXPECT_EQ(OwnerSlotOfPiece(3), 2);
    EXPECT_EQ(OwnerSlotOfPiece(0), kNoSlot);
    EXPECT_EQ(CountPiecesOwnedBy(1), 2);
    EXPECT_EQ(CountPiecesOwnedBy(2), 1);
    EXPECT_EQ(CountPiecesOwnedBy(0), 0);
    EXPECT_EQ(CountPiecesOwnedBy(16), 0);
    // Three of the 20 pieces have a holder in a slot, so 17 are free.
    EXPECT_EQ(CountPiecesOwnedBy(-1), 17);

    // Slot 1's player leaves: his pieces count as free, though his id stays recorded.
    FreeSlot(1);
    EXPECT_EQ(PieceStateTable.Find(1)->holder, 0x200u);
    EXPECT_EQ(OwnerSlotOfPiece(1), kNoSlot);
    EXPECT_EQ(CountPiecesOwnedBy(1), 0);
    // The two pieces of slot 1 join the 17 free ones. Only piece 3 still has a holder who is
    // present.
    EXPECT_EQ(CountPiecesOwnedBy(-1), 19);
}

TEST_F(PlayersTest, SetPieceOwnerIgnoresWhatItCannotStore) {
    Session({0x100});
    ASSERT_TRUE(PieceStateTable.Allocate(5));
    SetPieceOwner(2, 0);
    // A slot outside the table leaves the earlier holder in place; -1 does not release the piece,
    // which is the job of ReleasePiece.
    SetPieceOwner(2, 17);
    SetPieceOwner(2, -1);
    EXPECT_EQ(PieceStateTable.Find(2)->holder, 0x100u);
    SetPieceOwner(5, 0); // beyond the table
    // The largest index checks that the bounds test does not wrap round to a valid piece.
    SetPieceOwner(0xFFFFFFFF, 0);
    EXPECT_EQ(OwnerSlotOfPiece(5), kNoSlot);
    EXPECT_EQ(CountPiecesOwnedBy(0), 1);
}

TEST_F(PlayersTest, EveryHolderChangeIsMarkedDirty) {
    Session({0x100, 0x200});
    ASSERT_TRUE(PieceStateTable.Allocate(8));
    dirty.clear();
    SetMarkPieceDirtyHook(RecordDirty);
    SetPieceOwner(4, 1);
    ReleasePiece(4);
    SetPieceOwner(9, 1); // not stored, not marked
    SetPieceOwner(6, 20);
    // Piece 4 appears twice, once for being taken and once for being released. The two refused
    // calls add nothing.
    EXPECT_EQ(dirty, (std::vector<uint32_t>{4, 4}));
}

// Callers may already hold the piece lock when they change or count holders. This works because
// the lock is recursive; otherwise the first call would block its own thread.
TEST_F(PlayersTest, HolderFunctionsRunUnderAHeldPieceLock) {
    Session({0x100});
    ASSERT_TRUE(PieceStateTable.Allocate(3));
    win::NamedLockGuard lock(win::PieceMutex());
    SetPieceOwner(1, 0);
    EXPECT_EQ(OwnerSlotOfPiece(1), 0);
    EXPECT_EQ(CountPiecesOwnedBy(0), 1);
}
