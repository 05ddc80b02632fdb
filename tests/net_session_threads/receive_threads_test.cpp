// The receive threads: the acknowledgement step, system messages, players joining and leaving,
// the change of host, and starting and stopping the threads.
#include <gtest/gtest.h>

#include <cstring>

#include "threads_fixture.h"

using namespace net;
using namespace rtest;

namespace {

// The slot number is returned unsigned so that the tests can compare it with literals such as 2u
// without mixing signs.
uint32_t HolderSlot(int32_t piece) {
    return uint32_t(OwnerSlotOfPiece(uint32_t(piece)));
}

// The holder as the piece-state table records it (a departed player's DPID would still be there
// although his slot is free).
uint32_t Holder(int32_t piece) {
    const PieceStateEntry* e = PieceStateTable.Find(uint32_t(piece));
    // A piece without an entry reads as 0 instead of being dereferenced, so the result alone does
    // not show whether the entry exists.
    return e ? e->holder : 0;
}

// PlayAreaToPicture converts in place. The point is taken by value, so the caller's play-area
// position stays usable for the later check against the piece record.
win::POINT PictureAt(win::POINT p) {
    shell::PlayAreaToPicture(p);
    return p;
}

// Picks the batches of one type out of what a peer took and decodes them. A batch that fails to
// decode is left out without a failure here, so callers notice it as a smaller result; that is why
// they check the size before indexing.
std::vector<PieceBatchMessage> BatchesOf(const std::vector<Received>& all, uint16_t type) {
    std::vector<PieceBatchMessage> out;
    for (const Received& r : all) {
        if (r.System() || r.Type() != type) continue;
        Bytes d = r.data;
        // Bytes 2 and 3 hold the delivery sequence number. They are cleared in a copy, so the
        // decoder sees the message without its stamp and the received original keeps it.
        d[2] = d[3] = 0;
        PieceBatchMessage m;
        // The decode limit is the piece count of the current puzzle. With no puzzle loaded it is
        // 0.
        if (DecodePieceBatch(d, DecodeLimits{uint32_t(PieceArray ? PieceArray->count : 0)}, m))
            out.push_back(m);
    }
    return out;
}

bool Has(const std::vector<Received>& all, uint32_t from, uint16_t type) {
    // System messages are excluded before the type is read, because their bytes are not laid out
    // as a game message and could match a type by chance.
    return std::any_of(all.begin(), all.end(),
                       [&](const Received& r) { return !r.System() && r.from == from && r.Type() == type; });
}

// Keeps the order of arrival. System messages that cannot be decoded are skipped.
std::vector<dplay::SystemMessage> SystemMessagesOf(const std::vector<Received>& all) {
    std::vector<dplay::SystemMessage> out;
    for (const Received& r : all)
        if (r.System())
            if (auto m = dplay::DecodeSystemMessage(r.data)) out.push_back(*m);
    return out;
}

std::string SessionName() {
    // Copying into a string makes the tests compare the text and not the address of the buffer.
    return std::string(shell::gPuzzleState.netOptions.sessionName);
}

// The session's system messages handled as the receive threads handle them, without starting the
// server receive thread.
void DrainSystemMessages() {
    // This runs on the test's own thread, so everything the handlers changed can be checked as
    // soon as the call returns. A change of host goes to ChangeOfHostSteps and the rest to
    // HandleSystemMessage.
    TheNetDelivery().DrainSession(dplay::DPRECEIVE_ALL, 0, [](const dplay::SystemMessage& m) {
        if (m.type == dplay::DPSYS_HOST)
            ChangeOfHostSteps();
        else
            HandleSystemMessage(m);
    });
}

} // namespace

// ---- the acknowledgement step ----

