// The context menu of the right button and the double click that turns a group.
#include <string>

#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "shell/InputEnvironment.h"
#include "shell/PieceWindowInput.h"
#include "shell/PieceWindowInputInternal.h"
#include "shell/state/PuzzleState.h"

namespace shell {

using namespace input;

namespace {

// Runs on each menu load but registers a template only if its id cannot be loaded yet. The outer
// "Context" entry is just a holder: the menu shown is its first submenu.
void RegisterInputMenus() {
    using Item = win::MenuTemplateItem;
    if (!win::LoadMenu(kContextMenuId)) {
        win::RegisterMenuTemplate(
            kContextMenuId,
            {Item("Context", 0, win::MF_POPUP,
                  {Item("Minimize", kIdMinimize), Item("ToolBar (T)", kIdToolBar),
                   Item("", 0, win::MF_SEPARATOR),
                   Item("Zoom", 0, win::MF_POPUP,
                        {Item("x1", kIdZoomX1), Item("x2", kIdZoomX2), Item("x4", kIdZoomX4),
                         Item("x8", kIdZoomX8)}),
                   Item("Select All", kIdSelectAll), Item("Arrange", kIdArrange),
                   Item("", 0, win::MF_SEPARATOR), Item("Piece Info", kIdPieceInfo),
                   Item(kFindPiecesPopup, 0, win::MF_POPUP,
                        {Item("Edges", kIdFindEdges), Item("Near this one", kIdFindNearby),
                         Item("With This Color", kIdFindByColor)}),
                   Item("Solve This Piece", kIdSolveThisPiece),
                   Item("Solve Selected Pieces", kIdSolveSelected), Item("", 0, win::MF_SEPARATOR),
                   Item("&Help", 0, win::MF_POPUP, {Item("Help Topics", kIdHelpTopics)}),
                   Item("E&xit", kIdExit)})});
    }
    if (!win::LoadMenu(kFindMenuId)) {
        win::RegisterMenuTemplate(kFindMenuId, {Item("Find", 0, win::MF_POPUP,
                                                     {Item("Near this one", kIdFindNearby),
                                                      Item("With This Color", kIdFindByColor)})});
    }
}

// A popup has no command id, so it is recognised by its flag and its text, which must be the
// constant used in the template. Removal shifts the later positions, so the loop returns at once.
void RemoveFindPopup(win::Menu* menu) {
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        const win::MenuItem& item = menu->Items()[size_t(i)];
        if ((item.flags & win::MF_POPUP) && item.text == kFindPiecesPopup) {
            menu->RemoveMenu(win::UINT(i), win::MF_BYPOSITION);
            return;
        }
    }
}

// Returns null when the popup has been removed, as happens for a solved puzzle. The pointer
// belongs to the menu item and is valid only while that item exists.
win::Menu* FindPopup(win::Menu* menu) {
    for (const win::MenuItem& item : menu->Items())
        if ((item.flags & win::MF_POPUP) && item.text == kFindPiecesPopup) return item.popup.get();
    return nullptr;
}

} // namespace

// Registering first means that callers need no set-up step before asking for a menu.
std::shared_ptr<win::Menu> LoadInputMenu(int id) {
    RegisterInputMenus();
    return win::LoadMenu(id);
}

// With the zoom tool a double click is one more zoom click; with other tools it turns the group
// under the pointer, if the puzzle has rotated pieces. Refusals leave before anything is marked,
// drawn or sent.
void HandleDoubleClick(win::Window* window, HitCode hit, uint32_t flags, int32_t x, int32_t y) {
    if (NoPuzzle() || !window) return;
    InputEnvironment& env = GetInputEnvironment();
    if (gPuzzleState.toolMode == kToolZoom) {
        ZoomToolClick(window);
        return;
    }
    if (!HitHasPiece(hit) || !gPuzzleState.rotatedPieces) return;
    if (HitSolvedOnly(hit)) {
        env.PlaySound(SoundId::Refused);
        return;
    }
    const uint32_t location = env.WindowToLocation(window);
    PieceList* list = ListOfLocation(int(location));
    const int32_t p = int32_t(HitPiece(hit));
    // RequestRotate can refuse the turn, so it comes before the message to other players, the
    // modified mark and the sound.
    if (!list || !env.RequestRotate(list, p)) return;
    if (IsBoxLocation(location) && env.SessionOpen() && gPuzzleState.netOptions.gameType == kGameCooperative)
        env.SendRotateInBox(p);
    env.SetPuzzleModified();
    env.PlaySound(SoundId::RotatePiece);
    BringGroupToFront(list, p);
    // Taken before the turn, since the old area must be repainted too. If a group covers x 100 to
    // 160, y 100 to 140 and afterwards x 110 to 150, y 90 to 150, the union repaints x 100 to 160,
    // y 90 to 150.
    const win::RECT before = GroupRectOf(list, p);
    env.RotateGroup(list, p, +1);
    if (env.OverviewOpen()) env.InvalidateOverview();
    // Windows sends a double-click message in place of the second button-down, so the press is
    // passed on here to be handled like an ordinary one. The list is looked up afresh afterwards
    // for the repaint.
    HandleButtonDown(window, hit, flags, x, y);
    Invalidate(window, win::UnionRect(before, GroupRectOf(ListOfLocation(int(location)), p)), true, false);
}

