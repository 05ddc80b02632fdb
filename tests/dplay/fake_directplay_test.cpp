// The in-process DirectPlay objects: connections, sessions found on a shared LAN, create and
// join, player flags and caps, and the session forwarded to the FakeNetwork.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/dplay/fake_directplay.h"
#include "platform/dplay/system_message.h"

namespace dplay {
namespace {

// Each test gets several DirectPlay objects from one FakeLan and treats each as a separate
// machine, so what they learn of one another passes through that shared LAN. An object first has
// to be given a connection address, then one opens a session with DPOPEN_CREATE and another finds
// its guidInstance by enumerating and opens it with DPOPEN_JOIN. Players are created on an open
// session, and messages are pulled out with Receive on the test's own thread. Helpers cover the
// address lookup and one round of session listing; the tests then check result codes, descriptors,
// flags and caps from both the host's and the guest's side.
const Guid kApp = *Guid::Parse("{4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03}");
// A second application id, so that a session opened under it shows whether the application filter
// works.
const Guid kOtherApp = *Guid::Parse("{11111111-2222-3333-4444-555555555555}");

// Gives the address that InitializeConnection wants. If no connection is listed, the vector stays
// empty and the caller's initialisation has to report it.
std::vector<uint8_t> FirstConnectionAddress(DirectPlay& dp) {
    std::vector<uint8_t> address;
    dp.EnumConnections(
        nullptr,
        [&](const Connection& c) {
            address = c.address;
            // Returning false ends the listing here; with true, a later connection would overwrite
            // the address.
            return false;
        },
        DPCONNECTION_DIRECTPLAY);
    return address;
}

// Leaves guidInstance unset, since tests read the real one back from an enumeration. With an empty
// name and 0 players it also serves as a search filter for an application.
SessionDesc2 Desc(const std::string& name, uint32_t maxPlayers, uint32_t flags = 0, Guid app = kApp) {
    SessionDesc2 d;
    d.sessionName = name;
    d.maxPlayers = maxPlayers;
    d.flags = flags;
    d.guidApplication = app;
    return d;
}

// Runs one round of EnumSessions and returns the descriptors in the order they were reported. The
// checks inside are non-fatal, so a caller still gets whatever was found.
std::vector<SessionDesc2> Sessions(DirectPlay& dp, const Guid& app, uint32_t flags) {
    std::vector<SessionDesc2> found;
    SessionDesc2 filter;
    filter.guidApplication = app;
    bool timedOut = false;
    HRESULT hr = dp.EnumSessions(
        filter, 0,
        [&](const SessionDesc2* d, uint32_t&, uint32_t f) {
            // The round ends with a call whose descriptor is null, so this test has to come before
            // the dereference below. Returning false there stops the search; true would ask for
            // another round and list the same sessions twice.
            if (!d) {
                timedOut = (f & DPESC_TIMEDOUT) != 0;
                return false;
            }
            found.push_back(*d);
            return true;
        },
        flags);
    // These checks run straight after the call, also when a test passes DPENUMSESSIONS_ASYNC, so
    // the round must be over by the time EnumSessions returns.
    EXPECT_EQ(hr, DP_OK);
    EXPECT_TRUE(timedOut);
    return found;
}

// GoogleTest builds a new fixture for each test, so each starts with a LAN of its own and no
// sessions left by another test.
class FakeDirectPlayTest : public ::testing::Test {
  protected:
    std::shared_ptr<FakeLan> lan = std::make_shared<FakeLan>();

    // Returns an object that is past InitializeConnection but has no session open, using the first
    // address the object itself lists.
    std::unique_ptr<FakeDirectPlay> Ready() {
        std::unique_ptr<FakeDirectPlay> dp = lan->NewDirectPlay();
        EXPECT_EQ(dp->InitializeConnection(FirstConnectionAddress(*dp), 0), DP_OK);
        return dp;
    }
};

TEST_F(FakeDirectPlayTest, ListsTheConfiguredConnectionsAndInitialisesOnce) {
    std::unique_ptr<FakeDirectPlay> dp = lan->NewDirectPlay();
    std::vector<Connection> seen;
    EXPECT_EQ(dp->EnumConnections(
                  nullptr,
                  [&](const Connection& c) {
                      seen.push_back(c);
                      return true;
                  },
                  DPCONNECTION_DIRECTPLAY),
              DP_OK);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].serviceProvider, DPSPGUID_TCPIP);
    EXPECT_FALSE(seen[0].shortName.empty());

