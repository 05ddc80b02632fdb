/*
 * Hands out and frees the entries of a fixed array, where an entry is free exactly when bit 0 of
 * its flags is clear.
 */
#include "net/MessageQueue.h"

#include <algorithm>

namespace net {

int MessageQueue::TakeLowestFree() {
    for (int i = 0; i < kQueueEntries; ++i) {
        QueuedMessage& e = entries_[size_t(i)];
        if (!e.InUse()) {
            e = QueuedMessage{};
            e.flags = 1;
            e.arrival = nextArrival_++;
            return i;
        }
    }
    return -1;
}

void MessageQueue::Free(int index) {
    if (index < 0 || index >= kQueueEntries) return;
    entries_[size_t(index)] = QueuedMessage{};
}

void MessageQueue::FreeAll() {
    for (QueuedMessage& e : entries_)
        e = QueuedMessage{};
}

int MessageQueue::UsedCount() const {
    return int(
        std::count_if(entries_.begin(), entries_.end(), [](const QueuedMessage& e) { return e.InUse(); }));
}

// Index order says nothing about age, because freed entries are reused. If entries 0, 1 and 2 hold
// arrivals 1, 2 and 3, and 0 is freed and refilled with arrival 4, the result is 1, 2, 0.
std::vector<int> MessageQueue::InArrivalOrder() const {
    std::vector<int> used;
    for (int i = 0; i < kQueueEntries; ++i)
        if (entries_[size_t(i)].InUse()) used.push_back(i);
    std::sort(used.begin(), used.end(),
              [this](int a, int b) { return entries_[size_t(a)].arrival < entries_[size_t(b)].arrival; });
    return used;
}

} // namespace net
