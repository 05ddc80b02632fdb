// Host migration: when the hub of a session with DPSESSION_MIGRATEHOST goes, the oldest remaining
// machine becomes the hub, the others reconnect to it and the session goes on.
#include "tests/dplay_sockets/sockets_helpers.h"

namespace dplay::test {
namespace {

enum class Departure { kClose, kCrash };

// How the host goes, and whether the session runs on the datagram connection.
class HostMigration : public ::testing::TestWithParam<std::tuple<Departure, bool>> {
  protected:
    Guid app = Guid::Random();
    Connection connection = std::get<1>(GetParam()) ? SocketUdpConnection() : SocketTcpConnection();
};

TEST_P(HostMigration, TheOldestRemainingMachineTakesOverAndMessagesKeepFlowing) {
    Machine host(app, connection), a(app, connection), b(app, connection);
    SessionDesc2 open = host.Host("Migrating", 8, DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE);
    DPID server = host.Player("S", DPPLAYER_SERVERPLAYER);
    DPID h = host.Player("H");
    ASSERT_EQ(a.Join(open.guidInstance), DP_OK);
    DPID pa = a.Player("A");
    ASSERT_EQ(b.Join(open.guidInstance), DP_OK);
    DPID pb = b.Player("B");
    ASSERT_TRUE(a.WaitSystem(DPSYS_CREATEPLAYERORGROUP, pb));

    if (std::get<0>(GetParam()) == Departure::kClose)
        host.dp->Close();
    else
        host.dp->SimulateCrash();

    // A joined first: it is told that it hosts now; both see the host's players go.
    ASSERT_TRUE(a.WaitSystem(DPSYS_HOST, 0));
    for (Machine* m : {&a, &b}) {
        ASSERT_TRUE(m->WaitSystem(DPSYS_DESTROYPLAYERORGROUP, server));
        ASSERT_TRUE(m->WaitSystem(DPSYS_DESTROYPLAYERORGROUP, h));
    }
    EXPECT_TRUE(a.dp->IsHub());
    EXPECT_FALSE(b.dp->IsHub());
    for (const Got& g : b.skipped)
        EXPECT_FALSE(g.Is(DPSYS_HOST, 0));
    Caps caps;
    ASSERT_EQ(a.dp->GetCaps(0, caps), DP_OK);
    EXPECT_TRUE(caps.flags & DPCAPS_ISHOST);

    // The new host makes its server player, as the game does when told it hosts.
    DPID newServer = a.Player("S", DPPLAYER_SERVERPLAYER);
    EXPECT_EQ(newServer, DPID_SERVERPLAYER);
    ASSERT_TRUE(b.WaitSystem(DPSYS_CREATEPLAYERORGROUP, DPID_SERVERPLAYER));
    EXPECT_EQ(b.dp->CreatePlayer("x", nullptr, nullptr, 0, DPPLAYER_SERVERPLAYER, newServer),
              DPERR_INVALIDPARAMS);

    // B reaches the new server player and A's player; A reaches B.
    const uint8_t m1[2] = {0xB0, 1};
    ASSERT_EQ(b.dp->Send(pb, DPID_SERVERPLAYER, DPSEND_GUARANTEED, m1, 2), DP_OK);
    std::optional<Got> got =
        a.WaitFor([&](const Got& g) { return g.from == pb && g.to == DPID_SERVERPLAYER; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, (std::vector<uint8_t>{0xB0, 1}));
    ASSERT_EQ(a.dp->Send(pa, DPID_ALLPLAYERS, DPSEND_GUARANTEED, m1, 2), DP_OK);
    ASSERT_TRUE(b.WaitFor([&](const Got& g) { return g.from == pa && g.to == pb; }));
    // Without a guarantee too (on the datagram connection through the new hub's datagrams).
    const uint8_t m2[1] = {0xD6};
    ASSERT_EQ(b.dp->Send(pb, pa, 0, m2, 1), DP_OK);
    std::optional<Got> unguaranteed = a.WaitFor([&](const Got& g) { return g.from == pb && g.to == pa; });
    ASSERT_TRUE(unguaranteed);
    EXPECT_EQ(unguaranteed->data, (std::vector<uint8_t>{0xD6}));

    std::vector<DPID> onA, onB;
    a.dp->EnumPlayers(onA);
    b.dp->EnumPlayers(onB);
    EXPECT_EQ(onA, (std::vector<DPID>{pa, pb, DPID_SERVERPLAYER}));
    EXPECT_EQ(onB, onA);

    // New ids continue past every earlier one.
    DPID later = b.Player("B2");
    EXPECT_GT(later, std::max({h, pa, pb}));

    // The session can still be found, at the new host, and joined.
    Machine c(app, connection);
    ASSERT_EQ(c.Join(open.guidInstance), DP_OK);
    DPID pc = c.Player("C");
    ASSERT_TRUE(a.WaitSystem(DPSYS_CREATEPLAYERORGROUP, pc));
    ASSERT_TRUE(b.WaitSystem(DPSYS_CREATEPLAYERORGROUP, pc));
    SessionDesc d;
    ASSERT_EQ(c.dp->GetSessionDesc(d), DP_OK);
    EXPECT_EQ(d.sessionName, "Migrating");
    EXPECT_EQ(d.currentPlayers, 5u);
}

INSTANTIATE_TEST_SUITE_P(Departures, HostMigration,
                         ::testing::Combine(::testing::Values(Departure::kClose, Departure::kCrash),
                                            ::testing::Bool()));

TEST(HostMigrationAlone, TheLastMachineHostsItself) {
    Guid app = Guid::Random();
    Machine host(app), a(app);
    SessionDesc2 open = host.Host("Two", 8);
    host.Player("S", DPPLAYER_SERVERPLAYER);
    ASSERT_EQ(a.Join(open.guidInstance), DP_OK);
    DPID pa = a.Player("A");
    host.dp->SimulateCrash();
    ASSERT_TRUE(a.WaitSystem(DPSYS_HOST, 0));
    EXPECT_TRUE(a.dp->IsHub());
    std::vector<DPID> players;
    a.dp->EnumPlayers(players);
    EXPECT_EQ(players, std::vector<DPID>{pa});
}

TEST(HostMigrationGrace, AMachineThatNeverComesBackIsDroppedByTheNewHost) {
    Guid app = Guid::Random();
    SocketSettings quick = TestSettings();
    quick.rejoinGraceMs = 300;
    Machine host(app, SocketTcpConnection(), quick), a(app, SocketTcpConnection(), quick),
        b(app, SocketTcpConnection(), quick);
    SessionDesc2 open = host.Host("Grace", 8);
    host.Player("S", DPPLAYER_SERVERPLAYER);
    ASSERT_EQ(a.Join(open.guidInstance), DP_OK);
    a.Player("A");
    ASSERT_EQ(b.Join(open.guidInstance), DP_OK);
    DPID pb = b.Player("B");
    ASSERT_TRUE(a.WaitSystem(DPSYS_CREATEPLAYERORGROUP, pb));
    // Both go at once: B cannot reconnect, so A drops B's player when the grace has run out.
    b.dp->SimulateCrash();
    host.dp->SimulateCrash();
    ASSERT_TRUE(a.WaitSystem(DPSYS_HOST, 0));
    ASSERT_TRUE(a.WaitSystem(DPSYS_DESTROYPLAYERORGROUP, pb));
}

} // namespace
} // namespace dplay::test
