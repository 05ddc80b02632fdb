// The Overview: a floating child window of the view with the whole table in miniature, measured in
// grid cells of the puzzle. It shows the picture's place as a frame, one small square per piece on
// the table and per placed piece, and a frame around the part of the play area that the view shows.
// A click or a drag with the left button pans the view so that what it shows is centred there; other
// mouse messages and keys go on to the shared piece-window input handlers, as over the view.
//
// One window at most (shell::OverviewWindow); destroying it deletes the object and clears the
// pointer. Opening plays OpenWindow and closing CloseWindow. GUI thread only.
#pragma once
#include <cstdint>

#include "platform/win/message_map.h"
#include "platform/win/types.h"
#include "platform/win/window.h"
#include "shell/FloatingWindow.h"

class COverviewWnd : public CFloatingMapWnd {
  public:
    // Plays OpenWindow. The object deletes itself once its window is destroyed.
    COverviewWnd();
    ~COverviewWnd() override;

    // Stores the map extent in grid cells, widened to at least (-columns, -rows)-(2 columns, 2 rows).
    static void SetMapExtent(const win::RECT& cells);
    static win::RECT MapExtent();

    // The map's measures for the current client area (screen coordinates).
    struct MapGeometry {
        win::RECT client{};  // C
        int32_t cell = 0;    // pixels per grid cell
        win::POINT origin{}; // map position of grid cell (0, 0)
    };
    MapGeometry Geometry() const;
    // The map position of a PlayArea point.
    static win::POINT MapPoint(const MapGeometry& g, int32_t x, int32_t y);
    // The view's visible area on the map as painted (inclusive edges: vw cells wide, vh + 1 high).
    static win::RECT VisibleFrame(const MapGeometry& g);
    // Pans the view so that its visible area is centred on a screen point; nonzero when it moved.
    int32_t CentreViewOn(win::POINT screen);

    void OnPaint();
    win::LRESULT OnEraseBackground(win::WPARAM, win::LPARAM);
    void OnMouseMove(win::UINT flags, win::POINT client);
    void OnLButtonDown(win::UINT flags, win::POINT client);
    void OnLButtonUp(win::UINT flags, win::POINT client);
    void OnRButtonDown(win::UINT flags, win::POINT client);
    win::LRESULT OnSizing(win::WPARAM edge, win::LPARAM rect);
    win::LRESULT OnSize(win::WPARAM, win::LPARAM);
    void OnClose();
    void OnDestroy();

  protected:
    win::RECT& SavedPlace() override;

    WIN_DECLARE_MESSAGE_MAP()
};

namespace shell {
// The one Overview window, or null.
extern COverviewWnd* OverviewWindow;

// The smallest map scale (pixels per grid cell) for the current grid: the larger of SM_CXMIN /
// (3 columns) and SM_CYMIN / (3 rows), each rounded, at least 1.
int32_t OverviewMinimumScale();
// The view's CreateOverviewWindow: replaces an open Overview by a new one at overviewRect (placed
// and stored when empty). FALSE without a view or a grid.
win::BOOL CreateOverviewWindow();
// Destroys the Overview when there is one (keeps overviewShown).
void DestroyOverview();
bool OverviewOpen();
// Repaints the Overview when it is open.
void InvalidateOverview();
// The view's Overview command (ID_VIEW_OVERVIEW): flips overviewShown and opens or closes it.
void ToggleOverviewCommand();
} // namespace shell
