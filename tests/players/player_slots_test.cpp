/*
 * Checks how player ids map to slots, and the gate and mutex helpers used beside them. A slot
 * holds an id and flags, and the lookup for a session goes by both, so an id can remain in a slot
 * that no longer answers for it. Without an open session the lookup gives slot 0 for ordinary ids.
 * The threaded tests join their threads before reading the final result.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "fixture.h"
#include "net/players/NetLocks.h"

using namespace net;

TEST_F(PlayersTest, WithoutASessionEveryIdButNobodyIsSlotZero) {
    EXPECT_EQ(SlotOfPlayer(0), 0);
    EXPECT_EQ(SlotOfPlayer(1), 0);
    EXPECT_EQ(SlotOfPlayer(0x12345678), 0);
    EXPECT_EQ(SlotOfPlayer(0xFFFFFFFF), -1);
}

TEST_F(PlayersTest, WithASessionTheLowestUsedSlotAnswers) {
    Session({0x100, 0x200, 0x300});
    OccupySlot(5, 0x200); // a second slot for the same id: the lower one wins
    EXPECT_EQ(SlotOfPlayer(0x100), 0);
    EXPECT_EQ(SlotOfPlayer(0x200), 1);
    EXPECT_EQ(SlotOfPlayer(0x300), 2);
    EXPECT_EQ(SlotOfPlayer(0x400), -1);
    EXPECT_EQ(SlotOfPlayer(0xFFFFFFFF), -1);
    EXPECT_EQ(SlotOfPlayer(0), -1); // free slots hold dpid 0 but do not answer
    // The count is of used slots, not of different players: 0x200 counts twice.
    EXPECT_EQ(CountSessionPlayers(), 4);
}

TEST_F(PlayersTest, APlayerWhoLeftKeepsHisIdButHasNoSlot) {
    Session({0x100, 0x200});
    // Freeing clears the flags and leaves the id. SlotOfPlayer therefore finds nobody, while
    // FirstSlotWithDpid, which does not ask whether the slot is in use, still finds slot 1.
    FreeSlot(1);
    EXPECT_EQ(PlayerSlotTable[1].dpid.load(), 0x200u);
    EXPECT_EQ(PlayerSlotTable[1].flags.load(), 0u);
    EXPECT_EQ(SlotOfPlayer(0x200), -1);
    EXPECT_EQ(FirstSlotWithDpid(0x200), 1);
    EXPECT_EQ(CountSessionPlayers(), 1);
}

TEST_F(PlayersTest, NewPlayersTakeTheFirstFreeSlot) {
    Session({0x100, 0x200, 0x300});
    FreeSlot(1);
    EXPECT_EQ(AddPlayerToFreeSlot(0x400), 1);
    EXPECT_EQ(AddPlayerToFreeSlot(0x400), 1) << "a player already in a slot gets no second one";
    EXPECT_EQ(AddPlayerToFreeSlot(kServerPlayerId), -1) << "the server player never has a slot";
    // Slots 0 to 2 are taken, so each new id must land in slot 3 or later. The assertion also ends
    // the loop if adding fails, as the count would then never reach its limit.
    for (uint32_t id = 0x500; CountSessionPlayers() < kPlayerSlots; ++id)
        ASSERT_GE(AddPlayerToFreeSlot(id), 3);
    EXPECT_EQ(AddPlayerToFreeSlot(0x999), -1);
    EXPECT_EQ(SlotOfPlayer(0x999), -1);
}

TEST_F(PlayersTest, OutOfRangeSlotsAreIgnored) {
    Session({});
    OccupySlot(-1, 0x100);
    OccupySlot(16, 0x100);
    FreeSlot(99);
    EXPECT_EQ(CountSessionPlayers(), 0);
    EXPECT_EQ(SlotOfPlayer(0x100), -1);
}

TEST_F(PlayersTest, ClearEmptiesEverySlot) {
    Session({0x100, 0x200});
    ClearPlayerSlots();
    EXPECT_EQ(CountSessionPlayers(), 0);
    // Unlike FreeSlot, clearing removes the ids too.
    EXPECT_EQ(FirstSlotWithDpid(0x200), -1);
}

TEST_F(PlayersTest, PlayerListGateHoldsWaitersWhileReset) {
    PlayerListGate.Reset();
    std::atomic<bool> passed{false};
    std::thread handler([&] {
        PlayerListGate.Wait();
        passed = true;
    });
    // Gives the thread time to reach the gate. If it starts late, passed is still false, so a slow
    // machine cannot fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(passed.load());
    PlayerListGate.Set();
    handler.join();
    EXPECT_TRUE(passed.load());
    // Letting a waiter through does not close the gate; it stays open until the next Reset.
    EXPECT_TRUE(PlayerListGate.IsSet());
    PlayerListGate.Wait(); // set: no wait
}

TEST_F(PlayersTest, LockMutexIsRecursiveAndTimesOutOnlyWhenAsked) {
    ASSERT_EQ(LockMutex(win::PieceMutex()), TRUE);
    ASSERT_EQ(LockMutex(win::PieceMutex(), 0), TRUE); // recursive
    // Starts at -1 so that FALSE can only come from LockMutex itself.
    std::atomic<int> other{-1};
    std::thread t([&] { other = LockMutex(win::PieceMutex(), 20); });
    t.join();
    EXPECT_EQ(other.load(), FALSE);
    // One unlock for each of the two locks; after a single one the next thread would still be shut
    // out.
    UnlockMutex(win::PieceMutex());
    UnlockMutex(win::PieceMutex());
    std::thread u([&] {
        other = LockMutex(win::PieceMutex(), 1000);
        // The thread that took the lock must also give it back.
        if (other) UnlockMutex(win::PieceMutex());
    });
    u.join();
    EXPECT_EQ(other.load(), TRUE);
    EXPECT_EQ(win::HeldNamedLocks(), 0);
}
