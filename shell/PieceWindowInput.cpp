// The mouse handlers shared by the piece windows: picking up, dragging and dropping pieces and
// selections, rubber bands with the tools, and the zoom tool.
#include "shell/PieceWindowInput.h"

#include <algorithm>
#include <cstdio>

#include "platform/win/window.h"
#include "shell/InputEnvironment.h"
#include "shell/PieceWindowInputInternal.h"
#include "shell/state/PuzzleState.h"

namespace shell {

// The one drag in progress, shared by the press, move and release handlers. Either a single piece,
// the selection or a rubber band is being dragged; a negative draggedPiece means no single piece.
DragStateRecord DragState;
win::POINT SavedPanOffset{};

namespace {
InputEnvironment gDefaultEnvironment;
InputEnvironment* gEnvironment = nullptr;
} // namespace

// Falls back to the default environment, so callers can use the reference without a test.
InputEnvironment& GetInputEnvironment() {
    return gEnvironment ? *gEnvironment : gDefaultEnvironment;
}

// Returns the environment that was set before, or null for the default, so a caller can restore it
// by passing it back. Only the pointer is kept: the object must live until another one is set.
InputEnvironment* SetInputEnvironment(InputEnvironment* environment) {
    InputEnvironment* previous = gEnvironment;
    gEnvironment = environment;
    return previous;
}

// Forgets a drag without dropping it: no piece is moved or joined and nothing is sent.
void ResetPieceWindowInput() {
    DragState = DragStateRecord{};
    SavedPanOffset = {};
}

namespace input {

bool NoPuzzle() {
    return (gPuzzleState.gameState & kGameNoPuzzle) != 0;
}

bool Competitive() {
    return GetInputEnvironment().SessionOpen() && gPuzzleState.netOptions.gameType == kGameCompetitive;
}

// Without a session everything is permitted. In a session an index out of range is refused rather
// than read past the array.
bool SessionPermits(uint32_t permission) {
    if (!GetInputEnvironment().SessionOpen()) return true;
    return permission < kNetPermissionCount && gPuzzleState.netOptions.permissions[permission] != 0;
}

// Takes the rectangle in play-area coordinates and converts it to the window's client area. A null
// window or an empty rectangle is ignored, so callers can pass the result of a change that touched
// nothing.
void Invalidate(win::Window* window, const win::RECT& playAreaRect, bool erase, bool grow) {
    if (!window || playAreaRect.IsEmpty()) return;
    InputEnvironment& env = GetInputEnvironment();
    win::RECT r = playAreaRect;
    env.RectToClient(window, r);
    if (grow) {
        // The margin is added after the conversion, so it is in client pixels and grows with the
        // zoom: a shift of 2 gives 8 pixels on each side.
        const int32_t by = 2 << env.WindowZoomShift(window);
        r.left -= by;
        r.top -= by;
        r.right += by;
        r.bottom += by;
    }
    window->InvalidateRect(&r, erase ? TRUE : FALSE);
}

win::RECT GroupRectOf(PieceList* list, int32_t piece) {
    win::RECT r{};
    if (list && piece >= 0) GetPieceRect(list, piece, &r, 1);
    return r;
}

// A band dragged up or to the left has its right edge before its left one, or its bottom above its
// top; the edges are put in order before the rectangle is painted or searched.
win::RECT Normalised(const win::RECT& r) {
    return win::RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                     std::max(r.top, r.bottom)};
}

void Unite(win::RECT& into, const win::RECT& with) {
    into = win::UnionRect(into, with);
}

// Clears the selection in the given list as well as in the table and the other boxes. The given
// list's changed area is added to dirty for the caller to repaint, while the other windows are
// invalidated here.
void DropOtherSelections(win::Window* window, PieceList* list, win::RECT* dirty) {
    InputEnvironment& env = GetInputEnvironment();
    win::RECT own{};
    if (list && DeselectAll(list, &own) > 0) env.SendUnselectPieces(list, -1);
    if (dirty) Unite(*dirty, own);
    win::Window* view = env.ViewWindow();
    if (list != TableList) {
        win::RECT table{};
        if (DeselectAll(TableList, &table) > 0) {
            env.SendUnselectPieces(TableList, -1);
            if (window != view) Invalidate(view, table, true, true);
        }
    }
    for (uint32_t box = 0; box < kSortingBoxes; ++box) {
        PieceList* boxList = SortingBoxList[box];
        if (!boxList || boxList == list) continue;
        win::RECT changed{};
        if (DeselectAll(boxList, &changed) > 0) {
            // A closed box still loses its selection; it just has no window to repaint.
            win::Window* boxWindow = env.LocationToWindow(BoxLocation(box));
            if (boxWindow && boxWindow != window) Invalidate(boxWindow, changed, true, true);
        }
    }
}

// Changes the tool, the cursor and the palette together, so that they agree. A cursor handle that
// is null is replaced by the arrow.
void SetTool(uint32_t tool) {
    gPuzzleState.toolMode = tool;
    win::HCURSOR cursor = 0;
    switch (tool) {
    case kToolZoom:
        cursor = ZoomInCursorHandle();
        break;
    case kToolArrange:
        cursor = ArrangeCursorHandle();
        break;
    case kToolSolve:
        cursor = SolveCursorHandle();
        break;
    case kToolFind:
        cursor = FindCursorHandle();
        break;
    default:
        cursor = win::LoadCursor(win::IDC_ARROW);
        break;
    }
    win::SetCursor(cursor ? cursor : win::LoadCursor(win::IDC_ARROW));
    GetInputEnvironment().RepaintToolPalette();
}

// A drop of one group as the host would judge it: through the host in cooperative games and
// without a session, locally in a competitive session. Returns the box's join count (-1 when the
// drop was not joined locally).
int32_t DropGroup(win::Window* window, PieceList* list, int32_t piece) {
    InputEnvironment& env = GetInputEnvironment();
    if (!Competitive()) {
        env.SendDropPiece(list, piece);
        return -1;
    }
    // On the table the position is converted from play-area to picture coordinates and applied as
    // a drop by the local player, so no joins are counted here.
    if (list == TableList) {
        win::POINT at{};
        GetPiecePosition(piece, &at);
        PlayAreaToPicture(at);
        env.ApplyRemoteDrop(piece, at.x, at.y, env.LocalPlayer());
        return -1;
    }
    const win::RECT before = GroupRectOf(list, piece);
    // Every join merges two groups, so there can be no more joins than pieces.
    const int32_t limit = std::max<int32_t>(CountPieces(list), 1);
    int32_t joins = 0;
    // One join can bring the group next to further neighbours, so joining is repeated until none
    // is found or the limit is reached.
    while (joins < limit && env.JoinNeighbours(list, piece) != -1)
        ++joins;
    env.PlaySound(joins > 0 ? SoundId::JoinPieces : SoundId::DropPiece);
    win::RECT dirty = win::UnionRect(before, GroupRectOf(list, piece));
    // Leaves room for one snap distance for each join, plus a small margin: a tolerance of 5 and 3
    // joins give 17.
    const int32_t grow = env.SnapTolerance() * joins + 2;
    dirty.left -= grow;
    dirty.top -= grow;
    dirty.right += grow;
    dirty.bottom += grow;
    Invalidate(window, dirty, true, false);
    return joins;
}

} // namespace input