TEST_F(SessionThreadsTest, SequencedMessagesAreAcknowledgedBeforeTheyAreQueuedWhateverThePhaseGateDoes) {
    // The two results vary independently: 0x1234 in the waiting phase is acknowledged but turns
    // nothing, while sequence 0 in the playing phase turns the piece and is not acknowledged.
    // Together they show that acknowledging depends on the sequence number and not on the phase.
    struct Case {
        uint32_t phase;
        uint16_t sequence;
        bool acked;
        bool turned;
    } cases[] = {
        {kPhaseWaiting, 0x1234, true, false}, // dropped later by the phase gate, acknowledged all the same
        {kPhasePlaying, 0x1235, true, true},
        {kPhasePlaying, 0, false, true}, // untracked: nothing to acknowledge
    };
    Peer host = Connect("Hal", true);
    ConnectMe("Mira");
    FillSlots();
    MakePuzzle(2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " sequence " << c.sequence);
        LocalPlayerData.phase = c.phase;
        // The rotation is read again for each case because the piece is not reset: the turn made
        // by the second case is the starting point of the third.
        const int before = GetPieceRotation(2);
        host.Send(kServerPlayerId, me.player,
                  EncodeRotatePiece(RotatePieceMessage{ROTATEPIECE, 2, host.player}), c.sequence);

        DrainLocalPlayerMessages();
        // Queued, not yet dispatched, and the acknowledgement already on its way.
        EXPECT_EQ(TheNetDelivery().UsedEntries(kIncomingQueue), 1);
        std::vector<Received> got = host.Take();
        // An acknowledgement runs back along the message's path, from the addressed player to the
        // sender, and carries the acknowledged number in its own sequence field. For 0x1234 its
        // bytes 2 and 3 are 34 and 12.
        const bool acked = std::any_of(got.begin(), got.end(), [&](const Received& r) {
            return r.from == me.player && r.to == kServerPlayerId && r.Type() == GUARANTEEDACK &&
                   r.Sequence() == c.sequence && r.data.size() == kGuaranteedAckSize;
        });
        EXPECT_EQ(acked, c.acked);

        DispatchIncomingMessages(0);
        EXPECT_EQ(TheNetDelivery().UsedEntries(kIncomingQueue), 0);
        // There are four rotations, 0 to 3, so one turn from 3 gives (3 + 1) & 3 = 0.
        EXPECT_EQ(GetPieceRotation(2), c.turned ? (before + 1) & 3 : before);
    }
}

TEST_F(SessionThreadsTest, AMessageTooLargeForTheBufferIsDroppedAndTheDrainGoesOn) {
    Peer host = Connect("Hal", true);
    ConnectMe("Mira");
    FillSlots();
    FakeWindow waiting(SessionWindowKind::WaitStart);
    // The message is 904 bytes longer than the receive buffer, so it cannot be taken whole
    // whatever its content.
    std::vector<uint8_t> big(kReceiveBufferSize + 904, 0xAB);
    big[0] = CHATMESSAGE;
    // Without this the filler would give the message the sequence number 0xABAB and a wrong type.
    // Zeros make it an untracked chat message whose only peculiarity is its size.
    big[1] = big[2] = big[3] = 0;
    ASSERT_FALSE(
        dplay::Failed(host.session->Send(host.player, me.player, 0, big.data(), uint32_t(big.size()))));
    host.Send(host.player, me.player, EncodeChat(ChatMessage{"after the big one"}));

    DrainLocalPlayerMessages();
    // One entry means two things: the large message was not queued, and the chat sent after it was
    // still reached in the same drain.
    EXPECT_EQ(TheNetDelivery().UsedEntries(kIncomingQueue), 1);
    DispatchIncomingMessages(0);
    EXPECT_EQ(waiting.log, "\r\n<Hal> after the big one");
    // Nothing is left behind in the session either.
    uint32_t from = 0, to = 0, size = uint32_t(big.size());
    // The buffer offered here is as long as the large message, so if that were still waiting it
    // would be received. Only an empty session gives DPERR_NOMESSAGES.
    EXPECT_EQ(me.session->Receive(from, to, dplay::DPRECEIVE_ALL, big.data(), size), dplay::DPERR_NOMESSAGES);
}

// ---- system messages ----

