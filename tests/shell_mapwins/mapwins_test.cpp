// The Overview and the Preview as real child windows of the view on a headless screen: the map of a
// small cut puzzle, the view's frame following a pan, a click centring the view within the pan
// limits, the Preview's scaled picture and proportions, places kept in the puzzle state, sounds.
#include <algorithm>
#include <cstdlib>

#include "../shell_view/view_fixture.h"
#include "platform/win/window_system.h"
#include "shell/COverviewWnd.h"
#include "shell/CPreviewWnd.h"
#include "shell/FloatingWindow.h"
#include "shell/InputEnvironment.h"

using namespace shell;

namespace {

class SoundRecorder : public InputEnvironment {
  public:
    void PlaySound(SoundId id) override { sounds.push_back(id); }
    void SendViewCommand(uint32_t id) override { commands.push_back(id); }
    int Count(SoundId id) const { return int(std::count(sounds.begin(), sounds.end(), id)); }
    std::vector<SoundId> sounds;
    std::vector<uint32_t> commands;
};

class MapWindows : public ViewFixture {
  protected:
    void SetUp() override { previous_ = SetInputEnvironment(&recorder); }
    void TearDown() override {
        Stop();
        SetInputEnvironment(previous_);
    }

    // A 640 x 480 table, a 16-bit picture (320 x 240 unless told) cut 4 x 3 (or as told), the
    // view painted.
    void StartPuzzle(int width = 320, int height = 240, int columns = 4, int rows = 3) {
        Start(640, 480, 16);
        MakePuzzle(16, width, height, columns, rows, 0);
        gPuzzleState.columns = columns;
        gPuzzleState.rows = rows;
        FillMapWindowHooks(GetViewHooks());
        PaintAll();
        ASSERT_NE(BackBuffer, nullptr);
    }

    // Puts the centre of piece i at a PlayArea point.
    static void CentrePieceAt(int32_t i, int32_t x, int32_t y) {
        PieceRecord& r = PieceArray->records[size_t(i)];
        const win::RECT own = OwnRectOf(r);
        r.x = x - own.Width() / 2;
        r.y = y - own.Height() / 2;
    }

    uint32_t ScreenPixelIsBack(int x, int y) {
        const std::vector<uint32_t> back = ToXRGB(*BackBuffer, *GameDisplay);
        return back[size_t(y) * size_t(BackBuffer->Width()) + size_t(x)];
    }