    // This and the Open below have to come before any successful InitializeConnection, because the
    // refusal for an object without a connection is what they check.
    EXPECT_EQ(dp->EnumSessions(
                  {}, 0, [](const SessionDesc2*, uint32_t&, uint32_t) { return false; }, 0),
              DPERR_UNINITIALIZED);
    EXPECT_EQ(dp->Open(Desc("x", 4), DPOPEN_CREATE), DPERR_UNINITIALIZED);
    // A malformed address is refused without using up the one initialisation: the good address on
    // the next line is still accepted, and only its repetition is an error.
    EXPECT_EQ(dp->InitializeConnection({1, 2, 3}, 0), DPERR_INVALIDPARAMS);
    EXPECT_EQ(dp->InitializeConnection(seen[0].address, 0), DP_OK);
    EXPECT_EQ(dp->InitializeConnection(seen[0].address, 0), DPERR_ALREADYINITIALIZED);
    EXPECT_EQ(dp->ServiceProvider(), DPSPGUID_TCPIP);
}

TEST_F(FakeDirectPlayTest, AConfiguredListIsOfferedInOrderAndAnUnlistedProviderRefused) {
    FakeLanOptions options;
    // Each address consists of a single service provider element that holds the raw bytes of the
    // provider's GUID.
    Connection udp{
        DPSPGUID_UDP, "UDP",
        EncodeAddress({{DPAID_ServiceProvider, {DPSPGUID_UDP.bytes.begin(), DPSPGUID_UDP.bytes.end()}}})};
    Connection ipx{
        DPSPGUID_IPX, "IPX",
        EncodeAddress({{DPAID_ServiceProvider, {DPSPGUID_IPX.bytes.begin(), DPSPGUID_IPX.bytes.end()}}})};
    options.connections = {udp, ipx};
    // The fixture's LAN was built with default options, so the custom connection list needs a LAN
    // of its own.
    auto lan2 = std::make_shared<FakeLan>(options);
    std::unique_ptr<FakeDirectPlay> dp = lan2->NewDirectPlay();
    std::vector<std::string> names;
    dp->EnumConnections(
        nullptr,
        [&](const Connection& c) {
            names.push_back(c.shortName);
            return true;
        },
        0);
    EXPECT_EQ(names, (std::vector<std::string>{"UDP", "IPX"}));
    // The TCP address is well formed, but its provider is not among the two configured ones. The
    // refusal leaves the object uninitialised, so the IPX address can still be taken.
    EXPECT_EQ(dp->InitializeConnection(FakeTcpConnection().address, 0), DPERR_INVALIDPARAMS);
    EXPECT_EQ(dp->InitializeConnection(ipx.address, 0), DP_OK);
}

TEST_F(FakeDirectPlayTest, SessionsAreListedByApplicationAndAvailability) {
    // One object per session is needed, as an object with a session open refuses a second Open.
    std::unique_ptr<FakeDirectPlay> open = Ready(), disabled = Ready(), full = Ready(), other = Ready();
    ASSERT_EQ(open->Open(Desc("open", 4), DPOPEN_CREATE), DP_OK);
    ASSERT_EQ(disabled->Open(Desc("disabled", 4, DPSESSION_JOINDISABLED), DPOPEN_CREATE), DP_OK);
    ASSERT_EQ(full->Open(Desc("full", 1), DPOPEN_CREATE), DP_OK);
    ASSERT_EQ(other->Open(Desc("other", 4, 0, kOtherApp), DPOPEN_CREATE), DP_OK);
    DPID id;
    // The session allows 1 player, so this single player fills it.
    ASSERT_EQ(full->CreatePlayer("Ann", nullptr, nullptr, 0, 0, id), DP_OK);

    std::unique_ptr<FakeDirectPlay> seeker = Ready();
    auto names = [](const std::vector<SessionDesc2>& list) {
        std::vector<std::string> n;
        for (const SessionDesc2& d : list)
            n.push_back(d.sessionName);
        return n;
    };
    using Names = std::vector<std::string>;
    // Without flags even sessions that can't be joined are listed, in the order they were opened.
    EXPECT_EQ(names(Sessions(*seeker, kApp, 0)), (Names{"open", "disabled", "full"}));
    // Of the three, "disabled" drops out for its flag and "full" for having 1 of 1 players, which
    // leaves "open".
    EXPECT_EQ(names(Sessions(*seeker, kApp, DPENUMSESSIONS_AVAILABLE)), (Names{"open"}));
    EXPECT_EQ(names(Sessions(*seeker, kApp, DPENUMSESSIONS_AVAILABLE | DPENUMSESSIONS_ASYNC)),
              (Names{"open"}));
    // A null application GUID matches sessions of every application, so the one under kOtherApp
    // shows up too.
    EXPECT_EQ(names(Sessions(*seeker, Guid{}, 0)), (Names{"open", "disabled", "full", "other"}));

    // Index 2 is "full", by the order checked above.
    std::vector<SessionDesc2> fullList = Sessions(*seeker, kApp, 0);
    EXPECT_EQ(fullList[2].currentPlayers, 1u);
    EXPECT_EQ(fullList[2].guidApplication, kApp);
    EXPECT_FALSE(fullList[2].guidInstance.IsNull());

    // Closing the only machine of a session takes it off the LAN.
    open->Close();
    // "disabled" and "full" are still on the LAN, but neither is available, so with "open" gone
    // this list is empty.
    EXPECT_TRUE(Sessions(*seeker, kApp, DPENUMSESSIONS_AVAILABLE).empty());
    // Stopping a search needs no lister, so null is accepted here.
    EXPECT_EQ(seeker->EnumSessions({}, 0, nullptr, DPENUMSESSIONS_STOPASYNC), DP_OK);
}

