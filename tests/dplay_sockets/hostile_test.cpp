// Hostile input: frames and datagrams that are cut short, too large, of unknown types or with ids
// that are not the sender's. The decoders refuse them; a hub disconnects the peer and goes on.
#include "tests/dplay_sockets/sockets_helpers.h"

#include <random>

#include "platform/dplay/wire.h"
#include "platform/win/byte_order.h"

namespace dplay::test {
namespace {

// Malformed input is tried first on the decoders directly and then on a live hub through raw
// sockets. The codec tests start from valid encodings and damage one thing at a time, so a refusal
// points at that one rule. The hub tests write such bytes as a peer would, expect the connection
// to be closed, and then check that the session's own players are unharmed. The last tests use
// well-formed frames from a peer that stays silent, stops reading or claims too many players.
std::vector<std::vector<uint8_t>> EveryFrameKind() {
    SessionDesc2 d;
    d.sessionName = "name";
    d.guidInstance = Guid::Random();
    return {
        wire::Join(d.guidInstance, 3, 4000, 4001),
        wire::JoinReply(DP_OK, 2, 77, 9, d),
        wire::Machines({{1, 0, 10, 11}, {2, 0x7F000001, 12, 13}}),
        wire::Player(true, 5, 2, "Pat", {1, 2, 3}),
        wire::Synced(),
        wire::CreatePlayer(8, 0, "Pat", std::vector<uint8_t>{4, 5}),
        wire::CreateReply(8, DP_OK, 5),
        wire::DestroyPlayer(5),
        wire::PlayerData(5, std::vector<uint8_t>(16, 1)),
        wire::SessionDescFrame(d),
        wire::Send(5, 0, 1, std::vector<uint8_t>{9, 9}),
        wire::Deliver(5, 6, std::vector<uint8_t>{9}),
        wire::Leave(),
        wire::Ping(),
    };
}

TEST(WireCodec, EveryFrameRoundTripsAndEveryCutIsRefused) {
    for (const std::vector<uint8_t>& frame : EveryFrameKind()) {
        ASSERT_GE(frame.size(), 5u);
        // The prefix counts only the body, which is why the decoder is given everything after the
        // first four bytes.
        ASSERT_EQ(le::Get32(frame.data()), frame.size() - 4);
        std::span<const uint8_t> body(frame.data() + 4, frame.size() - 4);
        std::optional<wire::Frame> f = wire::DecodeFrame(body);
        ASSERT_TRUE(f) << int(frame[4]);
        EXPECT_EQ(wire::EncodeFrame(*f), frame) << int(frame[4]);
        // Starts at the empty body and stops one byte short of the full one, so every proper
        // prefix is tried. Each field must therefore check that its bytes are really there.
        for (size_t cut = 0; cut < body.size(); ++cut)
            EXPECT_FALSE(wire::DecodeFrame(body.first(cut))) << int(frame[4]) << " cut " << cut;
        // One spare byte at the end must be refused too: a frame has to use up its body exactly.
        std::vector<uint8_t> longer(body.begin(), body.end());
        longer.push_back(0);
        EXPECT_FALSE(wire::DecodeFrame(longer)) << int(frame[4]);
    }
}

TEST(WireCodec, FieldsOutOfRangeAreRefused) {
    // Drops the length prefix, so the offsets below count from the type byte at 0.
    auto body = [](std::vector<uint8_t> frame) {
        return std::vector<uint8_t>(frame.begin() + 4, frame.end());
    };
    std::vector<uint8_t> badVersion = body(wire::Join(Guid::Random(), 0, 1, 2));
    // The version follows the type byte, at offset 1.
    le::Put32(&badVersion[1], 2);
    std::vector<uint8_t> blobTooLong = body(wire::PlayerData(5, std::vector<uint8_t>{1}));
    // The blob's length follows the type byte and the four-byte id, at offset 5. The largest
    // 32-bit value also catches a bounds check that adds to it and wraps around.
    le::Put32(&blobTooLong[5], 0xFFFFFFFF);
    std::vector<uint8_t> nameWithNul = body(wire::Player(false, 5, 2, "ab", {}));
    // Type, announce flag, id, machine and the name's length byte take 1 + 1 + 4 + 4 + 1 = 11
    // bytes, so this overwrites the "a" of "ab".
    nameWithNul[11] = 0;
    std::vector<uint8_t> playerZero = body(wire::Player(false, 5, 2, "ab", {}));
    le::Put32(&playerZero[2], 0);
    std::vector<uint8_t> announceTwo = body(wire::Player(false, 5, 2, "ab", {}));
    // The flag is a byte that may hold only 0 or 1.
    announceTwo[1] = 2;
    std::vector<uint8_t> tooManyMachines = body(wire::Machines({}));
    // Only the count is raised and no machines follow.
    tooManyMachines[1] = uint8_t(wire::kMaxMachines + 1);
    std::vector<uint8_t> machineZero = body(wire::Machines({{0, 0, 1, 1}}));
    SessionDesc2 d;
    d.sessionName = "abc";
    std::vector<uint8_t> descNameMismatch = body(wire::SessionDescFrame(d));
    le::Put32(&descNameMismatch[1 + 48], 2);
    std::vector<uint8_t> unknownType = {99};
    const std::vector<uint8_t> cases[] = {
        badVersion,      blobTooLong, nameWithNul,      playerZero,  announceTwo,
        tooManyMachines, machineZero, descNameMismatch, unknownType, {}};
    // Printed on failure, as the position of the case in the list above.
    int i = 0;
    for (const std::vector<uint8_t>& c : cases)
        EXPECT_FALSE(wire::DecodeFrame(c)) << i++;
    std::vector<uint8_t> huge(wire::kMaxFrameBody + 1, 0);
    huge[0] = wire::kPing;
    EXPECT_FALSE(wire::DecodeFrame(huge));
}

TEST(WireCodec, DatagramsRoundTripAndRandomBytesNeverDecodeWrongly) {
    SessionDesc2 d;
    d.sessionName = "n";
    d.guidInstance = Guid::Random();
    std::vector<std::vector<uint8_t>> good = {wire::Query(5, Guid::Random()), wire::Answer(5, 10, 11, d),
                                              wire::Data(7, 2, 3, std::vector<uint8_t>{1, 2, 3})};
    for (const std::vector<uint8_t>& g : good) {
        ASSERT_TRUE(wire::DecodeDatagram(g));
        for (size_t cut = 0; cut < g.size(); ++cut)
            EXPECT_FALSE(wire::DecodeDatagram(std::span(g).first(cut))) << cut;
    }
    std::vector<uint8_t> zeroPort = wire::Answer(5, 0, 11, d);
    EXPECT_FALSE(wire::DecodeDatagram(zeroPort));
    std::vector<uint8_t> wrongMagic = good[2];
    // Flipping one bit of the first byte is enough to spoil the magic number; the rest of the
    // datagram stays valid.
    wrongMagic[0] ^= 1;
    EXPECT_FALSE(wire::DecodeDatagram(wrongMagic));
    // Random input, also with a valid start: only ever a clean refusal or a consistent frame.
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> bytes(rng() % 200);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        // Every second input gets a valid magic number and a type from 1 to 3, because purely
        // random bytes would almost never get past those first checks.
        if (i % 2 && bytes.size() > 5) {
            le::Put32(bytes.data(), wire::kDatagramMagic);
            bytes[4] = uint8_t(1 + rng() % 3);
        }
        if (std::optional<wire::Frame> f = wire::DecodeDatagram(bytes)) {
            EXPECT_LE(f->data.size(), bytes.size());
        }
        // Puts a type from 1 to 14 in front, one for each of the fourteen frame kinds, so the same
        // bytes reach the field decoding of DecodeFrame.
        if (!bytes.empty()) bytes[0] = uint8_t(1 + rng() % 14);
        if (std::optional<wire::Frame> f = wire::DecodeFrame(bytes)) {
            EXPECT_LE(f->data.size(), bytes.size());
        }
    }
}

class HostileFrames : public ::testing::Test {
  protected:
    Guid app = Guid::Random();
    Machine host{app};
    SessionDesc2 open;
    DPID server = 0, h = 0;
    void SetUp() override {
        open = host.Host("Hostile", 8);
        server = host.Player("S", DPPLAYER_SERVERPLAYER);
        h = host.Player("H");
    }
};

TEST_F(HostileFrames, APeerThatSendsGarbageIsDisconnectedAndTheHubGoesOn) {
    // A body needs at least its type byte, so a length of 0 can never be valid.
    std::vector<uint8_t> zeroLength = {0, 0, 0, 0, 1};
    std::vector<uint8_t> oversized(4);
    // One past the limit. No body follows, so the hub has to refuse on the length alone.
    le::Put32(oversized.data(), wire::kMaxFrameBody + 1);
    std::vector<uint8_t> unknown = {1, 0, 0, 0, 0x7F};
    std::vector<uint8_t> badJoin = wire::Join(open.guidInstance, 0, 1, 1);
    // Offset 5 is the four-byte prefix plus the type byte.
    le::Put32(&badJoin[5], 7); // protocol version
    std::vector<uint8_t> join = wire::Join(open.guidInstance, 0, 1, 1);
    std::vector<uint8_t> cutName = wire::CreatePlayer(1, 0, "abcdef", {});
    // The frame's own length stays right, so it is read as a whole and only the decoding of the
    // name, 200 bytes claimed against six present, can refuse it.
    cutName[13] = 200; // name length past the end of the frame
    // Puts a valid join in front, so that the connection is closed for the second frame and not
    // for a missing join. Both go out in one write, and the hub has to split them itself.
    auto joined = [&](std::vector<uint8_t> then) {
        std::vector<uint8_t> bytes = join;
        bytes.insert(bytes.end(), then.begin(), then.end());
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"zero length", zeroLength},
        {"oversized length", oversized},
        {"unknown type", unknown},
        {"wrong protocol version", badJoin},
        {"anything before the join", wire::Ping()},
        {"a join to another session", wire::Join(Guid::Random(), 0, 1, 1)},
        {"name past the end", joined(cutName)},
        {"destroys the host's player", joined(wire::DestroyPlayer(h))},
        {"sets the server player's data", joined(wire::PlayerData(server, std::vector<uint8_t>{4}))},
        {"sends as the host", joined(wire::Send(h, server, 1, std::vector<uint8_t>{1}))},
        {"a hub's frame from a member", joined(wire::Machines({{9, 0, 1, 1}}))},
        {"claims the server player", joined(wire::Player(false, DPID_SERVERPLAYER, 2, "S", {}))},
        {"a second join", joined(wire::Join(open.guidInstance, 0, 1, 1))},
    };
    // Each case gets a connection of its own, since the hub closes it at the end.
    for (const Case& c : cases) {
        RawClient raw(host.dp->ListenPort());
        ASSERT_TRUE(raw.Connected()) << c.what;
        raw.Write(c.bytes);
        EXPECT_TRUE(raw.ClosedByPeer()) << c.what;
    }
    // A frame cut short and a peer that goes away in the middle of one.
    {
        RawClient raw(host.dp->ListenPort());
        std::vector<uint8_t> half = join;
        // The prefix still promises the full length, so the hub is left waiting for bytes that
        // never come.
        half.resize(half.size() / 2);
        raw.Write(half);
    }
    // The session is untouched and a real guest still joins and talks.
    Machine guest(app);
    ASSERT_EQ(guest.Join(open.guidInstance), DP_OK);
    DPID g = guest.Player("G");
    const uint8_t m[1] = {5};
    ASSERT_EQ(guest.dp->Send(g, h, DPSEND_GUARANTEED, m, 1), DP_OK);
    ASSERT_TRUE(host.WaitFor([&](const Got& x) { return x.from == g; }));
    std::vector<DPID> players;
    host.dp->EnumPlayers(players);
    // The exact list shows both that no player was removed and that none of the raw peers left one
    // behind.
    EXPECT_EQ(players, (std::vector<DPID>{server, h, g}));
    std::string name;
    host.dp->GetPlayerName(h, name);
    EXPECT_EQ(name, "H");
}

