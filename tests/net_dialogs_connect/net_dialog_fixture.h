// Headless windows, a fake LAN for DirectPlay objects and clean session globals for each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/NetSession.h"
#include "platform/dplay/fake_directplay.h"
#include "platform/win/dialog.h"
#include "tests/support/headless_dialog_support.h"

class NetDialogTest : public headlesstest::HeadlessDialogTest {
  protected:
    void SetUp() override {
        HeadlessDialogTest::SetUp();
        ResetNetState();
    }
    void TearDown() override {
        ResetNetState();
        dplay::SetDirectPlayFactory({});
        HeadlessDialogTest::TearDown();
    }
    static void ResetNetState() {
        net::SetPlayerDataPublisher(nullptr);
        net::ReleaseDirectPlayObject();
        net::SessionOpen = 0;
        net::ConnectionReady = 0;
        net::ConnectionAddress.clear();
        net::SessionTable.clear();
        net::SessionCount = 0;
        net::PlayerName = "Player";
        net::LocalPlayerId = 0;
        net::LocalPlayerData = {};
        net::ClearPlayerSlots();
        net::LocalPlayerEvent.Reset();
        net::PlayerListGate.Set();
    }

    // The texts of every message box shown so far.
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& m : win::GetHeadlessUi().messageBoxes)
            texts.push_back(m.text);
        return texts;
    }
    static void Command(win::Dialog& dlg, int id, win::UINT code = win::BN_CLICKED) {
        dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(id, int(code)), 0);
    }
    // Cancels a dialog that is still open once the script is done (an ended one is gone by then).
    static void CancelIfStillOpen(win::Dialog& dlg) {
        dlg.PostMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED), 0);
    }
    // The user picks a radio button: it becomes checked, then the dialog hears of the click.
    static void ClickRadio(win::Dialog& dlg, int first, int last, int id) {
        dlg.CheckRadioButton(first, last, id);
        Command(dlg, id);
    }
    static void Select(win::Dialog& dlg, int listId, int index) {
        dlg.SetCurSel(listId, index);
        Command(dlg, listId, win::LBN_SELCHANGE);
    }
    static std::vector<std::string> Items(const win::Dialog& dlg, int listId) {
        std::vector<std::string> items;
        for (int i = 0; i < dlg.GetCount(listId); ++i)
            items.push_back(dlg.GetLBText(listId, i));
        return items;
    }

    // A session hosted on the LAN by an object of its own: the server player and one player.
    struct HostedSession {
        std::unique_ptr<dplay::FakeDirectPlay> dp;
        dplay::Guid instance;
        dplay::DPID player = 0;
    };
    HostedSession Host(const std::string& name, uint32_t maxPlayers = 5, uint32_t gameType = 0,
                       uint32_t options = 0, const std::string& playerName = "Hostess") {
        HostedSession h;
        h.dp = lan_->NewDirectPlay();
        EXPECT_EQ(h.dp->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
        dplay::SessionDesc2 desc;
        desc.flags = dplay::DPSESSION_MIGRATEHOST | dplay::DPSESSION_KEEPALIVE;
        desc.guidApplication = net::NetApplicationGuid;
        desc.sessionName = name;
        desc.maxPlayers = maxPlayers;
        desc.user[0] = gameType;
        desc.user[2] = options;
        EXPECT_EQ(h.dp->Open(desc, dplay::DPOPEN_CREATE), dplay::DP_OK);
        dplay::DPID server = 0;
        const net::PlayerDataImage zero{};
        EXPECT_EQ(h.dp->CreatePlayer("OstrelQuilfenServerPlayer", {}, zero.data(), 0,
                                     dplay::DPPLAYER_SERVERPLAYER, server),
                  dplay::DP_OK);
        EXPECT_EQ(server, dplay::DPID_SERVERPLAYER);
        EXPECT_EQ(h.dp->CreatePlayer(playerName, {}, zero.data(), uint32_t(zero.size()), 0, h.player),
                  dplay::DP_OK);
        dplay::SessionDesc2 open;
        EXPECT_EQ(h.dp->GetSessionDesc2(open), dplay::DP_OK);
        h.instance = open.guidInstance;
        return h;
    }
    // Makes this machine's DirectPlay object, its connection initialised, as the Connection dialog
    // would leave it.
    void AdoptInitialisedObject() {
        auto dp = lan_->NewDirectPlay();
        ASSERT_EQ(dp->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
        net::AdoptDirectPlayObject(std::move(dp));
    }

    std::shared_ptr<dplay::FakeLan> lan_ = std::make_shared<dplay::FakeLan>();
};
