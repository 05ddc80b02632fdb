// The puzzle view through real windows of the layer: painting, the display-mode choice, zoom and
// panning, dirty rectangles, coordinates and hit tests.
#include <cstdio>
#include <filesystem>
#include <thread>

#include "model/JoinPieces.h"
#include "model/OperationsEnvironment.h"
#include "model/PieceDraw.h"
#include "shell/state/InstallFolder.h"
#include "view_fixture.h"

using namespace shell;

namespace {

// The parameter is the colour depth of the picture. It decides the depth of the display and the
// back buffer, and so the form in which the holding colour is expected.
class ViewDrawing : public ViewFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ViewDrawing, CutPuzzleEqualsTheModelsDrawingAndReachesTheScreen) {
    const int depth = GetParam();
    Start(640, 480);
    MakePuzzle(depth, 320, 240, 8, 6);
    PaintAll();
    ASSERT_NE(BackBuffer, nullptr);
    EXPECT_EQ(GameDisplay->Depth(), depth); // the display follows the picture's depth
    EXPECT_EQ(BackBuffer->Depth(), depth);
    EXPECT_EQ(RedoDisplayMode, 0u);
    EXPECT_FALSE(CQuilfenView::Painting());
    // The reference is drawn by the model alone, so a difference means that the view clipped,
    // shifted or painted over something on its way to the back buffer.
    auto ref = ModelDrawing();
    EXPECT_TRUE(SamePixels(*BackBuffer, *ref, W, H));
    // The pieces are there: every loose piece shows picture pixels at a point its shape covers.
    int checked = 0, shown = 0;
    for (int32_t i = 0; i < PieceArray->count; ++i) {
        const PieceRecord& r = PieceArray->records[size_t(i)];
        // The middle of the box is only a candidate. A piece that lies off the screen, or whose
        // shape leaves its middle open, is skipped below because it has no pixel of its own there.
        const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
        if (cx < 0 || cy < 0 || cx >= W || cy >= H || !PieceCoversPoint(cx, cy, i)) continue;
        const bool placed = FindGroup(SolvedList, i) != nullptr;
        // The hit test must name this very piece with its placed flag. If another piece lies on
        // top, the pixel belongs to that one and the colour comparison would fail for no reason.
        if (CQuilfenView::HitTest(cx, cy) != MakeViewHit(uint32_t(i), placed)) continue; // covered
        ++checked;
        shown += BackBufferPixel(cx, cy) == PieceColourAt(cx, cy, i, *PuzzlePicture) ? 1 : 0;
    }
    // Without this lower bound the next check would also pass with 0 == 0, when no piece had been
    // examined at all.
    EXPECT_GT(checked, 10);
    EXPECT_EQ(shown, checked);
    EXPECT_GT(presents, 0);
    EXPECT_TRUE(ScreenShowsBackBuffer(0));
    // Red takes the form of a pixel at this depth: a palette index at 8 bits, the top five bits of
    // a 5-6-5 word at 16 bits (0xF800), and 0xFF0000 at 24 bits.
    const uint32_t red = depth == 8    ? uint32_t(GameDisplay->NearestColor(win::RGB(255, 0, 0)))
                         : depth == 16 ? 0xF800u
                                       : 0xFF0000u;
    EXPECT_EQ(HoldingColour, red);
}

INSTANTIATE_TEST_SUITE_P(Depths, ViewDrawing, ::testing::Values(8, 16, 24));

class ViewTest : public ViewFixture {};

// Going from 24 to 8 bits within one session shows that the depth is chosen again for the second
// picture and not kept from the first. The old pieces are freed before the new puzzle is made.
TEST_F(ViewTest, DisplayDepthFollowsEachNewPicture) {
    Start(640, 480);
    MakePuzzle(24, 200, 150, 4, 3);
    PaintAll();
    EXPECT_EQ(GameDisplay->Depth(), 24);
    FreePieces();
    MakePuzzle(8, 200, 150, 4, 3);
    PaintAll();
    EXPECT_EQ(GameDisplay->Depth(), 8);
    EXPECT_TRUE(SamePixels(*BackBuffer, *ModelDrawing(), W, H));
}

TEST_F(ViewTest, OnlyTheUpdateRectangleIsRedrawn) {
    Start(640, 480);
    MakePuzzle(16, 320, 240, 8, 6);
    PaintAll();
    // A mark outside the next update stays; inside it is painted over.
    BackBuffer->FillRectCoords(0, 0, 4, 4, 0xABCD);
    BackBuffer->FillRectCoords(300, 200, 304, 204, 0xABCD);
    // The rectangle covers x 290 to 319 and y 190 to 219, so it takes in the mark at (300, 200)
    // and misses the one in the top-left corner.
    const win::RECT u{290, 190, 320, 220};
    view->InvalidateRect(&u, FALSE);
    // Cleared after the first full paint, so that the rectangles checked below come from this
    // update alone.
    sink.rects.clear();
    win::PumpMessages();
    uint8_t* p = BackBuffer->Lock();
    // Pixels are two bytes wide at this depth, while rows are a pitch apart, which need not be
    // twice the width. The pointer is valid only until Unlock.
    const auto at = [&](int x, int y) {
        return *reinterpret_cast<uint16_t*>(p + y * BackBuffer->Pitch() + x * 2);
    };
    EXPECT_EQ(at(1, 1), 0xABCD);
    EXPECT_NE(at(301, 201), 0xABCD);
    BackBuffer->Unlock();
    // The loop below would pass on an empty list, so something must have reached the screen first.
    ASSERT_FALSE(sink.rects.empty());
    for (const win::RECT& r : sink.rects) {
        EXPECT_GE(r.left, u.left);
        EXPECT_LE(r.right, u.right);
    }
}

