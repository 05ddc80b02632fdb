// The rules around the handlers: the piece-state table's rebuild, the synchronisation records,
// the phase gate, the held-pieces limit, the session replies and stale moves.
#include <gtest/gtest.h>

#include "machines.h"
#include "net/ApplyOperations.h"

using namespace net;
using namespace dtest;

namespace {

// Builds a queue entry by hand, so a test can pass DispatchMessage a message with whatever sender
// and addressee it likes, without a network in between.
QueuedMessage From(uint32_t from, uint32_t to, Bytes data) {
    QueuedMessage q;
    q.flags = 1;
    q.from = from;
    q.to = to;
    // The size is read before the bytes are moved into the entry; after the move, data could no
    // longer be relied on to give it.
    q.size = uint32_t(data.size());
    q.data = std::move(data);
    return q;
}

// Owners are set by slot, but the table names holders by player id, so a rebuild has to translate
// one into the other. The argument decides whether holders survive: 1 keeps those whose slot is
// still occupied, 0 drops them all.
TEST(PieceStateTableRebuild, KeepsHoldersWithASlotAndRecordsBoxPiecesAsHidden) {
    Session s(3);
    s.StartPuzzle(2, 3);
    s.On(0, [&] {
        SetPieceOwner(0, 1);
        SetPieceOwner(1, 2);
        MovePieceToList(SortingBoxList[0], TableList, 4);
        // Piece 1 still names slot 2 as its owner, but the slot no longer has a player, so the
        // rebuild writes kNoPlayer for it.
        FreeSlot(2); // player 2 left
        BuildPieceStateTable(1);
        EXPECT_EQ(PieceStateTable.Find(0)->holder, s[1].player);
        EXPECT_EQ(PieceStateTable.Find(1)->holder, kNoPlayer);
        // A placement packs several values: the list kind sits in the two bits from bit 21 up, the
        // group id in the low 16 bits. Piece 4 was never joined, so its group id is its own
        // number.
        EXPECT_EQ((PieceStateTable.Find(4)->placement >> 21) & 3, kKindHidden);
        EXPECT_EQ(PieceStateTable.Find(4)->placement & 0xFFFF, 4u) << "its group id";
        BuildPieceStateTable(0);
        EXPECT_EQ(PieceStateTable.Find(0)->holder, kNoPlayer) << "a new puzzle starts with nobody holding";
    });
}

// One message carries two different changes: piece 2 joins a group in another list, and piece 5
// stays its own group but gets a holder, a turn and a position.
TEST(SyncData, RecordsBringListsGroupsAndHoldersUpToDate) {
    Session s(2);
    s.StartPuzzle(2, 3);
    s.On(1, [&] {
        // Piece 1's group 1 lies in SolvedList on the host; piece 2 is to join it there.
        MovePieceToList(SolvedList, TableList, 1);
        SyncDataMessage m;
        m.count = 2;
        m.records[0].piece = 2;
        m.records[0].holder = kNoPlayer;
        // The arguments are group id, list kind and rotation. Group 1 in SolvedList is a group
        // this machine already has there, so piece 2 must end up in that same group.
        m.records[0].placement = PieceStateRecord::MakePlacement(1, kKindSolved, 0);
        m.records[0].x = 40;
        m.records[0].y = 0;
        m.records[1].piece = 5;
        m.records[1].holder = s[0].player;
        m.records[1].x = -30;
        m.records[1].y = 12;
        m.records[1].placement = PieceStateRecord::MakePlacement(5, kKindTable, 3);
        EXPECT_TRUE(DispatchMessage(From(kServerPlayerId, s[1].player, EncodeSyncData(m))));
        EXPECT_EQ(FindGroup(SolvedList, 2), FindGroup(SolvedList, 1));
        EXPECT_EQ(OwnerSlotOfPiece(5), 0);
        EXPECT_EQ(GetPieceRotation(5), 3);
        // Records carry picture coordinates while the model answers in play-area coordinates, so
        // the position is converted before it is compared. The negative x shows that a piece may
        // lie left of the picture's origin.
        win::POINT at{};
        GetPiecePosition(5, &at);
        shell::PlayAreaToPicture(at);
        EXPECT_EQ(at.x, -30);
        EXPECT_EQ(at.y, 12);
        // From anybody but the host it is refused.
        m.records[1].holder = s[1].player;
        // The record now names slot 1 as the holder, so an owner that is still slot 0 proves that
        // nothing of the refused message was applied.
        EXPECT_FALSE(DispatchMessage(From(s[0].player, s[1].player, EncodeSyncData(m))));
        EXPECT_EQ(OwnerSlotOfPiece(5), 0);
    });
}

// The same bytes are dispatched twice and only the local phase changes in between, so the phase
// alone accounts for the different outcome.
TEST(PhaseGate, MoveIsDroppedUntilThePlayerPlays) {
    Session s(2);
    s.StartPuzzle(2, 2);
    s.On(1, [&] {
        // The mover named in the message is made the holder first; as the StaleMove test shows, a
        // move of a piece its sender no longer holds does not shift it.
        SetPieceOwner(3, 0);
        Bytes move = EncodePieceMove({MOVEPIECE, s[0].player, 3, 100, 100});
        LocalPlayerData.phase = kPhaseWaiting;
        EXPECT_FALSE(DispatchMessage(From(kServerPlayerId, s[1].player, move)));
        win::POINT at{};
        GetPiecePosition(3, &at);
        shell::PlayAreaToPicture(at);
        EXPECT_NE(at.x, 100);
        LocalPlayerData.phase = kPhasePlaying;
        EXPECT_TRUE(DispatchMessage(From(kServerPlayerId, s[1].player, move)));
        GetPiecePosition(3, &at);
        shell::PlayAreaToPicture(at);
        EXPECT_EQ(at.x, 100);
        EXPECT_EQ(at.y, 100);
    });
}

// The drop clears the owner, and the move that follows still names the former holder. Without that
// check on the holder the piece would jump from 150, 160 to 90, 90.
TEST(StaleMove, ArrivingAfterTheDropLeavesThePieceWhereTheDropPutIt) {
    Session s(2);
    s.StartPuzzle(2, 2);
    s.On(1, [&] {
        SetPieceOwner(2, 0);
        PieceDropMessage drop;
        drop.player = s[0].player;
        drop.piece = 2;
        drop.x = 150;
        drop.y = 160;
        ASSERT_TRUE(DispatchMessage(From(kServerPlayerId, s[1].player, EncodePieceDrop(drop))));
        EXPECT_EQ(OwnerSlotOfPiece(2), kNoSlot) << "a plain drop frees the group";
        // The result is left unchecked on purpose: what counts is the position afterwards, not how
        // the dispatcher reports the late move.
        DispatchMessage(
            From(kServerPlayerId, s[1].player, EncodePieceMove({MOVEPIECE, s[0].player, 2, 90, 90})));
        win::POINT at{};
        GetPiecePosition(2, &at);
        shell::PlayAreaToPicture(at);
        EXPECT_EQ(at.x, 150);
        EXPECT_EQ(at.y, 160);
    });
}

// The list builder filters the caller's array in place as well as filling the message. Of ids 0 to
// 299, id 0 is struck out because slot 1 holds it, 1 to 128 fill the limit, and the rest are cut.
TEST(HeldPiecesLimit, SelectionIsCutAt128InASessionOnly) {
    ResetGlobals();
    MakeGridPuzzle(15, 20);
    BuildPieceStateTable(0);
    std::vector<int32_t> ids(300);
    for (int32_t i = 0; i < 300; ++i)
        ids[size_t(i)] = i;
    PieceListMessage out;
    EXPECT_GT(BuildPieceListMessage(300, ids.data(), out, 0), 0u);
    EXPECT_EQ(out.ids.size(), 300u) << "no limit without a session";

    OccupySlot(0, 50);
    OccupySlot(1, 51);
    SessionOpen = 1;
    SetPieceOwner(0, 1); // held by somebody else: struck out
    EXPECT_GT(BuildPieceListMessage(300, ids.data(), out, 50), 0u);
    ASSERT_EQ(out.ids.size(), 128u);
    EXPECT_EQ(out.ids.front(), 1);
    EXPECT_EQ(out.ids.back(), 128);
    // Both kinds of rejected entry become -1 in the caller's own array: 0 for its other holder,
    // 200 for lying past the limit.
    EXPECT_EQ(ids[0], -1);
    EXPECT_EQ(ids[200], -1);

    // When no id is left after filtering, the returned size is 0, so there is nothing to send.
    std::vector<int32_t> othersOnly{0};
    EXPECT_EQ(BuildPieceListMessage(1, othersOnly.data(), out, 50), 0u);
    // No Session object exists here to clean up, so the process-wide lists, pieces, slots and
    // SessionOpen are cleared by hand.
    FreePieceLists();
    PieceArray.reset();
    ResetGlobals();
}

// With 128 pieces held one more is still granted, which makes 129; with 129 held the request is
// refused. The limit therefore tests the count before the new piece is added.
TEST(HeldPiecesLimit, PickUpRefusedAbove128Held) {
    Session s(2);
    s.StartPuzzle(15, 20);
    for (int held : {128, 129}) {
        s.On(0, [&] {
            // Owners are set on the host's machine, since the host decides on the request.
            // Releasing the remainder makes the count exact, and piece 250 lies outside the range,
            // so it does not count as held.
            for (uint32_t p = 0; p < 200; ++p)
                if (p < uint32_t(held))
                    SetPieceOwner(p, 1);
                else
                    ReleasePiece(p);
        });
        s.Request(1, MakePickupRequest(s[1].player, 250));
        ASSERT_TRUE(s.Settle());
        s.On(0, [&] {
            EXPECT_EQ(OwnerSlotOfPiece(250), held == 128 ? 1 : kNoSlot) << held << " held";
            // Freed before the next round; otherwise the grant from the first round would still
            // show slot 1 as the owner.
            ReleasePiece(250);
        });
    }
}

// Machines normally share one puzzle state, which would hide whether a reply carried anything.
// Giving machine 1 its own state means the values can only get there through the messages.
TEST(SessionReplies, HostAnswersTheJoiningPlayersRequests) {
    Session s(2);
    s.StartPuzzle(2, 2);
    shell::gPuzzleState.columns = 2;
    shell::gPuzzleState.rows = 2;
    shell::gPuzzleState.netOptions.seed = 4242;
    shell::gPuzzleState.netOptions.maxPlayers = 6;
    const shell::PuzzleState host = shell::gPuzzleState;
    s[1].ownState = std::make_unique<shell::PuzzleState>(); // the joining player cleared his state
    for (uint16_t request : {REQUEST_NETOPTIONS, REQUEST_GAMEDATA}) {
        s.On(1, [&] {
            Bytes m = EncodeBareMessage({request});
            s[1].delivery->SendNetMessage(s[1].player, kServerPlayerId, dplay::DPSEND_GUARANTEED, m.data(),
                                          uint32_t(m.size()));
        });
        ASSERT_TRUE(s.Settle());
    }
    // Leaving the machine swaps its state back into ownState, so the received values are read
    // there and not from the global.
    const shell::PuzzleState got = *s[1].ownState;
    EXPECT_EQ(got.netOptions, host.netOptions);
    EXPECT_EQ(got.columns, 2u);
    EXPECT_EQ(got.rows, 2u);
    EXPECT_EQ(got.pictureWidth, host.pictureWidth);
    EXPECT_EQ(got.snapTolerance, host.snapTolerance);
    EXPECT_EQ(shell::gPuzzleState, host) << "the host's own state is untouched";
}

// Sender and bytes are the same both times and only the addressee differs, so the single line must
// come from the chat sent to the host's own player.
TEST(SessionReplies, ChatToTheServerPlayerAddsNoLine) {
    Session s(2);
    s.StartPuzzle(2, 2);
    s.On(0, [&] {
        Bytes chat = EncodeChat({"hello"});
        EXPECT_FALSE(DispatchMessage(From(s[1].player, kServerPlayerId, chat)));
        EXPECT_TRUE(DispatchMessage(From(s[1].player, s[0].player, chat)));
        ASSERT_EQ(s[0].env.chat.size(), 1u);
        EXPECT_EQ(s[0].env.chat[0].second, "hello");
    });
}

} // namespace