    SoundRecorder recorder;
    InputEnvironment* previous_ = nullptr;
};

TEST_F(MapWindows, OverviewMapsPiecesPictureAndViewAtKnownCells) {
    StartPuzzle();
    // Every piece far beyond the bottom-right of the map but two: one over picture cell (1, 1) and
    // one far left on the picture's first row.
    for (int32_t i = 0; i < PieceArray->count; ++i)
        CentrePieceAt(i, 5000, 5000);
    const int frameX = 320 - 160, frameY = 240 - 120;
    CentrePieceAt(5, frameX + 120, frameY + 100); // column 120 * 4 / 320 = 1, row 100 * 3 / 240 = 1
    CentrePieceAt(6, -5000, frameY + 10);         // row 0, clamped to the left edge
    ASSERT_TRUE(CreateOverviewWindow());
    ASSERT_NE(OverviewWindow, nullptr);
    win::PumpMessages();

    // Grid 4 x 3: the map is 12 x 9 cells; the smallest scale is max(round(112 / 12), round(27 / 9)) = 9.
    EXPECT_EQ(OverviewMinimumScale(), 9);
    const win::RECT client = ClientRectOnScreen(*OverviewWindow);
    EXPECT_EQ(client.Width(), 108);
    EXPECT_EQ(client.Height(), 81);
    // Placed with its client area at (5, 5), the caption would stick out above the screen: the
    // window comes down until it lies wholly on it.
    EXPECT_EQ(client.left, 5);
    EXPECT_EQ(OverviewWindow->WindowRect().top, 0);
    EXPECT_EQ(gPuzzleState.overviewRect, OverviewWindow->WindowRect());
    EXPECT_EQ(OverviewWindow->GetWindowText(), "Overview");
    EXPECT_EQ(OverviewWindow->GetParent(), view.get());

    const uint32_t piece = gPuzzleState.pieceOutlineColour, outline = gPuzzleState.puzzleOutlineColour;
    const uint32_t background = gPuzzleState.backgroundColour;
    const int ox = client.left + 4 * 9, oy = client.top + 3 * 9; // grid cell (0, 0)
    // Piece 5's square: cell (1, 1), all nine by nine pixels.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(BackBufferPixel(ox + 9 + x, oy + 9 + y), piece) << x << "," << y;
    // Piece 6 at the left edge of row 0; the rest in the bottom-right corner.
    EXPECT_EQ(BackBufferPixel(client.left + 4, oy + 4), piece);
    EXPECT_EQ(BackBufferPixel(client.right - 5, client.bottom - 5), piece);
    // The picture's place: its top-left and bottom-right corners, inside it nothing.
    EXPECT_EQ(BackBufferPixel(ox, oy + 3), outline);
    EXPECT_EQ(BackBufferPixel(ox + 4 * 9 - 1, oy + 3 * 9 - 1), outline);
    EXPECT_EQ(BackBufferPixel(ox + 3 * 9 + 4, oy + 2 * 9 + 4), background);
    // The view shows the whole table: left (-160 * 4 / 320) = -2 cells, top trunc(-120 * 3 / 240) = -1,
    // 640 * 4 / 320 = 8 cells wide and 480 * 3 / 240 + 1 = 7 cells high.
    const int vl = ox - 18, vt = oy - 9;
    EXPECT_EQ(BackBufferPixel(vl, vt + 20), piece);
    EXPECT_EQ(BackBufferPixel(vl + 20, vt), piece);
    EXPECT_EQ(BackBufferPixel(vl + 8 * 9 - 1, vt + 20), piece);
    EXPECT_EQ(BackBufferPixel(vl + 20, vt + 7 * 9 - 1), piece);
    EXPECT_EQ(BackBufferPixel(vl + 1, vt + 1), background);
    // What the back buffer holds reached the screen.
    EXPECT_EQ(sink.At(ox + 13, oy + 13), ScreenPixelIsBack(ox + 13, oy + 13));
    EXPECT_EQ(sink.At(vl, vt + 20), ScreenPixelIsBack(vl, vt + 20));
    EXPECT_EQ(recorder.Count(SoundId::OpenWindow), 1);
}

TEST_F(MapWindows, ViewFrameFollowsAPanAndAClickCentresTheView) {
    StartPuzzle();
    gPuzzleState.viewZoom = 1; // the view shows 320 x 240 of the table
    ASSERT_TRUE(CreateOverviewWindow());
    win::PumpMessages();
    const COverviewWnd::MapGeometry g = OverviewWindow->Geometry();
    ASSERT_EQ(g.cell, 9);
    win::RECT before = COverviewWnd::VisibleFrame(g);
    // 320 * 4 / 320 = 4 cells wide, 240 * 3 / 240 + 1 = 4 high, at (-2, -1) cells.
    EXPECT_EQ(before, (win::RECT{g.origin.x - 18, g.origin.y - 9, g.origin.x + 18 - 1, g.origin.y + 27 - 1}));

    // A pan of 80 x 80 to the right and down moves the frame one cell across and one down.
    ASSERT_EQ(view->PanPlayArea(80, 80), 1);
    EXPECT_EQ(gPuzzleState.panOffsetX, -80);
    win::PumpMessages(); // the pan repainted the Overview
    const win::RECT after = COverviewWnd::VisibleFrame(OverviewWindow->Geometry());
    EXPECT_EQ(after.left, before.left + 9);
    EXPECT_EQ(after.top, before.top + 9);
    EXPECT_EQ(BackBufferPixel(after.left, after.top + 5), gPuzzleState.pieceOutlineColour);

    // A click on the map: V (one cell wider than it spans) is 4 * 9 + 8 = 44 wide and 3 * 9 + 8 = 35
    // high; map pixels become fx = 960 / 108 = 8 and fy = 720 / 81 = 8 PlayArea pixels.
    const win::POINT lt = COverviewWnd::MapPoint(OverviewWindow->Geometry(), 0, 0);
    const win::POINT click{g.client.left + 60, g.client.top + 50};
    const int32_t dx = (click.x - 44 / 2 - lt.x) * 8, dy = (click.y - 35 / 2 - lt.y) * 8;
    const int32_t panX = gPuzzleState.panOffsetX, panY = gPuzzleState.panOffsetY;
    SavedPanOffset = {3, 4};
    win::InjectMouseButton(win::MouseButton::Left, true, click);
    win::InjectMouseButton(win::MouseButton::Left, false, click);
    win::PumpMessages();
    EXPECT_EQ(SavedPanOffset, (win::POINT{0, 0}));
    const win::RECT& limits = gPuzzleState.panLimits;
    const int32_t spanX = 640 - 320, spanY = 480 - 240;
    const int32_t wantX = std::clamp(panX - dx, limits.left - spanX, int32_t(limits.right));
    const int32_t wantY = std::clamp(panY - dy, limits.top - spanY, int32_t(limits.bottom));
    EXPECT_EQ(gPuzzleState.panOffsetX, wantX) << "dx " << dx;
    EXPECT_EQ(gPuzzleState.panOffsetY, wantY) << "dy " << dy;
    EXPECT_NE(gPuzzleState.panOffsetX, panX);
}

TEST_F(MapWindows, ClickFarOutsideThePicturePansOnlyToTheLimits) {
    StartPuzzle();
    gPuzzleState.viewZoom = 1;
    ASSERT_TRUE(CreateOverviewWindow());
    win::PumpMessages();
    const win::RECT c = ClientRectOnScreen(*OverviewWindow);
    const win::RECT& limits = gPuzzleState.panLimits;
    // The map's top-left corner, twice: the view goes up and left as far as it may, then stays.
    for (int i = 0; i < 2; ++i) {
        win::InjectMouseButton(win::MouseButton::Left, true, {c.left + 1, c.top + 1});
        win::InjectMouseButton(win::MouseButton::Left, false, {c.left + 1, c.top + 1});
        win::PumpMessages();
        EXPECT_EQ(gPuzzleState.panOffsetX, limits.right);
        EXPECT_EQ(gPuzzleState.panOffsetY, limits.bottom);
    }
    // The bottom-right corner: the other limits.
    win::InjectMouseButton(win::MouseButton::Left, true, {c.right - 2, c.bottom - 2});
    win::InjectMouseButton(win::MouseButton::Left, false, {c.right - 2, c.bottom - 2});
    win::PumpMessages();
    EXPECT_EQ(gPuzzleState.panOffsetX + (640 - 320), limits.left);
    EXPECT_EQ(gPuzzleState.panOffsetY + (480 - 240), limits.top);
}

TEST_F(MapWindows, DragInProgressCrossingTheOverviewDoesNotPan) {
    StartPuzzle();
    ASSERT_TRUE(CreateOverviewWindow());
    win::PumpMessages();
    DragState.rubberBand = 1;
    DragState.startLocation = kLocationTable;
    const int32_t panX = gPuzzleState.panOffsetX, panY = gPuzzleState.panOffsetY;
    OverviewWindow->SendMessage(win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MAKELPARAM(3, 3));
    EXPECT_EQ(gPuzzleState.panOffsetX, panX);
    EXPECT_EQ(gPuzzleState.panOffsetY, panY);
    // The view's handler took the move: the band reaches the point under the cursor on the table.
    win::POINT at{3, 3};
    OverviewWindow->ClientToScreen(&at);
    EXPECT_EQ(DragState.band.right, at.x);
    EXPECT_EQ(DragState.band.bottom, at.y);
    DragState = {};
    OverviewWindow->SendMessage(win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MAKELPARAM(3, 3));
    EXPECT_NE(gPuzzleState.panOffsetX, panX); // without a drag the same move pans
}

TEST_F(MapWindows, OverviewSizingKeepsWholeCellsAndMovesStayOnScreen) {
    StartPuzzle();
    ASSERT_TRUE(CreateOverviewWindow());
    win::PumpMessages();
    const win::RECT b = BorderWidths(*OverviewWindow);
    struct Case {
        win::WPARAM edge;
        int grow;
    };
    for (const Case& k :
         {Case{win::WMSZ_RIGHT, 31}, Case{win::WMSZ_BOTTOM, 17}, Case{win::WMSZ_BOTTOMRIGHT, 50},
          Case{win::WMSZ_LEFT, -3}, Case{win::WMSZ_TOPRIGHT, 200}}) {
        win::RECT r = OverviewWindow->WindowRect();
        if (k.edge == win::WMSZ_RIGHT || k.edge == win::WMSZ_BOTTOMRIGHT || k.edge == win::WMSZ_TOPRIGHT)
            r.right += k.grow;
        if (k.edge == win::WMSZ_BOTTOM || k.edge == win::WMSZ_BOTTOMRIGHT) r.bottom += k.grow;
        if (k.edge == win::WMSZ_LEFT) r.left -= k.grow;
        OverviewWindow->SendMessage(win::WM_SIZING, k.edge, win::LPARAM(&r));
        const int cw = r.Width() - b.left - b.right, ch = r.Height() - b.top - b.bottom;
        EXPECT_EQ(cw % 12, 0) << k.edge;
        EXPECT_EQ(ch % 9, 0) << k.edge;
        EXPECT_EQ(cw / 12, ch / 9) << k.edge;
        EXPECT_GE(cw / 12, 9) << k.edge; // never below the smallest scale
        EXPECT_GE(r.top, 0) << k.edge;
        EXPECT_GE(r.left, 0) << k.edge;
    }
    // A move partly off the screen comes back wholly onto it and is kept.
    const win::RECT w = OverviewWindow->WindowRect();
    OverviewWindow->MoveWindow(-30, 480 - w.Height() + 40, w.Width(), w.Height());
    win::PumpMessages();
    const win::RECT now = OverviewWindow->WindowRect();
    EXPECT_EQ(now.left, 0);
    EXPECT_EQ(now.bottom, 480);
    EXPECT_EQ(gPuzzleState.overviewRect, now);
    // A new Overview stands where the last one was left.
    DestroyOverview();
    ASSERT_TRUE(CreateOverviewWindow());
    EXPECT_EQ(OverviewWindow->WindowRect(), now);
}

TEST_F(MapWindows, OverviewCommandAndCloseBoxPlaySoundsAndKeepTheFlag) {
    StartPuzzle();
    gPuzzleState.overviewShown = 0;
    ToggleOverviewCommand();
    EXPECT_TRUE(OverviewOpen());
    EXPECT_EQ(gPuzzleState.overviewShown, 1u);
    EXPECT_EQ(recorder.sounds, (std::vector<SoundId>{SoundId::OpenWindow}));
    ToggleOverviewCommand();
    EXPECT_FALSE(OverviewOpen());
    EXPECT_EQ(OverviewWindow, nullptr);
    EXPECT_EQ(gPuzzleState.overviewShown, 0u);
    EXPECT_EQ(recorder.Count(SoundId::CloseWindow), 1);

    // The close box while playing clears the flag; while the windows are hidden it stays.
    struct Case {
        uint32_t gameState;
        uint32_t shownAfter;
    };
    for (const Case& k : {Case{kGamePlaying, 0}, Case{kGameSolved, 1}}) {
        gPuzzleState.gameState = k.gameState;
        gPuzzleState.overviewShown = 1;
        ASSERT_TRUE(CreateOverviewWindow());
        recorder.sounds.clear();
        OverviewWindow->SendMessage(win::WM_CLOSE);
        win::PumpMessages();
        EXPECT_EQ(OverviewWindow, nullptr);
        EXPECT_EQ(gPuzzleState.overviewShown, k.shownAfter);
        EXPECT_EQ(recorder.sounds, (std::vector<SoundId>{SoundId::CloseWindow}));
    }
}

TEST_F(MapWindows, TenByEightGridMapsThirtyByTwentyFourCells) {
    Start(640, 480, 16);
    MakePuzzle(16, 320, 240, 10, 8, 0);
    gPuzzleState.columns = 10;
    gPuzzleState.rows = 8;
    PaintAll();
    ASSERT_TRUE(CreateOverviewWindow());
    EXPECT_EQ(COverviewWnd::MapExtent(), (win::RECT{-10, -8, 20, 16}));
    // A client area of 90 x 72 gives 3-pixel cells.
    const win::RECT b = BorderWidths(*OverviewWindow);
    OverviewWindow->MoveWindow(20, 20, 90 + b.left + b.right, 72 + b.top + b.bottom);
    const COverviewWnd::MapGeometry g = OverviewWindow->Geometry();
    EXPECT_EQ(g.client.Width(), 90);
    EXPECT_EQ(g.cell, 3);
    EXPECT_EQ(g.origin, (win::POINT{g.client.left + 30, g.client.top + 24}));
    // A wider extent stays; a narrower one is widened to the picture and one picture around it.
    COverviewWnd::SetMapExtent(win::RECT{-40, 0, 0, 100});
    EXPECT_EQ(COverviewWnd::MapExtent(), (win::RECT{-40, -8, 20, 100}));
}

TEST_F(MapWindows, ViewCommandsTurnBothWindowsOnAndOff) {
    StartPuzzle();
    gPuzzleState.previewRect = win::RECT{300, 100, 500, 280};
    gPuzzleState.overviewShown = gPuzzleState.previewShown = 0;
    view->SendMessage(win::WM_COMMAND, 32819);
    view->SendMessage(win::WM_COMMAND, 32779);
    EXPECT_TRUE(OverviewOpen());
    EXPECT_TRUE(PreviewOpen());
    EXPECT_EQ(gPuzzleState.overviewShown, 1u);
    EXPECT_EQ(gPuzzleState.previewShown, 1u);
    view->SendMessage(win::WM_COMMAND, 32819);
    view->SendMessage(win::WM_COMMAND, 32779);
    EXPECT_FALSE(OverviewOpen());
    EXPECT_FALSE(PreviewOpen());
    EXPECT_EQ(recorder.Count(SoundId::OpenWindow), 2);
    EXPECT_EQ(recorder.Count(SoundId::CloseWindow), 2);
}

TEST_F(MapWindows, KeysOverEitherWindowGoToTheSharedKeyHandler) {
    StartPuzzle();
    gPuzzleState.previewRect = win::RECT{300, 100, 500, 280};
    ASSERT_TRUE(CreateOverviewWindow());
    ASSERT_TRUE(CreatePreviewWindow());
    win::PumpMessages();
    OverviewWindow->SendMessage(win::WM_KEYDOWN, 'P', 1);
    PreviewWindow->SendMessage(win::WM_KEYDOWN, 'O', 1);
    EXPECT_EQ(recorder.commands, (std::vector<uint32_t>{32779, 32819}));
}

// A 16-bit picture of four flat quadrants.
void PaintQuadrants(DDSurface& s, const uint32_t colours[4]) {
    const int w = s.Width(), h = s.Height();
    s.FillRectCoords(0, 0, w / 2, h / 2, colours[0]);
    s.FillRectCoords(w / 2, 0, w, h / 2, colours[1]);
    s.FillRectCoords(0, h / 2, w / 2, h, colours[2]);
    s.FillRectCoords(w / 2, h / 2, w, h, colours[3]);
}

TEST_F(MapWindows, PreviewShowsThePictureScaledAndKeepsItsProportions) {
    StartPuzzle();
    const uint32_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};
    PaintQuadrants(*PuzzlePicture, colours);
    // Given a 300 x 300 client area, a 4:3 picture's Preview grows to 400 x 300.
    win::RECT r{100, 60, 400, 360};
    win::AdjustWindowRectEx(&r, kFloatingWindowStyle, FALSE, 0);
    gPuzzleState.previewRect = r;
    gPuzzleState.previewShown = 0;
    TogglePreviewCommand();
    ASSERT_TRUE(PreviewOpen());
    EXPECT_EQ(recorder.Count(SoundId::OpenWindow), 1);
    EXPECT_EQ(PreviewWindow->GetWindowText(), "Preview");
    win::PumpMessages();
    const win::RECT c = ClientRectOnScreen(*PreviewWindow);
    EXPECT_EQ(c.Width(), 400);
    EXPECT_EQ(c.Height(), 300);
    EXPECT_EQ(gPuzzleState.previewRect, PreviewWindow->WindowRect());