// Zoom and stretching: what reaches the screen is the back buffer enlarged by 2^z, also on a screen
// whose sides are no multiple of eight, through the display or through the zoom buffer.
struct ZoomCase {
    int width, height;
    // Nonzero lets the display do the enlarging. With 0 the view keeps a ZoomBuffer for it, but
    // only while the zoom is above 0.
    uint32_t hardwareStretching;
};
class ViewZoom : public ViewFixture, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ViewZoom, ScreenShowsEnlargedPixelsAfterPartialRepaints) {
    const ZoomCase c = GetParam();
    Start(c.width, c.height);
    gPreferenceBlock.hardwareStretching = c.hardwareStretching;
    MakePuzzle(24, 300, 220, 6, 5);
    PaintAll();
    // The order matters: three steps in, straight back to 0, then a jump to 2. Without hardware
    // stretching the zoom buffer must therefore appear, vanish at 0 and be created anew.
    for (uint32_t z : {1u, 2u, 3u, 0u, 2u}) {
        // SetZoom reads the hit code to decide what to zoom. A view hit without a piece selects
        // the puzzle view and not a sorting box.
        gHitCode = MakeViewHit(kHitNoPiece);
        view->SetZoom(z, TRUE);
        EXPECT_EQ(CQuilfenView::ZoomShift(), z);
        win::PumpMessages();
        EXPECT_EQ(ZoomBuffer != nullptr, !c.hardwareStretching && z > 0) << "zoom " << z;
        EXPECT_TRUE(ScreenShowsBackBuffer(z)) << "zoom " << z;
        // Move one loose piece and repaint only what changed, at odd client edges.
        PieceRecord& r = PieceArray->records[1];
        // Starts as the piece's old box. Since the piece then moves right by 13 and down by 7,
        // widening the far edges by the same amounts makes one rectangle that covers both the old
        // and the new place.
        win::RECT dirty{r.x, r.y, r.x + r.width, r.y + r.height};
        r.x += 13;
        r.y += 7;
        dirty.right += 13;
        dirty.bottom += 7;
        view->InvalidatePlayAreaRect(dirty);
        // A strip five pixels wide at the right edge, starting at y 3. At zoom 2 on a 640 screen
        // its left edge 635 falls inside the enlarged pixel 632 to 635, so the repaint has to cope
        // with a partly covered pixel.
        const win::RECT odd{c.width - 5, 3, c.width, 11};
        view->InvalidateRect(&odd, FALSE);
        win::PumpMessages();
        EXPECT_TRUE(ScreenShowsBackBuffer(z)) << "zoom " << z << " after a move";
        // The back buffer holds what the model draws for the part now visible.
        std::unique_ptr<DDSurface> ref = ModelDrawing();
        // Only the part that is visible at this zoom is compared, less its last column and row. At
        // 644 wide and zoom 3 that is 644 >> 3 = 80, so 79 columns.
        EXPECT_TRUE(SamePixels(*BackBuffer, *ref, (c.width >> z) - 1, (c.height >> z) - 1)) << "zoom " << z;
    }
}

// The second size leaves remainders at the largest zoom: 644 = 80 * 8 + 4 and 483 = 60 * 8 + 3.
// Each size runs with and without hardware stretching.
INSTANTIATE_TEST_SUITE_P(Screens, ViewZoom,
                         ::testing::Values(ZoomCase{640, 480, 1}, ZoomCase{640, 480, 0},
                                           ZoomCase{644, 483, 1}, ZoomCase{644, 483, 0}));

TEST_F(ViewTest, ZoomKeepsTheMiddleOfTheScreen) {
    Start(640, 480);
    MakePuzzle(8, 320, 240, 4, 3, 0);
    PaintAll();
    // A piece in the middle of the screen stays there; the pan moves by a quarter of the screen.
    PieceArray->records[0].x = W / 2;
    PieceArray->records[0].y = H / 2;
    // At zoom 1 the screen's middle 320 shows play area x 320 >> 1 = 160, so everything moves by
    // -160, which is -W/4. At zoom 2 it shows 80, a further -80 or -W/8. Going back to 0 must undo
    // both steps exactly.
    const struct {
        uint32_t zoom;
        win::POINT pan;
    } steps[] = {{1, {-W / 4, -H / 4}}, {2, {-W / 4 - W / 8, -H / 4 - H / 8}}, {0, {0, 0}}};
    for (const auto& s : steps) {
        gHitCode = MakeViewHit(kHitNoPiece);
        view->SetZoom(s.zoom, TRUE);
        EXPECT_EQ(gPuzzleState.panOffsetX, s.pan.x) << s.zoom;
        EXPECT_EQ(gPuzzleState.panOffsetY, s.pan.y) << s.zoom;
        // Read again after each SetZoom, because zooming moves the piece records along with the
        // pan offset. At zoom 1 the piece lies at 160, and 160 << 1 gives 320 again.
        win::POINT p{PieceArray->records[0].x, PieceArray->records[0].y};
        CQuilfenView::PlayAreaToClient(p);
        EXPECT_EQ(p.x, W / 2) << s.zoom;
        EXPECT_EQ(p.y, H / 2) << s.zoom;
    }
}

