// Shared helpers of the network tests: a slot table to hand to delivery, a clock under the
// test's control.
#pragma once
#include <array>
#include <cstdint>

#include "net/PlayerDirectory.h"
#include "platform/win/tick.h"

namespace nettest {

class FakeDirectory : public net::PlayerDirectory {
  public:
    void Set(int slot, uint32_t dpid) {
        used[size_t(slot)] = true;
        ids[size_t(slot)] = dpid;
    }
    void Free(int slot) { used[size_t(slot)] = false; }
    int SlotOfPlayer(uint32_t dpid) const override {
        for (int s = 0; s < 16; ++s)
            if (used[size_t(s)] && ids[size_t(s)] == dpid) return s;
        return -1;
    }
    bool SlotInUse(int slot) const override { return used[size_t(slot)]; }
    uint32_t SlotPlayer(int slot) const override { return ids[size_t(slot)]; }

    std::array<bool, 16> used{};
    std::array<uint32_t, 16> ids{};
};

// Installs a manual tick clock for the test's lifetime.
class ClockScope {
  public:
    explicit ClockScope(uint32_t start = 100000) : clock(start) { win::SetTickSource(clock.Source()); }
    ~ClockScope() { win::SetTickSource({}); }
    win::ManualTickClock clock;
};

} // namespace nettest