    // Each quadrant of the client area shows its quadrant of the picture, on the screen too.
    const int qx[2] = {c.left + 100, c.left + 300}, qy[2] = {c.top + 75, c.top + 225};
    for (int i = 0; i < 4; ++i) {
        const int x = qx[i % 2], y = qy[i / 2];
        EXPECT_EQ(BackBufferPixel(x, y), colours[i]) << i;
        EXPECT_EQ(sink.At(x, y), ScreenPixelIsBack(x, y)) << i;
    }
    EXPECT_EQ(BackBufferPixel(c.left + 199, c.top + 149), colours[0]);
    EXPECT_EQ(BackBufferPixel(c.left + 200, c.top + 150), colours[3]);

    // A movie frame copied into the picture shows at the next repaint.
    const uint32_t next[4] = {0x001F, 0x001F, 0xF800, 0xF800};
    PaintQuadrants(*PuzzlePicture, next);
    RepaintPreview();
    EXPECT_EQ(BackBufferPixel(qx[0], qy[0]), next[0]);
    EXPECT_EQ(BackBufferPixel(qx[1], qy[1]), next[3]);

    // Sizing by the right edge keeps 4:3 in the client area.
    const win::RECT b = BorderWidths(*PreviewWindow);
    win::RECT s = PreviewWindow->WindowRect();
    s.right += 37;
    PreviewWindow->SendMessage(win::WM_SIZING, win::WMSZ_RIGHT, win::LPARAM(&s));
    const int cw = s.Width() - b.left - b.right, ch = s.Height() - b.top - b.bottom;
    EXPECT_EQ(cw, 437);
    EXPECT_EQ(ch, int(437 / (4.0 / 3.0)));

