// The game's one DirectPlay object and the session globals that the connection, join, waiting,
// transfer and start-of-game code share: the chosen connection, the sessions found, the player's
// name, the events the receive threads wait on, and whether this machine holds the picture.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/players/PlayerSlots.h"
#include "platform/dplay/directplay.h"

namespace net {

// {4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03}: every session the game creates carries it and the
// session search lists only sessions that carry it.
extern const dplay::Guid NetApplicationGuid;

// The DirectPlay object (null while none exists). Adopting one also makes it the session that
// delivery sends on (SetDirectPlayObject); releasing it takes DPMutex, so that no receive thread
// is inside a call of the object while it goes.
dplay::DirectPlay* TheDirectPlay();
void AdoptDirectPlayObject(std::unique_ptr<dplay::DirectPlay> object);
void ReleaseDirectPlayObject();

// Set by the Connection dialog once the chosen connection is initialised.
extern std::atomic<uint32_t> ConnectionReady;
// The chosen connection's address, as handed to InitializeConnection (at most 2112 bytes kept).
constexpr size_t kConnectionAddressBytes = 2112;
extern std::vector<uint8_t> ConnectionAddress;

// The sessions listed by the Join dialog, in list order (at most 256).
constexpr uint32_t kSessionTableEntries = 256;
extern std::vector<dplay::SessionDesc2> SessionTable;
extern uint32_t SessionCount;

// The player's name (preferences, or the name a lobby hands over). GUI thread.
extern std::string PlayerName;

// Set by DirectPlay whenever something arrives for the local player and for the server player.
extern ManualResetEvent LocalPlayerEvent;
extern ManualResetEvent ServerPlayerEvent;

// 1 once this machine holds the session's picture (the host at once, a guest after the download).
extern std::atomic<uint32_t> PicturePresent;

} // namespace net
