// The start of network games through the whole application, headless, on in-process DirectPlay
// objects: the host's sequence to a running puzzle, a join that fails, a lobby launch, the
// thumbnail, the lobby's second message and the posts of a lost session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "model/PieceModel.h"
#include "net/DispatchEnvironment.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/NetSession.h"
#include "net/session/ReceiveThreads.h"
#include "net/session/SessionWindows.h"
#include "pictures/DDSurface.h"
#include "platform/dplay/fake_directplay.h"
#include "platform/win/byte_order.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/CQuilfenApp.h"
#include "shell/CQuilfenView.h"
#include "shell/CStartupDlg.h"
#include "shell/GameBindings.h"
#include "shell/NetworkGame.h"
#include "shell/PuzzleBuilder.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PreferenceFile.h"
#include "shell/state/PuzzleState.h"
#include "tests/pictures_formats/jpeg_encode.h"
#include "tests/support/headless_app_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A picture file of w x h with a colour ramp: 24-bit or 8-bit BMP.
std::string WriteBmp(const std::string& path, int w, int h, int depth) {
    DDSurface s;
    EXPECT_TRUE(s.Create(w, h, depth));
    // Each row is filled with one colour. At 8 bits the value is a palette index between 10 and
    // 209, so row 205 gets 205 % 200 + 10 = 15; at 24 bits row 2 gets 0x020406.
    for (int y = 0; y < h; ++y)
        s.FillRectCoords(0, y, w, y + 1, depth == 8 ? uint32_t(y % 200 + 10) : uint32_t(y * 0x010203));
    EXPECT_TRUE(s.SaveBitmapFile(path.c_str()));
    return path;
}

std::string WriteJpeg(const std::string& path, int w, int h) {
    std::vector<uint8_t> rgb(size_t(w * h * 3));
    // The bytes run on in steps of 7 and wrap at 256, so byte 37 is 259 - 256 = 3. The content
    // does not matter to the tests, only that the file can be decoded and has the given size.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 7);
    const std::vector<uint8_t> bytes = jpegtest::Encode(w, h, 3, rgb);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// The path goes into a fixed array in the puzzle state; snprintf cuts one that is too long and
// still ends it with a zero.
void SetPicturePath(const std::string& path) {
    std::snprintf(shell::gPuzzleState.picturePath, sizeof shell::gPuzzleState.picturePath, "%s",
                  path.c_str());
}

// What the network dialogs do, without the dialogs: each step is recorded, and answers as told.
class ScriptedParts : public shell::NetworkGameParts {
  public:
    std::string picture;
    // Four columns by three rows give the 12 pieces the host test counts.
    int columns = 4, rows = 3;
    // Every dialog succeeds by default, so a test sets only the result of the step it is about.
    int connectionResult = win::IDOK, createResult = win::IDOK, joinResult = win::IDOK;
    int waitResult = win::IDOK, downloadResult = win::IDOK, syncResult = win::IDOK;
    // When false, StartReceiveThreads only records its call and afterThreads is not run. Tests
    // that depend on the network being watched in the background set it to true.
    bool realReceiveThreads = false;
    // Whether the connection dialog initialises the connection, and the most players the create
    // dialog stores back (-1: as the preferences have it).
    bool initialiseConnection = true;
    int maxPlayers = -1;
    // The calls in the order they came. Tests compare the whole list, so a step that is missing,
    // repeated or out of order fails.
    std::vector<std::string> steps;

    // Seen when the waiting dialog opened.
    uint32_t phaseAtWait = 0;
    // phaseAtWait is this machine's own copy; this one is read back from the session. It stays 0
    // if reading or decoding fails, so it proves that the phase was really published.
    uint32_t publishedPhaseAtWait = 0;
    bool thumbnailAtWait = false;
    win::SIZE thumbnailSize{};
    // The player in slot 0, or 0 when that slot is not in use.
    uint32_t slot0AtWait = 0;
    uint32_t picturePresentAtWait = 0;
    // Run once the receive threads are started, and when the waiting dialog opens.
    std::function<void()> afterThreads;
    std::function<void()> atWait;

    // A refusal returns before any object exists. Otherwise the object comes from the installed
    // factory, which the fixture points at its fake LAN, and net takes ownership of it just as
    // after the real dialog.
    int RunConnectionDialog(win::Window*) override {
        steps.push_back("connection");
        if (connectionResult != win::IDOK) return connectionResult;
        std::unique_ptr<dplay::DirectPlay> dp = dplay::CreateDirectPlay();
        if (!dp) return win::IDCANCEL;
        // Left out, there is still an object but no connection behind it. The step itself
        // succeeds, and the failure appears later, when the host tries to open its session.
        if (initialiseConnection) {
            EXPECT_FALSE(dplay::Failed(dp->InitializeConnection(dplay::FakeTcpConnection().address, 0)));
        }
        net::AdoptDirectPlayObject(std::move(dp));
        net::ConnectionReady = 1;
        return win::IDOK;
    }
    int RunCreateNetGameDialog(win::Window*, std::string& name) override {
        steps.push_back("create");
        name = "Evening Puzzle";
        // Zero is a real value here and is stored: it leaves room for the server player alone.
        // Only a negative number keeps the preference as it is. The name and this value are set
        // even when the dialog is to be cancelled.
        if (maxPlayers >= 0) shell::gPreferenceBlock.netMaxPlayers = uint32_t(maxPlayers);
        return createResult;
    }
    // Plays the whole join: it looks for sessions of this game, opens the first one found, creates
    // the local player and fills the slot table from the players present. Any failure on the way
    // is reported as Cancel.
    int RunJoinNetGameDialog(win::Window*) override {
        steps.push_back("join");
        if (joinResult != win::IDOK) return joinResult;
        dplay::DirectPlay* dp = net::TheDirectPlay();
        if (!dp) return win::IDCANCEL;
        std::vector<dplay::SessionDesc2> found;
        dplay::SessionDesc2 filter;
        filter.guidApplication = net::NetApplicationGuid;
        dp->EnumSessions(
            filter, 0,
            [&](const dplay::SessionDesc2* d, uint32_t&, uint32_t) {
                if (!d) return false; // the search is over
                found.push_back(*d);
                return true;
            },
            dplay::DPENUMSESSIONS_AVAILABLE);
        if (found.empty() || dplay::Failed(dp->Open(found[0], dplay::DPOPEN_JOIN))) return win::IDCANCEL;
        net::SessionOpen = 1;
        dplay::DPID id = 0;
        // The player starts with a value-initialised data block of full size, so others who read
        // it before the first real update get a block of the expected length.
        const net::PlayerDataImage image{};
        if (dplay::Failed(dp->CreatePlayer(
                net::PlayerName, [] { net::LocalPlayerEvent.Set(); }, image.data(), uint32_t(image.size()), 0,
                id)))
            return win::IDCANCEL;
        net::LocalPlayerId = id;
        std::vector<dplay::DPID> players;
        dp->EnumPlayers(players);
        // Entries from an earlier session have to go before the table is filled. The server player
        // is passed over because he only runs the session and takes no slot.
        net::ClearPlayerSlots();
        for (dplay::DPID p : players)
            if (p != dplay::DPID_SERVERPLAYER) net::AddPlayerToFreeSlot(p);
        return win::IDOK;
    }
    // Samples the state a player would see in the waiting room. All samples are taken before
    // atWait runs, so whatever that callback waits for or changes cannot alter them.
    int RunWaitStartDialog(win::Window*, bool& kicked) override {
        steps.push_back("wait");
        phaseAtWait = net::LocalPlayerData.phase;
        std::vector<uint8_t> data;
        net::PlayerData published;
        // The three steps are chained: an object must exist, the session must give the data, and
        // the data must decode. If one fails, publishedPhaseAtWait keeps its 0 and the test
        // notices.
        if (dplay::DirectPlay* dp = net::TheDirectPlay();
            dp && !dplay::Failed(dp->GetPlayerData(net::LocalPlayerId.load(), data)) &&
            net::DeserializePlayerData(data, published))
            publishedPhaseAtWait = published.phase;
        thumbnailAtWait = shell::PictureThumbnail != nullptr;
        if (thumbnailAtWait)
            thumbnailSize = {shell::PictureThumbnail->Width(), shell::PictureThumbnail->Height()};
        slot0AtWait = net::PlayerSlotTable[0].flags.load() ? net::PlayerSlotTable[0].dpid.load() : 0;
        picturePresentAtWait = net::PicturePresent.load();
        if (atWait) atWait();
        // Set in every case, so a result of Cancel means that the player left by himself and was
        // not thrown out.
        kicked = false;
        return waitResult;
    }
    int RunDownloadDialog(win::Window*) override {
        steps.push_back("download");
        return downloadResult;
    }
    int RunSyncDialog(win::Window*) override {
        steps.push_back("sync");
        return syncResult;
    }
    // The name tells the roles apart in the recorded steps. Only a host runs the server thread
    // besides the local one, and afterThreads runs once they are started, before the caller goes
    // on to create its players.
    void StartReceiveThreads(bool host) override {
        steps.push_back(host ? "threads host" : "threads guest");
        if (!realReceiveThreads) return;
        net::StartLocalReceiveThread();
        if (host) net::StartServerReceiveThread();
        if (afterThreads) afterThreads();
    }
    void StopNetworkThreads() override {
        if (realReceiveThreads) net::StopReceiveThreads();
    }
    void FreeSyncTables() override {}
    // Only stores the path and reports success, even for a file that does not exist. A missing
    // picture is therefore found by the loading that follows, as the host failure cases need.
    bool ChoosePicture() override {
        steps.push_back("picture");
        SetPicturePath(picture);
        return true;
    }
    bool ChooseGrid() override {
        steps.push_back("grid");
        shell::gPuzzleState.columns = uint32_t(columns);
        shell::gPuzzleState.rows = uint32_t(rows);
        return true;
    }
    void ShowPlayersWindow(bool) override {}
    void ResetFinishingTime() override {}
};

// Set by a task that finds a start-up screen up (tasks may outlive a test's locals).
std::atomic<bool> g_startupShownAgain{false};

// Gives each test its own fake LAN and puts ScriptedParts in place of the network dialogs. The
// application itself runs as usual, so a test presses a start-up button, lets InitInstance work
// through the game's sequence and then looks at the steps, the messages and the session.
class NetworkGameTest : public apptest::HeadlessAppTest {
  protected:
    NetworkGameTest() : HeadlessAppTest("shell_netgame") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessAppTest::SetUp());
        // The program's view: the receive thread posts to it.
        InstallView();
        // Objects made by the program through the factory and objects made by a test through lan_
        // share this LAN, which is how the two can find each other's sessions.
        lan_ = std::make_shared<dplay::FakeLan>();
        previousFactory_ = dplay::SetDirectPlayFactory(lan_->Factory());
        shell::InstallNetworkGame();
        shell::SetNetworkGameParts(&parts_);
        // The picture is 320 by 240, a ratio of 4 to 3, from which the host test derives its
        // thumbnail size.
        parts_.picture = WriteBmp(folder_ + "/picture.bmp", 320, 240, 24);
        // A mark left by an earlier test would make the next start of a game give up its waiting
        // at once.
        shell::ClearSessionLost();
    }
    // The pointer to parts_ and the hooks go first, since they refer to things that end with the
    // test. The previous factory is put back before the DirectPlay object is released, and the
    // base class then takes down the rest.
    void TearDown() override {
        shell::SetNetworkGameParts(nullptr);
        SetViewFactory(nullptr);
        shell::SetLobbyOpener(nullptr);
        SetGameStartHooks({});
        shell::SetNetworkBuildHooks({});
        dplay::SetDirectPlayFactory(previousFactory_);
        net::ReleaseDirectPlayObject();
        net::SessionOpen = 0;
        HeadlessAppTest::TearDown();
        shell::ClearSessionLost();
    }

    // Clicks a start-up screen button once the screen is up. With thenLeaveTheNextOne, a start-up
    // screen that comes up again afterwards is noted and left with Exit.
    static void ClickStartupButton(int id, bool thenLeaveTheNextOne = false) {
        // The task runs once the program pumps its messages, which happens while InitInstance
        // shows the screen, so it has to be posted before that call. The second task is posted
        // from within the first and therefore comes after the click.
        win::PostTask([id, thenLeaveTheNextOne] {
            ASSERT_NE(shell::StartupScreen, nullptr);
            shell::StartupScreen->PostMessage(win::WM_COMMAND, win::MAKEWPARAM(id, win::BN_CLICKED));
            if (thenLeaveTheNextOne) win::PostTask(LeaveStartupScreen);
        });
    }
    static void LeaveStartupScreen() {
        // With no screen up the task does nothing and the flag stays false, which is how a test
        // sees that the program ended without coming back to the screen.
        if (!shell::StartupScreen) return;
        g_startupShownAgain = true;
        shell::StartupScreen->PostMessage(win::WM_COMMAND, win::MAKEWPARAM(kStartupExitId, win::BN_CLICKED));
    }

    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const auto& m : win::GetHeadlessUi().messageBoxes)
            out.push_back(m.text);
        return out;
    }

    // Another machine on the LAN with a session of this game, "Host", open for 5 players.
    void HostSession(std::unique_ptr<dplay::FakeDirectPlay>& host) {
        // The object is handed back through the parameter because ASSERT works only in functions
        // without a return value. Callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
        // well. No player is created here, so the session has no server player yet.
        host = lan_->NewDirectPlay();
        ASSERT_FALSE(dplay::Failed(host->InitializeConnection(dplay::FakeTcpConnection().address, 0)));
        dplay::SessionDesc2 desc;
        desc.guidApplication = net::NetApplicationGuid;
        desc.sessionName = "Host";
        desc.maxPlayers = 5;
        ASSERT_FALSE(dplay::Failed(host->Open(desc, dplay::DPOPEN_CREATE)));
    }

    std::shared_ptr<dplay::FakeLan> lan_;
    dplay::DirectPlayFactory previousFactory_;
    ScriptedParts parts_;
};