TEST_F(FakeDirectPlayTest, AListerThatStopsEndsTheSearch) {
    std::unique_ptr<FakeDirectPlay> a = Ready(), b = Ready(), seeker = Ready();
    a->Open(Desc("a", 4), DPOPEN_CREATE);
    b->Open(Desc("b", 4), DPOPEN_CREATE);
    int calls = 0;
    EXPECT_EQ(seeker->EnumSessions(
                  Desc("", 0), 0,
                  [&](const SessionDesc2*, uint32_t&, uint32_t) {
                      // Two sessions are on the LAN, yet one call is expected: false on the first
                      // session skips both the second session and the closing time-out call.
                      ++calls;
                      return false;
                  },
                  0),
              DP_OK);
    EXPECT_EQ(calls, 1);
    // A lister that asks to go on after the time-out is given another round.
    int rounds = 0;
    seeker->EnumSessions(
        Desc("", 0), 0,
        [&](const SessionDesc2* d, uint32_t&, uint32_t) {
            // Sessions are waved through, and only the time-out calls are counted. They answer
            // true at 1 and 2 and false at 3, so exactly three rounds run.
            if (d) return true;
            return ++rounds < 3;
        },
        0);
    EXPECT_EQ(rounds, 3);
}

TEST_F(FakeDirectPlayTest, JoinMeetsTheHostAndSessionMessagesFlow) {
    std::unique_ptr<FakeDirectPlay> host = Ready(), guest = Ready();
    SessionDesc2 desc = Desc("game", 5, DPSESSION_MIGRATEHOST);
    // A value in the user fields shows that they travel with the descriptor to whoever enumerates
    // it.
    desc.user[1] = 1234;
    ASSERT_EQ(host->Open(desc, DPOPEN_CREATE), DP_OK);
    DPID server, hostPlayer;
    // Atomic, so the counts hold whichever thread runs the wake callbacks.
    std::atomic<int> hostWakes = 0, guestWakes = 0;
    ASSERT_EQ(host->CreatePlayer(
                  "Server", [&] { ++hostWakes; }, nullptr, 0, DPPLAYER_SERVERPLAYER, server),
              DP_OK);
    // The server player has a fixed id, which lets the guest address it later without being told
    // an id.
    EXPECT_EQ(server, DPID_SERVERPLAYER);
    ASSERT_EQ(host->CreatePlayer(
                  "Host", [&] { ++hostWakes; }, nullptr, 0, 0, hostPlayer),
              DP_OK);

    std::vector<SessionDesc2> found = Sessions(*guest, kApp, DPENUMSESSIONS_AVAILABLE);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].user[1], 1234u);
    // The server player counts as well: "Server" and "Host" make 2.
    EXPECT_EQ(found[0].currentPlayers, 2u);
    // The instance GUID alone identifies the session to join. Name and application stay unset here
    // and are read back from the session below.
    SessionDesc2 join;
    join.guidInstance = found[0].guidInstance;
    ASSERT_EQ(guest->Open(join, DPOPEN_JOIN), DP_OK);
    EXPECT_EQ(guest->Open(join, DPOPEN_JOIN), DPERR_ALREADYINITIALIZED);
    DPID guestPlayer;
    ASSERT_EQ(guest->CreatePlayer(
                  "Guest", [&] { ++guestWakes; }, nullptr, 0, 0, guestPlayer),
              DP_OK);
    // Only the host's machine may own the server player, so the same flag that worked for the host
    // is refused here.
    EXPECT_EQ(guest->CreatePlayer("x", nullptr, nullptr, 0, DPPLAYER_SERVERPLAYER, server),
              DPERR_INVALIDPARAMS);

    SessionDesc2 d2;
    ASSERT_EQ(guest->GetSessionDesc2(d2), DP_OK);
    EXPECT_EQ(d2.guidInstance, found[0].guidInstance);
    EXPECT_EQ(d2.guidApplication, kApp);
    EXPECT_EQ(d2.sessionName, "game");
    // The two players of the host plus the guest's one, as seen from the guest.
    EXPECT_EQ(d2.currentPlayers, 3u);

    Caps caps;
    ASSERT_EQ(host->GetCaps(DPGETCAPS_GUARANTEED, caps), DP_OK);
    EXPECT_EQ(caps.flags, DPCAPS_ISHOST | DPCAPS_GUARANTEEDSUPPORTED);
    ASSERT_EQ(guest->GetCaps(DPGETCAPS_GUARANTEED, caps), DP_OK);
    EXPECT_EQ(caps.flags, DPCAPS_GUARANTEEDSUPPORTED);

    // The host learns of the guest's player; the guest sends to the server player.
    uint8_t buf[64];
    DPID from, to;
    // Receive takes the buffer's capacity in size and puts the message's length there, so size has
    // to be set again before each call.
    uint32_t size = sizeof buf;
    ASSERT_EQ(host->Receive(from, to, DPRECEIVE_ALL, buf, size), DP_OK);
    EXPECT_EQ(from, DPID_SYSMSG);
    std::optional<SystemMessage> sm = DecodeSystemMessage({buf, size});
    ASSERT_TRUE(sm);
    EXPECT_EQ(sm->type, DPSYS_CREATEPLAYERORGROUP);
    EXPECT_EQ(sm->id, guestPlayer);
    EXPECT_GT(hostWakes.load(), 0);

    // Three bytes, so the size reported by the host's Receive can be told from the 64 passed in.
    const uint8_t msg[3] = {7, 8, 9};
    ASSERT_EQ(guest->Send(guestPlayer, DPID_SERVERPLAYER, DPSEND_GUARANTEED, msg, 3), DP_OK);
    size = sizeof buf;
    // With DPRECEIVE_TOPLAYER, the receiver's id is an input taken from the variable to. The
    // message must stay queued through this miss, since the next call collects it.
    ASSERT_EQ(host->Receive(from, to, DPRECEIVE_TOPLAYER, buf, size), DPERR_NOMESSAGES); // none for player 0
    to = DPID_SERVERPLAYER;
    size = sizeof buf;
    ASSERT_EQ(host->Receive(from, to, DPRECEIVE_TOPLAYER, buf, size), DP_OK);
    EXPECT_EQ(from, guestPlayer);
    EXPECT_EQ(size, 3u);

    host->Close();
    guest->Close();
}

