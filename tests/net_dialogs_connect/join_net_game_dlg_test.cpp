/*
 * Drives the dialog that lists network sessions and joins one, against sessions hosted on a fake
 * LAN. A test hosts its sessions, hands the net layer an initialised DirectPlay object and stores
 * a dialogScript; DoModal runs that script in place of a user, and the script copies out what it
 * sees for checks after the dialog has ended. Those checks also read the globals the dialog fills,
 * such as the session table, the player slots and the local player's data. The fixture resets
 * these globals around each test, so hosting and adopting must be done again in every test that
 * needs them.
 */
#include "net/dialogs/CJoinNetGameDlg.h"

#include "net_dialog_fixture.h"
#include "platform/win/tick.h"

namespace {

using net::CJoinNetGameDlg;

class JoinNetGameDlgTest : public NetDialogTest {
  protected:
    // Sends the timer's message straight to the window, so a test gets a refresh at an exact point
    // of its script without any time passing.
    static void Refresh(win::Dialog& dlg) { dlg.SendMessage(win::WM_TIMER, net::kSessionRefreshTimerId, 0); }
    // Reads the six texts back from the controls, so a comparison covers what is on the screen and
    // not what the dialog holds internally.
    static net::SessionInfoTexts Shown(const win::Dialog& dlg) {
        net::SessionInfoTexts t;
        t.cheatsAllowed = dlg.GetDlgItemText(net::kCheatsAllowedTextId);
        t.currentPlayers = dlg.GetDlgItemText(net::kCurrentPlayersTextId);
        t.gameType = dlg.GetDlgItemText(net::kGameTypeTextId);
        t.maxPlayers = dlg.GetDlgItemText(net::kMaxPlayersTextId);
        t.rotatedPieces = dlg.GetDlgItemText(net::kRotatedPiecesTextId);
        t.sortingBoxes = dlg.GetDlgItemText(net::kSortingBoxesTextId);
        return t;
    }
};

// Needs no fixture: DescribeSession is given nothing but a description, so neither a window nor
// the net globals are involved.
TEST(SessionInfo, TextsFromTheSessionDescription) {
    struct Case {
        uint32_t maxPlayers, currentPlayers, gameType, options;
        net::SessionInfoTexts expected;
    };
    // Both player counts come out one lower than in the description, because the server player
    // takes a place: 5 gives 4 and 2 gives 1. Zero stays 0 and must not wrap round. Among the
    // option bits the cases tie 0x01 to sorting boxes, 0x40 to rotated pieces, 0x02 to Arrange and
    // 0x80 to Puzzle Outline. With all six functions present the text is "All", with none of them
    // "None".
    const Case cases[] = {
        {5,
         2,
         0,
         0x00,
         {"Cheats Allowed: None", "Current Players: 1", "Game Type: Cooperative", "Max Players: 4",
          "Rotated Pieces: Off", "Sorting Boxes: Off"}},
        {17,
         9,
         1,
         0x01 | 0x40 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x80,
         {"Cheats Allowed: All", "Current Players: 8", "Game Type: Competitive", "Max Players: 16",
          "Rotated Pieces: On", "Sorting Boxes: On"}},
        {3,
         1,
         2,
         0x02 | 0x80,
         {"Cheats Allowed: Arrange, Puzzle Outline", "Current Players: 0", "Game Type: Team Competitive",
          "Max Players: 2", "Rotated Pieces: Off", "Sorting Boxes: Off"}},
        // Every function but Arrange, in the list's own order; a type the game does not know.
        {0,
         0,
         7,
         0x04 | 0x08 | 0x10 | 0x20 | 0x80 | 0x40,
         {"Cheats Allowed: Solve, Find by Color, Find Edges, Find Nearby Pieces, Puzzle Outline",
          "Current Players: 0", "Game Type:", "Max Players: 0", "Rotated Pieces: On", "Sorting Boxes: Off"}},
    };
    for (const Case& c : cases) {
        dplay::SessionDesc2 desc;
        desc.maxPlayers = c.maxPlayers;
        desc.currentPlayers = c.currentPlayers;
        // The game type travels in user[0] and the option bits in user[2], the same places Host()
        // fills for the sessions on the fake LAN.
        desc.user[0] = c.gameType;
        desc.user[2] = c.options;
        const net::SessionInfoTexts got = net::DescribeSession(desc);
        // The texts are compared one by one so that a failure names the text that differs.
        EXPECT_EQ(got.cheatsAllowed, c.expected.cheatsAllowed);
        EXPECT_EQ(got.currentPlayers, c.expected.currentPlayers);
        EXPECT_EQ(got.gameType, c.expected.gameType);
        EXPECT_EQ(got.maxPlayers, c.expected.maxPlayers);
        EXPECT_EQ(got.rotatedPieces, c.expected.rotatedPieces);
        EXPECT_EQ(got.sortingBoxes, c.expected.sortingBoxes);
    }
}

// The fixture has released the DirectPlay object and this test adopts none. DoModal then has to
// end by itself: the script is not run, the user gets one message, and the callback given to the
// constructor is called.
TEST_F(JoinNetGameDlgTest, WithoutADirectPlayObjectTheDialogCancels) {
    bool discarded = false, shown = false;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog&) { shown = true; };
    CJoinNetGameDlg dlg(nullptr, [&] { discarded = true; });
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(discarded);
    EXPECT_EQ(Messages(), std::vector<std::string>{"DirectPlay was not initialized"});
}

