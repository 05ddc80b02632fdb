/*
 * Drives the start dialog of a network game through a headless user interface and checks what it
 * shows, sends and returns. A test first hosts or joins a session and adds other machines, because
 * its script looks at the dialog as soon as it opens. The script then acts as the user inside the
 * modal loop started by Run, reading controls and published player data and clicking buttons.
 * After Run returns, the tests check the result code, the message boxes and the messages the other
 * machines received.
 */
#include <functional>
#include <thread>

#include "net/dialogs/CWaitStartDlg.h"
#include "pictures/DDSurface.h"
#include "pictures/StandardPalette.h"
#include "shell/ShellGlobals.h"
#include "tests/net_dialogs_wait/wait_fixture.h"

namespace {

using namespace wtest;
using net::CWaitStartDlg;

// The value differs from IDOK (1) and IDCANCEL (2), so a test can tell an untouched dialog from
// one that closed by itself.
constexpr int kLeftOpen = 77; // the script ended a dialog that was still open

class WaitStartTest : public WaitSessionTest {
  protected:
    void TearDown() override {
        // The thumbnail is a global that one test fills. Dropping it here keeps it from showing up
        // in the dialog of the next test.
        shell::PictureThumbnail.reset();
        WaitSessionTest::TearDown();
    }
    // Runs the dialog modally with the script as its user; a dialog the script leaves open is
    // ended with kLeftOpen.
    int Run(const std::function<void(CWaitStartDlg&)>& script) {
        CWaitStartDlg dlg;
        // The handler refers to dlg and script, which live only as long as this call, so it is
        // meant to fire only inside DoModal below.
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& d) {
            script(dlg);
            // A dialog that is already closing keeps its own result, so an IDOK or IDCANCEL caused
            // by the script is what DoModal returns.
            if (d.IsWindow() && !dlg.Closing()) d.EndDialog(kLeftOpen);
        };
        const int result = int(dlg.DoModal());
        // The flag is copied while dlg still exists, since tests look at it after Run has
        // returned.
        kicked_ = dlg.Kicked();
        EXPECT_FALSE(net::SessionWindowOpen(net::SessionWindowKind::WaitStart));
        return result;
    }
    bool kicked_ = false;
};

// Builds the published state of another player. The phase defaults to waiting, so a test names it
// only when it wants a player who is still downloading.
net::PlayerData Ready(uint32_t ready, uint32_t phase = net::kPhaseWaiting) {
    net::PlayerData d;
    d.ready = ready;
    d.phase = phase;
    return d;
}

// Each list holds eight names, so players nine and ten go to the right one. Ready boxes are
// numbered on from 1083 in player order: the ninth player has 1083 + 8 = 1091 and the tenth has
// 1092.
TEST_F(WaitStartTest, TenPlayersFillBothColumnsWithTheirReadyStates) {
    HostSession("Ann", shell::kGameCompetitive);
    std::vector<std::string> names = {"Ann"};
    for (int i = 2; i <= 10; ++i) {
        names.push_back("P" + std::to_string(i));
        Join(names.back(), Ready(i == 9 ? 1 : 0));
    }
    const int result = Run([&](CWaitStartDlg& d) {
        EXPECT_EQ(Items(d, net::kWaitNames1Id), std::vector<std::string>(names.begin(), names.begin() + 8));
        EXPECT_EQ(Items(d, net::kWaitNames2Id), (std::vector<std::string>{"P9", "P10"}));
        EXPECT_EQ(d.IsDlgButtonChecked(1091), 1) << "the ninth player is ready";
        EXPECT_EQ(d.IsDlgButtonChecked(1092), 0);
        EXPECT_EQ(d.IsDlgButtonChecked(1083), 1) << "the host is ready on opening";
        // All sixteen boxes stay visible in a competitive game, including 1093 to 1098, which have
        // no player behind them.
        for (int box = 1083; box <= 1098; ++box) {
            EXPECT_TRUE(d.IsControlEnabled(box) == (box == 1083)) << "only the own box is enabled: " << box;
            EXPECT_TRUE(d.Backend()->IsVisible(box)) << box;
        }
        for (int box = 1093; box <= 1098; ++box)
            EXPECT_EQ(d.IsDlgButtonChecked(box), 0) << box;
        EXPECT_FALSE(d.Backend()->IsVisible(net::kWaitTeamLeftId));
        EXPECT_FALSE(d.Backend()->IsVisible(net::kWaitTeamRightId));
        EXPECT_EQ(d.GetDlgItemText(net::kWaitReadyHeaderLeftId), "Ready");
        EXPECT_EQ(d.GetDlgItemText(net::kWaitTeamHeaderRightId), "");

        // The tenth player ticks his box; the receive thread's refresh shows it.
        others_.back().Publish(Ready(1));
        // The posted command is handled only when the queue is pumped, so the box must be read
        // after PumpMessages.
        d.PostCommand(net::kWaitUpdatePlayerListId);
        win::PumpMessages();
        EXPECT_EQ(d.IsDlgButtonChecked(1092), 1);
        Click(d, win::IDCANCEL);
    });
    EXPECT_EQ(result, win::IDCANCEL);
    EXPECT_TRUE(Messages().empty());
}

