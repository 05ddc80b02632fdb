/*
 * Maps player ids to slots in a table of atomics that is read and written without a lock. A slot
 * counts as occupied while its flags are nonzero; its id alone does not prove that. The
 * manual-reset event at the end blocks waiting threads until it is set, and stays open until
 * reset.
 */
#include "net/players/PlayerSlots.h"

#include "net/players/PlayerData.h"

namespace net {

std::atomic<uint32_t> SessionOpen{0};
std::atomic<uint32_t> LocalPlayerId{0};
std::array<PlayerSlot, kPlayerSlots> PlayerSlotTable;
ManualResetEvent PlayerListGate{true};

void ClearPlayerSlots() {
    for (PlayerSlot& s : PlayerSlotTable) {
        s.flags.store(0);
        s.dpid.store(0);
    }
}

void OccupySlot(int slot, uint32_t dpid) {
    if (slot < 0 || slot >= kPlayerSlots) return;
    // The id goes in first, so a reader that sees the slot in use sees whose it is.
    PlayerSlotTable[size_t(slot)].dpid.store(dpid);
    PlayerSlotTable[size_t(slot)].flags.store(1);
}

void FreeSlot(int slot) {
    if (slot < 0 || slot >= kPlayerSlots) return;
    // The dpid stays behind, so FirstSlotWithDpid can still find a player who has left, until the
    // slot is reused or cleared.
    PlayerSlotTable[size_t(slot)].flags.store(0);
}

int AddPlayerToFreeSlot(uint32_t dpid) {
    if (dpid == kServerPlayerId) return -1;
    // Looking for the id first makes a repeated add harmless: it returns the slot already held
    // instead of taking a second one.
    for (int i = 0; i < kPlayerSlots; ++i) {
        const PlayerSlot& s = PlayerSlotTable[size_t(i)];
        if (s.flags.load() != 0 && s.dpid.load() == dpid) return i;
    }
    for (int i = 0; i < kPlayerSlots; ++i) {
        if (PlayerSlotTable[size_t(i)].flags.load() == 0) {
            OccupySlot(i, dpid);
            return i;
        }
    }
    return -1;
}

int FirstSlotWithDpid(uint32_t dpid) {
    // Flags are ignored here, unlike in SlotOfPlayer, so a freed slot can match.
    for (int i = 0; i < kPlayerSlots; ++i)
        if (PlayerSlotTable[size_t(i)].dpid.load() == dpid) return i;
    return -1;
}

int SlotOfPlayer(uint32_t dpid) {
    if (SessionOpen.load() == 0) return dpid == kNoPlayer ? -1 : 0;
    for (int i = 0; i < kPlayerSlots; ++i) {
        const PlayerSlot& s = PlayerSlotTable[size_t(i)];
        if (s.flags.load() != 0 && s.dpid.load() == dpid) return i;
    }
    return -1;
}

int CountSessionPlayers() {
    int n = 0;
    for (const PlayerSlot& s : PlayerSlotTable)
        if (s.flags.load() != 0) ++n;
    return n;
}

void ManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

void ManualResetEvent::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate lets an already set event pass at once and sends a spurious wake-up back to
    // waiting.
    changed_.wait(lock, [this] { return set_; });
}

bool ManualResetEvent::IsSet() {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

} // namespace net