using namespace input;

namespace {

// Pieces of a list selected now, to tell whether a solve request had anything to solve.
int32_t SelectedCount(PieceList* list) {
    return list ? CountSelectedPieces(list) : 0;
}

// Opens the find menu at a play-area point. In a session the commands that are not permitted are
// removed first, and no menu appears if none remain.
void FindMenuAt(win::Window* window, int32_t x, int32_t y) {
    InputEnvironment& env = GetInputEnvironment();
    auto menu = LoadInputMenu(kFindMenuId);
    if (!menu) return;
    // The popup is a submenu of menu, so menu has to stay alive until TrackPopup has returned.
    win::Menu* popup = menu->GetSubMenu(0);
    if (!popup) return;
    if (env.SessionOpen()) {
        if (!SessionPermits(kPermitFindNearby)) popup->RemoveMenu(kIdFindNearby, win::MF_BYCOMMAND);
        if (!SessionPermits(kPermitFindByColor)) popup->RemoveMenu(kIdFindByColor, win::MF_BYCOMMAND);
        if (popup->GetMenuItemCount() == 0) return;
    }
    // The popup is placed in screen coordinates, so the point goes from the play area through the
    // window's client area to the screen.
    win::POINT at{x, y};
    env.PointToClient(window, at);
    window->ClientToScreen(&at);
    // The early returns all lie above this line, so a stopped movie is started again by RunMovie
    // below.
    env.StopMovie();
    env.TrackPopup(popup, win::TPM_LEFTALIGN | win::TPM_RIGHTBUTTON, at.x, at.y);
    env.RunMovie();
}

} // namespace

