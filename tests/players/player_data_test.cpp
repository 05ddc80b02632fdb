/*
 * Checks the 16-byte form in which player data travels and the path by which it is published. A
 * fake publisher stands at the end of that path and keeps what it is given, so the tests can
 * compare the id and bytes of each call. The publisher is a shared pointer-like setting, and a
 * test that installs a local one must remove it before returning.
 */
#include <vector>

#include "fixture.h"

using namespace net;

namespace {

struct Published {
    uint32_t dpid;
    std::vector<uint8_t> data;
};

class FakePublisher : public PlayerDataPublisher {
  public:
    bool SetPlayerData(uint32_t dpid, std::span<const uint8_t, kPlayerDataSize> data) override {
        // The span only views the caller's bytes, so they are copied to be compared after the call
        // has returned.
        calls.push_back({dpid, std::vector<uint8_t>(data.begin(), data.end())});
        return succeed;
    }
    std::vector<Published> calls;
    // Sets the answer only; a failing call is recorded all the same.
    bool succeed = true;
};

} // namespace

TEST_F(PlayersTest, PlayerDataImage) {
    PlayerData d{1, 0x01020304, kPhaseSynchronising, 0xA1B2C3D4};
    PlayerDataImage image = SerializePlayerData(d);
    // Four 32-bit fields, each with its low byte first: 0x01020304 becomes 4, 3, 2, 1, and the
    // phase becomes 5, 0, 0, 0.
    EXPECT_EQ(image, (PlayerDataImage{1, 0, 0, 0, 4, 3, 2, 1, 5, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1}));
    PlayerData back;
    ASSERT_TRUE(DeserializePlayerData(image, back));
    EXPECT_EQ(back, d);
}

TEST_F(PlayersTest, OtherPlayersDataOfAnotherSizeIsRefused) {
    PlayerData out{7, 7, 7, 7};
    std::vector<uint8_t> shortData(15, 0), longData(17, 0), empty;
    EXPECT_FALSE(DeserializePlayerData(shortData, out));
    EXPECT_FALSE(DeserializePlayerData(longData, out));
    EXPECT_FALSE(DeserializePlayerData(empty, out));
    // A refused image leaves the output untouched, so the caller keeps the earlier values.
    EXPECT_EQ(out, (PlayerData{7, 7, 7, 7}));
}

TEST_F(PlayersTest, PublishingNeedsAPublisher) {
    LocalPlayerData.phase = kPhaseJoined;
    EXPECT_EQ(PublishPlayerData(), FALSE);

    FakePublisher fake;
    SetPlayerDataPublisher(&fake);
    LocalPlayerId = 0x4242;
    LocalPlayerData = {1, 12, kPhasePlaying, 90000};
    EXPECT_EQ(PublishPlayerData(), TRUE);
    ServerPlayerData.phase = kPhasePlaying;
    EXPECT_EQ(PublishServerPlayerData(), TRUE);
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].dpid, 0x4242u);
    PlayerDataImage local = SerializePlayerData(LocalPlayerData);
    EXPECT_EQ(fake.calls[0].data, std::vector<uint8_t>(local.begin(), local.end()));
    EXPECT_EQ(fake.calls[1].dpid, kServerPlayerId);
    // Only the phase was set, so its value 4 appears at offset 8 and all other bytes stay zero.
    EXPECT_EQ(fake.calls[1].data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}));

    // The publisher's failure must reach the caller.
    fake.succeed = false;
    EXPECT_EQ(PublishPlayerData(), FALSE);
    SetPlayerDataPublisher(nullptr);
}