// A cooperative game has no ready boxes to tick: the host counts as ready on opening, and with
// both guests ready one click on Start Game is enough.
TEST_F(WaitStartTest, CooperativeHostStartsAtOnceAndTellsEveryone) {
    HostSession("Ann", shell::kGameCooperative);
    Machine& b = Join("Bob", Ready(1));
    Machine& c = Join("Cyd", Ready(1));
    // The flag is set beforehand so that finding it clear inside the script proves that opening
    // the dialog cleared it.
    SetSessionFlags(SessionFlags() | dplay::DPSESSION_JOINDISABLED);
    const int result = Run([&](CWaitStartDlg& d) {
        EXPECT_FALSE(SessionFlags() & dplay::DPSESSION_JOINDISABLED) << "players may join while it is open";
        EXPECT_EQ(Published(net::LocalPlayerId).ready, 1u);
        for (int box = 1083; box <= 1098; ++box) {
            EXPECT_FALSE(d.Backend()->IsVisible(box)) << box;
            EXPECT_FALSE(d.IsControlEnabled(box)) << box;
        }
        EXPECT_EQ(d.GetDlgItemText(net::kWaitReadyHeaderLeftId), "");
        EXPECT_EQ(d.GetDlgItemText(net::kWaitReadyHeaderRightId), "");
        EXPECT_TRUE(d.IsControlEnabled(win::IDOK));
        Click(d, win::IDOK);
    });
    EXPECT_EQ(result, win::IDOK);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(CountType(b.Take(), net::BEGINGAME), 1);
    EXPECT_EQ(CountType(c.Take(), net::BEGINGAME), 1);
    // Starting closes the session to newcomers again, moves the server player's phase to playing
    // and takes back the host's own ready state.
    EXPECT_TRUE(SessionFlags() & dplay::DPSESSION_JOINDISABLED);
    EXPECT_EQ(Published(net::kServerPlayerId).phase, uint32_t(net::kPhasePlaying));
    EXPECT_EQ(Published(net::LocalPlayerId).ready, 0u);
}

