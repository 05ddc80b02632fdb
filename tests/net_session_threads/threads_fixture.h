// One machine of a session under test in the process's own globals (delivery, DirectPlay object,
// slot table, model, piece-state table) with the other machines of the session as raw sessions
// of the same fake network, which the tests drive and read themselves. Also fake network
// windows, a recording dispatch environment and small piece operations.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/ModelEnvironment.h"
#include "model/PieceModel.h"
#include "net/DeliveryFunctions.h"
#include "net/DispatchEnvironment.h"
#include "net/Dispatcher.h"
#include "net/NetMessages.h"
#include "net/PieceStateTable.h"
#include "net/SenderChecks.h"
#include "net/players/PieceHolders.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/ChatAndPlayers.h"
#include "net/session/NetSession.h"
#include "net/session/ReceiveThreads.h"
#include "net/session/SessionWindows.h"
#include "platform/dplay/fake_session.h"
#include "platform/dplay/system_message.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"
#include "tests/net_dispatch/dispatch_fixture.h"

namespace rtest {

constexpr int32_t kPieceSize = dtest::kPieceSize;
// The same size goes into the shell's play area in SetUp and into AreaEnvironment. The two must
// agree, or the model and the coordinate conversion would work with different areas.
constexpr int32_t kAreaW = 800, kAreaH = 600;
// How long a test waits for another thread before it fails (never reached when it works).
constexpr auto kGiveUp = std::chrono::seconds(30);

// Stands in for a dialog and records what is posted to it. The receive threads may post while the
// test reads, so the commands and the enable count are guarded by a mutex. Clear forgets the
// commands but keeps the enable count and the chat log.
class FakeWindow : public net::SessionWindow {
  public:
    // Making the object is enough to open the window as far as the code under test can tell.
    explicit FakeWindow(net::SessionWindowKind kind) : kind_(kind) { net::RegisterSessionWindow(kind, this); }
    // Unregistering clears the entry for the kind, whichever window it holds, so a test should
    // have one window of a kind at a time.
    ~FakeWindow() override { net::RegisterSessionWindow(kind_, nullptr); }

    void PostCommand(uint32_t id) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(id);
        changed_.notify_all();
    }
    bool IsClosing() const override { return closing; }
    std::string ChatLog() const override { return log; }
    void SetChatLog(const std::string& text) override { log = text; }
    void EnableStart() override {
        std::lock_guard lock(mutex_);
        ++enabled_;
    }

    std::vector<uint32_t> Posted() {
        std::lock_guard lock(mutex_);
        // A copy is returned, so the caller can examine it without the lock while more commands
        // arrive.
        return posted_;
    }
    int Count(uint32_t id) {
        std::lock_guard lock(mutex_);
        return int(std::count(posted_.begin(), posted_.end(), id));
    }
    int Enabled() {
        std::lock_guard lock(mutex_);
        return enabled_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        posted_.clear();
    }
    // Waits until the command has been posted (another thread posts it).
    bool WaitFor(uint32_t id) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a command posted earlier is found at once.
        // Nothing is consumed: a second wait for the same command succeeds immediately unless
        // Clear was called in between.
        return changed_.wait_for(
            lock, kGiveUp, [&] { return std::find(posted_.begin(), posted_.end(), id) != posted_.end(); });
    }

    std::atomic<bool> closing{false};
    std::string log; // GUI thread only

  private:
    net::SessionWindowKind kind_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint32_t> posted_;
    int enabled_ = 0;
};

// Forwards the session messages to the functions the shell binds them to, and records the rest.
class RecordingEnv : public DispatchEnvironment {
  public:
    void InvalidateWholeView(bool erase) override {
        std::lock_guard lock(mutex);
        // Only invalidations that also erase are counted.
        wholeViewInvalidations += erase ? 1 : 0;
    }
    void PlaySound(SoundId id) override {
        std::lock_guard lock(mutex);
        sounds.push_back(id);
    }
    void AppendChatLine(const std::string& name, const std::string& text) override {
        net::AppendChatLine(name, text);
    }
    bool PicturePresent() const override { return true; }
    void OnBeginGame() override { net::OnBeginGame(); }
    void RefreshPlayerLists() override { net::RefreshPlayerLists(); }
    int SoundCount(SoundId id) {
        std::lock_guard lock(mutex);
        return int(std::count(sounds.begin(), sounds.end(), id));
    }

    std::mutex mutex;
    std::vector<SoundId> sounds;
    int wholeViewInvalidations = 0;
};

