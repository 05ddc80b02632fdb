/*
 * Connects the piece operations to the floating windows through a set of callbacks. A hook that
 * takes a window goes through WindowOf, which reads the global pointers at the time of the call,
 * so a window may be closed and reopened without installing the hooks again. A window that does
 * not exist leads to an empty result or to nothing being done. Captions are left to
 * UpdateBoxCaptions, which looks the box windows up itself.
 */
#include "shell/OperationsWindows.h"

#include "shell/COverviewWnd.h"
#include "shell/CPreviewWnd.h"
#include "shell/CSortingBoxWnd.h"
#include "shell/CToolPalette.h"
#include "shell/GameBindings.h"
#include "shell/PieceWindowInput.h"

namespace shell {
namespace {

// Relies on the four sorting boxes being consecutive in the enumeration, starting at SortingBox1;
// other windows give -1.
int BoxOf(FloatingWindow window) {
    const int box = int(window) - int(FloatingWindow::SortingBox1);
    return box >= 0 && box < 4 ? box : -1;
}

// A pointer may be set while its window does not exist, so both are tested.
win::Window* Live(win::Window* w) {
    return w && w->IsWindow() ? w : nullptr;
}

win::Window* WindowOf(FloatingWindow window) {
    if (const int box = BoxOf(window); box >= 0) return Live(SortingBoxWindows[box]);
    switch (window) {
    case FloatingWindow::Overview:
        return Live(OverviewWindow);
    case FloatingWindow::Preview:
        return Live(PreviewWindow);
    case FloatingWindow::ToolPalette:
        return Live(ToolPalette);
    default:
        return nullptr;
    }
}

} // namespace

void InstallOperationsWindows() {
    OperationsWindowHooks hooks;
    hooks.window = WindowOf;
    // The same places the windows store in the puzzle state when they move.
    hooks.place = [](FloatingWindow window) {
        win::Window* w = WindowOf(window);
        if (!w) return win::RECT{};
        return BoxOf(window) >= 0 ? w->RectInParent() : w->WindowRect();
    };
    hooks.close = [](FloatingWindow window) {
        if (const int box = BoxOf(window); box >= 0) {
            CloseSortingBox(box);
            return;
        }
        switch (window) {
        case FloatingWindow::Overview:
            DestroyOverview();
            break;
        case FloatingWindow::Preview:
            DestroyPreview();
            break;
        case FloatingWindow::ToolPalette:
            DestroyToolPalette();
            break;
        default:
            break;
        }
    };
    hooks.enableTools = [] {
        if (Live(ToolPalette)) ToolPalette->EnableTools();
    };
    hooks.repaintToolPalette = [] {
        if (Live(ToolPalette)) ToolPalette->RepaintButtons();
    };
    hooks.updateBoxCaptions = [] { UpdateBoxCaptions(); };
    hooks.updateBoxScrollBars = [](int box) {
        // The range is tested first, so a bad index does not reach the array.
        if (box >= 0 && box < 4 && Live(SortingBoxWindows[box])) SortingBoxWindows[box]->UpdateScrollBars();
    };
    SetOperationsWindowHooks(std::move(hooks));
}

} // namespace shell