TEST_F(NetworkGameTest, HostSequenceEndsInARunningPuzzleOnAnOpenSession) {
    CQuilfenApp app;
    app.SetPlatform(Platform());
    ClickStartupButton(kStartupNewNetGameId);
    // True means the program goes on to its main loop: the game was started and not given up.
    ASSERT_TRUE(app.InitInstance());

    EXPECT_EQ(parts_.steps,
              (std::vector<std::string>{"connection", "create", "picture", "grid", "threads host", "wait"}));
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    // The waiting room saw the published phase 2, slot 0, the picture and its 96-pixel thumbnail.
    EXPECT_EQ(parts_.publishedPhaseAtWait, uint32_t(net::kPhaseWaiting));
    // The host's own player has to hold slot 0, and the check after this one rules out that both
    // numbers are merely 0.
    EXPECT_EQ(parts_.slot0AtWait, net::LocalPlayerId.load());
    EXPECT_NE(parts_.slot0AtWait, 0u);
    EXPECT_EQ(parts_.picturePresentAtWait, 1u);
    ASSERT_TRUE(parts_.thumbnailAtWait);
    // The longer side becomes 96 and the other follows in proportion: 240 * 96 / 320 = 72.
    EXPECT_EQ(parts_.thumbnailSize.cx, 96);
    EXPECT_EQ(parts_.thumbnailSize.cy, 72);

    // The puzzle is built through the network new document, past the barrier.
    ASSERT_TRUE(shell::PuzzlePicture);
    ASSERT_NE(PieceArray, nullptr);
    EXPECT_EQ(PieceArray->count, 12);
    EXPECT_EQ(shell::NetworkNewFlag, 0u);
    EXPECT_EQ(net::LocalPlayerData.phase, uint32_t(net::kPhasePlaying));
    EXPECT_EQ(net::LocalPlayerData.ready, 1u);
    EXPECT_EQ(net::SessionOpen.load(), 1u);

    // The session as another machine finds it: the game's GUID, the rules, joining now enabled.
    auto other = lan_->NewDirectPlay();
    ASSERT_FALSE(dplay::Failed(other->InitializeConnection(dplay::FakeTcpConnection().address, 0)));
    std::vector<dplay::SessionDesc2> found;
    other->EnumSessions(
        {}, 0,
        [&](const dplay::SessionDesc2* d, uint32_t&, uint32_t) {
            if (!d) return false; // the search is over
            found.push_back(*d);
            return true;
        },
        dplay::DPENUMSESSIONS_ALL);
    // The search used an empty filter and asked for all sessions, so a session left over or opened
    // twice would show up here as a second entry.
    ASSERT_EQ(found.size(), 1u);
    const dplay::SessionDesc2& desc = found[0];
    EXPECT_EQ(desc.guidApplication, net::NetApplicationGuid);
    EXPECT_EQ(desc.sessionName, "Evening Puzzle");
    // One place more than the preference says, because the server player counts as a player of the
    // session.
    EXPECT_EQ(desc.maxPlayers, shell::gPreferenceBlock.netMaxPlayers + 1);
    // The exact comparison also shows that the flag which disables joining is gone; the host
    // clears it when it passes the barrier.
    EXPECT_EQ(desc.flags, dplay::DPSESSION_MIGRATEHOST | dplay::DPSESSION_KEEPALIVE);
    EXPECT_EQ(desc.user[0], shell::gPreferenceBlock.netGameType);
    EXPECT_EQ(desc.user[1], shell::gPuzzleState.netOptions.seed);
    EXPECT_EQ(desc.user[2], shell::SessionOptionBits());

    // The server player and the local player are in the session.
    dplay::DirectPlay* dp = net::TheDirectPlay();
    ASSERT_NE(dp, nullptr);
    std::string name;
    ASSERT_FALSE(dplay::Failed(dp->GetPlayerName(dplay::DPID_SERVERPLAYER, name)));
    EXPECT_EQ(name, shell::kServerPlayerName);
    ASSERT_FALSE(dplay::Failed(dp->GetPlayerName(net::LocalPlayerId.load(), name)));
    EXPECT_EQ(name, std::string(shell::gPreferenceBlock.playerName));

    app.ExitInstance();
    // The end of the game leaves no session and no DirectPlay object.
    EXPECT_EQ(net::TheDirectPlay(), nullptr);
    EXPECT_EQ(net::SessionOpen.load(), 0u);
    EXPECT_EQ(lan_->SessionCount(), 0u);
}

