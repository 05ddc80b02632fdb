// Started by lobbylaunch in the tests: prints what OpenLaunchingLobby hands this process, and
// whether the settings' descriptor and variable are gone afterwards.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dplay/lobby.h"

// Writes the settings this process was launched with as one line of key=value text, or "none" if
// OpenLaunchingLobby returns nothing. The address is decoded and its elements sorted by id into
// host, port, provider and total size. The settings are taken before the line is built, so its fd
// and env fields show the state after the hand-over.
int main(int argc, char** argv) {
    using namespace dplay;
    std::unique_ptr<Lobby> lobby = OpenLaunchingLobby();
    if (!lobby) {
        std::printf("none\n");
        return 0;
    }
    LobbySettings s;
    lobby->GetConnectionSettings(s);
    std::string host;
    int port = 0;
    std::string provider;
    uint32_t total = 0;
    std::vector<AddressElement> elements =
        DecodeAddress(s.address.data(), s.address.size()).value_or(std::vector<AddressElement>{});
    for (const AddressElement& e : elements) {
        if (e.id == DPAID_TotalSize && e.data.size() == 4) total = e.data[0] | (e.data[1] << 8);
        if (e.id == DPAID_INet) host.assign(e.data.begin(), e.data.end() - 1);
        // The port is stored low byte first: 2400 arrives as 0x60, 0x09, which gives 96 + 9 * 256.
        if (e.id == DPAID_INetPort) port = e.data[0] | (e.data[1] << 8);
        if (e.id == DPAID_ServiceProvider) {
            Guid g;
            std::copy(e.data.begin(), e.data.end(), g.bytes.begin());
            provider = g == DPSPGUID_TCPIP ? "tcp" : g == DPSPGUID_UDP ? "udp" : "other";
        }
    }
    std::printf(
        "flags=%u player=%s session=%s app=%s host=%s port=%d provider=%s fd=%d env=%d args=%d total=%s\n",
        s.flags, s.playerShortName.c_str(), s.session.sessionName.c_str(),
        s.session.guidApplication.ToString().c_str(), host.c_str(), port, provider.c_str(),
        fcntl(3, F_GETFD) != -1 ? 1 : 0, std::getenv(kLobbyFdVariable) ? 1 : 0, argc - 1,
        total == s.address.size() ? "ok" : "wrong");
    return 0;
}