TEST_F(FakeDirectPlayTest, JoinIsRefusedForGoneDisabledAndFullSessions) {
    std::unique_ptr<FakeDirectPlay> disabled = Ready(), full = Ready(), gone = Ready(), guest = Ready();
    // The results of these calls go unchecked; the count of 3 sessions below fails if one didn't
    // open.
    disabled->Open(Desc("d", 4, DPSESSION_JOINDISABLED), DPOPEN_CREATE);
    full->Open(Desc("f", 1), DPOPEN_CREATE);
    DPID id;
    full->CreatePlayer("only", nullptr, nullptr, 0, 0, id);
    gone->Open(Desc("g", 4), DPOPEN_CREATE);
    // Taken before gone closes, so its GUID is still known afterwards. The order of opening gives
    // index 0 to the disabled session, 1 to the full one and 2 to the one about to vanish.
    std::vector<SessionDesc2> all = Sessions(*guest, kApp, 0);
    ASSERT_EQ(all.size(), 3u);
    gone->Close();
    struct Case {
        const char* what;
        Guid instance;
        HRESULT expected;
    };
    const Case cases[] = {
        {"join disabled", all[0].guidInstance, DPERR_NONEWPLAYERS},
        {"full", all[1].guidInstance, DPERR_NONEWPLAYERS},
        {"gone", all[2].guidInstance, DPERR_NOSESSIONS},
        {"never existed", Guid::Random(), DPERR_NOSESSIONS},
    };
    for (const Case& c : cases) {
        SessionDesc2 join;
        join.guidInstance = c.instance;
        // A refused join must leave the guest without a session. Otherwise the next case would get
        // DPERR_ALREADYINITIALIZED instead of its own code.
        EXPECT_EQ(guest->Open(join, DPOPEN_JOIN), c.expected) << c.what;
    }
    // Once the host opens the session again it can be joined.
    SessionDesc d;
    // The current descriptor is fetched first so that setting it back changes nothing but the join
    // flag.
    disabled->GetSessionDesc(d);
    d.flags &= ~DPSESSION_JOINDISABLED;
    ASSERT_EQ(disabled->SetSessionDesc(d), DP_OK);
    SessionDesc2 join;
    join.guidInstance = all[0].guidInstance;
    EXPECT_EQ(guest->Open(join, DPOPEN_JOIN), DP_OK);
    EXPECT_EQ(guest->SetSessionDesc(d), DPERR_GENERIC); // only the host describes the session
    EXPECT_EQ(guest->Open(join, 0), DPERR_ALREADYINITIALIZED);
    guest->Close();
    // The same arguments gave DPERR_ALREADYINITIALIZED while a session was open. After Close the
    // invalid flags are what counts, and the connection itself is still initialised.
    EXPECT_EQ(guest->Open(join, 0), DPERR_INVALIDPARAMS);
}

