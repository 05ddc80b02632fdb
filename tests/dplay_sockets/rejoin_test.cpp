// Reconnection to a new hub after the old one left: a machine proves itself by the secret the old
// hub gave it, so that a stranger cannot take over a departed member's place. And the lifetime of
// an object closed or destroyed from inside one of its own notifications.
#include "tests/dplay_sockets/sockets_helpers.h"

#include <atomic>
#include <future>

#include "platform/dplay/wire.h"
#include "platform/win/byte_order.h"

namespace dplay::test {
namespace {

// Reads whole frames from a raw client's input.
std::optional<wire::Frame> NextFrame(RawClient& raw) {
    if (!raw.ReadAtLeast(4)) return std::nullopt;
    uint32_t len = le::Get32(raw.received.data());
    if (len == 0 || len > wire::kMaxFrameBody || !raw.ReadAtLeast(4 + size_t(len))) return std::nullopt;
    std::optional<wire::Frame> f = wire::DecodeFrame({raw.received.data() + 4, len});
    raw.received.erase(raw.received.begin(), raw.received.begin() + 4 + std::ptrdiff_t(len));
    return f;
}

// Joins as a new machine and reads up to the end of the snapshot: the machine and its secret.
std::optional<wire::MachineEntry> JoinRaw(RawClient& raw, const Guid& instance) {
    raw.Write(wire::Join(instance, 0, 1, 1));
    uint32_t machine = 0;
    std::optional<wire::MachineEntry> mine;
    while (std::optional<wire::Frame> f = NextFrame(raw)) {
        if (f->type == wire::kJoinReply) {
            if (f->result != DP_OK) return std::nullopt;
            machine = f->machine;
        } else if (f->type == wire::kMachines) {
            for (const wire::MachineEntry& e : f->machines)
                if (e.id == machine) mine = e;
        } else if (f->type == wire::kSynced) {
            return mine;
        }
    }
    return std::nullopt;
}

// The first answer of a hub to a rejoin: DP_OK with the machine, or the refusal.
std::optional<wire::Frame> RejoinReply(uint16_t port, const Guid& instance, uint32_t machine,
                                       uint64_t secret) {
    RawClient raw(port);
    if (!raw.Connected()) return std::nullopt;
    raw.Write(wire::Join(instance, machine, 1, 1, secret));
    while (std::optional<wire::Frame> f = NextFrame(raw))
        if (f->type == wire::kJoinReply) return f;
    return std::nullopt;
}

TEST(RejoinAfterMigration, OnlyTheMachineWithItsSecretTakesItsPlaceBack) {
    Guid app = Guid::Random();
    SocketSettings patient = TestSettings();
    patient.rejoinGraceMs = 60000; // the new hub keeps waiting for the raw machine
    Machine host(app), first(app, SocketTcpConnection(), patient);
    SessionDesc2 open = host.Host("Rejoin", 8);
    host.Player("H");
    ASSERT_EQ(first.Join(open.guidInstance), DP_OK);
    first.Player("F");

    // A machine that joins by hand, so that the test decides when and how it reconnects.
    RawClient raw(host.dp->ListenPort());
    ASSERT_TRUE(raw.Connected());
    std::optional<wire::MachineEntry> mine = JoinRaw(raw, open.guidInstance);
    ASSERT_TRUE(mine);
    ASSERT_NE(mine->secret, 0u);

    host.dp->Close();
    ASSERT_TRUE(first.WaitSystem(DPSYS_HOST, 0));
    uint16_t port = first.dp->ListenPort();

    // Strangers on the same host who know the machine's id but not its secret are refused.
    for (uint64_t guess : {uint64_t(0), mine->secret ^ 1, mine->secret + (uint64_t(1) << 32)}) {
        std::optional<wire::Frame> reply = RejoinReply(port, open.guidInstance, mine->id, guess);
        ASSERT_TRUE(reply) << guess;
        EXPECT_EQ(reply->result, DPERR_NOSESSIONS) << guess;
    }
    // The machine itself comes back.
    std::optional<wire::Frame> reply = RejoinReply(port, open.guidInstance, mine->id, mine->secret);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, DP_OK);
    EXPECT_EQ(reply->machine, mine->id);
}

TEST(RejoinAfterMigration, EveryMachineGetsASecretOfItsOwn) {
    Guid app = Guid::Random();
    Machine host(app);
    SessionDesc2 open = host.Host("Secrets", 8);
    RawClient a(host.dp->ListenPort()), b(host.dp->ListenPort());
    std::optional<wire::MachineEntry> ma = JoinRaw(a, open.guidInstance);
    std::optional<wire::MachineEntry> mb = JoinRaw(b, open.guidInstance);
    ASSERT_TRUE(ma && mb);
    EXPECT_NE(ma->id, mb->id);
    EXPECT_NE(ma->secret, 0u);
    EXPECT_NE(mb->secret, 0u);
    EXPECT_NE(ma->secret, mb->secret);
}

// A player's notification that closes or destroys its own object, as a game that leaves on a message
// does; then the object (or a new one) hosts again.
TEST(NotificationLifetime, AnObjectClosedOrDestroyedFromItsNotificationStaysSound) {
    for (bool destroy : {false, true}) {
        Guid app = Guid::Random();
        auto owner = std::make_shared<std::unique_ptr<SocketDirectPlay>>(
            std::make_unique<SocketDirectPlay>(TestSettings()));
        SocketDirectPlay& dp = **owner;
        ASSERT_EQ(dp.InitializeConnection(AddressOf(SocketTcpConnection()), 0), DP_OK);
        SessionDesc2 d;
        d.sessionName = "Callback";
        d.maxPlayers = 4;
        d.guidApplication = app;
        ASSERT_EQ(dp.Open(d, DPOPEN_CREATE), DP_OK);
        SessionDesc2 open;
        ASSERT_EQ(dp.GetSessionDesc2(open), DP_OK);
        // Shared with the notification, whose copies may still run after this round of the loop.
        struct Flags {
            std::promise<void> done;
            std::atomic<bool> armed{false}, once{false};
        };
        auto flags = std::make_shared<Flags>();
        ArrivalNotify notify = [flags, owner, destroy] {
            if (!flags->armed || flags->once.exchange(true)) return;
            if (destroy)
                owner->reset();
            else
                (*owner)->Close();
            flags->done.set_value();
        };
        DPID h = 0;
        ASSERT_EQ(dp.CreatePlayer("H", notify, nullptr, 0, 0, h), DP_OK);
        Machine guest(app);
        ASSERT_EQ(guest.Join(open.guidInstance), DP_OK);
        DPID g = guest.Player("G");
        flags->armed = true;
        const uint8_t m[1] = {7};
        guest.dp->Send(g, h, DPSEND_GUARANTEED, m, 1); // its arrival runs the notification
        ASSERT_EQ(flags->done.get_future().wait_for(kGuard), std::future_status::ready) << destroy;
        if (destroy) continue;
        // Closed from the network thread, it hosts a session again, and that one works.
        ASSERT_EQ(dp.Open(d, DPOPEN_CREATE), DP_OK);
        Arrivals arrivals;
        DPID h2 = 0;
        ASSERT_EQ(dp.CreatePlayer("H2", arrivals.Notify(), nullptr, 0, 0, h2), DP_OK);
        SessionDesc2 again;
        ASSERT_EQ(dp.GetSessionDesc2(again), DP_OK);
        Machine second(app);
        ASSERT_EQ(second.Join(again.guidInstance), DP_OK);
        DPID s = second.Player("S");
        ASSERT_EQ(second.dp->Send(s, h2, DPSEND_GUARANTEED, m, 1), DP_OK);
        bool got = false;
        while (!got) {
            uint64_t seen = arrivals.Count();
            uint8_t buf[64];
            DPID from = 0, to = 0;
            uint32_t size = sizeof buf;
            while (dp.Receive(from, to, 0, buf, size) == DP_OK) {
                got = got || (from == s && to == h2 && size == 1 && buf[0] == 7);
                size = sizeof buf;
            }
            if (!got) {
                ASSERT_TRUE(arrivals.WaitBeyond(seen));
            }
        }
        owner->reset();
    }
}

TEST(SearchAnswers, AnAnswerIsNoLargerThanTheQueryItAnswers) {
    SessionDesc2 d;
    d.sessionName = std::string(wire::kMaxNameBytes + 40, 'n'); // cut to the longest name
    std::vector<uint8_t> answer = wire::Answer(1, 2, 3, d);
    std::vector<uint8_t> query = wire::Query(1, Guid::Random());
    EXPECT_EQ(answer.size(), wire::kMaxAnswerBytes);
    EXPECT_LE(answer.size(), query.size());
    ASSERT_TRUE(wire::DecodeDatagram(query));
    // A short query, or one whose padding carries anything, is not answered.
    std::vector<uint8_t> shortQuery(query.begin(), query.begin() + 25);
    std::vector<uint8_t> dirty = query;
    dirty.back() = 1;
    std::vector<uint8_t> longer = query;
    longer.push_back(0);
    for (const std::vector<uint8_t>& q : {shortQuery, dirty, longer})
        EXPECT_FALSE(wire::DecodeDatagram(q)) << q.size();
}

} // namespace
} // namespace dplay::test

