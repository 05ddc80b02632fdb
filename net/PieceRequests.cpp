/*
 * Turns a player's actions on pieces into encoded messages, or in a competitive game applies
 * several of them straight to the local lists. Requests whose answer matters go through
 * RequestLoop, which blocks the calling thread until an answer is accepted or sending fails; the
 * others go out through Send and return at once. Searches for pieces share one path,
 * SelectionRequest, which filters the ids, asks the host and then selects what was granted.
 * Positions are converted from PlayArea to picture coordinates before they are encoded. Piece-list
 * messages draw their ids from one shared counter.
 */
#include "net/PieceRequests.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "net/ApplyOperations.h"
#include "net/DispatchEnvironment.h"
#include "net/PackedPieceList.h"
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

// Incremented before use, so the first id drawn is 1. SelectionRequest compares the id in an
// answer with the one it sent.
std::atomic<uint32_t> RequestIdCounter{0};
// Tick counts of the last notices. The two kinds are timed apart, so dragging one piece does not
// hold back notices for a selection.
std::atomic<uint32_t> gLastMovePiece{0};
std::atomic<uint32_t> gLastMoveSelected{0};

uint32_t Me() {
    return LocalPlayerId.load();
}

// Taken anew for each decode, so the limit follows the current puzzle; it is 0 while no puzzle is
// loaded.
DecodeLimits Limits() {
    return DecodeLimits{PieceArray ? uint32_t(PieceArray->count) : 0};
}

// The host refuses arranging and solving on the table that the session does not permit; such
// a request is not sent, as its answer would never come.
bool SessionPermits(uint32_t permission) {
    // Without an open session the options are not consulted and everything is permitted.
    return !SessionOpen.load() || shell::gPuzzleState.netOptions.permissions[permission] != 0;
}

bool IsSortingBox(PieceList* list) {
    // A null list is ruled out first, because it would compare equal to a null entry in
    // SortingBoxList.
    return list &&
           std::find(std::begin(SortingBoxList), std::end(SortingBoxList), list) != std::end(SortingBoxList);
}

// The piece's box position in picture-frame coordinates, and its rotation.
win::POINT PicturePosition(int32_t piece) {
    win::POINT p{};
    GetPiecePosition(piece, &p);
    shell::PlayAreaToPicture(p);
    return p;
}

void Send(uint32_t from, uint32_t to, bool guaranteed, const Bytes& m) {
    // An empty message is dropped silently; callers get no result from Send in either case.
    if (m.empty()) return;
    DispatchDelivery().SendNetMessage(from, to, guaranteed ? dplay::DPSEND_GUARANTEED : 0, m.data(),
                                      uint32_t(m.size()));
}

// The awaited copy with the delivery's sequence bits taken off the first word.
Bytes AwaitedWithoutSequence() {
    Bytes copy = DispatchDelivery().AwaitedCopy();
    // Bytes 2 and 3 are the upper half of the little-endian first word; bytes 0 and 1 stay as
    // received. A copy shorter than one word is passed on unchanged.
    if (copy.size() >= 4) copy[2] = copy[3] = 0;
    return copy;
}

