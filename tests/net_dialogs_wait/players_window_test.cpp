/*
 * Checks the players window of a network session against a headless screen: its layout in whole
 * list rows, the text of its lines, its chat and how it is shown and hidden. A test first hosts or
 * joins a session and sets the piece count and player data, then creates the window, which fills
 * its list from that state at once. Later changes to published data appear after a refresh, which
 * is posted as IDOK and carried out when messages are pumped. The fixture replaces the tick source
 * with a manual clock, and process-wide state is reset around each test.
 */
#include <thread>

#include "model/PieceModel.h"
#include "net/dialogs/CNetPlayersDlg.h"
#include "net/session/ChatAndPlayers.h"
#include "platform/win/tick.h"
#include "shell/ShellGlobals.h"
#include "tests/net_dialogs_wait/wait_fixture.h"

namespace {

using namespace wtest;
using net::CNetPlayersDlg;

// Headless metrics: list rows of 16 pixels, 2-pixel borders on lists and edits, a 4-pixel sizing
// frame, a 12-pixel chat input.
constexpr int kItem = 16, kBorders = 4, kInput = 12, kFrame = 8;
// Client height that does not depend on the rows: 12 for the input, 2 + 4 for the gaps and 4 for
// the list's borders, 22 in all. Seven rows give 22 + 7 * 16 = 134, or 142 with the frame.
constexpr int kFixed = kInput + 6 + kBorders;

// Fills a name up to 15 characters. The size test comes first because the subtraction is unsigned
// and would wrap for a longer name, which is returned unchanged.
std::string Pad(const std::string& name) {
    return name + std::string(name.size() < 15 ? 15 - name.size() : 0, ' ');
}

net::PlayerData Placed(uint32_t placed, uint32_t elapsedMs = 0) {
    net::PlayerData d;
    d.piecesPlaced = placed;
    d.elapsedMs = elapsedMs;
    d.phase = net::kPhasePlaying;
    return d;
}

// Adds the window's own state to the session fixture. The base is set up first and torn down last,
// so the window system and session exist for as long as the players window does.
class PlayersWindowTest : public WaitSessionTest {
  protected:
    void SetUp() override {
        WaitSessionTest::SetUp();
        // The first finishing time is kept once it is set, so one left from an earlier test would
        // show up in the next.
        net::ResetOwnFinishingTime();
        win::SetTickSource(clock.Source());
    }
    void TearDown() override {
        // Closes a window opened through ShowNetPlayersWindow; dialogs local to a test have
        // already gone by now. The tick source is cleared while the clock, a member, is still
        // alive.
        net::DestroyNetPlayersWindow();
        PieceArray.reset();
        win::SetTickSource({});
        WaitSessionTest::TearDown();
    }
    // Sets the total that a player's placed pieces are measured against. With 100 pieces the
    // percentage equals the number placed, and a player with all 100 counts as finished.
    static void SetPieceCount(int32_t count) {
        PieceArray = std::make_unique<PieceArrayData>();
        PieceArray->count = count;
    }
    // The window lies across the bottom of the screen, full width, with its list `rows` high, the
    // chat log beside the list and the input under them.
    static void ExpectLaidOut(CNetPlayersDlg& d, int rows) {
        const int listHeight = rows * kItem + kBorders;
        const int client = kInput + 2 + listHeight + 4;
        EXPECT_EQ(d.GetControlClientRect(net::kPlayersListId).Height(), rows * kItem);
        EXPECT_EQ(d.GetControlRect(net::kPlayersListId), (win::RECT{2, 0, 30 * 8, listHeight}));
        EXPECT_EQ(d.ClientRect(), (win::RECT{0, 0, kScreenW, client}));
        win::POINT origin{0, 0};
        d.ClientToScreen(&origin);
        EXPECT_EQ(origin.x, 0);
        EXPECT_EQ(origin.y, kScreenH - client) << "the client area ends at the bottom of the screen";
        EXPECT_EQ(d.GetControlRect(net::kPlayersChatLogId), (win::RECT{30 * 8 + 4, 0, kScreenW, listHeight}));
        EXPECT_EQ(d.GetControlRect(net::kPlayersChatInputId),
                  (win::RECT{2, client - kInput, kScreenW, client}));
        // The pan limits must be worked out again from the window's new top whenever its height
        // changes, as the window covers part of the play area.
        EXPECT_EQ(shell::gPuzzleState.panLimits,
                  shell::PanLimitsFor(shell::gPlayArea, std::nullopt, d.WindowRect().top));
        auto* mem = dynamic_cast<win::MemoryDialogBackend*>(d.Backend());
        ASSERT_NE(mem, nullptr);
        EXPECT_EQ(mem->placed, d.WindowRect()) << "the native window follows";
    }