TEST_F(JoinNetGameDlgTest, ListsOnlyThisGamesSessionsAndShowsTheSelectedOnesRules) {
    HostedSession coop = Host("Cooperative Evening", 5, 0, 0x01);
    HostedSession race = Host("Race", 4, 1, 0x40 | 0x02 | 0x80);
    // A session of another application is not listed.
    auto other = lan_->NewDirectPlay();
    ASSERT_EQ(other->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
    dplay::SessionDesc2 foreign;
    // Host() gives its sessions NetApplicationGuid. This one is open on the same LAN and differs
    // in its application id, so that id is what must keep it off the list.
    foreign.guidApplication = *dplay::Guid::Parse("{11111111-2222-3333-4444-555555555555}");
    foreign.sessionName = "Foreign";
    ASSERT_EQ(other->Open(foreign, dplay::DPOPEN_CREATE), dplay::DP_OK);
    AdoptInitialisedObject();

    std::vector<std::string> listed;
    net::SessionInfoTexts atOpening, raceInfo, afterDeselect;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        // No refresh is sent before this, so the list must already be filled when the dialog
        // opens.
        listed = Items(dlg, net::kSessionListId);
        atOpening = Shown(dlg);
        Select(dlg, net::kSessionListId, 1);
        raceInfo = Shown(dlg);
        // Select() would report LBN_SELCHANGE, so the selection is cleared by hand here and
        // reported with the cancel code instead.
        dlg.SetCurSel(net::kSessionListId, -1);
        Command(dlg, net::kSessionListId, 3 /* LBN_SELCANCEL */);
        afterDeselect = Shown(dlg);
        Command(dlg, win::IDCANCEL);
    };
    CJoinNetGameDlg dlg;
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    EXPECT_EQ(listed, (std::vector<std::string>{"Cooperative Evening", "Race"}));
    EXPECT_EQ(net::SessionCount, 2u);
    ASSERT_EQ(net::SessionTable.size(), 2u);
    // A list row and a table entry share their index: row 1 is "Race" and entry 1 holds its
    // instance. The table is still filled after the dialog has closed.
    EXPECT_EQ(net::SessionTable[1].guidInstance, race.instance);
    EXPECT_EQ(atOpening, net::SessionInfoTexts{});
    // A session made for 3 players and the server player; two players so far.
    EXPECT_EQ(raceInfo.maxPlayers, "Max Players: 3");
    EXPECT_EQ(raceInfo.currentPlayers, "Current Players: 1");
    EXPECT_EQ(raceInfo.gameType, "Game Type: Competitive");
    EXPECT_EQ(raceInfo.sortingBoxes, "Sorting Boxes: Off");
    EXPECT_EQ(raceInfo.rotatedPieces, "Rotated Pieces: On");
    EXPECT_EQ(raceInfo.cheatsAllowed, "Cheats Allowed: Arrange, Puzzle Outline");
    EXPECT_EQ(afterDeselect, net::SessionInfoTexts{});
    EXPECT_TRUE(Messages().empty());
}

