// A fixed queue of 128 message entries, each with its own copy of a message. There is no order
// but the index and an arrival number: a new message takes the lowest free entry.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "net/players/PlayerSlots.h" // kPlayerSlots
#include "platform/win/named_lock.h"

namespace net {

constexpr int kQueueEntries = 128;
// Index of the server player's own acknowledgement and send flags beside the 16 slots.
constexpr int kServerKey = kPlayerSlots;

struct QueuedMessage {
    uint32_t flags = 0; // bit 0: in use
    uint32_t size = 0;
    uint32_t to = 0;
    uint32_t from = 0;
    std::vector<uint8_t> data; // the entry's own copy
    // Outgoing queue only:
    uint32_t sequence = 0;                      // shifted into bits 16-31, as stamped into the copy
    std::array<uint32_t, kPlayerSlots> acked{}; // per player slot
    uint32_t serverAcked = 0;                   // the server player's acknowledgement
    uint32_t lastSend = 0;                      // tick of the last transmission to anyone
    uint32_t sentMask = 0;                      // bit k: a copy went to slot k (bit 16: server player)
    std::array<uint32_t, kPlayerSlots + 1> lastSendTo{};
    // Both queues:
    uint64_t arrival = 0;     // order of entry, for first-in first-out handling
    uint32_t dispatching = 0; // incoming only: a dispatcher thread is handling the entry

    bool InUse() const { return flags & 1; }
};

class MessageQueue {
  public:
    explicit MessageQueue(win::NamedMutex& mutex) : mutex_(mutex) {}

    win::NamedMutex& Mutex() { return mutex_; }

    // The caller holds Mutex() for these.
    int TakeLowestFree(); // -1 when all entries are in use
    void Free(int index);
    void FreeAll();
    QueuedMessage& At(int index) { return entries_[size_t(index)]; }
    int UsedCount() const;
    // Used entries, oldest first.
    std::vector<int> InArrivalOrder() const;

  private:
    win::NamedMutex& mutex_;
    std::array<QueuedMessage, kQueueEntries> entries_{};
    uint64_t nextArrival_ = 1;
};

} // namespace net