TEST_F(FakeDirectPlayTest, PlayerFlagsAndCaps) {
    std::unique_ptr<FakeDirectPlay> host = Ready(), guest = Ready();
    host->Open(Desc("g", 8), DPOPEN_CREATE);
    // The value is in units of 100 bits per second, so 288 means 28800. The guest reads it back
    // through GetPlayerCaps below.
    lan->SetHundredBaud(288);
    uint32_t flags = 0;
    // Without a session the answer is DPERR_NOSESSION; after joining, the same query on a player
    // not yet created gives DPERR_INVALIDPLAYER.
    EXPECT_EQ(guest->GetPlayerFlags(DPID_SERVERPLAYER, flags), DPERR_NOSESSION);
    SessionDesc2 join;
    join.guidInstance = Sessions(*guest, kApp, 0).at(0).guidInstance;
    ASSERT_EQ(guest->Open(join, DPOPEN_JOIN), DP_OK);
    // The joiner waits for the host's server player by its flags.
    EXPECT_EQ(guest->GetPlayerFlags(DPID_SERVERPLAYER, flags), DPERR_INVALIDPLAYER);
    DPID server, mine;
    host->CreatePlayer("S", nullptr, nullptr, 0, DPPLAYER_SERVERPLAYER, server);
    guest->CreatePlayer("G", nullptr, nullptr, 0, 0, mine);
    struct Case {
        DirectPlay* dp;
        DPID id;
        HRESULT hr;
        uint32_t flags;
    };
    // DPPLAYER_LOCAL depends on who asks: the server player has it on the host but not on the
    // guest, and the guest's player the other way round, leaving 0 for the host's view of it.
    const Case cases[] = {
        {guest.get(), server, DP_OK, DPPLAYER_SERVERPLAYER},
        {host.get(), server, DP_OK, DPPLAYER_SERVERPLAYER | DPPLAYER_LOCAL},
        {guest.get(), mine, DP_OK, DPPLAYER_LOCAL},
        {host.get(), mine, DP_OK, 0},
        {host.get(), 0x12345, DPERR_INVALIDPLAYER, 0},
    };
    for (const Case& c : cases) {
        uint32_t f = 0;
        EXPECT_EQ(c.dp->GetPlayerFlags(c.id, f), c.hr) << c.id;
        // The flags are only compared when the call succeeded, so nothing is asserted about the
        // output of a failed one.
        if (c.hr == DP_OK) {
            EXPECT_EQ(f, c.flags) << c.id;
        }
    }
    PlayerCaps caps;
    ASSERT_EQ(guest->GetPlayerCaps(server, 0, caps), DP_OK);
    EXPECT_EQ(caps.hundredBaud, 288u);
    EXPECT_EQ(guest->GetPlayerCaps(0x12345, 0, caps), DPERR_INVALIDPLAYER);
    // A destroyed player is unknown afterwards.
    ASSERT_EQ(guest->DestroyPlayer(mine), DP_OK);
    EXPECT_EQ(guest->GetPlayerFlags(mine, flags), DPERR_INVALIDPLAYER);
}