// A single unready guest holds the start back, and the wording of the refusal depends on the game
// type. For guests {1, 0} a competitive game asks for the Ready box, while a cooperative one
// speaks of the image download.
TEST_F(WaitStartTest, HostStartsOnlyWhenEveryListedPlayerIsReady) {
    struct Case {
        uint32_t type;
        std::vector<uint32_t> guestsReady;
        std::string message; // empty: the game starts
    };
    const Case cases[] = {
        {shell::kGameCompetitive, {1, 1}, ""},
        {shell::kGameCompetitive, {1, 0}, "You must wait for everybody to check their Ready box"},
        {shell::kGameCompetitive, {0, 0}, "You must wait for everybody to check their Ready box"},
        {shell::kGameCooperative, {1, 0}, "Please wait for everybody to finish downloading the image"},
        {shell::kGameCooperative, {1, 1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " second guest ready " << c.guestsReady[1]);
        // The framework calls SetUp and TearDown once around the whole test, so each case makes
        // its own pair to begin with a fresh session and no messages left from the case before.
        TearDown();
        SetUp();
        HostSession("Ann", c.type);
        std::vector<Machine*> guests;
        for (size_t i = 0; i < c.guestsReady.size(); ++i)
            guests.push_back(&Join("G" + std::to_string(i), Ready(c.guestsReady[i])));
        bool stayed = false;
        const int result = Run([&](CWaitStartDlg& d) {
            Click(d, win::IDOK);
            // This has to be noted inside the script, because Run ends a dialog that is still open
            // and the window is gone afterwards.
            stayed = d.IsWindow() && !d.Closing();
        });
        if (c.message.empty()) {
            EXPECT_EQ(result, win::IDOK);
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(CountType(guests[0]->Take(), net::BEGINGAME), 1);
        } else {
            EXPECT_TRUE(stayed);
            EXPECT_EQ(result, kLeftOpen);
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
            EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].caption, "Varnacle Vesk");
            EXPECT_EQ(CountType(guests[0]->Take(), net::BEGINGAME), 0);
            // A refused start must leave the session open, so that players can still join while
            // the host waits.
            EXPECT_FALSE(SessionFlags() & dplay::DPSESSION_JOINDISABLED);
        }
    }
}

TEST_F(WaitStartTest, OnlyTheOwnReadyBoxPublishesEvenBesideANamesake) {
    // The second host name equals the guest's apart from case. A dialog that looked up its own
    // line by name without regard to case would then enable the host's box 1083 instead of 1084.
    for (const std::string hostName : {"Hostess", "BOB"}) {
        SCOPED_TRACE(hostName);
        TearDown();
        SetUp();
        JoinSession(hostName, "Bob", shell::kGameCompetitive, Ready(1));
        Run([&](CWaitStartDlg& d) {
            EXPECT_FALSE(d.IsControlEnabled(1083)) << "the host's box";
            EXPECT_TRUE(d.IsControlEnabled(1084)) << "the own box";
            EXPECT_FALSE(d.IsControlEnabled(win::IDOK)) << "Start Game is the host's";
            EXPECT_EQ(Published(net::LocalPlayerId).ready, 0u)
                << "a guest of a competitive game is not ready yet";
            // Setting the check mark alone tells the dialog nothing; the click that follows
            // delivers the command on which it publishes the new state.
            d.CheckDlgButton(1084, 1);
            Click(d, 1084);
            EXPECT_EQ(Published(net::LocalPlayerId).ready, 1u);
            // A click that reaches another player's box changes nothing of ours.
            d.CheckDlgButton(1084, 0);
            // Both boxes are now clear while the published state is still 1. If the click on 1083
            // published either box, ready would drop to 0 and the next check would fail.
            d.CheckDlgButton(1083, 0);
            Click(d, 1083);
            EXPECT_EQ(Published(net::LocalPlayerId).ready, 1u);
            d.CheckDlgButton(1084, 0);
            Click(d, 1084);
            EXPECT_EQ(Published(net::LocalPlayerId).ready, 0u);
            Click(d, win::IDCANCEL);
        });
    }
}

// The same IDOK has two outcomes on a guest: as a click it does nothing, but posted as a command
// it closes the dialog and returns IDOK.
TEST_F(WaitStartTest, AGuestStartsOnlyWhenTheHostBegins) {
    JoinSession("Hostess", "Bob", shell::kGameCooperative, Ready(1));
    const int result = Run([&](CWaitStartDlg& d) {
        EXPECT_EQ(Published(net::LocalPlayerId).ready, 1u) << "every player of a cooperative game is ready";
        // Start Game and Enter outside the chat press nothing on a guest.
        Click(d, win::IDOK);
        EXPECT_TRUE(d.IsWindow());
        EXPECT_FALSE(d.Closing());
        EXPECT_EQ(CountType(others_[0].Take(), net::BEGINGAME), 0);
        // BEGINGAME arrived: the dispatcher posts IDOK.
        std::thread([&] { d.PostCommand(win::IDOK); }).join();
        win::PumpMessages();
    });
    EXPECT_EQ(result, win::IDOK);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Published(net::LocalPlayerId).ready, 0u);
    EXPECT_EQ(CountType(others_[0].Take(), net::BEGINGAME), 0) << "a guest sends no BEGINGAME";
}

