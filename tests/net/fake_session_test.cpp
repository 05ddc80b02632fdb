/*
 * Checks the session rules of FakeNetwork: who may create and speak for a player, who hears of it,
 * what follows when the host leaves, and how injected faults treat messages. Each test connects
 * machines to one network, creates players, sends, and then empties the receivers' queues.
 * Anything an earlier step left waiting counts in a later size, so the drains between steps
 * matter. Tests that inject delay advance the clock by hand before their final drain.
 */
#include <gtest/gtest.h>

#include "net_test_support.h"
#include "platform/dplay/fake_session.h"
#include "platform/dplay/system_message.h"

using namespace dplay;

namespace {

struct Got {
    DPID from = 0, to = 0;
    std::vector<uint8_t> data;
};

// Calls Receive until it returns anything but DP_OK, so an empty queue and an error both end the
// loop. A message larger than the 4096-byte buffer would stop it too.
std::vector<Got> DrainAll(Session& s, uint32_t flags = DPRECEIVE_ALL, DPID toPlayer = 0) {
    std::vector<Got> out;
    for (;;) {
        uint8_t buf[4096];
        // Receive takes the buffer's capacity in size and writes the message's length back, so it
        // must be set again on each pass.
        uint32_t size = sizeof buf;
        Got g;
        // With DPRECEIVE_TOPLAYER this value goes in as the player whose messages are wanted.
        g.to = toPlayer;
        if (s.Receive(g.from, g.to, flags, buf, size) != DP_OK) break;
        g.data.assign(buf, buf + size);
        out.push_back(g);
    }
    return out;
}

} // namespace

TEST(FakeSession, PlayersBroadcastAndSystemMessages) {
    nettest::ClockScope clock;
    FakeNetwork net({0, "Game", 8});
    auto host = net.Connect();
    auto guest = net.Connect();
    DPID hostPlayer, server, guestPlayer;
    ASSERT_EQ(host->CreatePlayer("Anna", {}, nullptr, 0, 0, hostPlayer), DP_OK);
    ASSERT_EQ(host->CreatePlayer("Server", {}, nullptr, 0, DPPLAYER_SERVERPLAYER, server), DP_OK);
    EXPECT_EQ(server, DPID_SERVERPLAYER);
    // Only the host has a server player.
    DPID other;
    EXPECT_LT(guest->CreatePlayer("x", {}, nullptr, 0, DPPLAYER_SERVERPLAYER, other), 0);
    int woken = 0;
    ASSERT_EQ(guest->CreatePlayer(
                  "Ben", [&] { ++woken; }, "\x01\x02", 2, 0, guestPlayer),
              DP_OK);

    Caps caps;
    ASSERT_EQ(host->GetCaps(DPGETCAPS_GUARANTEED, caps), DP_OK);
    EXPECT_TRUE(caps.flags & DPCAPS_ISHOST);
    EXPECT_FALSE(caps.flags & DPCAPS_GUARANTEEDSUPPORTED);
    ASSERT_EQ(guest->GetCaps(0, caps), DP_OK);
    EXPECT_FALSE(caps.flags & DPCAPS_ISHOST);

    // Every connected machine hears of the players made on the others.
    EXPECT_EQ(DrainAll(*guest).size(), 2u);
    auto hostSys = DrainAll(*host);
    ASSERT_EQ(hostSys.size(), 1u);
    EXPECT_EQ(hostSys[0].from, DPID_SYSMSG);
    auto sm = DecodeSystemMessage(hostSys[0].data);
    ASSERT_TRUE(sm);
    EXPECT_EQ(sm->type, DPSYS_CREATEPLAYERORGROUP);
    EXPECT_EQ(sm->id, guestPlayer);

    // A broadcast from the server player reaches every other player, each copy addressed to
    // its receiver.
    uint8_t msg[4] = {8, 0, 0, 0};
    ASSERT_EQ(host->Send(server, DPID_ALLPLAYERS, 0, msg, 4), DP_OK);
    auto atHost = DrainAll(*host);
    // Two of the three players get a copy: hostPlayer on the sender's own machine and guestPlayer
    // on the other. The sender gets none.
    ASSERT_EQ(atHost.size(), 1u);
    EXPECT_EQ(atHost[0].from, server);
    EXPECT_EQ(atHost[0].to, hostPlayer);
    auto atGuest = DrainAll(*guest);
    ASSERT_EQ(atGuest.size(), 1u);
    EXPECT_EQ(atGuest[0].to, guestPlayer);
    EXPECT_GE(woken, 1);
    // Nobody sends as another machine's player.
    EXPECT_EQ(guest->Send(hostPlayer, server, 0, msg, 4), DPERR_INVALIDPLAYER);

    // Receiving for one player leaves the others' messages waiting.
    host->Send(hostPlayer, server, 0, msg, 4);
    guest->Send(guestPlayer, hostPlayer, 0, msg, 4);
    // The host now holds one message for server and one for hostPlayer; this drain takes the first
    // and the next one finds the other.
    EXPECT_EQ(DrainAll(*host, DPRECEIVE_TOPLAYER, server).size(), 1u);
    auto rest = DrainAll(*host);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].to, hostPlayer);

    // Too small a buffer: the message stays and its size is told.
    host->Send(hostPlayer, guestPlayer, 0, msg, 4);
    uint8_t small[2];
    uint32_t size = 2;
    DPID f, t;
    EXPECT_EQ(guest->Receive(f, t, DPRECEIVE_ALL, small, size), DPERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(DrainAll(*guest).size(), 1u);

    std::vector<uint8_t> data;
    ASSERT_EQ(host->GetPlayerData(guestPlayer, data), DP_OK);
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2}));
    std::string name;
    ASSERT_EQ(host->GetPlayerName(guestPlayer, name), DP_OK);
    EXPECT_EQ(name, "Ben");
}