    win::ManualTickClock clock{5000};
};

TEST_F(PlayersWindowTest, OpensSevenRowsHighAcrossTheBottom) {
    HostSession("Ann", shell::kGameCooperative);
    CNetPlayersDlg d(nullptr);
    ASSERT_TRUE(d.Create());
    EXPECT_TRUE(d.IsDialogShown());
    EXPECT_EQ(net::NetPlayersWindow(), &d);
    EXPECT_TRUE(net::SessionWindowOpen(net::SessionWindowKind::Players));
    ExpectLaidOut(d, 7);
    EXPECT_EQ(d.ChatLog(), "Welcome To Varnacle");
}

TEST_F(PlayersWindowTest, DraggingTheTopEdgeSnapsToWholeRowsAtTheBottom) {
    struct Case {
        int proposedHeight; // of the window
        int rows;
    };
    // Rows come from the height less 8 + 22 = 30, rounded down: 54 / 16 and 63 / 16 both give 3.
    // Anything under one full row still gives 1, even a window lower than its fixed parts.
    const Case cases[] = {
        {kFrame + kFixed + 3 * kItem + 6, 3}, // 3.4 rows
        {kFrame + kFixed + 3 * kItem + 15, 3},
        {kFrame + kFixed + 5 * kItem, 5},
        {kFrame + kFixed + 5, 1}, // below one row
        {10, 1},                  // far below
        {kFrame + kFixed + 12 * kItem + 1, 12},
    };
    HostSession("Ann", shell::kGameCooperative);
    CNetPlayersDlg d(nullptr);
    ASSERT_TRUE(d.Create());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposedHeight);
        win::RECT proposed = d.WindowRect();
        // Measured from the present bottom, since the dragged edge is the top. The same dialog
        // serves all the cases, so each drag starts from the size the last one left.
        proposed.top = proposed.bottom - c.proposedHeight;
        d.SizeFromEdge(win::WMSZ_TOP, proposed);
        ExpectLaidOut(d, c.rows);
    }
}

TEST_F(PlayersWindowTest, ASizeBetweenRowsRoundsToTheNearest) {
    HostSession("Ann", shell::kGameCooperative);
    CNetPlayersDlg d(nullptr);
    ASSERT_TRUE(d.Create());
    struct Case {
        int extra; // pixels over 3 rows of client height
        int rows;
    };
    // Here the rows are rounded to the nearest and not down: (48 + 6) / 16 = 3.4 gives 3, (48 + 9)
    // / 16 = 3.6 gives 4, and (48 - 37) / 16 = 0.7 gives 1.
    for (const Case& c : {Case{6, 3}, Case{9, 4}, Case{-2 * kItem - 5, 1}}) {
        SCOPED_TRACE(c.extra);
        // The window is sized by something else than its top edge: only WM_SIZE tells it.
        const int client = kFixed + 3 * kItem + c.extra;
        // Position and width are wrong as well as the height, so the layout must also bring the
        // window back to full width at the bottom.
        d.MoveWindow(100, 50, 300, client + kFrame, TRUE);
        ExpectLaidOut(d, c.rows);
    }
}

