/*
 * Keeps the piece table in fixed storage and translates between the player id in an entry and the
 * slot number that callers use. The free functions that touch the table take the piece mutex
 * themselves; the store's methods do not lock.
 */
#include "net/players/PieceHolders.h"

#include <atomic>

#include "net/players/PlayerSlots.h"
#include "platform/win/named_lock.h"

namespace net {

PieceStateStore PieceStateTable;

namespace {
std::atomic<MarkPieceDirtyHook> markDirty{nullptr};
}

bool PieceStateStore::Allocate(uint32_t count) {
    Free();
    if (count == 0 || count > kMaxPieceStates) return false;
    for (uint32_t i = 0; i < count; ++i)
        entries_[i] = PieceStateEntry{};
    count_ = count;
    exists_ = true;
    return true;
}

void PieceStateStore::Free() {
    exists_ = false;
    count_ = 0;
}

PieceStateEntry* PieceStateStore::Find(uint32_t piece) {
    if (!exists_ || piece >= count_) return nullptr;
    return &entries_[piece];
}

int OwnerSlotOfPiece(uint32_t piece) {
    win::NamedLockGuard lock(win::PieceMutex());
    const PieceStateEntry* e = PieceStateTable.Find(piece);
    if (!e) return kNoSlot;
    // With no session open, SlotOfPlayer gives 0 for every id but kNoPlayer, so a held piece then
    // belongs to slot 0.
    int slot = SlotOfPlayer(e->holder);
    return slot < 0 ? kNoSlot : slot;
}

void SetPieceOwner(uint32_t piece, int slot) {
    if (slot < 0 || slot > kNoSlot) return;
    win::NamedLockGuard lock(win::PieceMutex());
    PieceStateEntry* e = PieceStateTable.Find(piece);
    if (!e) return;
    e->holder = slot == kNoSlot ? kNoPlayer : PlayerSlotTable[size_t(slot)].dpid.load();
    // Runs with the mutex still held, and also when the new holder equals the old one.
    if (MarkPieceDirtyHook hook = markDirty.load()) hook(piece);
}

void ReleasePiece(uint32_t piece) {
    SetPieceOwner(piece, kNoSlot);
}

int CountPiecesOwnedBy(int slot) {
    win::NamedLockGuard lock(win::PieceMutex());
    int n = 0;
    // Without a table the span is empty and the count stays 0, even for slot -1.
    for (const PieceStateEntry& e : PieceStateTable.Entries())
        if (SlotOfPlayer(e.holder) == slot) ++n;
    return n;
}

void SetMarkPieceDirtyHook(MarkPieceDirtyHook hook) {
    markDirty.store(hook);
}

} // namespace net
