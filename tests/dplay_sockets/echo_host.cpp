// A host in a process of its own for the tests: opens a session (the application GUID and the
// first search port come from the command line), prints "ready" with the session's instance,
// and sends every message its server player receives back to the sender, until it is killed.
#include <sys/prctl.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/dplay/socket_directplay.h"

int main(int argc, char** argv) {
    using namespace dplay;
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the test
    if (argc != 3) return 2;
    std::optional<Guid> app = Guid::Parse(argv[1]);
    if (!app) return 2;
    SocketSettings settings;
    settings.discoveryPort = uint16_t(std::atoi(argv[2]));
    settings.discoveryPorts = 16;
    settings.broadcast = false;
    std::mutex m;
    std::condition_variable cv;
    uint64_t arrivals = 0;
    SocketDirectPlay dp(settings);
    if (dp.InitializeConnection(SocketTcpConnection().address, 0) != DP_OK) return 1;
    SessionDesc2 d;
    d.sessionName = "Echo";
    d.maxPlayers = 8;
    d.guidApplication = *app;
    if (dp.Open(d, DPOPEN_CREATE) != DP_OK) return 1;
    DPID server = 0;
    auto notify = [&] {
        std::lock_guard l(m);
        ++arrivals;
        cv.notify_all();
    };
    if (dp.CreatePlayer("Echo", notify, nullptr, 0, DPPLAYER_SERVERPLAYER, server) != DP_OK) return 1;
    SessionDesc2 open;
    dp.GetSessionDesc2(open);
    std::printf("ready %s\n", open.guidInstance.ToString().c_str());
    std::fflush(stdout);
    std::vector<uint8_t> buf(kMaxMessageSize);
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard l(m);
            seen = arrivals;
        }
        DPID from = 0, to = server;
        uint32_t size = uint32_t(buf.size());
        while (dp.Receive(from, to, DPRECEIVE_TOPLAYER, buf.data(), size) == DP_OK) {
            dp.Send(server, from, DPSEND_GUARANTEED, buf.data(), size);
            to = server;
            size = uint32_t(buf.size());
        }
        std::unique_lock l(m);
        cv.wait(l, [&] { return arrivals > seen; });
    }
}