TEST_F(HostileFrames, GarbageDatagramsAreIgnored) {
    Machine guest(app);
    // The guest joins before the garbage is sent, so its later message shows that an existing
    // connection survived it.
    ASSERT_EQ(guest.Join(open.guidInstance), DP_OK);
    DPID g = guest.Player("G");
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Random bytes go to the host's discovery port, while the session's guaranteed traffic takes
    // another path.
    a.sin_port = htons(host.dp->DiscoveryPort());
    std::mt19937 rng(11);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> bytes(1 + rng() % 300);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        if (i % 3 == 0) le::Put32(bytes.data(), bytes.size() >= 4 ? wire::kDatagramMagic : 0);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    close(fd);
    const uint8_t m[1] = {6};
    ASSERT_EQ(guest.dp->Send(g, h, DPSEND_GUARANTEED, m, 1), DP_OK);
    std::optional<Got> got = host.WaitFor([&](const Got& x) { return x.from == g; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, std::vector<uint8_t>{6});
}

} // namespace
} // namespace dplay::test

namespace dplay::test {
namespace {

TEST(SilentPeer, AMachineThatFallsSilentIsDroppedAfterTheDeadLinkTime) {
    Guid app = Guid::Random();
    SocketSettings quick = TestSettings();
    // Shortens the dead link time to 400 ms so that the test need not wait long.
    quick.deadLinkMs = 400;
    Machine host(app, SocketTcpConnection(), quick);
    SessionDesc2 open = host.Host("Silent", 8);
    host.Player("S", DPPLAYER_SERVERPLAYER);
    RawClient raw(host.dp->ListenPort());
    ASSERT_TRUE(raw.Connected());
    raw.Write(wire::Join(open.guidInstance, 0, 1, 1));
    raw.Write(wire::CreatePlayer(1, 0, "Quiet", {}));
    // The raw peer does not decode its replies, so the new player's id is taken from the host's
    // system message.
    std::optional<Got> joined = host.WaitFor(
        [](const Got& g) { return g.IsSystem() && g.System().type == DPSYS_CREATEPLAYERORGROUP; });
    ASSERT_TRUE(joined);
    // The raw peer never answers the hub's pings, nor says anything else.
    ASSERT_TRUE(host.WaitSystem(DPSYS_DESTROYPLAYERORGROUP, joined->System().id));
    EXPECT_TRUE(raw.ClosedByPeer());
}

} // namespace
} // namespace dplay::test