// Decides what a press begins, in this order: a zoom step, the find menu, picking up or selecting
// a piece, or else a rubber band. The position is in play-area coordinates. What is recorded in
// DragState here is carried on by HandleMouseMove and finished by HandleButtonUp.
void HandleButtonDown(win::Window* window, HitCode hit, uint32_t flags, int32_t x, int32_t y) {
    if (NoPuzzle() || !window) return;
    // A press while a drag still stands (its release went astray) ends that drag first, so that
    // at most one drag is ever active.
    if (!DragState.Idle()) HandleButtonUp(window, hit, flags, x, y);
    InputEnvironment& env = GetInputEnvironment();
    const uint32_t tool = gPuzzleState.toolMode;
    const uint32_t location = env.WindowToLocation(window);
    PieceList* list = ListOfLocation(int(location));
    const bool overPiece = HitHasPiece(hit);
    const int32_t p = overPiece ? int32_t(HitPiece(hit)) : -1;

    if (tool == kToolZoom) {
        ZoomToolClick(window);
        return;
    }
    // The tool goes back to the arrow before the menu opens, whatever is then chosen. With Control
    // held the press starts a find band instead, even on a piece.
    if (tool == kToolFind && overPiece && !(flags & kInputControl)) {
        SetTool(kToolArrow);
        FindMenuAt(window, x, y);
        return;
    }
    // Arrange, Solve and Find work on an area, so with them a press on a piece falls through to
    // the rubber band.
    const bool pickTool = tool != kToolArrange && tool != kToolSolve && tool != kToolFind;
    if (overPiece && !HitSolvedOnly(hit) && pickTool && list) {
        BringGroupToFront(list, p);
        win::RECT dirty = GroupRectOf(list, p);
        // Shift adds the group to the selection. Control toggles it: an unselected group is added
        // here, a selected one is removed in the next branch.
        const bool addToSelection =
            (flags & kInputShift) || ((flags & kInputControl) && !IsPieceSelected(list, p));
        if (addToSelection) {
            // The group is selected only when the request is granted; a refusal leaves the
            // selection as it was.
            if (env.RequestPickUpToSelect(list, p)) {
                env.PlaySound(SoundId::SelectPieces);
                SelectGroup(list, p);
            } else {
                env.PlaySound(SoundId::Refused);
            }
        } else if (flags & kInputControl) {
            env.SendUnselectPieces(list, p);
            DeselectGroup(list, p);
        } else if (IsPieceSelected(list, p)) {
            env.PlaySound(SoundId::PickupPiece);
            // The snapshot is taken before the drag changes any position, so that undo leads back
            // to the state at the press.
            env.TakeUndoSnapshot();
            DragState.draggingSelection = 1;
            DragState.currentLocation = DragState.startLocation = location;
            // For a selection, origin is the pointer's last position, from which each move works
            // out its distance. For a single piece it is the group's top left corner.
            DragState.origin = {x, y};
            BringSelectedToFront(list);
            std::unique_ptr<int32_t[]> groups;
            const int32_t n = ListSelectedGroups(list, groups);
            for (int32_t i = 0; i < n; ++i)
                Unite(dirty, GroupRectOf(list, groups[i]));
        } else if (env.RequestPickUp(list, p)) {
            env.PlaySound(SoundId::PickupPiece);
            env.TakeUndoSnapshot();
            DragState.draggedPiece = p;
            DragState.currentLocation = DragState.startLocation = location;
            win::POINT topLeft{};
            GetPiecePosition(p, &topLeft);
            // The distance from the pointer to the piece's corner stays fixed during the drag. A
            // piece at (100, 80) pressed at (110, 95) gives (-10, -15), so with the pointer at
            // (210, 95) the piece belongs at (200, 80).
            DragState.grabOffset = {topLeft.x - x, topLeft.y - y};
            DragState.origin = {dirty.left, dirty.top};
            // Picking up an unselected piece ends the selection everywhere, so the drag moves this
            // group alone.
            DropOtherSelections(window, list, &dirty);
        } else {
            // DragState is left idle here, so the moves and the release that follow do nothing
            // with the piece.
            env.PlaySound(SoundId::Refused);
        }
        Invalidate(window, dirty, true, true);
        return;
    }
    DragState.rubberBand = 1;
    DragState.currentLocation = DragState.startLocation = location;
    // The left and top values stay at the point of the press; right and bottom follow the pointer
    // and may become smaller than them.
    DragState.band = {x, y, x, y};
    DragState.origin = {x, y};
}

