#include "net/DispatchPieces.h"

#include <array>
#include <mutex>
#include <vector>

#include "net/ApplyOperations.h"
#include "net/DispatchEnvironment.h"
#include "net/PieceRequests.h"
#include "net/PieceStateTable.h"
#include "net/SenderChecks.h"
#include "net/players/PieceHolders.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "platform/win/tick.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace net {
namespace {

using Guard = std::lock_guard<win::NamedMutex>;

// Read under PIECEMutex: the GUI thread may free the pieces between the test and the read.
DecodeLimits Limits() {
    Guard lock(win::PieceMutex());
    return DecodeLimits{PieceArray ? uint32_t(PieceArray->count) : 0};
}

uint32_t Me() {
    return LocalPlayerId.load();
}

bool InSession() {
    return SessionOpen.load() != 0;
}

// ---- the host's rules for what it serves and relays ----

// A piece may be handled by the sender when nobody holds it or he does.
bool FreeOrSenders(uint32_t piece, uint32_t sender) {
    const int owner = OwnerSlotOfPiece(piece);
    if (owner == kNoSlot) return true;
    const int slot = SlotOfPlayer(sender);
    return slot >= 0 && owner == slot;
}

bool SortingBoxesAllowed() {
    return !InSession() || shell::gPuzzleState.netOptions.sortingBoxes != 0;
}

bool RotationAllowed() {
    return shell::gPuzzleState.rotatedPieces != 0;
}

bool Permitted(uint32_t permission) {
    return !InSession() || shell::gPuzzleState.netOptions.permissions[permission] != 0;
}

// The sender must have a slot in a session (the server player and outsiders cannot act as
// players); without one every id maps to slot 0.
bool SenderHasSlot(uint32_t sender) {
    return SlotOfPlayer(sender) >= 0;
}

void Relay(ByteView data, bool guaranteed) {
    DispatchDelivery().SendNetMessage(kServerPlayerId, kAllPlayersId,
                                      guaranteed ? dplay::DPSEND_GUARANTEED : 0, data.data(),
                                      uint32_t(data.size()));
}

void SendTo(uint32_t from, uint32_t to, bool guaranteed, const Bytes& m) {
    if (m.empty()) return;
    DispatchDelivery().SendNetMessage(from, to, guaranteed ? dplay::DPSEND_GUARANTEED : 0, m.data(),
                                      uint32_t(m.size()));
}

// The host's record update: after a copy that is not a request to the server player.
bool HostRecordUpdate(const QueuedMessage& q) {
    return q.to != kServerPlayerId && IsHostOrAlone();
}

void RepaintGroups(const std::vector<uint32_t>& pieces) {
    win::RECT area{};
    {
        Guard lock(win::PieceMutex());
        for (uint32_t p : pieces)
            GrowRect(&area, GroupRect(TableList, int32_t(p)));
    }
    QueueViewRepaint(ClientArea(area), true);
}

void HoldGroup(uint32_t piece, int slot) {
    Guard lock(win::PieceMutex());
    PieceGroup* g = FindGroup(TableList, int32_t(piece));
    for (GroupMember* m = g ? g->first : nullptr; m; m = m->next)
        SetPieceOwner(m->piece, slot);
}

// Waited requests that the host cannot serve are answered to the requester alone, not
// guaranteed (his request loop sends again until an answer comes).
void AnswerRequester(uint32_t requester, const Bytes& m) {
    SendTo(kServerPlayerId, requester, false, m);
}

// A drop the host cannot apply: where the piece is on the host, laid at home when SolvedList
// holds it. The answer names the server player as the dropper: nobody is credited with a
// placement, and the requester tells it from an announcement of a real drop.
void AnswerUnservedDrop(uint32_t requester, int32_t piece) {
    Bytes answer;
    {
        Guard lock(win::PieceMutex());
        const int32_t target = FindGroup(SolvedList, piece) ? kDropAtHome : kDropPlain;
        answer = MakeDropMessage(kServerPlayerId, piece, target);
    }
    AnswerRequester(requester, answer);
}

// A drop of a piece that lies hidden here with the requester as its holder follows his crossing
// out of his own sorting box, which is not applied here yet: it is relayed to this machine's own
// player first, or is still being resent. The drop is left unanswered, so that his request loop
// sends it again until the piece is on the table; answering it would put his piece back where it
// lay hidden while everybody else takes it out where he let it cross. A crossing that is not
// applied for kCrossingPatienceMs gets the answer after all: nobody waits for ever.
constexpr uint32_t kCrossingPatienceMs = 5000;
// A request loop resends every half second; a longer silence starts a new wait.
constexpr uint32_t kCrossingRequestGapMs = 2000;

struct AwaitedCrossing {
    int32_t piece = -1;
    uint32_t since = 0;
    uint32_t last = 0;
};
std::mutex gCrossingsMutex; // a leaf
std::array<AwaitedCrossing, kPlayerSlots> gCrossings;

bool AwaitingOwnCrossing(int slot, int32_t piece) {
    if (slot < 0 || slot >= kPlayerSlots) return false;
    bool hidden;
    {
        Guard lock(win::PieceMutex());
        hidden = FindGroup(NetworkPieceList, piece) != nullptr && OwnerSlotOfPiece(uint32_t(piece)) == slot;
    }
    std::lock_guard<std::mutex> lock(gCrossingsMutex);
    AwaitedCrossing& c = gCrossings[size_t(slot)];
    const uint32_t now = win::GetTickCount();
    if (!hidden) {
        c = AwaitedCrossing{};
        return false;
    }
    if (c.piece != piece || win::TicksBetween(c.last, now) > kCrossingRequestGapMs) c = {piece, now, now};
    c.last = now;
    if (win::TicksBetween(c.since, now) < kCrossingPatienceMs) return true;
    c = AwaitedCrossing{};
    return false;
}

void ForgetAwaitedCrossing(int slot) {
    if (slot < 0 || slot >= kPlayerSlots) return;
    std::lock_guard<std::mutex> lock(gCrossingsMutex);
    gCrossings[size_t(slot)] = AwaitedCrossing{};
}

// The requester's side of that answer: the piece goes where the host has it and is no longer
// his; other players' holds stay.
void OnUnservedDropAnswer(const PieceDropMessage& m) {
    // The host answered from its own model: nothing to bring up to date.
    if (IsHostOrAlone()) return;
    const int32_t piece = int32_t(m.piece);
    const int mine = SlotOfPlayer(Me());
    {
        Guard lock(win::PieceMutex());
        PieceGroup* g = FindGroup(TableList, piece);
        for (GroupMember* mm = g ? g->first : nullptr; mm; mm = mm->next)
            if (mine >= 0 && OwnerSlotOfPiece(mm->piece) == mine) ReleasePiece(mm->piece);
    }
    win::RECT before = GroupRect(TableList, piece);
    if (PieceOperations* ops = DispatchOps()) ops->SetGroupRotation(TableList, piece, int32_t(m.rotation));
    QueueViewRepaint(ClientArea(before), false);
    if (m.target == kDropAtHome) {
        ApplyDropInList(TableList, piece, m.x, m.y, kDropAtHome, m.player);
    } else {
        DeselectGroup(TableList, piece);
        ApplyRemoteMove(piece, m.x, m.y, true);
    }
}

// ---- moves, drops, turns, sorting boxes ----

bool OnMove(uint16_t type, const QueuedMessage& q, ByteView data) {
    PieceMoveMessage m;
    if (!DecodePieceMove(data, Limits(), m)) return false;
    const bool toServer = q.to == kServerPlayerId;
    if (toServer) {
        if (m.player != q.from || !SenderHasSlot(q.from)) return false;
        if (type == MOVEPIECE && !FreeOrSenders(m.piece, q.from)) return false;
        Relay(data, false);
    }
    if (type == MOVEPIECE) {
        // Moves are not guaranteed and may arrive after the drop that ended the drag; in a session
        // only the mover's own hold makes one current.
        const bool current = !InSession() || (SlotOfPlayer(m.player) >= 0 &&
                                              OwnerSlotOfPiece(m.piece) == SlotOfPlayer(m.player));
        if (!toServer && m.player != Me() && current) ApplyRemoteMove(int32_t(m.piece), m.x, m.y, false);
        if (HostRecordUpdate(q)) UpdatePieceRecords(m.piece, true);
        return true;
    }
    const int slot = SlotOfPlayer(m.player);
    if (m.player != q.to && slot >= 0) {
        int32_t x = m.x, y = m.y;
        shell::PictureToPlayAreaXY(x, y);
        ApplyRemoteMoveSelected(int32_t(m.piece), x, y, slot, false);
    }
    if (HostRecordUpdate(q) && slot >= 0) UpdateOwnerRecords(slot);
    return true;
}

bool OnDrop(const QueuedMessage& q, ByteView data) {
    PieceDropMessage m;
    if (!DecodePieceDrop(data, Limits(), m)) return false;
    if (m.target >= 0 && uint32_t(m.target) >= Limits().pieceCount) return false;
    const int32_t piece = int32_t(m.piece);
    if (q.to == kServerPlayerId) {
        // A player's drop request: only his own and only a plain drop. He waits for an answer
        // about the piece, also when the host cannot serve it.
        if (m.player != q.from || m.target != kDropPlain) return false;
        const int slot = SlotOfPlayer(q.from);
        if (slot < 0 || !FreeOrSenders(m.piece, q.from) || !ApplyRemoteDrop(piece, m.x, m.y, q.from)) {
            if (!AwaitingOwnCrossing(slot, piece)) AnswerUnservedDrop(q.from, piece);
            return false;
        }
        ForgetAwaitedCrossing(slot);
        if (IsHostOrAlone()) UpdatePieceRecords(m.piece, true);
        return true;
    }
    // Only the host's answers to unserved drops name the server player.
    if (m.player == kServerPlayerId) {
        OnUnservedDropAnswer(m);
        return true;
    }
    // An announcement (the sender checks let only the server player's through).
    uint32_t members = 0;
    {
        Guard lock(win::PieceMutex());
        PieceGroup* g = FindGroup(TableList, piece);
        if (!g) g = FindGroup(SolvedList, piece);
        members = g ? g->count : 0;
        if (m.target == kDropPlain)
            for (GroupMember* mm = g ? g->first : nullptr; mm; mm = mm->next)
                ReleasePiece(mm->piece);
    }
    win::RECT before = GroupRect(TableList, piece);
    if (PieceOperations* ops = DispatchOps()) ops->SetGroupRotation(TableList, piece, int32_t(m.rotation));
    QueueViewRepaint(ClientArea(before), false);
    ApplyDropInList(TableList, piece, m.x, m.y, m.target, m.player);
    if (m.player == Me() && m.target == kDropAtHome &&
        shell::gPuzzleState.netOptions.gameType != shell::kGameTeamCompetitive) {
        LocalPlayerData.piecesPlaced += members;
        LocalPlayerData.elapsedMs = win::TicksBetween(DispatchEnv().GameStartTick(), win::GetTickCount());
        PublishPlayerData();
    }
    return true;
}

bool OnBatch(uint16_t type, const QueuedMessage& q, ByteView data) {
    PieceBatchMessage m;
    if (!DecodePieceBatch(data, Limits(), m)) return false;
    if (q.to == kServerPlayerId) {
        if (m.sender != q.from || !SenderHasSlot(q.from)) return false;
        if (type == OUTOFSORTINGBOX && !SortingBoxesAllowed()) return false;
        for (const PieceBatchEntry& e : m.entries) {
            if (!FreeOrSenders(e.piece, q.from)) return false;
            if (e.rotation != 0 && !RotationAllowed()) return false;
        }
        Relay(data, true);
        return true;
    }
    if (m.sender != Me()) {
        PieceOperations* ops = DispatchOps();
        for (const PieceBatchEntry& e : m.entries) {
            const int32_t piece = e.piece;
            DeselectGroup(NetworkPieceList, piece);
            if (type == OUTOFSORTINGBOX) MovePieceToList(TableList, NetworkPieceList, piece);
            win::RECT before = GroupRect(TableList, piece);
            if (ops) ops->SetGroupRotation(TableList, piece, e.rotation & 3);
            QueueViewRepaint(ClientArea(before), false);
            ApplyRemoteMove(piece, e.x, e.y, true);
        }
    }
    if (HostRecordUpdate(q))
        for (const PieceBatchEntry& e : m.entries)
            UpdatePieceRecords(e.piece, true);
    return true;
}

bool OnRotateRequest(uint16_t type, const QueuedMessage& q, ByteView data) {
    RotateRequestMessage m;
    if (!DecodeRotateRequest(data, Limits(), m)) return false;
    if (type == REQUESTROTATE_ACK) {
        if (q.to == kServerPlayerId) return false;
        if (m.ok == 0) DispatchEnv().PlaySound(SoundId::Refused);
        return true;
    }
    if (q.to != kServerPlayerId) return false;
    const int owner = OwnerSlotOfPiece(m.piece);
    const bool heldByOther = owner != kNoSlot && PlayerSlotTable[size_t(owner)].dpid.load() != q.from;
    if (heldByOther || !RotationAllowed() || !SenderHasSlot(q.from)) {
        SendTo(kServerPlayerId, q.from, false, EncodeRotateRequest({REQUESTROTATE_ACK, 0, m.piece, 0}));
        return false;
    }
    SendTo(kServerPlayerId, kAllPlayersId, true, EncodeRotatePiece({ROTATEPIECE, m.piece, q.from}));
    return true;
}

bool OnRotatePiece(uint16_t type, const QueuedMessage& q, ByteView data) {
    RotatePieceMessage m;
    if (!DecodeRotatePiece(data, Limits(), m)) return false;
    if (type == ROTATEPIECE) {
        if (q.to == kServerPlayerId) return false;
        ApplyRemoteRotate(TableList, int32_t(m.piece), m.player);
    } else if (q.to == kServerPlayerId) {
        if (m.player != q.from || !SenderHasSlot(q.from) || !SortingBoxesAllowed() || !RotationAllowed())
            return false;
        Relay(data, true);
        return true;
    } else {
        ApplyRemoteRotate(NetworkPieceList, int32_t(m.piece), m.player);
    }
    if (HostRecordUpdate(q)) UpdatePieceRecords(m.piece, true);
    return true;
}

bool OnConnectInBox(const QueuedMessage& q, ByteView data) {
    PieceDropMessage m;
    if (!DecodePieceDrop(data, Limits(), m)) return false;
    if (m.target < 0 || uint32_t(m.target) >= Limits().pieceCount) return false;
    if (q.to == kServerPlayerId) {
        if (m.player != q.from || !SenderHasSlot(q.from) || !SortingBoxesAllowed()) return false;
        if (!FreeOrSenders(m.piece, q.from)) return false;
        Relay(data, true);
        return true;
    }
    ApplyDropInList(NetworkPieceList, int32_t(m.piece), 0, 0, m.target, m.player);
    if (HostRecordUpdate(q)) UpdatePieceRecords(m.piece, true);
    return true;
}

// ---- pick-ups, selections, arrange, solve ----

bool OnRequestPickup(const QueuedMessage& q, ByteView data) {
    PickupMessage m;
    if (!DecodePickup(data, Limits(), m)) return false;
    if (q.to != kServerPlayerId || m.player != q.from) return false;
    const int slot = SlotOfPlayer(q.from);
    bool granted =
        slot >= 0 && FindGroup(TableList, int32_t(m.piece)) != nullptr && FreeOrSenders(m.piece, q.from);
    if (granted && InSession() && CountPiecesOwnedBy(slot) > kHeldPiecesLimit) granted = false;
    PickupMessage answer{PICKUPPIECE, m.player, m.piece, granted ? 1u : 0u};
    if (!granted) {
        SendTo(kServerPlayerId, q.from, false, EncodePickup(answer));
        return false;
    }
    SendTo(kServerPlayerId, kAllPlayersId, true, EncodePickup(answer));
    HoldGroup(m.piece, slot);
    RepaintGroups({m.piece});
    return true;
}

bool OnPickup(const QueuedMessage& q, ByteView data) {
    PickupMessage m;
    if (!DecodePickup(data, Limits(), m)) return false;
    if (q.to == kServerPlayerId) return false;
    if (m.granted) {
        const int slot = SlotOfPlayer(m.player);
        if (slot >= 0) HoldGroup(m.piece, slot);
        if (m.player != q.to) RepaintGroups({m.piece});
    }
    return true;
}

// The 20-byte SELECTPIECES of count 0 that ends a selection request of which nothing is kept.
Bytes NoneSelected(const PieceListMessage& request) {
    PieceListMessage none;
    none.type = SELECTPIECES;
    none.player = request.player;
    none.requestId = request.requestId;
    none.count = 0;
    return EncodePieceList(none);
}

bool OnPieceList(uint16_t type, const QueuedMessage& q, ByteView data) {
    PieceListMessage m;
    if (!DecodePieceList(data, Limits(), m)) return false;
    const bool toServer = q.to == kServerPlayerId;
    if (toServer && m.player != q.from) return false;
    if (toServer && !SenderHasSlot(q.from)) {
        // Without a slot nothing can be his: a selection he waits on is answered with none.
        if (type == REQUESTSELECTION) AnswerRequester(q.from, NoneSelected(m));
        return false;
    }
    const int slot = SlotOfPlayer(m.player);
    std::vector<uint32_t> listed(m.ids.begin(), m.ids.end());

    switch (type) {
    case REQUESTSELECTION: {
        if (!toServer) return false;
        PieceListMessage kept;
        if (FilterPieceListMessage(m, kept, q.from) == 0) {
            AnswerRequester(q.from, NoneSelected(m));
            return true;
        }
        kept.type = SELECTPIECES;
        kept.player = m.player;
        kept.requestId = m.requestId;
        if (slot >= 0) {
            {
                Guard lock(win::PieceMutex());
                for (uint16_t id : kept.ids)
                    SetPieceOwner(id, slot);
            }
            RepaintGroups(std::vector<uint32_t>(kept.ids.begin(), kept.ids.end()));
            UpdateOwnerRecords(slot);
        }
        SendTo(kServerPlayerId, kAllPlayersId, true, EncodePieceList(kept));
        return true;
    }
    case SELECTPIECES:
        if (toServer) return false;
        if (slot >= 0) {
            Guard lock(win::PieceMutex());
            for (uint32_t id : listed)
                SetPieceOwner(id, slot);
        }
        if (m.player != q.to) RepaintGroups(listed);
        return true;
    case UNSELECTPIECES: {
        if (slot < 0) return false;
        win::RECT area{};
        {
            Guard lock(win::PieceMutex());
            if (m.count == -1) {
                for (PieceGroup* g = TableList ? TableList->head : nullptr; g; g = g->next)
                    for (GroupMember* mm = g->first; mm; mm = mm->next)
                        if (OwnerSlotOfPiece(mm->piece) == slot) {
                            GrowRect(&area, GroupRect(TableList, int32_t(mm->piece)));
                            ReleasePiece(mm->piece);
                        }
            } else {
                for (uint32_t id : listed)
                    if (OwnerSlotOfPiece(id) == slot) {
                        GrowRect(&area, GroupRect(TableList, int32_t(id)));
                        ReleasePiece(id);
                    }
            }
        }
        UpdateOwnerRecords(slot);
        if (toServer) Relay(data, true);
        QueueViewRepaint(ClientArea(area), true);
        return true;
    }
    case INTOSORTINGBOX:
        if (toServer) {
            if (!SortingBoxesAllowed()) return false;
            for (uint32_t id : listed)
                if (!FreeOrSenders(id, q.from)) return false;
            Relay(data, true);
            return true;
        }
        if (m.player != Me()) {
            win::RECT area{};
            {
                Guard lock(win::PieceMutex());
                for (uint32_t id : listed) {
                    GrowRect(&area, GroupRect(TableList, int32_t(id)));
                    MovePieceToList(NetworkPieceList, TableList, int32_t(id));
                }
            }
            QueueViewRepaint(ClientArea(area), true);
        }
        if (HostRecordUpdate(q))
            for (uint32_t id : listed)
                UpdatePieceRecords(id, true);
        return true;
    case SOLVEINBOX: {
        if (toServer) return false; // relayed before the phase gate
        PieceOperations* ops = DispatchOps();
        if (!ops) return false;
        const win::POINT pan{shell::gPuzzleState.panOffsetX, shell::gPuzzleState.panOffsetY};
        bool hidden = false;
        for (uint32_t id : listed) {
            const int32_t p = int32_t(id);
            PieceList* lists[] = {TableList,         NetworkPieceList,  SortingBoxList[0],
                                  SortingBoxList[1], SortingBoxList[2], SortingBoxList[3]};
            for (PieceList* l : lists)
                if (FindGroup(l, p)) {
                    ops->SolvePiece(l, p, pan);
                    hidden = hidden || l != TableList;
                    break;
                }
        }
        if (hidden) {
            DispatchEnv().PlaySound(SoundId::LockPiece);
            DispatchEnv().InvalidateOverview(true);
            DispatchEnv().InvalidateWholeView(true);
            ops->CheckSolved();
        }
        DispatchEnv().RefreshSortingBoxes();
        if (HostRecordUpdate(q))
            for (uint32_t id : listed)
                UpdatePieceRecords(id, true);
        return true;
    }
    default:
        return false;
    }
}

bool OnArrange(const QueuedMessage& q, ByteView data) {
    ArrangeMessage m;
    if (!DecodeArrange(data, m)) return false;
    if (q.to == kServerPlayerId) {
        if (m.player != q.from) return false;
        if (!SenderHasSlot(q.from)) {
            // His wait ends on his own copy; without a slot it arranges nothing of his.
            AnswerRequester(q.from, Bytes(data.begin(), data.end()));
            return false;
        }
        if (!Permitted(shell::kPermitArrange)) return false;
        Relay(data, true);
        return true;
    }
    win::RECT r{m.left, m.top, m.right, m.bottom};
    shell::PictureRectToPlayArea(r);
    ApplyRemoteArrange(m.player, TableList, r, 1);
    const int slot = SlotOfPlayer(m.player);
    if (HostRecordUpdate(q) && slot >= 0) UpdateOwnerRecords(slot);
    return true;
}

bool OnSolveSelected(const QueuedMessage& q, ByteView data) {
    SolveSelectedMessage m;
    if (!DecodeSolveSelected(data, m)) return false;
    if (q.to == kServerPlayerId) {
        if (m.player != q.from) return false;
        if (!SenderHasSlot(q.from)) {
            // As for ARRANGEPIECES: his own copy lays nothing at home.
            AnswerRequester(q.from, Bytes(data.begin(), data.end()));
            return false;
        }
        if (!Permitted(shell::kPermitSolve)) return false;
        Relay(data, true);
        return true;
    }
    const int slot = SlotOfPlayer(m.player);
    // The records are brought up to date before the pieces leave the player's hold.
    std::vector<uint32_t> held;
    if (HostRecordUpdate(q) && slot >= 0) {
        Guard lock(win::PieceMutex());
        for (PieceGroup* g = TableList ? TableList->head : nullptr; g; g = g->next)
            if (g->first && OwnerSlotOfPiece(g->first->piece) == slot) held.push_back(g->first->piece);
    }
    ApplyRemoteSolveSelected(m.player, TableList);
    for (uint32_t p : held)
        UpdatePieceRecords(p, true);
    return true;
}

} // namespace

