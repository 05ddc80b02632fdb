/*
 * Drives NetDelivery along its two routes and checks its queues after each step. Without a
 * session, a sent message goes straight into the machine's own incoming queue. With one, it
 * travels through a fake session, and a guaranteed send also keeps a numbered entry in the
 * outgoing queue until the receivers have acknowledged it. The receiving side drains the session,
 * acknowledges, removes the number and queues the message, which is then claimed and finished.
 * Resends need two things in order: the fake clock must advance, and then a resend pass must run.
 * The Bindings tests work on process-wide game state and reset it at their end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/DeliveryFunctions.h"
#include "net/NetDelivery.h"
#include "net/NetMessages.h"
#include "net/SenderChecks.h"
#include "net/SessionPlayerDataPublisher.h"
#include "net/SlotTableDirectory.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net_test_support.h"
#include "platform/dplay/fake_session.h"
#include "platform/win/byte_order.h"

using namespace net;
using nettest::ClockScope;
using nettest::FakeDirectory;

namespace {

constexpr uint32_t kPieces = 100;

// Pass null when the test does not count posts. Otherwise the counter must outlive the delivery,
// because the hook keeps the pointer.
DeliveryHooks CountingHooks(std::atomic<int>* posted) {
    DeliveryHooks h;
    h.postIncoming = [posted] {
        if (posted) ++*posted;
    };
    h.pieceCount = [] { return kPieces; };
    return h;
}

// The number n travels in the field that DecodeArrange gives back as left, so tests can tell
// otherwise equal messages apart.
Bytes Arrange(uint32_t player, int32_t n) {
    return EncodeArrange({player, n, 0, 0, 0});
}

// The first four bytes, little endian, hold the message type in the low half and the sequence
// number in the high half. For example, 0x00050020 is type 0x20 with number 5, and a message
// without a number has zero in the high half.
uint32_t Word(const QueuedMessage& e) {
    return le::Get32(e.data.data());
}

// Takes every incoming message, oldest first, the way the dispatcher will.
std::vector<QueuedMessage> TakeIncoming(NetDelivery& d) {
    // Each entry is claimed, copied out and then freed by FinishIncoming. An entry that somebody
    // else has already claimed is skipped and stays in the queue.
    std::vector<QueuedMessage> out;
    for (int i : d.IncomingInArrivalOrder()) {
        QueuedMessage m;
        if (!d.ClaimIncoming(i, false, m)) continue;
        out.push_back(m);
        d.FinishIncoming(i);
    }
    return out;
}

} // namespace

// ---- the loopback ----

TEST(Loopback, MessagesComeBackInOrder) {
    FakeDirectory dir;
    std::atomic<int> posted{0};
    NetDelivery d(dir, CountingHooks(&posted));
    // The null session selects the loopback: what is sent lands in this machine's own incoming
    // queue, and postIncoming runs once for each message.
    d.SetSession(nullptr, false, 0x77);
    for (int i = 0; i < 5; ++i) {
        Bytes m = Arrange(0x77, i);
        ASSERT_TRUE(d.SendNetMessage(0x77, kServerPlayerId, 0, m.data(), uint32_t(m.size())));
    }
    EXPECT_EQ(posted, 5);
    // Free the first two, queue two more: they take the lowest entries but come last.
    auto order = d.IncomingInArrivalOrder();
    ASSERT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    QueuedMessage m;
    ASSERT_TRUE(d.ClaimIncoming(0, false, m));
    EXPECT_FALSE(d.ClaimIncoming(0, false, m)); // already in hand
    d.FinishIncoming(0);
    ASSERT_TRUE(d.ClaimIncoming(1, false, m));
    d.FinishIncoming(1);
    // Messages 5 and 6 go into the freed entries 0 and 1. Walking the entries by index would hand
    // them out before 2, 3 and 4, so the arrival order has to be kept apart from the position in
    // the queue.
    for (int i = 5; i < 7; ++i) {
        Bytes b = Arrange(0x77, i);
        d.SendNetMessage(0x77, kServerPlayerId, 0, b.data(), uint32_t(b.size()));
    }
    EXPECT_EQ(d.IncomingInArrivalOrder(), (std::vector<int>{2, 3, 4, 0, 1}));
    std::vector<int32_t> seen;
    for (const QueuedMessage& q : TakeIncoming(d)) {
        ArrangeMessage a;
        ASSERT_TRUE(DecodeArrange(q.data, a));
        EXPECT_EQ(q.from, 0x77u);
        EXPECT_EQ(q.to, kServerPlayerId);
        seen.push_back(a.left);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 3, 4, 5, 6}));
    // The loopback never stamps a sequence number.
    Bytes bare = EncodeBareMessage({BEGINGAME});
    d.SendBareMessage(kServerPlayerId, 0, BEGINGAME);
    auto got = TakeIncoming(d);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, bare);
}

TEST(Loopback, FullIncomingQueueReportsFailure) {
    FakeDirectory dir;
    NetDelivery d(dir, CountingHooks(nullptr));
    Bytes m = Arrange(5, 1);
    for (int i = 0; i < kQueueEntries; ++i)
        ASSERT_TRUE(d.SendNetMessage(5, 1, 0, m.data(), uint32_t(m.size()))) << i;
    // A full queue refuses the send instead of overwriting an entry. Freeing a single one, here
    // number 40, is enough for the next send to succeed.
    EXPECT_FALSE(d.SendNetMessage(5, 1, 0, m.data(), uint32_t(m.size())));
    d.FreeQueueEntry(kIncomingQueue, 40);
    EXPECT_TRUE(d.SendNetMessage(5, 1, 0, m.data(), uint32_t(m.size())));
    d.ClearQueue(kIncomingQueue);
    EXPECT_EQ(d.UsedEntries(kIncomingQueue), 0);
}

TEST(Loopback, BareMessagesOnlyOfBareTypes) {
    FakeDirectory dir;
    NetDelivery d(dir, CountingHooks(nullptr));
    // A type that needs a payload cannot go out as a bare message. RequestAndWait has to refuse it
    // as well, or it would wait for the answer to a request that was never sent.
    EXPECT_FALSE(d.SendBareMessage(5, 1, DROPPIECE));
    EXPECT_FALSE(d.RequestAndWait(1, DROPPIECE, PICKUPPIECE, false));
    EXPECT_EQ(d.UsedEntries(kIncomingQueue), 0);
    EXPECT_TRUE(d.SendBareMessage(5, 1, REQUESTSYNC));
}

// A request sent and waited on without a session: the dispatcher runs inside the call and its
// answer comes round the loopback into the awaited copy.
TEST(Loopback, SendAndWaitRunsTheDispatcher) {
    FakeDirectory dir;
    constexpr uint32_t me = 0x51;
    // The hook needs the delivery, but the delivery is built from the hooks. The hook therefore
    // captures this pointer by reference, and it is filled in before the first send.
    NetDelivery* self = nullptr;
    int dispatches = 0;
    DeliveryHooks hooks = CountingHooks(nullptr);
    // Plays the server's part. It takes the request for piece 42 out of the incoming queue and
    // sends a PICKUPPIECE to all, which comes back through the same loopback while SendAndWait is
    // still running, and whose type ends the wait.
    hooks.dispatchNow = [&] {
        ++dispatches;
        for (const QueuedMessage& q : TakeIncoming(*self)) {
            PickupMessage req;
            if (!DecodePickup(q.data, {kPieces}, req) || req.type != REQUESTPICKUP) continue;
            ASSERT_EQ(q.to, kServerPlayerId);
            Bytes grant = EncodePickup({PICKUPPIECE, req.player, req.piece, 1});
            self->SendNetMessage(kServerPlayerId, kAllPlayersId, dplay::DPSEND_GUARANTEED, grant.data(),
                                 uint32_t(grant.size()));
        }
    };
    NetDelivery d(dir, hooks);
    self = &d;
    d.SetSession(nullptr, false, me);
    Bytes req = EncodePickup({REQUESTPICKUP, me, 42, 0});
    ASSERT_TRUE(d.SendAndWait(kServerPlayerId, dplay::DPSEND_GUARANTEED, req.data(), uint32_t(req.size()),
                              PICKUPPIECE, true));
    // One dispatch is enough, since the grant has already come round by the time the hook returns.
    EXPECT_EQ(dispatches, 1);
    PickupMessage answer;
    ASSERT_TRUE(DecodePickup(d.AwaitedCopy(), {kPieces}, answer));
    EXPECT_EQ(answer.type, PICKUPPIECE);
    EXPECT_EQ(answer.piece, 42u);
    EXPECT_EQ(answer.granted, 1u);
    EXPECT_FALSE(d.WaitPending());
}

// One wait at a time; a lost session ends the wait as a refusal.
TEST(Loopback, OneWaitAtATimeAndSessionLossEndsIt) {
    ClockScope clock; // time stands still: the waiter does not send again meanwhile
    FakeDirectory dir;
    NetDelivery d(dir, CountingHooks(nullptr));
    d.SetSession(nullptr, false, 9);
    Bytes req = EncodeSolveSelected({9});
    // -1 means that the call has not returned yet, which keeps a running wait apart from one that
    // ended with FALSE.
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        // The awaited type is one that nothing in this test sends, so no arriving message can end
        // the wait.
        result =
            d.SendAndWait(kServerPlayerId, 0, req.data(), uint32_t(req.size()), SOLVESELECTED + 100, true);
    });
    // Both conditions are needed. The wait can be registered before the request is in the queue,
    // and the count taken below would then be 0 and change afterwards.
    while (!d.WaitPending() || d.UsedEntries(kIncomingQueue) == 0)
        std::this_thread::yield();
    int queued = d.UsedEntries(kIncomingQueue);
    EXPECT_EQ(queued, 1);
    EXPECT_FALSE(d.SendAndWait(kServerPlayerId, 0, req.data(), uint32_t(req.size()), SOLVESELECTED, false));
    EXPECT_FALSE(d.RequestAndWait(kServerPlayerId, REQUEST_GAMEDATA, GAMEDATA, false));
    EXPECT_EQ(d.UsedEntries(kIncomingQueue), queued); // the refused calls sent nothing
    // Has to come before the join: with the clock standing still and no answer on its way, nothing
    // else in this test would release the waiter.
    d.OnSessionLost();
    waiter.join();
    EXPECT_EQ(result, FALSE);
    EXPECT_FALSE(d.WaitPending());
}

TEST(Loopback, WaitWithoutRetryTimesOutAndWaitForNeedsASession) {
    FakeDirectory dir;
    NetDelivery d(dir, CountingHooks(nullptr));
    // No session was set, so no message can come in and the call has to report failure.
    EXPECT_FALSE(d.WaitForNetMessage(FINISHEDSYNC, 10));
}

// ---- guaranteed delivery over a session ----

namespace {

// A host (its player in slot 0, and the server player) and one guest (slot 1), each machine
// with its own delivery.
struct TwoMachines {
    // The order of the members matters. The network must exist before the two Connect calls in the
    // initializers below, and the deliveries, declared last, are destroyed before the directories
    // and sessions they use.
    ClockScope clock;
    dplay::FakeNetwork net;
    std::unique_ptr<dplay::FakeSession> hostSession = net.Connect();
    std::unique_ptr<dplay::FakeSession> guestSession = net.Connect();
    uint32_t hostPlayer = 0, guestPlayer = 0, server = 0;
    FakeDirectory hostDir, guestDir;
    std::unique_ptr<NetDelivery> host, guest;

    TwoMachines() {
        hostSession->CreatePlayer("host", {}, nullptr, 0, 0, hostPlayer);
        hostSession->CreatePlayer("server", {}, nullptr, 0, dplay::DPPLAYER_SERVERPLAYER, server);
        guestSession->CreatePlayer("guest", {}, nullptr, 0, 0, guestPlayer);
        // Both machines agree on slots 0 and 1, and neither has a slot for the server player. The
        // drains at the end clear away what joining left in the sessions, so that later counts see
        // only the test's own messages.
        for (FakeDirectory* d : {&hostDir, &guestDir}) {
            d->Set(0, hostPlayer);
            d->Set(1, guestPlayer);
        }
        host = std::make_unique<NetDelivery>(hostDir, CountingHooks(nullptr));
        guest = std::make_unique<NetDelivery>(guestDir, CountingHooks(nullptr));
        host->SetSession(hostSession.get(), true, hostPlayer);
        guest->SetSession(guestSession.get(), true, guestPlayer);
        Drain(*host);
        Drain(*guest);
    }

    // Raw copies waiting for the guest's machine, taken off the session.
    std::vector<std::pair<uint32_t, Bytes>> RawAtGuest() {
        // Reads the session directly and so goes round the guest's delivery: nothing is
        // acknowledged, and to the host the copy might as well be lost. Tests also call this to
        // throw away acknowledgements on their way to the guest.
        std::vector<std::pair<uint32_t, Bytes>> out;
        for (;;) {
            uint8_t buf[4096];
            // size goes in as the room in the buffer and comes back as the length of the message,
            // so it must be set again for each call.
            uint32_t size = sizeof buf, from = 0, to = 0;
            if (guestSession->Receive(from, to, dplay::DPRECEIVE_ALL, buf, size) != dplay::DP_OK) break;
            out.push_back({from, Bytes(buf, buf + size)});
        }
        return out;
    }
    // The real receive path, with acknowledgements and the duplicate check. The result counts the
    // messages taken off the session, repeated copies included, so it can be 1 while the incoming
    // queue stays empty.
    static int Drain(NetDelivery& d) { return d.DrainSession(dplay::DPRECEIVE_ALL, 0, {}); }
};

} // namespace

TEST(GuaranteedDelivery, FirstMessageCarriesTheFirstSequenceNumber) {
    TwoMachines m;
    EXPECT_EQ(m.host->NextSequenceNumber(), kFirstSequenceNumber);
    Bytes b = Arrange(m.server, 1);
    ASSERT_TRUE(m.host->SendNetMessage(m.server, m.guestPlayer, dplay::DPSEND_GUARANTEED, b.data(),
                                       uint32_t(b.size())));
    auto raw = m.RawAtGuest();
    ASSERT_EQ(raw.size(), 1u);
    // 4928 shifted by 16 bits is 0x13400000, which leaves the low half of the word to the type.
    EXPECT_EQ(le::Get32(raw[0].second.data()), (4928u << 16) | ARRANGEPIECES);
    EXPECT_EQ(m.host->NextSequenceNumber(), 4929u);
    // The queue's entry keeps the stamped copy and the shifted number.
    const QueuedMessage& e = m.host->Queue(kOutgoingQueue).At(0);
    EXPECT_EQ(e.sequence, 4928u << 16);
    EXPECT_EQ(Word(e), (4928u << 16) | ARRANGEPIECES);
    // The sender's own slot counts as having acknowledged.
    EXPECT_EQ(e.acked[0], 1u);
    EXPECT_EQ(e.acked[1], 0u);
}

TEST(GuaranteedDelivery, SequenceNumberSkipsZeroWhenItWraps) {
    TwoMachines m;
    Bytes b = Arrange(m.server, 1);
    std::vector<uint16_t> stamps;
    // n runs on past 16 bits while the stamp wraps: 65535 is followed by 1 for n = 65536, then 2
    // and 3. Zero must be left out because a zero high half marks a message without a number.
    for (uint32_t n = kFirstSequenceNumber; n < 65536 + 3; ++n) {
        m.host->SendNetMessage(m.server, m.guestPlayer, dplay::DPSEND_GUARANTEED, b.data(),
                               uint32_t(b.size()));
        QueuedMessage& e = m.host->Queue(kOutgoingQueue).At(0);
        uint16_t s = uint16_t(e.sequence >> 16);
        if (n >= 65533) stamps.push_back(s);
        // Emptying the queue makes the next message use entry 0 again and keeps the queue from
        // filling up, since nobody acknowledges here.
        m.host->ClearQueue(kOutgoingQueue);
        // Takes the copies off the guest's session now and then, so that some sixty thousand of
        // them do not pile up.
        if (n % 1000 == 0) m.RawAtGuest();
    }
    m.RawAtGuest();
    EXPECT_EQ(stamps, (std::vector<uint16_t>{65533, 65534, 65535, 1, 2, 3}));
}

TEST(GuaranteedDelivery, ResentAfterMoreThanASecondAndPassesAtMostEvery50ms) {
    TwoMachines m;
    Bytes b = Arrange(m.server, 1);
    m.host->SendNetMessage(m.server, m.guestPlayer, dplay::DPSEND_GUARANTEED, b.data(), uint32_t(b.size()));
    EXPECT_EQ(m.RawAtGuest().size(), 1u);
    // This call at 990 ms counts as a pass, and the following ones are measured from it. The calls
    // at 1000 and 1020 ms come only 10 and 30 ms later, too soon for another pass. The call at
    // 1050 ms comes 60 ms later and finds the entry more than 1000 ms old.
    m.clock.clock.Advance(990);
    m.host->ResendGuaranteedMessages(); // a pass, nothing due
    EXPECT_EQ(m.RawAtGuest().size(), 0u);
    m.clock.clock.Advance(10); // exactly 1000 ms: not yet
    m.host->ResendGuaranteedMessages();
    EXPECT_EQ(m.RawAtGuest().size(), 0u);
    m.clock.clock.Advance(20); // 1020 ms, but the last pass was 30 ms ago
    m.host->ResendGuaranteedMessages();
    EXPECT_EQ(m.RawAtGuest().size(), 0u);
    m.clock.clock.Advance(30); // 1050 ms, a pass runs
    m.host->ResendGuaranteedMessages();
    auto raw = m.RawAtGuest();
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(le::Get32(raw[0].second.data()), (4928u << 16) | ARRANGEPIECES);
    // Every second after that until acknowledged.
    m.clock.clock.Advance(1001);
    // The resend at 1050 ms restarted the interval. This pass runs at 2051 ms, which is 1001 ms
    // after it, so the entry is due once more.
    m.host->ResendGuaranteedMessages();
    EXPECT_EQ(m.RawAtGuest().size(), 1u);
}

TEST(GuaranteedDelivery, AnAcknowledgementFreesOnlyItsOwnEntry) {
    TwoMachines m;
    for (int i = 0; i < 3; ++i) {
        Bytes b = Arrange(m.server, i);
        m.host->SendNetMessage(m.server, m.guestPlayer, dplay::DPSEND_GUARANTEED, b.data(),
                               uint32_t(b.size()));
    }
    // The call takes the plain number, while the entries store it shifted by 16 bits. Numbering
    // starts at 4928, so 4929 is the second message, in entry 1.
    m.host->OnGuaranteedAck(4929, m.guestPlayer);
    m.host->OnGuaranteedAck(4929, 0x999); // a stranger's acknowledgement counts for nothing
    // 60 ms is more than the gap required between passes but far less than the resend interval.
    // The pass can therefore free the acknowledged entry without sending the other two again.
    m.clock.clock.Advance(60);
    m.host->ResendGuaranteedMessages();
    MessageQueue& q = m.host->Queue(kOutgoingQueue);
    EXPECT_TRUE(q.At(0).InUse());
    EXPECT_FALSE(q.At(1).InUse());
    EXPECT_TRUE(q.At(2).InUse());
    EXPECT_EQ(q.At(0).sequence, 4928u << 16);
    EXPECT_EQ(q.At(2).sequence, 4930u << 16);
}

// The server player's acknowledgement is its own: the player in slot 0 acknowledging does not
// stand for it, nor the other way round.
TEST(GuaranteedDelivery, ServerPlayerHasItsOwnAcknowledgement) {
    TwoMachines m;
    Bytes b = Arrange(m.guestPlayer, 1);
    m.guest->SendNetMessage(m.guestPlayer, kServerPlayerId, dplay::DPSEND_GUARANTEED, b.data(),
                            uint32_t(b.size()));
    m.guest->OnGuaranteedAck(4928, m.hostPlayer); // slot 0
    m.clock.clock.Advance(60);
    m.guest->ResendGuaranteedMessages();
    EXPECT_TRUE(m.guest->Queue(kOutgoingQueue).At(0).InUse());
    // The server player has no slot, so its acknowledgement needs a place of its own. Were it
    // counted under slot 0, the host player's acknowledgement above would already have freed the
    // entry.
    m.guest->OnGuaranteedAck(4928, kServerPlayerId);
    m.clock.clock.Advance(60);
    m.guest->ResendGuaranteedMessages();
    EXPECT_FALSE(m.guest->Queue(kOutgoingQueue).At(0).InUse());
}

TEST(GuaranteedDelivery, EntryToServerPlayerResentEverySecondUntilAcknowledged) {
    TwoMachines m;
    Bytes b = Arrange(m.guestPlayer, 1);
    m.guest->SendNetMessage(m.guestPlayer, kServerPlayerId, dplay::DPSEND_GUARANTEED, b.data(),
                            uint32_t(b.size()));
    int copies = 0;
    // Each round delivers one copy to the host, loses the acknowledgement and makes the guest send
    // again. The first round handles the original and the next two handle resends; the third
    // resend is still under way when the loop ends.
    for (int second = 0; second < 3; ++second) {
        EXPECT_EQ(m.Drain(*m.host), 1);
        copies += m.host->UsedEntries(kIncomingQueue);
        // Clearing the queue must not clear the memory of numbers already received. If it did,
        // each resend would be queued as new and copies would reach 3.
        m.host->ClearQueue(kIncomingQueue);
        // The acknowledgement goes back to the guest; lose it by taking it off the session.
        m.RawAtGuest();
        m.clock.clock.Advance(1001);
        m.guest->ResendGuaranteedMessages();
    }
    EXPECT_EQ(copies, 1); // the resends were duplicates: acknowledged again, not queued twice
    m.Drain(*m.host);     // the last resend, acknowledged again
    EXPECT_EQ(m.host->UsedEntries(kIncomingQueue), 0);
    m.Drain(*m.guest); // and this acknowledgement gets through
    m.clock.clock.Advance(60);
    m.guest->ResendGuaranteedMessages();
    EXPECT_EQ(m.guest->UsedEntries(kOutgoingQueue), 0);
}

TEST(GuaranteedDelivery, EntryToAllFreedOnceTheLastPlayerLeaves) {
    TwoMachines m;
    Bytes b = Arrange(m.server, 1);
    m.host->SendNetMessage(m.server, kAllPlayersId, dplay::DPSEND_GUARANTEED, b.data(), uint32_t(b.size()));
    m.RawAtGuest();
    m.clock.clock.Advance(60);
    m.host->ResendGuaranteedMessages();
    EXPECT_EQ(m.host->UsedEntries(kOutgoingQueue), 1);
    // Stands in for the acknowledgements that a departed player can no longer send. The sender's
    // own slot is marked already, so nobody is left to wait for and the next pass frees the entry.
    m.host->AckAllForPlayer(m.guestPlayer);
    m.clock.clock.Advance(60);
    m.host->ResendGuaranteedMessages();
    EXPECT_EQ(m.host->UsedEntries(kOutgoingQueue), 0);
}

TEST(GuaranteedDelivery, FullOutgoingQueueReportsFailure) {
    TwoMachines m;
    Bytes b = Arrange(m.server, 1);
    // Nothing is acknowledged here, so each guaranteed send keeps its entry. The one after that
    // has to fail, because without an entry it could never be resent.
    for (int i = 0; i < kQueueEntries; ++i)
        ASSERT_TRUE(m.host->SendNetMessage(m.server, m.guestPlayer, dplay::DPSEND_GUARANTEED, b.data(),
                                           uint32_t(b.size())));
    EXPECT_FALSE(m.host->SendNetMessage(m.server, m.guestPlayer, dplay::DPSEND_GUARANTEED, b.data(),
                                        uint32_t(b.size())));
    m.RawAtGuest();
}

TEST(GuaranteedDelivery, ProviderGuaranteeBypassesTheQueue) {
    TwoMachines m;
    // The session now gives the guarantee itself. The message is handed over unchanged, with no
    // entry to resend and no number for the receiver to acknowledge.
    m.net.SetGuaranteedSupported(true);
    Bytes b = Arrange(m.server, 1);
    ASSERT_TRUE(m.host->SendNetMessage(m.server, m.guestPlayer, dplay::DPSEND_GUARANTEED, b.data(),
                                       uint32_t(b.size())));
    EXPECT_EQ(m.host->UsedEntries(kOutgoingQueue), 0);
    auto raw = m.RawAtGuest();
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].second, b); // no sequence number
}

TEST(GuaranteedDelivery, BusyProviderIsRetried) {
    TwoMachines m;
    // Two sends are answered as busy before one is accepted. The flags below are 0, so no outgoing
    // entry could make up for it later: the retry has to happen inside the call.
    m.net.SetBusyReplies(2);
    Bytes b = Arrange(m.server, 1);
    EXPECT_TRUE(m.host->SendNetMessage(m.server, m.guestPlayer, 0, b.data(), uint32_t(b.size())));
    EXPECT_EQ(m.RawAtGuest().size(), 1u);
}

// ---- the receive step ----

TEST(ReceiveStep, AcknowledgesStripsAndDropsDuplicates) {
    TwoMachines m;
    Bytes b = Arrange(m.hostPlayer, 3);
    // Puts number 5 above the type by hand, as a sender's delivery would. The receiver remembers
    // numbers separately for each sender, since different machines start from the same first
    // number; that is why the same bytes are accepted again from the server player at the end.
    le::Put32(b.data(), 0x00050000u | ARRANGEPIECES);
    EXPECT_EQ(m.guest->AcceptReceived(m.hostPlayer, m.guestPlayer, b.data(), uint32_t(b.size())),
              ReceiveOutcome::Queued);
    // The repeated copy is acknowledged too. It usually arrives because the first acknowledgement
    // was lost, and staying silent would leave the sender resending.
    EXPECT_EQ(m.guest->AcceptReceived(m.hostPlayer, m.guestPlayer, b.data(), uint32_t(b.size())),
              ReceiveOutcome::Duplicate);
    // Both copies were acknowledged, with the word 0x00050020, from the receiver.
    std::vector<uint32_t> acks;
    for (;;) {
        uint8_t buf[64];
        uint32_t size = sizeof buf, from = 0, to = 0;
        if (m.hostSession->Receive(from, to, dplay::DPRECEIVE_ALL, buf, size) != dplay::DP_OK) break;
        // An acknowledgement is just the four-byte word: type 0x20 in the low half, the number
        // being acknowledged in the high half, and no payload.
        ASSERT_EQ(size, 4u);
        EXPECT_EQ(from, m.guestPlayer);
        EXPECT_EQ(to, m.hostPlayer);
        acks.push_back(le::Get32(buf));
    }
    EXPECT_EQ(acks, (std::vector<uint32_t>{0x00050020u, 0x00050020u}));
    // One entry, with the bare type.
    auto got = TakeIncoming(*m.guest);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Word(got[0]), uint32_t(ARRANGEPIECES));
    // The same number from another sender is a different message.
    EXPECT_EQ(m.guest->AcceptReceived(kServerPlayerId, m.guestPlayer, b.data(), uint32_t(b.size())),
              ReceiveOutcome::Queued);
}

TEST(ReceiveStep, MalformedMessagesAreDropped) {
    TwoMachines m;
    // With a count of 100 the valid pieces are 0 to 99, so 100 is the first one that must be
    // refused.
    Bytes bad = EncodePieceMove({MOVEPIECE, m.hostPlayer, kPieces, 0, 0}); // piece past the count
    EXPECT_EQ(m.guest->AcceptReceived(kServerPlayerId, m.guestPlayer, bad.data(), uint32_t(bad.size())),
              ReceiveOutcome::Malformed);
    // Three bytes are too few for the four-byte word that holds the type.
    uint8_t shortOne[3] = {18, 0, 0};
    EXPECT_EQ(m.guest->AcceptReceived(kServerPlayerId, m.guestPlayer, shortOne, 3),
              ReceiveOutcome::Malformed);
    Bytes chat = EncodeChat({"x"});
    chat.back() = 'A';
    // Overwrites everything after the type word, so that no zero byte is left to end the text.
    std::fill(chat.begin() + 4, chat.end(), 'A');
    EXPECT_EQ(m.guest->AcceptReceived(m.hostPlayer, m.guestPlayer, chat.data(), uint32_t(chat.size())),
              ReceiveOutcome::Malformed);
    // Type 32 is an acknowledgement, here of number 1. It has to be exactly four bytes long, and
    // the two extra ones make it malformed.
    uint8_t longAck[6] = {32, 0, 1, 0, 0, 0};
    EXPECT_EQ(m.guest->AcceptReceived(m.hostPlayer, m.guestPlayer, longAck, 6), ReceiveOutcome::Malformed);
    EXPECT_EQ(m.guest->UsedEntries(kIncomingQueue), 0);
}

// A full incoming queue keeps nothing and acknowledges nothing, so the sender's resend gets in
// once there is room.
TEST(ReceiveStep, FullIncomingQueueDoesNotAcknowledge) {
    TwoMachines m;
    // The filler carries no sequence number, so its identical copies are not taken for duplicates
    // and each one fills an entry.
    Bytes filler = Arrange(m.hostPlayer, 0);
    for (int i = 0; i < kQueueEntries; ++i)
        ASSERT_EQ(
            m.guest->AcceptReceived(m.hostPlayer, m.guestPlayer, filler.data(), uint32_t(filler.size())),
            ReceiveOutcome::Queued);
    Bytes b = Arrange(m.server, 7);
    m.host->SendNetMessage(m.server, m.guestPlayer, dplay::DPSEND_GUARANTEED, b.data(), uint32_t(b.size()));
    // The number must not be remembered when there is no room for the message. Otherwise the
    // resend would be acknowledged as a duplicate, and the message would be lost although the
    // sender believes it arrived.
    m.Drain(*m.guest);
    m.Drain(*m.host); // no acknowledgement arrives
    m.clock.clock.Advance(1001);
    m.host->ResendGuaranteedMessages();
    EXPECT_EQ(m.host->UsedEntries(kOutgoingQueue), 1);
    // Entry 5 is now the only free one, which is why the resent message is looked for there below.
    m.guest->FreeQueueEntry(kIncomingQueue, 5);
    m.Drain(*m.guest); // the resend
    m.Drain(*m.host);
    m.clock.clock.Advance(60);
    m.host->ResendGuaranteedMessages();
    EXPECT_EQ(m.host->UsedEntries(kOutgoingQueue), 0);
    QueuedMessage e;
    ASSERT_TRUE(m.guest->ClaimIncoming(5, false, e));
    ArrangeMessage a;
    ASSERT_TRUE(DecodeArrange(e.data, a));
    EXPECT_EQ(a.left, 7);
}

TEST(ReceiveStep, ServerOnlyClaimsAndAwaitedArrival) {
    TwoMachines m;
    Bytes toServer = Arrange(m.guestPlayer, 1);
    Bytes toHost = Arrange(m.guestPlayer, 2);
    m.host->AcceptReceived(m.guestPlayer, kServerPlayerId, toServer.data(), uint32_t(toServer.size()));
    m.host->AcceptReceived(m.guestPlayer, m.hostPlayer, toHost.data(), uint32_t(toHost.size()));
    QueuedMessage e;
    // With true, only a message addressed to the server player can be claimed. Entry 0 qualifies.
    // Entry 1 is for the host's own player, so the attempt leaves it untouched for the ordinary
    // claim that follows.
    EXPECT_TRUE(m.host->ClaimIncoming(0, true, e));
    EXPECT_FALSE(m.host->ClaimIncoming(1, true, e));
    EXPECT_TRUE(m.host->ClaimIncoming(1, false, e));

    // The host's own wait for a DROPPIECE is not ended by a player's DROPPIECE request to the
    // server player, only by the announcement to the host's player.
    std::atomic<int> hostResult{-1};
    Bytes drop = EncodePieceDrop({DROPPIECE, m.hostPlayer, 5, 0, 0, 0, kDropPlain});
    std::thread hostWaiter([&] {
        hostResult =
            m.host->SendAndWait(kServerPlayerId, 0, drop.data(), uint32_t(drop.size()), DROPPIECE, true);
    });
    // The guest's request may only be fed in once the wait is registered; before that it could not
    // show whether it ends the wait wrongly.
    while (!m.host->WaitPending())
        std::this_thread::yield();
    Bytes request = EncodePieceDrop({DROPPIECE, m.guestPlayer, 6, 0, 0, 0, kDropPlain});
    m.host->AcceptReceived(m.guestPlayer, kServerPlayerId, request.data(), uint32_t(request.size()));
    // This is real time, not the fake clock. It gives the waiting thread a chance to return by
    // mistake before hostResult is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(hostResult, -1);
    Bytes announced = EncodePieceDrop({DROPPIECE, m.hostPlayer, 5, 0, 0, 0, kDropPlain});
    m.host->AcceptReceived(kServerPlayerId, m.hostPlayer, announced.data(), uint32_t(announced.size()));
    hostWaiter.join();
    EXPECT_EQ(hostResult, TRUE);
    PieceDropMessage got;
    ASSERT_TRUE(DecodePieceDrop(m.host->AwaitedCopy(), {kPieces}, got));
    // Shows which message ended the wait: the announcement names the host's player, while the
    // request fed in before it names the guest.
    EXPECT_EQ(got.player, m.hostPlayer);

    // A guest waits for GAMEDATA; the host's reply arrives through the session.
    std::atomic<int> result{-1};
    std::thread waiter(
        [&] { result = m.guest->RequestAndWait(kServerPlayerId, REQUEST_GAMEDATA, GAMEDATA, true); });
    while (!m.guest->WaitPending())
        std::this_thread::yield();
    Bytes reply = EncodeGameData({0, 0, 0, 10, 0, 0, 10, 10, 320, 200});
    // This thread moves both machines on while the waiter is blocked. Draining the host brings in
    // the request, the reply is sent back, and draining the guest delivers it into the awaited
    // copy.
    while (result == -1) {
        if (m.Drain(*m.host) > 0) {
            // The host's queue also holds the DROPPIECE messages from above, so the request is
            // picked out by its type and receiver.
            for (const QueuedMessage& q : TakeIncoming(*m.host))
                if (le::Get32(q.data.data()) == REQUEST_GAMEDATA && q.to == kServerPlayerId)
                    m.host->SendNetMessage(kServerPlayerId, q.from, 0, reply.data(), uint32_t(reply.size()));
        }
        m.Drain(*m.guest);
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_EQ(result, TRUE);
    GameDataMessage g;
    ASSERT_TRUE(DecodeGameData(m.guest->AwaitedCopy(), g));
    EXPECT_EQ(g.pictureWidth, 320u);
}

TEST(ReceiveStep, LostSessionEndsTheWait) {
    TwoMachines m;
    std::atomic<int> result{-1};
    std::thread waiter(
        [&] { result = m.guest->RequestAndWait(kServerPlayerId, REQUEST_NETOPTIONS, NETOPTIONS, true); });
    while (!m.guest->WaitPending())
        std::this_thread::yield();
    m.net.Disconnect(*m.guestSession, true);
    int sysCount = 0;
    // The callback does nothing but count. Releasing the waiter is the work of the drain itself
    // when it meets the loss of the session.
    m.guest->DrainSession(dplay::DPRECEIVE_ALL, 0, [&](const dplay::SystemMessage& s) {
        sysCount += s.type == dplay::DPSYS_SESSIONLOST;
    });
    waiter.join();
    EXPECT_EQ(sysCount, 1);
    EXPECT_EQ(result, FALSE);
    // Once the session is lost, a further wait has to come back with FALSE instead of blocking.
    EXPECT_FALSE(m.guest->SendAndWait(kServerPlayerId, 0, nullptr, 0, NETOPTIONS, false));
}

// ---- bindings to the game's slot table and player data ----

TEST(Bindings, SlotTableAndPlayerDataThroughTheSession) {
    ClockScope clock;
    dplay::FakeNetwork net;
    auto a = net.Connect();
    auto b = net.Connect();
    uint32_t pa = 0, pb = 0;
    a->CreatePlayer("a", {}, nullptr, 0, 0, pa);
    b->CreatePlayer("b", {}, nullptr, 0, 0, pb);

    ClearPlayerSlots();
    SessionOpen = 1;
    // Slots 0 and 3 leave a gap between them, so a directory that merely counted players would
    // answer 1 for the second one instead of 3.
    OccupySlot(0, pa);
    OccupySlot(3, pb);
    SlotTableDirectory dir;
    EXPECT_EQ(dir.SlotOfPlayer(pb), 3);
    EXPECT_TRUE(dir.SlotInUse(3));
    EXPECT_FALSE(dir.SlotInUse(2));
    EXPECT_EQ(dir.SlotPlayer(0), pa);
    // Delivery on the real table: an entry to all waits for slot 3 only.
    NetDelivery d(dir, CountingHooks(nullptr));
    d.SetSession(a.get(), true, pa);
    Bytes m = Arrange(pa, 1);
    d.SendNetMessage(pa, kAllPlayersId, dplay::DPSEND_GUARANTEED, m.data(), uint32_t(m.size()));
    EXPECT_EQ(d.Queue(kOutgoingQueue).At(0).acked[0], 1u);
    // Slots 1 and 2 are empty and can never acknowledge, so they must not hold the entry back.
    // With slot 0 marked at sending, this one acknowledgement completes it.
    d.OnGuaranteedAck(kFirstSequenceNumber, pb);
    clock.clock.Advance(60);
    d.ResendGuaranteedMessages();
    EXPECT_EQ(d.UsedEntries(kOutgoingQueue), 0);

    // The data goes from LocalPlayerData through the publisher into session a, under the id in
    // LocalPlayerId. It is then read from session b, which shows that it really crossed to the
    // other machine.
    SessionPlayerDataPublisher publisher(*a);
    SetPlayerDataPublisher(&publisher);
    LocalPlayerId = pa;
    LocalPlayerData.phase = kPhasePlaying;
    LocalPlayerData.piecesPlaced = 12;
    EXPECT_TRUE(PublishPlayerData());
    std::vector<uint8_t> seen;
    ASSERT_EQ(b->GetPlayerData(pa, seen), dplay::DP_OK);
    PlayerData back;
    ASSERT_TRUE(DeserializePlayerData(seen, back));
    EXPECT_EQ(back.phase, uint32_t(kPhasePlaying));
    EXPECT_EQ(back.piecesPlaced, 12u);
    // The publisher is a local object, so the global pointer to it must be cleared before the test
    // ends. The other globals are reset so that later tests start clean.
    SetPlayerDataPublisher(nullptr);
    ClearPlayerSlots();
    SessionOpen = 0;
    LocalPlayerData = {};
    LocalPlayerId = 0;
}

// Messages to a player who has no slot (he left) are given up after one resend interval
// instead of staying in the queue for good.
TEST(GuaranteedDelivery, EntryToDepartedPlayerIsGivenUp) {
    TwoMachines m;
    m.hostDir.Free(1);
    Bytes b = Arrange(m.server, 1);
    ASSERT_TRUE(m.host->SendNetMessage(m.server, m.guestPlayer, dplay::DPSEND_GUARANTEED, b.data(),
                                       uint32_t(b.size())));
    EXPECT_EQ(m.RawAtGuest().size(), 1u); // sent once all the same
    // At exactly 1000 ms the interval is not yet exceeded, so the entry is kept even though its
    // receiver has no slot.
    m.clock.clock.Advance(1000);
    m.host->ResendGuaranteedMessages();
    EXPECT_EQ(m.host->UsedEntries(kOutgoingQueue), 1);
    EXPECT_EQ(m.RawAtGuest().size(), 0u); // never resent to him
    // His slot comes (back) in time: the entry is resent and kept until acknowledged.
    m.hostDir.Set(1, m.guestPlayer);
    // At 1060 ms the slot is filled again, so the entry is resent and its interval starts anew.
    // When the slot is freed once more, the entry is dropped at the pass 1001 ms later.
    m.clock.clock.Advance(60);
    m.host->ResendGuaranteedMessages();
    EXPECT_EQ(m.RawAtGuest().size(), 1u);
    m.hostDir.Free(1);
    m.clock.clock.Advance(1001);
    m.host->ResendGuaranteedMessages();
    EXPECT_EQ(m.host->UsedEntries(kOutgoingQueue), 0);
}

// The receive loop does not stick on a message too big for its buffer, and forgets the
// numbers of a player who left: after a change of host the new server player, again DPID 1,
// starts its numbers afresh and is heard.
TEST(ReceiveStep, OversizedMessagesAndChangeOfHost) {
    ClockScope clock;
    dplay::FakeNetwork net;
    auto a = net.Connect();
    auto b = net.Connect();
    auto c = net.Connect();
    uint32_t pa = 0, pb = 0, pc = 0, server = 0;
    a->CreatePlayer("a", {}, nullptr, 0, 0, pa);
    a->CreatePlayer("s", {}, nullptr, 0, dplay::DPPLAYER_SERVERPLAYER, server);
    b->CreatePlayer("b", {}, nullptr, 0, 0, pb);
    c->CreatePlayer("c", {}, nullptr, 0, 0, pc);
    FakeDirectory dir;
    dir.Set(0, pa);
    dir.Set(1, pb);
    dir.Set(2, pc);
    NetDelivery da(dir, CountingHooks(nullptr)), db(dir, CountingHooks(nullptr)),
        dc(dir, CountingHooks(nullptr));
    da.SetSession(a.get(), true, pa);
    db.SetSession(b.get(), true, pb);
    dc.SetSession(c.get(), true, pc);
    for (NetDelivery* d : {&da, &db, &dc})
        d->DrainSession(dplay::DPRECEIVE_ALL, 0, {});

    // Sent through the session itself and not through da. The drain below returns 1 because the
    // huge message is discarded and the ordinary one behind it is still reached.
    std::vector<uint8_t> huge(5000, 0);
    le::Put32(huge.data(), INTOSORTINGBOX);
    a->Send(server, pc, 0, huge.data(), uint32_t(huge.size()));
    Bytes m = Arrange(server, 1);
    da.SendNetMessage(server, pc, dplay::DPSEND_GUARANTEED, m.data(), uint32_t(m.size()));
    EXPECT_EQ(dc.DrainSession(dplay::DPRECEIVE_ALL, 0, {}), 1);
    EXPECT_EQ(dc.UsedEntries(kIncomingQueue), 1);
    dc.ClearQueue(kIncomingQueue);

    net.Disconnect(*a, true);
    bool becameHost = false;
    // With the old host gone, b is told that it is the host now, and only then does the test let
    // it create the next server player.
    db.DrainSession(dplay::DPRECEIVE_ALL, 0, [&](const dplay::SystemMessage& s) {
        becameHost = becameHost || s.type == dplay::DPSYS_HOST;
    });
    ASSERT_TRUE(becameHost);
    uint32_t newServer = 0;
    ASSERT_EQ(b->CreatePlayer("s", {}, nullptr, 0, dplay::DPPLAYER_SERVERPLAYER, newServer), dplay::DP_OK);
    ASSERT_EQ(newServer, kServerPlayerId);
    // This drain must come before the new host's message. Both server players have the same id and
    // both start at number 4928, so if the old number were still remembered, the message would be
    // dropped as a duplicate.
    dc.DrainSession(dplay::DPRECEIVE_ALL, 0, {}); // the old players leave, the new server player comes
    // The new host's first guaranteed message carries the same number as the old host's did.
    EXPECT_EQ(db.NextSequenceNumber(), kFirstSequenceNumber);
    db.SendNetMessage(kServerPlayerId, pc, dplay::DPSEND_GUARANTEED, m.data(), uint32_t(m.size()));
    dc.DrainSession(dplay::DPRECEIVE_ALL, 0, {});
    EXPECT_EQ(dc.UsedEntries(kIncomingQueue), 1);
}

// The process's delivery follows the game's session flags and slot table.
TEST(Bindings, ProcessDeliveryUsesTheGameFlags) {
    ClockScope clock;
    // The process's delivery remembers the tick of its last resend pass, also from an earlier
    // run of this test at the same ticks; a pass now makes the one below due.
    ResendGuaranteedMessages();
    ClearPlayerSlots();
    // With the flag at 0 and no session object, the process's delivery uses the loopback, even for
    // the guaranteed message sent below.
    SessionOpen = 0;
    SetDirectPlayObject(nullptr);
    int posted = 0;
    // The first hook refers to the local variable posted, while the process's delivery lives on
    // after the test. The hooks are therefore replaced by empty ones at the end.
    SetDeliveryHooks([&] { ++posted; }, {}, [] { return kPieces; });
    ClearQueue(kIncomingQueue);
    ClearQueue(kOutgoingQueue);
    Bytes b = Arrange(7, 1);
    ASSERT_TRUE(SendNetMessage(7, kServerPlayerId, dplay::DPSEND_GUARANTEED, b.data(), uint32_t(b.size())));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(TheNetDelivery().UsedEntries(kIncomingQueue), 1);

    dplay::FakeNetwork net;
    auto a = net.Connect();
    auto other = net.Connect();
    uint32_t pa = 0, pb = 0;
    a->CreatePlayer("a", {}, nullptr, 0, 0, pa);
    other->CreatePlayer("b", {}, nullptr, 0, 0, pb);
    // From here on the same free functions go over the session. Nothing is rebuilt; only the
    // session object, the flags and the slots have changed.
    SetDirectPlayObject(a.get());
    EXPECT_EQ(DirectPlayObject(), a.get());
    SessionOpen = 1;
    LocalPlayerId = pa;
    OccupySlot(0, pa);
    OccupySlot(1, pb);
    ASSERT_TRUE(SendNetMessage(pa, pb, dplay::DPSEND_GUARANTEED, b.data(), uint32_t(b.size())));
    {
        // The queue is read directly here, so the test takes its lock itself. The inner scope
        // releases it before the calls that follow.
        win::NamedLockGuard lock(OutgoingQueue().Mutex());
        EXPECT_EQ(OutgoingQueue().UsedCount(), 1);
        EXPECT_EQ(OutgoingQueue().At(0).acked[0], 1u); // the local player's own slot
    }
    AckAllForPlayer(pb);
    // The clock has not moved since the pass at the top of the test, so these 60 ms are what makes
    // the next pass due.
    clock.clock.Advance(60);
    ResendGuaranteedMessages();
    EXPECT_EQ(TheNetDelivery().UsedEntries(kOutgoingQueue), 0);

    // The process's delivery outlives the local session, so it must let go of the pointer before
    // the session is destroyed.
    SetDirectPlayObject(nullptr);
    SetDeliveryHooks({}, {}, {});
    ClearQueue(kIncomingQueue);
    ClearPlayerSlots();
    SessionOpen = 0;
    LocalPlayerId = 0;
}