// Follows one selection through three refreshes: its session is renamed, its neighbour is replaced
// by another, and at last it goes away itself.
TEST_F(JoinNetGameDlgTest, TheRefreshKeepsTheSelectionByTextAndDropsAVanishedSession) {
    HostedSession alpha = Host("Alpha", 5, 2);
    HostedSession beta = Host("Beta", 5, 0);
    AdoptInitialisedObject();

    std::vector<std::string> afterRename, afterNewSession, afterVanish;
    // The value -2 is neither a row nor the -1 of "nothing selected", so a script that stopped
    // early cannot pass the checks by chance.
    int selAfterRename = -2, selAfterNewSession = -2, selAfterVanish = -2;
    net::SessionInfoTexts infoBefore, infoAfterVanish;
    std::unique_ptr<dplay::FakeDirectPlay> earlier;
    HostedSession late;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        Select(dlg, net::kSessionListId, 0); // Alpha
        infoBefore = Shown(dlg);
        // Alpha's host renames it in another case: still the selected one.
        dplay::SessionDesc desc;
        // The description is read first and written back whole, so the rename leaves its other
        // fields as they were. A failed ASSERT in here leaves only the script; the test body still
        // goes on after DoModal.
        ASSERT_EQ(alpha.dp->GetSessionDesc(desc), dplay::DP_OK);
        desc.sessionName = "ALPHA";
        ASSERT_EQ(alpha.dp->SetSessionDesc(desc), dplay::DP_OK);
        Refresh(dlg);
        afterRename = Items(dlg, net::kSessionListId);
        selAfterRename = dlg.GetCurSel(net::kSessionListId);
        // Beta goes away, a new session comes: Alpha stays selected by its text.
        beta.dp->Close();
        late = Host("Gamma", 5, 0);
        Refresh(dlg);
        afterNewSession = Items(dlg, net::kSessionListId);
        selAfterNewSession = dlg.GetCurSel(net::kSessionListId);
        // Alpha goes away: nothing is selected and the texts keep Alpha's rules.
        alpha.dp->Close();
        Refresh(dlg);
        afterVanish = Items(dlg, net::kSessionListId);
        selAfterVanish = dlg.GetCurSel(net::kSessionListId);
        infoAfterVanish = Shown(dlg);
        Command(dlg, win::IDCANCEL);
    };
    CJoinNetGameDlg dlg;
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    EXPECT_EQ(infoBefore.gameType, "Game Type: Team Competitive");
    EXPECT_EQ(afterRename, (std::vector<std::string>{"ALPHA", "Beta"}));
    EXPECT_EQ(selAfterRename, 0);
    EXPECT_EQ(afterNewSession, (std::vector<std::string>{"ALPHA", "Gamma"}));
    EXPECT_EQ(selAfterNewSession, 0);
    EXPECT_EQ(afterVanish, std::vector<std::string>{"Gamma"});
    // "Gamma" has moved up to row 0, where the selected session stood. A selection kept by row
    // number would now point at the wrong game, so it has to become -1.
    EXPECT_EQ(selAfterVanish, -1);
    // Losing the session in a refresh leaves the texts alone, unlike a deselection by the user,
    // which empties them in the test above.
    EXPECT_EQ(infoAfterVanish, infoBefore);
    EXPECT_EQ(net::SessionCount, 1u);
    EXPECT_EQ(dlg.refreshTimer, win::UINT_PTR(-1)); // killed with the window
}

TEST_F(JoinNetGameDlgTest, TheTimerRefreshesEveryHundredMilliseconds) {
    win::ManualTickClock clock(1000);
    // The manual clock must be in place before DoModal, so that the dialog's timer runs on it from
    // the start.
    win::SetTickSource(clock.Source());
    HostedSession first = Host("First");
    AdoptInitialisedObject();
    std::vector<std::string> before, after;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        before = Items(dlg, net::kSessionListId);
        HostedSession second = Host("Second");
        // Moving the clock by one interval makes the timer due, and pumping the messages delivers
        // it. Without the pump the list would still show one session.
        clock.Advance(net::kSessionRefreshMs);
        win::PumpMessages();
        after = Items(dlg, net::kSessionListId);
        Command(dlg, win::IDCANCEL);
    };
    CJoinNetGameDlg dlg;
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    EXPECT_EQ(before, std::vector<std::string>{"First"});
    EXPECT_EQ(after, (std::vector<std::string>{"First", "Second"}));
    // The clock is a local of this test, so the tick source is cleared before it goes out of
    // scope.
    win::SetTickSource({});
}

