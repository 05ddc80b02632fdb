// Messages that a hostile or confused player can send: each is refused and changes nothing on
// any machine, while the honest form of the same message does take effect.
#include <gtest/gtest.h>

#include "machines.h"
#include "net/ApplyOperations.h"

using namespace net;
using namespace dtest;

namespace {

// Indices into the session's machines. They equal the slot numbers too, because Session puts
// player i into slot i, so owner slots can be compared with them directly.
constexpr size_t kHost = 0, kPlayer = 1, kAttacker = 2;

// What must stay the same on each machine when a message is refused. Sound counts are included, so
// a message that leaves the pieces alone but makes some machine play a sound still counts as a
// change.
struct Everything {
    std::vector<std::vector<PieceStateEntry>> states;
    std::vector<size_t> sounds;
    friend bool operator==(const Everything&, const Everything&) = default;
};

// Starts each test with three playing machines, twelve pieces and piece 7 held by kPlayer. The
// hold comes from a real pick-up request, so all machines have settled on it before a test sends
// anything.
class HostileMessages : public ::testing::Test {
  protected:
    HostileMessages() : s(3) {}
    void SetUp() override {
        s.StartPuzzle(3, 4);
        s.Request(kPlayer, MakePickupRequest(s[kPlayer].player, 7));
        ASSERT_TRUE(s.Settle());
        s.On(kHost, [&] { ASSERT_EQ(OwnerSlotOfPiece(7), int(kPlayer)); });
    }
    Everything Capture() {
        Everything e;
        for (size_t i = 0; i < s.size(); ++i) {
            e.states.push_back(s.StateOf(i));
            e.sounds.push_back(s[i].env.sounds.size());
        }
        return e;
    }
    // Sends through the machine's own delivery and waits until the session is quiet, so that a
    // Capture taken afterwards sees the message's full effect on every machine.
    void SendFrom(size_t i, uint32_t to, const Bytes& m) {
        s.On(i, [&] {
            s[i].delivery->SendNetMessage(s[i].player, to, dplay::DPSEND_GUARANTEED, m.data(),
                                          uint32_t(m.size()));
        });
        ASSERT_TRUE(s.Settle());
    }
    uint32_t Id(size_t i) { return s[i].player; }