namespace dplay::test {
namespace {

TEST(SilentPeer, AMachineThatReadsNothingIsDroppedWhenItsBacklogIsFull) {
    Guid app = Guid::Random();
    Machine host(app);
    SessionDesc2 open = host.Host("Backlog", 8);
    DPID server = host.Player("S", DPPLAYER_SERVERPLAYER);
    RawClient raw(host.dp->ListenPort());
    ASSERT_TRUE(raw.Connected());
    raw.Write(wire::Join(open.guidInstance, 0, 1, 1));
    raw.Write(wire::CreatePlayer(1, 0, "Deaf", {}));
    std::optional<Got> joined = host.WaitFor(
        [](const Got& g) { return g.IsSystem() && g.System().type == DPSYS_CREATEPLAYERORGROUP; });
    ASSERT_TRUE(joined);
    DPID deaf = joined->System().id;
    std::vector<uint8_t> big(kMaxMessageSize, 0x5A);
    // Far more than the kernel buffers and the hub's own backlog hold together.
    int sent = 0;
    // Stops at the first send that fails, or after 2000 at the latest, so the loop ends even if
    // the peer is never dropped.
    while (sent < 2000 &&
           host.dp->Send(server, deaf, DPSEND_GUARANTEED, big.data(), uint32_t(big.size())) == DP_OK)
        ++sent;
    ASSERT_TRUE(host.WaitSystem(DPSYS_DESTROYPLAYERORGROUP, deaf));
    // Only 16 bytes this time: the error is about the player being gone, not about size or a full
    // backlog.
    EXPECT_EQ(host.dp->Send(server, deaf, DPSEND_GUARANTEED, big.data(), 16), DPERR_INVALIDPLAYER);
}

} // namespace
} // namespace dplay::test

