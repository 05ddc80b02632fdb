// What the piece operations (joining, solving, finding, saving, undo, completion) need beyond
// ModelEnvironment: the piece holders, sound effects, the live puzzle state, the floating windows,
// the progress dialog, the puzzle picture for the colour finder and the document. The program
// installs its binding; tests install a fake that records the calls. The default does nothing and
// keeps a puzzle state of its own.
#pragma once
#include <cstdint>

#include "audio/SoundId.h"
#include "model/PixelView.h"
#include "platform/win/types.h"
#include "shell/state/PuzzleState.h"

// The floating windows the operations look at.
enum class FloatingWindow : int32_t {
    SortingBox1 = 0, // SortingBox1 + k for sorting box k + 1
    SortingBox2,
    SortingBox3,
    SortingBox4,
    Overview,
    Preview,
    ToolPalette,
};
constexpr FloatingWindow SortingBoxWindow(int box) {
    return FloatingWindow(int32_t(FloatingWindow::SortingBox1) + box);
}

// The puzzle picture as the colour finder reads it: its pixels, and at 16 bits whether the form is
// 5-5-5, at 8 bits its palette.
struct PictureAccess {
    PixelView view;
    bool is555 = false;
    const win::PALETTEENTRY* palette = nullptr; // 256 entries (8-bit pictures)
};

class OperationsEnvironment {
  public:
    virtual ~OperationsEnvironment() = default;

    // Holders of pieces (slot 0..15, 16 nobody).
    virtual void SetPieceOwner(int32_t piece, int slot) {}
    virtual void ReleasePiece(int32_t piece) {}

    // One play of a sound effect.
    virtual void PlaySound(SoundId id) {}

    // The live puzzle state record (snapshots copy it whole).
    virtual shell::PuzzleState& PuzzleStateRecord() { return state_; }

    // Floating windows.
    virtual bool WindowOpen(FloatingWindow window) const { return false; }
    virtual win::RECT WindowRect(FloatingWindow window) const { return {}; }
    virtual void InvalidateWindow(FloatingWindow window) {}
    // Destroys the Preview or the Overview, or sends a sorting box its close message.
    virtual void CloseWindow(FloatingWindow window) {}
    virtual void InvalidateView() {}
    virtual void SendViewCommand(uint32_t command) {}
    // The tool palette's tool states follow the game state; then it repaints.
    virtual void EnableTools() {}
    virtual void RepaintToolPalette() {}
    virtual void UpdateBoxCaptions() {}
    virtual void UpdateBoxScrollBars(int box) {}

    // The progress dialog of long searches.
    virtual bool ProgressDialogOpen() const { return false; }
    virtual void StepProgress() {}

    // The puzzle picture, locked for the caller until EndPictureAccess; false when there is none.
    virtual bool BeginPictureAccess(PictureAccess& out) { return false; }
    virtual void EndPictureAccess() {}

    // End of a puzzle: the tick count at which it was built, publishing the local player's solve
    // time in a session, and rewinding a running movie picture.
    virtual uint32_t GameStartTick() const { return 0; }
    virtual void PublishSolveTime(uint32_t milliseconds) {}
    virtual void RewindMovie() {}

    // The document of the view.
    virtual bool ViewHasDocument() const { return false; }
    virtual void SetDocumentModified(bool modified) {}

  private:
    shell::PuzzleState state_;
};

// The installed environment (never null: a default one stands in until the program installs its own).
OperationsEnvironment& GetOperationsEnvironment();
// Installs an environment (null restores the default); returns the previous one, or null for the default.
OperationsEnvironment* SetOperationsEnvironment(OperationsEnvironment* environment);

// The view command that centres the picture frame.
constexpr uint32_t kIdCenter = 32818;
