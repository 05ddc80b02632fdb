// The host's receive thread applies a player's drop (move, joins, laying at home, the outcome
// sent) while the GUI thread may end the game and free the pieces. The drop holds PIECEMutex from
// its first look at the table to its last, so the free waits and the drop never works on lists
// that are gone or belong to another puzzle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/ApplyOperations.h"
#include "net/NetDelivery.h"
#include "platform/win/named_lock.h"
#include "tests/net_dispatch/dispatch_fixture.h"

using namespace net;
using namespace dtest;

namespace {

// Join and placement steps that start the GUI thread's teardown at their first call and give it
// time to run before they look at the lists.
class TeardownDuringDrop : public SimpleOps {
  public:
    std::thread gui;
    std::atomic<bool> freed{false};
    bool freedWhileDropping = false;
    bool listReplaced = false;
    int joins = 0;

    void Look(PieceList* list) {
        if (!gui.joinable()) {
            gui = std::thread([] { FreePieces(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        freed = PieceArray == nullptr;
        freedWhileDropping = freedWhileDropping || freed;
        listReplaced = listReplaced || list != TableList;
    }
    int32_t JoinNeighbours(PieceList* list, int32_t piece) override {
        Look(list);
        if (freed) return -1; // the lists are gone
        const int32_t joined = SimpleOps::JoinNeighbours(list, piece);
        if (joined >= 0) ++joins;
        return joined;
    }
    win::BOOL DropNearHome(PieceList* list, int32_t piece, win::POINT pan) override {
        Look(list);
        if (freed) return FALSE;
        return SimpleOps::DropNearHome(list, piece, pan);
    }
};

class RemoteDropLock : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetGlobals();
        SetModelEnvironment(&area);
        MakeGridPuzzle(2, 2);
        DeliveryHooks hooks;
        hooks.pieceCount = [] { return PieceArray ? uint32_t(PieceArray->count) : 0u; };
        delivery = std::make_unique<NetDelivery>(directory, hooks);
        delivery->SetSession(nullptr, false, 0);
        old = SetDispatchBinding(DispatchBinding{delivery.get(), nullptr, &env, &ops});
        BuildPieceStateTable(0);
        ResetViewRepaint();
    }
    void TearDown() override {
        if (ops.gui.joinable()) ops.gui.join();
        SetDispatchBinding(old);
        SetModelEnvironment(nullptr);
        FreePieces();
        PieceStateTable.Free();
    }
    SlotTableDirectory directory;
    std::unique_ptr<NetDelivery> delivery;
    AreaEnvironment area;
    TeardownDuringDrop ops;
    RecordingEnv env;
    DispatchBinding old;
};

TEST_F(RemoteDropLock, TheGameEndsOnlyAfterTheDrop) {
    // Piece 0 dropped just beside piece 1, so that the drop joins them.
    win::POINT p1{};
    GetPiecePosition(1, &p1);
    int32_t x = p1.x - kPieceSize + 2, y = p1.y + 1;
    shell::PlayAreaToPictureXY(x, y);
    EXPECT_TRUE(ApplyRemoteDrop(0, x, y, 2));
    EXPECT_FALSE(ops.freedWhileDropping) << "the pieces were freed in the middle of the drop";
    EXPECT_FALSE(ops.listReplaced);
    EXPECT_EQ(ops.joins, 1);
    ops.gui.join();
    EXPECT_EQ(PieceArray, nullptr);
    EXPECT_EQ(TableList, nullptr);
}

} // namespace