namespace dplay::test {
namespace {

// A member re-states "its own" players, as a machine does after reconnecting to a new hub, far
// beyond what the session holds: the hub disconnects it rather than taking them all.
TEST(HostileMember, RestatedPlayersBeyondTheSessionsMaximumAreRefused) {
    Guid app = Guid::Random();
    // Once with a maximum of 4 and once with 0, where the session names no maximum and some other
    // bound has to stop the flood.
    for (uint32_t maxPlayers : {4u, 0u}) {
        Machine host(app);
        SessionDesc2 open = host.Host("Crowded", maxPlayers);
        DPID h = host.Player("H");
        RawClient raw(host.dp->ListenPort());
        ASSERT_TRUE(raw.Connected());
        raw.Write(wire::Join(open.guidInstance, 0, 1, 1));
        // The reply's length must have arrived before the next line can read it to learn how much
        // more to wait for.
        ASSERT_TRUE(raw.ReadAtLeast(4));
        ASSERT_TRUE(raw.ReadAtLeast(4 + size_t(le::Get32(raw.received.data()))));
        std::optional<wire::Frame> reply =
            wire::DecodeFrame({raw.received.data() + 4, le::Get32(raw.received.data())});
        ASSERT_TRUE(reply && reply->type == wire::kJoinReply && reply->result == DP_OK);
        std::vector<uint8_t> data(1024, 0x33);
        // Ids 100 to 499, under the machine number from the join reply. With any other number the
        // frames could be refused for not being the sender's own.
        for (DPID id = 100; id < 100 + 400; ++id)
            raw.Write(wire::Player(false, id, reply->machine, "P", data));
        // The host saw no more of them join than the session holds, and then they all left.
        size_t joined = 0;
        // The predicate also counts: it sees each message in turn, adds up the creations and stops
        // at the first player that leaves.
        ASSERT_TRUE(host.WaitFor([&](const Got& g) {
            if (g.IsSystem() && g.System().type == DPSYS_CREATEPLAYERORGROUP) ++joined;
            return g.IsSystem() && g.System().type == DPSYS_DESTROYPLAYERORGROUP;
        })) << maxPlayers;
        // The host's own player takes one place, so with a maximum of 4 at most 3 can join. With 0
        // it must be fewer than the 400 sent.
        EXPECT_LT(joined, maxPlayers ? maxPlayers : 400u) << maxPlayers;
        EXPECT_TRUE(raw.ClosedByPeer()) << maxPlayers;
        std::vector<DPID> players;
        ASSERT_EQ(host.dp->EnumPlayers(players), DP_OK);
        EXPECT_EQ(players, std::vector<DPID>{h});
    }
}

} // namespace
} // namespace dplay::test
