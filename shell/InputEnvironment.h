// What the piece-window input handlers need beyond the piece lists: the windows and their
// coordinates, the view's zoom, panning and commands, the piece operations, the requests to the
// host, the undo ring, the completion check, sounds and the movie. The program installs the
// binding of the real parts (shell_input_binding); tests install their own. The default does
// nothing and answers "nothing there".
#pragma once
#include <cstdint>
#include <string_view>

#include "audio/SoundId.h"
#include "model/PieceModel.h"
#include "platform/win/types.h"
#include "shell/state/PlayArea.h"

namespace win {
class Menu;
class Window;
} // namespace win

namespace shell {

class InputEnvironment {
  public:
    virtual ~InputEnvironment() = default;

    // ---- Windows and coordinates.
    virtual win::Window* ViewWindow() const { return nullptr; }
    // 1 for the view, 3-6 for sorting box windows 1-4, 0 for any other window.
    virtual uint32_t WindowToLocation(win::Window* window) const { return kLocationNone; }
    // The view for 1 and 2, the open box window for 3-6, null otherwise.
    virtual win::Window* LocationToWindow(uint32_t location) const { return nullptr; }
    // In place; a window that is neither the view nor a box converts nothing.
    virtual void PointToPlayArea(win::Window* window, win::POINT& p) const {}
    virtual void PointToClient(win::Window* window, win::POINT& p) const {}
    virtual void RectToClient(win::Window* window, win::RECT& r) const {}
    virtual uint32_t WindowZoomShift(win::Window* window) const { return 0; }
    // The view's hit test of a PlayArea point; also stores it as the current HitCode.
    virtual HitCode ViewHitTest(int32_t x, int32_t y) { return gHitCode = MakeViewHit(kHitNoPiece); }

    // ---- The view.
    virtual void SetZoom(uint32_t zoom, bool repaint) {}
    // Nonzero when anything moved.
    virtual int PanPlayArea(int32_t dx, int32_t dy) { return 0; }
    // WM_COMMAND with the id to the view, handled before the call returns (Center 32818, sorting
    // boxes 32781-32784, Overview 32819, Preview 32779, tool palette 59392, the menu's commands).
    virtual void SendViewCommand(uint32_t id) {}
    virtual void OpenSortingBox(int box) {}
    virtual void CloseSortingBox(int box) {}
    virtual void UpdateBoxScrollBars(int box) {}
    virtual bool OverviewOpen() const { return false; }
    virtual void InvalidateOverview() {}
    virtual void CreateOverviewWindow() {}
    virtual void DestroyOverview() {}
    virtual bool PreviewOpen() const { return false; }
    virtual void CreatePreview() {}
    virtual void DestroyPreview() {}
    // The tool palette's buttons follow ToolMode.
    virtual void RepaintToolPalette() {}
    // A puzzle picture is loaded (PuzzlePicture).
    virtual bool PictureLoaded() const { return false; }
    // A movie picture's stream around a popup menu.
    virtual void StopMovie() {}
    virtual void RunMovie() {}
    // Shows a popup menu at a screen point with the view as owner (the command goes to the view).
    virtual void TrackPopup(win::Menu* menu, uint32_t flags, int32_t x, int32_t y) {}

    // ---- Session.
    virtual bool SessionOpen() const { return false; }
    virtual uint32_t LocalPlayer() const { return 0; }

    // ---- Piece operations.
    virtual void MovePieceTo(PieceList* list, int32_t piece, int32_t x, int32_t y) {}
    virtual int32_t MoveSelectedGroups(PieceList* list, int32_t dx, int32_t dy, win::RECT* rect,
                                       int32_t confine) {
        return 0;
    }
    virtual void MoveAllPieces(PieceList* list, int32_t dx, int32_t dy, win::RECT* rect) {}
    virtual int32_t JoinNeighbours(PieceList* list, int32_t piece) { return -1; }
    virtual void RotateGroup(PieceList* list, int32_t pivot, int32_t direction) {}
    virtual int32_t SelectPiecesInArea(PieceList* list, const win::RECT& rect, int32_t offsetX,
                                       int32_t offsetY) {
        return 0;
    }
    virtual int32_t SnapTolerance() const { return 7; }
    virtual void TakeUndoSnapshot() {}
    virtual int32_t UndoLastMove() { return 0; }
    virtual void CheckSolved() {}
    virtual void SetPuzzleModified() {}

    // ---- Requests and notices to the host.
    virtual bool RequestPickUp(PieceList* list, int32_t piece) { return false; }
    virtual bool RequestPickUpToSelect(PieceList* list, int32_t piece) { return false; }
    // piece -1: every piece of the list.
    virtual void SendUnselectPieces(PieceList* list, int32_t piece) {}
    virtual void SendMovePiece(PieceList* list, int32_t piece, int32_t x, int32_t y) {}
    virtual void SendMoveSelected(PieceList* list) {}
    virtual void SendDropPiece(PieceList* list, int32_t piece) {}
    virtual void SendDropSelected(PieceList* list) {}
    virtual void SendIntoSortingBox(PieceList* source, PieceList* target, int32_t piece) {}
    virtual void SendSelectedIntoSortingBox(PieceList* source, PieceList* target) {}
    virtual void SendOutOfSortingBox(PieceList* source, PieceList* target, int32_t piece, int32_t x,
                                     int32_t y) {}
    virtual void SendSelectedOutOfSortingBox(PieceList* source, PieceList* target) {}
    virtual bool RequestRotate(PieceList* list, int32_t piece) { return false; }
    // A turn in a sorting box of a cooperative session, for the other players (ROTATEINBOX).
    virtual void SendRotateInBox(int32_t piece) {}
    virtual int RequestSelectionInRect(PieceList* list, win::RECT& rect) { return 0; }
    virtual int RequestSelectionByHomeArea(PieceList* list, win::RECT& rect) { return 0; }
    virtual void RequestSolveSelected(PieceList* list) {}
    virtual void RequestArrange(PieceList* list, win::RECT& rect, int32_t noLayers) {}
    // The host's drop rules run locally (competitive games); (x, y) in picture-frame coordinates.
    virtual void ApplyRemoteDrop(int32_t piece, int32_t x, int32_t y, uint32_t player) {}

    // ---- Sound.
    virtual void PlaySound(SoundId id) {}
};

// The installed environment (never null: the default stands in until one is installed).
InputEnvironment& GetInputEnvironment();
// Installs an environment (null restores the default); returns the previous one, or null.
InputEnvironment* SetInputEnvironment(InputEnvironment* environment);

} // namespace shell