// The sorting-box side of SetZoom: a box window under the view with its own conversions.
class FakeBox : public SortingBoxView {
  public:
    // The index picks the entry of gPuzzleState.boxZoom that this box reads, so it has to match
    // the slot the box is registered under.
    explicit FakeBox(uint32_t index) : index_(index) {}
    win::Window* BoxWindow() override { return &window; }
    // The top-left corner of the box's client area in client coordinates of the view, found by way
    // of the screen. It is worked out on each call and so follows the window when it moves.
    win::POINT Origin() {
        win::POINT o{0, 0};
        window.ClientToScreen(&o);
        View->ScreenToClient(&o);
        return o;
    }
    void ClientToPlayArea(win::POINT& p) override {
        const win::POINT o = Origin();
        p = {o.x + (p.x >> BoxZoomShift()), o.y + (p.y >> BoxZoomShift())};
    }
    // Width and height are read before the corners are overwritten, and they are shifted by
    // themselves. For x 3 to 10 at zoom 1 the width 7 becomes 3, so right lies 3 after left, while
    // shifting both edges would give a width of 4.
    void ClientRectToPlayArea(win::RECT& r) override {
        const win::POINT o = Origin();
        const uint32_t z = BoxZoomShift();
        const int w = r.Width(), h = r.Height();
        r.left = o.x + (r.left >> z);
        r.top = o.y + (r.top >> z);
        r.right = r.left + (w >> z);
        r.bottom = r.top + (h >> z);
    }
    // Undoes ClientToPlayArea except for the low bits that its right shift dropped, so the result
    // is the top-left client pixel of the enlarged one.
    void PlayAreaToClient(win::POINT& p) override {
        const win::POINT o = Origin();
        p = {(p.x - o.x) << BoxZoomShift(), (p.y - o.y) << BoxZoomShift()};
    }
    void PlayAreaRectToClient(win::RECT& r) override {}
    // Read from the shared state each time, so the conversions follow a new zoom as soon as
    // SetZoom has stored it.
    uint32_t BoxZoomShift() override { return gPuzzleState.boxZoom[index_]; }
    void UpdateScrollBars() override { ++scrollUpdates; }

    win::Window window;
    int scrollUpdates = 0;

  private:
    uint32_t index_;
};

TEST_F(ViewTest, SortingBoxZoomKeepsItsMiddleAndLeavesTheViewAlone) {
    Start(640, 480);
    MakePuzzle(8, 320, 240, 4, 3, 0);
    FakeBox box(0);
    ASSERT_TRUE(box.window.Create("Box 1", win::WS_CHILD | win::WS_VISIBLE, win::RECT{100, 100, 300, 250},
                                  view.get()));
    // The box has to be registered before SetZoom runs, since the hit code below carries only the
    // index 0 and not the window.
    SetSortingBoxView(0, &box);
    // Piece 2 now belongs to the box and should move with its zoom. Piece 3 stays on the table as
    // the control that must not move.
    MovePieceToList(SortingBoxList[0], TableList, 2);
    PieceArray->records[2].x = 200; // the box's middle at zoom 0
    PieceArray->records[2].y = 175;
    const win::POINT table{PieceArray->records[3].x, PieceArray->records[3].y};
    // A box hit, even without a piece, directs SetZoom to that box. The view's own zoom must then
    // stay at 0.
    gHitCode = MakeSortingBoxHit(0, kHitNoPiece);
    view->SetZoom(1, TRUE);
    EXPECT_EQ(gPuzzleState.boxZoom[0], 1u);
    EXPECT_EQ(gPuzzleState.viewZoom, 0u);
    EXPECT_EQ(box.scrollUpdates, 1);
    // Centres (200, 175) and (150, 137): the box's pieces move by their difference.
    EXPECT_EQ(PieceArray->records[2].x, 150);
    EXPECT_EQ(PieceArray->records[2].y, 137);
    EXPECT_EQ(PieceArray->records[3].x, table.x);
    EXPECT_EQ(PieceArray->records[3].y, table.y);
    // The conversions by window use the box's own rules.
    EXPECT_EQ(WindowZoomShift(&box.window), 1u);
    // At zoom 1 the point is halved and added to the box's corner at (100, 100): 100 + 10 = 110
    // and 100 + 5 = 105.
    win::POINT p{20, 10};
    PointToPlayArea(&box.window, p);
    EXPECT_EQ(p.x, 110);
    EXPECT_EQ(p.y, 105);
    // The box is a local object, so its pointer is taken out of the view's table before it goes
    // out of scope.
    SetSortingBoxView(0, nullptr);
}

// PanPlayArea against the pan limits (640 x 480 with a 320 x 240 picture: +-160, +-120).
struct PanCase {
    uint32_t zoom;
    // The delta is the way the view looks, so the pan offset goes the other way: a start of (10,
    // 10) and a delta of (30, -20) give (-20, 30), before any cut to the limits.
    win::POINT start, delta, expected;
    // Whether PanPlayArea should report a move. Only zero or nonzero counts.
    int32_t moved;
};
class ViewPan : public ViewFixture, public ::testing::WithParamInterface<PanCase> {};

