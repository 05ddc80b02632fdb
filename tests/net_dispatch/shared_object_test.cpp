// The game's DirectPlay object is released under "DPMutex" by the GUI thread while the receive
// threads still run: every use of it from another thread must hold that lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/DeliveryFunctions.h"
#include "net/PieceStateTable.h"
#include "platform/dplay/fake_directplay.h"
#include "platform/win/named_lock.h"
#include "tests/net_dispatch/dispatch_fixture.h"

namespace {

// Records, on each GetCaps, whether "DPMutex" was held: another thread cannot take it then.
class CapsProbe : public dplay::FakeDirectPlay {
  public:
    using FakeDirectPlay::FakeDirectPlay;
    dplay::HRESULT GetCaps(uint32_t flags, dplay::Caps& caps) override {
        bool free = false;
        std::thread other([&] {
            if (win::DPMutex().try_lock()) {
                free = true;
                win::DPMutex().unlock();
            }
        });
        other.join();
        ++calls;
        if (free) ++unlockedCalls;
        return FakeDirectPlay::GetCaps(flags, caps);
    }
    std::atomic<int> calls{0};
    std::atomic<int> unlockedCalls{0};
};

TEST(SharedDirectPlayObject, HostQuestionAsksTheObjectUnderDPMutex) {
    dtest::ResetGlobals();
    SetDispatchBinding(DispatchBinding{});
    CapsProbe probe(std::make_shared<dplay::FakeLan>());
    net::SetDirectPlayObject(&probe);
    net::SessionOpen = 1;
    net::IsHostOrAlone();
    EXPECT_GT(probe.calls.load(), 0);
    EXPECT_EQ(probe.unlockedCalls.load(), 0);
    net::SetDirectPlayObject(nullptr);
    dtest::ResetGlobals();
}

} // namespace
