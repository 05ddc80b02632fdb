// Sessions over the sockets providers, several DirectPlay objects in one process on 127.0.0.1:
// finding and joining, sender stamping, fan-out, replication, the receive buffer, refused joins,
// departures and a lost hub.
#include "tests/dplay_sockets/sockets_helpers.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/dplay/wire.h"
#include "platform/win/byte_order.h"

namespace dplay::test {
namespace {

// Wraps a braced list in a call, so that it can stand inside a test macro: the preprocessor splits
// macro arguments at commas between braces, but not at those between the call's parentheses.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) {
    return b;
}

class SocketSessions : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so the application GUID is drawn anew
    // each time. The machines of one test share it, and searches that filter on it leave out
    // sessions of other applications.
    Guid app = Guid::Random();
};

// Walks through the normal course of a session: host, search, join, create a player, then compare
// what both machines know. The later checks use the three players made here, so their order of
// creation matters to the lists and counts below.
TEST_F(SocketSessions, AGuestFindsJoinsAndMeetsThePlayers) {
    Machine host(app), guest(app);
    SessionDesc2 open = host.Host("Evening", 8);
    DPID server = host.Player("OstrelQuilfenServerPlayer", DPPLAYER_SERVERPLAYER);
    EXPECT_EQ(server, DPID_SERVERPLAYER);
    std::vector<uint8_t> hostData = Bytes({1, 2, 3, 4});
    DPID h = 0;
    ASSERT_EQ(host.dp->CreatePlayer("Hana", host.arrivals.Notify(), hostData.data(), 4, 0, h), DP_OK);
    EXPECT_GE(h, 2u);

    std::optional<SessionDesc2> found = guest.Find(open.guidInstance, DPENUMSESSIONS_AVAILABLE);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->sessionName, "Evening");
    EXPECT_EQ(found->maxPlayers, 8u);
    // The server player counts towards the total like an ordinary one: it and Hana make 2 of the 8
    // places. Gil makes it 3 in the check at the end of the test.
    EXPECT_EQ(found->currentPlayers, 2u);
    EXPECT_EQ(found->guidApplication, app);
    EXPECT_EQ(found->flags, DPSESSION_MIGRATEHOST);

    ASSERT_EQ(guest.Join(open.guidInstance), DP_OK);
    DPID g = guest.Player("Gil");
    EXPECT_NE(g, h);
    EXPECT_GE(g, 2u);
    DPID refused = 0;
    EXPECT_EQ(guest.dp->CreatePlayer("x", nullptr, nullptr, 0, DPPLAYER_SERVERPLAYER, refused),
              DPERR_INVALIDPARAMS);

    // Gil's creation reaches the host over a socket. Without this wait the host's list could be
    // read before he is in it, and the comparison would fail now and then.
    ASSERT_TRUE(host.WaitSystem(DPSYS_CREATEPLAYERORGROUP, g));
    std::vector<DPID> onHost, onGuest;
    host.dp->EnumPlayers(onHost);
    guest.dp->EnumPlayers(onGuest);
    // Vectors are compared, not sets, so both machines must list the same players in the same
    // order: the server player, then Hana, then Gil.
    EXPECT_EQ(onHost, (std::vector<DPID>{server, h, g}));
    EXPECT_EQ(onGuest, onHost);

    std::string name;
    std::vector<uint8_t> data;
    ASSERT_EQ(guest.dp->GetPlayerName(h, name), DP_OK);
    EXPECT_EQ(name, "Hana");
    ASSERT_EQ(guest.dp->GetPlayerData(h, data), DP_OK);
    EXPECT_EQ(data, hostData);
    ASSERT_EQ(host.dp->GetPlayerName(g, name), DP_OK);
    EXPECT_EQ(name, "Gil");

    struct FlagCase {
        Machine* m;
        DPID id;
        uint32_t flags;
    };
    // The local flag depends on who asks. The server player shows it on the host but not on the
    // guest, and Gil the other way round, which leaves him with no flags at all on the host.
    for (const FlagCase& c :
         {FlagCase{&guest, server, DPPLAYER_SERVERPLAYER}, FlagCase{&guest, g, DPPLAYER_LOCAL},
          FlagCase{&host, server, DPPLAYER_SERVERPLAYER | DPPLAYER_LOCAL}, FlagCase{&host, g, 0}}) {
        // Starts at a value other than 0, so that the case expecting 0 fails if the call reports
        // success without writing the flags.
        uint32_t f = 99;
        ASSERT_EQ(c.m->dp->GetPlayerFlags(c.id, f), DP_OK);
        EXPECT_EQ(f, c.flags) << c.id;
    }
    uint32_t f;
    EXPECT_EQ(guest.dp->GetPlayerFlags(0x4242, f), DPERR_INVALIDPLAYER);

    Caps caps;
    ASSERT_EQ(host.dp->GetCaps(DPGETCAPS_GUARANTEED, caps), DP_OK);
    // The whole flag word is compared, so an extra capability fails too. The same query on the
    // guest must differ by the host flag alone.
    EXPECT_EQ(caps.flags, DPCAPS_ISHOST | DPCAPS_GUARANTEEDSUPPORTED);
    EXPECT_EQ(caps.maxBufferSize, kMaxMessageSize);
    ASSERT_EQ(guest.dp->GetCaps(DPGETCAPS_GUARANTEED, caps), DP_OK);
    EXPECT_EQ(caps.flags, DPCAPS_GUARANTEEDSUPPORTED);
    PlayerCaps pc;
    ASSERT_EQ(guest.dp->GetPlayerCaps(h, 0, pc), DP_OK);
    EXPECT_EQ(pc.hundredBaud, 0u);
    EXPECT_EQ(guest.dp->GetPlayerCaps(0x4242, 0, pc), DPERR_INVALIDPLAYER);

    SessionDesc2 seen;
    ASSERT_EQ(guest.dp->GetSessionDesc2(seen), DP_OK);
    EXPECT_EQ(seen.guidInstance, open.guidInstance);
    EXPECT_EQ(seen.currentPlayers, 3u);
}