TEST_F(PlayersWindowTest, CompetitiveLinesShowPercentOrFinishingTimeAnnouncedOnce) {
    HostSession("Ann", shell::kGameCompetitive);
    SetPieceCount(100);
    net::LocalPlayerData = Placed(50);
    net::PublishPlayerData();
    // The reference stays good through the later Joins because the machines are kept in a deque,
    // which does not move its elements when one is added at the end.
    Machine& bob = Join("Bob", Placed(99, 1000));
    Join("Cyd", Placed(100, 3723900)); // 1 h 2 min 3.9 s
    Join("Dee", Placed(0));
    CNetPlayersDlg d(nullptr);
    ASSERT_TRUE(d.Create());
    EXPECT_EQ(Items(d, net::kPlayersListId),
              (std::vector<std::string>{Pad("Ann") + "    50 %", Pad("Bob") + "    99 %",
                                        Pad("Cyd") + "    01:02:03", Pad("Dee") + "    0  %"}));
    // Cyd had finished before the window existed and is announced while it is being created. Parts
    // of a second are dropped: 3723900 ms reads 01:02:03.
    EXPECT_EQ(d.ChatLog(), "Welcome To Varnacle\r\n<Varnacle> Cyd finished the game in 01:02:03");
    EXPECT_EQ(d.FinishingTime(2), 3723900);

    // Refreshes from the receive thread: nothing is announced twice.
    std::thread([] { net::RefreshPlayerLists(); }).join();
    win::PumpMessages();
    d.PostCommand(win::IDOK);
    win::PumpMessages();
    EXPECT_EQ(d.ChatLog(), "Welcome To Varnacle\r\n<Varnacle> Cyd finished the game in 01:02:03");

    bob.Publish(Placed(100, 7200000 + 59999));
    d.PostCommand(win::IDOK);
    win::PumpMessages();
    EXPECT_EQ(d.GetLBText(net::kPlayersListId, 1), Pad("Bob") + "    02:00:59");
    EXPECT_EQ(d.ChatLog(), "Welcome To Varnacle\r\n<Varnacle> Cyd finished the game in 01:02:03"
                           "\r\n<Varnacle> Bob finished the game in 02:00:59");
}

TEST_F(PlayersWindowTest, TheOwnFinishingTimeCountsFromTheGameStartAcrossTheTickWrap) {
    HostSession("Ann", shell::kGameCompetitive);
    SetPieceCount(100);
    shell::GameStartTick = 0xFFFFFF00u;
    // The sum wraps to 3723644, yet the unsigned difference from the start tick is still 3723900.
    clock.Set(0xFFFFFF00u + 3723900u); // wraps past zero
    net::LocalPlayerData = Placed(100);
    net::PublishPlayerData();
    CNetPlayersDlg d(nullptr);
    ASSERT_TRUE(d.Create());
    EXPECT_EQ(d.GetLBText(net::kPlayersListId, 0), Pad("Ann") + "    01:02:03");
    EXPECT_EQ(net::OwnFinishingTimeMs, 3723900);
    // A time worked out afresh would now read 01:03:03, so the unchanged line shows that the first
    // one is kept.
    clock.Advance(60000);
    d.PostCommand(win::IDOK);
    win::PumpMessages();
    EXPECT_EQ(d.GetLBText(net::kPlayersListId, 0), Pad("Ann") + "    01:02:03") << "the first time stays";
    EXPECT_EQ(d.ChatLog(), "Welcome To Varnacle\r\n<Varnacle> You finished the game in 01:02:03");
}

TEST_F(PlayersWindowTest, CooperativeLinesShowPiecesPlacedOwnLineFirst) {
    // This machine joined: its line comes first although its slot is the second.
    JoinSession("Hostess", "Bob", shell::kGameCooperative, Placed(12));
    SetPieceCount(100);
    net::LocalPlayerData = Placed(7);
    net::PublishPlayerData();
    CNetPlayersDlg d(nullptr);
    ASSERT_TRUE(d.Create());
    EXPECT_EQ(Items(d, net::kPlayersListId),
              (std::vector<std::string>{Pad("Bob") + "  7     ", Pad("Hostess") + "  12    "}));
    // The new number is both published and shown by this call; no messages are pumped in between.
    d.SetPiecesPlaced(9);
    EXPECT_EQ(Published(net::LocalPlayerId).piecesPlaced, 9u);
    EXPECT_EQ(d.GetLBText(net::kPlayersListId, 0), Pad("Bob") + "  9     ");
}

