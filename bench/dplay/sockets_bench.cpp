// The sockets provider on 127.0.0.1: a guest's request to the server player and the host's
// answer (the round trip of a piece request), and the host's announcement to every guest.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "platform/dplay/socket_directplay.h"
#include "platform/dplay/system_message.h"

namespace {

using namespace dplay;

SocketSettings BenchSettings() {
    SocketSettings s;
    // Processes running side by side get separate port blocks unless their ids agree modulo 1000:
    // process 12345 starts at 40000 + 345 * 16 = 45520. The highest start is 55984, which still
    // fits 16 bits.
    s.discoveryPort = uint16_t(40000 + (getpid() % 1000) * 16);
    s.discoveryPorts = 16;
    s.broadcast = false;
    s.searchTimeoutMs = 100;
    return s;
}

// Counts arrivals instead of setting a flag, so a waiter can tell whether anything came since it
// last looked. The callback from Notify keeps a pointer to the inbox, which must therefore stay at
// its address; Session holds each one by unique_ptr so that a growing vector does not move it.
struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    uint64_t n = 0;
    ArrivalNotify Notify() {
        return [this] {
            std::lock_guard l(m);
            ++n;
            cv.notify_all();
        };
    }
};

// Takes one application message for `to`, waiting on the arrivals.
bool TakeOne(DirectPlay& dp, Inbox& inbox, DPID to) {
    uint8_t buf[512];
    for (;;) {
        uint64_t seen;
        {
            // The count is read before Receive is tried. A message that arrives between a failed
            // try and the wait makes n larger than seen, so the wait ends at once; read
            // afterwards, that arrival would be missed.
            std::lock_guard l(inbox.m);
            seen = inbox.n;
        }
        // Set anew for each try, so each starts with the wanted player and the full buffer size.
        // Any result but DP_OK counts as nothing there yet, so messages must fit the 512 bytes;
        // the largest sent here has 268.
        DPID from, t = to;
        uint32_t size = sizeof buf;
        if (dp.Receive(from, t, DPRECEIVE_TOPLAYER, buf, size) == DP_OK) return true;
        std::unique_lock l(inbox.m);
        // Each arrival starts a new wait, so false means ten seconds without any.
        if (!inbox.cv.wait_for(l, std::chrono::seconds(10), [&] { return inbox.n > seen; })) return false;
    }
}

struct Session {
    Guid app = Guid::Random();
    // The inboxes outlive the machines, whose threads report to them until they close.
    std::vector<std::unique_ptr<Inbox>> inboxes;
    // Declared after the inboxes because members are destroyed in reverse order.
    std::vector<std::unique_ptr<SocketDirectPlay>> machines;
    std::vector<DPID> players;
    DPID server = 0;

    // Machine 0 is the host and holds the server player; guest i is machine i with inbox i, and
    // its player id is players[i - 1].
    explicit Session(int guests) {
        SessionDesc2 d;
        d.sessionName = "bench";
        d.maxPlayers = 20;
        d.guidApplication = app;
        Add();
        machines[0]->Open(d, DPOPEN_CREATE);
        SessionDesc2 open;
        // Reads back the instance id of the session just opened, by which the guests recognise it
        // and join it.
        machines[0]->GetSessionDesc2(open);
        machines[0]->CreatePlayer("S", inboxes[0]->Notify(), nullptr, 0, DPPLAYER_SERVERPLAYER, server);
        for (int i = 1; i <= guests; ++i) {
            Add();
            SessionDesc2 filter;
            filter.guidApplication = app;
            // One search of 100 ms may end before the host has answered, so the search is repeated
            // until its session turns up.
            for (bool found = false; !found;)
                machines[size_t(i)]->EnumSessions(
                    filter, 100,
                    [&](const SessionDesc2* s, uint32_t&, uint32_t) {
                        // A hit is kept when further sessions follow it in the same search. For a
                        // null description the callback returns false.
                        found = found || (s && s->guidInstance == open.guidInstance);
                        return s != nullptr;
                    },
                    0);
            SessionDesc2 join;
            join.guidInstance = open.guidInstance;
            machines[size_t(i)]->Open(join, DPOPEN_JOIN);
            DPID id = 0;
            machines[size_t(i)]->CreatePlayer("G", inboxes[size_t(i)]->Notify(), nullptr, 0, 0, id);
            players.push_back(id);
        }
    }
    void Add() {
        machines.push_back(std::make_unique<SocketDirectPlay>(BenchSettings()));
        inboxes.push_back(std::make_unique<Inbox>());
        machines.back()->InitializeConnection(SocketTcpConnection().address, 0);
    }
};

// Strictly one message at a time: each side sends only after the other's message was taken, so the
// time is pure latency and not throughput.
void BM_RequestRoundTrip(benchmark::State& state) {
    Session s(1);
    std::vector<uint8_t> msg(size_t(state.range(0)), 1);
    for (auto _ : state) {
        s.machines[1]->Send(s.players[0], DPID_SERVERPLAYER, DPSEND_GUARANTEED, msg.data(),
                            uint32_t(msg.size()));
        if (!TakeOne(*s.machines[0], *s.inboxes[0], DPID_SERVERPLAYER)) state.SkipWithError("no request");
        s.machines[0]->Send(DPID_SERVERPLAYER, s.players[0], DPSEND_GUARANTEED, msg.data(),
                            uint32_t(msg.size()));
        if (!TakeOne(*s.machines[1], *s.inboxes[1], s.players[0])) state.SkipWithError("no answer");
    }
    state.SetItemsProcessed(state.iterations());
}
// Most of a round trip is spent waiting for other threads, which this thread's CPU time would not
// show, so wall-clock time is used.
BENCHMARK(BM_RequestRoundTrip)->Arg(20)->Arg(268)->UseRealTime();

void BM_AnnounceToAll(benchmark::State& state) {
    int guests = int(state.range(0));
    Session s(guests);
    uint8_t msg[40] = {};
    for (auto _ : state) {
        s.machines[0]->Send(DPID_SERVERPLAYER, DPID_ALLPLAYERS, DPSEND_GUARANTEED, msg, sizeof msg);
        for (int i = 1; i <= guests; ++i)
            if (!TakeOne(*s.machines[size_t(i)], *s.inboxes[size_t(i)], s.players[size_t(i - 1)]))
                state.SkipWithError("lost");
    }
    // Items are deliveries: one announcement to 15 guests counts as 15.
    state.SetItemsProcessed(state.iterations() * guests);
}
BENCHMARK(BM_AnnounceToAll)->Arg(3)->Arg(15)->UseRealTime();

} // namespace
