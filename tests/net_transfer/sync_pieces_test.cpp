// The synchronisation of late joiners: what the host's sender sends and in which messages, the
// pieces that change meanwhile, one sender per player with a dirty table each, the joining side's
// records of departed holders, and the requester's end on FINISHEDSYNC or "Abort".
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "net/Dispatcher.h"
#include "net/session/SessionWindows.h"
#include "tests/net_transfer/transfer_support.h"

namespace {

using namespace ttest;
using net::Bytes;
constexpr NodeKind F = NodeKind::Full;
constexpr NodeKind R = NodeKind::Raw;

// Holds every sender in its first pause until released.
class PauseGate {
  public:
    PauseGate() {
        net::SetSyncPauseObserver([this](int slot, uint32_t ms) {
            std::unique_lock lock(mutex_);
            pauses_.push_back(ms);
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
        });
    }
    ~PauseGate() {
        Open();
        net::SetSyncPauseObserver(nullptr);
    }
    // Waits until n senders are held; false when they never were.
    bool WaitFor(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waiting_ >= n; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<uint32_t> Pauses() {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
    std::vector<uint32_t> pauses_;
};

std::vector<net::SyncDataMessage> SyncMessages(const std::vector<Received>& all) {
    std::vector<net::SyncDataMessage> out;
    for (const Received& r : all) {
        net::SyncDataMessage m;
        if (r.Type() == net::SYNCDATA && net::DecodeSyncData(r.data, net::DecodeLimits{4096}, m))
            out.push_back(m);
    }
    return out;
}

bool Has(const std::vector<Received>& all, uint16_t type) {
    return std::any_of(all.begin(), all.end(), [&](const Received& r) { return r.Type() == type; });
}

auto UntilFinished = [](auto& all) { return Has(all, net::FINISHEDSYNC); };

Bytes RequestSync() {
    return net::EncodeBareMessage({net::REQUESTSYNC});
}

// The host's record of a piece as a joiner should receive it.
net::PieceStateRecord HostRecord(uint32_t piece) {
    return net::ToWireRecord(net::CurrentPieceState(piece));
}

// Moves a piece's group on the host as the dispatcher does after an operation.
void MoveOnHost(Node& host, uint32_t piece, int32_t x, int32_t y) {
    win::NamedLockGuard lock(win::PieceMutex());
    host.ops.MovePieceTo(TableList, int32_t(piece), win::POINT{x, y});
    net::UpdatePieceRecords(piece, true);
}

TEST(SyncPieces, TwelvePiecesGoAsFiveFiveAndTwoRecordsThenFinished) {
    PauseGate gate;
    gate.Open();
    Net net({F, R});
    net.StartPuzzle(3, 4);
    net.SendRaw(1, net::kServerPlayerId, RequestSync(), true);
    auto got = net.CollectUntil(1, UntilFinished);
    ASSERT_TRUE(Has(got, net::FINISHEDSYNC));
    EXPECT_EQ(got.back().Type(), net::FINISHEDSYNC);
    const auto messages = SyncMessages(got);
    ASSERT_EQ(messages.size(), 3u);
    std::vector<uint32_t> counts, pieces;
    for (const auto& m : messages) {
        counts.push_back(m.count);
        for (uint32_t i = 0; i < m.count; ++i) {
            pieces.push_back(m.records[i].piece);
            const auto want = HostRecord(m.records[i].piece);
            EXPECT_EQ(m.records[i].x, want.x);
            EXPECT_EQ(m.records[i].y, want.y);
            EXPECT_EQ(m.records[i].placement, want.placement);
            EXPECT_EQ(m.records[i].holder, want.holder);
        }
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{5, 5, 2}));
    EXPECT_EQ(pieces, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    for (const Received& r : got)
        EXPECT_EQ(r.from, net::kServerPlayerId);
    // A pause of one 88-byte message at 500000 bit/s after each SYNCDATA.
    EXPECT_EQ(gate.Pauses(), (std::vector<uint32_t>{1, 1, 1}));
    // The sender and its table live exactly as long as the exchange.
    EXPECT_TRUE(Eventually([] { return !net::SyncSenderSlot(0).running; }));
    EXPECT_FALSE(net::SyncSenderSlot(0).hasTable);
}

TEST(SyncPieces, PieceMovedByAnotherPlayerDuringTheTransferIsSentAgain) {
    PauseGate gate;
    Net net({F, R, R});
    net.StartPuzzle(3, 4);
    // The mover holds piece 0 before the exchange begins, so only the move marks it again.
    net::SetPieceOwner(0, 2);
    net.SendRaw(1, net::kServerPlayerId, RequestSync(), true);
    std::vector<Received> got;
    net.PumpUntil([&] {
        for (Received& r : net.Take(1))
            got.push_back(std::move(r));
        return SyncMessages(got).size() == 1;
    });
    ASSERT_TRUE(gate.WaitFor(1));
    ASSERT_FALSE(net::SyncPieceDirty(0, 0)); // piece 0 went in the first message
    // The other player's move reaches the host, which relays it, moves the piece and marks it.
    net::PieceMoveMessage move;
    move.type = net::MOVEPIECE;
    move.player = net[2].player;
    move.piece = 0;
    move.x = 3;
    move.y = 4;
    net.SendRaw(2, net::kServerPlayerId, net::EncodePieceMove(move));
    ASSERT_TRUE(net.PumpUntil([] { return net::SyncPieceDirty(0, 0); }));
    const auto moved = HostRecord(0);
    EXPECT_EQ(moved.x, 3);
    EXPECT_EQ(moved.y, 4);
    gate.Open();
    auto rest = net.CollectUntil(1, UntilFinished);
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_TRUE(Has(got, net::FINISHEDSYNC));
    std::vector<net::PieceStateRecord> ofPiece0;
    std::vector<uint32_t> counts;
    for (const auto& m : SyncMessages(got)) {
        counts.push_back(m.count);
        for (uint32_t i = 0; i < m.count; ++i)
            if (m.records[i].piece == 0) ofPiece0.push_back(m.records[i]);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{5, 5, 3}));
    ASSERT_EQ(ofPiece0.size(), 2u);
    EXPECT_EQ(ofPiece0[1].x, 3);
    EXPECT_EQ(ofPiece0[1].y, 4);
    EXPECT_EQ(ofPiece0[1].holder, net[2].player);
}

TEST(SyncPieces, AGroupMateRefreshedBeforeTheOperationsOwnUpdateIsSentAgain) {
    PauseGate gate;
    Net net({F, R});
    net.StartPuzzle(3, 4);
    {
        win::NamedLockGuard lock(win::PieceMutex());
        net[0].ops.MergeGroups(TableList, int32_t(FindGroup(TableList, 2)->id),
                               int32_t(FindGroup(TableList, 7)->id));
        net::UpdatePieceRecords(2, false);
    }
    net.SendRaw(1, net::kServerPlayerId, RequestSync(), true);
    std::vector<Received> got;
    net.PumpUntil([&] {
        for (Received& r : net.Take(1))
            got.push_back(std::move(r));
        return SyncMessages(got).size() == 1;
    });
    ASSERT_TRUE(gate.WaitFor(1)); // pieces 0-4 are out, piece 2 among them
    // The group moves; the sender reaches piece 7 before the operation's own record update,
    // which then finds nothing changed.
    {
        win::NamedLockGuard lock(win::PieceMutex());
        net[0].ops.MovePieceTo(TableList, 2, win::POINT{200, 100});
    }
    gate.Open();
    auto rest = net.CollectUntil(1, UntilFinished);
    got.insert(got.end(), rest.begin(), rest.end());
    net::UpdatePieceRecords(2, true);
    const auto now = HostRecord(2);
    net::PieceStateRecord last;
    int sent = 0;
    for (const auto& m : SyncMessages(got))
        for (uint32_t i = 0; i < m.count; ++i)
            if (m.records[i].piece == 2) {
                last = m.records[i];
                ++sent;
            }
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(last.x, now.x);
    EXPECT_EQ(last.y, now.y);
}

TEST(SyncPieces, OneSenderPerPlayerEachWithItsOwnTableAndAChangeMarksBoth) {
    PauseGate gate;
    Net net({F, R, R});
    net.StartPuzzle(3, 4);
    const uint32_t a = net[1].player, b = net[2].player;
    net.SendRaw(1, net::kServerPlayerId, RequestSync(), true);
    ASSERT_TRUE(net.PumpUntil([&] { return net::SyncSenderSlot(0).running; }));
    ASSERT_TRUE(gate.WaitFor(1));
    // A's repeated request starts nothing; B's takes the next slot.
    net.SendRaw(1, net::kServerPlayerId, RequestSync(), true);
    for (int k = 0; k < 3; ++k)
        net.PumpOnce();
    EXPECT_FALSE(net::SyncSenderSlot(1).running);
    net.SendRaw(2, net::kServerPlayerId, RequestSync(), true);
    ASSERT_TRUE(net.PumpUntil([] { return net::SyncSenderSlot(1).running; }));
    ASSERT_TRUE(gate.WaitFor(2));
    EXPECT_EQ(net::SyncSenderSlot(0).requester, a);
    EXPECT_EQ(net::SyncSenderSlot(1).requester, b);
    // Both sent pieces 0-4 and hold the rest as still to send, each in its own table.
    for (int slot : {0, 1}) {
        EXPECT_TRUE(net::SyncSenderSlot(slot).hasTable);
        EXPECT_FALSE(net::SyncPieceDirty(slot, 0));
        EXPECT_FALSE(net::SyncPieceDirty(slot, 3));
        EXPECT_TRUE(net::SyncPieceDirty(slot, 7));
    }
    // A holder change and a move of pieces already sent mark them in both tables.
    net::SetPieceOwner(0, 1);
    MoveOnHost(net[0], 3, 40, 40);
    for (int slot : {0, 1}) {
        EXPECT_TRUE(net::SyncPieceDirty(slot, 0));
        EXPECT_TRUE(net::SyncPieceDirty(slot, 3));
    }
    gate.Open();
    for (size_t joiner : {1u, 2u}) {
        auto got = net.CollectUntil(joiner, UntilFinished);
        ASSERT_TRUE(Has(got, net::FINISHEDSYNC));
        int zeros = 0, threes = 0;
        for (const auto& m : SyncMessages(got))
            for (uint32_t i = 0; i < m.count; ++i) {
                zeros += m.records[i].piece == 0;
                threes += m.records[i].piece == 3;
            }
        EXPECT_EQ(zeros, 2);
        EXPECT_EQ(threes, 2);
    }
}

TEST(SyncPieces, SenderEndsWithoutFinishedSyncWhenTheTablesGoOrThePlayerLeaves) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"the game ends", [] { net::FreeSyncTables(); }},
        {"the player leaves", [] { net::FreeSlot(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseGate gate;
        Net net({F, R});
        net.StartPuzzle(3, 4);
        net.SendRaw(1, net::kServerPlayerId, RequestSync(), true);
        ASSERT_TRUE(net.PumpUntil([&] { return net::SyncSenderSlot(0).running; }));
        ASSERT_TRUE(gate.WaitFor(1));
        c.end();
        gate.Open();
        ASSERT_TRUE(Eventually([] { return !net::SyncSenderSlot(0).running; }));
        EXPECT_FALSE(net::SyncSenderSlot(0).hasTable);
        const auto got = net.Take(1);
        EXPECT_EQ(SyncMessages(got).size(), 1u);
        EXPECT_FALSE(Has(got, net::FINISHEDSYNC));
    }
}

TEST(SyncPieces, RecordsWhoseHolderLeftMakeThePieceFree) {
    Net net({R, F, F});
    net.StartPuzzle(2, 2);
    const uint32_t present = net[2].player;
    const uint32_t departed = 0x4242;
    net::OccupySlot(3, departed);
    net::FreeSlot(3); // he left: his slot keeps the id but is free
    struct Case {
        uint32_t holder;
        int slot;
    };
    const Case cases[] = {
        {present, 2}, {departed, net::kNoSlot}, {0xFFFFFFFF, net::kNoSlot}, {0x999, net::kNoSlot}};
    RegisteredWindow dialog(net::SessionWindowKind::Sync);
    net::SyncDataMessage m;
    m.count = 4;
    net.On(1, [&] {
        for (uint32_t p = 0; p < 4; ++p) {
            m.records[p] = HostRecord(p);
            m.records[p].holder = cases[p].holder;
        }
        net::QueuedMessage q;
        q.from = net::kServerPlayerId;
        q.to = net[1].player;
        q.data = net::EncodeSyncData(m);
        q.size = uint32_t(q.data.size());
        EXPECT_TRUE(net::DispatchMessage(q));
        for (uint32_t p = 0; p < 4; ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(net::OwnerSlotOfPiece(p), cases[p].slot);
        }
    });
    EXPECT_EQ(dialog.w.received.load(), 4u);
    EXPECT_TRUE(dialog.w.Got(1170));
}

TEST(SyncPieces, RequesterEndsOnFinishedSyncEvenWhenItCameFirst) {
    struct Case {
        const char* name;
        bool recordsFirst;
    };
    for (const Case& c : {Case{"records, then finished", true}, Case{"finished alone", false}}) {
        SCOPED_TRACE(c.name);
        Net net({R, F});
        RegisteredWindow dialog(net::SessionWindowKind::Sync);
        net.On(1, [] { net::StartSyncRequester(); });
        // Handed in at once: the requester may not even have sent its first request.
        if (c.recordsFirst) net::OnSyncRecordsApplied(4);
        net::OnFinishedSync();
        ASSERT_TRUE(Eventually([&] { return dialog.w.Got(win::IDOK); }));
        EXPECT_TRUE(net::SyncRequesterDone());
        net::AbortSyncRequester();
    }
}

TEST(SyncPieces, AbortStopsTheRequesterWithoutOkAndLeavesNoWait) {
    Net net({R, F});
    RegisteredWindow dialog(net::SessionWindowKind::Sync);
    net.On(1, [] { net::StartSyncRequester(); });
    auto got = net.CollectUntil(0, [](auto& all) { return Has(all, net::REQUESTSYNC); });
    ASSERT_TRUE(Has(got, net::REQUESTSYNC));
    net::AbortSyncRequester();
    EXPECT_FALSE(dialog.w.Got(win::IDOK));
    EXPECT_FALSE(net::SyncRequesterDone());
    EXPECT_FALSE(net[1].delivery->WaitPending());
    // A late FINISHEDSYNC after the abort posts nothing.
    net::OnFinishedSync();
    EXPECT_FALSE(dialog.w.Got(win::IDOK));
}

TEST(SyncPieces, RequesterWithoutSessionPostsOkAtOnce) {
    dtest::ResetGlobals();
    RegisteredWindow dialog(net::SessionWindowKind::Sync);
    net::StartSyncRequester();
    EXPECT_TRUE(Eventually([&] { return dialog.w.Got(win::IDOK); }));
    net::AbortSyncRequester();
}

// Counts the senders' pauses (one after each message they send or try to send).
class PauseCounter {
  public:
    PauseCounter() {
        net::SetSyncPauseObserver([this](int, uint32_t) {
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        });
    }
    ~PauseCounter() { net::SetSyncPauseObserver(nullptr); }
    bool WaitFor(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(SyncPieces, EveryRecordArrivesWhenTheOutgoingQueueFillsUp) {
    PauseCounter pauses;
    // Without the provider's guarantee each SYNCDATA waits in the host's outgoing queue until the
    // joiner acknowledges it; 900 pieces need more messages than the queue holds.
    Net net({F, F}, {}, false);
    net.StartPuzzle(30, 30);
    const uint32_t pieces = 900;
    {
        win::NamedLockGuard lock(win::PieceMutex());
        for (uint32_t p = 0; p < pieces; ++p) {
            net[0].ops.MovePieceTo(TableList, int32_t(p),
                                   win::POINT{int32_t(40 + (p % 30) * 20), int32_t(40 + (p / 30) * 12)});
            net::UpdatePieceRecords(p, false);
        }
    }
    RegisteredWindow dialog(net::SessionWindowKind::Sync);
    net.On(1, [] { net::StartSyncRequester(); });
    net::StartSyncSender(net[1].player);
    // The joiner takes nothing until the sender has gone past what the queue can keep.
    ASSERT_TRUE(pauses.WaitFor(net::kQueueEntries + 20));
    // FINISHEDSYNC too reaches him: his requester ends with OK.
    ASSERT_TRUE(net.PumpUntil([&] {
        return dialog.w.Got(win::IDOK) && !net::SyncSenderSlot(0).running &&
               net[0].delivery->UsedEntries(net::kOutgoingQueue) == 0;
    }));
    const auto host = dtest::Snapshot();
    std::vector<net::PieceStateEntry> joiner;
    net.On(1, [&] { joiner = dtest::Snapshot(); });
    ASSERT_EQ(joiner.size(), host.size());
    int wrong = 0;
    for (size_t p = 0; p < host.size(); ++p)
        wrong += joiner[p].x != host[p].x || joiner[p].y != host[p].y;
    EXPECT_EQ(wrong, 0);
}

TEST(SyncPieces, LateJoinerEndsWithTheHostsTable) {
    Net net({F, F});
    net.StartPuzzle(3, 4);
    // The host's table differs from the fresh cut: moves, a join and a solved piece.
    {
        win::NamedLockGuard lock(win::PieceMutex());
        net[0].ops.MovePieceTo(TableList, 5, win::POINT{100, 30});
        net[0].ops.MergeGroups(TableList, int32_t(FindGroup(TableList, 1)->id),
                               int32_t(FindGroup(TableList, 2)->id));
        net[0].ops.SolvePiece(TableList, 11, win::POINT{});
        net::SetPieceOwner(7, 0);
        for (uint32_t p = 0; p < 12; ++p)
            net::UpdatePieceRecords(p, false);
    }
    RegisteredWindow dialog(net::SessionWindowKind::Sync);
    net.On(1, [] { net::StartSyncRequester(); });
    ASSERT_TRUE(net.PumpUntil([&] { return dialog.w.Got(win::IDOK); }));
    EXPECT_GE(dialog.w.received.load(), 12u);
    const auto host = dtest::Snapshot();
    std::vector<net::PieceStateEntry> joiner;
    net.On(1, [&] { joiner = dtest::Snapshot(); });
    ASSERT_EQ(joiner.size(), host.size());
    for (size_t p = 0; p < host.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(joiner[p].x, host[p].x);
        EXPECT_EQ(joiner[p].y, host[p].y);
        EXPECT_EQ(joiner[p].placement >> 21, host[p].placement >> 21); // list kind and rotation
        EXPECT_EQ(joiner[p].holder, host[p].holder);
    }
    net.On(1, [] {
        EXPECT_EQ(FindGroup(TableList, 1), FindGroup(TableList, 2));
        EXPECT_NE(FindGroup(SolvedList, 11), nullptr);
    });
}

} // namespace