namespace dplay::test {
namespace {

// Somebody who hears a query answers it for hundreds of made-up sessions: the searcher remembers
// a bounded number of them. (Datagrams may be lost on the way when the searcher is slow, so only
// the bound is checked, never which of them are kept.)
TEST(SearchAnswers, ForgedAnswersForManySessionsAreBounded) {
    SocketSettings settings = TestSettings();
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(settings.discoveryPort);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    Guid app = Guid::Random();
    Machine searcher(app, SocketTcpConnection(), settings);
    std::vector<SessionDesc2> listed;
    std::jthread search([&] { // joined also when an assertion ends the test early
        SessionDesc2 filter;
        filter.guidApplication = app;
        searcher.dp->EnumSessions(
            filter, 3000,
            [&](const SessionDesc2* d, uint32_t&, uint32_t) {
                if (d) listed.push_back(*d);
                return d != nullptr;
            },
            0);
    });
    std::vector<uint8_t> buf(2048);
    std::optional<wire::Frame> query;
    sockaddr_in from{};
    while (!query) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, int(std::chrono::milliseconds(kGuard).count())), 1);
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        ASSERT_GT(n, 0);
        query = wire::DecodeDatagram({buf.data(), size_t(n)});
    }
    SessionDesc2 d;
    d.guidApplication = app;
    d.maxPlayers = 4;
    for (int i = 0; i < 1000; ++i) {
        d.guidInstance = Guid::Random();
        d.sessionName = "forged";
        std::vector<uint8_t> answer = wire::Answer(query->nonce, 1, 1, d);
        sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    search.join();
    close(fd);
    EXPECT_LE(listed.size(), kMaxFoundSessions);
}

} // namespace
} // namespace dplay::test
