/*
 * Runs the tool dialogs and acts on their answers. A find command picks its list before the dialog
 * opens, passes the dialog's values to one of the replaceable finders and ends in FinishFind,
 * which plays the sound, moves the selected pieces into a sorting box if one was chosen, and
 * repaints. Solving an area takes another path: it asks the input environment to select and solve
 * in the table's list and in each sorting box.
 */
#include "shell/ToolDialogCommands.h"

#include "audio/SoundId.h"
#include "model/SurfaceDraw.h"
#include "net/PieceRequests.h"
#include "shell/CFindDlg.h"
#include "shell/CSolveDlg.h"
#include "shell/InputEnvironment.h"
#include "shell/PieceWindowInput.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace shell {

namespace {

ToolFinders HostFinders() {
    return ToolFinders{
        [](PieceList* list, uint32_t edges) { return net::RequestFindEdges(list, edges); },
        [](PieceList* list, int32_t piece, int32_t radius) {
            return net::RequestFindNearby(list, piece, radius);
        },
        [](PieceList* list, const uint32_t* samples, int32_t tolerance, int32_t minimum) {
            return net::RequestFindByColour(list, samples, tolerance, minimum);
        },
    };
}

// Being local to the function, the finders are set up at first use, whatever the order in which
// other globals are initialised.
ToolFinders& Finders() {
    static ToolFinders finders = HostFinders();
    return finders;
}

bool Competitive() {
    return GetInputEnvironment().SessionOpen() && gPuzzleState.netOptions.gameType == kGameCompetitive;
}

// Refreshes a sorting box that changed, opening it when it is closed.
void ShowBox(uint32_t box) {
    InputEnvironment& env = GetInputEnvironment();
    if (win::Window* window = env.LocationToWindow(BoxLocation(box))) {
        env.UpdateBoxScrollBars(int(box));
        window->Invalidate(TRUE);
    } else {
        env.OpenSortingBox(int(box));
        gPuzzleState.boxOpen[box] = 1;
    }
}

// After a find: the sound, and the found (now selected) groups into the chosen box.
int FinishFind(PieceList* list, int found, int32_t boxChoice) {
    InputEnvironment& env = GetInputEnvironment();
    if (found <= 0) {
        env.PlaySound(SoundId::Refused);
        return 0;
    }
    // The dialog counts boxes from 1 while SortingBoxList starts at 0, so choice 3 means
    // SortingBoxList[2]. Any other value leaves the pieces where they are.
    if (boxChoice >= 1 && boxChoice <= 4) {
        const uint32_t box = uint32_t(boxChoice - 1);
        PieceList* target = SortingBoxList[box];
        if (target && target != list) {
            // Sent while the selected pieces are still in their old list; the next line moves them
            // out of it.
            env.SendSelectedIntoSortingBox(list, target);
            MoveSelectedPiecesToList(target, list);
            ShowBox(box);
            UpdateBoxCaptions();
        }
    }
    env.PlaySound(SoundId::SelectPieces);
    env.SetPuzzleModified();
    if (win::Window* view = env.ViewWindow()) view->Invalidate(TRUE);
    return found;
}

} // namespace

ToolFinders& GetToolFinders() {
    return Finders();
}

void ResetToolFinders() {
    Finders() = HostFinders();
}

PieceList* ToolTargetList() {
    // Only boxes 0 to 3 are looked up here; a higher index falls back to the table. The result is
    // null when that box has no list.
    if (HitIsSortingBox(gHitCode) && HitBoxIndex(gHitCode) < 4) return SortingBoxList[HitBoxIndex(gHitCode)];
    return TableList;
}