namespace {

// Edge scrolling of the view; true when the view moved.
bool EdgeScroll(HitCode hit, int32_t x, int32_t y) {
    if (!HitIsView(hit)) return false;
    InputEnvironment& env = GetInputEnvironment();
    win::Window* view = env.ViewWindow();
    if (!view) return false;
    win::POINT c{x, y};
    env.PointToClient(view, c);
    const int32_t w = gPlayArea.width, h = gPlayArea.height;
    // Within 20 pixels of an edge the view scrolls by the depth of the pointer in that margin.
    // With a width of 800, x = 790 gives 10 and x = 5 gives -15.
    constexpr int32_t kEdge = 20;
    int32_t sx = 0, sy = 0;
    if (c.x < kEdge)
        sx = c.x - kEdge;
    else if (c.x > w - kEdge)
        sx = c.x - w + kEdge;
    if (c.y < kEdge)
        sy = c.y - kEdge;
    else if (c.y > h - kEdge)
        sy = c.y - h + kEdge;
    if (sx == 0 && sy == 0) return false;
    const uint32_t z = gPuzzleState.viewZoom;
    if (z == 1) {
        sx *= 2;
        sy *= 2;
    } else if (z == 3) {
        sx /= 2;
        sy /= 2;
    }
    SavedPanOffset = {};
    // The view may be unable to move any further; it is then not repainted and the caller learns
    // that nothing scrolled.
    if (!env.PanPlayArea(sx, sy)) return false;
    view->Invalidate(FALSE);
    return true;
}

// Moves the held group to the pointer. When the pointer has entered another window, the group
// first changes lists, and only then is it positioned in the new one.
void DragPiece(win::Window* window, uint32_t location, int32_t x, int32_t y) {
    InputEnvironment& env = GetInputEnvironment();
    const int32_t p = DragState.draggedPiece;
    const win::POINT target{x + DragState.grabOffset.x, y + DragState.grabOffset.y};
    win::Window* oldWindow = nullptr;
    win::RECT oldRect{};
    if (location != kLocationNone && location != DragState.currentLocation) {
        PieceList* from = ListOfLocation(int(DragState.currentLocation));
        PieceList* to = ListOfLocation(int(location));
        if (from && to) {
            oldWindow = env.LocationToWindow(DragState.currentLocation);
            // Measured while the group is still in its old list, because this is the area the old
            // window has to repaint.
            oldRect = GroupRectOf(from, p);
            // The transfer is sent before the local lists change, while the piece is still in the
            // list named as its source.
            if (IsBoxLocation(location))
                env.SendIntoSortingBox(from, to, p);
            else
                env.SendOutOfSortingBox(from, to, p, target.x, target.y);
            MovePieceToList(to, from, p);
            DragState.currentLocation = location;
            UpdateBoxCaptions();
        }
    }
    PieceList* list = ListOfLocation(int(DragState.currentLocation));
    win::Window* here = env.LocationToWindow(DragState.currentLocation);
    if (!here) here = window;
    const win::RECT before = GroupRectOf(list, p);
    env.MovePieceTo(list, p, target.x, target.y);
    env.SendMovePiece(list, p, target.x, target.y);
    const win::RECT after = GroupRectOf(list, p);
    DragState.origin = {after.left, after.top};
    // When two windows are involved, each gets its own part. Otherwise one rectangle covers the
    // old and new places; oldRect is still empty if the group did not change lists.
    if (oldWindow && oldWindow != here) {
        Invalidate(oldWindow, oldRect, true, true);
        Invalidate(here, after, true, true);
    } else {
        Invalidate(here, win::UnionRect(win::UnionRect(before, after), oldRect), true, true);
    }
}

// Moves the selected groups by the pointer's distance since the last event. With origin (50, 50)
// and the pointer at (60, 45) they move by (10, -5), and origin becomes (60, 45) so that the next
// event does not add the same distance again.
void DragSelection(win::Window* window, uint32_t location, int32_t x, int32_t y) {
    InputEnvironment& env = GetInputEnvironment();
    PieceList* source = ListOfLocation(int(DragState.currentLocation));
    win::RECT moved{};
    env.MoveSelectedGroups(source, x - DragState.origin.x, y - DragState.origin.y, &moved, 0);
    win::Window* oldWindow = nullptr;
    if (location != kLocationNone && location != DragState.currentLocation) {
        PieceList* to = ListOfLocation(int(location));
        if (source && to) {
            if (IsBoxLocation(location))
                env.SendSelectedIntoSortingBox(source, to);
            else
                env.SendSelectedOutOfSortingBox(source, to);
            MoveSelectedPiecesToList(to, source);
            oldWindow = env.LocationToWindow(DragState.currentLocation);
            DragState.currentLocation = location;
            UpdateBoxCaptions();
        }
    }
    // The list is looked up again, because the selection may just have moved to another one.
    env.SendMoveSelected(ListOfLocation(int(DragState.currentLocation)));
    DragState.origin = {x, y};
    win::Window* here = env.LocationToWindow(DragState.currentLocation);
    if (!here) here = window;
    if (oldWindow && oldWindow != here) Invalidate(oldWindow, moved, true, true);
    Invalidate(here, moved, true, true);
}

// Stretches the band to the pointer. The band stays in the window where it began, even when the
// mouse event comes from another.
void DragBand(win::Window* window, int32_t x, int32_t y) {
    InputEnvironment& env = GetInputEnvironment();
    win::Window* bandWindow = env.LocationToWindow(DragState.startLocation);
    if (!bandWindow) bandWindow = window;
    win::POINT at{x, y};
    // The two windows have different play-area coordinates, so the point is taken through the
    // screen into those of the band's window.
    if (bandWindow != window) {
        env.PointToClient(window, at);
        window->ClientToScreen(&at);
        bandWindow->ScreenToClient(&at);
        env.PointToPlayArea(bandWindow, at);
    }
    // The last corner is needed to repaint the old band; without it, a shrinking band would leave
    // its former outline behind.
    const win::POINT previous = DragState.origin;
    DragState.band.right = at.x;
    DragState.band.bottom = at.y;
    win::RECT dirty = Normalised(DragState.band);
    Unite(dirty, Normalised({DragState.band.left, DragState.band.top, previous.x, previous.y}));
    // The right and bottom edges of a rectangle are not painted as part of it, so one more unit is
    // needed to cover the band's line.
    dirty.right += 1;
    dirty.bottom += 1;
    DragState.origin = at;
    Invalidate(bandWindow, dirty, false, true);
}

} // namespace

