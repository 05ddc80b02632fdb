// Several machines of one session in one test process. The game keeps its model, piece-state
// table and local player in process-wide data, so each machine keeps its own copies here and
// swaps them in while it runs; the slot table and puzzle state are the same on every machine.
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "dispatch_fixture.h"
#include "net/NetDelivery.h"
#include "net/PieceRequests.h"
#include "net/SenderChecks.h"
#include "platform/win/tick.h"

namespace dtest {

struct Machine {
    std::unique_ptr<dplay::FakeSession> session;
    uint32_t player = 0;
    std::unique_ptr<net::NetDelivery> delivery;
    SimpleOps ops;
    RecordingEnv env;
    // The machine's own process-wide data while it is swapped out.
    std::unique_ptr<PieceArrayData> array;
    PieceList* lists[7] = {};
    std::unique_ptr<net::PieceStateStore> table = std::make_unique<net::PieceStateStore>();
    net::PlayerData data;
    DispatchBinding binding;
    // A puzzle state of the machine's own, when a test gives it one (otherwise all share one).
    std::unique_ptr<shell::PuzzleState> ownState;
};

class Session {
  public:
    explicit Session(int machines, const dplay::FaultSettings& faults = {}) : net_({}, faults) {
        win::SetTickSource(clock_.Source());
        ResetGlobals();
        SetModelEnvironment(&area_);
        machines_.resize(size_t(machines));
        for (auto& m : machines_) {
            m = std::make_unique<Machine>();
            m->session = net_.Connect();
            m->session->CreatePlayer("player", {}, nullptr, 0, 0, m->player);
        }
        uint32_t server = 0;
        machines_[0]->session->CreatePlayer("server", {}, nullptr, 0, dplay::DPPLAYER_SERVERPLAYER, server);
        EXPECT_EQ(server, net::kServerPlayerId);
        for (size_t i = 0; i < machines_.size(); ++i)
            net::OccupySlot(int(i), machines_[i]->player);
        net::SessionOpen = 1;
        for (auto& m : machines_) {
            net::DeliveryHooks hooks;
            hooks.pieceCount = [] { return PieceArray ? uint32_t(PieceArray->count) : 0u; };
            m->delivery = std::make_unique<net::NetDelivery>(directory_, hooks);
            m->delivery->SetSession(m->session.get(), true, m->player);
            m->binding = DispatchBinding{m->delivery.get(), m->session.get(), &m->env, &m->ops};
        }
    }
    ~Session() {
        for (auto& m : machines_) {
            Enter(*m);
            FreePieceLists();
            PieceArray.reset();
            Leave(*m);
        }
        SetDispatchBinding(DispatchBinding{});
        SetModelEnvironment(nullptr);
        net::PieceStateTable.Free();
        ResetGlobals();
        win::SetTickSource({});
    }

    Machine& operator[](size_t i) { return *machines_[i]; }
    // Lets time pass on every machine (Settle lets 5 ms pass a step).
    void Advance(uint32_t ms) { clock_.Advance(ms); }
    size_t size() const { return machines_.size(); }
    dplay::FakeNetwork& network() { return net_; }

    void Enter(Machine& m) {
        Swap(m);
        net::LocalPlayerId = m.player;
        SetDispatchBinding(m.binding);
    }
    void Leave(Machine& m) { Swap(m); }

    // Runs f with the machine's data in place.
    template <class F> void On(size_t i, F&& f) {
        Enter(*machines_[i]);
        f();
        Leave(*machines_[i]);
    }

    // Every machine cuts the same puzzle and starts playing.
    void StartPuzzle(int32_t rows, int32_t cols) {
        for (size_t i = 0; i < size(); ++i)
            On(i, [&] {
                MakeGridPuzzle(rows, cols);
                net::BuildPieceStateTable(0);
                net::LocalPlayerData.phase = net::kPhasePlaying;
            });
    }

    // Each machine takes what arrived and dispatches it, and resends what is unacknowledged,
    // until nothing is on its way.
    bool Settle(int maxSteps = 200000) {
        for (int step = 0; step < maxSteps; ++step) {
            clock_.Advance(5);
            net_.NotifyDue();
            bool idle = net_.PendingCopies() == 0;
            for (size_t i = 0; i < size(); ++i)
                On(i, [&] {
                    Machine& m = *machines_[i];
                    m.delivery->DrainSession(dplay::DPRECEIVE_ALL, 0, {});
                    net::DispatchIncomingMessages(0);
                    m.delivery->ResendGuaranteedMessages();
                    idle = idle && m.delivery->UsedEntries(net::kIncomingQueue) == 0 &&
                           m.delivery->UsedEntries(net::kOutgoingQueue) == 0;
                });
            if (idle && net_.PendingCopies() == 0) return true;
        }
        return false;
    }

    // Sends from machine i's player to the server player (guaranteed, standing in for the
    // request loop's resending).
    void Request(size_t i, const net::Bytes& m) {
        On(i, [&] {
            machines_[i]->delivery->SendNetMessage(machines_[i]->player, net::kServerPlayerId,
                                                   dplay::DPSEND_GUARANTEED, m.data(), uint32_t(m.size()));
        });
    }

    std::vector<net::PieceStateEntry> StateOf(size_t i) {
        std::vector<net::PieceStateEntry> s;
        On(i, [&] { s = Snapshot(); });
        return s;
    }

  private:
    void Swap(Machine& m) {
        std::swap(PieceArray, m.array);
        PieceList** globals[7] = {&TableList,         &SolvedList,        &NetworkPieceList,
                                  &SortingBoxList[0], &SortingBoxList[1], &SortingBoxList[2],
                                  &SortingBoxList[3]};
        for (int k = 0; k < 7; ++k)
            std::swap(*globals[k], m.lists[k]);
        std::swap(net::PieceStateTable, *m.table);
        std::swap(net::LocalPlayerData, m.data);
        if (m.ownState) std::swap(shell::gPuzzleState, *m.ownState);
    }

    win::ManualTickClock clock_{100000};
    dplay::FakeNetwork net_;
    AreaEnvironment area_;
    net::SlotTableDirectory directory_;
    std::vector<std::unique_ptr<Machine>> machines_;
};

} // namespace dtest