int RunSolveAreaDialog(win::Window* parent, win::POINT playAreaPoint) {
    CSolveAreaDlg dialog(parent);
    dialog.maximumRadius = SolveAreaMaximumRadius(int32_t(gPuzzleState.columns), int32_t(gPuzzleState.rows));
    if (dialog.DoModal() != win::IDOK) return 0;
    InputEnvironment& env = GetInputEnvironment();
    // SolveAreaRect works from the picture's corner, so the point is made relative to the frame
    // and the resulting rectangle is shifted back. With the frame at (50, 40), a point at (80,
    // 100) becomes (30, 60).
    const win::POINT origin = PictureFrameOrigin();
    win::RECT area = SolveAreaRect(playAreaPoint.x - origin.x, playAreaPoint.y - origin.y, dialog.radius,
                                   int32_t(gPuzzleState.columns), int32_t(gPuzzleState.rows),
                                   gPuzzleState.pictureWidth, gPuzzleState.pictureHeight);
    int32_t solved = 0;
    if (area.right > area.left && area.bottom > area.top) {
        area = win::RECT{area.left + origin.x, area.top + origin.y, area.right + origin.x,
                         area.bottom + origin.y};
        // One snapshot ahead of the first request covers the changes in all five lists; an empty
        // area takes none.
        env.TakeUndoSnapshot();
        PieceList* lists[] = {TableList, SortingBoxList[0], SortingBoxList[1], SortingBoxList[2],
                              SortingBoxList[3]};
        for (PieceList* each : lists) {
            if (!each) continue;
            // Each list gets a fresh copy, so nothing a request does to the rectangle can carry
            // over to the next list.
            win::RECT band = area;
            const int selected = env.RequestSelectionByHomeArea(each, band);
            if (selected > 0) {
                solved += selected;
                env.RequestSolveSelected(each);
            }
        }
    }
    // The sum counts selected pieces, so 0 means that no list had any in the area. After a
    // success, the sound, the check for a finished puzzle and the repaint are done here only in a
    // competitive session.
    if (solved == 0) {
        env.PlaySound(SoundId::Refused);
    } else if (Competitive()) {
        env.PlaySound(SoundId::LockPiece);
        env.CheckSolved();
        if (win::Window* view = env.ViewWindow()) view->Invalidate(TRUE);
    }
    return solved;
}

int RunFindEdgesDialog(win::Window* parent) {
    PieceList* list = ToolTargetList();
    CFindEdgesDlg dialog(parent);
    if (dialog.DoModal() != win::IDOK || !list) return 0;
    // With no edge chosen no request is made; found is then 0 and FinishFind plays the refusal
    // sound.
    const uint32_t bits = dialog.EdgeBits();
    const int found = bits && Finders().findEdges ? Finders().findEdges(list, bits) : 0;
    return FinishFind(list, found, dialog.boxChoice);
}

int RunFindNearbyDialog(win::Window* parent, int32_t piece) {
    PieceList* list = ToolTargetList();
    CFindNearbyDlg dialog(parent);
    if (dialog.DoModal() != win::IDOK || !list || piece < 0) return 0;
    const int found = Finders().findNearby ? Finders().findNearby(list, piece, dialog.range) : 0;
    return FinishFind(list, found, dialog.boxChoice);
}

int RunColorMatchDialog(win::Window* parent, const uint32_t samples[kColourSamples]) {
    PieceList* list = ToolTargetList();
    CColorMatchDlg dialog(parent);
    if (dialog.DoModal() != win::IDOK || !list || !samples) return 0;
    const int found = Finders().findByColour
                          ? Finders().findByColour(list, samples, dialog.colourRange, dialog.threshold)
                          : 0;
    return FinishFind(list, found, dialog.boxChoice);
}

void ColourSamplesAround(int32_t x, int32_t y, int32_t piece, DDSurface& picture,
                         uint32_t out[kColourSamples]) {
    // Fills out row by row from the top left: (x - 2, y - 2) goes to out[0], the point itself to
    // out[4] and (x + 2, y + 2) to out[8].
    int i = 0;
    for (int dy = -2; dy <= 2; dy += 2)
        for (int dx = -2; dx <= 2; dx += 2)
            out[i++] = PieceColourAt(x + dx, y + dy, piece, picture);
}

} // namespace shell