// With a timeout of 0 an asynchronous call hands over what has been found so far, so a first call
// may well list nothing. The test repeats the call until the session shows up or the guard time
// has passed, and keeps the background search running in between.
TEST_F(SocketSessions, AnAsynchronousSearchListsWhatItHasFound) {
    Machine host(app), seeker(app);
    SessionDesc2 open = host.Host("Async", 4);
    SessionDesc2 filter;
    filter.guidApplication = app;
    auto until = std::chrono::steady_clock::now() + kGuard;
    bool listed = false;
    int timedOutCalls = 0;
    while (!listed && std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(seeker.dp->EnumSessions(
                      filter, 0,
                      [&](const SessionDesc2* d, uint32_t&, uint32_t fl) {
                          // A null description marks the end of the list and must be handled
                          // before the pointer is read. Returning false ends the enumeration
                          // instead of asking for more; the flag is counted so that the test can
                          // tell that the end was reported as a timeout.
                          if (!d) {
                              timedOutCalls += (fl & DPESC_TIMEDOUT) ? 1 : 0;
                              return false;
                          }
                          // The flag is only ever raised: a different session listed after the
                          // right one must not clear it.
                          listed = listed || d->guidInstance == open.guidInstance;
                          return true;
                      },
                      DPENUMSESSIONS_ASYNC | DPENUMSESSIONS_AVAILABLE),
                  DP_OK);
        if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(20)); // between polls of the list
    }
    EXPECT_TRUE(listed);
    EXPECT_GE(timedOutCalls, 1);
    // Ends the search that the asynchronous calls above left running. There is nothing to list, so
    // the callback may be null.
    EXPECT_EQ(seeker.dp->EnumSessions(filter, 0, nullptr, DPENUMSESSIONS_STOPASYNC), DP_OK);
}

TEST_F(SocketSessions, IdsAreNeverReusedWithinASession) {
    Machine host(app), guest(app);
    SessionDesc2 open = host.Host("Ids", 16);
    host.Player("S", DPPLAYER_SERVERPLAYER);
    ASSERT_EQ(guest.Join(open.guidInstance), DP_OK);
    std::set<DPID> ids;
    // Every round creates one player on each machine and destroys both again, so from the second
    // round on there are freed ids that a reusing allocator could hand out. The set refuses a
    // duplicate, which makes second false; ten different ids must come out.
    for (int i = 0; i < 5; ++i) {
        DPID a = guest.Player("g" + std::to_string(i));
        DPID b = host.Player("h" + std::to_string(i));
        EXPECT_TRUE(ids.insert(a).second);
        EXPECT_TRUE(ids.insert(b).second);
        ASSERT_EQ(guest.dp->DestroyPlayer(a), DP_OK);
        ASSERT_EQ(host.dp->DestroyPlayer(b), DP_OK);
        // The host must have heard of the guest's destruction before the next round starts.
        // Otherwise its id might still be taken there, and a missing repeat would prove nothing.
        ASSERT_TRUE(host.WaitSystem(DPSYS_DESTROYPLAYERORGROUP, a));
    }
    // The set is sorted, so its first element is the smallest id: ordinary players start at 2,
    // just above the server player.
    EXPECT_EQ(*ids.begin(), 2u);
    EXPECT_EQ(host.dp->DestroyPlayer(DPID_SERVERPLAYER + 100), DPERR_INVALIDPLAYER);
}