// One way for the host's sequence to stop. The steps end with the one that failed, so they also
// show that nothing ran after it.
struct HostFailure {
    const char* name;
    int connection, create, wait;
    bool pictureMissing;
    bool programEnds; // mode 5: the next pass quits; otherwise the start-up screen comes back
    std::vector<std::string> steps;
    std::vector<std::string> messages;
};

class HostFailureTest : public NetworkGameTest, public ::testing::WithParamInterface<HostFailure> {};

TEST_P(HostFailureTest, EndsThePassAsItsStepSays) {
    const HostFailure& c = GetParam();
    parts_.connectionResult = c.connection;
    parts_.createResult = c.create;
    parts_.waitResult = c.wait;
    if (c.pictureMissing) parts_.picture = folder_ + "/gone.bmp";
    // The flag is global because a posted task can run after the test's locals are gone, so each
    // test has to reset it itself.
    g_startupShownAgain = false;
    {
        CQuilfenApp app;
        app.SetPlatform(Platform());
        // Should the start-up screen come back, it is left with Exit. InitInstance therefore
        // returns false in every case, and only the flag tells a program that ended from one that
        // showed its screen again.
        ClickStartupButton(kStartupNewNetGameId, /*thenLeaveTheNextOne=*/true);
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance();
    }
    EXPECT_EQ(parts_.steps, c.steps);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(g_startupShownAgain.load(), !c.programEnds);
    EXPECT_EQ(net::SessionOpen.load(), 0u);
    EXPECT_EQ(net::TheDirectPlay(), nullptr);
}

// The names become part of the test names, so googletest allows only letters, digits and
// underscores in them.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostFailureTest,
    ::testing::Values(
        HostFailure{
            "ConnectionCancelled", win::IDCANCEL, win::IDOK, win::IDOK, false, true, {"connection"}, {}},
        HostFailure{"CreateCancelled",
                    win::IDOK,
                    win::IDCANCEL,
                    win::IDOK,
                    false,
                    true,
                    {"connection", "create"},
                    {}},
        // A picture that cannot be loaded goes back to the start-up screen.
        HostFailure{"PictureMissing",
                    win::IDOK,
                    win::IDOK,
                    win::IDOK,
                    true,
                    false,
                    {"connection", "create", "picture"},
                    {shell::kMsgImageNotFound}},
        // Leaving the waiting room closes the session and ends the program.
        HostFailure{"WaitingLeft",
                    win::IDOK,
                    win::IDOK,
                    win::IDCANCEL,
                    false,
                    true,
                    {"connection", "create", "picture", "grid", "threads host", "wait"},
                    {}}),
    [](const ::testing::TestParamInfo<HostFailure>& info) { return std::string(info.param.name); });

// A session that cannot be opened, or a local player that does not fit into it (a session for no
// player but the server player): the message, no session left on the network, and the program ends.
struct HostDirectPlayFailure {
    const char* name;
    bool initialise;
    // Passed on to the create dialog. With 0 the session gets 0 + 1 = 1 place, which the server
    // player takes, so creating the local player fails; -1 leaves the preference alone.
    int maxPlayers;
    const char* message;
    bool threadsStarted; // the receive threads come after the session, before the players
};

class HostDirectPlayFailureTest : public NetworkGameTest,
                                  public ::testing::WithParamInterface<HostDirectPlayFailure> {};

TEST_P(HostDirectPlayFailureTest, IsToldAndLeavesNoSession) {
    const HostDirectPlayFailure& c = GetParam();
    parts_.initialiseConnection = c.initialise;
    parts_.maxPlayers = c.maxPlayers;
    g_startupShownAgain = false;
    {
        CQuilfenApp app;
        app.SetPlatform(Platform());
        ClickStartupButton(kStartupNewNetGameId, /*thenLeaveTheNextOne=*/true);
        EXPECT_FALSE(app.InitInstance());
        // Already before the program's end: nothing open, nobody could find the session.
        EXPECT_EQ(net::SessionOpen.load(), 0u);
        EXPECT_EQ(lan_->SessionCount(), 0u);
        app.ExitInstance();
    }
    std::vector<std::string> steps{"connection", "create", "picture", "grid"};
    if (c.threadsStarted) steps.push_back("threads host");
    EXPECT_EQ(parts_.steps, steps);
    // The complete list is compared, so a second message after the first would fail too.
    ASSERT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].caption, "Varnacle Vesk");
    EXPECT_FALSE(g_startupShownAgain.load());
    EXPECT_EQ(net::TheDirectPlay(), nullptr);
    EXPECT_FALSE(shell::PuzzlePicture);
}

// In the first case the connection is not initialised, so opening the session fails before any
// thread starts. In the second the session opens and the threads run, and the failure comes with
// the local player.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostDirectPlayFailureTest,
    ::testing::Values(HostDirectPlayFailure{"Session", false, -1, shell::kMsgNoSession, false},
                      HostDirectPlayFailure{"Player", true, 0, shell::kMsgNoPlayer, true}),
    [](const ::testing::TestParamInfo<HostDirectPlayFailure>& info) { return std::string(info.param.name); });

TEST_F(NetworkGameTest, JoinThatLosesItsSessionCleansUpAndEndsTheProgram) {
    // A host that opened a session but whose server player never comes.
    std::unique_ptr<dplay::FakeDirectPlay> host;
    ASSERT_NO_FATAL_FAILURE(HostSession(host));
    dplay::DPID hostPlayer = 0;
    // The host has an ordinary player but no server player, so the guest gets into the session and
    // then waits for a player who does not come.
    ASSERT_FALSE(dplay::Failed(host->CreatePlayer("Hosting", {}, nullptr, 0, 0, hostPlayer)));

    const std::string download = shell::DownloadedPicturePath();
    std::ofstream(download) << "left from an earlier download";
    // The break has to be noticed while the guest waits, which needs the real receive thread and
    // not just a recorded call.
    parts_.realReceiveThreads = true;

    // Once the guest waits for the server player (its phase 1 published), its connection breaks.
    std::atomic<bool> stop{false}, lost{false};
    // Watches the session from the host's side until a player other than the host's own has
    // published phase kPhaseJoined, then cuts that guest's connection. Acting on the published
    // phase makes sure that the guest has joined and does not lose its session too early.
    std::thread breaker([&] {
        while (!stop) {
            std::vector<dplay::DPID> players;
            host->EnumPlayers(players);
            for (dplay::DPID p : players) {
                std::vector<uint8_t> data;
                net::PlayerData d;
                if (p == hostPlayer || dplay::Failed(host->GetPlayerData(p, data)) ||
                    !net::DeserializePlayerData(data, d) || d.phase != net::kPhaseJoined)
                    continue;
                // The cast holds because the factory installed by the fixture makes its objects on
                // the fake LAN. The object or its machine can still be absent for a moment; the
                // loop then tries again.
                auto* guest = static_cast<dplay::FakeDirectPlay*>(net::TheDirectPlay());
                if (!guest || !guest->Machine()) continue;
                guest->Network()->Disconnect(*guest->Machine(), true);
                lost = true;
                return;
            }
            std::this_thread::sleep_for(5ms);
        }
    });
    {
        CQuilfenApp app;
        app.SetPlatform(Platform());
        ClickStartupButton(kStartupJoinId);
        EXPECT_FALSE(app.InitInstance());
        // If the guest never reached the expected phase, the thread would loop for ever without
        // this. It is joined before ExitInstance, since it uses the DirectPlay object that is
        // released there.
        stop = true;
        breaker.join();
        app.ExitInstance();
    }
    EXPECT_TRUE(lost);
    // A guest starts its receive thread before the connection dialog, while a host starts its
    // threads only after the session is open. The list ends at join because the game never got as
    // far as the waiting room.
    EXPECT_EQ(parts_.steps, (std::vector<std::string>{"threads guest", "connection", "join"}));
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    // The file was left by an earlier download and not written by this join; the clean-up removes
    // it all the same.
    EXPECT_FALSE(fs::exists(download));
    EXPECT_EQ(net::SessionOpen.load(), 0u);
    EXPECT_EQ(net::TheDirectPlay(), nullptr);
    EXPECT_FALSE(shell::PuzzlePicture);
    EXPECT_FALSE(net::LocalReceiveThreadRunning());
}

