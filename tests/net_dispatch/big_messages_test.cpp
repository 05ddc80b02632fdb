// Piece lists larger than a small receive buffer: a selected group is not bound by the held-pieces
// limit, so a crossing into a sorting box may name thousands of pieces.
#include <gtest/gtest.h>

#include "machines.h"
#include "net/ApplyOperations.h"
#include "net/PackedPieceList.h"

using namespace net;
using namespace dtest;

namespace {

constexpr int32_t kRows = 50, kColumns = 80; // the largest puzzle: 4000 pieces
constexpr int32_t kLast = kRows * kColumns - 1;

Bytes IntoBox(uint32_t player, uint32_t requestId, uint16_t first, uint16_t count) {
    PieceListMessage m;
    m.type = INTOSORTINGBOX;
    m.player = player;
    m.requestId = requestId;
    for (uint16_t i = 0; i < count; ++i)
        m.ids.push_back(uint16_t(first + i));
    m.count = int32_t(m.ids.size());
    return EncodePieceList(m);
}

class BigPieceList : public ::testing::TestWithParam<uint16_t> {};

TEST_P(BigPieceList, ReachesEveryMachineAndLetsLaterMessagesThrough) {
    Session s(3);
    s.StartPuzzle(kRows, kColumns);
    shell::gPuzzleState.netOptions.sortingBoxes = 1;
    const uint16_t n = GetParam();
    // Held, so that the unselect sent after the list has something to show for.
    s.Request(1, MakePickupRequest(s[1].player, kLast));
    ASSERT_TRUE(s.Settle());
    const Bytes list = IntoBox(s[1].player, 1, 0, n);
    ASSERT_EQ(list.size(), PieceListMessageSize(n));
    s.Request(1, list);
    PieceListMessage un;
    un.type = UNSELECTPIECES;
    un.player = s[1].player;
    un.requestId = 2;
    un.count = -1;
    s.Request(1, EncodePieceList(un));
    EXPECT_TRUE(s.Settle(20000)) << "a message is resent for ever";
    for (size_t i : {size_t(0), size_t(2)})
        s.On(i, [&] {
            EXPECT_TRUE(FindGroup(NetworkPieceList, 0)) << "machine " << i;
            EXPECT_TRUE(FindGroup(NetworkPieceList, n - 1)) << "machine " << i;
            EXPECT_FALSE(FindGroup(NetworkPieceList, n)) << "machine " << i;
            EXPECT_EQ(OwnerSlotOfPiece(kLast), kNoSlot)
                << "machine " << i << ": the unselect never got through";
        });
}

// Around 4096 bytes (2719 ids fill them, 2720 do not), and every piece but one.
INSTANTIATE_TEST_SUITE_P(Sizes, BigPieceList,
                         ::testing::Values(uint16_t(2719), uint16_t(2720), uint16_t(kLast)));

} // namespace