TEST_F(FakeDirectPlayTest, TheHostDroppingOutMovesTheSessionToTheGuest) {
    std::unique_ptr<FakeDirectPlay> host = Ready(), guest = Ready();
    host->Open(Desc("m", 8, DPSESSION_MIGRATEHOST), DPOPEN_CREATE);
    DPID g, h;
    host->CreatePlayer("H", nullptr, nullptr, 0, 0, h);
    SessionDesc2 join;
    join.guidInstance = Sessions(*guest, kApp, 0).at(0).guidInstance;
    ASSERT_EQ(guest->Open(join, DPOPEN_JOIN), DP_OK);
    guest->CreatePlayer("G", nullptr, nullptr, 0, 0, g);
    // The players of the host's machine say so, to every machine.
    PlayerCaps pc;
    // The casts give both list elements the one type DirectPlay*, through which the loop calls
    // them.
    for (DirectPlay* dp : {static_cast<DirectPlay*>(host.get()), static_cast<DirectPlay*>(guest.get())}) {
        ASSERT_EQ(dp->GetPlayerCaps(h, 0, pc), DP_OK);
        EXPECT_TRUE(pc.flags & DPCAPS_ISHOST);
        ASSERT_EQ(dp->GetPlayerCaps(g, 0, pc), DP_OK);
        EXPECT_FALSE(pc.flags & DPCAPS_ISHOST);
    }
    // The LAN keeps a session's network under its instance GUID, and the guest holds that very
    // object rather than a copy.
    std::shared_ptr<FakeNetwork> net = lan->Network(join.guidInstance);
    ASSERT_TRUE(net);
    EXPECT_EQ(net, guest->Network());
    // The host's machine is cut off through the network, without the host object calling Close
    // itself.
    net->Disconnect(*host->Machine(), true);
    uint8_t buf[16];
    DPID from, to;
    bool toldHost = false;
    // Reads past earlier messages until DPSYS_HOST turns up. An empty queue makes Receive fail and
    // ends the loop, so a missing message fails the check below instead of hanging the test. The
    // size is reset in the loop's step because Receive overwrites it.
    for (uint32_t size = sizeof buf; !toldHost && guest->Receive(from, to, DPRECEIVE_ALL, buf, size) == DP_OK;
         size = sizeof buf)
        toldHost = DecodeSystemMessage({buf, size})->type == DPSYS_HOST; // after the host's player left
    EXPECT_TRUE(toldHost);
    Caps caps;
    guest->GetCaps(0, caps);
    EXPECT_TRUE(caps.flags & DPCAPS_ISHOST);
    ASSERT_EQ(guest->GetPlayerCaps(g, 0, pc), DP_OK);
    EXPECT_TRUE(pc.flags & DPCAPS_ISHOST) << "the new host's player";
    // The session is still on the LAN, hosted by the guest now.
    EXPECT_EQ(lan->SessionCount(), 1u);
}

TEST_F(FakeDirectPlayTest, TheFactoryMakesObjectsOnTheLan) {
    // The factory is shared by the whole process, so the previous one is kept and put back at the
    // end.
    DirectPlayFactory previous = SetDirectPlayFactory(lan->Factory());
    std::unique_ptr<DirectPlay> a = CreateDirectPlay(), b = CreateDirectPlay();
    ASSERT_TRUE(a && b);
    // Objects from the factory arrive uninitialised, and Ready() can't be used as it asks the LAN
    // directly.
    a->InitializeConnection(FirstConnectionAddress(*a), 0);
    b->InitializeConnection(FirstConnectionAddress(*b), 0);
    ASSERT_EQ(a->Open(Desc("via factory", 4), DPOPEN_CREATE), DP_OK);
    // The second object sees the first one's session only if the factory put both on the same LAN.
    EXPECT_EQ(Sessions(*b, kApp, 0).size(), 1u);
    SetDirectPlayFactory(previous);
}

} // namespace
} // namespace dplay
