// What every network player publishes about himself: 16 bytes that other machines read, so the
// layout is fixed. Publishing goes through PlayerDataPublisher, which the network layer provides.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/win/types.h"

namespace net {

constexpr size_t kPlayerDataSize = 16;
constexpr uint32_t kServerPlayerId = 1; // the host's arbiter; never has a slot

// NetPhase: the phase field of PlayerData.
enum NetPhase : uint32_t {
    kPhaseNone = 0,
    kPhaseJoined = 1,   // the session is open, the host's data not yet fetched
    kPhaseWaiting = 2,  // in "Waiting to Start" with the picture
    kPhaseBuilding = 3, // building the puzzle, waiting for the others to be ready
    kPhasePlaying = 4,
    kPhaseSynchronising = 5, // joined a running game; piece positions being brought up to date
    kPhaseDownloading = 6,   // downloading the picture
};

struct PlayerData {
    uint32_t ready = 0;        // 1 once the player is ready
    uint32_t piecesPlaced = 0; // pieces this player laid at home
    uint32_t phase = 0;        // NetPhase
    uint32_t elapsedMs = 0;    // from the start of the game to this player's latest placement

    friend bool operator==(const PlayerData&, const PlayerData&) = default;
};

using PlayerDataImage = std::array<uint8_t, kPlayerDataSize>;
constexpr size_t kPlayerDataReadyOffset = 0;
constexpr size_t kPlayerDataPlacedOffset = 4;
constexpr size_t kPlayerDataPhaseOffset = 8;
constexpr size_t kPlayerDataElapsedOffset = 12;
static_assert(kPlayerDataElapsedOffset + 4 == kPlayerDataSize);

PlayerDataImage SerializePlayerData(const PlayerData& data);
// Another machine's data: exactly 16 bytes or refused (false, out unchanged).
bool DeserializePlayerData(std::span<const uint8_t> in, PlayerData& out);

// The local player's copy, and the server player's (zero but for its phase).
extern PlayerData LocalPlayerData;
extern PlayerData ServerPlayerData;

// Sets a player's published data, delivered guaranteed (SetPlayerData with DPSET_GUARANTEED).
class PlayerDataPublisher {
  public:
    virtual ~PlayerDataPublisher() = default;
    virtual bool SetPlayerData(uint32_t dpid, std::span<const uint8_t, kPlayerDataSize> data) = 0;
};

// The publisher while a DirectPlay object exists; null otherwise (the default).
void SetPlayerDataPublisher(PlayerDataPublisher* publisher);
PlayerDataPublisher* CurrentPlayerDataPublisher();

// Publishes LocalPlayerData as LocalPlayerId's data; call after every change of the local copy.
// FALSE when there is no publisher or it failed.
win::BOOL PublishPlayerData();
// Publishes ServerPlayerData as the server player's (DPID 1) data.
win::BOOL PublishServerPlayerData();

} // namespace net
