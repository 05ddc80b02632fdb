// Every request that a player waits on gets an answer from the host, also when the host cannot
// serve it: the player's request loop ends and his machine agrees with the host's table.
#include <gtest/gtest.h>

#include <atomic>

#include "machines.h"
#include "net/ApplyOperations.h"

using namespace net;
using namespace dtest;

namespace {

// Counts the copies of one type that reach the watched player (the trace runs on the one
// thread that settles the session).
std::atomic<uint32_t> gWatchedPlayer{0};
std::atomic<uint32_t> gWatchedType{0};
std::atomic<int> gAnswers{0};

void CountAnswers(TraceEvent e, uint32_t from, uint32_t to, uint32_t type) {
    if (e == TraceEvent::Incoming && type == gWatchedType.load() && from == kServerPlayerId &&
        to == gWatchedPlayer.load())
        ++gAnswers;
}

// Sends the request from machine i and settles; returns how many answers of the type reached
// machine i's player.
int AnswersTo(Session& s, size_t i, const Bytes& request, uint32_t answerType) {
    gWatchedPlayer = s[i].player;
    gWatchedType = answerType;
    gAnswers = 0;
    SetDeliveryTrace(&CountAnswers);
    s.Request(i, request);
    const bool settled = s.Settle();
    SetDeliveryTrace(nullptr);
    EXPECT_TRUE(settled);
    return gAnswers.load();
}

win::POINT PositionOn(Session& s, size_t i, int32_t piece) {
    win::POINT p{};
    s.On(i, [&] { GetPiecePosition(piece, &p); });
    return p;
}

struct DropCase {
    const char* name;
    int players;
    size_t requester;
    // Leaves the piece where the host cannot serve the requester's drop.
    void (*arrange)(Session& s);
    // The requester's machine after the answer.
    void (*check)(Session& s);
};

void Pickup(Session& s, size_t i, int32_t piece) {
    s.Request(i, MakePickupRequest(s[i].player, piece));
    ASSERT_TRUE(s.Settle());
}

const DropCase kDropCases[] = {
    {"GroupWentHomeOnTheHost", 2, 1,
     [](Session& s) {
         Pickup(s, 1, 0);
         // Another player's join brought the group home on the host before the requester let go.
         s.On(0, [&] { s[0].ops.SolvePiece(TableList, 0, win::POINT{}); });
     },
     [](Session& s) {
         s.On(1, [&] {
             EXPECT_TRUE(FindGroup(SolvedList, 0)) << "the requester's piece is not laid at home";
             EXPECT_FALSE(FindGroup(TableList, 0));
             EXPECT_EQ(OwnerSlotOfPiece(0), kNoSlot);
             EXPECT_EQ(LocalPlayerData.piecesPlaced, 0u) << "the requester did not lay the piece";
         });
     }},
    {"HeldByAnotherPlayer", 3, 1,
     [](Session& s) {
         Pickup(s, 2, 0);
         // The host has the piece elsewhere than the requester's stale copy.
         s.On(1, [&] { s[1].ops.MovePieceTo(TableList, 0, win::POINT{300, 40}); });
     },
     [](Session& s) {
         s.On(1, [&] { EXPECT_EQ(OwnerSlotOfPiece(0), 2) << "the other player's hold was lost"; });
         const win::POINT host = PositionOn(s, 0, 0), here = PositionOn(s, 1, 0);
         EXPECT_EQ(here.x, host.x);
         EXPECT_EQ(here.y, host.y);
     }},
    {"HostsOwnPlayerHeldByAnother", 2, 0, [](Session& s) { Pickup(s, 1, 0); },
     [](Session& s) {
         s.On(0, [&] {
             EXPECT_EQ(OwnerSlotOfPiece(0), 1);
             EXPECT_TRUE(FindGroup(TableList, 0));
         });
         EXPECT_TRUE(s[0].env.sounds.empty());
     }},
    {"InAnotherPlayersSortingBox", 2, 1,
     // The crossing into the box has not reached the requester yet.
     [](Session& s) { s.On(0, [&] { MovePieceToList(NetworkPieceList, TableList, 0); }); },
     [](Session& s) {
         s.On(1, [&] {
             EXPECT_TRUE(FindGroup(TableList, 0));
             EXPECT_EQ(OwnerSlotOfPiece(0), kNoSlot);
         });
     }},
    {"SenderWithoutSlot", 2, 1, [](Session& s) { FreeSlot(1); },
     [](Session& s) { s.On(1, [&] { EXPECT_EQ(OwnerSlotOfPiece(0), kNoSlot); }); }},
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class UnservedDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(UnservedDrop, IsAnsweredToTheRequesterAlone) {
    const DropCase& c = GetParam();
    Session s(c.players);
    s.StartPuzzle(3, 4);
    c.arrange(s);
    Bytes drop;
    s.On(c.requester, [&] { drop = MakeDropMessage(s[c.requester].player, 0, kDropPlain); });
    const std::vector<PieceStateEntry> before = s.StateOf(0);
    EXPECT_GT(AnswersTo(s, c.requester, drop, DROPPIECE), 0)
        << "no DROPPIECE came back: the request loop would wait for ever";
    // Nobody else heard of it, and the host's table is as it was.
    for (size_t i = 0; i < s.size(); ++i)
        if (i != c.requester) EXPECT_TRUE(s[i].env.sounds.empty()) << "machine " << i;
    EXPECT_EQ(s.StateOf(0), before);
    c.check(s);
}

INSTANTIATE_TEST_SUITE_P(Drops, UnservedDrop, ::testing::ValuesIn(kDropCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnservedDrop, OrdinaryDropIsAnnouncedAsBefore) {
    Session s(2);
    s.StartPuzzle(3, 4);
    Pickup(s, 1, 0);
    Bytes drop;
    s.On(1, [&] { drop = MakeDropMessage(s[1].player, 0, kDropPlain); });
    EXPECT_EQ(AnswersTo(s, 1, drop, DROPPIECE), 1);
    for (size_t i = 0; i < s.size(); ++i)
        s.On(i, [&] { EXPECT_EQ(OwnerSlotOfPiece(0), kNoSlot) << "machine " << i; });
    EXPECT_EQ(s[1].env.Count(SoundId::DropPiece), 1);
}

// A second copy of a drop request that laid the group at home (the request loop resends every
// half second) is answered without a second placement being counted.
TEST(UnservedDrop, ResentRequestAfterAPlacementCountsItOnce) {
    Session s(2);
    s.StartPuzzle(3, 4);
    Pickup(s, 1, 0);
    Bytes drop;
    s.On(1, [&] {
        win::POINT home{};
        GetHomePosition(0, &home, 0, 0);
        s[1].ops.MovePieceTo(TableList, 0, home);
        drop = MakeDropMessage(s[1].player, 0, kDropPlain);
    });
    EXPECT_EQ(AnswersTo(s, 1, drop, DROPPIECE), 1);
    EXPECT_EQ(AnswersTo(s, 1, drop, DROPPIECE), 1);
    s.On(1, [&] {
        EXPECT_TRUE(FindGroup(SolvedList, 0));
        EXPECT_EQ(LocalPlayerData.piecesPlaced, 1u);
    });
}

// A player takes a piece out of his sorting box onto the table. The crossing and the drop
// request leave one after the other; the host's model has the piece on the table only once the
// relayed crossing reaches its own player.
class CrossingOut : public ::testing::Test {
  protected:
    void SetUp() override {
        s.StartPuzzle(3, 4);
        shell::gPuzzleState.netOptions.sortingBoxes = 1;
        Pickup(s, 1, 0);
        PieceListMessage in;
        in.type = INTOSORTINGBOX;
        in.player = s[1].player;
        in.requestId = 1;
        in.ids = {0};
        in.count = 1;
        s.Request(1, EncodePieceList(in));
        ASSERT_TRUE(s.Settle());
        s.On(0, [&] { ASSERT_TRUE(FindGroup(NetworkPieceList, 0)); });
        // His machine keeps the piece on its table here, as its window would have it once out.
        s.On(1, [&] {
            s[1].ops.MovePieceTo(TableList, 0, win::POINT{300, 40});
            drop = MakeDropMessage(s[1].player, 0, kDropPlain);
        });
        PieceDropMessage d;
        ASSERT_TRUE(DecodePieceDrop(drop, DecodeLimits{12}, d));
        PieceBatchMessage out;
        out.type = OUTOFSORTINGBOX;
        out.sender = s[1].player;
        out.entries = {PieceBatchEntry{0, uint16_t(d.rotation), int16_t(d.x), int16_t(d.y)}};
        crossing = EncodePieceBatch(out);
        dropped = PositionOn(s, 1, 0);
    }

    Session s{3};
    Bytes drop, crossing;
    win::POINT dropped{};
};

TEST_F(CrossingOut, DropRightAfterTheCrossingWaitsForItAndIsThenServed) {
    gWatchedPlayer = s[1].player;
    gWatchedType = DROPPIECE;
    gAnswers = 0;
    SetDeliveryTrace(&CountAnswers);
    s.Request(1, crossing);
    // Not guaranteed, as the request loop sends it.
    s.On(1, [&] {
        s[1].delivery->SendNetMessage(s[1].player, kServerPlayerId, 0, drop.data(), uint32_t(drop.size()));
    });
    // The host's server player takes both, as its thread does, before the relayed crossing has
    // reached the host's own player.
    for (int k = 0; k < 20; ++k) {
        s.Advance(5);
        s.network().NotifyDue();
        s.On(0, [&] {
            s[0].delivery->DrainSession(dplay::DPRECEIVE_TOPLAYER, kServerPlayerId, {});
            DispatchIncomingMessages(1);
        });
    }
    s.On(0, [&] { ASSERT_TRUE(FindGroup(NetworkPieceList, 0)) << "the race is not shown"; });
    EXPECT_TRUE(s.Settle());
    SetDeliveryTrace(nullptr);
    EXPECT_EQ(gAnswers.load(), 0) << "answered before the host had the piece on its table";
    const win::POINT here = PositionOn(s, 1, 0);
    EXPECT_EQ(here.x, dropped.x);
    EXPECT_EQ(here.y, dropped.y);

    // The request loop sends it again.
    EXPECT_EQ(AnswersTo(s, 1, drop, DROPPIECE), 1);
    for (size_t i = 0; i < s.size(); ++i) {
        const win::POINT p = PositionOn(s, i, 0);
        EXPECT_EQ(p.x, dropped.x) << "machine " << i;
        EXPECT_EQ(p.y, dropped.y) << "machine " << i;
        s.On(i, [&] {
            EXPECT_TRUE(FindGroup(TableList, 0)) << "machine " << i;
            EXPECT_EQ(OwnerSlotOfPiece(0), kNoSlot) << "machine " << i;
        });
    }
}

TEST_F(CrossingOut, DropWhoseCrossingNeverArrivesIsAnsweredInTheEnd) {
    int answers = 0, rounds = 0;
    for (; rounds < 40 && answers == 0; ++rounds) {
        answers = AnswersTo(s, 1, drop, DROPPIECE);
        s.Advance(500);
    }
    EXPECT_EQ(answers, 1) << "the player would wait for ever";
    EXPECT_GE(rounds, 8) << "answered while the crossing could still come";
    s.On(1, [&] { EXPECT_EQ(OwnerSlotOfPiece(0), kNoSlot); });
}

// The waited requests of a player whom the host gives no slot are answered all the same, with
// answers that change nothing.
TEST(SenderWithoutSlot, SelectionIsAnsweredWithNothingKept) {
    Session s(2);
    s.StartPuzzle(3, 4);
    FreeSlot(1);
    PieceListMessage m;
    m.type = REQUESTSELECTION;
    m.player = s[1].player;
    m.requestId = 7;
    m.ids = {0, 1, 2};
    m.count = 3;
    EXPECT_EQ(AnswersTo(s, 1, EncodePieceList(m), SELECTPIECES), 1);
    for (size_t i = 0; i < s.size(); ++i)
        s.On(i, [&] {
            for (int32_t p = 0; p < 3; ++p)
                EXPECT_EQ(OwnerSlotOfPiece(uint32_t(p)), kNoSlot) << "machine " << i;
        });
}

TEST(SenderWithoutSlot, ArrangeAndSolveAreEchoedToHimAlone) {
    Session s(3);
    s.StartPuzzle(3, 4);
    shell::gPuzzleState.netOptions.permissions[shell::kPermitArrange] = 1;
    shell::gPuzzleState.netOptions.permissions[shell::kPermitSolve] = 1;
    Pickup(s, 1, 0);
    FreeSlot(1);
    const std::vector<PieceStateEntry> before = s.StateOf(0);
    EXPECT_EQ(AnswersTo(s, 1, EncodeArrange(ArrangeMessage{s[1].player, 0, 0, 200, 200}), ARRANGEPIECES), 1);
    EXPECT_EQ(AnswersTo(s, 1, EncodeSolveSelected(SolveSelectedMessage{s[1].player}), SOLVESELECTED), 1);
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s.StateOf(i), before) << "machine " << i;
}

} // namespace

namespace {

std::atomic<int> gTableRequestsSent{0};

void CountTableRequests(TraceEvent e, uint32_t, uint32_t to, uint32_t type) {
    if (e == TraceEvent::Outgoing && to == kServerPlayerId &&
        (type == ARRANGEPIECES || type == SOLVESELECTED))
        ++gTableRequestsSent;
}

// The host refuses arranging and solving that the session does not permit, without an answer
// that could end the wait: the player does not ask.
TEST(NotPermitted, ArrangeAndSolveOnTheTableAreNotAsked) {
    Session s(2);
    s.StartPuzzle(3, 4);
    shell::gPuzzleState.netOptions.permissions[shell::kPermitArrange] = 0;
    shell::gPuzzleState.netOptions.permissions[shell::kPermitSolve] = 0;
    s.On(1, [&] {
        std::atomic<bool> done{false};
        // Ends a wait that nobody would answer, so that the test reports instead of hanging.
        std::thread watchdog([&] {
            for (int i = 0; i < 200 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done) s[1].delivery->OnSessionLost();
        });
        gTableRequestsSent = 0;
        SetDeliveryTrace(&CountTableRequests);
        win::RECT r{0, 0, 200, 200};
        RequestArrange(TableList, r, 0);
        RequestSolveSelected(TableList);
        SetDeliveryTrace(nullptr);
        done = true;
        watchdog.join();
        EXPECT_EQ(gTableRequestsSent.load(), 0);
    });
}

} // namespace
