/*
 * Keeps a bounded set of recent sequence numbers for each pair of receiver and sender, under one
 * mutex.
 */
#include "net/ReceiveWindow.h"

namespace net {

bool ReceiveWindow::Seen(uint32_t receiver, uint32_t sender, uint16_t sequence) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find({receiver, sender});
    return it != windows_.end() && it->second->present.test(sequence);
}

void ReceiveWindow::Remember(uint32_t receiver, uint32_t sender, uint16_t sequence) {
    std::lock_guard lock(mutex_);
    auto& w = windows_[{receiver, sender}];
    if (!w) w = std::make_unique<Window>();
    // A repeated number must not enter the queue twice, or dropping its older copy would clear a
    // bit still in use.
    if (w->present.test(sequence)) return;
    w->present.set(sequence);
    w->recent.push_back(sequence);
    // The 4097th number pushes out the oldest, so bitset and queue hold the same numbers.
    if (w->recent.size() > kDepth) {
        w->present.reset(w->recent.front());
        w->recent.pop_front();
    }
}

void ReceiveWindow::ForgetSender(uint32_t sender) {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const auto& kv) { return kv.first.second == sender; });
}

void ReceiveWindow::Clear() {
    std::lock_guard lock(mutex_);
    windows_.clear();
}

} // namespace net