TEST_F(SessionThreadsTest, AnnouncedPlayersTakeTheFirstFreeSlotOnceAndTheServerPlayerNone) {
    ConnectMe("Mira", true);
    FillSlots(); // me in slot 0
    FakeWindow waiting(SessionWindowKind::WaitStart);
    // The steps share one slot table and must run in this order. The first puts 0x500 into slot 1,
    // so the second finds him there and expects no refresh, and 0x600 then gets slot 2.
    struct Step {
        const char* what;
        uint32_t dpid;
        int fillSlotsFirst; // slots occupied by strangers before the announcement
        int slot;           // where he ends up (-1: nowhere)
        bool refreshed;
    } steps[] = {
        {"a new player", 0x500, 0, 1, true},
        {"the same player again", 0x500, 0, 1, false},
        {"the server player", kServerPlayerId, 0, -1, false},
        {"another new player", 0x600, 0, 2, true},
        {"a player while all 16 slots are in use", 0x700, kPlayerSlots, -1, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Only free slots are filled, so the players entered by the earlier steps keep theirs. At
        // the last step slots 0 to 2 are taken and the strangers get slot 3 onwards, with ids from
        // 0x9003.
        for (int i = 0; i < s.fillSlotsFirst; ++i)
            if (PlayerSlotTable[size_t(i)].flags == 0) OccupySlot(i, 0x9000 + uint32_t(i));
        // Cleared per step, so that the count below covers this announcement alone.
        waiting.Clear();
        HandleSystemMessage({dplay::DPSYS_CREATEPLAYERORGROUP, dplay::DPPLAYERTYPE_PLAYER, s.dpid});
        EXPECT_EQ(SlotOfPlayer(s.dpid), s.slot);
        EXPECT_EQ(waiting.Count(kUpdatePlayerListCommand), s.refreshed ? 1 : 0);
    }
    // The table is searched directly here, so the result does not depend on SlotOfPlayer, which
    // already gave -1 for the server player above.
    int used = 0;
    for (const PlayerSlot& slot : PlayerSlotTable)
        used += slot.flags != 0 && slot.dpid == kServerPlayerId;
    EXPECT_EQ(used, 0);
}

TEST_F(SessionThreadsTest, GroupMessagesShowTheirBoxAndLeaveTheSlotsAlone) {
    ConnectMe("Mira");
    FillSlots();
    struct Case {
        uint32_t type;
        uint32_t playerType;
        const char* text;
    } cases[] = {
        {dplay::DPSYS_CREATEPLAYERORGROUP, dplay::DPPLAYERTYPE_GROUP, "Incoming Message: CreateGroup"},
        {dplay::DPSYS_DESTROYPLAYERORGROUP, dplay::DPPLAYERTYPE_GROUP, "Incoming Message: DestroyGroup"},
        {dplay::DPSYS_ADDPLAYERTOGROUP, dplay::DPPLAYERTYPE_PLAYER, "Incoming Message: AddPlayerToGroup"},
        {dplay::DPSYS_DELETEPLAYERFROMGROUP, dplay::DPPLAYERTYPE_PLAYER,
         "Incoming Message: DeletePlayerFromGroup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The recorded boxes pile up over the cases, so each case compares with the count just
        // before its own message.
        const size_t before = Boxes().size();
        // A group with the local player's id must not be taken for him.
        HandleSystemMessage({c.type, c.playerType, me.player});
        // This has to be an assertion that stops the test, because back() on an empty list is
        // undefined.
        ASSERT_EQ(Boxes().size(), before + 1);
        EXPECT_EQ(Boxes().back(), c.text);
        EXPECT_EQ(SlotOfPlayer(me.player), 0);
        EXPECT_EQ(CountSessionPlayers(), 1);
    }
}

TEST_F(SessionThreadsTest, SessionLostIsPostedToTheViewWhenItExists) {
    ConnectMe("Mira");
    HandleSystemMessage({dplay::DPSYS_SESSIONLOST, 0, 0});
    EXPECT_EQ(ViewCommands(), std::vector<uint32_t>{kIdSessionLost});

    std::vector<uint32_t> posted;
    // These hooks replace the fixture's and report that there is no view. They refer to the local
    // list until TearDown removes them; no receive thread runs in this test that could call them
    // after the list is gone.
    SetReceiveHooks(ReceiveHooks{[] { return false; }, [&](uint32_t id) { posted.push_back(id); }, {}});
    HandleSystemMessage({dplay::DPSYS_SESSIONLOST, 0, 0});
    EXPECT_TRUE(posted.empty());
}

TEST_F(SessionThreadsTest, NewPlayerDataRefreshesBothWindowsOnce) {
    ConnectMe("Mira");
    FillSlots();
    struct Case {
        bool waitingOpen;
        bool playersOpen;
        int updates; // 1128 to the waiting dialog
        int oks;     // IDOK to the players window
    } cases[] = {{true, false, 1, 0}, {false, true, 0, 1}, {true, true, 1, 1}, {false, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "waiting " << c.waitingOpen << " players " << c.playersOpen);
        // A window registers itself when made and unregisters when destroyed. Holding both inside
        // the loop body means that each case starts with neither window open.
        std::unique_ptr<FakeWindow> waiting, players;
        if (c.waitingOpen) waiting = std::make_unique<FakeWindow>(SessionWindowKind::WaitStart);
        if (c.playersOpen) players = std::make_unique<FakeWindow>(SessionWindowKind::Players);
        HandleSystemMessage({dplay::DPSYS_SETPLAYERORGROUPDATA, dplay::DPPLAYERTYPE_PLAYER, 0x777});
        if (waiting) {
            // The parentheses build a list of that many equal commands, so one update gives a list
            // with one element. Comparing whole lists also catches any other command posted to the
            // window.
            EXPECT_EQ(waiting->Posted(), std::vector<uint32_t>(size_t(c.updates), kUpdatePlayerListCommand));
        }
        if (players) {
            EXPECT_EQ(players->Posted(), std::vector<uint32_t>(size_t(c.oks), kIdOk));
        }
    }
}

// ---- a player leaves ----

TEST_F(SessionThreadsTest, OnTheHostADepartedPlayersPiecesAreFreedAndHisHiddenPiecesComeBackWhereTheyLay) {
    ConnectMe("Mira", true); // the host
    Peer gus = Connect("Gus");
    Peer kit = Connect("Kit");
    FillSlots(); // Mira 0, Gus 1, Kit 2
    // Two rows of four give pieces 0 to 7. Gus holds 2 and 3 on the table and 5 and 6 hidden; Kit
    // holds 7 on the table and 4 hidden, as the control that must not change.
    MakePuzzle(2, 4);
    LocalPlayerData.phase = kPhasePlaying;
    SetPieceOwner(2, 1);
    SetPieceOwner(3, 1);
    SetPieceOwner(7, 2);
    const win::POINT at5{100, 200}, at6{160, 220};
    HideInNetworkList(5, 1, at5);
    HideInNetworkList(6, 1, at6);
    HideInNetworkList(4, 2, {300, 100}); // Kit's: stays hidden
    FakeWindow players(SessionWindowKind::Players);
    // Empties Kit's session of the messages from joining, so that what he takes later stems from
    // Gus leaving.
    kit.Take();

    gus.session->Close();
    DrainLocalPlayerMessages();

    for (int32_t p : {2, 3, 5, 6})
        EXPECT_EQ(Holder(p), kNoPlayer) << "piece " << p;
    EXPECT_EQ(HolderSlot(7), 2u);
    EXPECT_EQ(HolderSlot(4), 2u);
    // Leaving clears the slot's flags but keeps its DPID. A slot therefore counts as used by its
    // flags, and the pieces are checked through Holder, which would still reveal the old DPID.
    EXPECT_EQ(PlayerSlotTable[1].flags, 0u);
    EXPECT_EQ(PlayerSlotTable[1].dpid, gus.player);
    EXPECT_EQ(players.Count(kIdOk), 1);
    EXPECT_GE(env.wholeViewInvalidations, 1);

    // Every other player is told, from the server player, where the hidden pieces come out.
    std::vector<PieceBatchMessage> told = BatchesOf(kit.Take(), OUTOFSORTINGBOX);
    // Both hidden pieces are expected in a single batch. The test stops here on any other count
    // because told[0] is used below.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].sender, kServerPlayerId);
    // The batch carries picture coordinates in 16 bits, whereas the pieces were hidden at
    // play-area positions, so the expected values go through PictureAt first.
    std::vector<PieceBatchEntry> expected = {
        {5, 0, int16_t(PictureAt(at5).x), int16_t(PictureAt(at5).y)},
        {6, 0, int16_t(PictureAt(at6).x), int16_t(PictureAt(at6).y)},
    };
    // The order of the entries within a batch is not part of what is tested, so they are sorted by
    // piece before the comparison.
    std::sort(told[0].entries.begin(), told[0].entries.end(),
              [](const PieceBatchEntry& a, const PieceBatchEntry& b) { return a.piece < b.piece; });
    EXPECT_EQ(told[0].entries, expected);

    // The host's own player takes the same announcement: the pieces lie on the table where they were.
    DrainLocalPlayerMessages();
    DispatchIncomingMessages(0);
    // The positions have gone from the play area to the picture and back, and must come out
    // exactly where they began, for example at (100, 200) for piece 5.
    for (auto [p, at] : {std::pair{5, at5}, std::pair{6, at6}}) {
        EXPECT_NE(FindGroup(TableList, p), nullptr) << "piece " << p;
        EXPECT_EQ(FindGroup(NetworkPieceList, p), nullptr) << "piece " << p;
        EXPECT_EQ(GetPieceRecord(p)->x, at.x);
        EXPECT_EQ(GetPieceRecord(p)->y, at.y);
    }
    EXPECT_NE(FindGroup(NetworkPieceList, 4), nullptr);
}

TEST_F(SessionThreadsTest, OnAGuestADepartedPlayersPiecesAreFreedAndOnlyTheHostAnnouncesHisHiddenOnes) {
    Peer hal = Connect("Hal", true); // the host
    ConnectMe("Mira");
    Peer gus = Connect("Gus");
    FillSlots(); // Hal 0, Mira 1, Gus 2
    MakePuzzle(2, 4);
    LocalPlayerData.phase = kPhasePlaying;
    SetPieceOwner(2, 2);
    SetPieceOwner(3, 2);
    SetPieceOwner(6, 0);
    // Piece 5 loses its holder when Gus leaves, yet stays in the network list. On a guest it comes
    // out only when the host announces it, and Hal is a raw session that sends nothing here.
    HideInNetworkList(5, 2, {100, 200});
    hal.Take();

    gus.session->Close();
    DrainLocalPlayerMessages();

    for (int32_t p : {2, 3, 5})
        EXPECT_EQ(Holder(p), kNoPlayer) << "piece " << p;
    EXPECT_EQ(HolderSlot(6), 0u);
    EXPECT_EQ(PlayerSlotTable[2].flags, 0u);
    // Hal's session was emptied before Gus left, so a batch found here could only be one that this
    // guest sent wrongly.
    EXPECT_TRUE(BatchesOf(hal.Take(), OUTOFSORTINGBOX).empty());
    EXPECT_NE(FindGroup(NetworkPieceList, 5), nullptr);
}

// ---- the change of host ----

TEST_F(SessionThreadsTest, TheNewHostCreatesTheServerPlayerRenamesTheSessionAndTellsEveryone) {
    Peer otto = Connect("Otto", true); // the host that goes
    ConnectMe("Mira");
    Peer kit = Connect("Kit");
    FillSlots(); // Otto 0, Mira 1, Kit 2
    MakePuzzle(2, 4);
    LocalPlayerData.phase = kPhasePlaying;
    std::strcpy(shell::gPuzzleState.netOptions.sessionName, "Otto");
    SetPieceOwner(1, 0);
    SetPieceOwner(6, 2);
    const win::POINT at4{100, 200};
    HideInNetworkList(4, 0, at4);        // Otto's
    HideInNetworkList(5, 2, {300, 100}); // Kit's
    // A move this machine's table has not caught up with: the new host's table is its model's.
    GetPieceRecord(0)->x += 40;
    // Confirms that the table really is out of step with the model. Otherwise the later check that
    // the two agree would pass even if the new host never rebuilt the entry.
    ASSERT_NE(*PieceStateTable.Find(0), CurrentPieceState(0));
    FakeWindow waiting(SessionWindowKind::WaitStart);
    kit.Take();

    network.Disconnect(*otto.session, false);
    DrainSystemMessages();

    EXPECT_TRUE(IsHostOrAlone());
    EXPECT_EQ(PlayerSlotTable[0].flags, 0u);
    EXPECT_EQ(Holder(1), kNoPlayer);
    EXPECT_EQ(HolderSlot(6), 2u);
    EXPECT_EQ(*PieceStateTable.Find(0), CurrentPieceState(0));
    // The start button is enabled exactly once over the whole change of host, not once per step or
    // message.
    EXPECT_EQ(waiting.Enabled(), 1);
    EXPECT_EQ(SessionName(), "Mira");
    dplay::SessionDesc desc;
    // The name is read through Kit's session, which shows that the description changed for the
    // other machines and not just in this machine's puzzle state.
    ASSERT_FALSE(dplay::Failed(kit.session->GetSessionDesc(desc)));
    EXPECT_EQ(desc.sessionName, "Mira");

    // Kit acknowledges what he takes, so that the server player's later messages follow.
    std::vector<Received> atKit;
    // Each round takes what has arrived, acknowledges it and lets this machine take the
    // acknowledgements, which releases what was held back. A round that brings nothing ends the
    // loop, and the limit of ten keeps it finite if messages never stop.
    for (int round = 0; round < 10; ++round) {
        std::vector<Received> got = kit.TakeAcknowledging();
        if (got.empty()) break;
        atKit.insert(atKit.end(), got.begin(), got.end());
        DrainLocalPlayerMessages();
    }
    EXPECT_TRUE(Has(atKit, kServerPlayerId, NEWHOST));
    bool serverAnnounced = false;
    for (const dplay::SystemMessage& m : SystemMessagesOf(atKit))
        serverAnnounced =
            serverAnnounced || (m.type == dplay::DPSYS_CREATEPLAYERORGROUP && m.id == kServerPlayerId);
    EXPECT_TRUE(serverAnnounced);
    std::vector<uint8_t> data;
    ASSERT_FALSE(dplay::Failed(kit.session->GetPlayerData(kServerPlayerId, data)));
    PlayerData server;
    ASSERT_TRUE(DeserializePlayerData(data, server));
    // The server player's data carries the phase of the game in progress, which was set to playing
    // on this machine above.
    EXPECT_EQ(server, (PlayerData{0, 0, kPhasePlaying, 0}));
    // Otto's hidden piece comes out for everyone; Kit's stays in his box.
    bool saw4 = false, saw5 = false;
    for (const PieceBatchMessage& b : BatchesOf(atKit, OUTOFSORTINGBOX))
        for (const PieceBatchEntry& e : b.entries) {
            saw4 = saw4 || e.piece == 4;
            saw5 = saw5 || e.piece == 5;
        }
    EXPECT_TRUE(saw4);
    EXPECT_FALSE(saw5);

    // The new host's own player takes NEWHOST as well.
    DrainLocalPlayerMessages();
    // The change of host may already have posted updates. Clearing them ties the count below to
    // the dispatch of NEWHOST.
    waiting.Clear();
    DispatchIncomingMessages(0);
    EXPECT_GE(waiting.Count(kUpdatePlayerListCommand), 1);
    EXPECT_NE(FindGroup(TableList, 4), nullptr);
    EXPECT_EQ(GetPieceRecord(4)->x, at4.x);
    EXPECT_EQ(GetPieceRecord(4)->y, at4.y);
}

// Passes everything to the machine's session; notes the session name of the puzzle state at
// the moment the server player is created, from when on requests for the options can be served.
class ServerCreationSpy : public dplay::Session {
  public:
    // The inner session is only referred to, not owned, so it must outlive the spy.
    explicit ServerCreationSpy(dplay::Session& inner) : inner_(inner) {}
    std::string nameAtServerCreation;
    bool serverCreated = false;

    dplay::HRESULT GetCaps(uint32_t flags, dplay::Caps& caps) override { return inner_.GetCaps(flags, caps); }
    dplay::HRESULT CreatePlayer(const std::string& shortName, dplay::ArrivalNotify notify, const void* data,
                                uint32_t size, uint32_t flags, dplay::DPID& id) override {
        // The name is noted before the call is passed on. Noted afterwards, it could be one
        // written after the server player already existed, which is the very order the test must
        // detect.
        if (flags & dplay::DPPLAYER_SERVERPLAYER) {
            serverCreated = true;
            nameAtServerCreation = SessionName();
        }
        return inner_.CreatePlayer(shortName, std::move(notify), data, size, flags, id);
    }
    dplay::HRESULT DestroyPlayer(dplay::DPID id) override { return inner_.DestroyPlayer(id); }
    dplay::HRESULT EnumPlayers(std::vector<dplay::DPID>& players) override {
        return inner_.EnumPlayers(players);
    }
    dplay::HRESULT GetPlayerName(dplay::DPID id, std::string& name) override {
        return inner_.GetPlayerName(id, name);
    }
    dplay::HRESULT GetPlayerData(dplay::DPID id, std::vector<uint8_t>& data) override {
        return inner_.GetPlayerData(id, data);
    }
    dplay::HRESULT SetPlayerData(dplay::DPID id, const void* data, uint32_t size, uint32_t flags) override {
        return inner_.SetPlayerData(id, data, size, flags);
    }
    dplay::HRESULT GetSessionDesc(dplay::SessionDesc& desc) override { return inner_.GetSessionDesc(desc); }
    dplay::HRESULT SetSessionDesc(const dplay::SessionDesc& desc) override {
        return inner_.SetSessionDesc(desc);
    }
    dplay::HRESULT Send(dplay::DPID from, dplay::DPID to, uint32_t flags, const void* data,
                        uint32_t size) override {
        return inner_.Send(from, to, flags, data, size);
    }
    dplay::HRESULT Receive(dplay::DPID& from, dplay::DPID& to, uint32_t flags, void* buffer,
                           uint32_t& size) override {
        return inner_.Receive(from, to, flags, buffer, size);
    }
    dplay::HRESULT Close() override { return inner_.Close(); }

  private:
    dplay::Session& inner_;
};

// The server player answers requests for the options (on another thread) as soon as it exists:
// the session's new name must be in the puzzle state by then, not written while it answers.
TEST_F(SessionThreadsTest, TheNewHostsNameIsInPlaceBeforeItsServerPlayerExists) {
    Peer otto = Connect("Otto", true);
    ConnectMe("Mira");
    Peer kit = Connect("Kit");
    FillSlots();
    std::strcpy(shell::gPuzzleState.netOptions.sessionName, "Otto");
    ServerCreationSpy spy(*me.session);
    net::SetDirectPlayObject(&spy);
    // Both ways to the session, the DirectPlay object and the dispatch binding, are pointed at the
    // spy, so the creation is seen whichever of them is used.
    SetDispatchBinding(DispatchBinding{nullptr, &spy, &env, &ops});

    network.Disconnect(*otto.session, false);
    DrainSystemMessages();
    // The spy is a local object, and a failed assertion leaves the test at once. The real session
    // is therefore put back before the first check, so that TearDown never runs with a global
    // pointing at a destroyed spy.
    SetDispatchBinding(DispatchBinding{nullptr, me.session.get(), &env, &ops});
    net::SetDirectPlayObject(me.session.get());

    // Without this check a server player that was never created would show up only as an empty
    // name.
    ASSERT_TRUE(spy.serverCreated);
    EXPECT_EQ(spy.nameAtServerCreation, "Mira");
    EXPECT_EQ(SessionName(), "Mira");
    dplay::SessionDesc desc;
    ASSERT_FALSE(dplay::Failed(kit.session->GetSessionDesc(desc)));
    EXPECT_EQ(desc.sessionName, "Mira");
}

// ---- the threads ----

TEST_F(SessionThreadsTest, TheLocalThreadEntersPlayersAndFollowsAChangeOfHost) {
    Peer otto = Connect("Otto", true);
    ConnectMe("Mira");
    Peer kit = Connect("Kit");
    FillSlots();
    FakeWindow waiting(SessionWindowKind::WaitStart);
    ASSERT_TRUE(StartLocalReceiveThread());
    EXPECT_TRUE(StartLocalReceiveThread()); // once only
    EXPECT_FALSE(ServerReceiveThreadRunning());

    Peer nia = Connect("Nia");
    ASSERT_TRUE(waiting.WaitFor(kUpdatePlayerListCommand));
    // Slots 0 to 2 belong to Otto, Mira and Kit, so Nia gets 3. The slot is read without waiting,
    // which relies on it being filled before the update command is posted.
    EXPECT_EQ(SlotOfPlayer(nia.player), 3);

    network.Disconnect(*otto.session, false);
    std::vector<Received> atKit;
    ASSERT_TRUE(WaitForType(kit, NEWHOST, &atKit));
    // WaitForType matches the type alone; this adds that the message came from the server player.
    EXPECT_TRUE(Has(atKit, kServerPlayerId, NEWHOST));
    // Nothing waits here, so these checks rely on the server thread being started and the name set
    // before NEWHOST is sent.
    EXPECT_TRUE(ServerReceiveThreadRunning());
    EXPECT_EQ(SessionName(), "Mira");

    // The new host's server player answers requests (on its thread, or the view's dispatch pass
    // that this loop stands in for).
    kit.Send(kit.player, kServerPlayerId, EncodeBareMessage({REQUEST_NETOPTIONS}));
    bool answered = false;
    const auto until = std::chrono::steady_clock::now() + kGiveUp;
    while (!answered && std::chrono::steady_clock::now() < until) {
        DispatchIncomingMessages(0);
        answered = Has(kit.Take(), kServerPlayerId, NETOPTIONS);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(answered);

    // The threads are stopped here and not left to TearDown because the waiting window is
    // destroyed when the test body ends, and a running thread could still post to it.
    StopReceiveThreads();
    EXPECT_FALSE(LocalReceiveThreadRunning());
    EXPECT_FALSE(ServerReceiveThreadRunning());
}

TEST_F(SessionThreadsTest, AReplyEndsAPendingWaitThroughTheLocalThread) {
    Peer hal = Connect("Hal", true);
    ConnectMe("Mira");
    FillSlots();
    ASSERT_TRUE(StartLocalReceiveThread());
    GameDataMessage sent;
    sent.columns = 7;
    sent.rows = 5;
    sent.pictureWidth = 640;
    sent.pictureHeight = 480;
    // The wait below blocks this thread, so the reply must come from another. It is held back
    // until the wait is pending; sent earlier, it could be taken before anyone waited for it.
    std::thread host([&] {
        const auto until = std::chrono::steady_clock::now() + kGiveUp;
        while (!TheNetDelivery().WaitPending() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hal.Send(kServerPlayerId, me.player, EncodeGameData(sent));
    });
    const win::BOOL arrived = WaitForNetMessage(GAMEDATA, 30000);
    // The join comes before the assertion because a failed assertion returns at once, and
    // destroying a thread that has not been joined ends the process.
    host.join();
    ASSERT_TRUE(arrived);
    GameDataMessage got;
    ASSERT_TRUE(DecodeGameData(AwaitedMessageCopy(), got));
    EXPECT_EQ(got.columns, 7u);
    EXPECT_EQ(got.rows, 5u);
    EXPECT_EQ(got.pictureWidth, 640u);
}

TEST_F(SessionThreadsTest, ALostSessionReachesTheViewFromTheLocalThread) {
    Peer hal = Connect("Hal", true);
    ConnectMe("Mira");
    FillSlots();
    ASSERT_TRUE(StartLocalReceiveThread());
    network.Disconnect(*me.session, true);
    EXPECT_TRUE(WaitForViewCommand(kIdSessionLost));
}

TEST_F(SessionThreadsTest, StopEndsAndJoinsBothThreadsEvenOneWaitingForThePlayerListGate) {
    Peer hal = Connect("Hal", true);
    ConnectMe("Mira");
    FillSlots();
    ASSERT_TRUE(StartLocalReceiveThread());
    ASSERT_TRUE(StartServerReceiveThread());
    // The join code holds the gate: the thread stops at the announcement, wherever it is.
    PlayerListGate.Reset();
    Peer nia = Connect("Nia");
    // The local thread can be blocked on the closed gate at this point. If the stop did not wake
    // it, the join would never return and the test would hang instead of failing.
    StopReceiveThreads();
    EXPECT_FALSE(LocalReceiveThreadRunning());
    EXPECT_FALSE(ServerReceiveThreadRunning());
    // The interrupted announcement must not be carried out on the way out: Nia has no slot after
    // the stop.
    EXPECT_EQ(SlotOfPlayer(nia.player), -1);

    // They can be started again, and then take what is waiting.
    FakeWindow waiting(SessionWindowKind::WaitStart);
    ASSERT_TRUE(StartLocalReceiveThread());
    Peer ona = Connect("Ona");
    EXPECT_TRUE(WaitUntil([&] { return SlotOfPlayer(ona.player) != -1; }));
    EXPECT_TRUE(waiting.WaitFor(kUpdatePlayerListCommand));
    // Stopped while the window still exists, since it is destroyed before TearDown runs.
    StopReceiveThreads();
}
