#include <gtest/gtest.h>

#include "model/JoinPieces.h"
#include "model/ModelBinding.h"
#include "model/OperationsBinding.h"
#include "model/SolveArrange.h"
#include "net/players/PieceHolders.h"
#include "net/players/PlayerSlots.h"
#include "ops_fixture.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace {

// Through the game's bindings, a merge hands the target's holder to the moved pieces in the
// piece-state table, and solving releases them.
TEST(OperationsBindingTest, HoldersGoThroughThePieceStateTable) {
    InstallGameModelEnvironment();
    InstallGameOperationsEnvironment();
    shell::gPlayArea = {1600, 1200};
    shell::gPuzzleState.pictureWidth = 20;
    shell::gPuzzleState.pictureHeight = 10;
    EXPECT_EQ(&GetOperationsEnvironment().PuzzleStateRecord(), &shell::gPuzzleState);
    ASSERT_TRUE(net::PieceStateTable.Allocate(2));
    MakeSquareGrid(2, 1, 10, 10);
    net::ClearPlayerSlots();
    net::SessionOpen = 1; // holders map to slots only in a session
    net::OccupySlot(3, 77);
    net::SetPieceOwner(0, 3);
    ASSERT_EQ(net::OwnerSlotOfPiece(0), 3);
    MergeGroups(TableList, FindGroup(TableList, 0)->id, FindGroup(TableList, 1)->id);
    EXPECT_EQ(net::OwnerSlotOfPiece(1), 3);
    EXPECT_EQ(SolvePiece(TableList, 0, 0, 0), 2);
    EXPECT_EQ(net::OwnerSlotOfPiece(0), kNobodySlot);
    EXPECT_EQ(net::OwnerSlotOfPiece(1), kNobodySlot);
    FreePieces();
    net::PieceStateTable.Free();
    net::ClearPlayerSlots();
    net::SessionOpen = 0;
    SetModelEnvironment(nullptr);
    SetOperationsEnvironment(nullptr);
}

} // namespace
