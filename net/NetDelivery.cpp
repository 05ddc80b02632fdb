#include "net/NetDelivery.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "net/NetMessageType.h"
#include "net/NetMessages.h"
#include "net/PackedPieceList.h"
#include "net/SenderChecks.h"
#include "platform/win/byte_order.h"
#include "platform/win/tick.h"

namespace net {

static_assert(kReceiveBufferSize >= PieceListMessageSize(4096));

namespace {

uint32_t AbsTickDifference(uint32_t a, uint32_t b) {
    int32_t d = int32_t(a - b);
    return d < 0 ? uint32_t(-int64_t(d)) : uint32_t(d);
}

uint32_t FirstWord(const void* data, uint32_t size) {
    return size >= 4 ? le::Get32(static_cast<const uint8_t*>(data)) : 0;
}

std::atomic<DeliveryTrace> g_trace{nullptr};

void Trace(TraceEvent event, uint32_t from, uint32_t to, uint32_t type) {
    if (DeliveryTrace t = g_trace.load(std::memory_order_relaxed)) t(event, from, to, type);
}

uint32_t TypeOfData(const void* data, uint32_t size) {
    return size >= 4 ? (le::Get32(static_cast<const uint8_t*>(data)) & 0xFFFF) : 0;
}

} // namespace

void SetDeliveryTrace(DeliveryTrace trace) {
    g_trace = trace;
}

NetDelivery::NetDelivery(const PlayerDirectory& players, DeliveryHooks hooks)
    : players_(players), hooks_(std::move(hooks)), incoming_(win::InMsgMutex()),
      outgoing_(win::OutMsgMutex()) {}

void NetDelivery::SetSession(dplay::Session* session, bool open, uint32_t localPlayerId) {
    // Another session's numbers say nothing about this one's.
    if (session != session_.load()) window_.Clear();
    session_ = session;
    open_ = open;
    localPlayer_ = localPlayerId;
    lost_ = false;
}

void NetDelivery::OnSessionLost() {
    lost_ = true;
    awaited_.Abort();
}

// ---- sending ----

bool NetDelivery::Transmit(uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size) {
    for (;;) {
        if (!session_ || !SessionOpen()) return false;
        dplay::HRESULT hr;
        {
            // Read under DPMutex: the object is released under it.
            win::NamedLockGuard dp(win::DPMutex());
            dplay::Session* s = session_;
            if (!s) return false;
            hr = s->Send(from, to, flags, data, size);
        }
        if (hr != dplay::DPERR_BUSY) {
            if (!dplay::Failed(hr)) Trace(TraceEvent::Outgoing, from, to, TypeOfData(data, size));
            return !dplay::Failed(hr);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool NetDelivery::ProviderGuarantees() {
    win::NamedLockGuard dp(win::DPMutex());
    dplay::Session* s = session_;
    dplay::Caps caps;
    if (!s || dplay::Failed(s->GetCaps(dplay::DPGETCAPS_GUARANTEED, caps))) return false;
    return caps.flags & (dplay::DPCAPS_GUARANTEEDOPTIMIZED | dplay::DPCAPS_GUARANTEEDSUPPORTED);
}

win::BOOL NetDelivery::SendNetMessage(uint32_t from, uint32_t to, uint32_t flags, const void* data,
                                      uint32_t size) {
    if (size && !data) return FALSE;
    if (!SessionOpen()) {
        // Loopback: the message comes straight back. What the queue cannot keep is not sent.
        if (!EnqueueMessage(kIncomingQueue, from, to, size, data)) return FALSE;
        if (to == LocalPlayerId() || to == kAllPlayersId)
            awaited_.Offer(FirstWord(data, size), static_cast<const uint8_t*>(data), size);
        if (hooks_.postIncoming) hooks_.postIncoming();
        return TRUE;
    }
    if (flags & dplay::DPSEND_GUARANTEED) {
        if (!ProviderGuarantees()) return EnqueueMessage(kOutgoingQueue, from, to, size, data);
        return Transmit(from, to, dplay::DPSEND_GUARANTEED, data, size) ? TRUE : FALSE;
    }
    return Transmit(from, to, flags, data, size) ? TRUE : FALSE;
}

win::BOOL NetDelivery::SendBareMessage(uint32_t from, uint32_t to, uint32_t type) {
    if (!IsBareMessageType(type)) return FALSE;
    Bytes m = EncodeBareMessage({uint16_t(type)});
    return SendNetMessage(from, to, dplay::DPSEND_GUARANTEED, m.data(), uint32_t(m.size()));
}

// ---- queues ----

uint32_t NetDelivery::StampSequence() {
    // Sequence 0 marks an untracked message, so the 16-bit stamp skips it.
    if ((nextSequence_ & 0xFFFF) == 0) ++nextSequence_;
    uint32_t stamp = (nextSequence_ << 16) & 0xFFFF0000u;
    ++nextSequence_;
    return stamp;
}

win::BOOL NetDelivery::EnqueueMessage(int queue, uint32_t from, uint32_t to, uint32_t size,
                                      const void* data) {
    if (size && !data) return FALSE;
    MessageQueue& q = Queue(queue);
    win::NamedLockGuard lock(q.Mutex());
    int i = q.TakeLowestFree();
    if (i < 0) return FALSE;
    QueuedMessage& e = q.At(i);
    e.size = size;
    e.to = to;
    e.from = from;
    if (size) {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        e.data.assign(b, b + size);
    }
    if (queue == kOutgoingQueue) {
        e.sequence = StampSequence();
        if (size >= 4) le::Put32(e.data.data(), le::Get32(e.data.data()) | e.sequence);
        e.lastSend = win::GetTickCount();
        int own = players_.SlotOfPlayer(LocalPlayerId());
        if (own >= 0 && own < kPlayerSlots) e.acked[size_t(own)] = 1;
        TransmitEntry(i, e.lastSend, TransmitMode::First);
    }
    return TRUE;
}

void NetDelivery::FreeQueueEntry(int queue, int index) {
    MessageQueue& q = Queue(queue);
    win::NamedLockGuard lock(q.Mutex());
    q.Free(index);
}

int NetDelivery::UsedEntries(int queue) {
    MessageQueue& q = Queue(queue);
    win::NamedLockGuard lock(q.Mutex());
    return q.UsedCount();
}

void NetDelivery::ClearQueue(int queue) {
    MessageQueue& q = Queue(queue);
    win::NamedLockGuard lock(q.Mutex());
    q.FreeAll();
}

// ---- guaranteed delivery ----

std::vector<NetDelivery::Addressee> NetDelivery::AddresseesOf(const QueuedMessage& e) const {
    std::vector<Addressee> out;
    if (e.to == kServerPlayerId) {
        out.push_back({kServerPlayerId, kServerKey});
    } else if (e.to != kAllPlayersId) {
        int slot = players_.SlotOfPlayer(e.to);
        if (slot >= 0 && slot < kPlayerSlots) out.push_back({e.to, slot});
    } else {
        for (int s = 0; s < kPlayerSlots; ++s)
            if (players_.SlotInUse(s)) out.push_back({players_.SlotPlayer(s), s});
    }
    return out;
}

bool NetDelivery::AckedBy(const QueuedMessage& e, int key) const {
    return key == kServerKey ? e.serverAcked != 0 : e.acked[size_t(key)] != 0;
}

bool NetDelivery::Done(const QueuedMessage& e, uint32_t now) const {
    if (e.to == kServerPlayerId) return e.serverAcked != 0;
    if (e.to != kAllPlayersId) {
        int slot = players_.SlotOfPlayer(e.to);
        if (slot >= 0 && slot < kPlayerSlots) return e.acked[size_t(slot)] != 0;
        // Nobody to deliver to: the player has left (or never got a slot). Kept for one resend
        // interval in case his slot is still coming, then given up, so that messages to departed
        // players do not fill the queue.
        return win::TicksBetween(e.lastSend, now) > kResendAfterMs;
    }
    for (int s = 0; s < kPlayerSlots; ++s)
        if (players_.SlotInUse(s) && !e.acked[size_t(s)]) return false;
    return true;
}

// An addressee gets a sender's guaranteed messages one at a time, in the order they were
// queued: a later one waits until he has acknowledged every earlier one. So resends never
// overtake and the receiver applies them in the order they were sent.
bool NetDelivery::Blocked(int index, const Addressee& a) {
    const QueuedMessage& e = outgoing_.At(index);
    for (int j = 0; j < kQueueEntries; ++j) {
        const QueuedMessage& o = outgoing_.At(j);
        if (j == index || !o.InUse() || o.from != e.from || o.arrival > e.arrival) continue;
        bool addresses = o.to == a.dpid || (o.to == kAllPlayersId && a.key != kServerKey);
        if (addresses && !AckedBy(o, a.key)) return true;
    }
    return false;
}

void NetDelivery::TransmitEntry(int index, uint32_t now, TransmitMode mode) {
    QueuedMessage& e = outgoing_.At(index);
    std::vector<Addressee> to = AddresseesOf(e);
    if (mode == TransmitMode::First) {
        bool anyBlocked = false;
        for (const Addressee& a : to)
            anyBlocked = anyBlocked || Blocked(index, a);
        // Nothing ahead of it: one transmission to the addressee as given (all players, or one
        // who may not have a slot yet).
        if (!anyBlocked) {
            Transmit(e.from, e.to, 0, e.data.data(), e.size);
            for (const Addressee& a : to) {
                e.sentMask |= 1u << a.key;
                e.lastSendTo[size_t(a.key)] = now;
            }
            e.lastSend = now;
            return;
        }
        // Players of this machine count as having it once it is handed to them; that hand-over
        // never fails and keeps its order, so it need not wait behind earlier messages.
        int own = players_.SlotOfPlayer(LocalPlayerId());
        for (const Addressee& a : to)
            if (a.key == own && a.dpid != e.from) Transmit(e.from, a.dpid, 0, e.data.data(), e.size);
    }
    for (const Addressee& a : to) {
        if (AckedBy(e, a.key) || Blocked(index, a)) continue;
        bool sent = e.sentMask & (1u << a.key);
        bool due = !sent || (mode == TransmitMode::Pass &&
                             win::TicksBetween(e.lastSendTo[size_t(a.key)], now) > kResendAfterMs);
        if (!due) continue;
        Transmit(e.from, a.dpid, 0, e.data.data(), e.size);
        e.sentMask |= 1u << a.key;
        e.lastSendTo[size_t(a.key)] = now;
        e.lastSend = now;
    }
}

void NetDelivery::ResendGuaranteedMessages() {
    uint32_t now = win::GetTickCount();
    if (AbsTickDifference(now, lastResendPass_) < kResendPassMs) return;
    lastResendPass_ = now;
    win::NamedLockGuard lock(outgoing_.Mutex());
    for (int i = 0; i < kQueueEntries; ++i) {
        const QueuedMessage& e = outgoing_.At(i);
        if (e.InUse() && Done(e, now)) outgoing_.Free(i);
    }
    for (int i : outgoing_.InArrivalOrder())
        TransmitEntry(i, now, TransmitMode::Pass);
}

void NetDelivery::OnGuaranteedAck(uint32_t sequence, uint32_t from) {
    uint32_t stamp = (sequence << 16) & 0xFFFF0000u;
    if (stamp == 0) return;
    int slot = from == kServerPlayerId ? kServerKey : players_.SlotOfPlayer(from);
    if (slot < 0 || slot > kServerKey) return;
    win::NamedLockGuard lock(outgoing_.Mutex());
    bool any = false;
    for (int i = 0; i < kQueueEntries; ++i) {
        QueuedMessage& e = outgoing_.At(i);
        if (!e.InUse() || e.sequence != stamp) continue;
        if (slot == kServerKey)
            e.serverAcked = 1;
        else
            e.acked[size_t(slot)] = 1;
        any = true;
    }
    // Whatever waited behind the acknowledged message may go now.
    if (any) {
        uint32_t now = win::GetTickCount();
        for (int i : outgoing_.InArrivalOrder())
            TransmitEntry(i, now, TransmitMode::Unblocked);
    }
}

void NetDelivery::AckAllForPlayer(uint32_t dpid) {
    int slot = dpid == kServerPlayerId ? kServerKey : players_.SlotOfPlayer(dpid);
    window_.ForgetSender(dpid);
    if (slot < 0 || slot > kServerKey) return;
    win::NamedLockGuard lock(outgoing_.Mutex());
    for (int i = 0; i < kQueueEntries; ++i) {
        QueuedMessage& e = outgoing_.At(i);
        if (!e.InUse()) continue;
        if (slot == kServerKey)
            e.serverAcked = 1;
        else
            e.acked[size_t(slot)] = 1;
    }
}

// ---- receiving ----

void NetDelivery::SendAck(uint32_t from, uint32_t to, uint16_t sequence) {
    Bytes ack = EncodeGuaranteedAck({sequence});
    Transmit(from, to, 0, ack.data(), uint32_t(ack.size()));
}

ReceiveOutcome NetDelivery::AcceptReceived(uint32_t from, uint32_t to, const uint8_t* data, uint32_t size) {
    if (!data || size < 4) return ReceiveOutcome::Malformed;
    std::vector<uint8_t> copy(data, data + size);
    uint32_t word = le::Get32(copy.data());
    uint16_t sequence = MessageSequenceOf(word);
    uint16_t type = MessageTypeOf(word);
    le::Put32(copy.data(), type);

    if (type == GUARANTEEDACK) {
        // Acknowledgements are done with here; they do not take up incoming entries.
        if (size != kGuaranteedAckSize) return ReceiveOutcome::Malformed;
        OnGuaranteedAck(sequence, from);
        return ReceiveOutcome::Acknowledgement;
    }
    DecodeLimits limits{hooks_.pieceCount ? hooks_.pieceCount() : 0};
    if (!ValidateNetMessage(copy, limits)) {
        // Sending it again would not mend it: acknowledge, so the sender stops, and drop it.
        if (sequence) SendAck(to, from, sequence);
        return ReceiveOutcome::Malformed;
    }
    {
        // Both receive threads may take copies of one resent message: the check and the
        // remembering go together.
        std::lock_guard accept(acceptMutex_);
        if (sequence && window_.Seen(to, from, sequence)) {
            SendAck(to, from, sequence); // the first acknowledgement was lost
            return ReceiveOutcome::Duplicate;
        }
        // A message the queue cannot keep is not acknowledged, so the sender tries again.
        if (!EnqueueMessage(kIncomingQueue, from, to, size, copy.data())) return ReceiveOutcome::QueueFull;
        if (sequence) window_.Remember(to, from, sequence);
    }
    if (sequence) SendAck(to, from, sequence);
    // Waits are the local player's: a request to this machine's server player never ends one.
    if (to == LocalPlayerId() || to == kAllPlayersId) awaited_.Offer(type, copy.data(), size);
    if (hooks_.postIncoming) hooks_.postIncoming();
    return ReceiveOutcome::Queued;
}

int NetDelivery::DrainSession(uint32_t receiveFlags, uint32_t toPlayer,
                              const std::function<void(const dplay::SystemMessage&)>& onSystem) {
    std::vector<uint8_t> buffer(kReceiveBufferSize);
    std::vector<uint8_t> big;
    int taken = 0;
    for (;;) {
        if (!session_) break;
        uint32_t from = 0, to = toPlayer, size = uint32_t(buffer.size());
        const uint8_t* data = buffer.data();
        dplay::HRESULT hr;
        {
            // Read under DPMutex: the object is released under it.
            win::NamedLockGuard dp(win::DPMutex());
            dplay::Session* s = session_;
            if (!s) break;
            hr = s->Receive(from, to, receiveFlags, buffer.data(), size);
            if (hr == dplay::DPERR_BUFFERTOOSMALL && size <= dplay::kMaxMessageSize) {
                // Taken whole all the same: the checks of AcceptReceived judge it by its size,
                // and one left in the session would block every later one.
                big.resize(size);
                hr = s->Receive(from, to, receiveFlags, big.data(), size);
                data = big.data();
            }
        }
        if (hr == dplay::DPERR_NOMESSAGES || dplay::Failed(hr)) break;
        if (from == dplay::DPID_SYSMSG) {
            auto sm = dplay::DecodeSystemMessage(std::span<const uint8_t>(data, size));
            if (!sm) continue;
            if (sm->type == dplay::DPSYS_SESSIONLOST) OnSessionLost();
            // A departed player's numbers mean nothing any more; the next host's server player
            // comes back as DPID 1 with numbers of its own.
            if (sm->type == dplay::DPSYS_DESTROYPLAYERORGROUP) window_.ForgetSender(sm->id);
            if (onSystem) onSystem(*sm);
            continue;
        }
        Trace(TraceEvent::Incoming, from, to, TypeOfData(data, size));
        if (AcceptReceived(from, to, data, size) != ReceiveOutcome::Malformed) ++taken;
    }
    return taken;
}

// ---- waiting ----

win::BOOL NetDelivery::WaitLoop(const std::function<bool()>& resend, bool retry) {
    if (!SessionOpen() && hooks_.dispatchNow) hooks_.dispatchNow();
    uint32_t lastSend = win::GetTickCount();
    for (;;) {
        AwaitedMessage::WaitResult r = awaited_.Wait(retry ? kResendPassMs : 5000);
        if (r == AwaitedMessage::WaitResult::Arrived) {
            Trace(TraceEvent::GotWaiting, 0, 0, tracedWait_);
            awaited_.Disarm();
            return TRUE;
        }
        if (r == AwaitedMessage::WaitResult::Aborted || lost_ || !retry) {
            awaited_.Disarm();
            return FALSE;
        }
        uint32_t now = win::GetTickCount();
        if (win::TicksBetween(lastSend, now) > kRequestRetryMs) {
            if (!resend()) {
                awaited_.Disarm();
                return FALSE;
            }
            lastSend = now;
        }
        if (!SessionOpen() && hooks_.dispatchNow) hooks_.dispatchNow();
    }
}

win::BOOL NetDelivery::SendAndWait(uint32_t to, uint32_t flags, const void* data, uint32_t size,
                                   uint32_t awaitedType, bool retry) {
    if (lost_) return FALSE;
    if (!awaited_.Arm(awaitedType, false)) return FALSE;
    tracedWait_ = awaitedType;
    Trace(TraceEvent::Waiting, 0, 0, awaitedType);
    flags &= ~dplay::DPSEND_GUARANTEED;
    auto send = [&] { return SendNetMessage(LocalPlayerId(), to, flags, data, size) != FALSE; };
    if (!send()) {
        awaited_.Disarm();
        return FALSE;
    }
    return WaitLoop(send, retry);
}

win::BOOL NetDelivery::RequestAndWait(uint32_t to, uint32_t type, uint32_t awaitedType, bool retry) {
    if (lost_ || !IsBareMessageType(type)) return FALSE;
    if (!awaited_.Arm(awaitedType, false)) return FALSE;
    tracedWait_ = awaitedType;
    Trace(TraceEvent::Waiting, 0, 0, awaitedType);
    auto send = [&] { return SendBareMessage(LocalPlayerId(), to, type) != FALSE; };
    if (!send()) {
        awaited_.Disarm();
        return FALSE;
    }
    return WaitLoop(send, retry);
}

win::BOOL NetDelivery::WaitForNetMessage(uint32_t type, uint32_t timeoutMs) {
    if (!SessionOpen() || lost_) return FALSE;
    awaited_.Arm(type, true);
    Trace(TraceEvent::Waiting, 0, 0, type);
    AwaitedMessage::WaitResult r = awaited_.Wait(timeoutMs);
    awaited_.Disarm();
    if (r == AwaitedMessage::WaitResult::Arrived) Trace(TraceEvent::GotWaiting, 0, 0, type);
    return r == AwaitedMessage::WaitResult::Arrived ? TRUE : FALSE;
}

// ---- dispatcher support ----

std::vector<int> NetDelivery::IncomingInArrivalOrder() {
    win::NamedLockGuard lock(incoming_.Mutex());
    return incoming_.InArrivalOrder();
}

bool NetDelivery::ClaimIncoming(int index, bool serverOnly, QueuedMessage& copy) {
    if (index < 0 || index >= kQueueEntries) return false;
    win::NamedLockGuard lock(incoming_.Mutex());
    QueuedMessage& e = incoming_.At(index);
    if (!e.InUse() || e.dispatching || (serverOnly && e.to != kServerPlayerId)) return false;
    e.dispatching = 1;
    copy = e;
    return true;
}

void NetDelivery::FinishIncoming(int index) {
    win::NamedLockGuard lock(incoming_.Mutex());
    incoming_.Free(index);
}

} // namespace net
