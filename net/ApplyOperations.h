// Applying a piece operation that arrives as a message (or, in a competitive game, a local one)
// to the local piece model, with its sound and a throttled repaint of what changed.
#pragma once
#include <cstdint>

#include "audio/SoundId.h"
#include "model/PieceModel.h"
#include "platform/win/types.h"

namespace net {

constexpr uint32_t kRepaintIntervalMs = 250;

// GameType 1 of the puzzle state's network options.
bool IsCompetitiveGame();
// The local NetPhase allows piece operations: no session, or phase 4 or 5.
bool PieceOperationsAllowed();

// Adds a client rectangle of the view to the pending repaint; repaints it when forced or when
// more than 250 ms have passed since the last repaint, and never while a session is open and the
// local player is not playing.
void QueueViewRepaint(const win::RECT& clientRect, bool force);
// The pending area and the tick of the last repaint (for inspection); ResetViewRepaint empties it.
win::RECT PendingViewRepaint();
void ResetViewRepaint();

// The bounding rectangle of the piece's group in the list (PlayArea coordinates; empty when the
// list does not hold it), and the same in the view's client coordinates grown by 2 << ZoomShift.
win::RECT GroupRect(PieceList* list, int32_t piece);
win::RECT ClientArea(const win::RECT& playAreaRect, int32_t grow = -1);

// (x, y) are picture-frame coordinates but for ApplyRemoteMoveSelected and ApplyRemoteArrange.
void ApplyRemoteMove(int32_t piece, int32_t x, int32_t y, bool force);
// False when it did nothing: no piece operations, or TableList does not hold the piece.
bool ApplyRemoteDrop(int32_t piece, int32_t x, int32_t y, uint32_t player);
void ApplyDropInList(PieceList* list, int32_t piece, int32_t x, int32_t y, int32_t target, uint32_t player);
void ApplyRemoteRotate(PieceList* list, int32_t piece, uint32_t player);
void ApplyRemoteMoveSelected(int32_t piece, int32_t x, int32_t y, int slot, bool force);
void ApplyRemoteArrange(uint32_t player, PieceList* list, const win::RECT& rect, int32_t noLayer);
void ApplyRemoteSolveSelected(uint32_t player, PieceList* list);

// Plays a sound of another player's operation only when the switch for those is on (always
// without a session, always for the local player's own).
void PlayOperationSound(SoundId id, uint32_t player);

} // namespace net