bool DispatchPieceMessage(uint16_t type, const QueuedMessage& q, ByteView data) {
    // SOLVEINBOX is relayed whatever the host's own phase.
    if (type == SOLVEINBOX && q.to == kServerPlayerId) {
        PieceListMessage m;
        if (!DecodePieceList(data, Limits(), m)) return false;
        if (m.player != q.from || !SenderHasSlot(q.from) || !SortingBoxesAllowed() ||
            !Permitted(shell::kPermitSolve))
            return false;
        for (uint16_t id : m.ids)
            if (!FreeOrSenders(id, q.from)) return false;
        Relay(data, true);
        return true;
    }
    if (!PieceOperationsAllowed()) return false;
    switch (type) {
    case MOVEPIECE:
    case MOVESELECTED:
        return OnMove(type, q, data);
    case DROPPIECE:
        return OnDrop(q, data);
    case DROPSELECTED:
    case OUTOFSORTINGBOX:
        return OnBatch(type, q, data);
    case REQUESTROTATE:
    case REQUESTROTATE_ACK:
        return OnRotateRequest(type, q, data);
    case ROTATEPIECE:
    case ROTATEINBOX:
        return OnRotatePiece(type, q, data);
    case CONNECTINBOX:
        return OnConnectInBox(q, data);
    case REQUESTPICKUP:
        return OnRequestPickup(q, data);
    case PICKUPPIECE:
        return OnPickup(q, data);
    case REQUESTSELECTION:
    case SELECTPIECES:
    case UNSELECTPIECES:
    case INTOSORTINGBOX:
    case SOLVEINBOX:
        return OnPieceList(type, q, data);
    case ARRANGEPIECES:
        return OnArrange(q, data);
    case SOLVESELECTED:
        return OnSolveSelected(q, data);
    default:
        return false;
    }
}

} // namespace net
