// The 16 player slots of a network game: which slot is in use and which DirectPlay id it stands
// for. Slot number 16 means nobody; the server player (DPID 1) never has a slot. Also the session
// flags the slot rules depend on, and PlayerListGate, which serialises the writers of the table.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace net {

constexpr int kPlayerSlots = 16;
constexpr int kNoSlot = 16;                // answered for nobody
constexpr uint32_t kNoPlayer = 0xFFFFFFFF; // a holder that is nobody

// Non-zero while a session is open (created or joined).
extern std::atomic<uint32_t> SessionOpen;
// The local player's DPID.
extern std::atomic<uint32_t> LocalPlayerId;

// One slot. The table is read by every thread without a lock (hence atomics); only the join code
// and the receive thread's join and leave handlers write it, serialised by PlayerListGate.
struct PlayerSlot {
    std::atomic<uint32_t> flags{0}; // 1 while in use
    std::atomic<uint32_t> dpid{0};  // kept after the player leaves
};
extern std::array<PlayerSlot, kPlayerSlots> PlayerSlotTable;

// Every slot free, every dpid 0.
void ClearPlayerSlots();
// Slot i in use for dpid (i in 0..15; others ignored).
void OccupySlot(int slot, uint32_t dpid);
// Slot i free; its dpid stays.
void FreeSlot(int slot);
// Puts dpid into the first free slot unless a used slot already holds it; answers that slot, or
// -1 when every slot is taken. Never for the server player (answers -1).
int AddPlayerToFreeSlot(uint32_t dpid);
// The first slot (used or not) whose dpid is the id, or -1 (the leave handler's look-up).
int FirstSlotWithDpid(uint32_t dpid);

// Without a session: 0 for every id but 0xFFFFFFFF, which answers -1. With one: the lowest used
// slot holding the id, or -1.
int SlotOfPlayer(uint32_t dpid);
// Slots in use.
int CountSessionPlayers();

// A manual-reset event, set at start: while reset, the handlers of players joining and leaving
// wait before they touch the slot table.
class ManualResetEvent {
  public:
    explicit ManualResetEvent(bool set) : set_(set) {}
    void Set();
    void Reset();
    void Wait();
    bool IsSet();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_;
};
extern ManualResetEvent PlayerListGate;

} // namespace net