    TogglePreviewCommand();
    EXPECT_FALSE(PreviewOpen());
    EXPECT_EQ(PreviewWindow, nullptr);
    EXPECT_EQ(recorder.Count(SoundId::CloseWindow), 1);
}

TEST_F(MapWindows, PreviewPlacedOffTheScreenComesBackAndCloseBoxFollowsTheGameState) {
    StartPuzzle();
    gPuzzleState.previewRect = win::RECT{600, -20, 760, 130}; // 160 x 150, off the right and top
    ASSERT_TRUE(CreatePreviewWindow());
    win::PumpMessages();
    const win::RECT w = PreviewWindow->WindowRect();
    EXPECT_GE(w.left, 0);
    EXPECT_GE(w.top, 0);
    EXPECT_LE(w.right, 640);
    EXPECT_LE(w.bottom, 480);
    EXPECT_EQ(gPuzzleState.previewRect, w);

    struct Case {
        uint32_t gameState;
        uint32_t shownAfter;
    };
    for (const Case& k :
         {Case{kGamePlaying | kGameWindowsHidden, 1}, Case{kGameSolved, 1}, Case{kGamePlaying, 0}}) {
        gPuzzleState.gameState = k.gameState;
        gPuzzleState.previewShown = 1;
        if (!PreviewOpen()) ASSERT_TRUE(CreatePreviewWindow());
        recorder.sounds.clear();
        PreviewWindow->SendMessage(win::WM_CLOSE);
        win::PumpMessages();
        EXPECT_EQ(PreviewWindow, nullptr);
        EXPECT_EQ(gPuzzleState.previewShown, k.shownAfter) << k.gameState;
        EXPECT_EQ(recorder.sounds, (std::vector<SoundId>{SoundId::CloseWindow}));
    }
}