// The downloaded picture stays while the game runs (a guest who becomes the host sends the picture
// to later joiners from it) and goes when the game's session is left; the host's own picture stays.
TEST_F(NetworkGameTest, LeavingTheSessionDeletesTheDownloadedPictureOnly) {
    std::unique_ptr<dplay::FakeDirectPlay> host;
    ASSERT_NO_FATAL_FAILURE(HostSession(host));
    auto guest = lan_->NewDirectPlay();
    ASSERT_FALSE(dplay::Failed(guest->InitializeConnection(dplay::FakeTcpConnection().address, 0)));
    dplay::SessionDesc2 filter, found;
    filter.guidApplication = net::NetApplicationGuid;
    guest->EnumSessions(
        filter, 0,
        [&](const dplay::SessionDesc2* d, uint32_t&, uint32_t) {
            // The first session is enough: returning false ends the search at once, and also when
            // the null that closes the search arrives.
            if (d) found = *d;
            return false;
        },
        dplay::DPENUMSESSIONS_AVAILABLE);
    ASSERT_FALSE(dplay::Failed(guest->Open(found, dplay::DPOPEN_JOIN)));
    // Ownership passes to net only after the session is open, because guest is empty from here on.
    net::AdoptDirectPlayObject(std::move(guest));
    net::SessionOpen = 1;

    const std::string download = shell::DownloadedPicturePath();
    std::ofstream(download) << "the host's picture as downloaded";
    ASSERT_TRUE(fs::exists(parts_.picture));
    // Called directly, without the application around it, so the deletion can be laid to this one
    // function.
    shell::LeaveNetworkSession();
    EXPECT_EQ(net::SessionOpen.load(), 0u);
    EXPECT_EQ(net::TheDirectPlay(), nullptr);
    EXPECT_FALSE(fs::exists(download));
    EXPECT_TRUE(fs::exists(parts_.picture));
}

// Holds -1 until the button was looked at, then 0 for disabled, 1 for enabled and 2 when the
// screen has no such button. The different numbers keep a missing button or a task that never ran
// from passing as disabled.
std::atomic<int> g_continueEnabled{-1};

// Notes whether the start-up screen's Continue button is enabled, then leaves the screen.
void ReadContinueButton() {
    // The screen may not be up when the task first runs. It then posts itself again and lets the
    // program go on, where waiting in place would keep the screen from ever appearing.
    if (!shell::StartupScreen) {
        win::PostTask(ReadContinueButton);
        return;
    }
    win::Window* button = shell::StartupScreen->GetDlgItem(kStartupContinueId);
    g_continueEnabled = button ? (button->IsWindowEnabled() ? 1 : 0) : 2;
    shell::StartupScreen->PostMessage(win::WM_COMMAND, win::MAKEWPARAM(kStartupExitId, win::BN_CLICKED));
}

class ContinueButtonTest : public NetworkGameTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ContinueButtonTest, IsEnabledOnlyWhileTheRememberedPuzzleOpens) {
    const bool present = GetParam();
    const std::string saved = folder_ + "/last.qpz";
    // The content is not a real puzzle, and Continue is still expected to be enabled. What counts
    // is whether the file opens, not what is in it.
    if (present) std::ofstream(saved) << "a saved puzzle";
    std::snprintf(shell::gPreferenceBlock.lastPuzzlePath, sizeof shell::gPreferenceBlock.lastPuzzlePath, "%s",
                  saved.c_str());
    // The path has to reach the preference file before the application starts, because the
    // start-up replaces the block in memory with what it reads.
    ASSERT_TRUE(shell::WritePreferences(1)); // read back by the start-up
    g_continueEnabled = -1;
    win::PostTask(ReadContinueButton);
    {
        CQuilfenApp app;
        app.SetPlatform(Platform());
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance();
    }
    EXPECT_EQ(g_continueEnabled.load(), present ? 1 : 0);
    // The block is global, so the path is emptied to keep later tests from remembering this file.
    shell::gPreferenceBlock.lastPuzzlePath[0] = 0;
}

// The remembered file deleted since it was saved, and still there.
INSTANTIATE_TEST_SUITE_P(RememberedFile, ContinueButtonTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Present" : "Deleted");
                         });

// A launching lobby that asks to join and whose connection finds no session.
class NoSessionsLobby : public dplay::Lobby {
  public:
    // The program owns the lobby and may destroy it before the test looks. The results therefore
    // go through pointers into the test's own variables, which have to outlive the program's run.
    explicit NoSessionsLobby(std::vector<uint8_t> address, int* connects, std::string* name)
        : address_(std::move(address)), connects_(connects), name_(name) {}
    dplay::HRESULT GetConnectionSettings(dplay::LobbySettings& s) override {
        s.flags = dplay::DPLCONNECTION_JOINSESSION;
        s.address = address_;
        s.playerShortName = "From the lobby";
        return dplay::DP_OK;
    }
    dplay::HRESULT SetConnectionSettings(const dplay::LobbySettings& s) override {
        *name_ = s.playerShortName;
        return dplay::DP_OK;
    }
    dplay::HRESULT Connect(std::unique_ptr<dplay::DirectPlay>&) override {
        // The calls are counted so that the test can tell a single attempt from a repeated one.
        ++*connects_;
        return dplay::DPERR_NOSESSIONS;
    }

  private:
    std::vector<uint8_t> address_;
    int* connects_;
    std::string* name_;
};

std::vector<uint8_t> U32(uint32_t v) {
    std::vector<uint8_t> b(4);
    le::Put32(b.data(), v);
    return b;
}

// Builds a DirectPlay address as a lobby would hand it over: a list of elements, each with a GUID,
// a length and its data. The last one has a GUID the report has no words for, which shows that it
// passes over what it does not know.
std::vector<uint8_t> LobbyAddress() {
    std::vector<uint8_t> provider(dplay::DPSPGUID_TCPIP.bytes.begin(), dplay::DPSPGUID_TCPIP.bytes.end());
    std::vector<uint8_t> host{'1', '0', '.', '0', '.', '0', '.', '7', 0};
    // The low byte comes first: 0x09 * 256 + 0x2C = 2304 + 44 = 2348.
    std::vector<uint8_t> port{0x2C, 0x09}; // 2348
    std::vector<uint8_t> lobbyProvider(16, 0x5A);
    std::vector<dplay::AddressElement> elements{
        {dplay::DPAID_TotalSize, U32(0)},
        {dplay::DPAID_ServiceProvider, provider},
        {dplay::DPAID_INet, host},
        {dplay::DPAID_INetPort, port},
        {dplay::DPAID_LobbyProvider, lobbyProvider},
        {*dplay::Guid::Parse("{01234567-89AB-CDEF-0123-456789ABCDEF}"), U32(9)}};
    std::vector<uint8_t> bytes = dplay::EncodeAddress(elements);
    // The total is known only after encoding, so the first element is written with 0 and filled in
    // here. Its data starts at byte 20, behind 16 bytes of GUID and 4 bytes of length; this works
    // only while the total size stays the first element.
    le::Put32(bytes.data() + 20, uint32_t(bytes.size()));
    return bytes;
}