// Starts from the full menu and takes away what the state of the game, the place clicked and the
// session do not allow, then ticks the zoom and shows the menu at the pointer.
void HandleContextMenu(win::Window* window, HitCode hit, uint32_t flags, int32_t x, int32_t y) {
    if (NoPuzzle() || !window) return;
    InputEnvironment& env = GetInputEnvironment();
    if (gPuzzleState.toolMode != kToolArrow) SetTool(kToolArrow);
    // A drag still under way is finished as if the button had been released, so that no piece is
    // being carried while the menu is open.
    if (!DragState.Idle()) HandleButtonUp(window, hit, flags, x, y);

    auto menu = LoadInputMenu(kContextMenuId);
    // The popup is a raw pointer into the menu, so menu has to stay in scope until tracking is
    // over.
    win::Menu* popup = menu ? menu->GetSubMenu(0) : nullptr;
    if (!popup) return;
    const uint32_t location = env.WindowToLocation(window);
    // Either the window or the hit can name a sorting box; both count, and they affect the Solve
    // and Arrange items below.
    const bool inBox = IsBoxLocation(location) || HitIsSortingBox(hit);

    if (gPuzzleState.gameState & kGameSolved) {
        popup->RemoveMenu(kIdSolveSelected, win::MF_BYCOMMAND);
        popup->RemoveMenu(kIdSelectAll, win::MF_BYCOMMAND);
        popup->RemoveMenu(kIdArrange, win::MF_BYCOMMAND);
        RemoveFindPopup(popup);
    }
    const bool picture = env.PictureLoaded();
    if (!picture) {
        popup->RemoveMenu(kIdSolveSelected, win::MF_BYCOMMAND);
        popup->RemoveMenu(kIdSolveThisPiece, win::MF_BYCOMMAND);
        popup->RemoveMenu(kIdSelectAll, win::MF_BYCOMMAND);
        popup->RemoveMenu(kIdArrange, win::MF_BYCOMMAND);
    }
    // Lets the session step skip a removal already made here.
    bool solveItem = true;
    if (!HitHasPiece(hit)) {
        if (picture) {
            // These two searches start from a piece, so they make no sense where none was hit.
            popup->RemoveMenu(kIdFindNearby, win::MF_BYCOMMAND);
            popup->RemoveMenu(kIdFindByColor, win::MF_BYCOMMAND);
            const win::POINT frame = PictureFrameOrigin();
            const win::RECT frameRect{frame.x, frame.y, frame.x + gPuzzleState.pictureWidth,
                                      frame.y + gPuzzleState.pictureHeight};
            // The item is reworded only inside the picture's frame and outside a box. With the
            // frame at 50, 40 and a picture of 640 by 480, x must be 50 to 689 and y 40 to 519;
            // elsewhere the item is removed.
            if (win::PtInRect(frameRect, win::POINT{x, y}) && !inBox)
                popup->ModifyMenu(kIdSolveThisPiece, win::MF_BYCOMMAND | win::MF_STRING, kIdSolveThisPiece,
                                  "Solve This Space");
            else
                solveItem = !popup->RemoveMenu(kIdSolveThisPiece, win::MF_BYCOMMAND);
        }
    } else {
        popup->RemoveMenu(kIdSolveThisPiece, win::MF_BYCOMMAND);
        solveItem = false;
    }
    if (env.SessionOpen()) {
        // Inside a sorting box Arrange survives these session rules. Outside one it needs the
        // permission and a game that is not cooperative.
        if (!inBox &&
            (!SessionPermits(kPermitArrange) || gPuzzleState.netOptions.gameType == kGameCooperative))
            popup->RemoveMenu(kIdArrange, win::MF_BYCOMMAND);
        if (!SessionPermits(kPermitSolve)) {
            if (solveItem) popup->RemoveMenu(kIdSolveThisPiece, win::MF_BYCOMMAND);
            popup->RemoveMenu(kIdSolveSelected, win::MF_BYCOMMAND);
        }
        const bool edges = SessionPermits(kPermitFindEdges), nearby = SessionPermits(kPermitFindNearby),
                   colour = SessionPermits(kPermitFindByColor);
        // With none of the three permitted the whole popup goes, so no empty submenu is left.
        // Otherwise items are removed singly, provided an earlier step has not already taken the
        // popup away.
        if (!edges && !nearby && !colour) {
            RemoveFindPopup(popup);
        } else if (win::Menu* find = FindPopup(popup)) {
            if (!edges) find->RemoveMenu(kIdFindEdges, win::MF_BYCOMMAND);
            if (!nearby) find->RemoveMenu(kIdFindNearby, win::MF_BYCOMMAND);
            if (!colour) find->RemoveMenu(kIdFindByColor, win::MF_BYCOMMAND);
        }
    }

    uint32_t zoom = gPuzzleState.viewZoom;
    // The index is checked against the number of boxes before it is used to read boxZoom.
    if (HitIsSortingBox(gHitCode) && HitBoxIndex(gHitCode) < kSortingBoxes)
        zoom = gPuzzleState.boxZoom[HitBoxIndex(gHitCode)];
    const uint32_t zoomIds[4] = {kIdZoomX1, kIdZoomX2, kIdZoomX4, kIdZoomX8};
    // The zoom value is an index, not a factor: 2 ticks x4 and 3 ticks x8. The other entries are
    // unticked in the same pass, so at most one carries the mark.
    for (uint32_t i = 0; i < 4; ++i)
        popup->CheckMenuItem(zoomIds[i],
                             win::MF_BYCOMMAND | (i == zoom ? win::MF_CHECKED : win::MF_UNCHECKED));

    // The point arrives in the handlers' own coordinates, while the popup is placed in screen
    // coordinates, so it is converted in two steps: to the window's client area, then to the
    // screen.
    win::POINT at{x, y};
    env.PointToClient(window, at);
    window->ClientToScreen(&at);
    // The movie is halted before the menu opens and set going again once tracking returns, so the
    // two calls must stay paired around it.
    env.StopMovie();
    env.TrackPopup(popup, win::TPM_LEFTALIGN | win::TPM_RIGHTBUTTON, at.x, at.y);
    env.RunMovie();
}

} // namespace shell
