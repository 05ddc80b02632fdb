// Who holds which piece (a piece picked up, selected or being arranged by one player cannot be
// taken by another). The holder is a field of the piece's entry in the piece-state table; the
// table lives here, sized for the largest puzzle, and the piece-state code builds on it.
// Everything here runs under "PIECEMutex" (recursive, so callers holding it may call in).
#pragma once
#include <cstdint>
#include <span>

namespace net {

constexpr uint32_t kMaxPieceStates = 4000;

// One piece's entry, field for field the 16-byte piece-state record of SYNCDATA.
struct PieceStateEntry {
    uint32_t piece = 0;
    uint32_t holder = 0xFFFFFFFF; // DPID, or 0xFFFFFFFF for nobody
    int16_t x = 0;                // picture-frame coordinates
    int16_t y = 0;
    uint32_t placement = 0; // bits 0-15 group id, 21-22 list kind, 23-24 rotation

    friend bool operator==(const PieceStateEntry&, const PieceStateEntry&) = default;
};

// The table: absent before the first puzzle, then one entry per piece of the current puzzle.
// Callers hold "PIECEMutex" while they use what Entries() or Find() give.
class PieceStateStore {
  public:
    // Makes the table for count pieces (1..kMaxPieceStates), every entry zero but the holder,
    // which is nobody; false otherwise (the table is then absent).
    bool Allocate(uint32_t count);
    void Free();
    bool Exists() const { return exists_; }
    uint32_t Count() const { return exists_ ? count_ : 0; }
    std::span<PieceStateEntry> Entries() { return {entries_, Count()}; }
    // The piece's entry; null when no table exists or the piece lies beyond it.
    PieceStateEntry* Find(uint32_t piece);

  private:
    PieceStateEntry entries_[kMaxPieceStates];
    uint32_t count_ = 0;
    bool exists_ = false;
};
extern PieceStateStore PieceStateTable;

// The slot of the piece's holder, or 16 when nobody holds it, the holder has no slot, the piece
// lies beyond the table or no table exists.
int OwnerSlotOfPiece(uint32_t piece);
// slot 0..15 stores that slot's dpid as the holder, 16 stores nobody; then the piece is marked
// dirty for the synchronisation senders. Nothing happens without a table, for a piece beyond it
// or for any other slot number.
void SetPieceOwner(uint32_t piece, int slot);
// SetPieceOwner(piece, 16).
void ReleasePiece(uint32_t piece);
// Pieces whose holder's slot (SlotOfPlayer) equals slot; -1 counts those whose holder has none,
// the free pieces among them. 0 without a table.
int CountPiecesOwnedBy(int slot);

// Called, under "PIECEMutex", with every piece whose holder SetPieceOwner changed; the
// synchronisation of late joiners marks it in each active sender's dirty table. Null: nothing.
using MarkPieceDirtyHook = void (*)(uint32_t piece);
void SetMarkPieceDirtyHook(MarkPieceDirtyHook hook);

} // namespace net
