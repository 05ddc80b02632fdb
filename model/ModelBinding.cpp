/*
 * Answers the piece model's questions from the shell's globals and the network tables at each
 * call; nothing is cached, so a changed pan offset or preference shows in the next answer.
 */
#include "model/ModelBinding.h"

#include <atomic>

#include "net/players/PieceHolders.h"
#include "net/players/PlayerSlots.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace {
std::atomic<CutProgressHandler> g_progress{nullptr};
GameModelEnvironment g_game;
} // namespace

win::SIZE GameModelEnvironment::PlayAreaSize() const {
    return {shell::gPlayArea.width, shell::gPlayArea.height};
}

win::SIZE GameModelEnvironment::PictureSize() const {
    return {shell::gPuzzleState.pictureWidth, shell::gPuzzleState.pictureHeight};
}

win::POINT GameModelEnvironment::PanOffset() const {
    return {shell::gPuzzleState.panOffsetX, shell::gPuzzleState.panOffsetY};
}

uint32_t GameModelEnvironment::GameState() const {
    return shell::gPuzzleState.gameState;
}

bool GameModelEnvironment::PieceOutlinesOn() const {
    return shell::gPreferenceBlock.pieceOutlines != 0;
}

bool GameModelEnvironment::SessionOpen() const {
    return net::SessionOpen.load() != 0;
}

// A negative piece counts as held by nobody and must be turned away before the cast, which would
// make -1 into 4294967295.
int GameModelEnvironment::HolderSlotOfPiece(int32_t piece) const {
    return piece < 0 ? kNobodySlot : net::OwnerSlotOfPiece(uint32_t(piece));
}

int GameModelEnvironment::LocalPlayerSlot() const {
    return net::SlotOfPlayer(net::LocalPlayerId.load());
}

void GameModelEnvironment::SetCutProgress(int position) {
    // Loaded once into a local, so the pointer tested is the one called even if another thread
    // stores null in between.
    if (CutProgressHandler handler = g_progress.load()) handler(position);
}

void InstallGameModelEnvironment() {
    SetModelEnvironment(&g_game);
}

void SetCutProgressHandler(CutProgressHandler handler) {
    g_progress.store(handler);
}