TEST_F(NetworkGameTest, LobbyLaunchThatAsksToJoinGoesStraightToJoiningAndAFailureEndsTheProgram) {
    int connects = 0;
    std::string handedName;
    const std::vector<uint8_t> address = LobbyAddress();
    shell::SetLobbyOpener([&] { return std::make_unique<NoSessionsLobby>(address, &connects, &handedName); });
    g_startupShownAgain = false;
    // No button is pressed in this test. The task is there only to note and leave a start-up
    // screen that should not appear; without it such a screen would wait for input for ever.
    win::PostTask(LeaveStartupScreen);
    {
        CQuilfenApp app;
        app.SetPlatform(Platform());
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(shell::LobbyLaunched, 1u);
        app.ExitInstance();
    }
    EXPECT_FALSE(g_startupShownAgain.load());
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(handedName, "Player"); // the preferences as read from the fresh install folder
    // Only the receive thread was started: the lobby supplies the connection and the session, so
    // neither the connection dialog nor the join dialog may open.
    EXPECT_EQ(parts_.steps, (std::vector<std::string>{"threads guest"}));
    // Two boxes in this order: the general message, then the report with the error code in
    // hexadecimal and the address taken apart line by line. The size comes from the address
    // itself, so adding an element there does not break the text.
    const std::vector<std::string> expected{
        shell::kMsgNoSession,
        "Unable to join the session: error 80d0000a\nSession info:\nDPADDRESS totalsize: " +
            std::to_string(address.size()) +
            "\nTCPIP Service Provider\nINet address: 10.0.0.7\nINet Port: 2348\nGot a lobby provider "
            "chunk\n"};
    EXPECT_EQ(Messages(), expected);
    EXPECT_EQ(shell::LobbyLaunched, 0u); // released at exit
}

// A launching lobby that asks to create a session: its Connect opens it on the fake LAN.
class CreatingLobby : public dplay::Lobby {
  public:
    explicit CreatingLobby(std::shared_ptr<dplay::FakeLan> lan) : lan_(std::move(lan)) {}
    dplay::HRESULT GetConnectionSettings(dplay::LobbySettings& s) override {
        s.flags = dplay::DPLCONNECTION_CREATESESSION;
        s.playerShortName = "From the lobby";
        return dplay::DP_OK;
    }
    dplay::HRESULT SetConnectionSettings(const dplay::LobbySettings& s) override {
        // The settings are kept because Connect opens the session from them. The program therefore
        // has to call SetConnectionSettings first, or the session would be opened from an empty
        // description.
        handed = s;
        return dplay::DP_OK;
    }
    dplay::HRESULT Connect(std::unique_ptr<dplay::DirectPlay>& object) override {
        auto dp = lan_->NewDirectPlay();
        dplay::HRESULT hr = dp->InitializeConnection(dplay::FakeTcpConnection().address, 0);
        if (!dplay::Failed(hr)) hr = dp->Open(handed.session, dplay::DPOPEN_CREATE);
        // The object is handed over only when both steps worked. On a failure the caller's pointer
        // stays untouched and the new object is destroyed here.
        if (!dplay::Failed(hr)) object = std::move(dp);
        return hr;
    }
    dplay::LobbySettings handed;

  private:
    std::shared_ptr<dplay::FakeLan> lan_;
};

TEST_F(NetworkGameTest, LobbyLaunchThatAsksToCreateHostsWithoutTheConnectionDialog) {
    // A plain pointer into an object the program owns. It is good only until the lobby is released
    // at exit, so everything is read through it before ExitInstance.
    CreatingLobby* lobby = nullptr;
    shell::SetLobbyOpener([&] {
        auto l = std::make_unique<CreatingLobby>(lan_);
        lobby = l.get();
        return l;
    });
    g_startupShownAgain = false;
    win::PostTask(LeaveStartupScreen);
    CQuilfenApp app;
    app.SetPlatform(Platform());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(g_startupShownAgain.load());
    // The list starts with create: the lobby has already settled the connection, while the rest of
    // the host's sequence is the same as without a lobby.
    EXPECT_EQ(parts_.steps, (std::vector<std::string>{"create", "picture", "grid", "threads host", "wait"}));
    ASSERT_NE(lobby, nullptr);
    // The lobby was handed the session as the host describes it, joining allowed from the start.
    const dplay::SessionDesc2& s = lobby->handed.session;
    // Unlike a session the host opens itself, this one is without the joining-disabled flag from
    // the beginning.
    EXPECT_EQ(s.flags, dplay::DPSESSION_MIGRATEHOST | dplay::DPSESSION_KEEPALIVE);
    EXPECT_EQ(s.maxPlayers, shell::gPreferenceBlock.netMaxPlayers + 1);
    EXPECT_EQ(s.sessionName, "Evening Puzzle");
    EXPECT_EQ(s.user[1], shell::gPuzzleState.netOptions.seed);
    EXPECT_EQ(s.user[2], shell::SessionOptionBits());
    EXPECT_EQ(lobby->handed.playerShortName, std::string(shell::gPreferenceBlock.playerName));
    ASSERT_TRUE(shell::PuzzlePicture);
    EXPECT_EQ(net::LocalPlayerData.phase, uint32_t(net::kPhasePlaying));
    EXPECT_EQ(net::SessionOpen.load(), 1u);
    app.ExitInstance();
    EXPECT_EQ(net::TheDirectPlay(), nullptr);
    EXPECT_EQ(shell::LobbyLaunched, 0u);
}

// A creating lobby whose session somebody joins as soon as it is open, before the host's own
// players exist (a lobby session is joinable from the start).
class JoinedAtOnceLobby : public CreatingLobby {
  public:
    // The base gets a copy and the member takes the original afterwards. This order is safe
    // because C++ initialises a base before the members; moving the pointer into the base would
    // leave this class without a LAN.
    explicit JoinedAtOnceLobby(std::shared_ptr<dplay::FakeLan> lan)
        : CreatingLobby(lan), lan_(std::move(lan)) {}
    dplay::HRESULT Connect(std::unique_ptr<dplay::DirectPlay>& object) override {
        // The session has to be open before anybody can join it, so the host's connection is made
        // first and the joiner slips in before the program gets control back.
        dplay::HRESULT hr = CreatingLobby::Connect(object);
        if (dplay::Failed(hr)) return hr;
        joiner = lan_->NewDirectPlay();
        EXPECT_FALSE(dplay::Failed(joiner->InitializeConnection(dplay::FakeTcpConnection().address, 0)));
        std::vector<dplay::SessionDesc2> found;
        joiner->EnumSessions(
            {}, 0,
            [&](const dplay::SessionDesc2* d, uint32_t&, uint32_t) {
                if (d) found.push_back(*d);
                return d != nullptr;
            },
            dplay::DPENUMSESSIONS_AVAILABLE);
        EXPECT_EQ(found.size(), 1u);
        // The host's own result is returned even if the join fails, so the program goes on
        // normally. joinerId then stays 0, and the test stops on that in its atWait step.
        if (found.empty() || dplay::Failed(joiner->Open(found[0], dplay::DPOPEN_JOIN))) return hr;
        const net::PlayerDataImage image{};
        EXPECT_FALSE(dplay::Failed(
            joiner->CreatePlayer("Early", {}, image.data(), uint32_t(image.size()), 0, joinerId)));
        return hr;
    }
    // Kept as a member so that the joiner's object, and with it his place in the session, outlasts
    // this call.
    std::unique_ptr<dplay::FakeDirectPlay> joiner;
    dplay::DPID joinerId = 0;

  private:
    std::shared_ptr<dplay::FakeLan> lan_;
};