// Sends the request to the server player and waits for answers of the awaited type until one
// is accepted. A lost session or a request that cannot be sent ends the wait as a refusal.
bool RequestLoop(const Bytes& request, uint16_t awaitedType, const std::function<bool(ByteView)>& accept) {
    if (request.empty()) return false;
    NetDelivery& d = DispatchDelivery();
    for (;;) {
        // Each round sends the same request again, also after an answer that accept turned down,
        // so the receiver may see one request several times. The loop has no limit on rounds of
        // its own.
        if (d.SendAndWait(kServerPlayerId, 0, request.data(), uint32_t(request.size()), awaitedType, true)) {
            Bytes copy = AwaitedWithoutSequence();
            if (accept(copy)) return true;
            continue;
        }
        // Another thread's wait is pending: try again once it is over. Otherwise the send
        // failed or the session is gone.
        if (!d.WaitPending()) return false;
        // The short sleep keeps this thread from spinning while the other wait runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Common end of all the searches. ids is overwritten with -1 where the filter strikes a piece out,
// so callers must not reuse it as the search result. widen may be null; otherwise it grows to
// cover the groups that were selected.
int SelectionRequest(PieceList* list, int32_t n, std::unique_ptr<int32_t[]>& ids, win::RECT* widen) {
    if (n <= 0 || !ids) return 0;
    if (IsCompetitiveGame()) {
        for (int32_t i = 0; i < n; ++i) {
            SelectGroup(list, ids[size_t(i)]);
            if (widen) GrowRect(widen, GroupRect(list, ids[size_t(i)]));
        }
        // This is the number of ids passed in, whereas the cooperative path returns the sum of
        // what SelectGroup reports.
        return n;
    }
    PieceListMessage msg;
    // The filter runs before the header is filled in, because BuildPieceListMessage starts by
    // resetting the whole message; a type or request id set earlier would be lost.
    if (BuildPieceListMessage(n, ids.get(), msg, Me()) == 0) return 0;
    msg.type = REQUESTSELECTION;
    msg.player = Me();
    msg.requestId = ++RequestIdCounter;
    PieceListMessage answer;
    // Player and request id must both match, so a late answer to an earlier selection is not taken
    // for this one.
    const bool ok = RequestLoop(EncodePieceList(msg), SELECTPIECES, [&](ByteView copy) {
        return DecodePieceList(copy, Limits(), answer) && answer.type == SELECTPIECES &&
               answer.player == Me() && answer.requestId == msg.requestId;
    });
    if (!ok) return 0;
    int selected = 0;
    // Only the ids in the answer are selected, which may be fewer than were asked for. Nothing is
    // selected locally before the host has answered.
    for (uint16_t id : answer.ids) {
        selected += SelectGroup(list, id);
        if (widen) GrowRect(widen, GroupRect(list, id));
    }
    return selected;
}

// Coordinates are narrowed to 16 bits here, so the picture position has to lie within -32768 to
// 32767.
PieceBatchEntry EntryOf(int32_t piece) {
    win::POINT p = PicturePosition(piece);
    return PieceBatchEntry{uint16_t(piece), uint16_t(GetPieceRotation(piece)), int16_t(p.x), int16_t(p.y)};
}

} // namespace

uint32_t CurrentRequestId() {
    return RequestIdCounter.load();
}

void ResetMoveNotices() {
    gLastMovePiece = 0;
    gLastMoveSelected = 0;
}

win::BOOL BothNonZero(uint32_t a, uint32_t b) {
    return a != 0 && b != 0 ? TRUE : FALSE;
}

Bytes MakePickupRequest(uint32_t player, int32_t piece) {
    return EncodePickup(PickupMessage{REQUESTPICKUP, player, uint32_t(piece), 0});
}

// Reads the piece's position and rotation at the time of the call, so the piece must already lie
// where it is dropped. target is a group to join or one of kDropPlain and kDropAtHome.
Bytes MakeDropMessage(uint32_t player, int32_t piece, int32_t target) {
    win::POINT p = PicturePosition(piece);
    PieceDropMessage m;
    m.type = DROPPIECE;
    m.player = player;
    m.piece = uint32_t(piece);
    m.rotation = uint32_t(GetPieceRotation(piece));
    m.x = p.x;
    m.y = p.y;
    m.target = target;
    return EncodePieceDrop(m);
}

// Each selected group is represented by one piece. The groups are cut into runs of
// kBatchMaxEntries: 2 * kBatchMaxEntries + 1 groups give three messages, the last with a single
// entry. With nothing selected the result is empty and callers send nothing.
std::vector<Bytes> MakeSelectedBatches(uint16_t type, uint32_t sender, PieceList* list) {
    std::vector<Bytes> out;
    std::unique_ptr<int32_t[]> firsts;
    const int32_t n = ListSelectedGroups(list, firsts);
    for (int32_t i = 0; i < n; i += int32_t(kBatchMaxEntries)) {
        PieceBatchMessage m;
        m.type = type;
        m.sender = sender;
        for (int32_t k = i; k < n && k < i + int32_t(kBatchMaxEntries); ++k)
            m.entries.push_back(EntryOf(firsts[size_t(k)]));
        out.push_back(EncodePieceBatch(m));
    }
    return out;
}

win::BOOL RequestPickUp(PieceList* list, int32_t piece) {
    if (!list || list == SolvedList) return FALSE;
    // Outside the table, and anywhere in a competitive game, no one else has to be asked, so the
    // piece is granted at once.
    if (list != TableList || IsCompetitiveGame()) return TRUE;
    PickupMessage answer;
    // The wait ends on any answer about this piece, even one that names another player. Whether it
    // was granted to this player is judged afterwards, so a refusal does not keep the loop asking.
    const bool ok = RequestLoop(MakePickupRequest(Me(), piece), PICKUPPIECE, [&](ByteView copy) {
        return DecodePickup(copy, Limits(), answer) && answer.type == PICKUPPIECE &&
               answer.piece == uint32_t(piece);
    });
    return ok && answer.granted && answer.player == Me() ? TRUE : FALSE;
}

win::BOOL RequestPickUpToSelect(PieceList* list, int32_t piece) {
    return RequestPickUp(list, piece);
}

// rect is both input and output: it bounds the search and is then widened to enclose the selected
// groups, which may reach beyond it.
int RequestSelectionInRect(PieceList* list, win::RECT& rect) {
    PieceOperations* ops = DispatchOps();
    if (!ops) return 0;
    std::unique_ptr<int32_t[]> ids;
    const int32_t n = ops->ListPiecesInRect(list, rect, ids);
    return SelectionRequest(list, n, ids, &rect);
}

int RequestSelectionByHomeArea(PieceList* list, win::RECT& rect) {
    PieceOperations* ops = DispatchOps();
    if (!ops) return 0;
    std::unique_ptr<int32_t[]> ids;
    const int32_t n = ops->ListPiecesInArea(list, rect, ids);
    return SelectionRequest(list, n, ids, &rect);
}

int RequestFindEdges(PieceList* list, uint32_t edges) {
    PieceOperations* ops = DispatchOps();
    if (!ops) return 0;
    std::unique_ptr<int32_t[]> ids;
    const int32_t n = ops->FindEdges(list, edges, ids);
    return SelectionRequest(list, n, ids, nullptr);
}

int RequestFindNearby(PieceList* list, int32_t piece, int32_t radius) {
    PieceOperations* ops = DispatchOps();
    if (!ops) return 0;
    std::unique_ptr<int32_t[]> ids;
    const int32_t n = ops->FindNearby(list, piece, radius, ids);
    return SelectionRequest(list, n, ids, nullptr);
}

int RequestFindByColour(PieceList* list, const uint32_t* samples, int32_t tolerance, int32_t minimum) {
    PieceOperations* ops = DispatchOps();
    if (!ops || !samples) return 0;
    std::unique_ptr<int32_t[]> ids;
    const int32_t n = ops->FindByColour(list, samples, tolerance, minimum, ids);
    return SelectionRequest(list, n, ids, nullptr);
}

// TRUE comes back without a message for sorting boxes and for a competitive game in a session. For
// the table a request is sent and FALSE returned immediately, so FALSE does not tell a request
// under way from a refusal.
win::BOOL RequestRotate(PieceList* list, int32_t piece) {
    if (!list || list == SolvedList) return FALSE;
    if (IsSortingBox(list) || (IsCompetitiveGame() && SessionOpen.load())) return TRUE;
    if (list != TableList) return FALSE;
    Send(Me(), kServerPlayerId, true,
         EncodeRotateRequest(RotateRequestMessage{REQUESTROTATE, 0, uint32_t(piece), 0}));
    return FALSE;
}

void SendMovePiece(PieceList* list, int32_t piece, int32_t x, int32_t y) {
    if (IsCompetitiveGame() || list != TableList) return;
    const uint32_t now = win::GetTickCount();
    // The interval must be exceeded: after a notice at tick 5000, a call at 5100 is dropped and
    // one at 5101 is sent.
    if (win::TicksBetween(gLastMovePiece.load(), now) <= kMoveNoticeIntervalMs) return;
    shell::PlayAreaToPictureXY(x, y);
    // Sent without guarantee, since the next notice replaces a lost one and the final place
    // travels with the drop.
    Send(Me(), kServerPlayerId, false,
         EncodePieceMove(PieceMoveMessage{MOVEPIECE, Me(), uint32_t(piece), x, y}));
    gLastMovePiece = now;
}

void SendMoveSelected(PieceList* list) {
    if (IsCompetitiveGame() || list != TableList) return;
    const uint32_t now = win::GetTickCount();
    if (win::TicksBetween(gLastMoveSelected.load(), now) <= kMoveNoticeIntervalMs) return;
    std::unique_ptr<int32_t[]> selected;
    const int32_t n = ListSelectedPieces(list, selected);
    if (n > 0) {
        // The lowest piece id stands for the whole selection, so the choice does not depend on the
        // order in which the selected pieces are listed. n > 0 is needed before the result of
        // min_element may be read.
        const int32_t piece = *std::min_element(selected.get(), selected.get() + n);
        win::POINT p = PicturePosition(piece);
        Send(Me(), kServerPlayerId, false,
             EncodePieceMove(PieceMoveMessage{MOVESELECTED, Me(), uint32_t(piece), p.x, p.y}));
    }
    // The time is noted even when nothing was selected, so the list is not searched again until
    // the interval has passed.
    gLastMoveSelected = now;
}

// Takes one of four paths: applied locally in a competitive game, joined locally and announced
// from a sorting box, announced to all by the server player, or sent to the host and waited on by
// any other sender.
void SendDropPiece(uint32_t from, uint32_t player, PieceList* list, int32_t piece) {
    if (!list) return;
    if (IsCompetitiveGame()) {
        win::POINT p = PicturePosition(piece);
        ApplyDropInList(list, piece, p.x, p.y, kDropPlain, player);
        return;
    }
    PieceOperations* ops = DispatchOps();
    if (IsSortingBox(list)) {
        if (!ops) return;
        int joins = 0;
        // Joining is repeated until JoinNeighbours answers a negative value, as a group that has
        // grown may touch further neighbours. Two joins send two CONNECTINBOX messages, then the
        // third call ends the loop and the join sound plays once.
        for (int32_t joined; (joined = ops->JoinNeighbours(list, piece)) >= 0; ++joins) {
            PieceDropMessage m;
            m.type = CONNECTINBOX;
            m.player = Me();
            m.piece = uint32_t(piece);
            m.target = joined;
            Send(from, kServerPlayerId, true, EncodePieceDrop(m));
        }
        DispatchEnv().PlaySound(joins > 0 ? SoundId::JoinPieces : SoundId::DropPiece);
        DispatchEnv().InvalidateListWindow(list, false);
        return;
    }
    // A piece that is no longer on the table has nothing to drop, and no message is sent.
    if (list != TableList || !FindGroup(TableList, piece)) return;
    Bytes drop = MakeDropMessage(player, piece, kDropPlain);
    // The server player announces the drop itself; waiting here would mean waiting for its own
    // answer.
    if (from == kServerPlayerId) {
        Send(kServerPlayerId, kAllPlayersId, true, drop);
        return;
    }
    // The answer only ends the wait. It is matched by piece alone and its contents are discarded
    // here.
    RequestLoop(drop, DROPPIECE, [&](ByteView copy) {
        PieceDropMessage answer;
        return DecodePieceDrop(copy, Limits(), answer) && answer.piece == uint32_t(piece);
    });
}

void SendDropSelected(uint32_t from, PieceList* list) {
    if (IsCompetitiveGame() || list != TableList) return;
    // The server player tells everyone; any other sender goes through the server player.
    const uint32_t to = from == kServerPlayerId ? kAllPlayersId : kServerPlayerId;
    for (const Bytes& m : MakeSelectedBatches(DROPSELECTED, from, list))
        Send(from, to, true, m);
}

void SendDropJoin(uint32_t from, uint32_t player, PieceList* list, int32_t piece, int32_t group) {
    if (IsCompetitiveGame()) {
        win::POINT p = PicturePosition(piece);
        ApplyDropInList(list, piece, p.x, p.y, group, player);
        return;
    }
    if (list != TableList) return;
    // A DROPPIECE addressed to all players passes IsAcceptableSender only when it comes from the
    // server player, so from has to be that player here.
    Send(from, kAllPlayersId, true, MakeDropMessage(player, piece, group));
}

void SendPiecePlaced(uint32_t from, uint32_t player, PieceList* list, int32_t piece) {
    if (IsCompetitiveGame()) {
        win::POINT p = PicturePosition(piece);
        // The drop is applied before the group is looked up below, because it can move the group
        // from the table to the solved list; both are therefore searched.
        ApplyDropInList(list, piece, p.x, p.y, kDropAtHome, player);
        {
            // The inner scope lets go of the piece mutex before PublishPlayerData runs.
            Guard lock(win::PieceMutex());
            PieceGroup* g = FindGroup(TableList, piece);
            if (!g) g = FindGroup(SolvedList, piece);
            // The whole group counts: placing a group of 3 with 10 already placed gives 13. A
            // group found in neither list adds nothing.
            LocalPlayerData.piecesPlaced += g ? g->count : 0;
            LocalPlayerData.elapsedMs = win::TicksBetween(DispatchEnv().GameStartTick(), win::GetTickCount());
        }
        PublishPlayerData();
        return;
    }
    if (list != TableList) return;
    Send(from, kAllPlayersId, true, MakeDropMessage(player, piece, kDropAtHome));
}

void SendUnselectPieces(PieceList* list, int32_t piece) {
    if (IsCompetitiveGame() || list != TableList) return;
    PieceListMessage m;
    m.type = UNSELECTPIECES;
    m.player = Me();
    m.requestId = ++RequestIdCounter;
    // A negative piece gives count -1 with no ids; piece 5 gives count 1 and ids {5}.
    if (piece < 0) {
        m.count = -1;
    } else {
        m.count = 1;
        m.ids = {uint16_t(piece)};
    }
    Send(Me(), kServerPlayerId, true, EncodePieceList(m));
}

void RequestArrange(PieceList* list, win::RECT& rect, int32_t noLayer) {
    if (list == TableList && !IsCompetitiveGame()) {
        if (!SessionPermits(shell::kPermitArrange)) return;
        // The conversion works on a copy, so the caller's rect stays in PlayArea coordinates.
        win::RECT r = rect;
        shell::PlayAreaRectToPicture(r);
        Bytes m = EncodeArrange(ArrangeMessage{Me(), r.left, r.top, r.right, r.bottom});
        // Waits for the relayed message that carries this player's id; one caused by another
        // player's arranging does not end the wait.
        RequestLoop(m, ARRANGEPIECES, [&](ByteView copy) {
            ArrangeMessage a;
            return DecodeArrange(copy, a) && a.player == Me();
        });
        return;
    }
    // In a cooperative game only sorting boxes get this far with any effect; for other lists the
    // call does nothing.
    if (IsSortingBox(list) || IsCompetitiveGame()) {
        if (PieceOperations* ops = DispatchOps()) ops->ArrangeSelected(list, rect, noLayer);
        DispatchEnv().InvalidateListWindow(list, false);
    }
}

void RequestSolveSelected(PieceList* list) {
    PieceOperations* ops = DispatchOps();
    if (!list) return;
    if (IsCompetitiveGame()) {
        if (!ops) return;
        ops->SolveSelectedPieces(list);
        // Checked only after the pieces have been solved, so that the check sees the new state.
        ops->CheckSolved();
        return;
    }
    if (list == TableList) {
        if (!SessionPermits(shell::kPermitSolve)) return;
        // Like arranging, this blocks until the host relays the request under this player's id.
        RequestLoop(EncodeSolveSelected(SolveSelectedMessage{Me()}), SOLVESELECTED, [&](ByteView copy) {
            SolveSelectedMessage s;
            return DecodeSolveSelected(copy, s) && s.player == Me();
        });
        return;
    }
    std::unique_ptr<int32_t[]> firsts;
    // One piece per selected group goes into the message. It is sent without waiting for an
    // answer.
    const int32_t n = ListSelectedGroups(list, firsts);
    PieceListMessage m;
    if (n <= 0 || BuildPieceListMessage(n, firsts.get(), m, Me()) == 0) return;
    m.type = SOLVEINBOX;
    m.player = Me();
    m.requestId = ++RequestIdCounter;
    Send(Me(), kServerPlayerId, true, EncodePieceList(m));
}

void SendIntoSortingBox(uint32_t from, PieceList* source, PieceList* target, int32_t piece) {
    // Only a piece that leaves the table is announced; moving it from one box to another sends
    // nothing.
    if (IsCompetitiveGame() || source != TableList) return;
    PieceListMessage m;
    m.type = INTOSORTINGBOX;
    m.player = from;
    m.requestId = ++RequestIdCounter;
    m.count = 1;
    m.ids = {uint16_t(piece)};
    Send(from, kServerPlayerId, true, EncodePieceList(m));
}

void SendSelectedIntoSortingBox(uint32_t from, PieceList* source, PieceList* target) {
    if (IsCompetitiveGame() || source != TableList) return;
    std::unique_ptr<int32_t[]> pieces;
    // Lists every selected piece, not one per group as the drop batches do.
    const int32_t n = ListSelectedPieces(source, pieces);
    if (n <= 0) return;
    PieceListMessage m;
    m.type = INTOSORTINGBOX;
    m.player = from;
    m.requestId = ++RequestIdCounter;
    for (int32_t i = 0; i < n; ++i)
        m.ids.push_back(uint16_t(pieces[size_t(i)]));
    // Set after the loop so that count agrees with the number of ids.
    m.count = int32_t(m.ids.size());
    Send(from, kServerPlayerId, true, EncodePieceList(m));
}

void SendOutOfSortingBox(uint32_t from, PieceList* source, PieceList* target, int32_t piece, int32_t x,
                         int32_t y) {
    if (IsCompetitiveGame() || target != TableList) return;
    // x and y arrive in PlayArea coordinates and are the caller's target place, not read from the
    // piece as EntryOf does. They are converted before being narrowed to 16 bits.
    shell::PlayAreaToPictureXY(x, y);
    PieceBatchMessage m;
    m.type = OUTOFSORTINGBOX;
    m.sender = from;
    m.entries.push_back(
        PieceBatchEntry{uint16_t(piece), uint16_t(GetPieceRotation(piece)), int16_t(x), int16_t(y)});
    Send(from, kServerPlayerId, true, EncodePieceBatch(m));
}

void SendSelectedOutOfSortingBox(uint32_t from, PieceList* source, PieceList* target) {
    if (IsCompetitiveGame() || target != TableList) return;
    const uint32_t to = from == kServerPlayerId ? kAllPlayersId : kServerPlayerId;
    // The batches take positions from the pieces themselves, so the selection must already have
    // been moved to its place on the table.
    for (const Bytes& m : MakeSelectedBatches(OUTOFSORTINGBOX, from, source))
        Send(from, to, true, m);
}

uint32_t BuildPieceListMessage(int32_t n, int32_t* ids, PieceListMessage& out, uint32_t player) {
    out = PieceListMessage{};
    if (n <= 0 || !ids) return 0;
    // Held over the whole filter, so that ownership cannot change under the mutex between counting
    // the held pieces and testing each id.
    Guard lock(win::PieceMutex());
    const int slot = SlotOfPlayer(player);
    int32_t held = slot < 0 ? 0 : CountPiecesOwnedBy(slot);
    const uint32_t count = PieceArray ? uint32_t(PieceArray->count) : 0;
    bool full = false;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = ids[size_t(i)];
        // A player without a slot keeps nothing. Ids out of range are struck out before the owner
        // lookup uses them as an index.
        if (full || slot < 0 || id < 0 || uint32_t(id) >= count) {
            ids[size_t(i)] = -1;
            continue;
        }
        const int owner = OwnerSlotOfPiece(uint32_t(id));
        if (owner != kNoSlot && owner != slot) {
            ids[size_t(i)] = -1;
            continue;
        }
        out.ids.push_back(uint16_t(id));
        // Only free pieces add to the count, as the player's own are already in it. With 126 held
        // and three free ids, the first two bring it to 127 and 128, which sets full, and the
        // third becomes -1.
        if (owner == kNoSlot) ++held;
        if (held >= kHeldPiecesLimit && SessionOpen.load()) full = true;
    }
    out.count = int32_t(out.ids.size());
    return out.ids.empty() ? 0 : uint32_t(18 + PackedPieceListBytes(out.ids.size()));
}

uint32_t FilterPieceListMessage(const PieceListMessage& in, PieceListMessage& out, uint32_t player) {
    // The filter writes -1 into its input, so it gets a widened copy and in stays unchanged.
    std::vector<int32_t> ids(in.ids.begin(), in.ids.end());
    return BuildPieceListMessage(int32_t(ids.size()), ids.data(), out, player);
}

} // namespace net