// Scrolls at the view's edges first, with or without a drag, and then carries on the one drag that
// is active.
void HandleMouseMove(win::Window* window, HitCode hit, uint32_t flags, int32_t x, int32_t y) {
    if (NoPuzzle() || !window) return;
    InputEnvironment& env = GetInputEnvironment();
    const bool scrolled = EdgeScroll(hit, x, y);
    const uint32_t location = env.WindowToLocation(window);
    bool movedPieces = false;
    if (DragState.draggedPiece >= 0) {
        DragPiece(window, location, x, y);
        movedPieces = true;
    } else if (DragState.draggingSelection) {
        DragSelection(window, location, x, y);
        movedPieces = true;
    } else if (DragState.rubberBand) {
        DragBand(window, x, y);
    }
    if (movedPieces && !scrolled && env.OverviewOpen()) env.InvalidateOverview();
}

namespace {

// Puts the held group at its final place, ends the drag and hands the group to DropGroup for
// joining. The old and new places are both repainted.
void DropPiece(win::Window* window, int32_t x, int32_t y) {
    InputEnvironment& env = GetInputEnvironment();
    const int32_t p = DragState.draggedPiece;
    PieceList* list = ListOfLocation(int(DragState.currentLocation));
    win::Window* here = env.LocationToWindow(DragState.currentLocation);
    if (!here) here = window;
    env.SetPuzzleModified();
    win::RECT dirty = GroupRectOf(list, p);
    env.MovePieceTo(list, p, x + DragState.grabOffset.x, y + DragState.grabOffset.y);
    DeselectGroup(list, p);
    Unite(dirty, GroupRectOf(list, p));
    // The list and the piece were copied above, so the drag can end before DropGroup runs; code
    // reached from the drop then finds no piece still held.
    DragState.draggedPiece = -1;
    DragState.currentLocation = DragState.startLocation = kLocationNone;
    DropGroup(here, list, p);
    Invalidate(here, dirty, true, true);
}

// Makes the last move of the selection and ends the drag. A single group is then treated like a
// dropped piece and can join its neighbours, while several groups stay selected where they are.
void DropSelection(win::Window* window, int32_t x, int32_t y) {
    InputEnvironment& env = GetInputEnvironment();
    PieceList* list = ListOfLocation(int(DragState.currentLocation));
    win::Window* here = env.LocationToWindow(DragState.currentLocation);
    if (!here) here = window;
    env.SetPuzzleModified();
    win::RECT dirty{};
    env.MoveSelectedGroups(list, x - DragState.origin.x, y - DragState.origin.y, &dirty, 0);
    env.SendDropSelected(list);
    DragState.origin = {x, y};
    DragState.draggingSelection = 0;
    DragState.currentLocation = DragState.startLocation = kLocationNone;
    const int32_t groups = list ? CountSelectedGroups(list) : 0;
    if (groups == 1) {
        // The piece must be read before the group is deselected; afterwards the selection no
        // longer leads to it.
        const int32_t q = FirstSelectedPiece(list);
        DeselectGroup(list, q);
        Unite(dirty, GroupRectOf(list, q));
        DropGroup(here, list, q);
    } else if (groups > 1) {
        env.PlaySound(SoundId::DropPiece);
    }
    Invalidate(here, dirty, true, true);
    env.CheckSolved();
}

// Finishes a rubber band in steps: end the drag, clear old selections, select inside the band, and
// then do the tool's own work. A click without movement comes here too, as a band of no size.
void EndBand(win::Window* window, uint32_t flags) {
    InputEnvironment& env = GetInputEnvironment();
    const uint32_t tool = gPuzzleState.toolMode;
    // Copied because DragState is cleared below, before the start location is last used.
    const uint32_t start = DragState.startLocation;
    PieceList* list = ListOfLocation(int(start));
    win::Window* bandWindow = env.LocationToWindow(start);
    if (!bandWindow) bandWindow = window;
    win::Window* view = env.ViewWindow();
    const win::RECT band = Normalised(DragState.band);
    // One unit is added on every side, so that a plain click still has an area to search: a press
    // at (40, 30) searches from (39, 29) to (41, 31).
    const win::RECT search{band.left - 1, band.top - 1, band.right + 1, band.bottom + 1};
    DragState.rubberBand = 0;
    DragState.currentLocation = DragState.startLocation = kLocationNone;

    win::RECT dirty = band;
    dirty.right += 1;
    dirty.bottom += 1;
    int32_t deselected = 0;
    const bool modifier = (flags & (kInputControl | kInputShift)) != 0;
    // Solve and Find start from an empty selection. The arrow does so unless Control or Shift is
    // held, and Arrange leaves the selection alone.
    if (tool == kToolSolve || tool == kToolFind || (!modifier && tool != kToolArrange)) {
        win::RECT own{};
        if (list && (deselected = DeselectAll(list, &own)) > 0) env.SendUnselectPieces(list, -1);
        Unite(dirty, own);
        if (list != TableList) {
            win::RECT table{};
            const int32_t n = DeselectAll(TableList, &table);
            if (n > 0) {
                deselected += n;
                env.SendUnselectPieces(TableList, -1);
                if (bandWindow != view) Invalidate(view, table, true, true);
            }
        }
        for (uint32_t box = 0; box < kSortingBoxes; ++box) {
            PieceList* boxList = SortingBoxList[box];
            if (!boxList || boxList == list) continue;
            win::RECT changed{};
            const int32_t n = DeselectAll(boxList, &changed);
            if (n > 0) {
                // The count covers the table and all the boxes, because a click that only cleared
                // a selection elsewhere must not sound like a refusal below.
                deselected += n;
                win::Window* boxWindow = env.LocationToWindow(BoxLocation(box));
                if (boxWindow && boxWindow != bandWindow) Invalidate(boxWindow, changed, true, true);
            }
        }
    }
    int selected = 0;
    if (list && (tool == kToolArrow || tool == kToolSolve)) {
        // The request gets a copy, since search is used again by the Find and Solve branches.
        win::RECT area = search;
        selected = env.RequestSelectionInRect(list, area);
        if (selected > 0) Unite(dirty, area);
        if (tool == kToolArrow) {
            if (selected > 0)
                env.PlaySound(SoundId::SelectPieces);
            else if (deselected == 0)
                env.PlaySound(SoundId::Refused);
        }
    }

    if (tool == kToolFind) {
        int found = 0;
        // Find looks through the boxes and the table when the release is not over a sorting box
        // and solving is permitted; otherwise found stays 0 and the refusal sounds.
        if (!HitIsSortingBox(gHitCode) && SessionPermits(kPermitSolve)) {
            for (uint32_t box = 0; box < kSortingBoxes; ++box) {
                PieceList* boxList = SortingBoxList[box];
                if (!boxList) continue;
                const int32_t n =
                    env.SelectPiecesInArea(boxList, search, gPuzzleState.panOffsetX, gPuzzleState.panOffsetY);
                if (n <= 0) continue;
                found += n;
                if (win::Window* boxWindow = env.LocationToWindow(BoxLocation(box))) {
                    env.UpdateBoxScrollBars(int(box));
                    boxWindow->Invalidate(TRUE);
                } else {
                    // A closed box with matching pieces is opened, so that the player can see what
                    // was found.
                    env.OpenSortingBox(int(box));
                    gPuzzleState.boxOpen[box] = 1;
                    UpdateBoxCaptions();
                }
            }
            win::RECT area = search;
            found += env.RequestSelectionByHomeArea(TableList, area);
        }
        if (found > 0) {
            env.PlaySound(SoundId::SelectPieces);
            env.SetPuzzleModified();
            if (view) view->Invalidate(TRUE);
        } else {
            env.PlaySound(SoundId::Refused);
            Invalidate(bandWindow, dirty, true, true);
        }
    } else if (tool == kToolSolve) {
        env.TakeUndoSnapshot();
        int32_t solved = 0;
        const bool inView = !HitIsSortingBox(gHitCode) && !IsBoxLocation(start);
        // With Control, or when the band selected nothing, a band in the view solves by home area
        // across the table and the boxes. Otherwise the pieces just selected in the band's own
        // list are solved; if a box band selected none, solved is 0 and the refusal sounds.
        if ((selected == 0 || (flags & kInputControl)) && inView) {
            PieceList* lists[1 + kSortingBoxes] = {TableList, SortingBoxList[0], SortingBoxList[1],
                                                   SortingBoxList[2], SortingBoxList[3]};
            for (PieceList* each : lists) {
                if (!each) continue;
                // Each list starts from the original search area, whatever the request for the
                // list before did to its copy.
                win::RECT area = search;
                if (env.RequestSelectionByHomeArea(each, area) > 0) {
                    // Counted before the request, so the number does not depend on what solving
                    // does to the selection.
                    solved += SelectedCount(each);
                    env.RequestSolveSelected(each);
                }
            }
        } else if (list) {
            solved = SelectedCount(list);
            env.RequestSolveSelected(list);
        }
        if (solved == 0) {
            env.PlaySound(SoundId::Refused);
            Invalidate(bandWindow, dirty, true, true);
        } else if (Competitive()) {
            env.PlaySound(SoundId::LockPiece);
            env.CheckSolved();
            if (view) view->Invalidate(TRUE);
        } else {
            Invalidate(bandWindow, dirty, true, true);
        }
    } else if (tool == kToolArrange) {
        env.PlaySound(SoundId::Arrange);
        env.TakeUndoSnapshot();
        // Arrange gets the band itself, without the extra unit used for searching.
        win::RECT area = band;
        if (list) env.RequestArrange(list, area, 1);
        // Arrange serves for one band and then gives way to the arrow; Solve and Find stay chosen
        // after a band.
        SetTool(kToolArrow);
        Unite(dirty, area);
        Invalidate(bandWindow, dirty, true, true);
    } else {
        Invalidate(bandWindow, dirty, false, true);
    }
}

} // namespace

