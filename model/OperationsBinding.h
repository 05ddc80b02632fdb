// The game's binding of the piece operations' environment: holders in the network's piece-state
// table, sound effects under the user's switches and the shared puzzle state record. The windows,
// the document and the picture are the shell's: it derives from this class and installs its own.
#pragma once
#include "model/OperationsEnvironment.h"

class GameOperationsEnvironment : public OperationsEnvironment {
  public:
    void SetPieceOwner(int32_t piece, int slot) override;
    void ReleasePiece(int32_t piece) override;
    void PlaySound(SoundId id) override;
    shell::PuzzleState& PuzzleStateRecord() override;
};

// Installs a GameOperationsEnvironment for the rest of the run.
void InstallGameOperationsEnvironment();
