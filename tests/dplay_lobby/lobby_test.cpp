// Lobby launches: the settings' byte form as hostile input, the hand-over through a descriptor,
// the launcher program, and a lobby's Connect creating and joining sessions on the sockets provider.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dplay/lobby.h"
#include "platform/win/byte_order.h"
#include "tests/dplay_sockets/sockets_helpers.h"

// Follows lobby settings from their byte form to a running session. Sample() supplies valid
// settings that the codec tests encode, damage and decode, while PipeWith() puts bytes behind a
// descriptor that OpenLaunchingLobby finds through kLobbyFdVariable. Launch() runs the real
// launcher program and collects what the probe prints. The environment, the remembered lobby and
// the DirectPlay factory belong to the whole process, so tests reset or replace them around their
// own steps.
extern char** environ;

namespace dplay {
namespace {

// Builds equal settings on every call, which lets a test work out offsets in an encoded copy from
// a fresh one.
LobbySettings Sample() {
    LobbySettings s;
    s.flags = DPLCONNECTION_JOINSESSION;
    s.session.sessionName = "Friday";
    s.session.guidApplication = *Guid::Parse("{4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03}");
    s.session.maxPlayers = 5;
    s.playerShortName = "Ann";
    s.address = test::AddressOf(SocketTcpConnection(), "127.0.0.1");
    return s;
}

TEST(LobbySettingsCodec, RoundTrips) {
    LobbySettings s = Sample();
    std::vector<uint8_t> bytes = EncodeLobbySettings(s);
    std::optional<LobbySettings> back = DecodeLobbySettings(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->flags, s.flags);
    EXPECT_EQ(back->session.sessionName, "Friday");
    EXPECT_EQ(back->session.guidApplication, s.session.guidApplication);
    EXPECT_EQ(back->session.maxPlayers, 5u);
    EXPECT_EQ(back->playerShortName, "Ann");
    EXPECT_EQ(back->address, s.address);
}

TEST(LobbySettingsCodec, RefusesWhatALobbyMustNotHandOver) {
    std::vector<uint8_t> good = EncodeLobbySettings(Sample());
    // Every proper prefix has to be refused, from no bytes at all up to one byte short.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(DecodeLobbySettings(std::span(good).first(cut))) << "cut " << cut;
    // Changes the settings before encoding them, so lengths and layout match and the decoder has
    // to refuse the content itself.
    auto with = [](auto change) {
        LobbySettings s = Sample();
        change(s);
        return EncodeLobbySettings(s);
    };
    std::vector<uint8_t> badMagic = good;
    badMagic[0] ^= 1;
    std::vector<uint8_t> badVersion = good;
    // The version is a 32-bit little-endian number at offset 4.
    le::Put32(&badVersion[4], 2);
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> addressLength = good;
    // The address comes last, with its 4-byte length right before it, hence size minus address
    // minus 4. The value is 16 below 2^32, so a 32-bit sum of offset and length would wrap round
    // and look small.
    le::Put32(&addressLength[good.size() - Sample().address.size() - 4], 0xFFFFFFF0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Joining is flag 1 and creating is flag 2, so 0 names no mode and 3 names both. The player
    // name with a NUL is built with an explicit length of 3, as it would otherwise end after "A".
    const Case cases[] = {
        {"magic", badMagic},
        {"version", badVersion},
        {"trailing byte", trailing},
        {"address length", addressLength},
        {"no mode", with([](LobbySettings& s) { s.flags = 0; })},
        {"both modes", with([](LobbySettings& s) { s.flags = 3; })},
        {"unknown flag", with([](LobbySettings& s) { s.flags = DPLCONNECTION_JOINSESSION | 0x100; })},
        {"empty player", with([](LobbySettings& s) { s.playerShortName.clear(); })},
        {"NUL in player", with([](LobbySettings& s) { s.playerShortName = std::string("A\0B", 3); })},
        {"address cut", with([](LobbySettings& s) { s.address.pop_back(); })},
        {"no provider", with([](LobbySettings& s) {
             s.address = EncodeAddress({{DPAID_INet, {'h', 0}}});
         })},
        {"address too long", with([](LobbySettings& s) {
             s.address = EncodeAddress({{DPAID_LobbyProvider, std::vector<uint8_t>(3000)}});
         })},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DecodeLobbySettings(c.bytes)) << c.what;
    // One byte over the limit.
    EXPECT_FALSE(DecodeLobbySettings(std::vector<uint8_t>(kMaxLobbySettingsBytes + 1)));
}

// Returns the read end, which then belongs to the caller. The write end is closed so that a reader
// meets the end of the data. Nobody reads during the write, so the bytes have to fit in the pipe's
// own buffer.
int PipeWith(const std::vector<uint8_t>& bytes) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fds[1]);
    return fds[0];
}

TEST(LaunchingLobby, IsReadOnceFromTheNamedDescriptor) {
    int fd = PipeWith(EncodeLobbySettings(Sample()));
    setenv(kLobbyFdVariable, std::to_string(fd).c_str(), 1);
    // OpenLaunchingLobby remembers its answer within the process, so an earlier one has to be
    // dropped before the new descriptor is looked at.
    ForgetLaunchingLobby();
    std::unique_ptr<Lobby> lobby = OpenLaunchingLobby();
    ASSERT_TRUE(lobby);
    EXPECT_EQ(std::getenv(kLobbyFdVariable), nullptr);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1); // closed once read
    LobbySettings s;
    ASSERT_EQ(lobby->GetConnectionSettings(s), DP_OK);
    EXPECT_EQ(s.playerShortName, "Ann");
    // Later calls answer the same settings without reading again.
    std::unique_ptr<Lobby> again = OpenLaunchingLobby();
    ASSERT_TRUE(again);
    again->GetConnectionSettings(s);
    EXPECT_EQ(s.session.sessionName, "Friday");
    // Settings handed back are checked like those read.
    LobbySettings bad = s;
    bad.flags = 0;
    EXPECT_EQ(again->SetConnectionSettings(bad), DPERR_INVALIDPARAMS);
    s.flags = DPLCONNECTION_CREATESESSION;
    EXPECT_EQ(again->SetConnectionSettings(s), DP_OK);
    // The variable bad is reused as output here, and its zero flags are replaced by those just
    // accepted.
    again->GetConnectionSettings(bad);
    EXPECT_EQ(bad.flags, DPLCONNECTION_CREATESESSION);
}