TEST(FakeSession, HostMigrationAndSessionLoss) {
    nettest::ClockScope clock;
    FakeNetwork net;
    auto a = net.Connect();
    auto b = net.Connect();
    auto c = net.Connect();
    DPID pa, pb, pc, server;
    a->CreatePlayer("a", {}, nullptr, 0, 0, pa);
    a->CreatePlayer("s", {}, nullptr, 0, DPPLAYER_SERVERPLAYER, server);
    b->CreatePlayer("b", {}, nullptr, 0, 0, pb);
    c->CreatePlayer("c", {}, nullptr, 0, 0, pc);
    DrainAll(*b);
    DrainAll(*c);

    net.Disconnect(*a, true);
    // The oldest remaining machine becomes the host; everybody hears both players leave.
    auto atB = DrainAll(*b);
    std::vector<uint32_t> types;
    for (auto& g : atB)
        types.push_back(DecodeSystemMessage(g.data)->type);
    // One message for each of a's two players, then the host notice. Machine c does not become
    // host, so it gets only the first two.
    EXPECT_EQ(types,
              (std::vector<uint32_t>{DPSYS_DESTROYPLAYERORGROUP, DPSYS_DESTROYPLAYERORGROUP, DPSYS_HOST}));
    EXPECT_EQ(DrainAll(*c).size(), 2u);
    auto atA = DrainAll(*a);
    // Machine a was not drained although b and c created players after it connected, so a count of
    // 1 means the loss notice is all that its queue still holds.
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_EQ(DecodeSystemMessage(atA[0].data)->type, DPSYS_SESSIONLOST);
    uint8_t msg[4] = {7, 0, 0, 0};
    EXPECT_EQ(a->Send(pa, pb, 0, msg, 4), DPERR_SESSIONLOST);
    // The new host makes its own server player, again DPID 1.
    DPID newServer;
    ASSERT_EQ(b->CreatePlayer("s", {}, nullptr, 0, DPPLAYER_SERVERPLAYER, newServer), DP_OK);
    EXPECT_EQ(newServer, DPID_SERVERPLAYER);
    std::vector<DPID> players;
    b->EnumPlayers(players);
    // The server player comes last although its id is 1, so the list follows the order of creation
    // and not the ids.
    EXPECT_EQ(players, (std::vector<DPID>{pb, pc, DPID_SERVERPLAYER}));
}

TEST(FakeSession, FaultInjectorIsSeededAndSparesOwnMachine) {
    nettest::ClockScope clock;
    // Builds a fresh network on each call, so no queue or player carries over and runs can be
    // compared by their seed.
    auto run = [&](uint32_t seed) {
        FakeNetwork net({}, {seed, 30, 20, 30, 40});
        auto a = net.Connect();
        auto b = net.Connect();
        DPID pa, server, pb;
        a->CreatePlayer("a", {}, nullptr, 0, 0, pa);
        a->CreatePlayer("s", {}, nullptr, 0, DPPLAYER_SERVERPLAYER, server);
        b->CreatePlayer("b", {}, nullptr, 0, 0, pb);
        // Clears the notice about b's player, since the count of 200 below must cover only the
        // messages sent to server.
        DrainAll(*a);
        for (uint8_t i = 0; i < 200; ++i) {
            uint8_t m[4] = {i, 0, 0, 0};
            a->Send(pa, pb, 0, m, 4);
            a->Send(pa, server, 0, m, 4);
        }
        // The last fault setting is the delay, here 40, so after 41 no copy is still held back.
        clock.clock.Advance(41);
        std::vector<uint8_t> order;
        for (auto& g : DrainAll(*b))
            order.push_back(g.data[0]);
        // Between players of one machine nothing is lost or reordered.
        auto own = DrainAll(*a);
        EXPECT_EQ(own.size(), 200u);
        for (size_t i = 0; i < own.size(); ++i)
            EXPECT_EQ(own[i].data[0], uint8_t(i));
        FakeNetworkStats st = net.Stats();
        EXPECT_GT(st.lost, 0u);
        EXPECT_GT(st.duplicated, 0u);
        EXPECT_GT(st.reordered, 0u);
        return order;
    };
    auto first = run(7);
    EXPECT_EQ(first, run(7));
    EXPECT_NE(first, run(8));
    EXPECT_LT(first.size(), 200u + 60u);
    EXPECT_FALSE(std::is_sorted(first.begin(), first.end()));
}

TEST(FakeSession, DelayHoldsCopiesUntilDue) {
    nettest::ClockScope clock;
    FakeNetwork net({}, {3, 0, 0, 0, 100});
    auto a = net.Connect();
    auto b = net.Connect();
    DPID pa, pb;
    a->CreatePlayer("a", {}, nullptr, 0, 0, pa);
    b->CreatePlayer("b", {}, nullptr, 0, 0, pb);
    DrainAll(*a);
    DrainAll(*b);
    uint8_t m[4] = {1, 0, 0, 0};
    for (int i = 0; i < 20; ++i)
        a->Send(pa, pb, 0, m, 4);
    size_t early = DrainAll(*b).size();
    // Some copies may be due at once, so the test asks only that at least one of the 20 is still
    // held.
    EXPECT_LT(early, 20u);
    clock.clock.Advance(100);
    // With the other fault settings at 0, the two drains must add up to exactly the 20 messages
    // sent.
    EXPECT_EQ(early + DrainAll(*b).size(), 20u);
    EXPECT_EQ(net.PendingCopies(), 0u);
}