TEST_F(JoinNetGameDlgTest, AtMost256SessionsAreKept) {
    std::vector<HostedSession> hosts;
    // Hosts four sessions more than the table takes. The vector holds on to each object, so all
    // 260 sessions are still open when the dialog lists them.
    for (int i = 0; i < 260; ++i)
        hosts.push_back(Host("Session " + std::to_string(i)));
    AdoptInitialisedObject();
    int listed = 0;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        listed = dlg.GetCount(net::kSessionListId);
        Command(dlg, win::IDCANCEL);
    };
    CJoinNetGameDlg dlg;
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    EXPECT_EQ(listed, 256);
    EXPECT_EQ(net::SessionCount, 256u);
    ASSERT_EQ(net::SessionTable.size(), 256u);
    // The first 256 found are kept, numbers 0 to 255, and 256 to 259 are dropped, so the last
    // entry is "Session 255".
    EXPECT_EQ(net::SessionTable[255].sessionName, "Session 255");
}

TEST_F(JoinNetGameDlgTest, JoinOpensTheSessionCreatesThePlayerAndFillsTheSlots) {
    // Takes row 0, so that joining row 1 shows that the selected session is used and not simply
    // the first.
    HostedSession other = Host("Other");
    HostedSession host = Host("Evening", 5, 0, 0, "Hostess");
    // A second guest is already in.
    auto guest = lan_->NewDirectPlay();
    ASSERT_EQ(guest->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
    dplay::SessionDesc2 join;
    join.guidInstance = host.instance;
    ASSERT_EQ(guest->Open(join, dplay::DPOPEN_JOIN), dplay::DP_OK);
    dplay::DPID guestId = 0;
    ASSERT_EQ(guest->CreatePlayer("Guest", {}, nullptr, 0, 0, guestId), dplay::DP_OK);
    AdoptInitialisedObject();
    net::PlayerName = "Mirela";
    net::LocalPlayerData.piecesPlaced = 12; // left from an earlier game: cleared by the join
    // Slot 9 lies beyond the three players of this session. If the join did not clear the slots,
    // the loop below would find 77 there.
    net::OccupySlot(9, 77);                 // likewise

    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        Select(dlg, net::kSessionListId, 1);
        Command(dlg, win::IDOK);
    };
    CJoinNetGameDlg dlg;
    // Everything below reads the joined session, so the test stops here when the join did not
    // succeed.
    ASSERT_EQ(dlg.DoModal(), win::IDOK);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(net::SessionOpen.load(), 1u);
    const dplay::DPID me = net::LocalPlayerId;
    EXPECT_NE(me, 0u);

    // The slots: every player but the server player, in DirectPlay's order, this one included.
    std::vector<dplay::DPID> players;
    ASSERT_EQ(net::TheDirectPlay()->EnumPlayers(players), dplay::DP_OK);
    std::vector<dplay::DPID> expected;
    for (dplay::DPID p : players)
        if (p != dplay::DPID_SERVERPLAYER) expected.push_back(p);
    ASSERT_EQ(expected, (std::vector<dplay::DPID>{host.player, guestId, me}));
    // Goes over all slots, not just the used ones: 0 to 2 hold the host's player, the guest and
    // this player, and the rest must be zero in both fields.
    for (int i = 0; i < net::kPlayerSlots; ++i) {
        const bool used = size_t(i) < expected.size();
        EXPECT_EQ(net::PlayerSlotTable[i].flags.load(), used ? 1u : 0u) << i;
        EXPECT_EQ(net::PlayerSlotTable[i].dpid.load(), used ? expected[size_t(i)] : 0u) << i;
    }
    EXPECT_TRUE(net::PlayerListGate.IsSet());

    // The host sees the player by name with 16 zero bytes of data.
    std::string name;
    ASSERT_EQ(host.dp->GetPlayerName(me, name), dplay::DP_OK);
    EXPECT_EQ(name, "Mirela");
    std::vector<uint8_t> data;
    ASSERT_EQ(host.dp->GetPlayerData(me, data), dplay::DP_OK);
    // Also shows that the 12 pieces set before the join were cleared before the data went out, not
    // afterwards.
    EXPECT_EQ(data, std::vector<uint8_t>(16, 0));
    EXPECT_EQ(net::LocalPlayerData, net::PlayerData{});

    // What arrives for the player sets LocalPlayerEvent.
    EXPECT_FALSE(net::LocalPlayerEvent.IsSet());
    const uint8_t hello[] = {1, 2, 3};
    // The event is checked right after Send with no messages pumped, so setting it must not depend
    // on the window's message loop.
    ASSERT_EQ(host.dp->Send(host.player, me, dplay::DPSEND_GUARANTEED, hello, sizeof hello), dplay::DP_OK);
    EXPECT_TRUE(net::LocalPlayerEvent.IsSet());
}

