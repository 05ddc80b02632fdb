// The one place where a received message takes effect, on every machine and in both roles: as
// the server player it answers requests, checks operations and relays them; as a player it
// applies what the host announced. Every message is checked before it is acted on: its layout
// against the current puzzle, its sender and addressee for its type, the player it names
// against its sender, and the host's rules (holders, session options) for what it relays.
#pragma once
#include <cstdint>

#include "net/MessageQueue.h"
#include "net/NetMessages.h"

namespace net {

// Handles the incoming queue once: every entry (serverOnly = 0) or only those addressed to the
// server player (serverOnly != 0), oldest first; every handled entry is freed.
void DispatchIncomingMessages(uint32_t serverOnly);

// Handles one message (its copy taken from the queue). Answers whether it was acted on: false
// for anything refused (malformed, wrong sender, forged player, outside the puzzle, refused by
// the host's rules, dropped by the phase gate).
bool DispatchMessage(const QueuedMessage& message);

// Applies the records of a SYNCDATA to the local lists and holders.
void ApplySyncData(const SyncDataMessage& m);

// The piece operations: acted on only without a session or while playing.
bool IsPieceOperationType(uint32_t type);

} // namespace net