// Asks for the condition before it looks at the clock, so it is tested at least once even with a
// limit of zero. The steady clock keeps a change of the system time from shortening or stretching
// the wait.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST_F(NetworkGameTest, PlayerWhoJoinsALobbySessionAtOnceKeepsHisSlot) {
    JoinedAtOnceLobby* lobby = nullptr;
    shell::SetLobbyOpener([&] {
        auto l = std::make_unique<JoinedAtOnceLobby>(lan_);
        lobby = l.get();
        return l;
    });
    parts_.realReceiveThreads = true;
    // Leaving the waiting room ends the run right after the moment the test is about, with no need
    // to build a puzzle.
    parts_.waitResult = win::IDCANCEL;
    // The receive thread wakes (as on any arrival) while the host goes on creating its players,
    // and is given time to take the joiner into a slot, unless it is held back until the host's
    // own slot is set.
    parts_.afterThreads = [&] {
        net::LocalPlayerEvent.Set();
        // The result is not used, since both outcomes are right: either the joiner gets a slot
        // during this second, or the receive thread holds back until the host has its own. The
        // pause only gives a wrong order the time to happen.
        WaitUntil([&] { return lobby && net::SlotOfPlayer(lobby->joinerId) >= 0; }, 1000ms);
    };
    // Starts at -2, so if atWait never ran the check for a slot above 0 fails instead of passing
    // by chance.
    int joinerSlot = -2;
    uint32_t slot0 = 0, local = 0;
    // Looks at the table once the host's own players exist. An ASSERT in here leaves only the
    // lambda; local then keeps its 0 and the check after the run fails as well.
    parts_.atWait = [&] {
        ASSERT_NE(lobby, nullptr);
        ASSERT_NE(lobby->joinerId, 0u);
        WaitUntil([&] { return net::SlotOfPlayer(lobby->joinerId) >= 0; }, 5000ms);
        joinerSlot = net::SlotOfPlayer(lobby->joinerId);
        slot0 = net::PlayerSlotTable[0].flags.load() ? net::PlayerSlotTable[0].dpid.load() : 0;
        local = net::LocalPlayerId.load();
    };
    win::PostTask(LeaveStartupScreen);
    CQuilfenApp app;
    app.SetPlatform(Platform());
    app.InitInstance();
    EXPECT_NE(local, 0u);
    EXPECT_EQ(slot0, local);
    // Slot 0 belongs to the host, so the joiner has to be in a later one. A negative number would
    // mean that setting up the host's slot wiped him out of the table.
    EXPECT_GT(joinerSlot, 0) << "the early joiner lost his slot";
    app.ExitInstance();
}

// The barrier after the scatter, on a session this machine hosts.
class BarrierTest : public NetworkGameTest {
  protected:
    // Sets up by hand what the host's sequence would leave behind: an open session, a local player
    // with a data block, and that player in slot 0. A loop may call it again, but has to release
    // the DirectPlay object at the end of each pass.
    void OpenSession(uint32_t gameType) {
        shell::InstallGameBindings(nullptr);
        auto dp = lan_->NewDirectPlay();
        ASSERT_FALSE(dplay::Failed(dp->InitializeConnection(dplay::FakeTcpConnection().address, 0)));
        // The session description is built from the puzzle state, so the state has to be reset and
        // filled before Open is called.
        shell::gPuzzleState = shell::PuzzleState{};
        shell::gPuzzleState.netOptions.gameType = gameType;
        shell::gPuzzleState.netOptions.maxPlayers = 4;
        // With false the session is opened with joining disabled, the condition the tests on late
        // joiners start from.
        ASSERT_FALSE(dplay::Failed(dp->Open(shell::HostSessionDesc(false), dplay::DPOPEN_CREATE)));
        net::AdoptDirectPlayObject(std::move(dp));
        net::LocalPlayerData = net::PlayerData{};
        const net::PlayerDataImage image{};
        dplay::DPID id = 0;
        ASSERT_FALSE(dplay::Failed(
            net::TheDirectPlay()->CreatePlayer("Host", {}, image.data(), uint32_t(image.size()), 0, id)));
        net::LocalPlayerId = id;
        net::ClearPlayerSlots();
        net::OccupySlot(0, id);
        net::SessionOpen = 1;
    }
    void TearDown() override {
        net::ClearPlayerSlots();
        net::LocalPlayerData = net::PlayerData{};
        shell::RemoveGameBindings();
        shell::gPuzzleState = shell::PuzzleState{};
        NetworkGameTest::TearDown();
    }
    // Reads what the other machines would see. A change made only in LocalPlayerData and never
    // sent to the session does not show up here.
    net::PlayerData Published(uint32_t id) {
        std::vector<uint8_t> bytes;
        net::PlayerData d;
        EXPECT_FALSE(dplay::Failed(net::TheDirectPlay()->GetPlayerData(id, bytes)));
        EXPECT_TRUE(net::DeserializePlayerData(bytes, d));
        return d;
    }
    uint32_t SessionFlags() {
        dplay::SessionDesc desc;
        EXPECT_FALSE(dplay::Failed(net::TheDirectPlay()->GetSessionDesc(desc)));
        return desc.flags;
    }
};

TEST_F(BarrierTest, ALateJoinerSynchronisesAndACancelEndsTheBuilding) {
    for (int result : {win::IDOK, win::IDCANCEL}) {
        SCOPED_TRACE(result);
        OpenSession(shell::kGameCooperative);
        parts_.steps.clear();
        parts_.syncResult = result;
        // The phase chooses the way through the barrier: a player who is synchronising goes to the
        // sync dialog, while one in kPhaseWaiting does not get it.
        net::LocalPlayerData.phase = net::kPhaseSynchronising;
        EXPECT_EQ(shell::NetworkBuildBarrier(), result == win::IDOK);
        EXPECT_EQ(parts_.steps, std::vector<std::string>{"sync"});
        const net::PlayerData published = Published(net::LocalPlayerId.load());
        // The ready flag goes out whether or not the dialog succeeds. The phase moves on to
        // playing only after OK; on Cancel it stays as it was and the barrier returns false.
        EXPECT_EQ(published.ready, 1u);
        EXPECT_EQ(published.phase,
                  result == win::IDOK ? uint32_t(net::kPhasePlaying) : uint32_t(net::kPhaseSynchronising));
        net::ReleaseDirectPlayObject();
    }
}

// Every game but a competitive one (type 1) is opened; type 2 is not competitive in that sense.
TEST_F(BarrierTest, TheHostOpensACooperativeGameToLateJoinersOnly) {
    for (uint32_t type : {uint32_t(shell::kGameCooperative), uint32_t(shell::kGameCompetitive),
                          uint32_t(shell::kGameTeamCompetitive)}) {
        SCOPED_TRACE(type);
        OpenSession(type);
        // Without this the last check would prove little, as a session that was open from the
        // start would look as if the barrier had opened it.
        ASSERT_NE(SessionFlags() & dplay::DPSESSION_JOINDISABLED, 0u);
        net::LocalPlayerData.phase = net::kPhaseWaiting;
        // The host is alone in the slot table, so there is nobody to wait for and the barrier
        // returns at once.
        EXPECT_TRUE(shell::NetworkBuildBarrier());
        EXPECT_TRUE(parts_.steps.empty());
        EXPECT_EQ(Published(net::LocalPlayerId.load()).phase, uint32_t(net::kPhasePlaying));
        EXPECT_EQ((SessionFlags() & dplay::DPSESSION_JOINDISABLED) != 0, type == shell::kGameCompetitive);
        EXPECT_EQ(shell::CutProgressDialog, nullptr);
        net::ReleaseDirectPlayObject();
    }
}

TEST_F(BarrierTest, TheWaitForAPlayerWhoIsNeverReadyEndsWhenTheSessionIsLost) {
    OpenSession(shell::kGameCooperative);
    // A second machine's player, in slot 1, who never publishes his ready flag.
    auto other = lan_->NewDirectPlay();
    ASSERT_FALSE(dplay::Failed(other->InitializeConnection(dplay::FakeTcpConnection().address, 0)));
    dplay::SessionDesc open;
    ASSERT_FALSE(dplay::Failed(net::TheDirectPlay()->GetSessionDesc(open)));
    // The session was opened with joining disabled, so the flag has to be cleared before the
    // second machine can get in.
    open.flags &= ~dplay::DPSESSION_JOINDISABLED;
    ASSERT_FALSE(dplay::Failed(net::TheDirectPlay()->SetSessionDesc(open)));
    dplay::SessionDesc2 desc;
    ASSERT_FALSE(dplay::Failed(net::TheDirectPlay()->GetSessionDesc2(desc)));
    ASSERT_FALSE(dplay::Failed(other->Open(desc, dplay::DPOPEN_JOIN)));
    const net::PlayerDataImage image{};
    dplay::DPID otherId = 0;
    ASSERT_FALSE(
        dplay::Failed(other->CreatePlayer("Late", {}, image.data(), uint32_t(image.size()), 0, otherId)));
    // No receive thread runs in this test, so the slot is filled by hand. Without the entry the
    // barrier would have no player to wait for and would succeed.
    net::OccupySlot(1, otherId);
    net::LocalPlayerData.phase = net::kPhaseWaiting;
    std::atomic<bool> waiting{false};
    // The barrier blocks the main thread, so the loss has to come from another one. It waits for
    // the published phase kPhaseBuilding, which shows that the barrier has begun; a loss noted
    // earlier would not test the waiting itself.
    std::thread loser([&] {
        // Once this machine waits in phase 3, the session is lost.
        while (Published(net::LocalPlayerId.load()).phase != net::kPhaseBuilding)
            std::this_thread::sleep_for(5ms);
        waiting = true;
        shell::NoteSessionLost();
    });
    EXPECT_FALSE(shell::NetworkBuildBarrier());
    loser.join();
    EXPECT_TRUE(waiting);
    EXPECT_EQ(shell::CutProgressDialog, nullptr);
    other->Close();
    net::ReleaseDirectPlayObject();
}