    Session s;
};

// Each case is wrong in one respect, such as the named player, the addressee, the piece or the
// sender's role. The pick-up at the end shows that the same sender is obeyed when the request is
// in order.
TEST_F(HostileMessages, RefusedFromAnotherMachineAndNothingChanges) {
    PieceDropMessage placeAnnouncement;
    placeAnnouncement.player = 0;
    placeAnnouncement.piece = 3;
    placeAnnouncement.target = kDropAtHome;
    PieceDropMessage dropHeld;
    dropHeld.piece = 7;
    PieceListMessage intoBox;
    intoBox.type = INTOSORTINGBOX;
    intoBox.count = 1;
    intoBox.ids = {4};
    struct Case {
        const char* what;
        uint32_t to;
        Bytes message;
    };
    placeAnnouncement.player = Id(kAttacker);
    dropHeld.player = Id(kAttacker);
    intoBox.player = Id(kAttacker);
    // Everything is sent by kAttacker, so a case that names kPlayer is forged. A 3 by 4 puzzle has
    // pieces 0 to 11, which makes 12 the first number out of range; piece 7 is the one held by
    // kPlayer.
    const Case cases[] = {
        {"forged player in a pick-up", kServerPlayerId, MakePickupRequest(Id(kPlayer), 3)},
        {"piece beyond the count", kServerPlayerId, MakePickupRequest(Id(kAttacker), 12)},
        {"piece far beyond the count", kServerPlayerId, MakePickupRequest(Id(kAttacker), 4000)},
        {"request not addressed to the server", Id(kHost), MakePickupRequest(Id(kAttacker), 3)},
        {"grant from a non-host", kAllPlayersId, EncodePickup({PICKUPPIECE, Id(kAttacker), 3, 1})},
        {"placement announced by a non-host", kAllPlayersId, EncodePieceDrop(placeAnnouncement)},
        {"turn announced by a non-host", kAllPlayersId, EncodeRotatePiece({ROTATEPIECE, 3, Id(kAttacker)})},
        {"drop of a piece held by another", kServerPlayerId, EncodePieceDrop(dropHeld)},
        {"move of a piece held by another", kServerPlayerId,
         EncodePieceMove({MOVEPIECE, Id(kAttacker), 7, 10, 10})},
        {"forged mover", kServerPlayerId, EncodePieceMove({MOVEPIECE, Id(kPlayer), 7, 10, 10})},
        {"arrange without the permission", kServerPlayerId, EncodeArrange({Id(kAttacker), 0, 0, 100, 100})},
        {"sorting box while boxes are off", kServerPlayerId, EncodePieceList(intoBox)},
        {"forged selection", kServerPlayerId,
         [&] {
             PieceListMessage m;
             m.type = REQUESTSELECTION;
             m.player = Id(kPlayer);
             m.count = 1;
             m.ids = {2};
             return EncodePieceList(m);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An encoder that returned nothing would make the case pass without testing anything.
        ASSERT_FALSE(c.message.empty());
        // Taken anew for each case, so a change caused by one case is reported there and not again
        // in those after it.
        const Everything before = Capture();
        SendFrom(kAttacker, c.to, c.message);
        EXPECT_TRUE(Capture() == before);
    }
    // The honest pick-up does change every machine.
    SendFrom(kAttacker, kServerPlayerId, MakePickupRequest(Id(kAttacker), 3));
    for (size_t i = 0; i < s.size(); ++i)
        s.On(i, [&] { EXPECT_EQ(OwnerSlotOfPiece(3), int(kAttacker)); });
}

// The sender is the server player throughout, so only the contents can be the reason for a
// refusal: a group that does not exist or a list kind that does not exist.
TEST_F(HostileMessages, HostMessagesOutsideThePuzzleAreRefused) {
    s.On(kPlayer, [&] {
        const auto before = Snapshot();
        PieceDropMessage join;
        join.piece = 2;
        join.target = 500; // no such group
        Bytes bad = EncodePieceDrop(join);
        QueuedMessage q;
        q.from = kServerPlayerId;
        q.to = kAllPlayersId;
        q.data = bad;
        EXPECT_FALSE(DispatchMessage(q));

        SyncDataMessage sync;
        sync.count = 1;
        sync.records[0].piece = 2;
        sync.records[0].holder = kNoPlayer;
        sync.records[0].placement = PieceStateRecord::MakePlacement(999, kKindTable, 0);
        q.data = EncodeSyncData(sync);
        EXPECT_FALSE(DispatchMessage(q));
        // The kind 3 fits into the two bits a placement has for it, so it survives encoding and
        // must be turned down by the receiver.
        sync.records[0].placement = PieceStateRecord::MakePlacement(2, 3, 0); // no such list kind
        q.data = EncodeSyncData(sync);
        EXPECT_FALSE(DispatchMessage(q));
        EXPECT_EQ(Snapshot(), before);

        // The same join with a real group is applied.
        join.target = 6;
        // Same sender, addressee and piece as the refused join; only the target group differs.
        q.data = EncodePieceDrop(join);
        EXPECT_TRUE(DispatchMessage(q));
        EXPECT_EQ(FindGroup(TableList, 2), FindGroup(TableList, 6));
    });
}

// AcceptReceived only puts the message into the queue. Nothing is dispatched here, so the number
// of used entries shows directly whether the second copy was taken.
TEST_F(HostileMessages, DuplicateOfASequencedRequestIsHandledOnce) {
    s.On(kHost, [&] {
        PieceListMessage un;
        un.type = UNSELECTPIECES;
        un.player = Id(kPlayer);
        un.count = -1;
        Bytes m = EncodePieceList(un);
        // The number is stored low byte first, so these two bytes make 0x1234. Both copies carry
        // it, which marks the second as a repeat.
        m[2] = 0x34; // a delivery sequence number
        m[3] = 0x12;
        NetDelivery& d = *s[kHost].delivery;
        EXPECT_EQ(d.AcceptReceived(Id(kPlayer), kServerPlayerId, m.data(), uint32_t(m.size())),
                  ReceiveOutcome::Queued);
        EXPECT_EQ(d.AcceptReceived(Id(kPlayer), kServerPlayerId, m.data(), uint32_t(m.size())),
                  ReceiveOutcome::Duplicate);
        EXPECT_EQ(d.UsedEntries(kIncomingQueue), 1);
    });
}

// The puzzle state is shared by the machines, so switching rotation off or on here changes it for
// host and players alike.
TEST_F(HostileMessages, TurnIsRefusedWhileRotationIsOffAndTheRequesterHearsIt) {
    shell::gPuzzleState.rotatedPieces = 0;
    const Everything before = Capture();
    SendFrom(kAttacker, kServerPlayerId, EncodeRotateRequest({REQUESTROTATE, 0, 3, 0}));
    Everything after = Capture();
    // Only the piece states are compared, because the refusal itself plays a sound at the
    // requester and the sound counts therefore differ.
    EXPECT_EQ(after.states, before.states);
    s.On(kAttacker, [&] { EXPECT_EQ(s[kAttacker].env.Count(SoundId::Refused), 1); });
    shell::gPuzzleState.rotatedPieces = 1;
    // Selected, so that the granted turn is not followed by a drop request that waits here.
    s.On(kAttacker, [&] { SelectGroup(TableList, 3); });
    SendFrom(kAttacker, kServerPlayerId, EncodeRotateRequest({REQUESTROTATE, 0, 3, 0}));
    // Checked on the machine that neither asked nor granted, so its turn can only have come from
    // the host's announcement.
    s.On(kPlayer, [&] { EXPECT_EQ(GetPieceRotation(3), 1); });
}

// RequestPickUp blocks until it is answered, so the loss has to come from a second thread while
// this one waits. That thread touches only the delivery, not the swapped process-wide data.
TEST(SessionLoss, PendingRequestEndsAsARefusal) {
    Session s(2);
    s.StartPuzzle(2, 2);
    s.On(1, [&] {
        std::thread loser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            s[1].delivery->OnSessionLost();
        });
        // Nobody dispatches the host's side here, so only the loss can end the wait.
        EXPECT_FALSE(RequestPickUp(TableList, 1));
        // Joined before the lambda ends: destroying a std::thread that is still joinable
        // terminates the process.
        loser.join();
        EXPECT_FALSE(RequestPickUp(TableList, 2)) << "later requests are refused at once";
        EXPECT_EQ(OwnerSlotOfPiece(1), kNoSlot);
    });
}

} // namespace