// Moving and rotating really change the model, so that tests can see the effect of dispatched
// messages. Joining, solving and arranging do nothing, and the searches find no pieces, which
// keeps the positions predictable.
class MoveOps : public PieceOperations {
  public:
    void MovePieceTo(PieceList* list, int32_t piece, win::POINT p) override {
        PieceGroup* g = FindGroup(list, piece);
        PieceRecord* r = GetPieceRecord(piece);
        if (!g || !r) return;
        // The offset is fixed before the loop, because the loop also moves the piece it is
        // measured from. Moving a piece from (100, 200) to (160, 220) gives 60 and 20, and each
        // member of its group shifts by that much, so the group keeps its shape.
        const int32_t dx = p.x - r->x, dy = p.y - r->y;
        for (GroupMember* m = g->first; m; m = m->next) {
            PieceRecord* q = GetPieceRecord(int32_t(m->piece));
            q->x += dx;
            q->y += dy;
        }
    }
    // Sets one piece only and leaves the other members of its group where they are.
    void MovePieceAlone(int32_t piece, win::POINT p) override {
        if (PieceRecord* r = GetPieceRecord(piece)) {
            r->x = p.x;
            r->y = p.y;
        }
    }
    int32_t JoinNeighbours(PieceList*, int32_t) override { return -1; }
    win::BOOL DropNearHome(PieceList*, int32_t, win::POINT) override { return FALSE; }
    int32_t SolvePiece(PieceList*, int32_t, win::POINT) override { return 0; }
    void MergeGroups(PieceList*, int32_t, int32_t) override {}
    void RotateGroup(PieceList* list, int32_t piece, int32_t direction) override {
        if (PieceGroup* g = FindGroup(list, piece))
            for (GroupMember* m = g->first; m; m = m->next) {
                PieceRecord* r = GetPieceRecord(int32_t(m->piece));
                // Adding 4 keeps the sum from going negative for a turn of -1: from 0 it is 0 - 1
                // + 4 = 3, and from 3 a turn of +1 gives 8 & 3 = 0.
                r->rotation = (r->rotation + direction + 4) & 3;
            }
    }
    void SetGroupRotation(PieceList* list, int32_t piece, int32_t rotation) override {
        if (PieceGroup* g = FindGroup(list, piece))
            for (GroupMember* m = g->first; m; m = m->next)
                GetPieceRecord(int32_t(m->piece))->rotation = rotation & 3;
    }
    void ArrangePlayerPieces(int, PieceList*, const win::RECT&, int32_t) override {}
    void ArrangeSelected(PieceList*, const win::RECT&, int32_t) override {}
    int32_t SolveSelectedPieces(PieceList*) override { return 0; }
    win::BOOL CheckSolved() override { return FALSE; }
    int32_t ListPiecesInRect(PieceList*, const win::RECT&, std::unique_ptr<int32_t[]>& out) override {
        // The array is emptied along with the zero count, so no result of an earlier search stays
        // in the caller's pointer. The other searches do the same.
        out.reset();
        return 0;
    }
    int32_t FindByColour(PieceList*, const uint32_t*, int32_t, int32_t,
                         std::unique_ptr<int32_t[]>& out) override {
        out.reset();
        return 0;
    }
    int32_t ListPiecesInArea(PieceList*, const win::RECT&, std::unique_ptr<int32_t[]>& out) override {
        out.reset();
        return 0;
    }
    int32_t FindEdges(PieceList*, uint32_t, std::unique_ptr<int32_t[]>& out) override {
        out.reset();
        return 0;
    }
    int32_t FindNearby(PieceList*, int32_t, int32_t, std::unique_ptr<int32_t[]>& out) override {
        out.reset();
        return 0;
    }
};

class AreaEnvironment : public ModelEnvironment {
  public:
    win::SIZE PlayAreaSize() const override { return {kAreaW, kAreaH}; }
    win::SIZE PictureSize() const override {
        // Read from the puzzle state at each call, so a picture size set later in a test takes
        // effect.
        return {shell::gPuzzleState.pictureWidth, shell::gPuzzleState.pictureHeight};
    }
};

// What a machine took out of its session.
struct Received {
    uint32_t from = 0;
    uint32_t to = 0;
    std::vector<uint8_t> data;
    // Type and sequence are little-endian 16-bit values at bytes 0 and 2, so 34 12 reads as
    // 0x1234. Anything shorter than 4 bytes gives 0 for both instead of reading past the end.
    uint16_t Type() const { return data.size() >= 4 ? uint16_t(data[0] | (data[1] << 8)) : 0; }
    uint16_t Sequence() const { return data.size() >= 4 ? uint16_t(data[2] | (data[3] << 8)) : 0; }
    bool System() const { return from == dplay::DPID_SYSMSG; }
};