TEST_F(SocketSessions, MessagesFanOutStampedWithTheTrueSender) {
    Machine host(app), a(app), b(app);
    SessionDesc2 open = host.Host("Fan", 8);
    DPID server = host.Player("S", DPPLAYER_SERVERPLAYER);
    DPID h = host.Player("H");
    ASSERT_EQ(a.Join(open.guidInstance), DP_OK);
    DPID pa = a.Player("A");
    ASSERT_EQ(b.Join(open.guidInstance), DP_OK);
    DPID pb = b.Player("B");
    // A must know B's player before the refusals are checked. An unknown id gives the same error
    // code, so without this wait the first refusal below could come from A not having heard of pb
    // rather than from pb belonging to another machine.
    ASSERT_TRUE(a.WaitSystem(DPSYS_CREATEPLAYERORGROUP, pb));

    // Nobody sends as another: not through the object, not as the server player.
    const uint8_t m[2] = {0x11, 0x22};
    EXPECT_EQ(a.dp->Send(pb, DPID_ALLPLAYERS, 0, m, 2), DPERR_INVALIDPLAYER);
    EXPECT_EQ(a.dp->Send(server, h, 0, m, 2), DPERR_INVALIDPLAYER);
    EXPECT_EQ(a.dp->Send(pa, 0x7777, 0, m, 2), DPERR_INVALIDPLAYER);

    ASSERT_EQ(a.dp->Send(pa, DPID_ALLPLAYERS, DPSEND_GUARANTEED, m, 2), DP_OK);
    auto fromA = [&](const Got& g) { return g.from == pa; };
    struct Expect {
        Machine* machine;
        DPID player;
    };
    std::multiset<DPID> reached;
    // A message to all players arrives as one copy for each receiving player, not for each
    // machine: the host takes two, one for the server player and one for H, and B takes one.
    // Receiving by player keeps the host's two copies apart.
    for (Expect e : {Expect{&host, server}, Expect{&host, h}, Expect{&b, pb}}) {
        std::optional<Got> got = e.machine->WaitFor(fromA, DPRECEIVE_TOPLAYER, e.player);
        ASSERT_TRUE(got) << e.player;
        EXPECT_EQ(got->to, e.player);
        EXPECT_EQ(got->data, Bytes({0x11, 0x22}));
        reached.insert(got->to);
    }
    EXPECT_EQ(reached, (std::multiset<DPID>{server, h, pb}));

    // To one player only: the server player hears it, the host's own player does not.
    const uint8_t one[1] = {0x33};
    ASSERT_EQ(b.dp->Send(pb, DPID_SERVERPLAYER, DPSEND_GUARANTEED, one, 1), DP_OK);
    ASSERT_EQ(b.dp->Send(pb, pa, DPSEND_GUARANTEED, one, 1), DP_OK);
    // The filter looks at the sender alone, so a copy wrongly addressed to H could be picked up
    // here as well; the check of the recipient that follows is what tells them apart.
    std::optional<Got> toServer = host.WaitFor([&](const Got& g) { return g.from == pb; });
    ASSERT_TRUE(toServer);
    EXPECT_EQ(toServer->to, DPID_SERVERPLAYER);
    std::optional<Got> toA = a.WaitFor([&](const Got& g) { return g.from == pb; });
    ASSERT_TRUE(toA);
    EXPECT_EQ(toA->to, pa);
    // A sent to all but itself: nothing from A ever reached A.
    for (const Got& g : a.skipped)
        EXPECT_NE(g.from, pa);
    uint8_t buf[16];
    DPID from, to = pa;
    // Size carries the capacity of the buffer into the call, and to names the player whose queue
    // is read. B's message to that player was taken above, so a copy of A's own broadcast would be
    // what is left to find.
    uint32_t size = sizeof buf;
    EXPECT_EQ(a.dp->Receive(from, to, DPRECEIVE_TOPLAYER, buf, size), DPERR_NOMESSAGES);
}

// A hand-written client joins properly, creates a player and then sends a frame that names another
// machine's player as its sender. The host must drop that frame, close the connection and remove
// the client's player, while the player whose name was used stays in the session.
TEST_F(SocketSessions, AForgedSenderIsDroppedAndItsMachineDisconnected) {
    Machine host(app), a(app);
    SessionDesc2 open = host.Host("Forge", 8);
    DPID server = host.Player("S", DPPLAYER_SERVERPLAYER);
    ASSERT_EQ(a.Join(open.guidInstance), DP_OK);
    DPID pa = a.Player("A");
    ASSERT_TRUE(host.WaitSystem(DPSYS_CREATEPLAYERORGROUP, pa));

    RawClient raw(host.dp->ListenPort());
    ASSERT_TRUE(raw.Connected());
    raw.Write(wire::Join(open.guidInstance, 0, 1, 1));
    raw.Write(wire::CreatePlayer(1, 0, "Mallory", {}));
    // The id is not known in advance, so the message is compared with its own id and a creation of
    // any player matches. This relies on the wait for pa above having taken that creation already;
    // the next one is the raw client's.
    std::optional<Got> joined =
        host.WaitFor([](const Got& g) { return g.Is(DPSYS_CREATEPLAYERORGROUP, g.System().id); });
    ASSERT_TRUE(joined);
    DPID mallory = joined->System().id;
    const std::vector<uint8_t> forged = {0xBA, 0xD0};
    raw.Write(wire::Send(pa, server, DPSEND_GUARANTEED, forged));
    EXPECT_TRUE(raw.ClosedByPeer());
    // Waiting for both the closed connection and the removed player makes sure that the host has
    // dealt with the forged frame before the honest message is sent. Had the frame been queued, it
    // would then be first in line with its bytes BA D0.
    ASSERT_TRUE(host.WaitSystem(DPSYS_DESTROYPLAYERORGROUP, mallory));

    // The honest player's next message is the first the server player ever gets from him.
    const uint8_t marker[1] = {0x01};
    ASSERT_EQ(a.dp->Send(pa, server, DPSEND_GUARANTEED, marker, 1), DP_OK);
    std::optional<Got> first = host.WaitFor([&](const Got& g) { return g.from == pa; });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data, Bytes({0x01}));
    std::vector<DPID> players;
    host.dp->EnumPlayers(players);
    EXPECT_EQ(players, (std::vector<DPID>{server, pa}));
}

