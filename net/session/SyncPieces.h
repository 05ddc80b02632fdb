// The synchronisation of a player who joins a running game: his requester thread asks the host
// for the piece states; the host's sender thread for him sends every piece's record, five per
// SYNCDATA, paced by the slower link, and keeps sending the pieces that change meanwhile (its
// dirty table, one flag per piece) until none is left; FINISHEDSYNC ends the exchange. The
// records themselves are kept up to date by UpdatePieceRecords and UpdateOwnerRecords
// (net/PieceStateTable.h), which the dispatcher calls on the host after every operation.
//
// The dirty tables are read and written under "PIECEMutex"; a sender holds it for one piece at a
// time and never while it sends or sleeps.
#pragma once
#include <cstdint>
#include <functional>

namespace net {

constexpr int kSyncSenderSlotCount = 16;

// Sets the piece's flag in every existing dirty table. Called by SetPieceOwner and for every
// record UpdatePieceRecords changes (through the hooks InstallSyncHooks sets).
void MarkPieceDirty(uint32_t piece);
// Points the holder and record hooks of the piece-state table at MarkPieceDirty. Done by every
// sender start; the shell may call it at start-up.
void InstallSyncHooks();

// REQUESTSYNC from requester (addressed to the server player): starts a sender for him in the
// lowest free slot (none while one of his still runs, none while all 16 are busy).
void StartSyncSender(uint32_t requester);
// The sender of a slot; returns 0. Runs on the thread that StartSyncSender makes.
uint32_t SyncSender(int slot);
// Frees all 16 dirty tables (a sender whose table is gone has nothing more to send).
void FreeSyncTables();

// The dispatcher applied a SYNCDATA of count records: the dialog's count is raised and it is
// asked for an update (1170); the requester learns that the host answers.
void OnSyncRecordsApplied(uint32_t count);
// FINISHEDSYNC arrived (kept, so that it ends the requester's wait also when it comes before the
// wait begins).
void OnFinishedSync();

// Starts the requester on the delivery that dispatch uses now (an earlier one is stopped first).
void StartSyncRequester();
// Stops a running requester at once and waits for it.
void AbortSyncRequester();
// The requester's body (its argument is ignored); returns 0.
uint32_t SyncRequester(void* ignored);
// Whether the last requester ended with OK (FINISHEDSYNC arrived, or there was no session).
bool SyncRequesterDone();

struct SyncSenderState {
    bool running = false;
    uint32_t requester = 0;
    bool hasTable = false;
};
SyncSenderState SyncSenderSlot(int slot);
// Whether the slot's table marks the piece as still to be sent.
bool SyncPieceDirty(int slot, uint32_t piece);
// Told of every pause a sender makes after a SYNCDATA, on the sender's thread, before it pauses
// (tests and tracing; null: nobody).
void SetSyncPauseObserver(std::function<void(int slot, uint32_t ms)> observer);

// Stops the requester and every sender and waits for them (part of StopTransferThreads).
void StopSyncThreads();

} // namespace net
