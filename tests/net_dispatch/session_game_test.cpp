// Cooperative and competitive games of several players over the fake session, with the fault
// injector on: every machine ends with the same lists, positions and holders as the host's
// table; in a competitive game each player's table stays his own.
#include <gtest/gtest.h>

#include "machines.h"
#include "net/ApplyOperations.h"

using namespace net;
using namespace dtest;

namespace {

win::POINT HomeOf(int32_t piece) {
    win::POINT h{};
    GetHomePosition(piece, &h, 0, 0);
    return h;
}

// The player moves his piece locally (as a drag does), announces the move and asks to drop it.
Bytes DragTo(Session& s, size_t i, int32_t piece, win::POINT to) {
    Bytes drop;
    s.On(i, [&] {
        s[i].ops.MovePieceTo(TableList, piece, to);
        int32_t x = to.x, y = to.y;
        shell::PlayAreaToPictureXY(x, y);
        Bytes move = EncodePieceMove(PieceMoveMessage{MOVEPIECE, s[i].player, uint32_t(piece), x, y});
        s[i].delivery->SendNetMessage(s[i].player, kServerPlayerId, 0, move.data(), uint32_t(move.size()));
        drop = MakeDropMessage(s[i].player, piece, kDropPlain);
    });
    return drop;
}

void ExpectAllAgree(Session& s) {
    const std::vector<PieceStateEntry> host = s.StateOf(0);
    s.On(0, [&] {
        for (uint32_t p = 0; p < host.size(); ++p)
            EXPECT_EQ(*PieceStateTable.Find(p), host[p]) << "host's table is behind for piece " << p;
    });
    for (size_t i = 1; i < s.size(); ++i) {
        const std::vector<PieceStateEntry> other = s.StateOf(i);
        ASSERT_EQ(other.size(), host.size());
        for (size_t p = 0; p < host.size(); ++p)
            EXPECT_EQ(other[p], host[p]) << "machine " << i << " differs at piece " << p;
    }
}

class CooperativeGame : public ::testing::TestWithParam<int> {};

TEST_P(CooperativeGame, EveryMachineEndsWithTheHostsTable) {
    dplay::FaultSettings faults;
    faults.seed = 7 + uint32_t(GetParam());
    faults.lossPercent = 20;
    faults.duplicatePercent = 10;
    faults.reorderPercent = 15;
    faults.maxDelayMs = 40;
    Session s(GetParam(), faults);
    s.StartPuzzle(3, 4);
    const size_t n = s.size();

    // Everybody wants piece 11; each also takes piece i.
    for (size_t i = 0; i < n; ++i) {
        s.Request(i, MakePickupRequest(s[i].player, 11));
        s.Request(i, MakePickupRequest(s[i].player, int32_t(i)));
    }
    ASSERT_TRUE(s.Settle());
    int holders = 0;
    for (size_t i = 0; i < n; ++i)
        s.On(0, [&] { holders += OwnerSlotOfPiece(11) == int(i); });
    EXPECT_EQ(holders, 1) << "one player holds a piece at a time";
    for (size_t i = 0; i < n; ++i)
        s.On(0, [&] { EXPECT_EQ(OwnerSlotOfPiece(uint32_t(i)), int(i)); });
    ExpectAllAgree(s);

    // Player 0 lays his piece at home; player 1 drops his next to piece 5 (a join); the others
    // drop theirs in open space.
    for (size_t i = 0; i < n; ++i) {
        win::POINT to{};
        s.On(i, [&] {
            if (i == 0) {
                to = HomeOf(0);
                to.x += 3;
            } else if (i == 1) {
                win::POINT p5{};
                GetPiecePosition(5, &p5);
                to = win::POINT{p5.x + 1, p5.y - kPieceSize - 2}; // piece 1 lies above piece 5
            } else {
                to = win::POINT{150 + int32_t(i) * 70, 200};
            }
        });
        s.Request(i, DragTo(s, i, int32_t(i), to));
    }
    ASSERT_TRUE(s.Settle());
    s.On(0, [&] {
        EXPECT_TRUE(FindGroup(SolvedList, 0));
        EXPECT_EQ(FindGroup(TableList, 1), FindGroup(TableList, 5));
    });
    ExpectAllAgree(s);
    for (size_t i = 1; i < n; ++i)
        s.On(i, [&] {
            EXPECT_EQ(s[i].env.Count(SoundId::LockPiece), 1);
            EXPECT_EQ(s[i].env.completionPosts, 1);
        });

    // The last player selects every piece on the table: those held by another player are left
    // out. Then everybody lets go of everything.
    const size_t last = n - 1;
    PieceListMessage sel;
    s.On(last, [&] {
        std::vector<int32_t> all;
        for (PieceGroup* g = TableList->head; g; g = g->next)
            for (GroupMember* m = g->first; m; m = m->next)
                all.push_back(int32_t(m->piece));
        ASSERT_GT(BuildPieceListMessage(int32_t(all.size()), all.data(), sel, s[last].player), 0u);
        sel.type = REQUESTSELECTION;
        sel.player = s[last].player;
        sel.requestId = 77;
    });
    s.Request(last, EncodePieceList(sel));
    ASSERT_TRUE(s.Settle());
    s.On(0, [&] {
        const int holder11 = OwnerSlotOfPiece(11);
        for (int32_t p = 1; p < PieceArray->count; ++p) {
            if (!FindGroup(TableList, p)) continue;
            const int expected = p == 11 && holder11 != int(last) ? holder11 : int(last);
            EXPECT_EQ(OwnerSlotOfPiece(uint32_t(p)), expected) << p;
        }
    });
    ExpectAllAgree(s);

    // A turn by the holder of piece 11 is granted; a turn by somebody else is refused.
    size_t holderOf11 = 0;
    s.On(0, [&] { holderOf11 = size_t(OwnerSlotOfPiece(11)); });
    const size_t other = (holderOf11 + 1) % n;
    // Selected, so that the turned piece is not dropped again at once (that would wait here).
    s.On(holderOf11, [&] { SelectGroup(TableList, 11); });
    s.Request(holderOf11, EncodeRotateRequest({REQUESTROTATE, 0, 11, 0}));
    s.Request(other, EncodeRotateRequest({REQUESTROTATE, 0, 11, 0}));
    ASSERT_TRUE(s.Settle());
    // One quarter turn only: the second request was refused (its answer is not guaranteed, so
    // the injector may drop or double the refusal's sound).
    for (size_t i = 0; i < n; ++i)
        s.On(i, [&] { EXPECT_EQ(GetPieceRotation(11), 1); });
    ExpectAllAgree(s);

    for (size_t i = 0; i < n; ++i) {
        PieceListMessage un;
        un.type = UNSELECTPIECES;
        un.player = s[i].player;
        un.requestId = 99;
        un.count = -1;
        s.Request(i, EncodePieceList(un));
    }
    ASSERT_TRUE(s.Settle());
    s.On(0, [&] {
        for (int32_t p = 0; p < PieceArray->count; ++p)
            EXPECT_EQ(OwnerSlotOfPiece(uint32_t(p)), kNoSlot);
    });
    ExpectAllAgree(s);
    EXPECT_GT(s.network().Stats().lost, 0u) << "the injector was at work";
}

INSTANTIATE_TEST_SUITE_P(Players, CooperativeGame, ::testing::Values(2, 3, 4));

TEST(CompetitiveGame, EachPlayerKeepsHisOwnTable) {
    Session s(3);
    shell::gPuzzleState.netOptions.gameType = shell::kGameCompetitive;
    s.StartPuzzle(2, 3);
    const std::vector<PieceStateEntry> start = s.StateOf(0);
    // Player 1 picks up piece 2 and lays it at home, all on his own machine.
    s.On(1, [&] {
        ASSERT_TRUE(RequestPickUp(TableList, 2));
        win::POINT h = HomeOf(2);
        s[1].ops.MovePieceTo(TableList, 2, h);
        SendMovePiece(TableList, 2, h.x, h.y);
        ApplyRemoteDrop(2, 0, 0, s[1].player); // the competitive player's own drop
    });
    ASSERT_TRUE(s.Settle());
    s.On(1, [&] {
        // ApplyRemoteDrop took picture-frame (0, 0): piece 2's home is (40, 0) in the frame, too far.
        EXPECT_TRUE(FindGroup(TableList, 2));
        win::POINT h = HomeOf(2);
        int32_t x = h.x, y = h.y;
        shell::PlayAreaToPictureXY(x, y);
        ApplyRemoteDrop(2, x, y, s[1].player);
        EXPECT_TRUE(FindGroup(SolvedList, 2));
        EXPECT_EQ(LocalPlayerData.piecesPlaced, 1u);
        EXPECT_EQ(s[1].env.Count(SoundId::LockPiece), 1);
    });
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.StateOf(0), start) << "the host's table is untouched";
    EXPECT_EQ(s.StateOf(2), start);
    EXPECT_NE(s.StateOf(1), start);
}

} // namespace