TEST_F(WaitStartTest, EnterInTheChatSendsTheLineAndNeverStarts) {
    HostSession("Ann", shell::kGameCooperative);
    Machine& b = Join("Bob", Ready(1));
    const int result = Run([&](CWaitStartDlg& d) {
        EXPECT_EQ(d.ChatLog(), "Welcome To Varnacle");
        // With the focus in the chat input, IDOK means "send this line". Without this step the
        // click would be a request to start, and Bob is ready, so the game would begin.
        d.GotoDlgCtrl(net::kWaitChatInputId);
        d.SetDlgItemText(net::kWaitChatInputId, "");
        Click(d, win::IDOK); // Enter
        EXPECT_FALSE(d.Closing());
        EXPECT_TRUE(b.Take().empty()) << "an empty line travels nowhere";

        d.SetDlgItemText(net::kWaitChatInputId, "hello there");
        Click(d, win::IDOK);
        EXPECT_FALSE(d.Closing());
        EXPECT_EQ(d.GetDlgItemText(net::kWaitChatInputId), "");
        // The sender's own line is added to the log on a new row, and the input is emptied for the
        // next one.
        EXPECT_EQ(d.ChatLog(), "Welcome To Varnacle\r\nhello there");
        const std::vector<Received> got = b.Take();
        ASSERT_EQ(CountType(got, net::CHATMESSAGE), 1);
        EXPECT_EQ(CountType(got, net::BEGINGAME), 0);
        // Kept outside the loops because both checks read the last chat message decoded into it.
        net::ChatMessage chat;
        for (const Received& r : got)
            if (r.Type() == net::CHATMESSAGE) ASSERT_TRUE(net::DecodeChat(r.data, chat));
        EXPECT_EQ(chat.text, "hello there");

        // A line longer than the input holds goes with its first 249 characters.
        d.SetDlgItemText(net::kWaitChatInputId, std::string(300, 'x'));
        Click(d, win::IDOK);
        for (const Received& r : b.Take())
            if (r.Type() == net::CHATMESSAGE) ASSERT_TRUE(net::DecodeChat(r.data, chat));
        EXPECT_EQ(chat.text, std::string(249, 'x'));
    });
    // Getting kLeftOpen back shows that none of the three Enter presses closed the dialog.
    EXPECT_EQ(result, kLeftOpen);
}

// The two guests' names differ only in case, so the kick has to follow the selected row and not
// the name. The rows are 0 Ann, 1 Bob, 2 bob and 3 Cyd.
TEST_F(WaitStartTest, TheHostRemovesTheSelectedOfTwoNamesakes) {
    HostSession("Ann", shell::kGameCooperative);
    Machine& first = Join("Bob", Ready(1));
    Machine& second = Join("bob", Ready(1));
    Machine& other = Join("Cyd", Ready(1));
    // Answers are used up in order, one for each message box. A further box would read from an
    // empty vector, so the script must raise no more than two.
    std::vector<int> answers = {win::IDNO, win::IDYES};
    win::GetHeadlessUi().messageBoxScript = [&](const win::HeadlessUi::MessageBoxCall&) {
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    Run([&](CWaitStartDlg& d) {
        // The host's own line, or none, removes nobody and asks nothing.
        d.SetCurSel(net::kWaitNames1Id, 0);
        Click(d, net::kWaitNames1Id, win::LBN_DBLCLK);
        d.SetCurSel(net::kWaitNames1Id, -1);
        Click(d, net::kWaitNames1Id, win::LBN_DBLCLK);
        EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());

        // Row 2 is the second namesake. The selection is set once and serves both double clicks,
        // the refused one and the confirmed one.
        d.SetCurSel(net::kWaitNames1Id, 2);
        Click(d, net::kWaitNames1Id, win::LBN_DBLCLK); // No
        Click(d, net::kWaitNames1Id, win::LBN_DBLCLK); // Yes
        Click(d, win::IDCANCEL);
    });
    // This assertion stops the test before element 0 is read from an empty list.
    ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 2u);
    const auto& ask = win::GetHeadlessUi().messageBoxes[0];
    EXPECT_EQ(ask.text, "Kick bob from the game?");
    EXPECT_EQ(ask.caption, "Das Boot");
    // The low four bits hold the button set; masking them leaves any icon or default-button flags
    // out of the comparison.
    EXPECT_EQ(ask.type & 0x0F, win::MB_YESNO);
    EXPECT_EQ(CountType(first.Take(), net::KICKPLAYER), 0);
    const std::vector<Received> got = second.Take();
    ASSERT_EQ(CountType(got, net::KICKPLAYER), 1);
    // The kick has to come from the server player, not from the host's own player.
    for (const Received& r : got)
        if (r.Type() == net::KICKPLAYER) EXPECT_EQ(r.from, net::kServerPlayerId);
    EXPECT_EQ(CountType(other.Take(), net::KICKPLAYER), 0);
}