TEST_F(SocketSessions, PlayerDataAndTheSessionDescriptionReachEveryone) {
    Machine host(app), a(app), b(app);
    SessionDesc2 open = host.Host("Before", 8, DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE);
    DPID server = host.Player("S", DPPLAYER_SERVERPLAYER);
    ASSERT_EQ(a.Join(open.guidInstance), DP_OK);
    DPID pa = a.Player("A");
    ASSERT_EQ(b.Join(open.guidInstance), DP_OK);
    DPID pb = b.Player("B");
    ASSERT_TRUE(a.WaitSystem(DPSYS_CREATEPLAYERORGROUP, pb));

    const std::vector<uint8_t> phase = {6, 0, 0, 0, 9, 9, 9, 9, 0, 0, 0, 0, 1, 2, 3, 4};
    ASSERT_EQ(a.dp->SetPlayerData(pa, phase.data(), 16, DPSET_GUARANTEED), DP_OK);
    // A already knows pb from the wait above, so this refusal is about ownership: a machine may
    // set the data of its own player, not that of a player on another machine.
    EXPECT_EQ(a.dp->SetPlayerData(pb, phase.data(), 16, DPSET_GUARANTEED), DPERR_INVALIDPLAYER);
    // The notice is awaited first, and the data is read afterwards through the ordinary query, so
    // the test covers both the message and the copy each machine keeps.
    for (Machine* m : {&host, &b}) {
        ASSERT_TRUE(m->WaitSystem(DPSYS_SETPLAYERORGROUPDATA, pa));
        std::vector<uint8_t> d;
        ASSERT_EQ(m->dp->GetPlayerData(pa, d), DP_OK);
        EXPECT_EQ(d, phase);
    }
    std::vector<uint8_t> own;
    a.dp->GetPlayerData(pa, own);
    EXPECT_EQ(own, phase);
    const std::vector<uint8_t> serverData = {4, 0, 0, 0};
    ASSERT_EQ(host.dp->SetPlayerData(server, serverData.data(), 4, DPSET_GUARANTEED), DP_OK);
    ASSERT_TRUE(b.WaitSystem(DPSYS_SETPLAYERORGROUPDATA, server));

    SessionDesc d;
    // The description is set as a whole, so the current one is read, changed and written back.
    // Starting from an empty one would lose the migration and keep-alive flags, which are checked
    // below together with the new one.
    ASSERT_EQ(host.dp->GetSessionDesc(d), DP_OK);
    d.sessionName = "After";
    d.flags |= DPSESSION_JOINDISABLED;
    d.user[0] = 2;
    d.user[2] = 0xC3;
    ASSERT_EQ(host.dp->SetSessionDesc(d), DP_OK);
    EXPECT_EQ(a.dp->SetSessionDesc(d), DPERR_GENERIC);
    // What the host says after the description arrives after it: a message marks the point.
    const uint8_t mark[1] = {7};
    ASSERT_EQ(host.dp->Send(server, DPID_ALLPLAYERS, DPSEND_GUARANTEED, mark, 1), DP_OK);
    for (Machine* m : {&a, &b}) {
        ASSERT_TRUE(m->WaitFor([&](const Got& g) { return g.from == server; }));
        SessionDesc seen;
        ASSERT_EQ(m->dp->GetSessionDesc(seen), DP_OK);
        EXPECT_EQ(seen.sessionName, "After");
        EXPECT_EQ(seen.flags, DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE | DPSESSION_JOINDISABLED);
        EXPECT_EQ(seen.user[0], 2u);
        EXPECT_EQ(seen.user[2], 0xC3u);
        EXPECT_EQ(seen.currentPlayers, 3u);
    }
    // A player leaving is counted off everywhere.
    ASSERT_EQ(b.dp->Close(), DP_OK);
    ASSERT_TRUE(a.WaitSystem(DPSYS_DESTROYPLAYERORGROUP, pb));
    ASSERT_TRUE(host.WaitSystem(DPSYS_DESTROYPLAYERORGROUP, pb));
    SessionDesc after;
    a.dp->GetSessionDesc(after);
    // Three players less B's leaves the server player and A's. Both notices are awaited first,
    // because the count on A changes when the news arrives, not when B closes.
    EXPECT_EQ(after.currentPlayers, 2u);
}

