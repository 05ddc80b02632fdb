// The host's record of every piece's holder and place (the piece-state table over
// PieceStateStore): built from the piece lists, brought up to date after each operation, and the
// source of what late joiners receive. Everything runs under "PIECEMutex".
#pragma once
#include <cstdint>

#include "net/NetMessages.h"
#include "net/players/PieceHolders.h"
#include "platform/win/types.h"

namespace net {

// TRUE without a session; otherwise TRUE when the session reports this machine as the host
// (FALSE when no session object exists).
win::BOOL IsHostOrAlone();

// (Re)builds the table from the piece lists. keep = 0 after a puzzle is built or cut again;
// keep != 0 when this machine has just become the host: holders who still have a slot stay.
void BuildPieceStateTable(int keep);

// The record of a piece as the lists and the piece record say now (holder from the table).
PieceStateEntry CurrentPieceState(uint32_t piece);

// Brings the entries of the piece's group up to date from the lists (position, list kind, group
// id, rotation); markDirty also marks each changed entry for the synchronisation senders.
void UpdatePieceRecords(uint32_t piece, bool markDirty);
// The same for every group of which the slot holds a piece.
void UpdateOwnerRecords(int slot);

// Called with every entry that UpdatePieceRecords changed and marks dirty (the synchronisation
// senders); null: nothing.
void SetPieceRecordDirtyHook(MarkPieceDirtyHook hook);

// Converts an entry to the wire record and back.
PieceStateRecord ToWireRecord(const PieceStateEntry& e);

} // namespace net
