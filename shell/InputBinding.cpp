/*
 * Carries the calls of the piece-window input handlers to the view, the model, the network layer
 * and the sound effects. Apart from the hooks, the object holds no state: windows, the session
 * flag and the local player's id are looked up afresh in each call, so nothing here goes stale
 * when a window closes or a session ends. The hooks are tested at the moment of use, so they can
 * be filled in after installation and in any order. InstallGameInputEnvironment has to run before
 * the handlers can reach these methods.
 */
#include "shell/InputBinding.h"

#include "audio/sound_effects.h"
#include "model/FindPieces.h"
#include "model/JoinPieces.h"
#include "model/PuzzleCompletion.h"
#include "model/UndoHistory.h"
#include "net/ApplyOperations.h"
#include "net/DispatchEnvironment.h"
#include "net/NetMessages.h"
#include "net/PieceRequests.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "platform/dplay/dplay.h"
#include "platform/win/menu.h"
#include "shell/CQuilfenView.h"
#include "shell/PieceWindowInputInternal.h"
#include "shell/ShellGlobals.h"

namespace shell {

namespace {
// Calling an empty std::function throws std::bad_function_call, so this test is what turns an
// unset hook into a no-op.
void Run(const std::function<void()>& f) {
    if (f) f();
}
} // namespace

win::Window* GameInputEnvironment::ViewWindow() const {
    // The qualifier is needed: inside the class the bare name finds this member first, and the
    // call would recurse without end. The same holds for the :: in front of the model and
    // coordinate functions below.
    return shell::ViewWindow();
}
uint32_t GameInputEnvironment::WindowToLocation(win::Window* window) const {
    return ::WindowToLocation(window);
}
win::Window* GameInputEnvironment::LocationToWindow(uint32_t location) const {
    return ::LocationToWindow(location);
}
void GameInputEnvironment::PointToPlayArea(win::Window* window, win::POINT& p) const {
    ::PointToPlayArea(window, p);
}
void GameInputEnvironment::PointToClient(win::Window* window, win::POINT& p) const {
    ::PointToClient(window, p);
}
void GameInputEnvironment::RectToClient(win::Window* window, win::RECT& r) const {
    ::RectToClient(window, r);
}
uint32_t GameInputEnvironment::WindowZoomShift(win::Window* window) const {
    return ::WindowZoomShift(window);
}
// HitTest is called on the class and not through View, so unlike the zoom and pan calls it needs
// no view object.
HitCode GameInputEnvironment::ViewHitTest(int32_t x, int32_t y) {
    return CQuilfenView::HitTest(x, y);
}

void GameInputEnvironment::SetZoom(uint32_t zoom, bool repaint) {
    // Without a view the new zoom is dropped, not kept for a view made later.
    if (View) View->SetZoom(zoom, repaint ? TRUE : FALSE);
}
int GameInputEnvironment::PanPlayArea(int32_t dx, int32_t dy) {
    // With no view the answer is 0, which callers read as "nothing moved" and so skip their
    // repaint.
    return View ? View->PanPlayArea(dx, dy) : 0;
}
void GameInputEnvironment::SendViewCommand(uint32_t id) {
    // The high word of the WPARAM stays 0 and the LPARAM is 0, the form in which Windows delivers
    // a menu choice, so the view handles a key and its menu item alike.
    if (win::Window* view = ViewWindow()) view->SendMessage(win::WM_COMMAND, win::WPARAM(id), 0);
}
// box counts from 0. The fallback command toggles the box, so it is sent only while the box has no
// window; without that test, opening an open box would close it. With the first box's command at
// 32781, box 2 sends 32783.
void GameInputEnvironment::OpenSortingBox(int box) {
    if (hooks.openSortingBox)
        hooks.openSortingBox(box);
    else if (!LocationToWindow(BoxLocation(uint32_t(box))))
        SendViewCommand(kIdSortingBox1 + uint32_t(box));
}
// The fallback closes the window directly instead of sending the toggle command, so a box that is
// already closed stays closed.
void GameInputEnvironment::CloseSortingBox(int box) {
    if (hooks.closeSortingBox)
        hooks.closeSortingBox(box);
    else if (win::Window* w = LocationToWindow(BoxLocation(uint32_t(box))))
        w->SendMessage(win::WM_CLOSE);
}
// The fallback acts only on a box that has a view; for a closed box there are no scroll bars to
// update.
void GameInputEnvironment::UpdateBoxScrollBars(int box) {
    if (hooks.updateBoxScrollBars)
        hooks.updateBoxScrollBars(box);
    else if (SortingBoxView* view = GetSortingBoxView(uint32_t(box)))
        view->UpdateScrollBars();
}
bool GameInputEnvironment::OverviewOpen() const {
    // An unset hook reads as "not open", so a caller may go on to ask for the window; that request
    // does nothing either while its own hook is unset.
    return hooks.overviewOpen && hooks.overviewOpen();
}
void GameInputEnvironment::InvalidateOverview() {
    Run(hooks.invalidateOverview);
}
void GameInputEnvironment::CreateOverviewWindow() {
    Run(hooks.createOverview);
}
void GameInputEnvironment::DestroyOverview() {
    Run(hooks.destroyOverview);
}
bool GameInputEnvironment::PreviewOpen() const {
    return hooks.previewOpen && hooks.previewOpen();
}
void GameInputEnvironment::CreatePreview() {
    Run(hooks.createPreview);
}
void GameInputEnvironment::DestroyPreview() {
    Run(hooks.destroyPreview);
}
void GameInputEnvironment::RepaintToolPalette() {
    Run(hooks.repaintToolPalette);
}
bool GameInputEnvironment::PictureLoaded() const {
    return PuzzlePicture != nullptr;
}
void GameInputEnvironment::StopMovie() {
    Run(hooks.stopMovie);
}
void GameInputEnvironment::RunMovie() {
    Run(hooks.runMovie);
}
void GameInputEnvironment::TrackPopup(win::Menu* menu, uint32_t flags, int32_t x, int32_t y) {
    // A null menu is skipped. The view is passed as owner so that the chosen command arrives
    // there, whichever piece window was clicked.
    if (menu) win::TrackPopupMenu(menu, flags, x, y, ViewWindow());
}

bool GameInputEnvironment::SessionOpen() const {
    return net::SessionOpen.load() != 0;
}
uint32_t GameInputEnvironment::LocalPlayer() const {
    return net::LocalPlayerId.load();
}

void GameInputEnvironment::MovePieceTo(PieceList* list, int32_t piece, int32_t x, int32_t y) {
    ::MovePieceTo(list, piece, x, y);
}
int32_t GameInputEnvironment::MoveSelectedGroups(PieceList* list, int32_t dx, int32_t dy, win::RECT* rect,
                                                 int32_t confine) {
    return ::MoveSelectedGroups(list, dx, dy, rect, confine);
}
void GameInputEnvironment::MoveAllPieces(PieceList* list, int32_t dx, int32_t dy, win::RECT* rect) {
    ::MoveAllPieces(list, dx, dy, rect);
}
int32_t GameInputEnvironment::JoinNeighbours(PieceList* list, int32_t piece) {
    return ::JoinNeighbours(list, piece);
}
void GameInputEnvironment::RotateGroup(PieceList* list, int32_t pivot, int32_t direction) {
    ::RotateGroup(list, pivot, direction);
}
int32_t GameInputEnvironment::SelectPiecesInArea(PieceList* list, const win::RECT& rect, int32_t offsetX,
                                                 int32_t offsetY) {
    return ::SelectPiecesInArea(list, rect, offsetX, offsetY);
}
int32_t GameInputEnvironment::SnapTolerance() const {
    // Reads the model's current value on each call, so a changed tolerance takes effect at the
    // next drop.
    return ::SnapTolerance;
}
void GameInputEnvironment::TakeUndoSnapshot() {
    ::TakeUndoSnapshot();
}
int32_t GameInputEnvironment::UndoLastMove() {
    return ::UndoLastMove();
}
void GameInputEnvironment::CheckSolved() {
    ::CheckSolved();
}
// Passes 1 in every case: the input handlers can mark the puzzle as modified but cannot clear the
// mark.
void GameInputEnvironment::SetPuzzleModified() {
    ::SetPuzzleModified(1);
}

bool GameInputEnvironment::RequestPickUp(PieceList* list, int32_t piece) {
    // The network layer answers with an integer; any nonzero value counts as granted.
    return net::RequestPickUp(list, piece) != 0;
}
bool GameInputEnvironment::RequestPickUpToSelect(PieceList* list, int32_t piece) {
    return net::RequestPickUpToSelect(list, piece) != 0;
}
void GameInputEnvironment::SendUnselectPieces(PieceList* list, int32_t piece) {
    net::SendUnselectPieces(list, piece);
}
void GameInputEnvironment::SendMovePiece(PieceList* list, int32_t piece, int32_t x, int32_t y) {
    net::SendMovePiece(list, piece, x, y);
}
void GameInputEnvironment::SendMoveSelected(PieceList* list) {
    net::SendMoveSelected(list);
}
void GameInputEnvironment::SendDropPiece(PieceList* list, int32_t piece) {
    // The id is read once and fills both player arguments, so the two cannot differ even if the
    // shared id changes during the call.
    const uint32_t me = LocalPlayer();
    net::SendDropPiece(me, me, list, piece);
}
void GameInputEnvironment::SendDropSelected(PieceList* list) {
    net::SendDropSelected(LocalPlayer(), list);
}
void GameInputEnvironment::SendIntoSortingBox(PieceList* source, PieceList* target, int32_t piece) {
    net::SendIntoSortingBox(LocalPlayer(), source, target, piece);
}
void GameInputEnvironment::SendSelectedIntoSortingBox(PieceList* source, PieceList* target) {
    net::SendSelectedIntoSortingBox(LocalPlayer(), source, target);
}
void GameInputEnvironment::SendOutOfSortingBox(PieceList* source, PieceList* target, int32_t piece, int32_t x,
                                               int32_t y) {
    net::SendOutOfSortingBox(LocalPlayer(), source, target, piece, x, y);
}
void GameInputEnvironment::SendSelectedOutOfSortingBox(PieceList* source, PieceList* target) {
    net::SendSelectedOutOfSortingBox(LocalPlayer(), source, target);
}
bool GameInputEnvironment::RequestRotate(PieceList* list, int32_t piece) {
    return net::RequestRotate(list, piece) != 0;
}
// Builds its message here instead of calling a request function of the network layer. It uses the
// layout of the ordinary rotate message, and the type alone tells the receiver that the turn
// happened in a box.
void GameInputEnvironment::SendRotateInBox(int32_t piece) {
    net::RotatePieceMessage m;
    m.type = net::ROTATEINBOX;
    m.piece = uint32_t(piece);
    m.player = LocalPlayer();
    const net::Bytes bytes = net::EncodeRotatePiece(m);
    // Sent to the server player with guaranteed delivery, because a lost turn would leave the
    // piece at a different angle for the others. The encoded bytes are a local buffer, valid until
    // this method returns.
    DispatchDelivery().SendNetMessage(LocalPlayer(), net::kServerPlayerId, dplay::DPSEND_GUARANTEED,
                                      bytes.data(), uint32_t(bytes.size()));
}
int GameInputEnvironment::RequestSelectionInRect(PieceList* list, win::RECT& rect) {
    return net::RequestSelectionInRect(list, rect);
}
int GameInputEnvironment::RequestSelectionByHomeArea(PieceList* list, win::RECT& rect) {
    return net::RequestSelectionByHomeArea(list, rect);
}
void GameInputEnvironment::RequestSolveSelected(PieceList* list) {
    net::RequestSolveSelected(list);
}
void GameInputEnvironment::RequestArrange(PieceList* list, win::RECT& rect, int32_t noLayers) {
    net::RequestArrange(list, rect, noLayers);
}
void GameInputEnvironment::ApplyRemoteDrop(int32_t piece, int32_t x, int32_t y, uint32_t player) {
    net::ApplyRemoteDrop(piece, x, y, player);
}

void GameInputEnvironment::PlaySound(SoundId id) {
    PlaySoundEffect(id, 1);
}

GameInputEnvironment& InstallGameInputEnvironment() {
    // The static object is built on the first call and lives until the program ends, so the
    // pointer handed over stays valid. A further call answers the same object with its hooks
    // intact and installs it again if another environment had taken its place.
    static GameInputEnvironment environment;
    SetInputEnvironment(&environment);
    return environment;
}

} // namespace shell
