/*
 * Decides by seeded random draws whether a datagram is dropped, doubled, sent at once or held.
 * Submit makes the draws and queues held copies; Release, also reached through Due, moves ripe
 * ones to the caller's list. Both send through Emit, which counts down the overtakes of those
 * still waiting. The caller supplies the clock and can use NextDue to time its next call.
 */
#include "platform/dplay/datagram_faults.h"

#include "platform/win/tick.h"

namespace dplay {

void DatagramFaults::Set(const FaultSettings& faults) {
    faults_ = faults;
    rng_.seed(faults.seed);
}

void DatagramFaults::Emit(OutgoingDatagram d, std::vector<OutgoingDatagram>& send) {
    send.push_back(std::move(d));
    for (HeldDatagram& h : held_)
        if (h.overtakes) --h.overtakes;
}

void DatagramFaults::Release(uint32_t now, std::vector<OutgoingDatagram>& send) {
    // Releasing one lets others go whose overtakes it used up, so go round until none moves.
    for (bool moved = true; moved;) {
        moved = false;
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            bool due =
                win::TickReached(now, it->due) && (it->overtakes == 0 || win::TickReached(now, it->latest));
            if (!due) continue;
            OutgoingDatagram d = std::move(it->datagram);
            held_.erase(it);
            Emit(std::move(d), send);
            moved = true;
            // The erase has invalidated the iterator, so the search starts again from the front.
            break;
        }
    }
}

void DatagramFaults::Submit(const Endpoint& to, std::vector<uint8_t> bytes, uint32_t now,
                            std::vector<OutgoingDatagram>& send) {
    ++stats_.copies;
    // A roll is 0 to 99, so 0 percent never hits and 100 always does. The number and order of
    // draws decide what a seed replays.
    if (Roll() < faults_.lossPercent) {
        ++stats_.lost;
        return;
    }
    int copies = 1;
    if (Roll() < faults_.duplicatePercent) {
        ++copies;
        ++stats_.duplicated;
    }
    for (int i = 0; i < copies; ++i) {
        uint32_t delay = faults_.maxDelayMs ? uint32_t(rng_() % (faults_.maxDelayMs + 1)) : 0;
        uint32_t overtakes = 0;
        if (Roll() < faults_.reorderPercent) {
            overtakes = 1 + uint32_t(rng_() % 4);
            ++stats_.reordered;
        }
        OutgoingDatagram d{to, i + 1 < copies ? bytes : std::move(bytes)};
        if (delay == 0 && overtakes == 0) {
            Emit(std::move(d), send);
        } else if (held_.size() >= kMaxHeld) {
            ++stats_.lost;
        } else {
            // At tick 1000 with a delay of 20, due is 1020 and latest is 1050.
            held_.push_back({std::move(d), now + delay, overtakes, now + delay + kReorderHoldMs});
        }
    }
    Release(now, send);
}

void DatagramFaults::Due(uint32_t now, std::vector<OutgoingDatagram>& send) {
    Release(now, send);
}

std::optional<uint32_t> DatagramFaults::NextDue() const {
    std::optional<uint32_t> next;
    for (const HeldDatagram& h : held_) {
        uint32_t t = h.overtakes ? h.latest : h.due;
        // The signed difference keeps the order across the tick counter's wrap: 5 counts as later
        // than 0xFFFFFFF0, by 21.
        if (!next || int32_t(t - *next) < 0) next = t;
    }
    return next;
}

} // namespace dplay
