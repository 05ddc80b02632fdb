/*
 * Stores snapshots of the puzzle in a ring and rebuilds the piece lists from the newest one.
 * Taking a snapshot advances the ring, empties the slot it reaches and copies the state record and
 * then the lists, groups and members in order. Undoing first checks that the snapshot fits the
 * puzzle, then replaces the live lists, restores the state apart from tool mode and window fields,
 * and steps the ring back. The ring's index says where the newest snapshot lies, while its depth
 * says whether there is one to restore.
 */
#include "model/UndoHistory.h"

#include "model/JoinPieces.h"
#include "model/ModelEnvironment.h"
#include "model/OperationsEnvironment.h"
#include "model/PieceModel.h"
#include "platform/win/named_lock.h"

UndoRingData UndoRing;

namespace {
using Guard = win::NamedLockGuard;

// Returns the list pointer itself by reference, so that an undo can put a new list in its place.
// Indices 2 to 5 stand for SortingBoxList 0 to 3.
PieceList*& UndoList(int i) {
    return i == 0 ? TableList : i == 1 ? SolvedList : SortingBoxList[i - 2];
}

// A snapshot fits the puzzle in play when it names every piece of it once (a snapshot of another
// puzzle, left by a missed ClearUndo, must not rebuild the lists from foreign piece numbers).
bool SnapshotFitsPuzzle(const UndoSnapshot& slot) {
    if (!PieceArray) return false;
    std::vector<uint8_t> seen(PieceArray->records.size(), 0);
    size_t total = 0;
    for (int i = 0; i < kUndoLists; ++i) {
        // Summed in 64 bits, so that large 32-bit counts cannot wrap round to a matching total.
        uint64_t members = 0;
        for (uint32_t c : slot.memberCounts[size_t(i)])
            members += c;
        // The rebuild makes groupCounts groups and fills them by memberCounts, so the two must
        // agree with each other and with the stored members.
        if (slot.memberCounts[size_t(i)].size() != slot.groupCounts[size_t(i)] ||
            members != slot.members[size_t(i)].size())
            return false;
        for (const UndoMemberRecord& m : slot.members[size_t(i)]) {
            // In a puzzle of three pieces, 0, 2, 1 spread over the lists fits; 0, 2, 2 fails here
            // on the repeat, and 0, 2 fails on the total below.
            if (m.piece >= seen.size() || seen[m.piece]) return false;
            seen[m.piece] = 1;
            ++total;
        }
    }
    return total == seen.size();
}

// Brings a restored state's window fields in line with the windows as they are, so that an undo
// neither opens nor closes a window.
void SyncWindowFields(shell::PuzzleState& s, OperationsEnvironment& env) {
    for (int box = 0; box < 4; ++box) {
        const FloatingWindow w = SortingBoxWindow(box);
        const bool open = env.WindowOpen(w);
        s.boxOpen[box] = open ? 1 : 0;
        // A closed window keeps the rectangle from the snapshot; just the open flag is corrected.
        if (open) {
            s.boxRect[box] = env.WindowRect(w);
            env.InvalidateWindow(w);
        }
    }
    const bool overview = env.WindowOpen(FloatingWindow::Overview);
    s.overviewShown = overview ? 1 : 0;
    if (overview) {
        s.overviewRect = env.WindowRect(FloatingWindow::Overview);
        env.InvalidateWindow(FloatingWindow::Overview);
    }
    const bool preview = env.WindowOpen(FloatingWindow::Preview);
    s.previewShown = preview ? 1 : 0;
    if (preview) s.previewRect = env.WindowRect(FloatingWindow::Preview);
    const bool palette = env.WindowOpen(FloatingWindow::ToolPalette);
    s.paletteShown = palette ? 1 : 0;
    if (palette) {
        const win::RECT r = env.WindowRect(FloatingWindow::ToolPalette);
        s.paletteX = r.left;
        s.paletteY = r.top;
    }
}
} // namespace

void FreeUndoSlot(int32_t slot) {
    if (slot < 0 || slot >= kUndoSlots) return;
    // ClearUndo, TakeUndoSnapshot and UndoLastMove call this with the undo lock already held, so
    // it has to be a lock that its owning thread can take again.
    Guard lock(win::UndoMutex());
    UndoRing.slots[size_t(slot)] = UndoSnapshot{};
}

void ClearUndo() {
    Guard lock(win::UndoMutex());
    for (int i = 0; i < kUndoSlots; ++i)
        FreeUndoSlot(i);
    // With -1 the next snapshot goes to slot 0.
    UndoRing.ringIndex = -1;
    UndoRing.depth = 0;
}