// Another machine of the session. It owns its session, so a Peer can be moved but not copied, and
// it sees messages only when the test takes them.
struct Peer {
    std::unique_ptr<dplay::FakeSession> session;
    uint32_t player = 0;

    // Everything waiting for this machine's players.
    std::vector<Received> Take() {
        std::vector<Received> out;
        for (;;) {
            Received r;
            r.data.resize(4096);
            // The size goes in as the room available and comes out as the length received, so it
            // is set afresh for each message. Any failure ends the loop, not just an empty
            // session, so messages must fit into 4096 bytes.
            uint32_t size = 4096;
            if (dplay::Failed(session->Receive(r.from, r.to, dplay::DPRECEIVE_ALL, r.data.data(), size)))
                break;
            r.data.resize(size);
            out.push_back(std::move(r));
        }
        return out;
    }
    // Take, acknowledging every sequenced message as the game's delivery would.
    std::vector<Received> TakeAcknowledging() {
        std::vector<Received> got = Take();
        for (const Received& r : got)
            if (!r.System() && r.Sequence() != 0 && r.Type() != net::GUARANTEEDACK)
                Send(r.to, r.from, net::EncodeGuaranteedAck({r.Sequence()}), r.Sequence());
        return got;
    }
    // Stamps the sequence number into a copy, low byte first, so the caller's message can be sent
    // again with another number. The message must hold at least the 4 header bytes.
    void Send(uint32_t from, uint32_t to, const net::Bytes& m, uint16_t sequence = 0) {
        net::Bytes copy = m;
        copy[2] = uint8_t(sequence);
        copy[3] = uint8_t(sequence >> 8);
        // A failed assertion leaves only this function; the test is marked as failed but its
        // caller goes on.
        ASSERT_FALSE(dplay::Failed(session->Send(from, to, 0, copy.data(), uint32_t(copy.size()))));
    }
};

