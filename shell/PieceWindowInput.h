// The input handlers shared by every piece window: the view, the sorting boxes and, for points over
// themselves, the tool palette, the Overview, the Preview and the players window. Each window turns
// its message's point into its own PlayArea coordinates, stores the hit test of that point as the
// current HitCode (gHitCode) and calls one of these with itself as the window. A drag begun in one
// window goes on over any other; a rubber band stays in the window where it began.
//
// Everything here runs on the GUI thread. Every handler does nothing while there is no puzzle
// (GameState 0x20).
#pragma once
#include <cstdint>

#include "platform/win/types.h"
#include "shell/state/PlayArea.h"

namespace win {
class Window;
}

namespace shell {

// Key flags of mouse messages that the handlers read.
constexpr uint32_t kInputShift = 0x0004;   // MK_SHIFT
constexpr uint32_t kInputControl = 0x0008; // MK_CONTROL

// The drag in progress; at most one of dragged piece, selection drag and rubber band is active.
struct DragStateRecord {
    // Piece whose group is dragged alone; -1 when none.
    int32_t draggedPiece = -1;
    // The selected groups of a list are being dragged.
    uint32_t draggingSelection = 0;
    // A rubber-band rectangle is being drawn.
    uint32_t rubberBand = 0;
    // Anchor corner (left, top) and moving corner (right, bottom) in the PlayArea coordinates of
    // the band's window; not normalised.
    win::RECT band{};
    // Selection drag: the last point reached. Rubber band: the last point of the moving corner.
    // Dragged piece: the top-left of its group's rectangle. Also the cursor's point at every
    // right-button and key press, for the menus opened there.
    win::POINT origin{};
    // The dragged piece's top-left minus the button-down point.
    win::POINT grabOffset{};
    // Where the dragged piece or selection lies now (PieceLocation).
    uint32_t currentLocation = kLocationNone;
    // Where the drag began; the rubber band stays in this window.
    uint32_t startLocation = kLocationNone;

    bool Idle() const { return draggedPiece < 0 && !draggingSelection && !rubberBand; }
};

extern DragStateRecord DragState;

// The PanOffset to which Enter (or the third Space press) returns after a centring; (0, 0) means
// nothing is saved. Arrow-key panning and edge scrolling clear it.
extern win::POINT SavedPanOffset;

// Left button, mouse moves and the zoom tool. (x, y) are PlayArea coordinates of the window.
void HandleButtonDown(win::Window* window, HitCode hit, uint32_t flags, int32_t x, int32_t y);
void HandleMouseMove(win::Window* window, HitCode hit, uint32_t flags, int32_t x, int32_t y);
void HandleButtonUp(win::Window* window, HitCode hit, uint32_t flags, int32_t x, int32_t y);
void ZoomToolClick(win::Window* window);

// Double click (turns a group when rotation is on, then picks it up) and the right button (ends
// any drag, then the context menu of the view's commands).
void HandleDoubleClick(win::Window* window, HitCode hit, uint32_t flags, int32_t x, int32_t y);
void HandleContextMenu(win::Window* window, HitCode hit, uint32_t flags, int32_t x, int32_t y);

// Keys by virtual-key code; repeat is the message's repeat count.
void HandleKeyDown(win::Window* window, HitCode hit, uint32_t key, uint32_t repeat, uint32_t flags);
void HandleKeyUp(win::Window* window, HitCode hit, uint32_t key, uint32_t repeat, uint32_t flags);

// The captions of the open sorting boxes after pieces entered or left them or changed selection:
// "Box %d  (%d pieces / %d selected)", "Box %d  (%d pieces)" or "Box %d".
void UpdateBoxCaptions();

// Forgets any drag and the saved pan (a new game, the end of a game).
void ResetPieceWindowInput();

} // namespace shell
