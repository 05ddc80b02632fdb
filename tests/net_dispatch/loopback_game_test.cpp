// A game for one player runs every piece operation through the loopback: the requests go to the
// server player, the dispatcher grants, joins, lays at home and announces, and the player's
// side applies the announcements.
#include <gtest/gtest.h>

#include "dispatch_fixture.h"
#include "net/ApplyOperations.h"
#include "net/DeliveryFunctions.h"
#include "net/NetDelivery.h"
#include "net/PieceRequests.h"

using namespace net;
using namespace dtest;

namespace {

// Sets up one player without a session: the delivery gets no session object, and its dispatchNow
// hook runs the dispatcher in the same process. Requests and their answers then pass through the
// one incoming queue.
class LoopbackGame : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetGlobals();
        SetModelEnvironment(&area);
        MakeGridPuzzle(3, 4);
        DeliveryHooks hooks;
        hooks.dispatchNow = [] { DispatchIncomingMessages(0); };
        hooks.pieceCount = [] { return PieceArray ? uint32_t(PieceArray->count) : 0u; };
        delivery = std::make_unique<NetDelivery>(directory, hooks);
        delivery->SetSession(nullptr, false, 0);
        old = SetDispatchBinding(DispatchBinding{delivery.get(), nullptr, &env, &ops});
        BuildPieceStateTable(0);
        ResetViewRepaint();
        ResetMoveNotices();
    }
    void TearDown() override {
        // The binding points at members of this object, so the former one is put back before they
        // are destroyed.
        SetDispatchBinding(old);
        SetModelEnvironment(nullptr);
        FreePieceLists();
        PieceArray.reset();
        PieceStateTable.Free();
    }
    // What the view does when "Incoming Messages" arrives, until nothing is left.
    void Pump() {
        // Dispatching can queue further messages, hence the loop. The limit of 10 rounds keeps
        // messages that go on producing new ones from hanging the test.
        for (int i = 0; i < 10 && delivery->UsedEntries(kIncomingQueue) > 0; ++i)
            DispatchIncomingMessages(0);
    }
    win::POINT Home(int32_t piece) {
        win::POINT h{};
        GetHomePosition(piece, &h, 0, 0);
        return h;
    }
    // Button down, drag (move notices), button up, as the shared input handlers do it.
    void DragAndDrop(int32_t piece, win::POINT to) {
        // The pick-up is granted before it returns, without a Pump; the drop at the end is only
        // queued and takes effect when Pump dispatches it.
        ASSERT_TRUE(RequestPickUp(TableList, piece));
        EXPECT_EQ(OwnerSlotOfPiece(uint32_t(piece)), 0) << "the grant makes the player the holder";
        BringGroupToFront(TableList, piece);
        ops.MovePieceTo(TableList, piece, to);
        // The local copy has already been moved; this notice tells the host where the piece is,
        // ahead of the drop.
        SendMovePiece(TableList, piece, to.x, to.y);
        SendDropPiece(LocalPlayerId.load(), LocalPlayerId.load(), TableList, piece);
        Pump();
    }

    SlotTableDirectory directory;
    std::unique_ptr<NetDelivery> delivery;
    AreaEnvironment area;
    SimpleOps ops;
    RecordingEnv env;
    DispatchBinding old;
};

// With 12 pieces there are 11 placements: the joined pair goes home in one drop and pieces 2 to 11
// in ten more. That is why the checks and lock sounds number n - 1, while completion is detected
// once.
TEST_F(LoopbackGame, EveryPieceDroppedHomeSolvesThePuzzleOnce) {
    const int32_t n = PieceArray->count;
    // Piece 0 first joins piece 1 away from home: the host announces the join, no placement.
    win::POINT p1{};
    GetPiecePosition(1, &p1);
    // One piece width left of piece 1, off by 2 and 1, which is close enough to join. Piece 0 is
    // its left neighbour.
    DragAndDrop(0, win::POINT{p1.x - kPieceSize + 2, p1.y + 1});
    EXPECT_EQ(FindGroup(TableList, 0), FindGroup(TableList, 1));
    EXPECT_EQ(env.Count(SoundId::JoinPieces), 1);
    EXPECT_EQ(env.Count(SoundId::LockPiece), 0);

    // The joined pair and then every other piece dragged next to its home.
    DragAndDrop(0, win::POINT{Home(0).x + 3, Home(0).y - 4});
    // Only piece 0 was dragged, yet two are solved, because the group moves and is placed as a
    // whole.
    EXPECT_EQ(CountPieces(SolvedList), 2);
    for (int32_t p = 2; p < n; ++p)
        DragAndDrop(p, win::POINT{Home(p).x - 2, Home(p).y + 6});

    EXPECT_EQ(CountPieces(SolvedList), n);
    EXPECT_EQ(CountPieces(TableList), 0);
    EXPECT_EQ(ops.solvedTransitions, 1) << "completion is detected once";
    EXPECT_EQ(env.completionPosts, n - 1) << "one completion check per placement";
    EXPECT_EQ(env.Count(SoundId::LockPiece), n - 1);
    EXPECT_EQ(delivery->UsedEntries(kIncomingQueue), 0);
    for (int32_t p = 0; p < n; ++p) {
        EXPECT_EQ(OwnerSlotOfPiece(uint32_t(p)), kNoSlot) << "a placed piece is free";
        const PieceStateEntry* e = PieceStateTable.Find(uint32_t(p));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ((e->placement >> 21) & 3, kKindSolved) << "the table follows every placement";
        win::POINT at{};
        GetPiecePosition(p, &at);
        // The drops were a few units off, so an exact match shows that placing snaps the piece to
        // its home.
        EXPECT_EQ(at.x, Home(p).x);
        EXPECT_EQ(at.y, Home(p).y);
    }
}