// The host's Exit is refused while Bob is downloading, yet the same IDCANCEL closes the dialog
// once the kicked mark is set.
TEST_F(WaitStartTest, ExitWaitsForDownloadsButAKickClosesAtOnce) {
    HostSession("Ann", shell::kGameCooperative);
    Join("Bob", Ready(0, net::kPhaseDownloading));
    const int result = Run([&](CWaitStartDlg& d) {
        Click(d, win::IDCANCEL);
        EXPECT_TRUE(d.IsWindow());
        EXPECT_FALSE(d.Closing());
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{"Please wait for everybody to finish downloading the image"});
        std::thread([&] {
            net::WithSessionWindow(net::SessionWindowKind::WaitStart, [](net::SessionWindow& w) {
                // The mark is set before the command is posted, so it is already in place when the
                // dialog handles IDCANCEL.
                w.SetKicked();
                w.PostCommand(win::IDCANCEL);
            });
        }).join();
        win::PumpMessages();
    });
    EXPECT_EQ(result, win::IDCANCEL);
    EXPECT_TRUE(kicked_);
}

TEST_F(WaitStartTest, AGuestLeavesWithExitAndANewHostMayStart) {
    JoinSession("Hostess", "Bob", shell::kGameCooperative, Ready(0, net::kPhaseDownloading));
    const int result = Run([&](CWaitStartDlg& d) {
        EXPECT_TRUE(net::SessionWindowOpen(net::SessionWindowKind::WaitStart));
        EXPECT_FALSE(d.IsControlEnabled(win::IDOK));
        // The change of host is signalled from another thread through the registered session
        // window. The button is checked only after the queue has been pumped.
        std::thread([] {
            net::WithSessionWindow(net::SessionWindowKind::WaitStart,
                                   [](net::SessionWindow& w) { w.EnableStart(); });
        }).join();
        win::PumpMessages();
        EXPECT_TRUE(d.IsControlEnabled(win::IDOK));
        Click(d, win::IDCANCEL);
    });
    EXPECT_EQ(result, win::IDCANCEL);
    EXPECT_FALSE(kicked_);
    EXPECT_TRUE(Messages().empty()) << "only the host waits for downloads";
}

// The stored order and the shown order differ. Permissions {1, 0, 1, 0, 1, 0} set Arrange, Nearby
// and Colour, but the line names Color before Nearby; all zeros read "None" and all ones read
// "All".
TEST_F(WaitStartTest, SettingsLines) {
    struct Case {
        uint32_t rotated, boxes;
        std::array<uint32_t, 6> permissions;
        const char* rotatedText;
        const char* boxesText;
        const char* cheatsText;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0, 0, 0}, "Rotated Pieces: Off", "Sorting Boxes: Off", "Cheats Allowed: None"},
        {1, 1, {1, 1, 1, 1, 1, 1}, "Rotated Pieces: On", "Sorting Boxes: On", "Cheats Allowed: All"},
        // Stored order Arrange, Solve, Nearby, Edges, Colour, Outline; shown in their own order.
        {1,
         0,
         {1, 0, 1, 0, 1, 0},
         "Rotated Pieces: On",
         "Sorting Boxes: Off",
         "Cheats Allowed: Arrange, Find by Color, Find Nearby Pieces"},
        {0,
         1,
         {0, 1, 0, 1, 0, 1},
         "Rotated Pieces: Off",
         "Sorting Boxes: On",
         "Cheats Allowed: Solve, Find Edges, Puzzle Outline"},
    };
    HostSession("Ann", shell::kGameCooperative);
    // One session serves all the cases. The globals are set before each Run, and every Run opens a
    // new dialog that shows them.
    for (const Case& c : cases) {
        shell::gPuzzleState.rotatedPieces = c.rotated;
        shell::gPuzzleState.netOptions.sortingBoxes = c.boxes;
        std::copy(c.permissions.begin(), c.permissions.end(), shell::gPuzzleState.netOptions.permissions);
        Run([&](CWaitStartDlg& d) {
            EXPECT_EQ(d.GetDlgItemText(net::kWaitRotatedId), c.rotatedText);
            EXPECT_EQ(d.GetDlgItemText(net::kWaitSortingBoxesId), c.boxesText);
            EXPECT_EQ(d.GetDlgItemText(net::kWaitCheatsId), c.cheatsText);
        });
    }
}