TEST_F(SocketSessions, AMessageTooLargeForTheBufferStaysQueued) {
    Machine host(app), guest(app);
    SessionDesc2 open = host.Host("Buffers", 8);
    DPID server = host.Player("S", DPPLAYER_SERVERPLAYER);
    DPID h = host.Player("H");
    ASSERT_EQ(guest.Join(open.guidInstance), DP_OK);
    DPID g = guest.Player("G");
    ASSERT_TRUE(host.WaitSystem(DPSYS_CREATEPLAYERORGROUP, g));

    std::vector<uint8_t> big(kMaxMessageSize);
    // Since 7 and 256 have no common factor, the pattern repeats only after 256 bytes: index 37
    // gives 259, stored as 3. Bytes lost or shifted by less than that in a message of full length
    // show up in the comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    std::vector<uint8_t> tooBig(kMaxMessageSize + 1);
    EXPECT_EQ(guest.dp->Send(g, h, DPSEND_GUARANTEED, tooBig.data(), uint32_t(tooBig.size())),
              DPERR_INVALIDPARAMS);
    ASSERT_EQ(guest.dp->Send(g, h, DPSEND_GUARANTEED, big.data(), uint32_t(big.size())), DP_OK);
    const uint8_t small[3] = {1, 2, 3};
    ASSERT_EQ(guest.dp->Send(g, server, DPSEND_GUARANTEED, small, 3), DP_OK);
    // Wait until both are in: the second one is behind the first on the same stream.
    ASSERT_TRUE(host.WaitFor([&](const Got& m) { return m.from == g && m.to == server; }, DPRECEIVE_TOPLAYER,
                             server));

    std::vector<uint8_t> buf(kMaxMessageSize);
    struct Case {
        uint32_t size;
        HRESULT hr;
        uint32_t sizeAfter;
    };
    // The cases run in order against the same queued message. Size goes in as the capacity and
    // comes out as the length of the message, so a capacity of 100 comes back as kMaxMessageSize
    // with an error. The three failures must leave the message in place, or the fourth call would
    // have nothing to return.
    for (Case c :
         {Case{0, DPERR_BUFFERTOOSMALL, kMaxMessageSize}, Case{100, DPERR_BUFFERTOOSMALL, kMaxMessageSize},
          Case{kMaxMessageSize - 1, DPERR_BUFFERTOOSMALL, kMaxMessageSize},
          Case{kMaxMessageSize, DP_OK, kMaxMessageSize}}) {
        DPID from = 0, to = h;
        uint32_t size = c.size;
        EXPECT_EQ(host.dp->Receive(from, to, DPRECEIVE_TOPLAYER, buf.data(), size), c.hr) << c.size;
        EXPECT_EQ(size, c.sizeAfter) << c.size;
        if (c.hr == DP_OK) {
            EXPECT_EQ(from, g);
            EXPECT_EQ(buf, big);
        }
    }
    DPID from = 0, to = h;
    uint32_t size = uint32_t(buf.size());
    // The successful call took the message out of the queue, so the same request now finds nothing
    // for H.
    EXPECT_EQ(host.dp->Receive(from, to, DPRECEIVE_TOPLAYER, buf.data(), size), DPERR_NOMESSAGES);
}

TEST_F(SocketSessions, JoiningIsRefusedWhereTheSessionSaysSo) {
    Machine disabled(app), full(app), gone(app), guest(app);
    SessionDesc2 d = disabled.Host("Disabled", 8, DPSESSION_MIGRATEHOST | DPSESSION_JOINDISABLED);
    SessionDesc2 f = full.Host("Full", 2);
    full.Player("S", DPPLAYER_SERVERPLAYER);
    full.Player("Only");
    SessionDesc2 g = gone.Host("Gone", 8);
    // All three sessions are found while they still run, and one is closed afterwards. An instance
    // that was not found before is refused with DPERR_NOSESSIONS, as the last case shows, so
    // without these searches the disabled and full cases could not give their own error.
    ASSERT_TRUE(guest.Find(d.guidInstance));
    ASSERT_TRUE(guest.Find(f.guidInstance));
    ASSERT_TRUE(guest.Find(g.guidInstance));
    gone.dp->Close();

    // The available-only search leaves out the disabled and the full one.
    SessionDesc2 filter;
    filter.guidApplication = app;
    std::set<std::string> available;
    guest.dp->EnumSessions(
        filter, 300,
        [&](const SessionDesc2* s, uint32_t&, uint32_t) {
            if (s) available.insert(s->sessionName);
            return s != nullptr;
        },
        DPENUMSESSIONS_AVAILABLE);
    EXPECT_FALSE(available.count("Disabled"));
    EXPECT_FALSE(available.count("Full"));

    struct Case {
        const char* what;
        Guid instance;
        HRESULT expected;
    };
    for (const Case& c :
         {Case{"join disabled", d.guidInstance, DPERR_NONEWPLAYERS},
          Case{"full", f.guidInstance, DPERR_NONEWPLAYERS}, Case{"gone", g.guidInstance, DPERR_NOSESSIONS},
          Case{"never found", Guid::Random(), DPERR_NOSESSIONS}}) {
        SessionDesc2 join;
        join.guidInstance = c.instance;
        EXPECT_EQ(guest.dp->Open(join, DPOPEN_JOIN), c.expected) << c.what;
        Caps caps;
        // A refused join must leave the object without a session rather than half joined. The next
        // case reuses the same object, and so does the successful join further down.
        EXPECT_EQ(guest.dp->GetCaps(0, caps), DPERR_NOSESSION) << c.what;
    }
    SessionDesc open;
    disabled.dp->GetSessionDesc(open);
    // Clears the one flag and keeps the others. The guest that was turned away before must now get
    // in, without searching again first in this test.
    open.flags &= ~DPSESSION_JOINDISABLED;
    ASSERT_EQ(disabled.dp->SetSessionDesc(open), DP_OK);
    EXPECT_EQ(guest.Join(d.guidInstance), DP_OK);
    // A full session refuses a further player of a machine already in.
    Machine late(app);
    SessionDesc2 two = late.Host("Two", 2);
    late.Player("S", DPPLAYER_SERVERPLAYER);
    Machine joiner(app);
    ASSERT_EQ(joiner.Join(two.guidInstance), DP_OK);
    joiner.Player("One");
    DPID id;
    // Joining takes no place, creating a player does: with a limit of 2, the server player and One
    // fill the session, and Two would be the third.
    EXPECT_EQ(joiner.dp->CreatePlayer("Two", nullptr, nullptr, 0, 0, id), DPERR_NONEWPLAYERS);
}

