// The game's binding of the piece model's environment: the play area, the puzzle state, the
// preferences and the network's player slots and piece holders.
#pragma once
#include "model/ModelEnvironment.h"

class GameModelEnvironment : public ModelEnvironment {
  public:
    win::SIZE PlayAreaSize() const override;
    // The puzzle picture's size as the puzzle state records it (pictureWidth, pictureHeight).
    win::SIZE PictureSize() const override;
    win::POINT PanOffset() const override;
    uint32_t GameState() const override;
    bool PieceOutlinesOn() const override;
    bool SessionOpen() const override;
    int HolderSlotOfPiece(int32_t piece) const override;
    int LocalPlayerSlot() const override;
    void SetCutProgress(int position) override;
};

// Installs the game's environment for the rest of the run.
void InstallGameModelEnvironment();

// The cut progress dialog registers its bar here while it is open (null: none open).
using CutProgressHandler = void (*)(int position);
void SetCutProgressHandler(CutProgressHandler handler);
