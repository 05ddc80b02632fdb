// The dispatcher's handlers of the piece operations (moves, drops, turns, sorting-box traffic,
// pick-ups, selections, arrange and solve), with the host's checks of what it relays.
#pragma once
#include <cstdint>

#include "net/MessageQueue.h"
#include "net/NetMessages.h"

namespace net {

// type is the message's type, data its bytes with the sequence bits off (already validated
// against the puzzle and the sender checks). Answers whether it was acted on.
bool DispatchPieceMessage(uint16_t type, const QueuedMessage& q, ByteView data);

} // namespace net