// An odd height is used on purpose to pin the rounding: (96 - 47) / 2 is 24, which leaves 24 rows
// above the picture and 25 below.
TEST_F(WaitStartTest, TheThumbnailIsCentredInItsSquareUnderThePreviewLabel) {
    HostSession("Ann", shell::kGameCooperative);
    shell::PictureThumbnail = std::make_unique<DDSurface>();
    ASSERT_TRUE(shell::PictureThumbnail->Create(64, 47, 24));
    ASSERT_TRUE(shell::PictureThumbnail->Fill(0xFF0000, nullptr));
    win::PALETTEENTRY entries[256];
    // Palette entry 7 is the colour expected around the picture. It is packed as red, green, blue
    // from the high byte down, the layout in which the drawn pixels are compared.
    GetStandardPaletteEntries(entries);
    const uint32_t seven =
        uint32_t(entries[7].peRed) << 16 | uint32_t(entries[7].peGreen) << 8 | entries[7].peBlue;
    Run([&](CWaitStartDlg& d) {
        const win::RECT square = d.GetControlRect(net::kWaitThumbnailId);
        EXPECT_EQ(square.Width(), 96);
        EXPECT_EQ(square.Height(), 96);
        EXPECT_EQ(square.top, d.GetControlRect(net::kWaitPreviewLabelId).bottom + 2);
        win::POINT origin{0, 0};
        // Control rectangles are in client coordinates and the window rectangle is in screen
        // coordinates, so the client origin is added before the two are compared.
        d.ClientToScreen(&origin);
        const int logRight = origin.x + d.GetControlRect(net::kWaitChatLogId).right;
        // The middle of the 96-pixel square, 48 from its left edge, lies halfway between the chat
        // log and the right edge of the window.
        EXPECT_EQ(origin.x + square.left + 48, (logRight + d.WindowRect().right) / 2);

        d.RedrawControl(net::kWaitThumbnailId);
        auto* mem = dynamic_cast<win::MemoryDialogBackend*>(d.Backend());
        ASSERT_NE(mem, nullptr);
        const win::MemoryDialogBackend::Control* c = nullptr;
        for (const auto& x : mem->controls)
            if (x.def.id == net::kWaitThumbnailId) c = &x;
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->drawn.size(), size_t(96 * 96));
        // Pixels are stored row by row, 96 to a row, so (16, 24) is element 24 * 96 + 16 = 2320.
        auto at = [&](int x, int y) { return c->drawn[size_t(y) * 96 + size_t(x)]; };
        // 64 x 47 at ((96 - 64) / 2, (96 - 47) / 2) = (16, 24).
        EXPECT_EQ(at(0, 0), seven);
        // These probes sit on both sides of the picture's edges. Its columns run from 16 to 79 and
        // its rows from 24 to 70, so 15, 80 and row 71 must already be background.
        EXPECT_EQ(at(15, 50), seven);
        EXPECT_EQ(at(16, 24), 0xFF0000u);
        EXPECT_EQ(at(79, 70), 0xFF0000u);
        EXPECT_EQ(at(80, 70), seven);
        EXPECT_EQ(at(50, 71), seven);
    });
}

} // namespace
