// Lobby launches: a launcher (tools/lobbylaunch) writes the connection settings into a pipe and
// starts the game with the pipe's read end as a descriptor named by QUILFEN_LOBBY_FD; the game
// reads them once through OpenLaunchingLobby (directplay.h). The byte form is this layer's own:
//   u32 magic "QLBY", u32 version 1, u32 flags, 80-byte session description (its name apart),
//   u8 length + session name, u8 length + player name, u32 length + connection address.
// Everything is checked as outside input; anything left over is refused.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/dplay/directplay.h"

namespace dplay {

constexpr const char* kLobbyFdVariable = "QUILFEN_LOBBY_FD";
constexpr uint32_t kLobbySettingsMagic = 0x59424C51; // "QLBY"
constexpr size_t kMaxLobbySettingsBytes = 16384;
constexpr size_t kMaxLobbyAddressBytes = 2112;

// Checks settings for what a lobby may hand over: one of create or join, names of at most 255
// bytes without NUL (the player's not empty), an address that decodes and names a provider.
bool ValidLobbySettings(const LobbySettings& settings);
std::vector<uint8_t> EncodeLobbySettings(const LobbySettings& settings);
std::optional<LobbySettings> DecodeLobbySettings(std::span<const uint8_t> bytes);

// Reads the settings from a descriptor to its end (at most kMaxLobbySettingsBytes) and closes it.
std::optional<LobbySettings> ReadLobbySettings(int fd);

// A lobby over the given settings; Connect makes its object with CreateDirectPlay. A join looks
// for the named session for up to joinSearchMs.
std::unique_ptr<Lobby> MakeLobby(LobbySettings settings, uint32_t joinSearchMs = 5000);

// For tests: forgets what the first OpenLaunchingLobby read, so that the next call reads again.
void ForgetLaunchingLobby();

} // namespace dplay