// Ends whichever drag is active. With none it returns early, so a stray release repaints nothing.
void HandleButtonUp(win::Window* window, HitCode hit, uint32_t flags, int32_t x, int32_t y) {
    if (NoPuzzle() || !window) return;
    InputEnvironment& env = GetInputEnvironment();
    if (DragState.draggedPiece >= 0) {
        DropPiece(window, x, y);
    } else if (DragState.draggingSelection) {
        DropSelection(window, x, y);
    } else if (DragState.rubberBand) {
        EndBand(window, flags);
    } else {
        return;
    }
    if (env.OverviewOpen()) env.InvalidateOverview();
    UpdateBoxCaptions();
}

// Zooms one step in, or out with Control, and moves the contents so that the clicked place comes
// towards the window's middle.
void ZoomToolClick(win::Window* window) {
    if (NoPuzzle() || !window) return;
    InputEnvironment& env = GetInputEnvironment();
    win::POINT cursor{};
    win::GetCursorPos(&cursor);
    const uint32_t z = env.WindowZoomShift(window);
    const win::RECT screen = window->WindowRect();
    const win::POINT middle{screen.left + screen.Width() / 2, screen.top + screen.Height() / 2};
    // The pointer's distance from the middle, converted to play-area units at the zoom before the
    // step: 100 pixels at a shift of 1 are 50 units.
    const win::POINT d{(cursor.x - middle.x) >> z, (cursor.y - middle.y) >> z};
    win::POINT origin = cursor;
    window->ScreenToClient(&origin);
    env.PointToPlayArea(window, origin);
    DragState.origin = origin;

    int32_t zoom = int32_t(z);
    if (win::GetKeyState(int(win::VK_CONTROL)) < 0) {
        env.PlaySound(SoundId::ZoomOut);
        --zoom;
    } else {
        env.PlaySound(SoundId::ZoomIn);
        ++zoom;
    }
    zoom = std::clamp<int32_t>(zoom, 0, int32_t(kMaxZoomShift));
    // At either end of the range the zoom stays as it is, but the contents are still moved by d
    // below.
    if (uint32_t(zoom) != z) env.SetZoom(uint32_t(zoom), false);

    const uint32_t location = env.WindowToLocation(window);
    if (IsBoxLocation(location)) {
        const uint32_t box = HitIsSortingBox(gHitCode) ? HitBoxIndex(gHitCode) : LocationBoxIndex(location);
        if (box < kSortingBoxes) {
            win::RECT moved{};
            // In a box the pieces themselves move, so the distance is negated; the view is panned
            // instead and takes it as it is.
            env.MoveAllPieces(SortingBoxList[box], -d.x, -d.y, &moved);
            env.UpdateBoxScrollBars(int(box));
        }
        window->Invalidate(TRUE);
    } else {
        env.PanPlayArea(d.x, d.y);
        if (win::Window* view = env.ViewWindow()) view->Invalidate(TRUE);
    }
}

// Rebuilds the captions from the lists, so it has to be called after pieces change lists or the
// selection changes. Boxes without a window are skipped, and a missing list counts as empty.
void UpdateBoxCaptions() {
    InputEnvironment& env = GetInputEnvironment();
    for (uint32_t box = 0; box < kSortingBoxes; ++box) {
        win::Window* boxWindow = env.LocationToWindow(BoxLocation(box));
        if (!boxWindow) continue;
        PieceList* list = SortingBoxList[box];
        const int32_t pieces = list ? CountPieces(list) : 0;
        const int32_t selected = list ? CountSelectedPieces(list) : 0;
        // Large enough for the longest caption: two counts of ten digits make 48 characters.
        char text[64];
        if (pieces > 0 && selected > 0)
            std::snprintf(text, sizeof text, "Box %u  (%d pieces / %d selected)", box + 1, pieces, selected);
        else if (pieces > 0)
            std::snprintf(text, sizeof text, "Box %u  (%d pieces)", box + 1, pieces);
        else
            std::snprintf(text, sizeof text, "Box %u", box + 1);
        boxWindow->SetWindowText(text);
    }
}

} // namespace shell
