// A network session on a fake LAN with this process as one machine (its DirectPlay object, slot
// table, delivery and published data in the process's own globals) and the other players as
// DirectPlay objects of their own, which the tests drive and read. Headless windows; message
// boxes recorded and answered by a script.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/DeliveryFunctions.h"
#include "net/NetMessageType.h"
#include "net/NetMessages.h"
#include "net/SessionPlayerDataPublisher.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/NetSession.h"
#include "net/session/SessionWindows.h"
#include "platform/dplay/fake_directplay.h"
#include "platform/win/dialog.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace wtest {

// The memory screen and the play area both take this size, so layout checks can use it for either.
constexpr int kScreenW = 800, kScreenH = 600;

// What a machine took out of its session.
struct Received {
    uint32_t from = 0;
    uint32_t to = 0;
    std::vector<uint8_t> data;
    // The type is the first two bytes, low byte first: 0x05 0x01 reads as 0x0105. Data shorter
    // than 4 bytes has no full header and gives 0.
    uint16_t Type() const { return data.size() >= 4 ? uint16_t(data[0] | (data[1] << 8)) : 0; }
};

// Another machine of the session with one player.
struct Machine {
    std::unique_ptr<dplay::FakeDirectPlay> dp;
    uint32_t player = 0;

    // Everything waiting for this machine's players, system messages left out.
    std::vector<Received> Take() {
        // Receiving removes a message from the queue, so a second call returns just what came
        // since. The loop ends at the first Receive that fails, as it does when nothing is
        // waiting.
        std::vector<Received> out;
        for (;;) {
            Received r;
            r.data.resize(4096);
            // size goes in as the room in the buffer and comes back as the message's length, to
            // which the data is then cut.
            uint32_t size = 4096;
            if (dplay::Failed(dp->Receive(r.from, r.to, dplay::DPRECEIVE_ALL, r.data.data(), size))) break;
            r.data.resize(size);
            // System messages are taken off the queue like the rest but not returned, so tests
            // count the players' messages alone.
            if (r.from != dplay::DPID_SYSMSG) out.push_back(std::move(r));
        }
        return out;
    }
    // Replaces the player's data in the session. It sends no refresh itself, so a window showing
    // the old data needs one of its own.
    void Publish(const net::PlayerData& data) {
        const net::PlayerDataImage image = net::SerializePlayerData(data);
        ASSERT_EQ(dp->SetPlayerData(player, image.data(), uint32_t(image.size()), dplay::DPSET_GUARANTEED),
                  dplay::DP_OK);
    }
};

inline int CountType(const std::vector<Received>& all, uint16_t type) {
    int n = 0;
    for (const Received& r : all)
        if (r.Type() == type) ++n;
    return n;
}

