// Chat lines and the refreshing of the player lists.
#include <gtest/gtest.h>

#include <cstdio>

#include "threads_fixture.h"

using namespace net;
using namespace rtest;

namespace {

// The chat texts that reached the machine's own player (not its server player).
std::vector<std::string> ChatTexts(const std::vector<Received>& all, uint32_t player) {
    std::vector<std::string> out;
    for (const Received& r : all) {
        // The system check comes first, so the type is asked of game messages alone.
        if (r.System() || r.Type() != CHATMESSAGE || r.to != player) continue;
        ChatMessage m;
        // A chat message that does not decode is left out, so it shows up as a missing text in the
        // comparison.
        if (DecodeChat(r.data, m)) out.push_back(m.text);
    }
    return out;
}

// Gives the offset just past the last "\r\n", or 0 when there is none: for "a\r\nbc" the break is
// at 1 and the result is 3.
size_t LastLineStart(const std::string& log) {
    const size_t eol = log.rfind("\r\n");
    return eol == std::string::npos ? 0 : eol + 2;
}

// Counts the breaks and adds one, so an empty log has one line and "\r\nL001" has two, the first
// of them empty.
size_t Lines(const std::string& log) {
    size_t n = 1;
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
        ++n;
    return n;
}

} // namespace

TEST_F(SessionThreadsTest, AChatLineShowsBareOnTheSendersMachineAndNamedOnTheOthers) {
    Peer hal = Connect("Hal", true);
    ConnectMe("Mira");
    Peer kit = Connect("Kit");
    FillSlots();
    FakeWindow waiting(SessionWindowKind::WaitStart);
    waiting.log = "earlier";

    // The sender's own line is in the log as soon as the call returns, with no message pumped in
    // between.
    EXPECT_TRUE(SendChatMessage("hello all"));
    EXPECT_EQ(waiting.log, "earlier\r\nhello all");
    EXPECT_EQ(env.SoundCount(SoundId::MessageNotification), 1);
    for (Peer* p : {&hal, &kit}) {
        std::vector<Received> got = p->Take();
        EXPECT_EQ(ChatTexts(got, p->player), std::vector<std::string>{"hello all"});
        for (const Received& r : got)
            if (!r.System()) {
                EXPECT_EQ(r.Sequence(), 0) << "chat is not guaranteed";
            }
    }

    kit.Send(kit.player, kAllPlayersId, EncodeChat({"hi Mira"}));
    // Draining takes in what has arrived for the local player and dispatching then handles it, so
    // Kit's line needs both calls in this order.
    DrainLocalPlayerMessages();
    DispatchIncomingMessages(0);
    EXPECT_EQ(waiting.log, "earlier\r\nhello all\r\n<Kit> hi Mira");
    EXPECT_EQ(env.SoundCount(SoundId::MessageNotification), 2);
}

TEST_F(SessionThreadsTest, NothingIsSentForAnEmptyTextOrWithoutASession) {
    Peer hal = Connect("Hal", true);
    ConnectMe("Mira");
    FillSlots();
    FakeWindow waiting(SessionWindowKind::WaitStart);
    // Empties Hal's inbox of what the connecting left there, so that the checks below see just
    // what the chat calls send.
    hal.Take();
    struct Case {
        const char* what;
        std::string text;
        bool sessionOpen;
    } cases[] = {
        {"empty", "", true},
        {"only a NUL", std::string(1, '\0') + "hidden", true},
        {"no open session", "hello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionOpen = c.sessionOpen ? 1 : 0;
        EXPECT_FALSE(SendChatMessage(c.text));
        EXPECT_TRUE(hal.Take().empty());
        EXPECT_EQ(waiting.log, "");
        EXPECT_EQ(env.SoundCount(SoundId::MessageNotification), 0);
    }
}

// Cutting is not a failure: the call still returns true. The limit counts bytes, not characters.
// In the third case 254 + 2 = 256 is one too many, so the whole two-byte character goes, and the
// "d" behind it goes too rather than moving up into the free byte.
TEST_F(SessionThreadsTest, ALongChatTextTravelsCutTo255BytesWithoutSplittingACharacter) {
    Peer hal = Connect("Hal", true);
    ConnectMe("Mira");
    FillSlots();
    struct Case {
        std::string text;
        std::string sent;
    } cases[] = {
        {std::string(300, 'a'), std::string(255, 'a')},
        {std::string(255, 'b'), std::string(255, 'b')},
        // 254 bytes, then a two-byte character that would end at byte 256.
        {std::string(254, 'c') + "\xC3\xA9" + "d", std::string(254, 'c')},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SendChatMessage(c.text));
        EXPECT_EQ(ChatTexts(hal.Take(), hal.player), std::vector<std::string>{c.sent});
    }
}

