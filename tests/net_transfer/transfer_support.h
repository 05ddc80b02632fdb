// Machines of one session in one test process for the transfer and synchronisation tests. The
// host's model, table and binding stay in place; another machine's are swapped in only while the
// test thread holds "PIECEMutex", so that the host's sender threads, which touch the model only
// under that lock, always see the host's. "Raw" machines have no delivery: the test reads what
// reaches them and sends for them by hand.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/NetDelivery.h"
#include "net/NetMessages.h"
#include "net/SenderChecks.h"
#include "net/session/PictureTransfer.h"
#include "net/session/SessionWindows.h"
#include "net/session/SyncPieces.h"
#include "platform/win/named_lock.h"
#include "platform/win/window_defs.h"
#include "shell/state/InstallFolder.h"
#include "tests/net_dispatch/dispatch_fixture.h"

namespace ttest {

// Hands the transfer and synchronisation messages to the game's functions, as the shell does.
class TransferEnv : public dtest::RecordingEnv {
  public:
    uint32_t hostPlayer = 0;
    void OnImageName(const std::string&, uint32_t size) override { net::OnImageName(size); }
    void OnImageBlock(uint32_t index, const uint8_t* data, uint32_t length) override {
        net::OnImageBlock(index, data, length);
    }
    void ServeImageRequest(uint32_t requester, int32_t index) override {
        net::ServeImageRequest(requester, index);
    }
    void OnFinishedReceivingImage(uint32_t requester) override { net::OnFinishedReceivingImage(requester); }
    void OnFinishedSendingImage(uint32_t) override { net::OnFinishedSendingImage(); }
    void StartSyncSender(uint32_t requester) override { net::StartSyncSender(requester); }
    void OnSyncRecordsApplied(uint32_t count) override { net::OnSyncRecordsApplied(count); }
    void OnFinishedSync() override { net::OnFinishedSync(); }
    uint32_t HostPlayerId() const override { return hostPlayer; }
};

struct Received {
    uint32_t from = 0;
    uint32_t to = 0;
    net::Bytes data;
    uint16_t Type() const { return data.size() >= 2 ? uint16_t(data[0] | data[1] << 8) : 0; }
};

struct Node {
    std::unique_ptr<dplay::FakeSession> session;
    uint32_t player = 0;
    bool raw = false;
    std::unique_ptr<net::NetDelivery> delivery;
    TransferEnv env;
    dtest::SimpleOps ops;
    DispatchBinding binding;
    // The machine's own model while it is swapped out (not the host's).
    std::unique_ptr<PieceArrayData> array;
    PieceList* lists[7] = {};
    std::unique_ptr<net::PieceStateStore> table = std::make_unique<net::PieceStateStore>();
    net::PlayerData data;
};

// A machine with a delivery and dispatch of its own, or a raw one.
enum class NodeKind { Full, Raw };

class Net {
  public:
    // Machine 0 is the host (its server player is created); the others join. With guaranteed the
    // provider carries guaranteed messages itself (raw machines need no acknowledgements).
    Net(std::vector<NodeKind> kinds, const dplay::FaultSettings& faults = {}, bool guaranteed = true)
        : net_({}, faults) {
        net_.SetGuaranteedSupported(guaranteed);
        dtest::ResetGlobals();
        SetModelEnvironment(&area_);
        for (NodeKind kind : kinds) {
            auto n = std::make_unique<Node>();
            n->raw = kind == NodeKind::Raw;
            n->session = net_.Connect();
            n->session->CreatePlayer("player", {}, nullptr, 0, 0, n->player);
            nodes_.push_back(std::move(n));
        }
        uint32_t server = 0;
        nodes_[0]->session->CreatePlayer("server", {}, nullptr, 0, dplay::DPPLAYER_SERVERPLAYER, server);
        EXPECT_EQ(server, net::kServerPlayerId);
        for (size_t i = 0; i < nodes_.size(); ++i)
            net::OccupySlot(int(i), nodes_[i]->player);
        net::SessionOpen = 1;
        for (auto& n : nodes_) {
            n->env.hostPlayer = nodes_[0]->player;
            if (n->raw) continue;
            net::DeliveryHooks hooks;
            hooks.pieceCount = [] { return PieceArray ? uint32_t(PieceArray->count) : 0u; };
            n->delivery = std::make_unique<net::NetDelivery>(directory_, hooks);
            n->delivery->SetSession(n->session.get(), true, n->player);
            n->binding = DispatchBinding{n->delivery.get(), n->session.get(), &n->env, &n->ops};
        }
        net::InstallSyncHooks();
        EnterHost();
    }
    ~Net() {
        net::SetSenderPauseObserver(nullptr);
        net::SetSyncPauseObserver(nullptr);
        net::StopTransferThreads();
        net::FreeSyncTables();
        for (size_t i = 1; i < nodes_.size(); ++i)
            On(i, [] {
                FreePieceLists();
                PieceArray.reset();
            });
        FreePieceLists();
        PieceArray.reset();
        SetDispatchBinding(DispatchBinding{});
        SetModelEnvironment(nullptr);
        net::PieceStateTable.Free();
        dtest::ResetGlobals();
    }

    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    Node& operator[](size_t i) { return *nodes_[i]; }
    size_t size() const { return nodes_.size(); }
    dplay::FakeNetwork& network() { return net_; }

    // Runs f with machine i's binding, player and (for a machine other than the host) model in
    // place; the host's come back afterwards.
    template <class F> void On(size_t i, F&& f) {
        if (i == 0) {
            EnterHost();
            f();
            return;
        }
        win::NamedLockGuard lock(win::PieceMutex());
        Node& n = *nodes_[i];
        Swap(n);
        net::SetMarkPieceDirtyHook(nullptr);
        net::SetPieceRecordDirtyHook(nullptr);
        SetDispatchBinding(n.binding);
        net::LocalPlayerId = n.player;
        f();
        Swap(n);
        net::InstallSyncHooks();
        EnterHost();
    }

