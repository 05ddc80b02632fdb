// The view commands that reach the desktop and the network game: the table saved as the desktop's
// background, the help file, the players window, and a lost session through the view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "net/players/PlayerData.h"
#include "net/session/SessionWindows.h"
#include "platform/win/resources.h"
#include "shell/AppCommands.h"
#include "shell/GameBindings.h"
#include "shell/NetworkGame.h"
#include "shell/ViewCommands.h"
#include "shell/state/InstallFolder.h"
#include "tests/shell_view/view_fixture.h"

namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the X characters in place, so the template has to be a writable string and not
// a literal. A failure comes back as an empty string, which the fixtures check before they use the
// folder. The caller owns the folder and has to remove it.
std::string MakeTempFolder(const char* stem) {
    std::string tmpl = std::string("/tmp/") + stem + "_XXXXXX";
    return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// Holds just the texts recorded since the headless UI was last replaced by a fresh HeadlessUi.
// Tests that run several cases replace it for each one, so a count of 1 means one box in that
// case.
std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : win::GetHeadlessUi().messageBoxes)
        out.push_back(m.text);
    return out;
}

// The rows of a surface as 24-bit pixels (blue, green, red), without padding.
std::vector<uint8_t> Rows24(DDSurface& s) {
    // Blitting into a 24-bit copy brings surfaces of different depths to one format, so an 8-bit
    // or 16-bit back buffer can be compared with a 24-bit file byte by byte.
    DDSurface copy;
    EXPECT_TRUE(copy.Create(s.Width(), s.Height(), 24));
    copy.Blit(s, 0, 0);
    std::vector<uint8_t> out;
    const uint8_t* p = copy.Lock();
    // The pitch can be larger than the pixels of a row, so rows are copied one at a time. A 640 by
    // 480 surface gives 1920 bytes a row and 921600 in all, whatever the padding. Padding bytes
    // could otherwise make equal pictures differ.
    for (int y = 0; y < copy.Height(); ++y)
        out.insert(out.end(), p + size_t(y) * size_t(copy.Pitch()),
                   p + size_t(y) * size_t(copy.Pitch()) + size_t(copy.Width()) * 3);
    copy.Unlock();
    return out;
}

// Keeps the commands away from the real desktop: saved pictures go to a temporary XDG_DATA_HOME,
// and the launchers are replaced by lambdas that record the path and return a result the test
// chooses. Tests of the built-in launchers drop these lambdas again with SetDesktopLaunchers({}).
class DesktopCommandTest : public ViewFixture {
  protected:
    void SetUp() override {
        data_ = MakeTempFolder("netgame_xdg");
        ASSERT_FALSE(data_.empty());
        // The old value is copied because setenv may invalidate the pointer that getenv returned.
        // hadData_ tells a variable that was unset from one that was set but empty, so TearDown
        // can restore either state.
        const char* old = std::getenv("XDG_DATA_HOME");
        hadData_ = old != nullptr;
        if (old) oldData_ = old;
        ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
        win::GetHeadlessUi() = win::HeadlessUi{};
        // These lambdas capture the fixture, so they must be taken out again before it is
        // destroyed. TearDown does that.
        shell::DesktopLaunchers launchers;
        launchers.setWallpaper = [this](const std::string& path) {
            wallpapers_.push_back(path);
            return wallpaperResult_;
        };
        launchers.openHelp = [this](const std::string& path) {
            events_.push_back("help " + path);
            return helpResult_;
        };
        shell::SetDesktopLaunchers(launchers);
    }
    // The view is torn down first, while the launchers and the data folder still exist. The folder
    // is deleted last, when the environment no longer points to it.
    void TearDown() override {
        ViewFixture::TearDown();
        shell::SetDesktopLaunchers({});
        if (hadData_)
            ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // With an error_code a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(data_, ec);
    }

    std::string data_, oldData_;
    bool hadData_ = false;
    std::vector<std::string> wallpapers_;
    // One list for different kinds of event, so a test can check their order as well as their
    // number. HelpTest adds the minimise command to it.
    std::vector<std::string> events_;
    int wallpaperResult_ = 0;
    int helpResult_ = 0;
};

