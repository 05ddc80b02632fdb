/*
 * Derives each piece's list kind, group, position and rotation from the piece lists and keeps
 * them, with the holder, in PieceStateTable. BuildPieceStateTable fills the table from nothing;
 * UpdatePieceRecords later compares fresh entries with the stored ones and reports differences to
 * the dirty hook. Both rely on CurrentPieceState. The piece mutex is taken again in nested calls,
 * so it has to be re-entrant for its owning thread, as Windows mutexes are.
 */
#include "net/PieceStateTable.h"

#include <mutex>

#include "model/PieceModel.h"
#include "net/DeliveryFunctions.h"
#include "net/DispatchEnvironment.h"
#include "net/players/PlayerSlots.h"
#include "shell/state/PlayArea.h"

namespace net {
namespace {

using Guard = std::lock_guard<win::NamedMutex>;

MarkPieceDirtyHook gDirtyHook = nullptr;

// The list kind and group id of a piece, from the lists.
void KindAndGroup(uint32_t piece, uint32_t& kind, uint32_t& group) {
    if (PieceGroup* g = FindGroup(TableList, int32_t(piece))) {
        kind = kKindTable;
        group = g->id;
        return;
    }
    if (PieceGroup* g = FindGroup(SolvedList, int32_t(piece))) {
        kind = kKindSolved;
        group = g->id;
        return;
    }
    // Set before the search, so a piece found in none of the lists is reported as hidden with
    // group 0.
    kind = kKindHidden;
    group = 0;
    PieceList* hidden[] = {NetworkPieceList, SortingBoxList[0], SortingBoxList[1], SortingBoxList[2],
                           SortingBoxList[3]};
    for (PieceList* l : hidden)
        if (PieceGroup* g = FindGroup(l, int32_t(piece))) {
            group = g->id;
            return;
        }
}

// Limits the value instead of cutting off its upper bits: 40000 becomes 32767, where a plain cast
// would give -25536.
int16_t Clamp16(int32_t v) {
    return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

} // namespace

void SetPieceRecordDirtyHook(MarkPieceDirtyHook hook) {
    gDirtyHook = hook;
}

win::BOOL IsHostOrAlone() {
    if (!SessionOpen.load()) return TRUE;
    // The receive threads ask too: the object is released under DPMutex.
    Guard dp(win::DPMutex());
    // The session bound to the current dispatch comes first; the global object serves only when
    // there is none.
    dplay::Session* s = CurrentDispatchBinding().session;
    if (!s) s = DirectPlayObject();
    if (!s) return FALSE;
    dplay::Caps caps;
    if (dplay::Failed(s->GetCaps(0, caps))) return FALSE;
    return (caps.flags & dplay::DPCAPS_ISHOST) ? TRUE : FALSE;
}

PieceStateEntry CurrentPieceState(uint32_t piece) {
    Guard lock(win::PieceMutex());
    PieceStateEntry e;
    e.piece = piece;
    // The lists do not tell who holds a piece, so the holder is carried over from the table.
    // Without a record, only piece and holder are filled in.
    if (const PieceStateEntry* old = PieceStateTable.Find(piece)) e.holder = old->holder;
    const PieceRecord* r = GetPieceRecord(int32_t(piece));
    if (!r) return e;
    int32_t x = r->x, y = r->y;
    shell::PlayAreaToPictureXY(x, y);
    e.x = Clamp16(x);
    e.y = Clamp16(y);
    uint32_t kind = 0, group = 0;
    KindAndGroup(piece, kind, group);
    e.placement = PieceStateRecord::MakePlacement(group, kind, uint32_t(r->rotation));
    return e;
}

void BuildPieceStateTable(int keep) {
    Guard lock(win::PieceMutex());
    const uint32_t count = PieceArray ? uint32_t(PieceArray->count) : 0;
    // The old holders are set aside only as long as the rebuild needs them.
    std::vector<uint32_t> oldHolders;
    // Must happen before Free, which discards the entries being read.
    if (keep && PieceStateTable.Exists())
        for (const PieceStateEntry& e : PieceStateTable.Entries())
            oldHolders.push_back(e.holder);
    PieceStateTable.Free();
    if (count == 0 || !PieceStateTable.Allocate(count)) return;
    for (uint32_t p = 0; p < count; ++p) {
        PieceStateEntry e = CurrentPieceState(p);
        e.holder = kNoPlayer;
        // A former holder stays only if he still has a slot. The size test covers both keep = 0,
        // where the list is empty, and a new puzzle with more pieces than the old one.
        if (p < oldHolders.size() && oldHolders[p] != kNoPlayer && SlotOfPlayer(oldHolders[p]) != -1)
            e.holder = oldHolders[p];
        *PieceStateTable.Find(p) = e;
    }
}

void UpdatePieceRecords(uint32_t piece, bool markDirty) {
    Guard lock(win::PieceMutex());
    if (!PieceStateTable.Find(piece)) return;
    std::vector<uint32_t> members;
    PieceList* lists[] = {TableList,         SolvedList,        NetworkPieceList, SortingBoxList[0],
                          SortingBoxList[1], SortingBoxList[2], SortingBoxList[3]};
    for (PieceList* l : lists)
        if (PieceGroup* g = FindGroup(l, int32_t(piece))) {
            for (GroupMember* m = g->first; m; m = m->next)
                members.push_back(m->piece);
            break;
        }
    // A piece in no list is still updated, on its own.
    if (members.empty()) members.push_back(piece);
    for (uint32_t p : members) {
        PieceStateEntry* e = PieceStateTable.Find(p);
        if (!e) continue;
        PieceStateEntry now = CurrentPieceState(p);
        // Unchanged entries are skipped, so they are not marked for sending again.
        if (now == *e) continue;
        *e = now;
        if (markDirty && gDirtyHook) gDirtyHook(p);
    }
}

void UpdateOwnerRecords(int slot) {
    if (slot < 0 || slot >= kPlayerSlots) return;
    Guard lock(win::PieceMutex());
    // A group may be visited once for each piece the slot holds in it; repeated visits find no
    // difference and mark nothing.
    for (uint32_t p = 0; p < PieceStateTable.Count(); ++p)
        if (OwnerSlotOfPiece(p) == slot) UpdatePieceRecords(p, true);
}

PieceStateRecord ToWireRecord(const PieceStateEntry& e) {
    PieceStateRecord r;
    r.piece = e.piece;
    r.holder = e.holder;
    r.x = e.x;
    r.y = e.y;
    r.placement = e.placement;
    return r;
}

} // namespace net
