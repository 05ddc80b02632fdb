// The datagram connection: application messages without a guarantee travel as datagrams through
// the seeded fault injector; system messages, player data and guaranteed sends stay reliable.
#include "tests/dplay_sockets/sockets_helpers.h"

#include <map>

#include "platform/dplay/datagram_faults.h"
#include "platform/win/byte_order.h"

namespace dplay::test {
namespace {

// The fault injector is driven alone first, then through two connected machines. The injector
// tests pass the time in milliseconds to Submit and Due themselves, so they need no sleeping, and
// a fixed seed makes their strict comparisons repeatable. The session tests send numbered messages
// and compare what arrives with the sender's loss and duplicate counters, read before and after
// the sends. Faults act on the sending side, so both machines get settings where both ways are
// tested.
TEST(DatagramFaults, HeldDatagramsAreBoundedAndTheRestGoOutInTime) {
    FaultSettings f;
    f.seed = 3;
    f.maxDelayMs = 10000;
    DatagramFaults faults;
    faults.Set(f);
    std::vector<OutgoingDatagram> out;
    const uint32_t n = uint32_t(DatagramFaults::kMaxHeld) * 2;
    for (uint32_t i = 0; i < n; ++i)
        faults.Submit({1, 2}, {uint8_t(i)}, 1000, out); // all within one tick: nothing comes due
    EXPECT_LE(faults.Held(), DatagramFaults::kMaxHeld);
    FakeNetworkStats stats = faults.Stats();
    EXPECT_EQ(stats.copies, n);
    // A datagram is either out, held or lost. At most kMaxHeld can be held, so the remainder has
    // to show up in the lost count.
    EXPECT_GE(stats.lost, n - DatagramFaults::kMaxHeld - out.size());
    // Everything came in at 1000, so 11000 is the latest time any of it can be due, and nothing
    // may stay held after this.
    faults.Due(1000 + f.maxDelayMs, out);
    EXPECT_EQ(faults.Held(), 0u);
    EXPECT_EQ(out.size(), n - faults.Stats().lost);
}

TEST(DatagramFaults, ASeededRunLosesDuplicatesAndReordersAlikeEveryTime) {
    FaultSettings f;
    f.seed = 99;
    f.lossPercent = 20;
    f.duplicatePercent = 15;
    f.reorderPercent = 25;
    auto run = [&] {
        DatagramFaults faults;
        faults.Set(f);
        std::vector<OutgoingDatagram> out;
        // Values stay below 256, so a single byte tells all 200 messages apart.
        for (uint8_t i = 0; i < 200; ++i)
            faults.Submit({1, 2}, {i}, 1000, out);
        faults.Due(1000 + DatagramFaults::kReorderHoldMs, out); // what waited behind the last
        EXPECT_EQ(faults.Held(), 0u);
        std::vector<uint8_t> order;
        for (const OutgoingDatagram& d : out)
            order.push_back(d.bytes[0]);
        return std::make_pair(order, faults.Stats());
    };
    auto [order, stats] = run();
    auto [again, stats2] = run();
    EXPECT_EQ(order, again);
    EXPECT_EQ(stats.copies, 200u);
    EXPECT_GT(stats.lost, 0u);
    EXPECT_GT(stats.duplicated, 0u);
    EXPECT_GT(stats.reordered, 0u);
    // A loss takes one arrival away and a duplicate adds one: 40 lost and 30 duplicated would
    // leave 190.
    EXPECT_EQ(order.size(), 200 - stats.lost + stats.duplicated);
    std::map<uint8_t, int> copies;
    bool outOfOrder = false;
    for (size_t i = 0; i < order.size(); ++i) {
        ++copies[order[i]];
        // Strictly less, so two equal copies side by side do not pass for reordering.
        if (i && order[i] < order[i - 1]) outOfOrder = true;
    }
    // Only losses may reduce the number of distinct values; a message counted as duplicated must
    // not also be counted as lost.
    EXPECT_EQ(copies.size(), 200 - stats.lost);
    EXPECT_TRUE(outOfOrder);
    for (auto [value, n] : copies)
        EXPECT_LE(n, 2) << int(value);
}

TEST(DatagramFaults, DelayedDatagramsWaitForTheirTime) {
    FaultSettings f;
    f.seed = 3;
    f.maxDelayMs = 100;
    DatagramFaults faults;
    faults.Set(f);
    std::vector<OutgoingDatagram> out;
    for (uint8_t i = 0; i < 50; ++i)
        faults.Submit({1, 2}, {i}, 0, out);
    size_t atOnce = out.size();
    EXPECT_LT(atOnce, 50u);
    ASSERT_TRUE(faults.NextDue());
    // Half of the longest delay: some of the waiting datagrams must be due by now, but not all.
    faults.Due(50, out);
    EXPECT_GT(out.size(), atOnce);
    EXPECT_LT(out.size(), 50u);
    // The limit is inclusive: a datagram due at exactly 100 has to leave in this call.
    faults.Due(100, out);
    EXPECT_EQ(out.size(), 50u);
    EXPECT_FALSE(faults.NextDue());
}

class DatagramSession : public ::testing::Test {
  protected:
    // Both machines are built from this GUID, so it must be declared before them.
    Guid app = Guid::Random();
    Machine host{app, SocketUdpConnection()};
    Machine guest{app, SocketUdpConnection()};
    DPID server = 0, h = 0, g = 0;