TEST_F(DesktopCommandTest, WallpaperIsTheTableAsTheViewDrawsItAtEveryDepth) {
    for (int depth : {8, 16, 24}) {
        SCOPED_TRACE(depth);
        Start(640, 480, depth);
        MakePuzzle(depth, 320, 240, 4, 3);
        shell::gPuzzleState.puzzleOutlineShown = 0;
        // Painting fills the back buffer, which serves below as the reference for the saved file.
        PaintAll();
        wallpapers_.clear();
        shell::RunSaveWallpaperCommand(view.get());
        const std::string path = data_ + "/backgrounds/Kelvoria Background.bmp";
        EXPECT_EQ(shell::WallpaperPath(), path);
        ASSERT_EQ(wallpapers_, std::vector<std::string>{path});
        EXPECT_TRUE(Messages().empty());
        // Loading the file back checks what was really written to disk. It is expected to be
        // 24-bit even when the view runs at 8 or 16 bits.
        DDSurface saved;
        ASSERT_TRUE(saved.LoadBitmapFile(path.c_str()));
        EXPECT_EQ(saved.Depth(), 24);
        ASSERT_EQ(saved.Width(), 640);
        ASSERT_EQ(saved.Height(), 480);
        // Pixel for pixel what the view painted into its back buffer.
        const std::vector<uint8_t> rows = Rows24(saved);
        EXPECT_TRUE(rows == Rows24(*shell::BackBuffer));
        // The table holds the pieces, not just the background.
        std::set<uint32_t> colours;
        // Each step of 3 bytes is one pixel, packed into a number: blue 0x10, green 0x20 and red
        // 0x30 give 0x302010. The loop ends as soon as 50 different colours are found, so it
        // seldom has to visit the whole picture.
        for (size_t i = 0; i + 2 < rows.size() && colours.size() < 50; i += 3)
            colours.insert(uint32_t(rows[i]) | uint32_t(rows[i + 1]) << 8 | uint32_t(rows[i + 2]) << 16);
        EXPECT_GE(colours.size(), 50u);
        Stop();
    }
}

// MakePuzzle is left out on purpose. The command must stop before it touches the disk, so not even
// the backgrounds folder may appear.
TEST_F(DesktopCommandTest, WallpaperWithoutAPictureDoesNothing) {
    Start(320, 240, 24);
    shell::RunSaveWallpaperCommand(view.get());
    EXPECT_TRUE(wallpapers_.empty());
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(fs::exists(data_ + "/backgrounds"));
}

// Two failures at different stages: first the file is saved but the launcher returns an error,
// then the saving itself fails and the launcher must not be reached.
TEST_F(DesktopCommandTest, WallpaperFailuresAreTold) {
    Start(320, 240, 24);
    MakePuzzle(24, 160, 120, 2, 2);
    PaintAll();
    // The desktop refuses the picture: it stays saved and the player is told where.
    wallpaperResult_ = ENOENT;
    shell::RunSaveWallpaperCommand(view.get());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(data_ + "/backgrounds/Kelvoria Background.bmp"), std::string::npos);
    EXPECT_TRUE(fs::exists(shell::WallpaperPath()));
    // The folder cannot be made: nothing is handed to the desktop.
    win::GetHeadlessUi() = win::HeadlessUi{};
    wallpapers_.clear();
    // A regular file stands where the data folder should be, so no folder can be created beneath
    // it. Unlike a folder without write permission, this also fails when the tests run as root.
    const std::string blocked = data_ + "/blocked";
    std::ofstream(blocked) << "a file, not a folder";
    ::setenv("XDG_DATA_HOME", blocked.c_str(), 1);
    shell::RunSaveWallpaperCommand(view.get());
    EXPECT_TRUE(wallpapers_.empty());
    EXPECT_EQ(Messages(), std::vector<std::string>{"The puzzle could not be saved as a background picture."});
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
}