TEST_P(ViewPan, StaysWithinTheLimitsAtEachZoom) {
    const PanCase c = GetParam();
    Start(640, 480);
    MakePuzzle(8, 320, 240, 4, 3, 4);
    // The expected offsets in the case table are built on these limits, so the test stops here if
    // they differ.
    ASSERT_EQ(gPuzzleState.panLimits, (win::RECT{-160, -120, 160, 120}));
    // Set directly and not through SetZoom, which would also move the pan offset and the pieces to
    // keep the middle of the screen.
    gPuzzleState.viewZoom = c.zoom;
    gPuzzleState.panOffsetX = c.start.x;
    gPuzzleState.panOffsetY = c.start.y;
    MovePieceToList(SortingBoxList[1], TableList, 1);
    const auto pos = [](int32_t piece) {
        return win::POINT{PieceArray->records[size_t(piece)].x, PieceArray->records[size_t(piece)].y};
    };
    // One piece from each kind of list, taken before the pan: the table, the solved pieces and a
    // sorting box. The first two should follow the pan and the third should not.
    const win::POINT table = pos(2), solved = pos(0), boxed = pos(1);
    // A selection rectangle is being drawn on the table. Its first corner is tied to the play area
    // and must move with the pieces, while the opposite corner keeps its place.
    DragState.rubberBand = 1;
    DragState.startLocation = kLocationTable;
    DragState.band = {10, 20, 30, 40};
    DragState.origin = {5, 5};

    EXPECT_EQ(view->PanPlayArea(c.delta.x, c.delta.y) != 0, c.moved != 0);
    EXPECT_EQ(gPuzzleState.panOffsetX, c.expected.x);
    EXPECT_EQ(gPuzzleState.panOffsetY, c.expected.y);
    // The shift that really took place after cutting to the limits, not the one asked for. With a
    // delta of -500 from 0 the offset stops at 160, so the pieces must move by 160 and not by 500.
    const win::POINT s{c.expected.x - c.start.x, c.expected.y - c.start.y};
    EXPECT_EQ(pos(2).x, table.x + s.x);
    EXPECT_EQ(pos(2).y, table.y + s.y);
    EXPECT_EQ(pos(0).x, solved.x + s.x);
    EXPECT_EQ(pos(0).y, solved.y + s.y);
    EXPECT_EQ(pos(1).x, boxed.x); // sorting boxes keep their pieces
    EXPECT_EQ(pos(1).y, boxed.y);
    EXPECT_EQ(DragState.band, (win::RECT{10 + s.x, 20 + s.y, 30, 40})); // only the anchor corner
    EXPECT_EQ(DragState.origin.x, 5 + s.x);
    EXPECT_EQ(DragState.origin.y, 5 + s.y);
}

// The lower limits widen with the zoom by the part of the play area that no longer fits on the
// screen. At zoom 3 the width shown is 640 >> 3 = 80, so the limit is -160 - 560 = -720. The upper
// limits stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Limits, ViewPan,
    ::testing::Values(PanCase{0, {160, 0}, {-10, 0}, {160, 0}, 0},       // at maxX looking left: nothing
                      PanCase{0, {160, 0}, {-10, 5}, {160, -5}, 1},      // ... unless y moves
                      PanCase{0, {0, 0}, {-500, 0}, {160, 0}, 1},        // cut to maxX
                      PanCase{0, {0, 0}, {500, 0}, {-160, 0}, 1},        // cut to minX at zoom 0
                      PanCase{0, {0, 0}, {0, 1000}, {0, -120}, 1},       // minY
                      PanCase{1, {0, 0}, {5000, 5000}, {-480, -360}, 1}, // zoom 1: minX - W/2
                      PanCase{3, {0, 0}, {5000, 0}, {-160 - (640 - 80), 0}, 1},
                      PanCase{2, {10, 10}, {30, -20}, {-20, 30}, 1}));

TEST_F(ViewTest, PanWithoutPuzzleDoesNothing) {
    Start(640, 480);
    gPuzzleState.gameState = kGameNoPuzzle;
    // The limits leave room for a pan of 50, so only the game state can be what stops it.
    gPuzzleState.panLimits = {-100, -100, 100, 100};
    EXPECT_EQ(view->PanPlayArea(50, 50), 0);
    EXPECT_EQ(gPuzzleState.panOffsetX, 0);
    EXPECT_EQ(gPuzzleState.panOffsetY, 0);
}

TEST_F(ViewTest, CentreThenPanningKeepsPicturePositionsOfPieces) {
    Start(640, 480);
    MakePuzzle(8, 320, 240, 4, 3);
    win::POINT before{PieceArray->records[5].x, PieceArray->records[5].y};
    PlayAreaToPicture(before);
    // The pan has to take effect, otherwise the two positions would be equal without proving
    // anything. Pieces and picture frame move by the same amount, so the distance between them
    // stays.
    ASSERT_NE(view->PanPlayArea(37, -21), 0);
    win::POINT after{PieceArray->records[5].x, PieceArray->records[5].y};
    PlayAreaToPicture(after);
    EXPECT_EQ(before, after);
}

