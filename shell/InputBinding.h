// The game's binding of the piece-window input handlers: the puzzle view and the sorting boxes
// for windows and coordinates, the piece operations of the model, the requests to the host of the
// network layer (through the loopback without a session), the undo ring, the completion check and
// the sound effects. The floating windows that other parts of the shell own are reached through
// hooks that they fill in; an unset hook does nothing (the sorting boxes fall back to the view's
// open-or-close commands).
#pragma once
#include <functional>

#include "shell/InputEnvironment.h"

namespace shell {

struct InputWindowHooks {
    std::function<void(int box)> openSortingBox;
    std::function<void(int box)> closeSortingBox;
    std::function<void(int box)> updateBoxScrollBars;
    std::function<bool()> overviewOpen;
    std::function<void()> invalidateOverview;
    std::function<void()> createOverview;
    std::function<void()> destroyOverview;
    std::function<bool()> previewOpen;
    std::function<void()> createPreview;
    std::function<void()> destroyPreview;
    std::function<void()> repaintToolPalette;
    std::function<void()> stopMovie;
    std::function<void()> runMovie;
};

class GameInputEnvironment : public InputEnvironment {
  public:
    InputWindowHooks hooks;

    win::Window* ViewWindow() const override;
    uint32_t WindowToLocation(win::Window* window) const override;
    win::Window* LocationToWindow(uint32_t location) const override;
    void PointToPlayArea(win::Window* window, win::POINT& p) const override;
    void PointToClient(win::Window* window, win::POINT& p) const override;
    void RectToClient(win::Window* window, win::RECT& r) const override;
    uint32_t WindowZoomShift(win::Window* window) const override;
    HitCode ViewHitTest(int32_t x, int32_t y) override;

    void SetZoom(uint32_t zoom, bool repaint) override;
    int PanPlayArea(int32_t dx, int32_t dy) override;
    void SendViewCommand(uint32_t id) override;
    void OpenSortingBox(int box) override;
    void CloseSortingBox(int box) override;
    void UpdateBoxScrollBars(int box) override;
    bool OverviewOpen() const override;
    void InvalidateOverview() override;
    void CreateOverviewWindow() override;
    void DestroyOverview() override;
    bool PreviewOpen() const override;
    void CreatePreview() override;
    void DestroyPreview() override;
    void RepaintToolPalette() override;
    bool PictureLoaded() const override;
    void StopMovie() override;
    void RunMovie() override;
    void TrackPopup(win::Menu* menu, uint32_t flags, int32_t x, int32_t y) override;

    bool SessionOpen() const override;
    uint32_t LocalPlayer() const override;

    void MovePieceTo(PieceList* list, int32_t piece, int32_t x, int32_t y) override;
    int32_t MoveSelectedGroups(PieceList* list, int32_t dx, int32_t dy, win::RECT* rect,
                               int32_t confine) override;
    void MoveAllPieces(PieceList* list, int32_t dx, int32_t dy, win::RECT* rect) override;
    int32_t JoinNeighbours(PieceList* list, int32_t piece) override;
    void RotateGroup(PieceList* list, int32_t pivot, int32_t direction) override;
    int32_t SelectPiecesInArea(PieceList* list, const win::RECT& rect, int32_t offsetX,
                               int32_t offsetY) override;
    int32_t SnapTolerance() const override;
    void TakeUndoSnapshot() override;
    int32_t UndoLastMove() override;
    void CheckSolved() override;
    void SetPuzzleModified() override;

    bool RequestPickUp(PieceList* list, int32_t piece) override;
    bool RequestPickUpToSelect(PieceList* list, int32_t piece) override;
    void SendUnselectPieces(PieceList* list, int32_t piece) override;
    void SendMovePiece(PieceList* list, int32_t piece, int32_t x, int32_t y) override;
    void SendMoveSelected(PieceList* list) override;
    void SendDropPiece(PieceList* list, int32_t piece) override;
    void SendDropSelected(PieceList* list) override;
    void SendIntoSortingBox(PieceList* source, PieceList* target, int32_t piece) override;
    void SendSelectedIntoSortingBox(PieceList* source, PieceList* target) override;
    void SendOutOfSortingBox(PieceList* source, PieceList* target, int32_t piece, int32_t x,
                             int32_t y) override;
    void SendSelectedOutOfSortingBox(PieceList* source, PieceList* target) override;
    bool RequestRotate(PieceList* list, int32_t piece) override;
    void SendRotateInBox(int32_t piece) override;
    int RequestSelectionInRect(PieceList* list, win::RECT& rect) override;
    int RequestSelectionByHomeArea(PieceList* list, win::RECT& rect) override;
    void RequestSolveSelected(PieceList* list) override;
    void RequestArrange(PieceList* list, win::RECT& rect, int32_t noLayers) override;
    void ApplyRemoteDrop(int32_t piece, int32_t x, int32_t y, uint32_t player) override;

    void PlaySound(SoundId id) override;
};

// Installs one GameInputEnvironment for the rest of the run and answers it (to fill its hooks).
GameInputEnvironment& InstallGameInputEnvironment();

} // namespace shell
