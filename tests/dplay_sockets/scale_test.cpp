// A full session: the host and fifteen guests, every player sending to all at once from its own
// thread while every machine receives on another. Over the stream each sender's messages arrive
// complete and in the order sent.
#include "tests/dplay_sockets/sockets_helpers.h"

#include <map>

#include "platform/win/byte_order.h"

namespace dplay::test {
namespace {

TEST(FullSession, SixteenMachinesSendToAllAtOnce) {
    constexpr int kGuests = 15;
    constexpr uint32_t kEach = 20;
    Guid app = Guid::Random();
    std::vector<std::unique_ptr<Machine>> machines;
    machines.push_back(std::make_unique<Machine>(app));
    SessionDesc2 open = machines[0]->Host("Sixteen", 17);
    DPID server = machines[0]->Player("S", DPPLAYER_SERVERPLAYER);
    std::vector<DPID> players = {machines[0]->Player("P0")};
    for (int i = 1; i <= kGuests; ++i) {
        machines.push_back(std::make_unique<Machine>(app));
        ASSERT_EQ(machines[i]->Join(open.guidInstance), DP_OK) << i;
        players.push_back(machines[i]->Player("P" + std::to_string(i)));
    }
    SessionDesc d;
    machines[0]->dp->GetSessionDesc(d);
    EXPECT_EQ(d.currentPlayers, 17u);
    // The session is full now.
    Machine late(app);
    SessionDesc2 join;
    join.guidInstance = open.guidInstance;
    ASSERT_TRUE(late.Find(open.guidInstance));
    EXPECT_EQ(late.dp->Open(join, DPOPEN_JOIN), DPERR_NONEWPLAYERS);

    // What each machine received, by sender: the sequence numbers in arrival order.
    std::vector<std::map<DPID, std::vector<uint32_t>>> got(machines.size());
    std::vector<std::thread> threads;
    for (size_t m = 0; m < machines.size(); ++m) {
        threads.emplace_back([&, m] {
            Machine& me = *machines[m];
            std::thread sender([&] {
                for (uint32_t k = 0; k < kEach; ++k) {
                    uint8_t msg[8];
                    le::Put32(msg, players[m]);
                    le::Put32(msg + 4, k);
                    EXPECT_EQ(me.dp->Send(players[m], DPID_ALLPLAYERS, DPSEND_GUARANTEED, msg, 8), DP_OK);
                }
            });
            // Every other player's messages, and on the host the server player's copies as well.
            size_t expected = kGuests * kEach + (m == 0 ? (kGuests + 1) * kEach : 0);
            size_t n = 0;
            while (n < expected) {
                std::optional<Got> g = me.WaitFor([](const Got& x) { return !x.IsSystem(); });
                if (!g) break;
                ++n;
                EXPECT_EQ(le::Get32(g->data.data()), g->from);
                if (g->to != server) got[m][g->from].push_back(le::Get32(g->data.data() + 4));
            }
            EXPECT_EQ(n, expected) << m;
            sender.join();
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (size_t m = 0; m < machines.size(); ++m) {
        EXPECT_EQ(got[m].size(), size_t(kGuests)) << m;
        for (auto& [from, seq] : got[m]) {
            EXPECT_NE(from, players[m]);
            ASSERT_EQ(seq.size(), kEach) << m << " from " << from;
            for (uint32_t k = 0; k < kEach; ++k)
                EXPECT_EQ(seq[k], k) << m << " from " << from;
        }
    }
}

} // namespace
} // namespace dplay::test
