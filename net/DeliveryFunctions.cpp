/*
 * Free functions forward to one process-wide NetDelivery, which is built on first use. It starts
 * with empty posting, dispatching and piece-count hooks, and SetDeliveryHooks supplies them later.
 * The session pointer is both stored here for DirectPlayObject and handed to the delivery, so a
 * change must go through SetDirectPlayObject to keep the two in step.
 */
#include "net/DeliveryFunctions.h"

#include <atomic>

#include "net/SlotTableDirectory.h"
#include "net/players/PlayerSlots.h"

namespace net {
namespace {

// Atomic so that DirectPlayObject can read it without a lock while another thread replaces the
// session; the object is not owned here.
std::atomic<dplay::Session*> g_directPlay{nullptr};

DeliveryHooks GlobalHooks(std::function<void()> postIncoming, std::function<void()> dispatchNow,
                          std::function<uint32_t()> pieceCount) {
    DeliveryHooks h;
    h.postIncoming = std::move(postIncoming);
    h.dispatchNow = std::move(dispatchNow);
    h.pieceCount = std::move(pieceCount);
    // This reader and the next load the globals at every call, so hooks installed before a session
    // opens still see later changes.
    h.sessionOpen = [] { return net::SessionOpen.load() != 0; };
    h.localPlayerId = [] { return net::LocalPlayerId.load(); };
    return h;
}

} // namespace

NetDelivery& TheNetDelivery() {
    // The delivery is constructed from it, and function statics are destroyed in reverse order, so
    // the directory outlives the delivery.
    static SlotTableDirectory directory;
    static NetDelivery delivery(directory, GlobalHooks({}, {}, {}));
    return delivery;
}

void SetDirectPlayObject(dplay::Session* session) {
    g_directPlay = session;
    TheNetDelivery().SetSession(session, true, 0);
}

dplay::Session* DirectPlayObject() {
    return g_directPlay;
}

void SetDeliveryHooks(std::function<void()> postIncoming, std::function<void()> dispatchNow,
                      std::function<uint32_t()> pieceCount) {
    // Hands over a complete set: GlobalHooks adds the session and player id readers again, and an
    // argument left empty goes in as an empty hook.
    TheNetDelivery().SetHooks(
        GlobalHooks(std::move(postIncoming), std::move(dispatchNow), std::move(pieceCount)));
}

MessageQueue& IncomingQueue() {
    return TheNetDelivery().Queue(kIncomingQueue);
}
MessageQueue& OutgoingQueue() {
    return TheNetDelivery().Queue(kOutgoingQueue);
}

win::BOOL SendNetMessage(uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size) {
    return TheNetDelivery().SendNetMessage(from, to, flags, data, size);
}
win::BOOL SendBareMessage(uint32_t from, uint32_t to, uint32_t type) {
    return TheNetDelivery().SendBareMessage(from, to, type);
}
win::BOOL SendAndWait(uint32_t to, uint32_t flags, const void* data, uint32_t size, uint32_t awaitedType,
                      bool retry) {
    return TheNetDelivery().SendAndWait(to, flags, data, size, awaitedType, retry);
}
win::BOOL RequestAndWait(uint32_t to, uint32_t type, uint32_t awaitedType, bool retry) {
    return TheNetDelivery().RequestAndWait(to, type, awaitedType, retry);
}
win::BOOL WaitForNetMessage(uint32_t type, uint32_t timeoutMs) {
    return TheNetDelivery().WaitForNetMessage(type, timeoutMs);
}
std::vector<uint8_t> AwaitedMessageCopy() {
    return TheNetDelivery().AwaitedCopy();
}
win::BOOL EnqueueMessage(int queue, uint32_t from, uint32_t to, uint32_t size, const void* data) {
    return TheNetDelivery().EnqueueMessage(queue, from, to, size, data);
}
void FreeQueueEntry(int queue, int index) {
    TheNetDelivery().FreeQueueEntry(queue, index);
}
void ClearQueue(int queue) {
    TheNetDelivery().ClearQueue(queue);
}
void CloseQueue(int queue) {
    TheNetDelivery().CloseQueue(queue);
}
void ResendGuaranteedMessages() {
    TheNetDelivery().ResendGuaranteedMessages();
}
void OnGuaranteedAck(uint32_t sequence, uint32_t from) {
    TheNetDelivery().OnGuaranteedAck(sequence, from);
}
void AckAllForPlayer(uint32_t dpid) {
    TheNetDelivery().AckAllForPlayer(dpid);
}

} // namespace net
