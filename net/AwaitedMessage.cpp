/*
 * One slot joins the thread that waits for a message type with whichever thread delivers it. Arm
 * must precede the request that provokes the answer, because Offer ignores messages while nothing
 * is armed. Wait leaves the slot armed, so Disarm has to follow it.
 */
#include "net/AwaitedMessage.h"

#include <chrono>

namespace net {

bool AwaitedMessage::Arm(uint32_t type, bool takeOver) {
    std::lock_guard lock(mutex_);
    // A takeover clears the earlier wait's flags, so its arrival or abort cannot end the new one.
    if (armed_ && !takeOver) return false;
    armed_ = true;
    signalled_ = false;
    aborted_ = false;
    type_ = type;
    return true;
}

void AwaitedMessage::Disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
    signalled_ = false;
    aborted_ = false;
}

bool AwaitedMessage::Pending() {
    std::lock_guard lock(mutex_);
    return armed_;
}

bool AwaitedMessage::Offer(uint32_t type, const uint8_t* data, uint32_t size) {
    {
        std::lock_guard lock(mutex_);
        if (!armed_ || type != type_) return false;
        copy_.assign(data, data + size);
        signalled_ = true;
    }
    cv_.notify_all();
    return true;
}

AwaitedMessage::WaitResult AwaitedMessage::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return signalled_ || aborted_; };
    if (timeoutMs == kInfinite)
        cv_.wait(lock, ready);
    else
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    // Arrival is tested first: when both flags are set, the matched message still counts despite
    // the lost session.
    if (signalled_) return WaitResult::Arrived;
    return aborted_ ? WaitResult::Aborted : WaitResult::TimedOut;
}

void AwaitedMessage::Abort() {
    {
        std::lock_guard lock(mutex_);
        if (!armed_) return;
        aborted_ = true;
    }
    cv_.notify_all();
}

std::vector<uint8_t> AwaitedMessage::Copy() {
    std::lock_guard lock(mutex_);
    return copy_;
}

} // namespace net