// The desktop's own launcher: a stand-in gsettings along PATH that stores the background, forgets
// it (a settings store without its session bus, which still ends with 0), refuses the key, or is
// missing. Only a background that reads back changed counts as set.
TEST_F(DesktopCommandTest, TheDesktopBackgroundCountsAsSetOnlyWhenItReadsBack) {
    Start(320, 240, 24);
    MakePuzzle(24, 160, 120, 2, 2);
    PaintAll();
    // PATH will hold just this bin folder, so an installed gsettings cannot be picked up. The
    // script therefore starts through the absolute /bin/sh and uses nothing but commands built
    // into the shell.
    const std::string bin = data_ + "/bin", store = data_ + "/stored-uri";
    ASSERT_TRUE(fs::create_directories(bin));
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", bin.c_str(), 1);
    // Empty launchers remove the fixture's lambdas, so the command goes through the built-in
    // launcher and the script.
    shell::SetDesktopLaunchers({});
    // The setting holds a URI and not a path, so the space in the file name has to arrive as %20.
    const std::string expectedUri = "file://" + data_ + "/backgrounds/Kelvoria%20Background.bmp";
    struct Case {
        const char* name;
        const char* set; // the body of "set"
        const char* get; // the body of "get"
        // present says whether a script is written at all; told says whether the player must get a
        // message.
        bool present, told;
    };
    // The script sees "set" as $1, the key as $3 and the value as $4. Just picture-uri is stored;
    // other keys are accepted without overwriting the stored value. The final exit 0 reports
    // success for them too.
    const std::string keep = "[ \"$3\" = picture-uri ] && printf '%s' \"$4\" > '" + store + "'; exit 0";
    // The stored value has no newline at its end, so read returns a failure status although it
    // fills v. That is why a semicolon and not && joins the two commands. The value is printed in
    // single quotes, as gsettings prints strings.
    const std::string readBack = "read -r v < '" + store + "'; printf \"'%s'\\n\" \"$v\"";
    const std::string forgetGet = "printf \"'file:///usr/share/backgrounds/old.webp'\\n\"";
    for (const Case& c :
         {Case{"stores", keep.c_str(), readBack.c_str(), true, false},
          Case{"forgets", "exit 0", forgetGet.c_str(), true, true},
          Case{"refuses", "exit 1", forgetGet.c_str(), true, true}, Case{"missing", "", "", false, true}}) {
        SCOPED_TRACE(c.name);
        win::GetHeadlessUi() = win::HeadlessUi{};
        std::error_code ec;
        // Script and stored value are removed before each case; otherwise "missing" would still
        // find the script of "refuses", and a value stored earlier could pass for a new one.
        fs::remove(bin + "/gsettings", ec);
        fs::remove(store, ec);
        if (c.present) {
            // The temporary stream closes at the end of the statement, so the script is complete
            // and no longer open for writing when it is run. It still needs the execute permission
            // set next.
            std::ofstream(bin + "/gsettings")
                << "#!/bin/sh\ncase \"$1\" in\nset) " << c.set << " ;;\nget) " << c.get << " ;;\nesac\n";
            fs::permissions(bin + "/gsettings", fs::perms::owner_all);
        }
        shell::RunSaveWallpaperCommand(view.get());
        // The picture stays on disk in all four cases; a desktop that does not take it must not
        // cost the player the file.
        EXPECT_TRUE(fs::exists(shell::WallpaperPath()));
        if (c.told) {
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_NE(Messages()[0].find("the desktop background could not be changed"), std::string::npos);
        } else {
            EXPECT_TRUE(Messages().empty());
            std::ifstream in(store);
            std::string uri;
            std::getline(in, uri);
            EXPECT_EQ(uri, expectedUri);
        }
    }
    ::setenv("PATH", savedPath.c_str(), 1);
}

// Adds a temporary install folder and a minimise hook that writes to the same events_ list as the
// help launcher, which makes the order of the two visible.
class HelpTest : public DesktopCommandTest {
  protected:
    void SetUp() override {
        DesktopCommandTest::SetUp();
        install_ = MakeTempFolder("netgame_install");
        ASSERT_FALSE(install_.empty());
        // Without a trailing separator: the file is still found inside it.
        ASSERT_TRUE(shell::SetInstallFolder(install_));
        Start(320, 240, 24);
        shell::GetViewHooks().minimizeCommand = [this] { events_.push_back("minimize"); };
    }
    // The base class stops the view first; then the install folder setting is reset, and after
    // that the folder itself is deleted.
    void TearDown() override {
        DesktopCommandTest::TearDown();
        shell::ResetInstallFolder();
        std::error_code ec;
        fs::remove_all(install_, ec);
    }
    std::string install_;
};