// Dirty rectangles of the play area reach the view's update region grown by 2 << ZoomShift.
TEST_F(ViewTest, DirtyRectanglesGrowByTwoEnlargedPixels) {
    Start(640, 480);
    MakePuzzle(8, 320, 240, 4, 3);
    PaintAll();
    const win::RECT dirty{40, 30, 50, 45};
    for (uint32_t z = 0; z <= 3; ++z) {
        gPuzzleState.viewZoom = z;
        // Empties the update region first, so that GetUpdateRect below reports this one rectangle
        // and not a union with older ones.
        win::PumpMessages();
        view->InvalidatePlayAreaRect(dirty);
        win::RECT got{};
        ASSERT_TRUE(view->GetUpdateRect(&got));
        // At zoom 2 the margin is 8, so {40, 30, 50, 45} becomes {160 - 8, 120 - 8, 200 + 8, 180 +
        // 8}, which is {152, 112, 208, 188}.
        const int g = 2 << z;
        EXPECT_EQ(got, (win::RECT{(40 << z) - g, (30 << z) - g, (50 << z) + g, (45 << z) + g})) << z;
        win::PumpMessages();
    }
}

// Client points and rectangles to the play area and back, at every zoom.
TEST_F(ViewTest, CoordinatesAtEveryZoom) {
    Start(640, 480);
    // The negative points show that the conversion rounds down and not towards zero: at zoom 3, -9
    // becomes -2, where a plain division by 8 would give -1.
    const struct {
        uint32_t z;
        win::POINT client, area;
    } points[] = {{2, {7, 9}, {1, 2}},         {2, {-1, -5}, {-1, -2}},   {0, {-1, 3}, {-1, 3}},
                  {1, {639, 479}, {319, 239}}, {3, {640, 480}, {80, 60}}, {3, {-9, -8}, {-2, -1}}};
    for (const auto& c : points) {
        gPuzzleState.viewZoom = c.z;
        win::POINT p = c.client;
        CQuilfenView::ClientToPlayArea(p);
        EXPECT_EQ(p, c.area) << c.z;
        win::POINT q = c.client;
        PointToPlayArea(view.get(), q);
        EXPECT_EQ(q, c.area) << c.z;
        // The way back does not restore the low bits. At zoom 2 the client point (7, 9) becomes
        // (1, 2) and returns as (4, 8), the corner of its enlarged pixel.
        CQuilfenView::PlayAreaToClient(p);
        EXPECT_EQ(p, (win::POINT{c.area.x << c.z, c.area.y << c.z})) << c.z;
    }
    // Sizes are shifted apart from the corner. At zoom 1 the rectangle from 3 to 10 starts at 3 >>
    // 1 = 1 and is 7 >> 1 = 3 wide, so it ends at 4, not at 10 >> 1 = 5.
    const struct {
        uint32_t z;
        win::RECT client, area;
    } rects[] = {{1, {3, 3, 10, 10}, {1, 1, 4, 4}},
                 {0, {3, 3, 10, 10}, {3, 3, 10, 10}},
                 {3, {0, 0, 640, 480}, {0, 0, 80, 60}},
                 {2, {-8, 4, 8, 12}, {-2, 1, 2, 3}}};
    for (const auto& c : rects) {
        gPuzzleState.viewZoom = c.z;
        win::RECT r = c.client;
        CQuilfenView::ClientRectToPlayArea(r);
        EXPECT_EQ(r, c.area) << c.z;
        CQuilfenView::PlayAreaRectToClient(r);
        EXPECT_EQ(r, (win::RECT{c.area.left << c.z, c.area.top << c.z,
                                (c.area.left << c.z) + (c.area.Width() << c.z),
                                (c.area.top << c.z) + (c.area.Height() << c.z)}));
        EXPECT_EQ(WindowZoomShift(view.get()), c.z);
    }
    // Other windows and none convert nothing.
    win::Window other;
    ASSERT_TRUE(other.Create("Other", win::WS_POPUP, win::RECT{0, 0, 50, 50}, nullptr));
    // The cast gives both list entries the same pointer type, which the loop needs to deduce the
    // list. The null entry checks that the helpers accept having no window.
    for (win::Window* w : {&other, static_cast<win::Window*>(nullptr)}) {
        win::POINT p{7, 9};
        win::RECT r{3, 3, 10, 10};
        PointToPlayArea(w, p);
        PointToClient(w, p);
        RectToPlayArea(w, r);
        RectToClient(w, r);
        EXPECT_EQ(p, (win::POINT{7, 9}));
        EXPECT_EQ(r, (win::RECT{3, 3, 10, 10}));
        EXPECT_EQ(WindowZoomShift(w), 0u);
        EXPECT_EQ(WindowToLocation(w), kLocationNone);
    }
    other.DestroyWindow();
}

TEST_F(ViewTest, LocationsListsAndWindows) {
    Start(640, 480);
    MakePuzzle(8, 320, 240, 4, 3);
    // Index 2 corresponds to location 5, since the locations of the boxes begin at 3.
    FakeBox box(2);
    ASSERT_TRUE(box.window.Create("Box 3", win::WS_CHILD, win::RECT{0, 0, 50, 50}, view.get()));
    EXPECT_EQ(LocationToWindow(5), nullptr); // closed
    EXPECT_EQ(ListToWindow(SortingBoxList[2]), nullptr);
    SetSortingBoxView(2, &box);
    EXPECT_EQ(WindowToLocation(view.get()), kLocationTable);
    EXPECT_EQ(WindowToLocation(&box.window), PieceLocation(5));
    EXPECT_EQ(LocationToList(0), nullptr);
    EXPECT_EQ(LocationToList(1), TableList);
    EXPECT_EQ(LocationToList(2), SolvedList);
    EXPECT_EQ(LocationToList(5), SortingBoxList[2]);
    // The four boxes take the locations 3 to 6, so 7 is the first value past them and has no list.
    EXPECT_EQ(LocationToList(7), nullptr);
    EXPECT_EQ(LocationToWindow(1), view.get());
    EXPECT_EQ(LocationToWindow(2), view.get());
    EXPECT_EQ(LocationToWindow(5), &box.window);
    EXPECT_EQ(LocationToWindow(0), nullptr);
    EXPECT_EQ(ListToWindow(TableList), view.get());
    EXPECT_EQ(ListToWindow(SolvedList), view.get());
    EXPECT_EQ(ListToWindow(SortingBoxList[2]), &box.window);
    // This list is shown in no window, unlike the solved pieces, which share the view with the
    // table.
    EXPECT_EQ(ListToWindow(NetworkPieceList), nullptr);
    SetSortingBoxView(2, nullptr);
}