// The code under test keeps its state in globals, so each test sets them to a known state in SetUp
// and clears them in TearDown. A test connects the machines in the order it wants, then fills the
// slots, then makes a puzzle; the slot numbers follow from the order of connection.
class SessionThreadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::gPlayArea = shell::PlayArea{kAreaW, kAreaH};
        shell::gPuzzleState = shell::PuzzleState{};
        net::ClearPlayerSlots();
        net::LocalPlayerData = net::PlayerData{};
        // The gate starts open, so that a receive thread can enter announced players. A test that
        // wants to hold the thread there closes it itself.
        net::PlayerListGate.Set();
        net::LocalPlayerEvent.Reset();
        net::ServerPlayerEvent.Reset();
        net::SetDirectPlayObject(nullptr);
        net::ClearQueue(net::kIncomingQueue);
        net::ClearQueue(net::kOutgoingQueue);
        net::SetDeliveryHooks([this] { ++incomingPosts; }, {},
                              [] { return PieceArray ? uint32_t(PieceArray->count) : 0u; });
        SetModelEnvironment(&area);
        SetDispatchBinding(DispatchBinding{nullptr, nullptr, &env, &ops});
        // The view is reported as existing, and posted commands and message boxes are recorded.
        // The hooks can be called from the receive threads, hence the lock.
        net::SetReceiveHooks(net::ReceiveHooks{[] { return true; },
                                               [this](uint32_t id) {
                                                   std::lock_guard lock(hookMutex);
                                                   viewCommands.push_back(id);
                                                   hookChanged.notify_all();
                                               },
                                               [this](const std::string& text) {
                                                   std::lock_guard lock(hookMutex);
                                                   boxes.push_back(text);
                                               }});
    }

    void TearDown() override {
        // The threads must end first, since they use the hooks, the session and the tables that
        // the following lines take away.
        net::StopReceiveThreads();
        // The hooks hold a pointer to this fixture, which is destroyed after the test, so none may
        // stay installed.
        net::SetReceiveHooks({});
        SetDispatchBinding(DispatchBinding{});
        SetModelEnvironment(nullptr);
        // The global is a plain pointer to a session that the fixture owns and destroys after
        // TearDown.
        net::SetDirectPlayObject(nullptr);
        net::SetDeliveryHooks({}, {}, {});
        net::ClearQueue(net::kIncomingQueue);
        net::ClearQueue(net::kOutgoingQueue);
        FreePieceLists();
        PieceArray.reset();
        net::PieceStateTable.Free();
        net::ClearPlayerSlots();
        net::SessionOpen = 0;
        net::LocalPlayerId = 0;
        net::LocalPlayerEvent.Reset();
        net::ServerPlayerEvent.Reset();
        net::PlayerListGate.Set();
    }

    // A machine joins with one player; the first is the host.
    Peer Connect(const std::string& name, bool withServerPlayer = false) {
        Peer p;
        p.session = network.Connect();
        // No arrival notice is given, because a peer has no thread to wake. The tests poll it with
        // Take.
        p.session->CreatePlayer(name, {}, nullptr, 0, 0, p.player);
        if (withServerPlayer) {
            // The id is not kept: tests address the server player by the fixed kServerPlayerId.
            uint32_t server = 0;
            p.session->CreatePlayer(net::kServerPlayerShortName, {}, nullptr, 0, dplay::DPPLAYER_SERVERPLAYER,
                                    server);
        }
        return p;
    }
    // The machine under test: its player is woken through LocalPlayerEvent.
    void ConnectMe(const std::string& name, bool withServerPlayer = false) {
        me.session = network.Connect();
        me.session->CreatePlayer(
            name, [] { net::LocalPlayerEvent.Set(); }, nullptr, 0, 0, me.player);
        if (withServerPlayer) {
            uint32_t server = 0;
            me.session->CreatePlayer(
                net::kServerPlayerShortName, [] { net::ServerPlayerEvent.Set(); }, nullptr, 0,
                dplay::DPPLAYER_SERVERPLAYER, server);
        }
        // The binding and the DirectPlay object must name the same session. A test that swaps one
        // for a wrapper has to swap and restore both.
        net::SetDirectPlayObject(me.session.get());
        // The dispatcher names chat senders through the binding's session.
        SetDispatchBinding(DispatchBinding{nullptr, me.session.get(), &env, &ops});
        net::LocalPlayerId = me.player;
        net::SessionOpen = 1;
    }
    // Every player of the session but the server player into the slot table, in creation order.
    void FillSlots() {
        std::vector<uint32_t> players;
        me.session->EnumPlayers(players);
        int slot = 0;
        // The slot number advances only for players who are entered, so skipping the server player
        // leaves no gap.
        for (uint32_t id : players)
            if (id != net::kServerPlayerId) net::OccupySlot(slot++, id);
    }

    // A rows x cols grid of pieces scattered on the table; the piece-state table built.
    void MakePuzzle(int32_t rows, int32_t cols) {
        dtest::MakeGridPuzzle(rows, cols);
        // The table is built from the pieces, so the grid has to exist first. Changes made
        // straight to a piece record afterwards are not reflected in it.
        net::BuildPieceStateTable(0);
    }
    // The piece goes into another player's sorting box as this machine sees it.
    void HideInNetworkList(int32_t piece, int holderSlot, win::POINT at) {
        MovePieceToList(NetworkPieceList, TableList, piece);
        PieceRecord* r = GetPieceRecord(piece);
        // The position is kept while the piece is hidden; it is where the piece should reappear
        // when its holder leaves.
        r->x = at.x;
        r->y = at.y;
        net::SetPieceOwner(uint32_t(piece), holderSlot);
    }

    std::vector<uint32_t> ViewCommands() {
        std::lock_guard lock(hookMutex);
        return viewCommands;
    }
    bool WaitForViewCommand(uint32_t id) {
        std::unique_lock lock(hookMutex);
        return hookChanged.wait_for(lock, kGiveUp, [&] {
            return std::find(viewCommands.begin(), viewCommands.end(), id) != viewCommands.end();
        });
    }
    std::vector<std::string> Boxes() {
        std::lock_guard lock(hookMutex);
        return boxes;
    }

    // Members are destroyed in reverse order, so the session in me goes before the network it was
    // connected to.
    dplay::FakeNetwork network;
    Peer me;
    RecordingEnv env;
    MoveOps ops;
    AreaEnvironment area;
    std::atomic<int> incomingPosts{0};
    // Guards the recorded view commands and boxes, which the receive threads append to while the
    // test reads.
    std::mutex hookMutex;
    std::condition_variable hookChanged;
    std::vector<uint32_t> viewCommands;
    std::vector<std::string> boxes;
};

// Waits until pred holds (another thread makes it so).
template <class Pred> bool WaitUntil(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + kGiveUp;
    // The condition is tested before the time limit, so one that already holds succeeds at once.
    // It runs on the calling thread without a lock, so whatever it reads must tolerate being
    // changed by another thread.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Takes from the peer until a message of the type arrives (another thread sends it).
inline bool WaitForType(Peer& peer, uint16_t type, std::vector<Received>* all = nullptr) {
    const auto until = std::chrono::steady_clock::now() + kGiveUp;
    while (std::chrono::steady_clock::now() < until) {
        for (Received& r : peer.Take()) {
            const bool hit = !r.System() && r.Type() == type;
            // Stored before the hit is acted on, so that the awaited message itself is in the
            // list.
            if (all) all->push_back(r);
            if (hit) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace rtest