// The one help resource is written under two names with the same bytes. The viewer is given the
// .html file, and it must be called after the game has been minimised.
TEST_F(HelpTest, TheInstalledHelpFileOpensAfterTheGameIsMinimised) {
    shell::InstallHelpFile();
    const auto resource = win::FindResource("HELPFILE", "quilfen.hlp");
    ASSERT_TRUE(resource.has_value());
    for (const std::string& path : {install_ + "/quilfen.hlp", install_ + "/quilfen.html"}) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), std::string(reinterpret_cast<const char*>(resource->data()), resource->size()))
            << path;
    }
    // A file that cannot be opened reads as empty text and would equal an empty resource. Looking
    // for a known phrase rules that out.
    EXPECT_NE(
        std::string(reinterpret_cast<const char*>(resource->data()), resource->size()).find("Network play"),
        std::string::npos);
    shell::RunHelpCommand(view.get());
    EXPECT_EQ(events_, (std::vector<std::string>{"minimize", "help " + install_ + "/quilfen.html"}));
    EXPECT_EQ(shell::RestorePending, 1u);
    EXPECT_TRUE(Messages().empty());
}

// The message names the .hlp file, although the viewer is given the .html one.
TEST_F(HelpTest, FailuresShowTheHelpFilesPath) {
    const std::string expected = "Error starting help file " + install_ + "/quilfen.hlp";
    struct Case {
        const char* name;
        bool installed;
        int viewerResult;
        bool viewerCalled;
    };
    // The order of the cases matters: InstallHelpFile leaves its files in the folder, so the case
    // without a help file has to come first.
    for (const Case& c : {Case{"no help file", false, 0, false}, Case{"viewer fails", true, ENOENT, true}}) {
        SCOPED_TRACE(c.name);
        win::GetHeadlessUi() = win::HeadlessUi{};
        events_.clear();
        if (c.installed) shell::InstallHelpFile();
        helpResult_ = c.viewerResult;
        shell::RunHelpCommand(view.get());
        ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 1u);
        const auto& box = win::GetHeadlessUi().messageBoxes[0];
        EXPECT_EQ(box.text, expected);
        EXPECT_EQ(box.caption, "WinHelp Error");
        EXPECT_EQ(box.type, win::MB_ICONINFORMATION);
        // The game is minimised in both cases, so there is one event when no viewer is called and
        // two when it is.
        EXPECT_EQ(events_.size(), c.viewerCalled ? 2u : 1u);
        EXPECT_EQ(events_.front(), "minimize");
    }
}

// The desktop's own viewer on a machine without it (a headless build machine): the message at
// once, after the game was minimised, instead of a wait.
TEST_F(HelpTest, WithoutTheDesktopsViewerTheFailureIsTold) {
    shell::InstallHelpFile();
    // An empty folder as the whole PATH means that no viewer program can be found by name.
    const std::string bin = install_ + "/empty-bin";
    ASSERT_TRUE(fs::create_directories(bin));
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", bin.c_str(), 1);
    shell::SetDesktopLaunchers({});
    shell::RunHelpCommand(view.get());
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(events_, std::vector<std::string>{"minimize"});
    ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 1u);
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].text,
              "Error starting help file " + install_ + "/quilfen.hlp");
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].caption, "WinHelp Error");
}

// The game's view answers the three commands itself.
TEST_F(HelpTest, TheGameViewTakesTheDesktopCommands) {
    // A real CGameView takes the commands here, where the other tests call the command functions
    // directly. SendMessage returns after the command is handled, so the results can be checked at
    // once.
    shell::CGameView game;
    ASSERT_TRUE(game.CreateView(frame.get(), win::RECT{0, 0, 320, 240}));
    shell::InstallHelpFile();
    game.SendMessage(win::WM_COMMAND, shell::cmd::ID_HELP);
    EXPECT_EQ(events_, (std::vector<std::string>{"minimize", "help " + install_ + "/quilfen.html"}));
    game.SendMessage(win::WM_COMMAND, 32778); // no puzzle picture: nothing
    EXPECT_TRUE(wallpapers_.empty());
    // The flag's starting value is not set here, so the test checks just that it changes.
    const uint32_t shown = shell::gPuzzleState.playersWindowShown;
    game.SendMessage(win::WM_COMMAND, 32842);
    EXPECT_NE(shell::gPuzzleState.playersWindowShown, shown);
    game.DestroyWindow();
}