TEST_F(LoopbackGame, PlainDropReleasesTheGroupAndPlaysTheDropSound) {
    DragAndDrop(5, win::POINT{300, 300});
    win::POINT at{};
    GetPiecePosition(5, &at);
    EXPECT_EQ(at.x, 300);
    EXPECT_EQ(at.y, 300);
    EXPECT_EQ(OwnerSlotOfPiece(5), kNoSlot);
    EXPECT_EQ(env.Count(SoundId::DropPiece), 1);
    // The table keeps picture coordinates, so the expected play-area point is converted before
    // comparing.
    int32_t x = 300, y = 300;
    shell::PlayAreaToPictureXY(x, y);
    EXPECT_EQ(PieceStateTable.Find(5)->x, x);
    EXPECT_EQ(PieceStateTable.Find(5)->y, y);
}

// The answer depends on the list passed in, not on where the piece lies: piece 3 is already
// solved, yet asking with a sorting box list succeeds at once.
TEST_F(LoopbackGame, SolvedListPieceCannotBePickedUpAndOtherListsNeedNoRequest) {
    ops.SolvePiece(TableList, 3, win::POINT{});
    EXPECT_FALSE(RequestPickUp(SolvedList, 3));
    EXPECT_TRUE(RequestPickUp(SortingBoxList[0], 3));
    EXPECT_EQ(delivery->UsedEntries(kIncomingQueue), 0) << "nothing was sent";
}

// The result tells the caller whether to turn the piece himself: false on the table, where the
// host's announcement does it, true in a sorting box.
TEST_F(LoopbackGame, TurnOnTheTableWaitsForTheHostsAnnouncement) {
    EXPECT_FALSE(RequestRotate(TableList, 4)) << "not turned locally";
    EXPECT_EQ(GetPieceRotation(4), 0);
    Pump();
    EXPECT_EQ(GetPieceRotation(4), 1) << "turned when ROTATEPIECE arrived";
    EXPECT_EQ(env.Count(SoundId::RotatePiece), 1);
    EXPECT_TRUE(RequestRotate(SortingBoxList[1], 4)) << "a sorting box turns at once";
}

// The piece is selected as soon as the request is made, but its owner is checked only after the
// Pump. Unselecting with -1 names no piece and releases the selection.
TEST_F(LoopbackGame, SelectionInRectIsGrantedAndHeld) {
    win::POINT p{};
    GetPiecePosition(2, &p);
    win::RECT r{p.x, p.y, p.x + 5, p.y + 5};
    EXPECT_EQ(RequestSelectionInRect(TableList, r), 1);
    EXPECT_TRUE(IsPieceSelected(TableList, 2));
    Pump();
    EXPECT_EQ(OwnerSlotOfPiece(2), 0);
    SendUnselectPieces(TableList, -1);
    Pump();
    EXPECT_EQ(OwnerSlotOfPiece(2), kNoSlot);
}

TEST_F(LoopbackGame, ArrangeAndSolveSelectedComeBackThroughTheHost) {
    ASSERT_TRUE(RequestPickUp(TableList, 7));
    Pump();
    // Given as left, top, right, bottom. The single held piece goes to the top left corner, 100,
    // 100.
    win::RECT r{100, 100, 400, 200};
    RequestArrange(TableList, r, 0);
    Pump();
    win::POINT at{};
    GetPiecePosition(7, &at);
    EXPECT_EQ(at.x, 100);
    EXPECT_EQ(at.y, 100);
    RequestSolveSelected(TableList);
    Pump();
    EXPECT_TRUE(FindGroup(SolvedList, 7));
    EXPECT_EQ((PieceStateTable.Find(7)->placement >> 21) & 3, kKindSolved);
}

TEST_F(LoopbackGame, MoveNoticesAreThrottled) {
    ASSERT_TRUE(RequestPickUp(TableList, 1));
    // Empties the queue first, so that the growth counted below comes from the move notices alone.
    Pump();
    const int before = delivery->UsedEntries(kIncomingQueue);
    SendMovePiece(TableList, 1, 50, 50);
    // The position differs from the last one, so it is the short interval that suppresses this
    // notice, not a repeated point.
    SendMovePiece(TableList, 1, 60, 60); // within 100 ms of the last
    EXPECT_EQ(delivery->UsedEntries(kIncomingQueue), before + 1);
}

} // namespace