    // Ends only when the host has seen G created, so each test starts with the host knowing all
    // three players.
    void SetUp() override {
        SessionDesc2 open = host.Host("Datagrams", 8);
        server = host.Player("S", DPPLAYER_SERVERPLAYER);
        h = host.Player("H");
        ASSERT_EQ(guest.Join(open.guidInstance), DP_OK);
        g = guest.Player("G");
        ASSERT_TRUE(host.WaitSystem(DPSYS_CREATEPLAYERORGROUP, g));
    }

    // Sends count numbered messages without a guarantee and collects what arrives, waiting for
    // exactly as many copies as the sender's injector let through.
    std::vector<uint32_t> Exchange(Machine& from, DPID sender, Machine& to, DPID receiver, uint32_t count) {
        FakeNetworkStats before = from.dp->DatagramStats();
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t m[8];
            le::Put32(m, 0xDA7A);
            le::Put32(m + 4, i);
            EXPECT_EQ(from.dp->Send(sender, receiver, 0, m, 8), DP_OK);
        }
        FakeNetworkStats after = from.dp->DatagramStats();
        // The counters run on from earlier exchanges, so only their differences count. With 200
        // sent, 50 lost and 30 duplicated, 180 copies must arrive.
        uint64_t expected = count - (after.lost - before.lost) + (after.duplicated - before.duplicated);
        std::vector<uint32_t> got;
        while (got.size() < expected) {
            std::optional<Got> m =
                to.WaitFor([&](const Got& x) { return x.from == sender; }, DPRECEIVE_TOPLAYER, receiver);
            // A copy that never comes ends the loop here, and the size check below then reports
            // the shortfall.
            if (!m) break;
            EXPECT_EQ(m->data.size(), 8u);
            EXPECT_EQ(le::Get32(m->data.data()), 0xDA7Au);
            got.push_back(le::Get32(m->data.data() + 4));
        }
        EXPECT_EQ(got.size(), expected);
        return got;
    }
};

TEST_F(DatagramSession, TheConnectionOffersNoGuarantee) {
    Caps caps;
    ASSERT_EQ(guest.dp->GetCaps(DPGETCAPS_GUARANTEED, caps), DP_OK);
    EXPECT_EQ(caps.flags & (DPCAPS_GUARANTEEDSUPPORTED | DPCAPS_GUARANTEEDOPTIMIZED), 0u);
    // Without faults every datagram arrives, each once.
    std::vector<uint32_t> got = Exchange(guest, g, host, h, 50);
    // Datagrams may arrive in any order. Once sorted, 50 values equal to their own index leave no
    // room for a gap or a repeat.
    std::sort(got.begin(), got.end());
    for (uint32_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], i);
}

TEST_F(DatagramSession, FaultsShowBothWays) {
    FaultSettings f;
    f.seed = 1234;
    f.lossPercent = 25;
    f.duplicatePercent = 15;
    f.reorderPercent = 30;
    f.maxDelayMs = 5;
    guest.dp->SetFaults(f);
    host.dp->SetFaults(f);
    struct Way {
        Machine* from;
        DPID sender;
        Machine* to;
        DPID receiver;
    };
    // The guest sends to the server player and the host to the guest's player, so each machine's
    // own injector is exercised once.
    for (Way w : {Way{&guest, g, &host, server}, Way{&host, h, &guest, g}}) {
        FakeNetworkStats before = w.from->dp->DatagramStats();
        std::vector<uint32_t> got = Exchange(*w.from, w.sender, *w.to, w.receiver, 200);
        FakeNetworkStats after = w.from->dp->DatagramStats();
        EXPECT_GT(after.lost - before.lost, 0u);
        EXPECT_GT(after.duplicated - before.duplicated, 0u);
        std::map<uint32_t, int> copies;
        bool outOfOrder = false;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_LT(got[i], 200u);
            ++copies[got[i]];
            if (i && got[i] < got[i - 1]) outOfOrder = true;
        }
        EXPECT_EQ(copies.size(), 200 - (after.lost - before.lost));
        EXPECT_TRUE(outOfOrder);
    }
}

TEST_F(DatagramSession, SystemMessagesPlayerDataAndGuaranteedSendsStayReliable) {
    FaultSettings all;
    // With every datagram lost, whatever still arrives must have travelled on the reliable path.
    all.lossPercent = 100;
    guest.dp->SetFaults(all);
    host.dp->SetFaults(all);
    const uint8_t lost[1] = {0};
    ASSERT_EQ(guest.dp->Send(g, h, 0, lost, 1), DP_OK);
    const std::vector<uint8_t> data = {1, 0, 0, 0};
    ASSERT_EQ(guest.dp->SetPlayerData(g, data.data(), 4, DPSET_GUARANTEED), DP_OK);
    ASSERT_TRUE(host.WaitSystem(DPSYS_SETPLAYERORGROUPDATA, g));
    const uint8_t kept[1] = {9};
    ASSERT_EQ(guest.dp->Send(g, h, DPSEND_GUARANTEED, kept, 1), DP_OK);
    // Takes the first message from G. Had the unguaranteed send got through, its 0 would be found
    // here instead of the 9.
    std::optional<Got> m = host.WaitFor([&](const Got& x) { return x.from == g; });
    ASSERT_TRUE(m);
    EXPECT_EQ(m->data, std::vector<uint8_t>{9}); // the unguaranteed one never came
    DPID g2 = guest.Player("G2");
    ASSERT_TRUE(host.WaitSystem(DPSYS_CREATEPLAYERORGROUP, g2));
    EXPECT_GE(guest.dp->DatagramStats().lost, 1u);
}

} // namespace
} // namespace dplay::test
