// What the piece model needs from the rest of the program, behind one small interface: the play
// area and picture sizes, the pan offset, the game state and outline option, who holds a piece
// in a network session, and the cut progress bar. The program installs its binding; tests
// install a fake. The default answers "no puzzle shown, no session, no dialog".
#pragma once
#include <cstdint>

#include "platform/win/types.h"

class ModelEnvironment {
  public:
    virtual ~ModelEnvironment() = default;
    // Size of the PlayArea (the screen-sized space of the pieces).
    virtual win::SIZE PlayAreaSize() const { return {}; }
    // Size of the puzzle picture (PuzzlePicture); every home position is measured from it.
    virtual win::SIZE PictureSize() const { return {}; }
    // The PanOffset of the play area.
    virtual win::POINT PanOffset() const { return {}; }
    // GameState flags of the puzzle state (2: only placed pieces shown, 16: solved).
    virtual uint32_t GameState() const { return 0; }
    // The piece-outline (bevel) option of the preferences.
    virtual bool PieceOutlinesOn() const { return false; }
    // A network session is open.
    virtual bool SessionOpen() const { return false; }
    // Player slot that holds the piece (16: nobody) and the local player's slot.
    virtual int HolderSlotOfPiece(int32_t piece) const { return 16; }
    virtual int LocalPlayerSlot() const { return 16; }
    // Position 0..100 of the cut progress bar; ignored while no progress dialog is open.
    virtual void SetCutProgress(int position) {}
};

// The installed environment (never null: a default one stands in until the program installs its own).
ModelEnvironment& GetModelEnvironment();
// Installs an environment (null restores the default); returns the previous one, or null for the default.
ModelEnvironment* SetModelEnvironment(ModelEnvironment* environment);

// Game-state flags the model reads.
constexpr uint32_t kGameStateShowPlacedOnly = 2;
constexpr uint32_t kGameStateSolved = 16;
constexpr int kNobodySlot = 16;