void TakeUndoSnapshot() {
    if (GetModelEnvironment().SessionOpen()) return;
    Guard undo(win::UndoMutex());
    // Depth stops at ten while the index wraps from 9 to 0, so an eleventh snapshot in a row takes
    // slot 0, where the first one lay.
    UndoRing.depth = std::min(UndoRing.depth + 1, kUndoSlots);
    UndoRing.ringIndex = UndoRing.ringIndex + 1 >= kUndoSlots ? 0 : UndoRing.ringIndex + 1;
    // The slot must be empty before it is filled: members are appended below, and a list that is
    // missing or has no groups relies on its count being zero.
    FreeUndoSlot(UndoRing.ringIndex);
    UndoSnapshot& slot = UndoRing.slots[size_t(UndoRing.ringIndex)];
    slot.state = GetOperationsEnvironment().PuzzleStateRecord();
    Guard pieces(win::PieceMutex());
    for (int i = 0; i < kUndoLists; ++i) {
        PieceList* list = UndoList(i);
        if (!list) continue;
        slot.groupCounts[size_t(i)] = uint32_t(CountGroups(list));
        if (slot.groupCounts[size_t(i)] == 0) continue;
        slot.memberCounts[size_t(i)].reserve(slot.groupCounts[size_t(i)]);
        slot.members[size_t(i)].reserve(size_t(CountPieces(list)));
        for (PieceGroup* g = list->head; g; g = g->next) {
            // This count has to match the length of the member chain, because SnapshotFitsPuzzle
            // compares the sum with the stored members and would refuse the undo otherwise.
            slot.memberCounts[size_t(i)].push_back(g->count);
            for (GroupMember* m = g->first; m; m = m->next) {
                const PieceRecord* r = GetPieceRecord(int32_t(m->piece));
                // A piece without a record is stored with zeros rather than left out, which keeps
                // the counts in step.
                slot.members[size_t(i)].push_back(UndoMemberRecord{
                    m->piece, r ? r->x : 0, r ? r->y : 0, r ? uint32_t(r->rotation) : 0, m->selected});
            }
        }
    }
}

int32_t UndoLastMove() {
    OperationsEnvironment& env = GetOperationsEnvironment();
    Guard undo(win::UndoMutex());
    if (UndoRing.depth < 1 || UndoRing.ringIndex < 0 ||
        (env.PuzzleStateRecord().gameState & shell::kGameSolved) != 0) {
        env.PlaySound(SoundId::Refused);
        return 0;
    }
    Guard pieces(win::PieceMutex());
    // Checked before anything is freed, so a refusal leaves the live lists and the ring as they
    // were.
    if (!SnapshotFitsPuzzle(UndoRing.slots[size_t(UndoRing.ringIndex)])) {
        env.PlaySound(SoundId::Refused);
        return 0;
    }
    UndoRing.depth -= 1;
    env.PlaySound(SoundId::Undo);
    const UndoSnapshot& slot = UndoRing.slots[size_t(UndoRing.ringIndex)];
    FreePieceLists();
    // Group ids are dealt out afresh and run on across the lists, so no two rebuilt groups share
    // one; ids from before the undo no longer apply.
    uint32_t nextId = 0;
    for (int i = 0; i < kUndoLists; ++i) {
        const uint32_t G = slot.groupCounts[size_t(i)];
        if (G == 0) continue;
        PieceList* list = new PieceList;
        UndoList(i) = list;
        // All groups of a list sit in one array and are linked to their neighbours in it, in the
        // recorded order.
        list->pool = new PieceGroup[G];
        size_t record = 0;
        const auto& counts = slot.memberCounts[size_t(i)];
        const auto& members = slot.members[size_t(i)];
        for (uint32_t k = 0; k < G; ++k) {
            PieceGroup* g = &list->pool[k];
            g->id = nextId++;
            g->previous = k > 0 ? &list->pool[k - 1] : nullptr;
            g->next = k + 1 < G ? &list->pool[k + 1] : nullptr;
            const uint32_t M = k < counts.size() ? counts[k] : 0;
            for (uint32_t j = 0; j < M && record < members.size(); ++j) {
                const UndoMemberRecord& rec = members[record++];
                // Members are appended at the tail, so the recorded order returns. The order
                // matters because SolveSelectedPieces goes by the first member's flag.
                GroupMember* m = new GroupMember{rec.piece, rec.selected, g->last, nullptr};
                if (g->last)
                    g->last->next = m;
                else
                    g->first = m;
                g->last = m;
                ++g->count;
                // Ownership is set to follow the selected flag: selected pieces get owner 0,
                // others are released.
                if (rec.selected)
                    env.SetPieceOwner(int32_t(rec.piece), 0);
                else
                    env.ReleasePiece(int32_t(rec.piece));
                // The recorded place as it stands: the restored state brings back its own pan.
                if (PieceRecord* r = GetPieceRecord(int32_t(rec.piece))) {
                    r->x = rec.x;
                    r->y = rec.y;
                    r->rotation = int32_t(rec.rotation);
                }
            }
        }
        list->head = &list->pool[0];
        list->tail = &list->pool[G - 1];
    }
    shell::PuzzleState& live = env.PuzzleStateRecord();
    // The tool in use is saved across the assignment, which overwrites the whole state record, so
    // an undo does not switch tools.
    const uint32_t tool = live.toolMode;
    live = slot.state;
    live.toolMode = tool;
    if (env.WindowOpen(FloatingWindow::ToolPalette)) env.EnableTools();
    // Lists without groups were skipped above; this gives those whose pointer is null an empty
    // list.
    for (int i = 0; i < kUndoLists; ++i)
        if (!UndoList(i)) UndoList(i) = new PieceList;
    if (!NetworkPieceList) NetworkPieceList = new PieceList;
    // The slot reference above points into this entry, so it may be emptied only after the state
    // and the members have been read from it.
    FreeUndoSlot(UndoRing.ringIndex);
    // Stepping back from slot 0 gives 9, not -1. After the last undo it is therefore the depth of
    // 0 that refuses another one, and the next snapshot goes to slot 0 again.
    UndoRing.ringIndex = UndoRing.ringIndex - 1 < 0 ? kUndoSlots - 1 : UndoRing.ringIndex - 1;
    env.InvalidateView();
    SyncWindowFields(live, env);
    return 1;
}
