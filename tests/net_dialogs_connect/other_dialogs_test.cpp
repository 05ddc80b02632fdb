/*
 * Tests the smaller network dialogs: choosing a server, the player's name, the proxy, the address
 * prompt and the score list. The modal ones run a dialogScript inside DoModal and are judged by
 * the result, the message boxes and the globals or members they set. The score list is modeless: a
 * test creates it with new, sends it messages directly and has it destroyed before the end.
 * ScoreListTest first builds a joined session of two players, whose data reaches the list through
 * the adopted DirectPlay object. Files go to a temporary folder that lives for one test.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "net/SessionPlayerDataPublisher.h"
#include "net/dialogs/CAddressPromptDlg.h"
#include "net/dialogs/CChooseServerDlg.h"
#include "net/dialogs/CPlayerNameDlg.h"
#include "net/dialogs/CProxyDlg.h"
#include "net/dialogs/CScoreListDlg.h"
#include "net_dialog_fixture.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PuzzleState.h"

namespace {

namespace fs = std::filesystem;

// Adds a scratch folder to the network fixture and resets the puzzle state, which the score list
// reads for its game type and piece total.
class OtherDialogsTest : public NetDialogTest {
  protected:
    void SetUp() override {
        NetDialogTest::SetUp();
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        folder_ = fs::temp_directory_path() / ("net_dialogs_connect_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // Removing the folder matters for later tests: several use the name quilservers.txt, and
        // one of them relies on that file being absent.
        fs::remove_all(folder_);
        shell::gPuzzleState = {};
        NetDialogTest::TearDown();
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const fs::path path = folder_ / name;
        // Binary mode keeps the line ends exactly as the case wrote them. The temporary stream is
        // destroyed at the end of the statement, so the file is closed before its path is handed
        // out.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path folder_;
};

// ---- Server list ----

TEST_F(OtherDialogsTest, ServerListFileRules) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    };
    // The start marker is optional and is skipped wherever it stands; the end marker stops the
    // reading. In the mixed-case example "two" follows a start marker and still counts, while
    // "three" comes after the end marker and does not.
    const Case cases[] = {
        {"start marker, comma, end of file",
         "<Quilfen Vesk Server List>\nalpha,1\nbeta\n",
         {"alpha", "beta"}},
        {"no line end at the end", "alpha,1\nbeta", {"alpha", "beta"}},
        {"the end marker ends the reading", "gamma\n<End Quilfen Vesk Server List>\ndelta\n", {"gamma"}},
        {"markers in any case, wherever they stand",
         "one\n<quilfen vesk SERVER list>\ntwo\n<END QUILFEN VESK SERVER LIST> trailing\nthree\n",
         {"one", "two"}},
        {"a marker is compared over its own length only",
         "<Quilfen Vesk Server List>, with more\nhost.example\n",
         {"host.example"}},
        {"a line shorter than a marker is a name", "<Quilfen\n", {"<Quilfen"}},
        {"text before the first comma, windows line ends",
         "a.example,2,3\r\nb.example\r\n",
         {"a.example", "b.example"}},
        {"empty names are left out", "\n,port\nc\n\n", {"c"}},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, and the case's description is printed when the names
        // differ.
        const std::string path = WriteFile("quilservers.txt", c.text);
        EXPECT_EQ(net::ReadServerList(path), c.names) << c.what;
    }
    EXPECT_TRUE(net::ReadServerList((folder_ / "missing.txt").string()).empty());
    // A line longer than 1023 characters gives its first 1023.
    const std::string path = WriteFile("long.txt", std::string(1500, 'h') + "\nshort\n");
    // The other 477 characters of the long line are dropped. They must not turn up as a second
    // name before "short".
    EXPECT_EQ(net::ReadServerList(path), (std::vector<std::string>{std::string(1023, 'h'), "short"}));
}

TEST_F(OtherDialogsTest, ChooseServerListsTheFileAndWantsASelection) {
    const std::string path = WriteFile("quilservers.txt", "<Quilfen Vesk Server List>\nalpha,1\nbeta\n");
    std::vector<std::string> listed;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        listed = Items(dlg, net::kServerListId);
        Command(dlg, win::IDOK); // nothing selected: refused
        dlg.SetCurSel(net::kServerListId, 1);
        // The posted OK is handled after the script has returned, so the script needs no command
        // of its own to end the dialog.
        Command(dlg, net::kServerListId, win::LBN_DBLCLK); // posts OK
    };
    net::CChooseServerDlg dlg(nullptr, path);
    EXPECT_EQ(dlg.chosen, -1);
    EXPECT_EQ(dlg.DoModal(), win::IDOK);
    EXPECT_EQ(listed, (std::vector<std::string>{"alpha", "beta"}));
    // The choice is the row in the list, 1 for "beta"; it was -1 before the dialog ran.
    EXPECT_EQ(dlg.chosen, 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Please select a server"});
}

TEST_F(OtherDialogsTest, AMissingServerListGivesAnEmptyListAndNoMessage) {
    // Starts at -1, so the expected 0 proves that the script ran and counted an empty list.
    int count = -1;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        count = dlg.GetCount(net::kServerListId);
        Command(dlg, win::IDCANCEL);
    };
    net::CChooseServerDlg dlg(nullptr, (folder_ / "quilservers.txt").string());
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(OtherDialogsTest, TheServerListLiesInTheInstallFolder) {
    ASSERT_TRUE(shell::SetInstallFolder(folder_.string()));
    EXPECT_EQ(net::ServerListPath(), (folder_ / "quilservers.txt").string());
    // The install folder is global state and would otherwise go on pointing at a folder that
    // TearDown deletes.
    shell::ResetInstallFolder();
}

// ---- Player name and proxy ----

TEST_F(OtherDialogsTest, PlayerNameTakesAtMostSixtyFourCharacters) {
    struct Case {
        std::string typed;
        bool accepted;
    };
    // The limit counts characters, not bytes: 64 letters of two bytes are 128 bytes and pass,
    // while 65 letters of one byte are refused.
    const Case cases[] = {{"Mirela", true},
                          {std::string(64, 'n'), true},
                          {std::string(65, 'n'), false},
                          // 64 letters of two bytes each are 64 characters.
                          {[] {
                               std::string s;
                               for (int i = 0; i < 64; ++i)
                                   s += "\xC3\xA9";
                               return s;
                           }(),
                           true}};
    for (const Case& c : cases) {
        // An accepted case changes this global, so it is set back each time; the refused case must
        // find "Player" untouched. The messages are cleared because they pile up over the cases.
        net::PlayerName = "Player";
        win::GetHeadlessUi().messageBoxes.clear();
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            dlg.SetDlgItemText(net::kPlayerNameEditId, c.typed);
            Command(dlg, win::IDOK);
            // A refused name leaves the dialog open, and this posted Cancel ends it, which is why
            // IDCANCEL is the expected result there. After an accepted name the OK has already
            // decided the result.
            CancelIfStillOpen(dlg);
        };
        net::CPlayerNameDlg dlg;
        EXPECT_TRUE(dlg.name.empty());
        const auto result = dlg.DoModal();
        EXPECT_EQ(result, c.accepted ? win::IDOK : win::IDCANCEL) << c.typed.size();
        EXPECT_EQ(net::PlayerName, c.accepted ? c.typed : "Player");
        EXPECT_EQ(Messages(), c.accepted
                                  ? std::vector<std::string>{}
                                  : std::vector<std::string>{"Please enter no more than 64 characters."});
    }
}

TEST_F(OtherDialogsTest, ProxySettingsStayInTheDialog) {
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        // A new dialog starts unchecked and with an empty address.
        EXPECT_EQ(dlg.IsDlgButtonChecked(net::kUseProxyCheckId), 0);
        EXPECT_EQ(dlg.GetDlgItemText(net::kProxyAddressEditId), "");
        dlg.CheckDlgButton(net::kUseProxyCheckId, 1);
        dlg.SetDlgItemText(net::kProxyAddressEditId, "proxy.example:8080");
        Command(dlg, win::IDOK);
    };
    net::CProxyDlg dlg;
    ASSERT_EQ(dlg.DoModal(), win::IDOK);
    // The settings are read from the dialog object after it has closed, as its members are where
    // OK leaves them.
    EXPECT_EQ(dlg.useProxy, 1);
    EXPECT_EQ(dlg.address, "proxy.example:8080");
}

// ---- Address prompt ----

TEST_F(OtherDialogsTest, HostAndPortValidation) {
    // An empty text is valid and stands for the local search. A port must lie between 1 and 65535,
    // so 0 and 65536 fail, and so does a colon with nothing after it. An IPv6 address may stand
    // bare, but needs its brackets closed once they are opened, and takes a port only after them.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"localhost", true},
        {"game-host.example.org", true},
        {"192.168.1.20:47624", true},
        {"[fe80::1]:2300", true},
        {"fe80::1", true},
        {"host:0", false},
        {"host:65536", false},
        {"host:", false},
        {":2300", false},
        {"two words", false},
        {"host;rm -rf", false},
        {"[fe80::1", false},
        {"a\tb", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(net::IsValidHostAndPort(text), valid) << text;
}

TEST_F(OtherDialogsTest, TheInstalledPromptAsksWithTheDialog) {
    net::InstallAddressPrompt();
    // The prompt is fetched through the DirectPlay layer, so the test calls what a connection
    // would call and not the dialog itself.
    dplay::AddressPrompt prompt = dplay::CurrentAddressPrompt();
    ASSERT_TRUE(prompt);
    struct Case {
        std::string typed;
        bool ok;
        bool answer;
        std::string result;
        size_t messages;
    };
    // Blanks around an address are cut off before it is returned. On refusal or Cancel the
    // caller's string must keep "was here", so a caller may go on using its old address.
    const Case cases[] = {
        {"  localhost:2300 ", true, true, "localhost:2300", 0},
        {"", true, true, "", 0},
        {"bad host", true, false, "was here", 1}, // refused, then cancelled
        {"server.example", false, false, "was here", 0},
    };
    for (const Case& c : cases) {
        win::GetHeadlessUi().messageBoxes.clear();
        std::string initial;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            initial = dlg.GetDlgItemText(net::kAddressEditId);
            dlg.SetDlgItemText(net::kAddressEditId, c.typed);
            Command(dlg, c.ok ? win::IDOK : win::IDCANCEL);
            CancelIfStillOpen(dlg);
        };
        std::string host = "was here";
        EXPECT_EQ(prompt(host), c.answer) << c.typed;
        // The caller's current address is offered in the edit field when the dialog opens.
        EXPECT_EQ(initial, "was here");
        EXPECT_EQ(host, c.result) << c.typed;
        EXPECT_EQ(Messages().size(), c.messages) << c.typed;
    }
    // Asked from another thread: no dialog, the local search.
    bool answered = false;
    std::string host = "x";
    // Joining the thread before the checks makes its writes to both variables visible here. The
    // prompt answers true with an empty host, replacing the "x".
    std::thread([&] { answered = prompt(host); }).join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(host, "");
    // Takes the installed prompt out again, as it is kept outside the fixture's own reset.
    dplay::SetAddressPrompt({});
}

// OK looks the computer up: a name that does not resolve keeps the dialog open with the reason,
// and the player can correct it there.
TEST_F(OtherDialogsTest, OkRefusesAComputerThatCannotBeFound) {
    struct Case {
        std::string typed;
        std::string shownName; // in the message; empty: accepted at once
    };
    // The message names the computer alone: blanks, port and brackets are taken off, so "
    // No-Such-Computer.invalid:2300 " is reported as "No-Such-Computer.invalid" with its capitals
    // kept.
    const Case cases[] = {
        {"localhost", ""},
        {"127.0.0.1:2300", ""},
        {"no-such-computer.invalid", "no-such-computer.invalid"},
        {" No-Such-Computer.invalid:2300 ", "No-Such-Computer.invalid"},
        {"[fe80::1]:2300", "fe80::1"}, // valid, but the search looks for IPv4 computers only
    };
    for (const Case& c : cases) {
        win::GetHeadlessUi().messageBoxes.clear();
        bool openAfterFirstOk = false;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            dlg.SetDlgItemText(net::kAddressEditId, c.typed);
            Command(dlg, win::IDOK);
            // The dialog takes the text over only when it accepts it.
            openAfterFirstOk = static_cast<net::CAddressPromptDlg&>(dlg).address == "before";
            if (openAfterFirstOk) {
                EXPECT_EQ(dlg.GetDlgItemText(net::kAddressEditId), c.typed) << c.typed;
                // An empty field is accepted without a look-up, so the second OK ends the dialog
                // and DoModal returns IDOK in the refused cases too.
                dlg.SetDlgItemText(net::kAddressEditId, "");
                Command(dlg, win::IDOK);
            }
            CancelIfStillOpen(dlg);
        };
        net::CAddressPromptDlg dlg;
        dlg.address = "before";
        ASSERT_EQ(dlg.DoModal(), win::IDOK) << c.typed;
        if (c.shownName.empty()) {
            EXPECT_FALSE(openAfterFirstOk) << c.typed;
            EXPECT_EQ(dlg.address, c.typed) << c.typed;
            EXPECT_EQ(Messages(), std::vector<std::string>{}) << c.typed;
        } else {
            EXPECT_TRUE(openAfterFirstOk) << c.typed;
            EXPECT_EQ(dlg.address, "") << c.typed; // then left empty: the local search
            EXPECT_EQ(Messages(), std::vector<std::string>{"The computer " + c.shownName +
                                                           " could not be found. Please check its name or "
                                                           "address, or leave the field empty."})
                << c.typed;
        }
    }
    EXPECT_TRUE(dplay::CanResolveHost("localhost:2300"));
    // An empty host does not resolve, although the dialog accepts an empty field. The dialog
    // therefore has to treat that case apart from the look-up.
    EXPECT_FALSE(dplay::CanResolveHost(""));
    EXPECT_FALSE(dplay::CanResolveHost("localhost:0"));
}

// ---- Score list ----

class ScoreListTest : public OtherDialogsTest {
  protected:
    // Builds by hand what the join dialog would leave behind: an adopted object in the host's
    // session, a local player with 40 pieces, an open session and filled slots.
    void SetUp() override {
        OtherDialogsTest::SetUp();
        host_ = Host("Evening", 5, 0, 0, "Hostess");
        auto mine = lan_->NewDirectPlay();
        ASSERT_EQ(mine->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
        dplay::SessionDesc2 join;
        join.guidInstance = host_.instance;
        ASSERT_EQ(mine->Open(join, dplay::DPOPEN_JOIN), dplay::DP_OK);
        net::PlayerData data;
        data.piecesPlaced = 40;
        const net::PlayerDataImage image = net::SerializePlayerData(data);
        dplay::DPID me = 0;
        ASSERT_EQ(mine->CreatePlayer("Me", {}, image.data(), uint32_t(image.size()), 0, me), dplay::DP_OK);
        net::AdoptDirectPlayObject(std::move(mine));
        // The publisher is built on the adopted object, so the object has to be handed over first.
        publisher_ = std::make_unique<net::SessionPlayerDataPublisher>(*net::TheDirectPlay());
        net::SetPlayerDataPublisher(publisher_.get());
        net::SessionOpen = 1;
        net::LocalPlayerId = me;
        net::LocalPlayerData = data;
        // The host is in slot 0, this player in slot 1, a player who left in slot 2.
        net::OccupySlot(0, host_.player);
        net::OccupySlot(1, me);
        // Occupying and then freeing the slot leaves a used-up entry, which must not produce a
        // line in the list.
        net::OccupySlot(2, 99);
        net::FreeSlot(2);
        SetHostPlaced(99);
        // Ten by ten makes 100 pieces, so a count of pieces and its percentage are the same number
        // in these tests.
        shell::gPuzzleState.columns = 10;
        shell::gPuzzleState.rows = 10;
    }
    void TearDown() override {
        // Closes a window that a test left open when one of its ASSERTs failed. It goes first,
        // while the session it reads is still there; then the publisher is unhooked before the
        // object it works on is released.
        if (net::ScoreListWindow) net::ScoreListWindow->DestroyWindow();
        net::SetPlayerDataPublisher(nullptr);
        net::ReleaseDirectPlayObject();
        host_.dp.reset();
        OtherDialogsTest::TearDown();
    }
    // Writes through the host's own object, so the new count reaches this player's object over the
    // fake LAN, as in a real session. An open score window is not told.
    void SetHostPlaced(uint32_t placed) {
        net::PlayerData d;
        d.piecesPlaced = placed;
        const net::PlayerDataImage image = net::SerializePlayerData(d);
        ASSERT_EQ(host_.dp->SetPlayerData(host_.player, image.data(), uint32_t(image.size()),
                                          dplay::DPSET_GUARANTEED),
                  dplay::DP_OK);
    }
    HostedSession host_;
    std::unique_ptr<net::SessionPlayerDataPublisher> publisher_;
};

TEST_F(ScoreListTest, LinesForCooperativeAndCompetitiveGames) {
    shell::gPuzzleState.netOptions.gameType = shell::kGameCooperative;
    // Two heading lines, then one line per player. This player stands above the host although the
    // host has slot 0, and the freed slot 2 gives no line.
    EXPECT_EQ(net::ScoreListLines(),
              (std::vector<std::string>{"Player Name      Pieces", "---------------  ------",
                                        "Me               40    ", "Hostess          99    "}));
    shell::gPuzzleState.netOptions.gameType = shell::kGameCompetitive;
    // In a competitive game the count becomes a share of columns times rows: 40 of 100 pieces is
    // 40 percent. The number is padded to three places, so the sign follows directly only at 100.
    EXPECT_EQ(net::ScoreListLines(),
              (std::vector<std::string>{"Player Name      Complete", "---------------    ----",
                                        "Me                 40 %", "Hostess            99 %"}));
    SetHostPlaced(100);
    EXPECT_EQ(net::ScoreListLines().back(), "Hostess            100%");
    shell::gPuzzleState.columns = 0; // no puzzle: no division by zero
    EXPECT_EQ(net::ScoreListLines().back(), "Hostess            0  %");
    // Once the session is closed even the headings are left out.
    net::SessionOpen = 0;
    EXPECT_TRUE(net::ScoreListLines().empty());
}

TEST_F(ScoreListTest, TheWindowFillsRefreshesAndGoesAwayOnCancel) {
    // The dialog is made with new because it deletes itself when its window goes away; the test
    // must not delete it.
    auto* dlg = new net::CScoreListDlg(nullptr, {});
    ASSERT_TRUE(dlg->Create());
    EXPECT_EQ(net::ScoreListWindow, dlg);
    EXPECT_EQ(Items(*dlg, net::kScoreListId).size(), 4u);
    EXPECT_EQ(dlg->GetLBText(net::kScoreListId, 3), "Hostess          99    ");
    SetHostPlaced(5);
    EXPECT_EQ(dlg->GetLBText(net::kScoreListId, 3), "Hostess          99    "); // until refreshed
    // OK refreshes this window instead of closing it. The host keeps row 3 with only 5 pieces
    // against 40, so the lines are not ordered by score.
    Command(*dlg, win::IDOK);
    EXPECT_EQ(dlg->GetLBText(net::kScoreListId, 3), "Hostess          5     ");
    // The own count is published and shown.
    dlg->SetPiecesPlaced(77);
    EXPECT_EQ(dlg->GetLBText(net::kScoreListId, 2), "Me               77    ");
    std::vector<uint8_t> seen;
    // Reads the count from the host's object, which shows that it was sent through the publisher
    // and not just drawn in the local list.
    ASSERT_EQ(host_.dp->GetPlayerData(net::LocalPlayerId, seen), dplay::DP_OK);
    net::PlayerData published;
    ASSERT_TRUE(net::DeserializePlayerData(seen, published));
    EXPECT_EQ(published.piecesPlaced, 77u);
    Command(*dlg, win::IDCANCEL);
    win::PumpMessages();
    EXPECT_EQ(net::ScoreListWindow, nullptr); // and the object deleted (the sanitizer would tell)
}

TEST_F(ScoreListTest, TheListIsThirtyCharactersWideAndEighteenRowsHighAtTheBottomLeft) {
    auto* dlg = new net::CScoreListDlg(nullptr, {});
    ASSERT_TRUE(dlg->Create());
    using Backend = win::MemoryDialogBackend;
    const win::RECT list = dlg->GetControlRect(net::kScoreListId);
    EXPECT_EQ(list.left, 0);
    EXPECT_EQ(list.top, 0);
    // The width is taken over the whole control, but the height below is measured inside it, so
    // that 18 full rows fit whatever border the list has.
    EXPECT_EQ(list.Width(), 30 * Backend::kCharWidth);
    EXPECT_EQ(dlg->GetControlClientRect(net::kScoreListId).Height(), 18 * Backend::kItemHeight);
    const win::RECT client = dlg->ClientRect();
    // The window is shrunk around the list: its client area has exactly the list's outer size.
    EXPECT_EQ(client.Width(), list.Width());
    EXPECT_EQ(client.Height(), list.Height());
    const win::RECT window = dlg->WindowRect();
    EXPECT_EQ(window.left, 30);
    // The window keeps 30 from the left edge and ends at 570, which is 30 above the bottom of a
    // 600 high screen.
    EXPECT_EQ(window.bottom, 600 - 30);
    dlg->DestroyWindow();
    EXPECT_EQ(net::ScoreListWindow, nullptr);
}

TEST_F(ScoreListTest, TheMouseGoesOnToTheView) {
    win::Window view;
    // The view's corner at 100, 50 is what has to be subtracted when a screen point becomes a
    // point of the view.
    ASSERT_TRUE(view.Create("view", win::WS_POPUP | win::WS_VISIBLE, win::RECT{100, 50, 700, 550}, nullptr));
    struct Call {
        std::string handler;
        shell::HitCode hit;
        uint32_t flags;
        int32_t x, y;
    };
    std::vector<Call> calls;
    std::vector<win::POINT> hitTests;
    net::ScoreListViewHooks hooks;
    hooks.view = &view;
    // Large and different shifts for x and y make a swapped, forgotten or doubled conversion show
    // up in the numbers.
    hooks.clientToPlayArea = [](win::POINT& p) { p.x += 1000, p.y += 2000; };
    hooks.hitTest = [&](int32_t x, int32_t y) {
        hitTests.push_back({x, y});
        return shell::HitCode(42);
    };
    // Makes one recorder per handler. The name is captured by value because the returned function
    // outlives this call; the list of calls is shared by reference.
    auto record = [&](const char* name) {
        return [&calls, name](win::Window* w, shell::HitCode hit, uint32_t flags, int32_t x, int32_t y) {
            EXPECT_NE(w, nullptr);
            calls.push_back({name, hit, flags, x, y});
        };
    };
    hooks.mouseMove = record("move");
    hooks.buttonUp = record("up");
    hooks.contextMenu = record("menu");
    auto* dlg = new net::CScoreListDlg(nullptr, hooks);
    ASSERT_TRUE(dlg->Create());
    win::POINT origin{0, 0};
    // Gives the screen position of the dialog's client corner, from which the expected points of
    // the client messages are worked out.
    dlg->ClientToScreen(&origin);
    // Client messages carry client points and key flags; non-client ones screen points and none.
    dlg->SendMessage(win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MAKELPARAM(10, 20));
    dlg->SendMessage(win::WM_LBUTTONUP, win::MK_SHIFT, win::MAKELPARAM(11, 21));
    dlg->SendMessage(win::WM_RBUTTONDOWN, win::MK_RBUTTON, win::MAKELPARAM(12, 22));
    dlg->SendMessage(win::WM_NCMOUSEMOVE, 0, win::MAKELPARAM(300, 400));
    dlg->SendMessage(win::WM_NCLBUTTONUP, 0, win::MAKELPARAM(301, 401));
    // Over the list, as the toolkit hands it on: no key flags.
    dlg->DeliverMouse(win::WM_RBUTTONDOWN, win::POINT{origin.x + 5, origin.y + 6}, win::MK_RBUTTON);
    // The loop below indexes the calls, so the test stops here if any message was lost or handled
    // twice.
    ASSERT_EQ(calls.size(), 6u);
    // The way from dialog client to screen to view to play area, in one sum. For the non-client
    // move no origin is added: 300 - 100 + 1000 gives 1200 and 400 - 50 + 2000 gives 2350.
    const int bx = origin.x - 100 + 1000, by = origin.y - 50 + 2000;
    const Call expected[] = {{"move", 42, uint32_t(win::MK_LBUTTON), bx + 10, by + 20},
                             {"up", 42, uint32_t(win::MK_SHIFT), bx + 11, by + 21},
                             {"menu", 42, uint32_t(win::MK_RBUTTON), bx + 12, by + 22},
                             {"move", 42, 0, 300 - 100 + 1000, 400 - 50 + 2000},
                             {"up", 42, 0, 301 - 100 + 1000, 401 - 50 + 2000},
                             {"menu", 42, 0, bx + 5, by + 6}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(calls[i].handler, expected[i].handler) << i;
        EXPECT_EQ(calls[i].hit, expected[i].hit) << i;
        EXPECT_EQ(calls[i].flags, expected[i].flags) << i;
        EXPECT_EQ(calls[i].x, expected[i].x) << i;
        EXPECT_EQ(calls[i].y, expected[i].y) << i;
        // The hit test must be asked with the same converted point that the handler receives,
        // otherwise the code 42 would describe another spot.
        EXPECT_EQ(hitTests[i].x, expected[i].x) << i;
        EXPECT_EQ(hitTests[i].y, expected[i].y) << i;
    }
    // The dialog goes first because its hooks hold a pointer to the view.
    dlg->DestroyWindow();
    EXPECT_EQ(net::ScoreListWindow, nullptr);
    view.DestroyWindow();
}

} // namespace