TEST_F(MapWindows, WithoutAPicturePreviewMakesNoWindowAndPaintsNothing) {
    Start(640, 480, 16);
    gPuzzleState.previewRect = win::RECT{10, 10, 200, 160};
    gPuzzleState.previewShown = 0;
    TogglePreviewCommand();
    EXPECT_EQ(gPuzzleState.previewShown, 1u); // the flag is set, no window is made
    EXPECT_FALSE(PreviewOpen());
    EXPECT_TRUE(recorder.sounds.empty());
    // A window that exists when the picture goes away paints nothing and does not fail.
    auto* wnd = new CPreviewWnd();
    PreviewWindow = wnd;
    ASSERT_TRUE(wnd->Create("Preview", kFloatingWindowStyle, gPuzzleState.previewRect, view.get()));
    const int before = presents;
    wnd->Invalidate(FALSE);
    win::PumpMessages();
    EXPECT_EQ(presents, before);
}

} // namespace

TEST_F(MapWindows, APlaceKeptFromACoarserGridGrowsToShowTheMap) {
    ASSERT_NO_FATAL_FAILURE(StartPuzzle(1200, 900, 40, 30));
    // The window of a 4 x 3 puzzle's Overview (108 x 81 client pixels at its smallest scale, 9).
    win::RECT old{5, 5, 5 + 108, 5 + 81};
    win::AdjustWindowRectEx(&old, kFloatingWindowStyle, FALSE, 0);
    gPuzzleState.overviewRect = old;
    ASSERT_TRUE(CreateOverviewWindow());
    ASSERT_NE(OverviewWindow, nullptr);
    win::PumpMessages();
    // The 120 x 90 cells of this map get at least a pixel each, and the place kept is the new one.
    const win::RECT client = ClientRectOnScreen(*OverviewWindow);
    EXPECT_GE(client.Width(), 3 * 40 * OverviewMinimumScale());
    EXPECT_GE(client.Height(), 3 * 30 * OverviewMinimumScale());
    EXPECT_EQ(client.left, 5);
    EXPECT_EQ(gPuzzleState.overviewRect, OverviewWindow->WindowRect());
    // The picture's place is drawn: its outline at the map's cell (0, 0).
    const int cell = client.Width() / 120;
    ASSERT_GE(cell, 1);
    EXPECT_EQ(BackBufferPixel(client.left + 40 * cell, client.top + 30 * cell + 2),
              gPuzzleState.puzzleOutlineColour);
}