TEST(LaunchingLobby, NoneWithoutGoodSettings) {
    int garbage = PipeWith({1, 2, 3});
    int oversize = PipeWith(std::vector<uint8_t>(kMaxLobbySettingsBytes + 10, 0));
    // Leaves a number that is well formed but no longer names an open descriptor.
    int closed = PipeWith({});
    close(closed);
    // The texts cover a missing variable, no number, a standard stream, a negative number and a
    // number with a trailing letter. The descriptors after them hold too few bytes, too many, or
    // are closed.
    const std::string cases[] = {"",
                                 "abc",
                                 "2",
                                 "-1",
                                 "3x",
                                 std::to_string(garbage),
                                 std::to_string(oversize),
                                 std::to_string(closed)};
    for (const std::string& value : cases) {
        if (value.empty())
            unsetenv(kLobbyFdVariable);
        else
            setenv(kLobbyFdVariable, value.c_str(), 1);
        // Without this, an answer remembered from an earlier call could stand in for reading this
        // case's value.
        ForgetLaunchingLobby();
        EXPECT_EQ(OpenLaunchingLobby(), nullptr) << value;
    }
    ForgetLaunchingLobby();
}

// Runs the launcher with the probe (or a program of the test's choosing) and takes its output.
struct LaunchResult {
    // The raw status from waitpid, to be taken apart with WIFEXITED and WEXITSTATUS.
    int status = -1;
    std::string out;
};