// The session is hosted without the migration flag, so no guest may take over when the hub
// vanishes. The guest gets the loss as a system message and stays attached to the lost session
// until it is closed.
TEST_F(SocketSessions, ALostHubWithoutMigrationLosesTheSession) {
    Machine host(app), guest(app);
    SessionDesc2 open = host.Host("NoMigration", 8, DPSESSION_KEEPALIVE);
    host.Player("S", DPPLAYER_SERVERPLAYER);
    ASSERT_EQ(guest.Join(open.guidInstance), DP_OK);
    DPID g = guest.Player("G");
    host.dp->SimulateCrash();
    ASSERT_TRUE(guest.WaitSystem(DPSYS_SESSIONLOST, 0));
    const uint8_t m[1] = {1};
    // A lost session answers with an error of its own, unlike an object that has no session, which
    // reports DPERR_NOSESSION. The wait above is needed, since before the loss is noticed the call
    // could still be accepted.
    EXPECT_EQ(guest.dp->Send(g, DPID_SERVERPLAYER, 0, m, 1), DPERR_SESSIONLOST);
    Caps caps;
    EXPECT_EQ(guest.dp->GetCaps(0, caps), DPERR_SESSIONLOST);
    EXPECT_FALSE(guest.dp->IsHub());
    // The object can be closed and used again.
    EXPECT_EQ(guest.dp->Close(), DP_OK);
    SessionDesc2 again = guest.Host("Again", 4);
    EXPECT_TRUE(guest.dp->IsHub());
    EXPECT_FALSE(again.guidInstance.IsNull());
}

// Installs an address prompt for one test and removes it again, whatever the test's outcome.
class PromptScope {
  public:
    explicit PromptScope(AddressPrompt prompt) { SetAddressPrompt(std::move(prompt)); }
    // Clears the prompt instead of restoring an earlier one, so scopes must not be nested. It also
    // removes a prompt that the test installed later by calling SetAddressPrompt itself. What the
    // prompt captures by reference must be declared before the scope, so that it outlives it.
    ~PromptScope() { SetAddressPrompt({}); }
    // A copy would clear the prompt when it is destroyed, while the original scope is still in
    // use.
    PromptScope(const PromptScope&) = delete;
    PromptScope& operator=(const PromptScope&) = delete;
};

// One search for `instance`: its result, how often the lister heard of a session or the end, and
// whether the session was among them.
struct SearchOutcome {
    HRESULT result = DP_OK;
    // Counts the calls of the lister, the closing one with a null description included: one
    // session found gives 2, none found gives 1. A count of 0 therefore means that the search
    // failed before it listed anything.
    int listed = 0;
    bool finds = false;
};
SearchOutcome SearchFor(DirectPlay& dp, const Guid& app, const Guid& instance, uint32_t timeoutMs = 400) {
    SearchOutcome out;
    SessionDesc2 filter;
    filter.guidApplication = app;
    out.result = dp.EnumSessions(
        filter, timeoutMs,
        [&](const SessionDesc2* d, uint32_t&, uint32_t) {
            ++out.listed;
            // Keeps an earlier hit, and tests the pointer before reading it because the closing
            // call passes null.
            out.finds = out.finds || (d && d->guidInstance == instance);
            return d != nullptr;
        },
        0);
    return out;
}