// A point of a loose piece's box where its shape is transparent falls through to what lies under it.
TEST_F(ViewTest, HitTestsThroughTheView) {
    Start(640, 480);
    MakePuzzle(8, 320, 240, 8, 6, 0);
    // Everything away from the top-left corner, then piece 0 placed and piece 9 over it.
    for (PieceRecord& r : PieceArray->records)
        r.x = r.y = 400;
    // Puts piece 0 back at its place in the picture after the loop above sent every piece to (400,
    // 400).
    PlaceAtHome(0);
    const PieceRecord& placed = PieceArray->records[0];
    PieceRecord& loose = PieceArray->records[9];
    win::POINT hole{-1, -1}, solid{-1, -1};
    // Slides piece 9 over piece 0 until one offset gives both kinds of pixel: one where piece 9
    // covers piece 0, and one where piece 9 is open and piece 0 shows. Both loops stop once solid
    // is set.
    for (int dx = -loose.width / 2; dx <= loose.width / 2 && solid.x < 0; ++dx)
        for (int dy = -loose.height / 2; dy <= loose.height / 2 && solid.x < 0; ++dy) {
            loose.x = placed.x + dx;
            loose.y = placed.y + dy;
            hole = solid = {-1, -1};
            for (int y = loose.y; y < loose.y + loose.height; ++y)
                for (int x = loose.x; x < loose.x + loose.width; ++x) {
                    // Pixels outside piece 0 are of no use, since a hole there would not fall
                    // through to it.
                    if (!PieceCoversPoint(x, y, 0)) continue;
                    if (PieceCoversPoint(x, y, 9))
                        solid = {x, y};
                    else
                        hole = {x, y};
                }
            // An offset without a hole is thrown away by clearing solid, which keeps the search
            // going.
            if (hole.x < 0) solid = {-1, -1};
        }
    ASSERT_GE(solid.x, 0) << "no placement of the loose piece leaves a transparent pixel over the placed one";
    EXPECT_EQ(CQuilfenView::HitTest(hole.x, hole.y), MakeViewHit(0, true));
    EXPECT_EQ(CQuilfenView::HitTest(solid.x, solid.y), MakeViewHit(9)); // the loose piece wins
    // No piece lies at (2, 2). The result is the view's code without a piece, and HitTest also
    // stores it in gHitCode, as the next line checks.
    EXPECT_EQ(CQuilfenView::HitTest(2, 2), 0xFFFF8000u);
    EXPECT_EQ(gHitCode, 0xFFFF8000u);

    // Through the window: a mouse move at zoom 2 sets the current HitCode.
    gPuzzleState.viewZoom = 2;
    PaintAll();
    for (PieceRecord& r : PieceArray->records) { // keep the pair on screen at zoom 2
        r.x -= 120;
        r.y -= 90;
    }
    hole.x -= 120;
    hole.y -= 90;
    ASSERT_GE(hole.x, 0);
    ASSERT_GE(hole.y, 0);
    ASSERT_LT(hole.x << 2, W);
    ASSERT_LT(hole.y << 2, H);
    // Each play area pixel covers 4 x 4 client pixels at zoom 2. The offsets 3 and 2 stay inside
    // that square, so the shift back by two still yields the hole.
    win::POINT at{(hole.x << 2) + 3, (hole.y << 2) + 2};
    view->ClientToScreen(&at);
    // Cleared so that the expected code can only come from the mouse move.
    gHitCode = 0;
    win::InjectMouseMove(at);
    win::PumpMessages();
    EXPECT_EQ(gHitCode, MakeViewHit(0, true));
}

TEST_F(ViewTest, BlankScreenFlagBlackensAndDrawsNoPieces) {
    Start(640, 480);
    MakePuzzle(24, 320, 240, 4, 3);
    PaintAll();
    BlankScreenFlag = 1;
    PaintAll();
    const std::vector<uint32_t> back = ToXRGB(*BackBuffer, *GameDisplay);
    // A step of 97 shares no factor with the width of 640, so the samples fall on changing columns
    // from row to row. The screen is sampled separately below, as the back buffer alone would not
    // prove what was shown.
    for (size_t i = 0; i < back.size(); i += 97)
        ASSERT_EQ(back[i], 0u) << i;
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 5)
            ASSERT_EQ(sink.At(x, y), 0u) << x << "," << y;
    // With the flag cleared the full drawing must come back, so blanking has changed only what is
    // painted and not the puzzle.
    BlankScreenFlag = 0;
    PaintAll();
    EXPECT_TRUE(SamePixels(*BackBuffer, *ModelDrawing(), W, H));
}

