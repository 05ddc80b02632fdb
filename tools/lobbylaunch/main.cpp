// lobbylaunch: starts the game as a lobby would, with connection settings that tell it to create
// or join a session. The settings travel through a pipe whose read end the game finds at the
// descriptor named by QUILFEN_LOBBY_FD; the game program is started directly from the argument
// list (no shell, nothing built from the input).
//
//   lobbylaunch [--udp] [--app {GUID}] create|join PLAYER SESSION HOST[:PORT]|- PROGRAM [ARGS...]
//
// HOST is where a joining game looks for the session ("-": this machine and the local network);
// a creating game ignores it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dplay/lobby.h"
#include "platform/dplay/socket_directplay.h"
#include "platform/win/byte_order.h"

namespace {

// The application the game's sessions carry.
constexpr const char* kGameApplication = "{4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03}";
constexpr int kLobbyFd = 3;

int Usage(const char* why) {
    std::fprintf(stderr, "lobbylaunch: %s\n", why);
    std::fprintf(stderr,
                 "usage: lobbylaunch [--udp] [--app {GUID}] create|join PLAYER SESSION HOST[:PORT]|- PROGRAM "
                 "[ARGS...]\n");
    return 2;
}

bool PlainText(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace dplay;
    int i = 1;
    Connection connection = SocketTcpConnection();
    std::string application = kGameApplication;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--udp") == 0) {
            connection = SocketUdpConnection();
        } else if (std::strcmp(argv[i], "--app") == 0 && i + 1 < argc) {
            application = argv[++i];
        } else {
            return Usage("unknown option");
        }
    }
    if (argc - i < 5) return Usage("too few arguments");
    std::string mode = argv[i], player = argv[i + 1], session = argv[i + 2], host = argv[i + 3];
    char** program = argv + i + 4;

    LobbySettings s;
    if (mode == "create")
        s.flags = DPLCONNECTION_CREATESESSION;
    else if (mode == "join")
        s.flags = DPLCONNECTION_JOINSESSION;
    else
        return Usage("the mode is create or join");
    std::optional<Guid> app = Guid::Parse(application);
    if (!app) return Usage("the application is a GUID in braces");
    if (player.empty() || player.size() > 255 || !PlainText(player)) return Usage("bad player name");
    if (session.size() > 255 || !PlainText(session)) return Usage("bad session name");
    if (host == "-") host.clear();
    std::string hostName = host;
    uint16_t port = 0;
    if (size_t colon = host.rfind(':'); colon != std::string::npos) {
        hostName = host.substr(0, colon);
        std::string digits = host.substr(colon + 1);
        char* end = nullptr;
        long p = std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end || p < 1 || p > 65535) return Usage("bad port");
        port = uint16_t(p);
    }
    if (hostName.size() > 253 || !PlainText(hostName) || (port && hostName.empty())) return Usage("bad host");

    s.session.guidApplication = *app;
    s.session.sessionName = session;
    s.playerShortName = player;
    std::vector<AddressElement> elements =
        *DecodeAddress(connection.address.data(), connection.address.size());
    std::vector<uint8_t> text(hostName.begin(), hostName.end());
    text.push_back(0);
    elements.push_back({DPAID_INet, text});
    if (port) elements.push_back({DPAID_INetPort, {uint8_t(port), uint8_t(port >> 8)}});
    // The total size leads and counts every element, itself included.
    std::erase_if(elements, [](const AddressElement& e) { return e.id == DPAID_TotalSize; });
    uint32_t total = uint32_t(EncodeAddress(elements).size()) + 20 + 4;
    elements.insert(elements.begin(), {DPAID_TotalSize, {uint8_t(total), uint8_t(total >> 8), 0, 0}});
    s.address = EncodeAddress(elements);
    if (!ValidLobbySettings(s)) return Usage("the settings do not fit");
    std::vector<uint8_t> bytes = EncodeLobbySettings(s);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("lobbylaunch: pipe");
        return 1;
    }
    // The settings are far smaller than a pipe holds, so they are written before the game starts.
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            std::perror("lobbylaunch: write");
            return 1;
        }
        done += size_t(n);
    }
    close(fds[1]);
    if (fds[0] != kLobbyFd) {
        if (dup2(fds[0], kLobbyFd) < 0) {
            std::perror("lobbylaunch: dup2");
            return 1;
        }
        close(fds[0]);
    } else {
        fcntl(kLobbyFd, F_SETFD, 0);
    }
    setenv(kLobbyFdVariable, std::to_string(kLobbyFd).c_str(), 1);
    execvp(program[0], program);
    std::fprintf(stderr, "lobbylaunch: cannot start %s: %s\n", program[0], std::strerror(errno));
    return 127;
}
