#pragma once
#include <gtest/gtest.h>

#include "net/players/PieceHolders.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"

// Every test starts with no session, empty slots, no piece-state table and nothing published.
class PlayersTest : public ::testing::Test {
  protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        net::SessionOpen = 0;
        net::LocalPlayerId = 0;
        net::ClearPlayerSlots();
        net::PieceStateTable.Free();
        net::SetMarkPieceDirtyHook(nullptr);
        net::SetPlayerDataPublisher(nullptr);
        net::LocalPlayerData = {};
        net::ServerPlayerData = {};
        net::PlayerListGate.Set();
    }
    // A session with these players in slots 0, 1, ...
    static void Session(std::initializer_list<uint32_t> dpids) {
        net::SessionOpen = 1;
        int slot = 0;
        for (uint32_t id : dpids)
            net::OccupySlot(slot++, id);
    }
};
