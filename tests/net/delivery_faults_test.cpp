// Several machines over the fake session with loss, duplication, reordering and delay: every
// guaranteed message arrives exactly once, and each receiver sees a sender's messages in the
// order they were sent.
#include <gtest/gtest.h>

#include <map>

#include "net/NetDelivery.h"
#include "net/NetMessages.h"
#include "net/SenderChecks.h"
#include "net_test_support.h"
#include "platform/dplay/fake_session.h"
#include "platform/win/byte_order.h"

using namespace net;

namespace {

// The delivery keeps using dir and session after setup. Members are destroyed in reverse order, so
// it goes before both of them.
struct Machine {
    std::unique_ptr<dplay::FakeSession> session;
    nettest::FakeDirectory dir;
    std::unique_ptr<NetDelivery> delivery;
    uint32_t player = 0;
    // Per (sender, receiver): the counters received, in order of handling.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<int32_t>> got;
};

// Runs three machines until traffic dies down, then compares what each receiver handled with what
// was sent. Machine 0 is the host and also owns the server player. A message's number travels in
// the field read back as left, so one list in got shows loss, repeats and wrong order together.
void RunFaultyGame(const dplay::FaultSettings& faults, int perSender) {
    nettest::ClockScope clock;
    dplay::FakeNetwork net({}, faults);
    // Sized once, because each delivery made below refers to its machine's dir; growing the vector
    // later would move the directories away from under them.
    std::vector<Machine> machines(3);
    for (Machine& m : machines)
        m.session = net.Connect();
    uint32_t server = 0;
    for (Machine& m : machines)
        m.session->CreatePlayer("p", {}, nullptr, 0, 0, m.player);
    machines[0].session->CreatePlayer("server", {}, nullptr, 0, dplay::DPPLAYER_SERVERPLAYER, server);
    for (Machine& m : machines) {
        // Slot s holds machine s's player in each directory. The server player gets no slot.
        for (int s = 0; s < 3; ++s)
            m.dir.Set(s, machines[size_t(s)].player);
        DeliveryHooks h;
        h.pieceCount = [] { return 100u; };
        m.delivery = std::make_unique<NetDelivery>(m.dir, h);
        m.delivery->SetSession(m.session.get(), true, m.player);
        m.delivery->DrainSession(dplay::DPRECEIVE_ALL, 0, {});
    }

    // Each guest sends its operations to the server player; the server player announces its
    // own to all; everything guaranteed.
    int sentGuest = 0, sentServer = 0;
    // One call sends up to three messages from the server player and up to three from each guest.
    // The guests share sentGuest, so both send the same numbers. With perSender 60 the sending
    // takes 20 calls.
    auto sendSome = [&] {
        for (int k = 0; k < 3 && sentServer < perSender; ++k, ++sentServer) {
            Bytes b = EncodeArrange({server, sentServer, 0, 0, 0});
            ASSERT_TRUE(machines[0].delivery->SendNetMessage(server, kAllPlayersId, dplay::DPSEND_GUARANTEED,
                                                             b.data(), uint32_t(b.size())));
        }
        for (int k = 0; k < 3 && sentGuest < perSender; ++k, ++sentGuest)
            for (size_t g = 1; g < machines.size(); ++g) {
                Bytes b = EncodeArrange({machines[g].player, sentGuest, 0, 0, 0});
                ASSERT_TRUE(machines[g].delivery->SendNetMessage(machines[g].player, kServerPlayerId,
                                                                 dplay::DPSEND_GUARANTEED, b.data(),
                                                                 uint32_t(b.size())));
            }
    };

    bool settled = false;
    // A step is 5 ms of fake time, so sendSome runs once per 50 ms. The step limit, 1,000 seconds
    // of fake time, turns a stuck delivery into a failure instead of an endless loop.
    for (int step = 0; step < 200000 && !settled; ++step) {
        if (step % 10 == 0) sendSome();
        clock.clock.Advance(5);
        for (Machine& m : machines) {
            m.delivery->DrainSession(dplay::DPRECEIVE_ALL, 0, {});
            for (int i : m.delivery->IncomingInArrivalOrder()) {
                QueuedMessage q;
                if (!m.delivery->ClaimIncoming(i, false, q)) continue;
                ArrangeMessage a;
                ASSERT_TRUE(DecodeArrange(q.data, a));
                ASSERT_EQ(a.player, q.from);
                m.got[{q.from, q.to}].push_back(a.left);
                m.delivery->FinishIncoming(i);
            }
            m.delivery->ResendGuaranteedMessages();
        }
        // Empty outgoing queues are not enough: a duplicate still travelling could be handled
        // later. Waiting for PendingCopies to reach 0 makes such copies pass the duplicate check
        // before the results are read.
        settled = sentGuest == perSender && sentServer == perSender && net.PendingCopies() == 0;
        for (Machine& m : machines)
            settled = settled && m.delivery->UsedEntries(kOutgoingQueue) == 0;
    }
    ASSERT_TRUE(settled) << "delivery did not finish";

    // For perSender 3 this is 0, 1, 2. Equality with it rules out a gap, a repeat and a swap at
    // once.
    std::vector<int32_t> all(static_cast<size_t>(perSender), 0);
    for (int i = 0; i < perSender; ++i)
        all[size_t(i)] = i;
    // The server player's announcements reach the host's own player and both guests.
    EXPECT_EQ((machines[0].got[{server, machines[0].player}]), all);
    EXPECT_EQ((machines[1].got[{server, machines[1].player}]), all);
    EXPECT_EQ((machines[2].got[{server, machines[2].player}]), all);
    // Each guest's requests reach the server player.
    EXPECT_EQ((machines[0].got[{machines[1].player, kServerPlayerId}]), all);
    EXPECT_EQ((machines[0].got[{machines[2].player, kServerPlayerId}]), all);
    // The five lookups above create their keys even if nothing arrived, so only an unexpected pair
    // of sender and receiver can change this count.
    size_t streams = 0;
    for (Machine& m : machines)
        streams += m.got.size();
    EXPECT_EQ(streams, 5u); // nothing else arrived
    dplay::FakeNetworkStats st = net.Stats();
    // A fault that was asked for must have happened at least once, or the run would prove nothing
    // about it.
    if (faults.lossPercent) {
        EXPECT_GT(st.lost, 0u);
    }
    if (faults.duplicatePercent) {
        EXPECT_GT(st.duplicated, 0u);
    }
    if (faults.reorderPercent) {
        EXPECT_GT(st.reordered, 0u);
    }
}

} // namespace

TEST(DeliveryWithFaults, CleanNetwork) {
    RunFaultyGame({1, 0, 0, 0, 0}, 60);
}

TEST(DeliveryWithFaults, LossDuplicationReorderingDelay) {
    for (uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        RunFaultyGame({seed, 20, 15, 25, 40}, 60);
    }
}

TEST(DeliveryWithFaults, HeavyLoss) {
    RunFaultyGame({99, 45, 10, 10, 10}, 30);
}
