// Carries the game's messages: through the session when one is open, straight back into the
// incoming queue when none is (the loopback of a game for one player). Adds its own guaranteed
// delivery (sequence numbers, acknowledgements, resending) for providers without one, keeps the
// incoming and outgoing queues, and lets one thread at a time send a request and wait for the
// answer.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "net/AwaitedMessage.h"
#include "net/MessageQueue.h"
#include "net/PlayerDirectory.h"
#include "net/ReceiveWindow.h"
#include "platform/dplay/dplay.h"
#include "platform/dplay/system_message.h"
#include "platform/win/types.h"

namespace net {

constexpr int kOutgoingQueue = 1; // EnqueueMessage's queue argument; anything else is incoming
constexpr int kIncomingQueue = 0;
constexpr uint32_t kFirstSequenceNumber = 4928;
constexpr uint32_t kResendAfterMs = 1000;
constexpr uint32_t kResendPassMs = 50;
constexpr uint32_t kRequestRetryMs = 500;
// Holds the largest message the decoders accept (a piece list of 4096 ids: 6162 bytes).
constexpr uint32_t kReceiveBufferSize = 8192;

// The message trace: called for each message sent and taken from the session, each wait and
// each satisfied wait (the trace log installs it; null: nothing is traced).
enum class TraceEvent { Outgoing, Incoming, Waiting, GotWaiting };
using DeliveryTrace = void (*)(TraceEvent event, uint32_t from, uint32_t to, uint32_t type);
void SetDeliveryTrace(DeliveryTrace trace);

struct DeliveryHooks {
    // Post ID_INCOMING_MESSAGES to the view (asynchronously).
    std::function<void()> postIncoming;
    // Send ID_INCOMING_MESSAGES to the view synchronously: runs the dispatcher now.
    std::function<void()> dispatchNow;
    // The current puzzle's piece count, which received messages are checked against.
    std::function<uint32_t()> pieceCount;
    // Where the session flag and the local player's id live, when not given by SetSession
    // (the game's process-wide flags).
    std::function<bool()> sessionOpen;
    std::function<uint32_t()> localPlayerId;
};

// What became of a message taken from the session.
enum class ReceiveOutcome { Queued, Acknowledgement, Duplicate, Malformed, QueueFull };

class NetDelivery {
  public:
    explicit NetDelivery(const PlayerDirectory& players, DeliveryHooks hooks = {});
    NetDelivery(const NetDelivery&) = delete;
    NetDelivery& operator=(const NetDelivery&) = delete;

    // The session (null: no DirectPlay object), whether it is open, and the local player.
    void SetSession(dplay::Session* session, bool open, uint32_t localPlayerId);
    bool SessionOpen() const {
        return session_ && (hooks_.sessionOpen ? hooks_.sessionOpen() : open_.load());
    }
    uint32_t LocalPlayerId() const {
        return hooks_.localPlayerId ? hooks_.localPlayerId() : localPlayer_.load();
    }
    // Replaces the hooks; only before other threads use delivery (start-up, the view's creation).
    void SetHooks(DeliveryHooks hooks) { hooks_ = std::move(hooks); }
    // The session is gone: a pending wait ends as a refusal, and so does every later one
    // until SetSession is called again.
    void OnSessionLost();

    win::BOOL SendNetMessage(uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size);
    win::BOOL SendBareMessage(uint32_t from, uint32_t to, uint32_t type);
    win::BOOL SendAndWait(uint32_t to, uint32_t flags, const void* data, uint32_t size, uint32_t awaitedType,
                          bool retry);
    win::BOOL RequestAndWait(uint32_t to, uint32_t type, uint32_t awaitedType, bool retry);
    win::BOOL WaitForNetMessage(uint32_t type, uint32_t timeoutMs);
    // The message that ended the last wait.
    std::vector<uint8_t> AwaitedCopy() { return awaited_.Copy(); }
    bool WaitPending() { return awaited_.Pending(); }

    win::BOOL EnqueueMessage(int queue, uint32_t from, uint32_t to, uint32_t size, const void* data);
    void FreeQueueEntry(int queue, int index);
    void ClearQueue(int queue);
    void CloseQueue(int queue) {}

    void ResendGuaranteedMessages();
    void OnGuaranteedAck(uint32_t sequence, uint32_t from);
    void AckAllForPlayer(uint32_t dpid);

    // The receive step for one message from the session: strips and answers the sequence
    // number, drops what is malformed or already delivered, queues the rest, serves the wait.
    ReceiveOutcome AcceptReceived(uint32_t from, uint32_t to, const uint8_t* data, uint32_t size);
    // Takes every waiting message from the session (Receive under DPMutex) through
    // AcceptReceived; system messages go to onSystem (a lost session also ends the wait).
    // Returns the number of well-formed application messages taken.
    int DrainSession(uint32_t receiveFlags, uint32_t toPlayer,
                     const std::function<void(const dplay::SystemMessage&)>& onSystem);

    // For the dispatcher: the used incoming entries oldest first; taking one for handling
    // (false when it is free, taken by another thread, or not for the server player when
    // serverOnly); and ending its handling, which frees it.
    std::vector<int> IncomingInArrivalOrder();
    bool ClaimIncoming(int index, bool serverOnly, QueuedMessage& copy);
    void FinishIncoming(int index);

    // For inspection. Queue's entries are read under its Mutex(); UsedEntries takes it.
    MessageQueue& Queue(int queue) { return queue == kOutgoingQueue ? outgoing_ : incoming_; }
    int UsedEntries(int queue);
    uint32_t NextSequenceNumber() const { return nextSequence_; }

  private:
    enum class TransmitMode { First, Pass, Unblocked };
    struct Addressee {
        uint32_t dpid;
        int key; // slot, or kServerKey
    };

    bool Transmit(uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size);
    bool ProviderGuarantees();
    uint32_t StampSequence();
    std::vector<Addressee> AddresseesOf(const QueuedMessage& e) const;
    bool AckedBy(const QueuedMessage& e, int key) const;
    bool Done(const QueuedMessage& e, uint32_t now) const;
    bool Blocked(int index, const Addressee& a);
    void TransmitEntry(int index, uint32_t now, TransmitMode mode);
    void SendAck(uint32_t from, uint32_t to, uint16_t sequence);
    win::BOOL WaitLoop(const std::function<bool()>& resend, bool retry);

    const PlayerDirectory& players_;
    DeliveryHooks hooks_;
    std::atomic<dplay::Session*> session_{nullptr};
    std::atomic<bool> open_{false};
    std::atomic<bool> lost_{false};
    std::atomic<uint32_t> localPlayer_{0};
    MessageQueue incoming_;
    MessageQueue outgoing_;
    uint32_t nextSequence_ = kFirstSequenceNumber; // under OUTMSGMutex
    uint32_t lastResendPass_ = 0;
    AwaitedMessage awaited_;
    ReceiveWindow window_;
    std::mutex acceptMutex_; // the duplicate check and remembering of AcceptReceived
    std::atomic<uint32_t> tracedWait_{0};
};

} // namespace net