// Runs two searches on one object for each kind of answer. The settings called elsewhere use
// another discovery port, so that the local search cannot reach the host and a hit must come from
// the typed address.
TEST_F(SocketSessions, TheTypedAddressDecidesWhereToSearch) {
    Machine host(app);
    SessionDesc2 open = host.Host("Typed", 8);
    uint16_t port = host.dp->DiscoveryPort();
    ASSERT_NE(port, 0);
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(port);
    SocketSettings elsewhere = TestSettings();
    elsewhere.discoveryPort = uint16_t(elsewhere.discoveryPort + 500); // the local search misses the host
    using Answer = std::optional<std::string>;                         // nullopt: the prompt cancels
    struct Case {
        const char* what;
        std::vector<Answer> answers; // one per question; the last one repeats
        HRESULT first;
        bool firstFinds;
        HRESULT second;
        bool secondFinds;
        int asked;         // after both searches
        bool here = false; // the local search would find the host
    };
    // The number of questions shows which answers are final. A usable address, an empty one and a
    // cancellation are each asked for once in two searches; after a cancellation the first search
    // fails and the second goes to the local network. An address that cannot be used fails the
    // search and is asked for again, which gives 2.
    const Case cases[] = {
        {"host and port", {hostAndPort}, DP_OK, true, DP_OK, true, 1},
        {"name and port", {"localhost:" + std::to_string(port)}, DP_OK, true, DP_OK, true, 1},
        {"empty: local search elsewhere", {""}, DP_OK, false, DP_OK, false, 1},
        {"cancelled: local search elsewhere afterwards",
         {std::nullopt},
         DPERR_GENERIC,
         false,
         DP_OK,
         false,
         1},
        {"empty: local search here", {""}, DP_OK, true, DP_OK, true, 1, true},
        {"cancelled: local search here afterwards",
         {std::nullopt},
         DPERR_GENERIC,
         false,
         DP_OK,
         true,
         1,
         true},
        {"bad port", {"127.0.0.1:99999"}, DPERR_INVALIDPARAMS, false, DPERR_INVALIDPARAMS, false, 2},
        {"bad characters", {"127.0.0.1;rm"}, DPERR_INVALIDPARAMS, false, DPERR_INVALIDPARAMS, false, 2},
        {"empty port", {"127.0.0.1:"}, DPERR_INVALIDPARAMS, false, DPERR_INVALIDPARAMS, false, 2},
        {"unresolvable name",
         {"no-such-computer.invalid"},
         DPERR_INVALIDPARAMS,
         false,
         DPERR_INVALIDPARAMS,
         false,
         2},
        {"unresolvable, then corrected",
         {"no-such-computer.invalid", hostAndPort},
         DPERR_INVALIDPARAMS,
         false,
         DP_OK,
         true,
         2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> shown; // what the prompt held when it was asked
        PromptScope prompt([&](std::string& text) {
            shown.push_back(text);
            // The question is recorded before the index is worked out, so the size is at least 1.
            // With two answers the questions take index 0 and then 1; with one answer the second
            // question gives min(2, 1) - 1 = 0, the same answer again.
            const Answer& a = c.answers[std::min(shown.size(), c.answers.size()) - 1];
            if (!a) return false;
            text = *a;
            return true;
        });
        SocketDirectPlay dp(c.here ? TestSettings() : elsewhere);
        EXPECT_EQ(dp.InitializeConnection(SocketTcpConnection().address, 0), DP_OK) << c.what;
        EXPECT_TRUE(shown.empty()) << c.what;
        // Stopping a background search is no search.
        EXPECT_EQ(dp.EnumSessions({}, 0, nullptr, DPENUMSESSIONS_STOPASYNC), DP_OK) << c.what;
        EXPECT_TRUE(shown.empty()) << c.what;

        SearchOutcome first = SearchFor(dp, app, open.guidInstance);
        EXPECT_EQ(first.result, c.first) << c.what;
        EXPECT_EQ(first.finds, c.firstFinds) << c.what;
        if (c.first != DP_OK) {
            EXPECT_EQ(first.listed, 0) << c.what;
        }
        SearchOutcome second = SearchFor(dp, app, open.guidInstance);
        EXPECT_EQ(second.result, c.second) << c.what;
        EXPECT_EQ(second.finds, c.secondFinds) << c.what;
        if (c.second != DP_OK) {
            EXPECT_EQ(second.listed, 0) << c.what;
        }
        // Stops the test on a wrong count, because the lines below read the recorded questions by
        // index.
        ASSERT_EQ(int(shown.size()), c.asked) << c.what;
        // The first question starts empty; one asked again shows what was typed before.
        EXPECT_EQ(shown[0], "") << c.what;
        if (shown.size() > 1) {
            EXPECT_EQ(shown[1], c.answers[0].value_or("")) << c.what;
        }
    }
}

TEST_F(SocketSessions, OnlyASearchOnAConnectionWithoutHostAsks) {
    int asked = 0;
    // Nobody should be asked in this test. If somebody is, the count shows it, and the name typed
    // here cannot be resolved, so the search would fail as well.
    PromptScope prompt([&](std::string& text) {
        ++asked;
        text = "no-such-computer.invalid";
        return true;
    });
    // Hosting on a connection without a host asks nobody, and the session can be found.
    Machine host(app);
    SessionDesc2 open = host.Host("Hosted", 8);
    EXPECT_FALSE(open.guidInstance.IsNull());
    EXPECT_EQ(asked, 0);
    uint16_t port = host.dp->DiscoveryPort();
    ASSERT_NE(port, 0);

    // An address that names the host asks nobody, neither at initialisation nor at the search.
    SocketSettings elsewhere = TestSettings();
    elsewhere.discoveryPort = uint16_t(elsewhere.discoveryPort + 500);
    SocketDirectPlay named(elsewhere);
    EXPECT_EQ(
        named.InitializeConnection(AddressOf(SocketTcpConnection(), "127.0.0.1:" + std::to_string(port)), 0),
        DP_OK);
    // A second initialisation is refused and must not replace the first address. The search that
    // follows still finds the host through the named one, although the local search of these
    // settings would miss it.
    EXPECT_EQ(named.InitializeConnection(SocketTcpConnection().address, 0), DPERR_ALREADYINITIALIZED);
    SearchOutcome found = SearchFor(named, app, open.guidInstance);
    EXPECT_EQ(found.result, DP_OK);
    EXPECT_TRUE(found.finds);
    EXPECT_EQ(asked, 0);

    // A connection initialised while no prompt was installed searches locally without asking.
    SetAddressPrompt({});
    SocketDirectPlay before(TestSettings());
    ASSERT_EQ(before.InitializeConnection(SocketTcpConnection().address, 0), DP_OK);
    // Installed after the object was initialised, and it would cancel if asked. The search still
    // succeeds without a question, so whether an object asks is settled at its initialisation and
    // not at its first search.
    SetAddressPrompt([&](std::string&) {
        ++asked;
        return false;
    });
    SearchOutcome local = SearchFor(before, app, open.guidInstance);
    EXPECT_EQ(local.result, DP_OK);
    EXPECT_TRUE(local.finds);
    EXPECT_EQ(asked, 0);
}

TEST_F(SocketSessions, ASearchWhileThePromptIsOpenIsBusy) {
    Machine host(app);
    SessionDesc2 open = host.Host("Busy", 8);
    SocketDirectPlay dp(TestSettings());
    int asked = 0;
    // Each result starts with a value that its check does not accept, so a prompt that did not
    // run, or skipped a call, fails the test.
    HRESULT reentered = DP_OK, fromThread = DP_OK, stopped = DPERR_GENERIC, hosted = DPERR_GENERIC;
    int listedMeanwhile = 0;
    PromptScope prompt([&](std::string& text) {
        ++asked;
        // As the dialog's message loop would: the same object searched again on this thread,
        // then from another one; neither waits for the question nor asks a second time.
        auto count = [&](const SessionDesc2*, uint32_t&, uint32_t) {
            ++listedMeanwhile;
            return false;
        };
        reentered = dp.EnumSessions({}, 100, count, 0);
        // The thread is joined inside the prompt. If its search waited for the question to be
        // answered, the prompt could not return and the test would hang, so getting past this line
        // is part of the check.
        std::thread([&] { fromThread = dp.EnumSessions({}, 100, count, DPENUMSESSIONS_ASYNC); }).join();
        stopped = dp.EnumSessions({}, 0, nullptr, DPENUMSESSIONS_STOPASYNC);
        text = "";
        return true;
    });
    ASSERT_EQ(dp.InitializeConnection(SocketTcpConnection().address, 0), DP_OK);
    SearchOutcome first = SearchFor(dp, app, open.guidInstance);
    EXPECT_EQ(first.result, DP_OK);
    EXPECT_TRUE(first.finds);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(reentered, DPERR_BUSY);
    EXPECT_EQ(fromThread, DPERR_BUSY);
    EXPECT_EQ(stopped, DP_OK);
    EXPECT_EQ(listedMeanwhile, 0);

    // Hosting while the question is open is not held up by it either.
    SocketDirectPlay other(TestSettings());
    ASSERT_EQ(other.InitializeConnection(SocketTcpConnection().address, 0), DP_OK);
    // Replaces the prompt above; the scope's destructor removes this one too. It hosts on the very
    // object whose search is waiting for the answer, and the search must still finish with DP_OK.
    SetAddressPrompt([&](std::string& text) {
        ++asked;
        SessionDesc2 d;
        d.sessionName = "Meanwhile";
        d.guidApplication = app;
        hosted = other.Open(d, DPOPEN_CREATE);
        text = "";
        return true;
    });
    EXPECT_EQ(SearchFor(other, app, open.guidInstance).result, DP_OK);
    EXPECT_EQ(hosted, DP_OK);
    // One question from each of the two objects; the searches made while the first prompt was open
    // added none.
    EXPECT_EQ(asked, 2);
}

TEST_F(SocketSessions, TwoConnectionsAreOffered) {
    SocketDirectPlay dp(TestSettings());
    std::vector<Connection> list;
    dp.EnumConnections(
        nullptr,
        [&](const Connection& c) {
            list.push_back(c);
            return true;
        },
        DPCONNECTION_DIRECTPLAY);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].serviceProvider, DPSPGUID_TCPIP);
    EXPECT_EQ(list[1].serviceProvider, DPSPGUID_UDP);
    EXPECT_NE(list[0].shortName, list[1].shortName);
    // Malformed and unknown addresses are refused.
    std::vector<uint8_t> ipx =
        EncodeAddress({{DPAID_ServiceProvider, {DPSPGUID_IPX.bytes.begin(), DPSPGUID_IPX.bytes.end()}}});
    // Carries a host text but no service provider. The one above names a provider that is not
    // among the two offered.
    std::vector<uint8_t> noProvider = EncodeAddress({{DPAID_INet, {'a', 0}}});
    std::vector<uint8_t> unterminated = AddressOf(SocketTcpConnection());
    // The text has no closing zero byte, unlike the one in noProvider. It is appended to a valid
    // address, so the missing terminator is what is wrong with the result.
    std::vector<uint8_t> withText = EncodeAddress({{DPAID_INet, {'a', 'b'}}});
    unterminated.insert(unterminated.end(), withText.begin(), withText.end());
    std::vector<uint8_t> truncated = list[0].address;
    truncated.pop_back();
    for (const std::vector<uint8_t>& bad : {ipx, noProvider, unterminated, truncated}) {
        // A new object for each address, so that a refusal cannot be mistaken for the error that a
        // repeated initialisation gives.
        SocketDirectPlay fresh(TestSettings());
        EXPECT_EQ(fresh.InitializeConnection(bad, 0), DPERR_INVALIDPARAMS);
    }
    // The default object is the sockets provider.
    std::unique_ptr<DirectPlay> made = CreateDirectPlay();
    EXPECT_NE(dynamic_cast<SocketDirectPlay*>(made.get()), nullptr);
}

} // namespace
} // namespace dplay::test