TEST_F(ViewTest, PaintGuardRefusesNestedPaintsAndIsReleasedOnEveryWayOut) {
    Start(640, 480);
    MakePuzzle(8, 320, 240, 4, 3);
    int nestedPresents = 0;
    // The hook runs in the middle of a paint and asks for another one. If the guard let that
    // through, the hook would be entered again and the count would pass 1. It then presents
    // itself, because it stands in for the normal step.
    GetViewHooks().present = [&] {
        ++nestedPresents;
        EXPECT_TRUE(CQuilfenView::Painting());
        view->OnDraw(win::RECT{0, 0, W, H}); // refused while the first runs
        presenter->Present();
    };
    PaintAll();
    EXPECT_EQ(nestedPresents, 1);
    EXPECT_FALSE(CQuilfenView::Painting());
    // A minimised frame paints nothing and still releases the guard.
    frame->ShowWindow(win::SW_MINIMIZE);
    // The counter starts again, so that a present from the minimised frame would show as a nonzero
    // value.
    nestedPresents = 0;
    view->OnDraw(win::RECT{0, 0, W, H});
    EXPECT_EQ(nestedPresents, 0);
    EXPECT_FALSE(CQuilfenView::Painting());
    frame->ShowWindow(win::SW_RESTORE);
    // No display: nothing, guard released.
    auto display = std::move(GameDisplay);
    // The display is destroyed and GameDisplay no longer holds one when the next paint begins. The
    // paint must leave early and still give the guard back.
    display.reset();
    view->OnDraw(win::RECT{0, 0, W, H});
    EXPECT_FALSE(CQuilfenView::Painting());
    EXPECT_EQ(nestedPresents, 0);
}

TEST_F(ViewTest, TiledBackgroundOnASmallScreenUsesAnEightHundredBySixHundredBuffer) {
    // Starting at 24 bits makes the later switch to 8 bits visible.
    Start(640, 480, 24);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quilfen_view_tile";
    std::filesystem::create_directories(folder / "gfx");
    DDSurface tile;
    ASSERT_TRUE(tile.Create(50, 40, 8));
    tile.SetStandardPalette();
    uint8_t* p = tile.Lock();
    // The pattern changes along both axes, with indices from 10 to 10 + 49 * 3 + 39 = 196, so a
    // tile laid at a wrong offset shows up as wrong values.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            p[y * tile.Pitch() + x] = uint8_t(10 + (x * 3 + y) % 200);
    tile.Unlock();
    ASSERT_TRUE(tile.SaveBitmapFile((folder / "gfx" / "tile.bmp").string().c_str()));
    ASSERT_TRUE(SetInstallFolder(folder.string()));

    ScreenMode = kScreenModeTiled;
    // Makes the next paint choose the display mode again. A paint that has done so leaves this at
    // 0.
    RedoDisplayMode = 1;
    PaintAll();
    EXPECT_EQ(GameDisplay->Depth(), 8); // switched to 8 bits for the tile
    ASSERT_NE(BackBuffer, nullptr);
    EXPECT_EQ(BackBuffer->Width(), 800);
    EXPECT_EQ(BackBuffer->Height(), 600);
    uint8_t* b = BackBuffer->Lock();
    // The tile repeats every 50 columns and 40 rows, so 16 by 15 copies fill the buffer exactly.
    // The steps 11 and 13 reach different places within the copies.
    for (int y = 0; y < 600; y += 13)
        for (int x = 0; x < 800; x += 11)
            ASSERT_EQ(b[y * BackBuffer->Pitch() + x], uint8_t(10 + ((x % 50) * 3 + y % 40) % 200))
                << x << "," << y;
    BackBuffer->Unlock();
    EXPECT_EQ(HoldingColour, 0xFF0000u);
    // The buffer is scaled down onto the whole screen.
    win::PALETTEENTRY pal[256];
    GameDisplay->GetPaletteEntries(pal);
    // The corner of the tile holds index 10. The screen is recorded as red, green and blue, so the
    // index is looked up in the display's palette before comparing.
    const win::PALETTEENTRY e = pal[10 + (0 * 3 + 0) % 200];
    EXPECT_EQ(sink.At(0, 0), uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue);
    ResetInstallFolder();
    std::filesystem::remove_all(folder);
}

TEST_F(ViewTest, MissingTileLeavesTheBackgroundBlack) {
    Start(640, 480, 8);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quilfen_view_notile";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(SetInstallFolder(folder.string()));
    ScreenMode = kScreenModeTiled;
    // The install folder exists but holds no tile, so this mode choice has to go through without a
    // picture for the background.
    RedoDisplayMode = 1;
    PaintAll();
    for (int y = 0; y < H; y += 9)
        for (int x = 0; x < W; x += 7)
            ASSERT_EQ(sink.At(x, y), 0u);
    ResetInstallFolder();
    std::filesystem::remove_all(folder);
}

TEST_F(ViewTest, SessionLostFromAnotherThreadShowsGameOver) {
    Start(640, 480);
    NetworkBadgeValue = 12;
    std::thread poster([&] { view->PostMessage(win::WM_COMMAND, ID_SESSION_LOST, 0); });
    // Once the thread has ended, the message is surely in the queue. The handler itself runs in
    // PumpMessages, on this thread.
    poster.join();
    win::PumpMessages();
    EXPECT_EQ(NetworkBadgeValue, -1);
    ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 1u);
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].text,
              "The host has either ended the game, or you have lost your connection.");
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].caption, "Game Over");
}