TEST_F(JoinNetGameDlgTest, JoinRefusalsKeepTheDialogOpen) {
    HostedSession host = Host("Evening");
    AdoptInitialisedObject();
    std::vector<std::string> afterNoSelection, afterGone;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        // With no row selected OK only shows a message. The dialog stays open, which the rest of
        // the script relies on.
        Command(dlg, win::IDOK);
        afterNoSelection = Messages();
        Select(dlg, net::kSessionListId, 0);
        // The row is still in the list because no refresh has run, so the dialog tries to join a
        // session that no longer exists. The double click takes the same path as OK.
        host.dp->Close(); // gone before the next refresh
        Command(dlg, net::kSessionListId, win::LBN_DBLCLK);
        afterGone = Messages();
        Command(dlg, win::IDCANCEL);
    };
    CJoinNetGameDlg dlg;
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    EXPECT_EQ(afterNoSelection, std::vector<std::string>{"You must select a game first"});
    EXPECT_EQ(afterGone, (std::vector<std::string>{"You must select a game first", "Unable to Join game"}));
    EXPECT_EQ(net::SessionOpen.load(), 0u);
}

// An object whose CreatePlayer fails, on the same LAN.
class NoPlayerDirectPlay : public dplay::FakeDirectPlay {
  public:
    using FakeDirectPlay::FakeDirectPlay;
    // Everything else is inherited, so opening the session still succeeds and the failure comes
    // only after the join. The id passed by reference is left as it was.
    dplay::HRESULT CreatePlayer(const std::string&, dplay::ArrivalNotify, const void*, uint32_t, uint32_t,
                                dplay::DPID&) override {
        return dplay::DPERR_CANTCREATESESSION;
    }
};

TEST_F(JoinNetGameDlgTest, AFailedPlayerLeavesTheSessionAndTheDialogOpenForAnotherTry) {
    HostedSession host = Host("Evening");
    auto dp = std::make_unique<NoPlayerDirectPlay>(lan_);
    ASSERT_EQ(dp->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
    // The net layer owns the object from the next line on. This pointer stays usable because the
    // object is released only in TearDown.
    NoPlayerDirectPlay* raw = dp.get();
    net::AdoptDirectPlayObject(std::move(dp));
    bool stillListed = false;
    // Starts at 9, so the expected 0 must really have been read after the failed attempt.
    uint32_t openAfterFailure = 9;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        Select(dlg, net::kSessionListId, 0);
        Command(dlg, win::IDOK);
        openAfterFailure = net::SessionOpen;
        // A refresh after the failure shows that the object can still search the LAN, which
        // another try needs.
        Refresh(dlg);
        stillListed = Items(dlg, net::kSessionListId) == std::vector<std::string>{"Evening"};
        Command(dlg, win::IDCANCEL);
    };
    CJoinNetGameDlg dlg;
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Unable to create a DirectPlay Player"});
    EXPECT_EQ(openAfterFailure, 0u);
    EXPECT_EQ(raw->Machine(), nullptr); // the joined session was closed again
    EXPECT_TRUE(stillListed);
    // Only the host's two players remain in the session.
    std::vector<dplay::DPID> players;
    // Asks the host's own object, since a half-finished join would leave its trace there.
    ASSERT_EQ(host.dp->EnumPlayers(players), dplay::DP_OK);
    EXPECT_EQ(players, (std::vector<dplay::DPID>{dplay::DPID_SERVERPLAYER, host.player}));
}

} // namespace