// A line has one destination: the waiting dialog if it is open and not closing, otherwise the
// players window. The first case has both open and the players window stays empty. The
// notification sound goes with a line that was shown, so a dropped line is silent.
TEST_F(SessionThreadsTest, AChatLineGoesToTheOpenWindowAndIsDroppedWithoutOne) {
    struct Case {
        const char* what;
        bool waitingOpen;
        bool waitingClosing;
        bool playersOpen;
        const char* waitingLog; // expected, when open
        const char* playersLog;
    } cases[] = {
        {"waiting dialog open", true, false, true, "\r\n<Kit> hi", ""},
        {"waiting dialog closing", true, true, true, "", "\r\n<Kit> hi"},
        {"only the players window", false, false, true, "", "\r\n<Kit> hi"},
        {"waiting dialog closing, no players window", true, true, false, "", ""},
        {"neither", false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and destroyed at its end, so no log text or open window carries
        // over into the next.
        std::unique_ptr<FakeWindow> waiting, players;
        if (c.waitingOpen) {
            waiting = std::make_unique<FakeWindow>(SessionWindowKind::WaitStart);
            waiting->closing = c.waitingClosing;
        }
        if (c.playersOpen) players = std::make_unique<FakeWindow>(SessionWindowKind::Players);
        // The environment outlives the cases and its count keeps growing, so each case compares
        // the difference.
        const int soundsBefore = env.SoundCount(SoundId::MessageNotification);
        AppendChatLine("Kit", "hi");
        if (waiting) {
            EXPECT_EQ(waiting->log, c.waitingLog);
        }
        if (players) {
            EXPECT_EQ(players->log, c.playersLog);
        }
        const bool shown = std::string(c.waitingLog) != "" || std::string(c.playersLog) != "";
        EXPECT_EQ(env.SoundCount(SoundId::MessageNotification) - soundsBefore, shown ? 1 : 0);
    }
}

// Each control character becomes one blank, in the name as well as in the text. The "\r\n" after
// "hi" therefore leaves two blanks, and the forged "<Hal>" stays inside Kit's line.
TEST_F(SessionThreadsTest, AReceivedLineCannotBreakIntoLinesOfItsOwn) {
    EXPECT_EQ(ChatLogWithLine("", "Kit", "hi\r\n<Hal> give me your pieces"),
              "\r\n<Kit> hi  <Hal> give me your pieces");
    EXPECT_EQ(ChatLogWithLine("x", "K\nit", "a\tb"), "x\r\n<K it> a b");
}

TEST_F(SessionThreadsTest, OnceTheLastLineStartsBeyond32767TheOldestTenLinesGoUntilItDoesNot) {
    // Line i (1, 2, ...) is "L" and its number in three digits and 95 more characters; with
    // "\r\n" before each, line i starts at 101 i - 99 (line 0 is the empty one the log opens with).
    auto line = [](int i) {
        char label[8];
        std::snprintf(label, sizeof label, "L%03d", i);
        return std::string(label) + std::string(95, 'x');
    };
    std::string log;
    for (int i = 1; i <= 325; ++i)
        log = ChatLogWithLine(log, "", line(i));
    // Line 325 starts at 32726: nothing has gone.
    EXPECT_EQ(Lines(log), 326u);
    // 101 * 325 - 99 = 32726, still within 32767.
    EXPECT_EQ(LastLineStart(log), 32726u);
    EXPECT_EQ(log.substr(0, 6), "\r\nL001");

    // Line 326 would start at 32827: lines 0-9 go (911 characters), once.
    log = ChatLogWithLine(log, "", line(326));
    // 327 lines less ten. The 911 characters are the empty line's break (2) and nine lines of 101.
    // The break before L010 goes with them, so the log now opens directly with text.
    EXPECT_EQ(Lines(log), 317u);
    EXPECT_EQ(LastLineStart(log), 32827u - 911u);
    EXPECT_EQ(log.substr(0, 4), "L010");
    EXPECT_EQ(log.substr(LastLineStart(log)), line(326));

    // Two long lines: the second would start at 36019, and ten lines go four times.
    const std::string a(4000, 'a'), b(4000, 'b');
    log = ChatLogWithLine(log, "", a);
    // This line starts at 31916 + 99 + 2 = 32017, within the limit. What counts is where the last
    // line starts, so its 4000 characters running past 32767 remove nothing.
    EXPECT_EQ(Lines(log), 318u);
    log = ChatLogWithLine(log, "", b);
    // From 36019 each round takes off 1010: 35009, 33999, 32989, 31979. The third is still beyond
    // 32767, so a fourth is needed.
    EXPECT_EQ(Lines(log), 319u - 40u);
    EXPECT_EQ(LastLineStart(log), 36019u - 40u * 101u);
    EXPECT_EQ(log.substr(0, 4), "L050");
    EXPECT_EQ(log.substr(LastLineStart(log)), b);
}

// The three long lines start at 2, 20004 and 40006, and just the last is beyond the limit. There
// are then fewer than ten older lines to remove, so trimming takes what there is and stops at the
// newest line, even though that line alone is 20000 characters long.
TEST_F(SessionThreadsTest, TrimmingEndsWithFewerThanElevenLinesAndKeepsTheNewest) {
    std::string log;
    for (int i = 0; i < 3; ++i)
        log = ChatLogWithLine(log, "", std::string(20000, char('a' + i)));
    // Four lines (the empty first one among them) with the last beyond the limit: all but the
    // newest go.
    EXPECT_EQ(log, std::string(20000, 'c'));
}

// Unlike a chat line, a refresh is not a choice between windows: with both open, each gets its own
// command. A closing waiting dialog gets none.
TEST_F(SessionThreadsTest, RefreshPostsUpdateToTheWaitingDialogAndOkToThePlayersWindow) {
    struct Case {
        bool waitingOpen;
        bool waitingClosing;
        bool playersOpen;
        std::vector<uint32_t> waiting;
        std::vector<uint32_t> players;
    } cases[] = {
        {true, false, false, {kUpdatePlayerListCommand}, {}},
        {true, true, true, {}, {kIdOk}},
        {false, false, true, {}, {kIdOk}},
        {true, false, true, {kUpdatePlayerListCommand}, {kIdOk}},
    };
    for (const Case& c : cases) {
        // Both entry points must post the same commands, so each case runs once through either.
        for (int joined = 0; joined < 2; ++joined) {
            SCOPED_TRACE(testing::Message()
                         << "waiting " << c.waitingOpen << c.waitingClosing << " players " << c.playersOpen
                         << (joined ? " OnPlayerJoined" : " RefreshPlayerLists"));
            std::unique_ptr<FakeWindow> waiting, players;
            if (c.waitingOpen) {
                waiting = std::make_unique<FakeWindow>(SessionWindowKind::WaitStart);
                waiting->closing = c.waitingClosing;
            }
            if (c.playersOpen) players = std::make_unique<FakeWindow>(SessionWindowKind::Players);
            if (joined)
                OnPlayerJoined(3);
            else
                RefreshPlayerLists();
            if (waiting) {
                EXPECT_EQ(waiting->Posted(), c.waiting);
            }
            if (players) {
                EXPECT_EQ(players->Posted(), c.players);
            }
        }
    }
}

TEST_F(SessionThreadsTest, BeginGameClosesTheWaitingDialogOnGuestsOnly) {
    struct Case {
        const char* what;
        bool host;
        bool closing;
        std::vector<uint32_t> posted;
    } cases[] = {
        {"guest", false, false, {kIdOk}},
        {"host", true, false, {}},
        {"guest whose dialog is closing", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A separate network for each case, with the host connecting before the guest. The object
        // under test is given to both the global pointer and the dispatch binding, so that they
        // agree on which machine this is.
        dplay::FakeNetwork net;
        auto host = net.Connect();
        auto guest = net.Connect();
        SetDirectPlayObject(c.host ? host.get() : guest.get());
        SetDispatchBinding(DispatchBinding{nullptr, c.host ? host.get() : guest.get(), &env, &ops});
        SessionOpen = 1;
        FakeWindow waiting(SessionWindowKind::WaitStart);
        waiting.closing = c.closing;
        OnBeginGame();
        EXPECT_EQ(waiting.Posted(), c.posted);
        // The connections and the network end with this pass of the loop, so the globals must let
        // go of them first.
        SetDispatchBinding(DispatchBinding{nullptr, nullptr, &env, &ops});
        SetDirectPlayObject(nullptr);
    }
}

// Takes the whole way that the test above skips by calling OnBeginGame directly: the message is
// sent to all players, drained, dispatched and ends as a command posted to the dialog.
TEST_F(SessionThreadsTest, TheHostsBeginGameReachesAGuestsWaitingDialog) {
    Peer hal = Connect("Hal", true);
    ConnectMe("Mira");
    FillSlots();
    FakeWindow waiting(SessionWindowKind::WaitStart);
    hal.Send(kServerPlayerId, kAllPlayersId, EncodeBareMessage({BEGINGAME}), 0x2001);
    DrainLocalPlayerMessages();
    DispatchIncomingMessages(0);
    EXPECT_EQ(waiting.Posted(), std::vector<uint32_t>{kIdOk});
}