TEST_F(PlayersWindowTest, EnterInTheChatSendsWithoutRefreshingOrClosing) {
    HostSession("Ann", shell::kGameCooperative);
    SetPieceCount(100);
    Machine& bob = Join("Bob", Placed(5));
    CNetPlayersDlg d(nullptr);
    ASSERT_TRUE(d.Create());
    // Empties Bob's queue so that the later count covers just the chat line sent below.
    bob.Take();
    EXPECT_EQ(d.GetLBText(net::kPlayersListId, 1), Pad("Bob") + "  5     ");
    // Published but not yet shown: the list's old 5 is what tells that Enter did not refresh.
    bob.Publish(Placed(9));

    d.GotoDlgCtrl(net::kPlayersChatInputId);
    d.SetDlgItemText(net::kPlayersChatInputId, "hi all");
    // Enter and a refresh share the command IDOK. This one is sent directly while the input has
    // the focus and counts as Enter; the one posted below refreshes although the focus has not
    // been moved.
    Click(d, win::IDOK); // Enter
    EXPECT_TRUE(d.IsWindow());
    EXPECT_TRUE(d.IsDialogShown());
    EXPECT_EQ(d.GetDlgItemText(net::kPlayersChatInputId), "");
    EXPECT_EQ(d.GetLBText(net::kPlayersListId, 1), Pad("Bob") + "  5     ") << "not refreshed";
    EXPECT_EQ(d.ChatLog(), "Welcome To Varnacle\r\nhi all");
    EXPECT_EQ(CountType(bob.Take(), net::CHATMESSAGE), 1);

    // A refresh posted meanwhile refreshes, wherever the focus is.
    std::thread([&] { d.PostCommand(win::IDOK); }).join();
    win::PumpMessages();
    EXPECT_EQ(d.GetLBText(net::kPlayersListId, 1), Pad("Bob") + "  9     ");
    EXPECT_EQ(CountType(bob.Take(), net::CHATMESSAGE), 0);
}

TEST_F(PlayersWindowTest, EscapeHidesTheWindowAndTheCommandMakesANewOne) {
    HostSession("Ann", shell::kGameCooperative);
    shell::gPuzzleState.playersWindowShown = 1;
    net::ShowNetPlayersWindow(true);
    CNetPlayersDlg* first = net::NetPlayersWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->IsWindow());
    Click(*first, win::IDCANCEL); // Escape
    EXPECT_EQ(shell::gPuzzleState.playersWindowShown, 0u);
    EXPECT_TRUE(first->IsWindow()) << "hidden, not destroyed";
    EXPECT_FALSE(first->IsDialogShown());
    EXPECT_FALSE(dynamic_cast<win::MemoryDialogBackend*>(first->Backend())->shown);

    // first is not used after this call, which may replace the window it points to; the checks go
    // through the newly fetched pointer.
    net::ShowNetPlayersWindow(true);
    CNetPlayersDlg* second = net::NetPlayersWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsDialogShown());
    EXPECT_TRUE(net::SessionWindowOpen(net::SessionWindowKind::Players));
    // Unlike Escape, this removes the window: there is no current one afterwards and its kind no
    // longer counts as open.
    net::ShowNetPlayersWindow(false);
    EXPECT_EQ(net::NetPlayersWindow(), nullptr);
    EXPECT_FALSE(net::SessionWindowOpen(net::SessionWindowKind::Players));
}

TEST_F(PlayersWindowTest, WithoutASessionTheListIsEmpty) {
    // No session was hosted or joined, so the slots are empty, but the window still opens at seven
    // rows.
    CNetPlayersDlg d(nullptr);
    ASSERT_TRUE(d.Create());
    EXPECT_EQ(d.GetCount(net::kPlayersListId), 0);
    ExpectLaidOut(d, 7);
}

} // namespace