// Sets up one process-wide session per test. A test calls HostSession or JoinSession first, as
// both set instance_ and mine_, which Join, Published and the session flag helpers rely on; Join
// can then be called for further machines.
class WaitSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window system is given a bare pointer to the screen, so the screen is made first
        // and, in TearDown, released after the shutdown.
        screen_ = std::make_unique<win::MemoryScreen>(kScreenW, kScreenH);
        win::InitWindowSystem(screen_.get());
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::SetNativeUi(nullptr);
        shell::gPlayArea = shell::PlayArea{kScreenW, kScreenH};
        shell::gPuzzleState = shell::PuzzleState{};
        // The net state lives in globals, so it is cleared before the test as well as after it,
        // whatever ran earlier in the process.
        ResetNetState();
    }
    void TearDown() override {
        // A script may refer to locals of the test body, which has returned by now, so both are
        // dropped before anything else is taken down.
        win::GetHeadlessUi().dialogScript = nullptr;
        win::GetHeadlessUi().messageBoxScript = nullptr;
        ResetNetState();
        others_.clear();
        win::ShutdownWindowSystem();
        win::ResetQuit();
        screen_.reset();
    }
    void ResetNetState() {
        // Taken apart from the outside in: the global pointer to the publisher is cleared before
        // the publisher is freed, and the publisher goes before the DirectPlay object it was built
        // on. mine_ does not own that object and is nulled once it has been released.
        net::SetPlayerDataPublisher(nullptr);
        publisher_.reset();
        net::ReleaseDirectPlayObject();
        mine_ = nullptr;
        net::SessionOpen = 0;
        net::LocalPlayerId = 0;
        net::LocalPlayerData = {};
        net::ServerPlayerData = {};
        net::PlayerName = "Player";
        net::ClearPlayerSlots();
        net::ClearQueue(net::kIncomingQueue);
        net::ClearQueue(net::kOutgoingQueue);
        net::PlayerListGate.Set();
    }

    // This machine hosts a session of the game type: the server player and its own player in
    // slot 0.
    void HostSession(const std::string& myName, uint32_t gameType) {
        auto dp = lan_->NewDirectPlay();
        ASSERT_EQ(dp->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
        dplay::SessionDesc2 desc;
        desc.flags = dplay::DPSESSION_MIGRATEHOST;
        desc.guidApplication = net::NetApplicationGuid;
        desc.sessionName = "Table";
        desc.maxPlayers = 16;
        ASSERT_EQ(dp->Open(desc, dplay::DPOPEN_CREATE), dplay::DP_OK);
        dplay::DPID server = 0, me = 0;
        ASSERT_EQ(dp->CreatePlayer("OstrelQuilfenServerPlayer", {}, nullptr, 0, dplay::DPPLAYER_SERVERPLAYER,
                                   server),
                  dplay::DP_OK);
        // The player starts with an all-zero data image; real values appear once the test
        // publishes some.
        const net::PlayerDataImage zero{};
        ASSERT_EQ(dp->CreatePlayer(myName, {}, zero.data(), uint32_t(zero.size()), 0, me), dplay::DP_OK);
        dplay::SessionDesc2 open;
        // The session's instance id is read back after opening because machines that join later
        // find the session by it.
        ASSERT_EQ(dp->GetSessionDesc2(open), dplay::DP_OK);
        instance_ = open.guidInstance;
        // Hands the DirectPlay object over to the net globals; dp is empty from here on, and later
        // access goes through mine_.
        Adopt(std::move(dp), me, myName);
        net::OccupySlot(0, me);
        shell::gPuzzleState.netOptions.gameType = gameType;
    }

    // Another machine hosts (its player in slot 0); this machine joins as the second player.
    void JoinSession(const std::string& hostName, const std::string& myName, uint32_t gameType,
                     const net::PlayerData& hostData = {}) {
        Machine host;
        host.dp = lan_->NewDirectPlay();
        ASSERT_EQ(host.dp->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
        dplay::SessionDesc2 desc;
        desc.flags = dplay::DPSESSION_MIGRATEHOST;
        desc.guidApplication = net::NetApplicationGuid;
        desc.sessionName = "Table";
        desc.maxPlayers = 16;
        ASSERT_EQ(host.dp->Open(desc, dplay::DPOPEN_CREATE), dplay::DP_OK);
        dplay::DPID server = 0;
        ASSERT_EQ(host.dp->CreatePlayer("OstrelQuilfenServerPlayer", {}, nullptr, 0,
                                        dplay::DPPLAYER_SERVERPLAYER, server),
                  dplay::DP_OK);
        const net::PlayerDataImage hd = net::SerializePlayerData(hostData);
        ASSERT_EQ(host.dp->CreatePlayer(hostName, {}, hd.data(), uint32_t(hd.size()), 0, host.player),
                  dplay::DP_OK);
        dplay::SessionDesc2 open;
        ASSERT_EQ(host.dp->GetSessionDesc2(open), dplay::DP_OK);
        instance_ = open.guidInstance;
        net::OccupySlot(0, host.player);
        // Storing the host keeps its DirectPlay object alive for the rest of the test; left in the
        // local variable, it would be destroyed on return.
        others_.push_back(std::move(host));

        auto dp = lan_->NewDirectPlay();
        ASSERT_EQ(dp->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
        dplay::SessionDesc2 join;
        join.guidInstance = instance_;
        ASSERT_EQ(dp->Open(join, dplay::DPOPEN_JOIN), dplay::DP_OK);
        const net::PlayerDataImage zero{};
        dplay::DPID me = 0;
        ASSERT_EQ(dp->CreatePlayer(myName, {}, zero.data(), uint32_t(zero.size()), 0, me), dplay::DP_OK);
        Adopt(std::move(dp), me, myName);
        net::OccupySlot(1, me);
        shell::gPuzzleState.netOptions.gameType = gameType;
    }

    // Another machine joins with one player and its published data; it takes the first free slot.
    Machine& Join(const std::string& name, const net::PlayerData& data = {}) {
        Machine m;
        m.dp = lan_->NewDirectPlay();
        EXPECT_EQ(m.dp->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
        dplay::SessionDesc2 join;
        join.guidInstance = instance_;
        EXPECT_EQ(m.dp->Open(join, dplay::DPOPEN_JOIN), dplay::DP_OK);
        const net::PlayerDataImage image = net::SerializePlayerData(data);
        EXPECT_EQ(m.dp->CreatePlayer(name, {}, image.data(), uint32_t(image.size()), 0, m.player),
                  dplay::DP_OK);
        // The result is the slot taken; a negative one means that no slot was free.
        EXPECT_GE(net::AddPlayerToFreeSlot(m.player), 0);
        others_.push_back(std::move(m));
        return others_.back();
    }

    // A player's data as the other machines read it.
    net::PlayerData Published(uint32_t dpid) {
        std::vector<uint8_t> bytes;
        net::PlayerData data;
        EXPECT_EQ(mine_->GetPlayerData(dpid, bytes), dplay::DP_OK);
        EXPECT_TRUE(net::DeserializePlayerData(bytes, data));
        return data;
    }
    // The description is read, changed and written back whole, so the fields other than the flags
    // keep their values.
    void SetSessionFlags(uint32_t flags) {
        dplay::SessionDesc desc;
        ASSERT_EQ(mine_->GetSessionDesc(desc), dplay::DP_OK);
        desc.flags = flags;
        ASSERT_EQ(mine_->SetSessionDesc(desc), dplay::DP_OK);
    }
    uint32_t SessionFlags() {
        dplay::SessionDesc desc;
        EXPECT_EQ(mine_->GetSessionDesc(desc), dplay::DP_OK);
        return desc.flags;
    }

    static std::vector<std::string> Items(const win::Dialog& dlg, int listId) {
        std::vector<std::string> items;
        for (int i = 0; i < dlg.GetCount(listId); ++i)
            items.push_back(dlg.GetLBText(listId, i));
        return items;
    }
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& m : win::GetHeadlessUi().messageBoxes)
            texts.push_back(m.text);
        return texts;
    }
    // The user's click on a control (as the toolkit reports it).
    static void Click(win::Dialog& dlg, int id, win::UINT code = win::BN_CLICKED) {
        dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(id, int(code)), 0);
    }

    std::shared_ptr<dplay::FakeLan> lan_ = std::make_shared<dplay::FakeLan>();
    // A deque and not a vector, because tests hold references to its machines while more are
    // added.
    std::deque<Machine> others_;
    dplay::FakeDirectPlay* mine_ = nullptr;
    dplay::Guid instance_;

  private:
    // The raw pointer is taken before the move, which empties dp. The publisher is built on that
    // same object and made the current one, so that publishing the local data reaches the session.
    void Adopt(std::unique_ptr<dplay::FakeDirectPlay> dp, uint32_t me, const std::string& name) {
        mine_ = dp.get();
        net::AdoptDirectPlayObject(std::move(dp));
        publisher_ = std::make_unique<net::SessionPlayerDataPublisher>(*mine_);
        net::SetPlayerDataPublisher(publisher_.get());
        net::LocalPlayerId = me;
        net::SessionOpen = 1;
        net::PlayerName = name;
    }

    std::unique_ptr<win::MemoryScreen> screen_;
    std::unique_ptr<net::SessionPlayerDataPublisher> publisher_;
};

} // namespace wtest
