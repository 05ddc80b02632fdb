// The process's one delivery, bound to the game's slot table and session flags (SessionOpen,
// LocalPlayerId), and its operations under the names the rest of the game calls.
#pragma once
#include <cstdint>
#include <functional>

#include "net/NetDelivery.h"

namespace net {

NetDelivery& TheNetDelivery();

// The DirectPlay object (null while there is none).
void SetDirectPlayObject(dplay::Session* session);
dplay::Session* DirectPlayObject();

// Set once the view exists: posting and sending ID_INCOMING_MESSAGES, and the piece count.
void SetDeliveryHooks(std::function<void()> postIncoming, std::function<void()> dispatchNow,
                      std::function<uint32_t()> pieceCount);

MessageQueue& IncomingQueue();
MessageQueue& OutgoingQueue();

win::BOOL SendNetMessage(uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size);
win::BOOL SendBareMessage(uint32_t from, uint32_t to, uint32_t type);
win::BOOL SendAndWait(uint32_t to, uint32_t flags, const void* data, uint32_t size, uint32_t awaitedType,
                      bool retry);
win::BOOL RequestAndWait(uint32_t to, uint32_t type, uint32_t awaitedType, bool retry);
win::BOOL WaitForNetMessage(uint32_t type, uint32_t timeoutMs);
std::vector<uint8_t> AwaitedMessageCopy();
win::BOOL EnqueueMessage(int queue, uint32_t from, uint32_t to, uint32_t size, const void* data);
void FreeQueueEntry(int queue, int index);
void ClearQueue(int queue);
void CloseQueue(int queue);
void ResendGuaranteedMessages();
void OnGuaranteedAck(uint32_t sequence, uint32_t from);
void AckAllForPlayer(uint32_t dpid);

} // namespace net
