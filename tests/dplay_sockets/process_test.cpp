// A hub in another process: a guest joins it over 127.0.0.1, is answered, and learns that the
// session is lost when that process is killed.
#include "tests/dplay_sockets/sockets_helpers.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// Starts the echo host as a child process, with its output on a pipe, and reads the session's
// instance from its "ready" line. A guest then joins, gets a message echoed back, and sees the
// session lost once the child is killed.
extern char** environ;

namespace dplay::test {
namespace {

TEST(HubProcess, AKilledHubLosesTheSessionForItsGuest) {
    Guid app = Guid::Random();
    SocketSettings settings = TestSettings();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Named strings, because argv needs writable pointers that stay valid until the spawn.
    std::string path = ECHO_HOST_PATH, guid = app.ToString(), port = std::to_string(settings.discoveryPort);
    char* argv[] = {path.data(), guid.data(), port.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // A failed ASSERT returns early, and this still kills and reaps the child.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{pid};
    // While this end stayed open, the read loop below would never see the end of the pipe if the
    // child quit without printing.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    ASSERT_EQ(line.substr(0, 6), "ready ") << line;
    std::optional<Guid> instance = Guid::Parse(line.substr(6));
    ASSERT_TRUE(instance);

    Machine guest(app, SocketTcpConnection(), settings);
    ASSERT_EQ(guest.Join(*instance), DP_OK);
    DPID g = guest.Player("G");
    const uint8_t m[3] = {1, 2, 3};
    ASSERT_EQ(guest.dp->Send(g, DPID_SERVERPLAYER, DPSEND_GUARANTEED, m, 3), DP_OK);
    std::optional<Got> echo = guest.WaitFor([](const Got& x) { return x.from == DPID_SERVERPLAYER; });
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->to, g);
    EXPECT_EQ(echo->data, (std::vector<uint8_t>{1, 2, 3}));

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Once reaped, the number may go to another process, so the destructor must not kill it again.
    reaper.pid = 0;
    ASSERT_TRUE(guest.WaitSystem(DPSYS_SESSIONLOST, 0));
    EXPECT_EQ(guest.dp->Send(g, DPID_SERVERPLAYER, 0, m, 3), DPERR_SESSIONLOST);
}

} // namespace
} // namespace dplay::test
