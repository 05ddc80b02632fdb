/*
 * Forwards holder changes, sounds and puzzle state access to the network, audio and shell code;
 * whatever is not overridden keeps the base class's default.
 */
#include "model/OperationsBinding.h"

#include "audio/sound_effects.h"
#include "net/players/PieceHolders.h"
#include "shell/state/PuzzleState.h"

namespace {
GameOperationsEnvironment g_game;
} // namespace

void GameOperationsEnvironment::SetPieceOwner(int32_t piece, int slot) {
    if (piece >= 0) net::SetPieceOwner(uint32_t(piece), slot);
}

void GameOperationsEnvironment::ReleasePiece(int32_t piece) {
    if (piece >= 0) net::ReleasePiece(uint32_t(piece));
}

void GameOperationsEnvironment::PlaySound(SoundId id) {
    PlaySoundEffect(id, 1);
}

// Hands out the shared record by reference, so the operations' writes change the live game, not
// the base class's own state_.
shell::PuzzleState& GameOperationsEnvironment::PuzzleStateRecord() {
    return shell::gPuzzleState;
}

void InstallGameOperationsEnvironment() {
    SetOperationsEnvironment(&g_game);
}