TEST_F(ViewTest, SystemCommandsShowTheirMessage) {
    Start(640, 480);
    // SendMessage returns only after the handler has run, so the message boxes can be counted
    // without pumping.
    view->SendMessage(win::WM_SYSCOMMAND, win::SC_TASKLIST, 0);
    view->SendMessage(win::WM_SYSCOMMAND, win::SC_NEXTWINDOW, 0);
    ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 2u);
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].text, "Task List");
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[1].text, "Next Window");
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[1].caption, "Varnacle Vesk");
}

TEST_F(ViewTest, CreatedWithTheViewStyleAndFittedToThePlayArea) {
    Start(640, 480);
    EXPECT_EQ(view->GetStyle() & CQuilfenView::kViewStyle, CQuilfenView::kViewStyle);
    // Moves the view well away from its proper place first, so that the fitting has something to
    // correct.
    view->MoveWindow(10, 10, 100, 100, FALSE);
    view->FitFrameToPlayArea();
    win::RECT client = view->ClientRect();
    view->ClientToScreen(&client);
    EXPECT_EQ(client, (win::RECT{0, 0, W, H}));
    // A nonzero answer tells the system that the background is dealt with, so it does not erase
    // the window before a paint.
    EXPECT_NE(view->SendMessage(win::WM_ERASEBKGND, 0, 0), 0);
}

} // namespace

namespace {

TEST_F(ViewTest, KeysTakeTheCursorAsDragOriginAndIgnoreARepeatedControl) {
    Start(640, 480);
    gPuzzleState.viewZoom = 1;
    // At zoom 1 this odd point maps to (101 >> 1, 61 >> 1) = (50, 30), the origin expected after
    // each key below.
    win::POINT cursor{101, 61};
    view->ClientToScreen(&cursor);
    win::InjectMouseMove(cursor);
    win::PumpMessages();
    view->SetFocus();
    // No picture: the view flag alone.
    gHitCode = 0;
    win::InjectKey('Q', true);
    win::InjectKey('Q', false);
    win::PumpMessages();
    EXPECT_EQ(DragState.origin, (win::POINT{50, 30}));
    EXPECT_EQ(gHitCode, kHitView);

    MakePuzzle(8, 320, 240, 4, 3, 0);
    PaintAll();
    win::InjectKey(win::VK_CONTROL, true);
    win::PumpMessages();
    // A marker that no key handler would produce from the cursor. If it survives the repeated
    // key-down, that message was ignored.
    DragState.origin = {-7, -7};
    win::InjectKey(win::VK_CONTROL, true, true); // held: ignored
    win::PumpMessages();
    EXPECT_EQ(DragState.origin, (win::POINT{-7, -7}));
    win::InjectKey(win::VK_CONTROL, false);
    win::PumpMessages();
    EXPECT_EQ(DragState.origin, (win::POINT{50, 30})); // the key-up takes the cursor again
    EXPECT_EQ(gHitCode, CQuilfenView::HitTest(50, 30));
}

TEST_F(ViewTest, PaintAfterMinimizeRestoresTheDisplay) {
    Start(640, 480);
    MakePuzzle(8, 320, 240, 4, 3);
    PaintAll();
    // Stands for the state after the frame was minimised. The next paint has to restore the
    // surfaces and then clear the flag.
    RestorePending = 1;
    PaintAll();
    EXPECT_EQ(RestorePending, 0u);
    win::PALETTEENTRY a[256], b[256];
    ASSERT_TRUE(GameDisplay->GetPaletteEntries(a));
    ASSERT_TRUE(BackBuffer->GetPaletteEntries(b));
    // At 8 bits pixels are palette indices, so after the restore both palettes must agree byte for
    // byte or the same indices would show other colours.
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    EXPECT_TRUE(ScreenShowsBackBuffer(0));
}

} // namespace

namespace {

// Lends the model the shell's global puzzle state for as long as the object lives. The constructor
// installs it and keeps the former environment, which the destructor puts back, so such objects
// have to end in reverse order.
class StateEnvironment : public OperationsEnvironment {
  public:
    StateEnvironment() { previous_ = SetOperationsEnvironment(this); }
    ~StateEnvironment() override { SetOperationsEnvironment(previous_); }
    PuzzleState& PuzzleStateRecord() override { return gPuzzleState; }

  private:
    OperationsEnvironment* previous_ = nullptr;
};

// The completion test posted by another thread runs on the GUI thread, through the view.
TEST_F(ViewTest, CheckCompletionPostedFromAnotherThread) {
    Start(640, 480);
    StateEnvironment env;
    MakePuzzle(8, 320, 240, 4, 3, 1); // every piece placed
    std::thread poster([&] { view->PostMessage(win::WM_COMMAND, ID_CHECK_COMPLETION, 0); });
    poster.join();
    // The thread has finished and the state is still unchanged, which shows that posting only
    // queues the test. The puzzle becomes solved when this thread pumps the message.
    EXPECT_EQ(gPuzzleState.gameState, uint32_t(kGamePlaying));
    win::PumpMessages();
    EXPECT_EQ(gPuzzleState.gameState, uint32_t(kGameSolved));
}

} // namespace