namespace {

// The player who uses the box keeps the group in his own box list, while the others park it in
// NetworkPieceList. Each side must end with the same state once the group is back on the table.
TEST(SortingBoxTraffic, OtherPlayersHideAndShowTheGroupsThatCrossIntoAndOutOfABox) {
    Session s(3);
    shell::gPuzzleState.netOptions.sortingBoxes = 1;
    s.StartPuzzle(2, 3);
    s.On(1, [&] {
        SendIntoSortingBox(s[1].player, TableList, SortingBoxList[0], 3);
        MovePieceToList(SortingBoxList[0], TableList, 3);
    });
    ASSERT_TRUE(s.Settle());
    for (size_t i : {size_t(0), size_t(2)})
        s.On(i, [&] {
            EXPECT_FALSE(FindGroup(TableList, 3));
            EXPECT_TRUE(FindGroup(NetworkPieceList, 3));
        });
    s.On(0, [&] { EXPECT_EQ((PieceStateTable.Find(3)->placement >> 21) & 3, kKindHidden); });
    s.On(1, [&] {
        // The message carries the landing point for the other machines; the sender moves his own
        // copy to the same 300, 150, or the states compared below would differ.
        SendOutOfSortingBox(s[1].player, SortingBoxList[0], TableList, 3, 300, 150);
        MovePieceToList(TableList, SortingBoxList[0], 3);
        s[1].ops.MovePieceAlone(3, win::POINT{300, 150});
    });
    ASSERT_TRUE(s.Settle());
    const auto host = s.StateOf(0);
    EXPECT_EQ(s.StateOf(1), host);
    EXPECT_EQ(s.StateOf(2), host);
    s.On(0, [&] {
        EXPECT_TRUE(FindGroup(TableList, 3));
        // The host's table entry is compared with a snapshot of the model, so a table that was not
        // updated with the lists would show up here.
        EXPECT_EQ(*PieceStateTable.Find(3), host[3]);
    });
}

// The host's player is looked up (a walk of the slots through DirectPlay) only for the picture
// messages that may come from him; everything else is judged without it.
TEST(SessionReplies, OnlyThePictureFromAPlayerAsksForTheHostsPlayer) {
    Session s(2);
    s.StartPuzzle(2, 2);
    s.On(1, [&] {
        RecordingEnv& env = s[1].env;
        env.hostPlayer = s[0].player;
        ImageBlockMessage block;
        block.length = 1;
        const Bytes image = EncodeImageBlock(block);
        EXPECT_TRUE(DispatchMessage(From(s[0].player, s[1].player, image)));
        EXPECT_EQ(env.hostPlayerQueries, 1);
        EXPECT_TRUE(DispatchMessage(From(kServerPlayerId, s[1].player, image)));
        EXPECT_TRUE(DispatchMessage(From(s[0].player, s[1].player, EncodeChat({"hello"}))));
        EXPECT_TRUE(DispatchMessage(From(kServerPlayerId, s[1].player, EncodeBareMessage({NEWHOST}))));
        EXPECT_FALSE(DispatchMessage(From(s[0].player, s[1].player, EncodeBareMessage({NEWHOST}))));
        // Still 1 after an image from the server player, a chat and two NEWHOST messages. The
        // count is taken before the last image, which comes from a player again.
        EXPECT_EQ(env.hostPlayerQueries, 1);
        env.hostPlayer = 0;
        EXPECT_FALSE(DispatchMessage(From(s[0].player, s[1].player, image))) << "not from the host's player";
    });
}

} // namespace