    // Every machine cuts the same grid and plays.
    void StartPuzzle(int32_t rows, int32_t cols) {
        shell::gPuzzleState.columns = uint32_t(cols);
        shell::gPuzzleState.rows = uint32_t(rows);
        for (size_t i = 0; i < size(); ++i)
            On(i, [&] {
                dtest::MakeGridPuzzle(rows, cols);
                net::BuildPieceStateTable(0);
                net::LocalPlayerData.phase = net::kPhasePlaying;
            });
    }

    // Each machine with a delivery takes what arrived, dispatches it and resends.
    void PumpOnce() {
        net_.NotifyDue();
        for (size_t i = 0; i < size(); ++i) {
            if (nodes_[i]->raw) continue;
            On(i, [&] {
                Node& n = *nodes_[i];
                n.delivery->DrainSession(dplay::DPRECEIVE_ALL, 0, {});
                net::DispatchIncomingMessages(0);
                n.delivery->ResendGuaranteedMessages();
            });
        }
    }

    // Pumps until done() holds; false when it never did (a bound against hanging, not a timing).
    template <class P> bool PumpUntil(P done, int passes = 30000) {
        for (int k = 0; k < passes; ++k) {
            PumpOnce();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // What reached a raw machine so far (system messages left out).
    std::vector<Received> Take(size_t i) {
        std::vector<Received> out;
        std::vector<uint8_t> buffer(4096);
        for (;;) {
            net_.NotifyDue();
            Received r;
            uint32_t size = uint32_t(buffer.size());
            if (dplay::Failed(
                    nodes_[i]->session->Receive(r.from, r.to, dplay::DPRECEIVE_ALL, buffer.data(), size)))
                break;
            if (r.from == dplay::DPID_SYSMSG) continue;
            r.data.assign(buffer.begin(), buffer.begin() + size);
            out.push_back(std::move(r));
        }
        return out;
    }

    // Collects what reaches raw machine i until done(all so far) holds, pumping the others.
    template <class P> std::vector<Received> CollectUntil(size_t i, P done, int passes = 30000) {
        std::vector<Received> all;
        for (int k = 0; k < passes; ++k) {
            PumpOnce();
            for (Received& r : Take(i))
                all.push_back(std::move(r));
            if (done(all)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return all;
    }

    // Sends from a raw machine's player.
    void SendRaw(size_t i, uint32_t to, const net::Bytes& m, bool guaranteed = false) {
        nodes_[i]->session->Send(nodes_[i]->player, to, guaranteed ? dplay::DPSEND_GUARANTEED : 0, m.data(),
                                 uint32_t(m.size()));
    }

  private:
    void EnterHost() {
        SetDispatchBinding(nodes_[0]->binding);
        net::LocalPlayerId = nodes_[0]->player;
    }
    void Swap(Node& n) {
        std::swap(PieceArray, n.array);
        PieceList** globals[7] = {&TableList,         &SolvedList,        &NetworkPieceList,
                                  &SortingBoxList[0], &SortingBoxList[1], &SortingBoxList[2],
                                  &SortingBoxList[3]};
        for (int k = 0; k < 7; ++k)
            std::swap(*globals[k], n.lists[k]);
        std::swap(net::PieceStateTable, *n.table);
        std::swap(net::LocalPlayerData, n.data);
    }

    dplay::FakeNetwork net_;
    dtest::AreaEnvironment area_;
    net::SlotTableDirectory directory_;
    std::vector<std::unique_ptr<Node>> nodes_;
};

// A folder of its own for a test, made the install folder while it lives.
class TempInstallFolder {
  public:
    TempInstallFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("quilfen_transfer_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        shell::SetInstallFolder(path_.string());
    }
    ~TempInstallFolder() {
        shell::ResetInstallFolder();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
    static inline int counter_ = 0;
};

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 7) {
    std::vector<uint8_t> b(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = uint8_t(x >> 16);
    }
    return b;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void SetPicturePath(const std::string& path) {
    std::memset(shell::gPuzzleState.picturePath, 0, sizeof shell::gPuzzleState.picturePath);
    std::memcpy(shell::gPuzzleState.picturePath, path.data(),
                std::min(path.size(), sizeof shell::gPuzzleState.picturePath - 1));
}

// Waits (without pumping) until done() holds; false when it never did.
template <class P> bool Eventually(P done, int passes = 10000) {
    for (int k = 0; k < passes; ++k) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A session window that only records what it was told.
class RecordingWindow : public net::SessionWindow {
  public:
    void PostCommand(uint32_t id) override {
        std::lock_guard lock(mutex);
        commands.push_back(id);
    }
    void AddReceived(uint32_t count) override { received += count; }
    std::vector<uint32_t> Commands() {
        std::lock_guard lock(mutex);
        return commands;
    }
    bool Got(uint32_t id) {
        auto c = Commands();
        return std::find(c.begin(), c.end(), id) != c.end();
    }
    std::atomic<uint32_t> received{0};

  private:
    std::mutex mutex;
    std::vector<uint32_t> commands;
};

class RegisteredWindow {
  public:
    explicit RegisteredWindow(net::SessionWindowKind kind) : kind_(kind) {
        net::RegisterSessionWindow(kind, &w);
    }
    ~RegisteredWindow() { net::RegisterSessionWindow(kind_, nullptr); }
    RecordingWindow w;

  private:
    net::SessionWindowKind kind_;
};

} // namespace ttest