TEST(NoSessionsReport, StopsAtAnElementThatRunsPastTheEnd) {
    std::vector<uint8_t> address = LobbyAddress();
    // The last element announces 4 bytes of data and has 1 left. The report has to stop there
    // without reading past the end, and the elements before it, such as the lobby provider, are
    // still listed.
    address.resize(address.size() - 3); // the last element is cut
    const std::string text = shell::NoSessionsReport(dplay::DPERR_NOSESSIONS, address);
    EXPECT_NE(text.find("Got a lobby provider chunk\n"), std::string::npos);
    // An address that does not open with its total size is not walked.
    std::vector<uint8_t> noTotal = dplay::EncodeAddress({{dplay::DPAID_INetPort, {0x01, 0x00}}});
    // The first element here is a port and not a total size, so the report ends after its heading.
    // The error number is printed as eight lower-case hexadecimal digits although it is passed as
    // a signed value.
    EXPECT_EQ(shell::NoSessionsReport(int32_t(0x80D00001), noTotal),
              "Unable to join the session: error 80d00001\nSession info:\n");
}

TEST(SessionDescription, OptionBitsAndFlags) {
    struct Case {
        uint32_t sortingBoxes, rotated;
        uint32_t permissions[6];
        uint32_t bits;
    };
    // One option is set at a time, so each row pins one bit: sorting boxes 0x01, the first five
    // permissions 0x02 to 0x20, rotated pieces 0x40 and the sixth permission 0x80. The last row
    // sets all of them and has to give 0xFF.
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0, 0, 0}, 0x00}, {1, 0, {0, 0, 0, 0, 0, 0}, 0x01}, {0, 0, {1, 0, 0, 0, 0, 0}, 0x02},
        {0, 0, {0, 1, 0, 0, 0, 0}, 0x04}, {0, 0, {0, 0, 1, 0, 0, 0}, 0x08}, {0, 0, {0, 0, 0, 1, 0, 0}, 0x10},
        {0, 0, {0, 0, 0, 0, 1, 0}, 0x20}, {0, 1, {0, 0, 0, 0, 0, 0}, 0x40}, {0, 0, {0, 0, 0, 0, 0, 1}, 0x80},
        {1, 1, {1, 1, 1, 1, 1, 1}, 0xFF},
    };
    for (const Case& c : cases) {
        shell::gPuzzleState = shell::PuzzleState{};
        shell::gPuzzleState.netOptions.sortingBoxes = c.sortingBoxes;
        shell::gPuzzleState.rotatedPieces = c.rotated;
        for (int i = 0; i < 6; ++i)
            shell::gPuzzleState.netOptions.permissions[i] = c.permissions[i];
        EXPECT_EQ(shell::SessionOptionBits(), c.bits) << c.bits;
    }
    // The state still has every option on from the last row, which is why the third user value is
    // expected to be 0xFF further down.
    shell::gPuzzleState.netOptions.maxPlayers = 6;
    shell::gPuzzleState.netOptions.gameType = 1;
    shell::gPuzzleState.netOptions.seed = 0xDEADBEEF;
    std::snprintf(shell::gPuzzleState.netOptions.sessionName,
                  sizeof shell::gPuzzleState.netOptions.sessionName, "%s", "Room");
    const dplay::SessionDesc2 plain = shell::HostSessionDesc(false);
    // The number is the sum of three flags: 0x04 for host migration, 0x20 for joining disabled and
    // 0x40 for keep-alive. Passing true drops the 0x20 and leaves 0x44. Written as numbers, the
    // check also guards the values of the constants.
    EXPECT_EQ(plain.flags, 0x64u);
    EXPECT_EQ(shell::HostSessionDesc(true).flags, 0x44u);
    // Six players and one place for the server player.
    EXPECT_EQ(plain.maxPlayers, 7u);
    EXPECT_EQ(plain.sessionName, "Room");
    EXPECT_EQ(plain.guidApplication, net::NetApplicationGuid);
    EXPECT_EQ(plain.user[0], 1u);
    EXPECT_EQ(plain.user[1], 0xDEADBEEFu);
    EXPECT_EQ(plain.user[2], 0xFFu);
    EXPECT_EQ(plain.user[3], 0u);
    shell::gPuzzleState = shell::PuzzleState{};
}

class ThumbnailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be an array that can
        // be changed and not a string literal.
        char tmpl[] = "/tmp/shell_thumb_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        win::GetHeadlessUi() = win::HeadlessUi{};
        shell::PictureThumbnail.reset();
    }
    void TearDown() override {
        shell::PictureThumbnail.reset();
        std::error_code ec;
        // This form reports an error through ec and does not throw, so a folder that cannot be
        // removed does not fail the test.
        fs::remove_all(folder_, ec);
    }
    std::string folder_;
};

