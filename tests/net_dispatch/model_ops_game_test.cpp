// A game for one player through the loopback with the piece model's own operations: every
// piece picked up, dragged and dropped home by the request functions; joins and the puzzle's
// completion come out of the model.
#include <gtest/gtest.h>

#include "dispatch_fixture.h"
#include "model/JoinPieces.h"
#include "model/OperationsEnvironment.h"
#include "net/ModelPieceOperations.h"
#include "net/NetDelivery.h"
#include "net/PieceRequests.h"

using namespace net;
using namespace dtest;

namespace {

// Plays a nine-piece puzzle from start to end on one machine. The two environment classes tie the
// model to the network layer's record of piece holders, while the recording environment notes the
// sounds. Each drag then takes the same path: request the piece, move it locally, announce the
// move, ask for the drop and pump the incoming queue. Because the queue is pumped after each drop,
// the model has settled one piece before the next is asked for.
class HolderEnvironment : public AreaEnvironment {
  public:
    int HolderSlotOfPiece(int32_t piece) const override { return OwnerSlotOfPiece(uint32_t(piece)); }
};

class GameOpsEnvironment : public OperationsEnvironment {
  public:
    // The net:: prefix is needed here and in ReleasePiece: an unqualified name would find this
    // member first and call itself without end.
    void SetPieceOwner(int32_t piece, int slot) override { net::SetPieceOwner(uint32_t(piece), slot); }
    void ReleasePiece(int32_t piece) override { net::ReleasePiece(uint32_t(piece)); }
    shell::PuzzleState& PuzzleStateRecord() override { return shell::gPuzzleState; }
    void SendViewCommand(uint32_t command) override { commands.push_back(command); }
    std::vector<uint32_t> commands;
};

TEST(ModelOperationsGame, EveryPieceDroppedHomeThroughTheLoopback) {
    ResetGlobals();
    HolderEnvironment area;
    GameOpsEnvironment opsEnv;
    SetModelEnvironment(&area);
    SetOperationsEnvironment(&opsEnv);
    MakeGridPuzzle(3, 3);
    // Near the picture frame, where the model keeps the table's pieces.
    for (int32_t k = 0; k < PieceArray->count; ++k) {
        // Two rows, 45 apart in x: pieces 0 to 4 at y 345, the rest at y 200. Piece 7 gets 250 + 2
        // * 45 = 340.
        PieceArray->records[size_t(k)].x = 250 + (k % 5) * 45;
        PieceArray->records[size_t(k)].y = k < 5 ? 345 : 200;
    }
    // The drops below miss their exact spots by at most 3 on either axis, so they fall within this
    // tolerance.
    SnapTolerance = 5;
    SlotTableDirectory directory;
    DeliveryHooks hooks;
    hooks.dispatchNow = [] { DispatchIncomingMessages(0); };
    hooks.pieceCount = [] { return PieceArray ? uint32_t(PieceArray->count) : 0u; };
    NetDelivery delivery(directory, hooks);
    delivery.SetSession(nullptr, false, 0);
    RecordingEnv env;
    DispatchBinding old =
        SetDispatchBinding(DispatchBinding{&delivery, nullptr, &env, &TheModelPieceOperations()});
    BuildPieceStateTable(0);
    ResetMoveNotices();

    auto pump = [&] {
        // At most ten rounds, so a queue that keeps refilling cannot hang the test.
        for (int i = 0; i < 10 && delivery.UsedEntries(kIncomingQueue) > 0; ++i)
            DispatchIncomingMessages(0);
    };
    auto dragAndDrop = [&](int32_t piece, win::POINT to) {
        // A failed ASSERT leaves just this lambda; the test itself goes on to its later checks.
        ASSERT_TRUE(RequestPickUp(TableList, piece));
        BringGroupToFront(TableList, piece);
        MovePieceTo(TableList, piece, to.x, to.y);
        SendMovePiece(TableList, piece, to.x, to.y);
        SendDropPiece(0, 0, TableList, piece);
        pump();
    };
    auto home = [](int32_t p) {
        win::POINT h{};
        GetHomePosition(p, &h, 0, 0);
        return h;
    };

    // Piece 1 fitted beside piece 2 away from home: the model joins them.
    win::POINT p2{};
    GetPiecePosition(2, &p2);
    dragAndDrop(1, win::POINT{p2.x - kPieceSize + 2, p2.y - 1});
    EXPECT_EQ(FindGroup(TableList, 1), FindGroup(TableList, 2));
    EXPECT_EQ(env.Count(SoundId::JoinPieces), 1);

    // Groups travel as one, so a piece that went home with its neighbour is no longer found on the
    // table and is skipped.
    for (int32_t p = 0; p < PieceArray->count; ++p)
        if (FindGroup(TableList, p)) dragAndDrop(p, win::POINT{home(p).x + 3, home(p).y - 2});

    EXPECT_EQ(CountPieces(SolvedList), PieceArray->count);
    EXPECT_EQ(std::count(opsEnv.commands.begin(), opsEnv.commands.end(), kIdCenter), 1)
        << "the end of the puzzle runs once";
    EXPECT_TRUE(shell::gPuzzleState.gameState & shell::kGameSolved);
    for (int32_t p = 0; p < PieceArray->count; ++p) {
        EXPECT_EQ(OwnerSlotOfPiece(uint32_t(p)), kNoSlot);
        EXPECT_EQ((PieceStateTable.Find(uint32_t(p))->placement >> 21) & 3, kKindSolved);
    }

    // Undone before the locals go out of scope, since the globals point at them.
    SetDispatchBinding(old);
    SetOperationsEnvironment(nullptr);
    SetModelEnvironment(nullptr);
    FreePieceLists();
    PieceArray.reset();
    PieceStateTable.Free();
}

} // namespace
