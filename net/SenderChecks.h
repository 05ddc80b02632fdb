// Who may send what. The hub stamps every message with its true sender; these checks decide
// whether that sender and addressee make sense for the type, so that a player cannot pass
// himself off as the host's arbiter, nor have a request served that was not sent to it.
#pragma once
#include <cstdint>

#include "net/players/PlayerData.h" // kServerPlayerId

namespace net {

constexpr uint32_t kAllPlayersId = 0; // as an addressee: every player

// Requests that only the server player answers: the session data, picture blocks, the
// synchronisation, pick-ups, turns and selections.
bool IsRequestToServer(uint32_t type);

// Types that only the host sends: replies to the session requests, the start of the game, the
// synchronisation, grants and refusals, and the host's announcements. IMAGEBLOCK and
// FINISHEDSENDINGIMAGE also come from the host's own player (the whole-picture transfer).
bool IsHostOnlyType(uint32_t type);

// True when a message of the type from `from` to `to` may be acted on. Requests must be
// addressed to the server player; host-only types must come from it (or from hostPlayer, the
// host's own player, for the picture transfer; pass 0 when it is not known). The piece
// operations that players send to the server player and the server player relays to all are
// requests when addressed to DPID 1 and announcements (accepted from DPID 1 only) otherwise.
bool IsAcceptableSender(uint32_t type, uint32_t from, uint32_t to, uint32_t hostPlayer);

} // namespace net