TEST_F(ThumbnailTest, OnlyJpegAndTwentyFourBitBmpGiveOne) {
    struct Case {
        const char* name;
        uint32_t type;
        std::string path;
        bool made;
        int width, height;
        std::vector<std::string> messages;
    };
    // The thumbnail's longer side is always 96: 200 by 100 gives 96 by 48, 100 by 300 gives 100 *
    // 96 / 300 = 32 by 96, and 50 by 50 is enlarged. The TQX and movie rows point at a good BMP
    // file, so they are turned down for their type and not for their content.
    const Case cases[] = {
        {"24-bit BMP, wide",
         shell::kPictureBmp,
         WriteBmp(folder_ + "/wide.bmp", 200, 100, 24),
         true,
         96,
         48,
         {}},
        {"24-bit BMP, tall",
         shell::kPictureBmp,
         WriteBmp(folder_ + "/tall.bmp", 100, 300, 24),
         true,
         32,
         96,
         {}},
        {"24-bit BMP, square",
         shell::kPictureBmp,
         WriteBmp(folder_ + "/square.bmp", 50, 50, 24),
         true,
         96,
         96,
         {}},
        {"8-bit BMP", shell::kPictureBmp, WriteBmp(folder_ + "/eight.bmp", 200, 100, 8), false, 0, 0, {}},
        {"JPEG", shell::kPictureJpeg, WriteJpeg(folder_ + "/photo.jpg", 160, 120), true, 96, 72, {}},
        {"TQX", shell::kPictureTqx, folder_ + "/wide.bmp", false, 0, 0, {}},
        {"movie", shell::kPictureMovie, folder_ + "/wide.bmp", false, 0, 0, {}},
        {"JPEG gone", shell::kPictureJpeg, folder_ + "/gone.jpg", false, 0, 0, {shell::kMsgImageNotFound}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes and the thumbnail are global. Without a reset a row that makes nothing would
        // see the result of the row before it.
        win::GetHeadlessUi() = win::HeadlessUi{};
        shell::PictureThumbnail.reset();
        shell::gPuzzleState.pictureType = c.type;
        SetPicturePath(c.path);
        EXPECT_EQ(shell::MakePictureThumbnail(), c.made);
        std::vector<std::string> messages;
        for (const auto& m : win::GetHeadlessUi().messageBoxes)
            messages.push_back(m.text);
        EXPECT_EQ(messages, c.messages);
        if (!c.made) {
            EXPECT_FALSE(shell::PictureThumbnail);
            continue;
        }
        ASSERT_TRUE(shell::PictureThumbnail);
        // The thumbnail has 8 bits per pixel whatever the depth of its source.
        EXPECT_EQ(shell::PictureThumbnail->Depth(), 8);
        EXPECT_EQ(shell::PictureThumbnail->Width(), c.width);
        EXPECT_EQ(shell::PictureThumbnail->Height(), c.height);
    }
    shell::gPuzzleState = shell::PuzzleState{};
}

// Records what is posted to it, standing for one of the network windows.
class RecordingWindow : public net::SessionWindow {
  public:
    explicit RecordingWindow(bool closing = false) : closing_(closing) {}
    void PostCommand(uint32_t id) override { posted.push_back(id); }
    // A window that reports it is closing must not be sent another cancel; one row of the table
    // below depends on this.
    bool IsClosing() const override { return closing_; }
    std::vector<uint32_t> posted;

  private:
    bool closing_;
};

TEST(SessionLost, CancelsTheDialogsOfTheLocalPhase) {
    struct Case {
        uint32_t phase;
        bool waitClosing;
        std::vector<uint32_t> wait, sync, download;
    };
    const uint32_t C = win::IDCANCEL;
    // The waiting dialog is cancelled in every phase listed unless it is closing already. The sync
    // dialog gets its cancel only while synchronising, and the download dialog only while
    // downloading.
    const Case cases[] = {
        {net::kPhaseJoined, false, {C}, {}, {}},       {net::kPhaseWaiting, false, {C}, {}, {}},
        {net::kPhaseWaiting, true, {}, {}, {}},        {net::kPhaseSynchronising, false, {C}, {C}, {}},
        {net::kPhaseDownloading, false, {C}, {}, {C}}, {net::kPhasePlaying, false, {C}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        RecordingWindow wait(c.waitClosing), sync, download;
        net::RegisterSessionWindow(net::SessionWindowKind::WaitStart, &wait);
        net::RegisterSessionWindow(net::SessionWindowKind::Sync, &sync);
        net::RegisterSessionWindow(net::SessionWindowKind::DownloadImage, &download);
        net::LocalPlayerData.phase = c.phase;
        // Cleared before the call, so the check that waiting is aborted can only be met by what
        // CancelDialogsForLostSession does in this pass.
        shell::ClearSessionLost();
        shell::CancelDialogsForLostSession();
        // The windows are locals of this pass and registered by address, so they have to be taken
        // out before they go.
        net::RegisterSessionWindow(net::SessionWindowKind::WaitStart, nullptr);
        net::RegisterSessionWindow(net::SessionWindowKind::Sync, nullptr);
        net::RegisterSessionWindow(net::SessionWindowKind::DownloadImage, nullptr);
        EXPECT_EQ(wait.posted, c.wait);
        EXPECT_EQ(sync.posted, c.sync);
        EXPECT_EQ(download.posted, c.download);
        // The start of a game that waits without pumping messages stops waiting.
        EXPECT_TRUE(shell::NetworkWaitAborted());
    }
    net::LocalPlayerData = net::PlayerData{};
    shell::ClearSessionLost();
}

// The waiting dialog as the kick reaches it.
class KickRecorder : public net::SessionWindow {
  public:
    void PostCommand(uint32_t id) override { posted.push_back(id); }
    // The order is checked here: if a command was posted before this call, kicked stays false and
    // the test fails. The dialog has to know the reason before the cancel closes it.
    void SetKicked() override { kicked = !posted.size(); } // set before the cancel is posted
    std::vector<uint32_t> posted;
    bool kicked = false;
};

TEST(GameBindings, SessionHooksReachTheNetworkParts) {
    shell::InstallGameBindings(nullptr);
    DispatchEnvironment& env = DispatchEnv();

    KickRecorder wait;
    net::RegisterSessionWindow(net::SessionWindowKind::WaitStart, &wait);
    env.OnKicked();
    net::RegisterSessionWindow(net::SessionWindowKind::WaitStart, nullptr);
    EXPECT_TRUE(wait.kicked);
    EXPECT_EQ(wait.posted, std::vector<uint32_t>{uint32_t(win::IDCANCEL)});

    // The same hook is asked twice, so an answer that is fixed or was remembered from the first
    // call fails on one of the two values.
    for (uint32_t present : {0u, 1u}) {
        net::PicturePresent = present;
        EXPECT_EQ(env.PicturePresent(), present != 0);
    }
    net::PicturePresent = 0;

    char tmpl[] = "/tmp/shell_bindings_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/picture.bin";
    std::ofstream(file, std::ios::binary) << std::string(1000, 'x');
    EXPECT_EQ(env.PictureFileSize(file), 1000u);
    EXPECT_EQ(env.PictureFileSize(std::string(tmpl) + "/gone.bin"), 0u);
    EXPECT_EQ(env.PictureFileSize(tmpl), 0u); // a folder is no picture
    fs::remove_all(tmpl);

    // Without a session nobody is the host's player.
    net::SessionOpen = 0;
    EXPECT_EQ(env.HostPlayerId(), 0u);
    shell::RemoveGameBindings();
}

// A guest accepts the picture from the host's player: after a change of host that is the new
// host's, whatever became of slot 0.
TEST(GameBindings, TheHostsPlayerOnAGuestFollowsAChangeOfHost) {
    shell::InstallGameBindings(nullptr);
    DispatchEnvironment& env = DispatchEnv();
    auto lan = std::make_shared<dplay::FakeLan>();
    // Makes one more machine on the LAN with its connection initialised but no session, ready
    // either to open one or to join.
    const auto ready = [&] {
        auto dp = lan->NewDirectPlay();
        EXPECT_FALSE(dplay::Failed(dp->InitializeConnection(dplay::FakeTcpConnection().address, 0)));
        return dp;
    };
    auto first = ready();
    dplay::SessionDesc2 desc;
    // Without this flag the session would not pass to another machine when the first one goes, and
    // there would be no new host to find.
    desc.flags = dplay::DPSESSION_MIGRATEHOST;
    desc.guidApplication = net::NetApplicationGuid;
    desc.maxPlayers = 8;
    ASSERT_FALSE(dplay::Failed(first->Open(desc, dplay::DPOPEN_CREATE)));
    dplay::DPID server = 0, a = 0, b = 0, c = 0, d = 0;
    ASSERT_FALSE(
        dplay::Failed(first->CreatePlayer("S", {}, nullptr, 0, dplay::DPPLAYER_SERVERPLAYER, server)));
    ASSERT_FALSE(dplay::Failed(first->CreatePlayer("A", {}, nullptr, 0, 0, a)));
    // The assertions allow only one session, so a newcomer also shows that the game did not split
    // into two when the host changed. A failing ASSERT leaves the lambda and not the test.
    const auto join = [&](dplay::FakeDirectPlay& dp, dplay::DPID& id) {
        std::vector<dplay::SessionDesc2> found;
        dp.EnumSessions(
            {}, 0,
            [&](const dplay::SessionDesc2* s, uint32_t&, uint32_t) {
                if (s) found.push_back(*s);
                return s != nullptr;
            },
            dplay::DPENUMSESSIONS_AVAILABLE);
        ASSERT_EQ(found.size(), 1u);
        ASSERT_FALSE(dplay::Failed(dp.Open(found[0], dplay::DPOPEN_JOIN)));
        ASSERT_FALSE(dplay::Failed(dp.CreatePlayer("P", {}, nullptr, 0, 0, id)));
    };
    auto second = ready(), third = ready(), fourth = ready();
    join(*second, b);
    join(*third, c);
    std::shared_ptr<dplay::FakeNetwork> network = first->Network();
    // Fetched while the first machine is still in the session; it is needed below to take exactly
    // that machine off the network.
    dplay::FakeSession* firstMachine = first->Machine().get();
    net::AdoptDirectPlayObject(std::move(third)); // this machine: C, a guest
    net::SessionOpen = 1;
    net::LocalPlayerId = c;
    net::ClearPlayerSlots();
    net::OccupySlot(0, a);
    net::OccupySlot(1, b);
    net::OccupySlot(2, c);
    EXPECT_EQ(env.HostPlayerId(), a);

    // A's machine goes; B's takes over. A's slot is freed here, then a newcomer takes it.
    network->Disconnect(*firstMachine, false);
    // There is no receive thread in this test to react to the departure, so the slot is freed by
    // hand.
    net::FreeSlot(0);
    EXPECT_EQ(env.HostPlayerId(), b);
    join(*fourth, d);
    // Slot 0 now holds a newcomer who is not the host. Answering from the slot table would give D,
    // so the check that B is still named shows that the session is asked first.
    net::OccupySlot(0, d);
    EXPECT_EQ(env.HostPlayerId(), b);

    // Without an object that tells, slot 0 stands in while it is in use.
    net::ReleaseDirectPlayObject();
    // Only the slot table is left to go by, so the answer changes to D, who sits in slot 0. Once
    // that slot is freed too, the answer is 0 for nobody.
    EXPECT_EQ(env.HostPlayerId(), d);
    net::FreeSlot(0);
    EXPECT_EQ(env.HostPlayerId(), 0u);

    // The slots, the session mark and the player number are global and would otherwise be carried
    // into the next test.
    net::ClearPlayerSlots();
    net::SessionOpen = 0;
    net::LocalPlayerId = 0;
    shell::RemoveGameBindings();
}

} // namespace