// The players window through the network game's parts.
class PlayersParts : public shell::NetworkGameParts {
  public:
    std::vector<bool> shown;
    // The dialogs answer with cancel and the other members do nothing; ShowPlayersWindow alone
    // leaves a trace.
    int RunConnectionDialog(win::Window*) override { return win::IDCANCEL; }
    int RunCreateNetGameDialog(win::Window*, std::string&) override { return win::IDCANCEL; }
    int RunJoinNetGameDialog(win::Window*) override { return win::IDCANCEL; }
    int RunWaitStartDialog(win::Window*, bool&) override { return win::IDCANCEL; }
    int RunDownloadDialog(win::Window*) override { return win::IDCANCEL; }
    int RunSyncDialog(win::Window*) override { return win::IDCANCEL; }
    void StartReceiveThreads(bool) override {}
    void StopNetworkThreads() override {}
    void FreeSyncTables() override {}
    bool ChoosePicture() override { return false; }
    bool ChooseGrid() override { return false; }
    void ShowPlayersWindow(bool on) override { shown.push_back(on); }
    void ResetFinishingTime() override {}
};

// Starting from 1, the first call gives 0 and hides the window, the second gives 1 and shows it.
// No fixture cleans up here, so the test itself takes out the pointer to its local parts and
// resets the flag.
TEST(PlayersWindowCommand, FlipsTheFlagAndTheWindow) {
    PlayersParts parts;
    shell::SetNetworkGameParts(&parts);
    shell::gPuzzleState.playersWindowShown = 1;
    shell::RunPlayersWindowCommand();
    EXPECT_EQ(shell::gPuzzleState.playersWindowShown, 0u);
    shell::RunPlayersWindowCommand();
    EXPECT_EQ(shell::gPuzzleState.playersWindowShown, 1u);
    EXPECT_EQ(parts.shown, (std::vector<bool>{false, true}));
    shell::SetNetworkGameParts(nullptr);
    shell::gPuzzleState.playersWindowShown = 0;
}

// Stands in for a session dialog and keeps the command ids posted to it, so a cancel can be seen
// without a real window.
class RecordingWindow : public net::SessionWindow {
  public:
    void PostCommand(uint32_t id) override { posted.push_back(id); }
    std::vector<uint32_t> posted;
};

// ID_SESSION_LOST on the view: badge off, "Game Over", then by phase the dialog cancelled or the
// game exited.
TEST_F(DesktopCommandTest, SessionLostThroughTheView) {
    struct Case {
        uint32_t phase;
        std::vector<uint32_t> wait, download;
        int exits;
    };
    const uint32_t C = win::IDCANCEL;
    // The waiting window is sent a cancel in all three phases. Downloading adds a cancel for the
    // download window, and playing adds one exit of the game.
    for (const Case& c : {Case{net::kPhaseWaiting, {C}, {}, 0}, Case{net::kPhaseDownloading, {C}, {C}, 0},
                          Case{net::kPhasePlaying, {C}, {}, 1}}) {
        SCOPED_TRACE(c.phase);
        Start(320, 240, 24);
        shell::ViewHooks& hooks = shell::GetViewHooks();
        shell::FillViewCommandHooks(hooks);
        int exits = 0;
        // Assigned after the hooks are filled, so the counter replaces any exit command put there.
        // It refers to a local of this pass, and the next pass assigns a new one.
        hooks.exitCommand = [&exits] { ++exits; };
        win::GetHeadlessUi() = win::HeadlessUi{};
        RecordingWindow wait, download;
        net::RegisterSessionWindow(net::SessionWindowKind::WaitStart, &wait);
        net::RegisterSessionWindow(net::SessionWindowKind::DownloadImage, &download);
        net::LocalPlayerData.phase = c.phase;
        // Any value other than -1 will do: it shows that the command itself switched the badge
        // off.
        shell::NetworkBadgeValue = 7;
        view->PostMessage(win::WM_COMMAND, ID_SESSION_LOST, 0);
        // The command was only posted, so it runs here, while both recording windows are still
        // registered.
        win::PumpMessages();
        // The windows are locals, so they are unregistered before the first ASSERT, which could
        // leave the test early with pointers to them still registered.
        net::RegisterSessionWindow(net::SessionWindowKind::WaitStart, nullptr);
        net::RegisterSessionWindow(net::SessionWindowKind::DownloadImage, nullptr);
        EXPECT_EQ(shell::NetworkBadgeValue.load(), -1);
        ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 1u);
        EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].text,
                  "The host has either ended the game, or you have lost your connection.");
        EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].caption, "Game Over");
        EXPECT_EQ(wait.posted, c.wait);
        EXPECT_EQ(download.posted, c.download);
        EXPECT_EQ(exits, c.exits);
        Stop();
    }
    // The player data and the lost-session state are global and would carry over into later tests.
    net::LocalPlayerData = net::PlayerData{};
    shell::ClearSessionLost();
}

} // namespace