// Starts the launcher with its standard output tied to a pipe, reads that to the end and then
// collects the exit status. A program the launcher starts writes to the same pipe, so its output
// is included.
LaunchResult Launch(std::vector<std::string> args) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    args.insert(args.begin(), LOBBYLAUNCH_PATH);
    // The array points into the strings of args, so the loop takes them by reference and args must
    // not change until the spawn is done.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    LaunchResult r;
    EXPECT_EQ(posix_spawn(&pid, LOBBYLAUNCH_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before reading, or the pipe would never report its
    // end and the loop below would block.
    close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        r.out.append(buf, size_t(n));
    close(fds[0]);
    // Waiting comes after reading, since a child blocked on a full pipe would never exit.
    waitpid(pid, &r.status, 0);
    return r;
}

TEST(LobbyLaunch, StartsTheGameWithTheSettings) {
    // Makes sure the probe can only see a variable that the launcher itself set.
    unsetenv(kLobbyFdVariable);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::string probe = LOBBY_PROBE_PATH;
    // An address of "-" comes out as an empty host and port 0, and so does the port when only a
    // host is given. The args field counts what follows the program: "x" and "y" make 2.
    const Case cases[] = {
        {{"join", "Ann", "Friday game", "192.0.2.7:2400", probe, "x", "y"},
         "flags=1 player=Ann session=Friday game app={4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03} host=192.0.2.7 "
         "port=2400 "
         "provider=tcp fd=0 env=0 args=2 total=ok\n"},
        {{"create", "Bo", "Evening", "-", probe},
         "flags=2 player=Bo session=Evening app={4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03} host= port=0 "
         "provider=tcp "
         "fd=0 env=0 args=0 total=ok\n"},
        {{"--udp", "--app", "{11111111-2222-3333-4444-555555555555}", "join", "C", "", "somehost", probe},
         "flags=1 player=C session= app={11111111-2222-3333-4444-555555555555} host=somehost port=0 "
         "provider=udp "
         "fd=0 env=0 args=0 total=ok\n"},
        // A name that looks like shell syntax is only a name.
        {{"join", "$(touch /tmp/x)", "a;b", "-", probe},
         "flags=1 player=$(touch /tmp/x) session=a;b app={4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03} host= port=0 "
         "provider=tcp fd=0 env=0 args=0 total=ok\n"},
    };
    for (const Case& c : cases) {
        LaunchResult r = Launch(c.args);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << c.args[0];
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(LobbyLaunch, RefusesBadArguments) {
    const std::string probe = LOBBY_PROBE_PATH;
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 stands for arguments the launcher refuses, such as port 0 or 70000, which is above
    // 65535. Status 127 means the arguments were good but the program couldn't be started.
    const Case cases[] = {
        {{"host", "Ann", "S", "-", probe}, 2},
        {{"join", "", "S", "-", probe}, 2},
        {{"join", "Ann", "S", "h:0", probe}, 2},
        {{"join", "Ann", "S", "h:70000", probe}, 2},
        {{"join", "Ann", "S", ":80", probe}, 2},
        {{"join", "Ann\n", "S", "-", probe}, 2},
        {{"join", "Ann", std::string(256, 's'), "-", probe}, 2},
        {{"--app", "nope", "join", "Ann", "S", "-", probe}, 2},
        {{"--shell", "join", "Ann", "S", "-", probe}, 2},
        {{"join", "Ann", "S", "-"}, 2},
        {{"join", "Ann", "S", "-", "/nonexistent/program"}, 127},
    };
    for (const Case& c : cases) {
        LaunchResult r = Launch(c.args);
        ASSERT_TRUE(WIFEXITED(r.status));
        EXPECT_EQ(WEXITSTATUS(r.status), c.status) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out, ""); // the game never started
    }
}

TEST(LobbyConnect, CreatesAndJoinsOnTheSocketsProvider) {
    SocketSettings settings = test::TestSettings();
    // The lambda holds settings by reference, so that variable has to outlive each use of the
    // factory.
    DirectPlayFactory previous = SetDirectPlayFactory(
        [&]() -> std::unique_ptr<DirectPlay> { return std::make_unique<SocketDirectPlay>(settings); });
    // A random application id keeps the search apart from other sessions that may be open on the
    // same machine.
    Guid app = Guid::Random();
    LobbySettings create = Sample();
    create.flags = DPLCONNECTION_CREATESESSION;
    create.session.guidApplication = app;
    create.session.sessionName = "Lobby game";
    create.session.flags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;
    create.address = test::AddressOf(SocketTcpConnection(), "");
    std::unique_ptr<Lobby> hostLobby = MakeLobby(create);
    std::unique_ptr<DirectPlay> host;
    ASSERT_EQ(hostLobby->Connect(host), DP_OK);
    ASSERT_TRUE(host);
    DPID server;
    // Created before the guest connects, as the guest asks for this player's flags right after
    // joining.
    ASSERT_EQ(host->CreatePlayer("S", nullptr, nullptr, 0, DPPLAYER_SERVERPLAYER, server), DP_OK);

    // Copied from the creating settings, so the session name and application match those of the
    // host.
    LobbySettings join = create;
    join.flags = DPLCONNECTION_JOINSESSION;
    join.address = test::AddressOf(SocketTcpConnection(), "127.0.0.1");
    std::unique_ptr<DirectPlay> guest;
    ASSERT_EQ(MakeLobby(join)->Connect(guest), DP_OK);
    ASSERT_TRUE(guest);
    uint32_t flags = 0;
    EXPECT_EQ(guest->GetPlayerFlags(DPID_SERVERPLAYER, flags), DP_OK);
    SessionDesc d;
    ASSERT_EQ(guest->GetSessionDesc(d), DP_OK);
    EXPECT_EQ(d.sessionName, "Lobby game");

    LobbySettings missing = join;
    missing.session.sessionName = "No such game";
    std::unique_ptr<DirectPlay> none;
    // No session has this name, so the search ends without a match and the output pointer stays
    // null.
    EXPECT_EQ(MakeLobby(missing, 300)->Connect(none), DPERR_NOSESSIONS);
    EXPECT_EQ(none, nullptr);
    guest.reset();
    host.reset();
    SetDirectPlayFactory(previous);
}

} // namespace
} // namespace dplay
