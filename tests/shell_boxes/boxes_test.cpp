// The sorting boxes as real windows of the layer on a headless screen: a small puzzle played
// through the view, the input handlers, the model and the loopback, with a 24-bit display whose
// presented frames are recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "model/SurfaceDraw.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/ddraw/display_modes.h"
#include "platform/ddraw/presenter.h"
#include "platform/ddraw/window_clipper.h"
#include "shell/CSortingBoxWnd.h"
#include "shell/state/PreferenceBlock.h"
#include "tests/shell_input/input_fixture.h"

namespace {

using namespace itest;
using shell::gPuzzleState;
using shell::SortingBoxWindows;

// Keeps the whole presented screen as 0x00RRGGBB.
class FrameSink : public ddraw::PresentSink {
  public:
    void Resize(int w, int h) override {
        width = w;
        height = h;
        frame.assign(size_t(w) * size_t(h), 0xDEADBEEF);
    }
    void Present(const win::RECT& rect, const uint32_t* pixels, size_t stride) override {
        for (int y = rect.top; y < rect.bottom; ++y)
            std::memcpy(&frame[size_t(y) * size_t(width) + size_t(rect.left)],
                        pixels + size_t(y - rect.top) * stride, size_t(rect.Width()) * 4);
    }
    uint32_t At(win::POINT p) const { return frame[size_t(p.y) * size_t(width) + size_t(p.x)]; }
    int width = 0, height = 0;
    std::vector<uint32_t> frame;
};

// Each piece of the picture in one plain colour of its own.
uint32_t PieceColour(int32_t piece) {
    return 0x102030u + uint32_t(piece) * 0x0B1713u;
}
constexpr uint32_t kBackground = 0x204060;

class Boxes : public InputGame {
  protected:
    void SetUp() override {
        ddraw::ConfigureScreen(kScreenW, kScreenH);
        ForgetHas565Mode();
        InputGame::SetUp();
        ddraw::SetVisibleRegionQuery([](win::HWND window, std::vector<win::RECT>* out) {
            if (!win::IsWindow(window)) return false;
            const win::Region region = win::GetVisibleRegion(window, true);
            out->assign(region.Rects().begin(), region.Rects().end());
            return true;
        });
        shell::gPreferenceBlock = {};
        shell::GameDisplay = std::make_unique<DDDisplay>();
        ASSERT_TRUE(shell::GameDisplay->Create(view.get(), kScreenW, kScreenH, 24, TRUE, TRUE));
        presenter = std::make_unique<ddraw::Presenter>(sink);
        shell::ViewHooks hooks;
        hooks.present = [this] { presenter->Present(); };
        shell::SetViewHooks(hooks);

        shell::PuzzlePicture = std::make_unique<DDSurface>();
        ASSERT_TRUE(shell::PuzzlePicture->Create(kPictureW, kPictureH, 24));
        for (int32_t k = 0; k < kColumns * kRows; ++k) {
            win::RECT r{(k % kColumns) * kPieceSize, (k / kColumns) * kPieceSize, 0, 0};
            r.right = r.left + kPieceSize;
            r.bottom = r.top + kPieceSize;
            shell::PuzzlePicture->Fill(PieceColour(k), &r);
        }
        BuildEdgePixels(*shell::PuzzlePicture);
        shell::BackBuffer = std::make_unique<DDSurface>();
        ASSERT_TRUE(shell::BackBuffer->CreateCompatible(*shell::GameDisplay, kScreenW, kScreenH));
        shell::RedoDisplayMode = 0;
        shell::BlankScreenFlag = 0;
        shell::ScreenMode = shell::kScreenModePuzzle;
        gPuzzleState.backgroundColour = kBackground;
        gPuzzleState.pieceOutlineColour = 0x0F0F0F;
        gPuzzleState.selectionColour = 0xFFFFFF;
        shell::ResetSortingBoxes();
        shell::InstallSortingBoxHooks(inputEnv);
        win::PumpMessages();
        sounds.Clear();
    }

    void TearDown() override {
        shell::CloseAllSortingBoxes();
        win::PumpMessages();
        shell::SetViewHooks({});
        shell::BackBuffer.reset();
        shell::ZoomBuffer.reset();
        shell::PuzzlePicture.reset();
        shell::GameDisplay.reset();
        presenter.reset();
        InputGame::TearDown();
        ReleaseSharedDirectDraw();
        ddraw::SetVisibleRegionQuery(nullptr);
        ddraw::ConfigureScreen(1024, 768);
    }

    CSortingBoxWnd& Open(int box) {
        shell::ToggleSortingBox(box);
        win::PumpMessages();
        EXPECT_NE(SortingBoxWindows[box], nullptr);
        return *SortingBoxWindows[box];
    }
    // The box's client area on the screen.
    static win::RECT ScreenClient(CSortingBoxWnd& box) {
        win::RECT r = box.ClientRect();
        box.ClientToScreen(&r);
        return r;
    }
    static win::RECT Bounds(PieceList* list) {
        win::RECT b{};
        GetListBounds(list, &b);
        return b;
    }
    void Paint(win::Window& w) {
        w.Invalidate(FALSE);
        w.UpdateWindow();
        win::PumpMessages();
    }
    // The screen point at which a play-area point of the box is shown.
    static win::POINT OnScreen(CSortingBoxWnd& box, win::POINT p) {
        box.PlayAreaToClient(p);
        box.ClientToScreen(&p);
        return p;
    }

    FrameSink sink;
    std::unique_ptr<ddraw::Presenter> presenter;
};

TEST_F(Boxes, NewPuzzlePlacesBoxesTwentyPixelsApart) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(gPuzzleState.boxOpen[i], 0u);
        EXPECT_EQ(gPuzzleState.boxRect[i], (win::RECT{60 + 20 * i, 60 + 20 * i, 260 + 20 * i, 260 + 20 * i}));
    }
}

TEST_F(Boxes, OpensAtItsPlaceWithCaptionAndSound) {
    gPuzzleState.boxRect[2] = win::RECT{300, 50, 520, 270};
    CSortingBoxWnd& box = Open(2);
    EXPECT_EQ(box.RectInParent(), (win::RECT{300, 50, 520, 270}));
    EXPECT_EQ(box.GetParent(), view.get());
    EXPECT_EQ(box.Index(), 2);
    EXPECT_EQ(gPuzzleState.boxOpen[2], 1u);
    EXPECT_EQ(box.GetWindowText(), "Box 3");
    EXPECT_EQ(sounds.Count(SoundId::OpenWindow), 1);
    EXPECT_EQ(GetSortingBoxView(2), &box);
    EXPECT_EQ(::LocationToWindow(shell::BoxLocation(2)), &box);
    const win::DWORD style = box.GetStyle();
    EXPECT_EQ(style & CSortingBoxWnd::kBoxStyle, CSortingBoxWnd::kBoxStyle);
    // Empty: no scroll range on either bar, so neither shows.
    EXPECT_FALSE(style & (win::WS_HSCROLL | win::WS_VSCROLL));
    for (int bar : {win::SB_HORZ, win::SB_VERT}) {
        int lo = -1, hi = -1;
        box.GetScrollRange(bar, &lo, &hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 0);
    }
    // The command again closes it.
    shell::ToggleSortingBox(2);
    win::PumpMessages();
    EXPECT_EQ(SortingBoxWindows[2], nullptr);
    EXPECT_EQ(GetSortingBoxView(2), nullptr);
}

TEST_F(Boxes, NothingOpensWithoutAPicture) {
    shell::PuzzlePicture.reset();
    shell::OpenSortingBox(0);
    EXPECT_EQ(SortingBoxWindows[0], nullptr);
    EXPECT_EQ(sounds.Count(SoundId::OpenWindow), 0);
}

TEST_F(Boxes, CaptionCountsPiecesAndSelection) {
    struct Case {
        std::vector<int32_t> pieces;
        std::vector<int32_t> selected;
        const char* caption;
    } cases[] = {
        {{}, {}, "Box 1"},
        {{3}, {}, "Box 1  (1 pieces)"},
        {{3, 5, 7}, {}, "Box 1  (3 pieces)"},
        {{3, 5, 7}, {5}, "Box 1  (3 pieces / 1 selected)"},
    };
    for (const Case& c : cases) {
        for (int32_t p : c.pieces)
            MovePieceToList(SortingBoxList[0], TableList, p);
        for (int32_t p : c.selected)
            SelectGroup(SortingBoxList[0], p);
        CSortingBoxWnd& box = Open(0);
        EXPECT_EQ(box.GetWindowText(), c.caption) << "on opening";
        shell::UpdateBoxCaptions();
        EXPECT_EQ(box.GetWindowText(), c.caption) << "refreshed";
        shell::CloseSortingBox(0);
        win::PumpMessages();
        DeselectAll(SortingBoxList[0], nullptr);
        for (int32_t p : c.pieces)
            MovePieceToList(TableList, SortingBoxList[0], p);
    }
}

// A piece dragged from the view into a zoomed box lands in its list, the caption follows and
// the box paints the piece enlarged.
TEST_F(Boxes, DraggedPieceLandsInBoxAndIsDrawnAtItsZoom) {
    gPuzzleState.boxRect[0] = win::RECT{300, 20, 620, 300};
    gPuzzleState.boxZoom[0] = 1;
    CSortingBoxWnd& box = Open(0);
    const int32_t piece = 4;
    const win::POINT grab = Centre(piece);
    Down(grab);
    const win::RECT client = ScreenClient(box);
    const win::POINT inBox{client.left + 80, client.top + 60};
    Move({inBox.x - 100, inBox.y + 40});
    Move(inBox);
    Up(inBox);
    win::PumpMessages();
    ASSERT_TRUE(InList(SortingBoxList[0], piece));
    EXPECT_FALSE(InList(TableList, piece));
    EXPECT_EQ(box.GetWindowText(), "Box 1  (1 pieces)");

    // The piece lies under the cursor as the box's zoom converts it.
    win::POINT cursor{80, 60};
    box.ClientToPlayArea(cursor);
    const win::RECT r = Bounds(SortingBoxList[0]);
    EXPECT_TRUE(r.left <= cursor.x && cursor.x < r.right && r.top <= cursor.y && cursor.y < r.bottom);

    Paint(*view);
    Paint(box);
    // Every screen pixel of the piece's inner part shows its colour, enlarged twice.
    const win::POINT tl = OnScreen(box, {r.left + 4, r.top + 4});
    const win::POINT br = OnScreen(box, {r.right - 4, r.bottom - 4});
    EXPECT_EQ(br.x - tl.x, 2 * (r.Width() - 8));
    for (int y = tl.y; y < br.y; y += 7)
        for (int x = tl.x; x < br.x; x += 7)
            ASSERT_EQ(sink.At({x, y}), PieceColour(piece)) << x << "," << y;
    // Beside the piece, within the box: the background; the same play-area point on the view
    // (which lies under the box) is not drawn there.
    const win::POINT beside = OnScreen(box, {r.right + 3, r.top + 5});
    ASSERT_LT(beside.x, client.right);
    EXPECT_EQ(sink.At(beside), kBackground);
}

TEST_F(Boxes, ScrollBarsFollowContentAndZoom) {
    gPuzzleState.boxRect[1] = win::RECT{100, 100, 300, 300};
    CSortingBoxWnd& box = Open(1);
    // Two pieces further apart than the box is wide and high.
    MovePieceToList(SortingBoxList[1], TableList, 2);
    MovePieceToList(SortingBoxList[1], TableList, 3);
    win::RECT v = box.ClientRect();
    box.ClientRectToPlayArea(v);
    ::MovePieceTo(SortingBoxList[1], 3, v.left + 10, v.top + 10);
    ::MovePieceTo(SortingBoxList[1], 2, v.left + 250, v.top + 230);
    box.UpdateScrollBars();
    EXPECT_TRUE(box.GetStyle() & win::WS_HSCROLL);
    EXPECT_TRUE(box.GetStyle() & win::WS_VSCROLL);

    const auto expectRanges = [&](const char* what) {
        win::RECT vis = box.ClientRect();
        box.ClientRectToPlayArea(vis);
        win::RECT b = Bounds(SortingBoxList[1]);
        b.left -= 5;
        b.top -= 5;
        b.right += 5;
        b.bottom += 5;
        const win::RECT u{std::min(b.left, vis.left), std::min(b.top, vis.top), std::max(b.right, vis.right),
                          std::max(b.bottom, vis.bottom)};
        int lo = 0, hi = 0;
        box.GetScrollRange(win::SB_HORZ, &lo, &hi);
        EXPECT_EQ(lo, b.left) << what;
        EXPECT_EQ(hi, b.left + (u.Width() - vis.Width())) << what;
        box.GetScrollRange(win::SB_VERT, &lo, &hi);
        EXPECT_EQ(lo, b.top) << what;
        EXPECT_EQ(hi, b.top + (u.Height() - vis.Height())) << what;
    };
    expectRanges("zoom 0");
    int lo = 0, hi = 0;
    box.GetScrollRange(win::SB_HORZ, &lo, &hi);
    const int spanAtZoom0 = hi - lo;
    EXPECT_GT(spanAtZoom0, 0);

    // Zooming in halves what the box shows: the range grows.
    shell::gHitCode = shell::MakeSortingBoxHit(1, shell::kHitNoPiece);
    view->SetZoom(1, TRUE);
    win::PumpMessages();
    expectRanges("zoom 1");
    box.GetScrollRange(win::SB_HORZ, &lo, &hi);
    EXPECT_GT(hi - lo, spanAtZoom0);

    // Lines and pages move the pieces by 5 and 20 play-area units whatever the zoom.
    struct Step {
        int bar;
        win::UINT code;
        int32_t dx, dy;
    } steps[] = {{win::SB_HORZ, win::SB_LINERIGHT, -5, 0},
                 {win::SB_HORZ, win::SB_PAGERIGHT, -20, 0},
                 {win::SB_VERT, win::SB_LINEDOWN, 0, -5},
                 {win::SB_VERT, win::SB_PAGEDOWN, 0, -20},
                 {win::SB_HORZ, win::SB_LINELEFT, 5, 0}};
    for (const Step& s : steps) {
        const win::POINT before = Pos(2);
        box.SendMessage(s.bar == win::SB_HORZ ? win::WM_HSCROLL : win::WM_VSCROLL, s.code, 0);
        EXPECT_EQ(Pos(2).x - before.x, s.dx);
        EXPECT_EQ(Pos(2).y - before.y, s.dy);
        EXPECT_EQ(Pos(3).x - Pos(2).x, -240) << "every piece moves";
        EXPECT_EQ(s.bar == win::SB_HORZ ? gPuzzleState.boxScrollX[1] : gPuzzleState.boxScrollY[1],
                  box.GetScrollPos(s.bar));
        expectRanges("after a scroll");
    }

    // Back into the box: no range any more.
    box.GetClientRect(&v);
    box.ClientRectToPlayArea(v);
    ::MovePieceTo(SortingBoxList[1], 2, v.left + 10, v.top + 10);
    ::MovePieceTo(SortingBoxList[1], 3, v.left + 20, v.top + 20);
    box.UpdateScrollBars();
    for (int bar : {win::SB_HORZ, win::SB_VERT}) {
        box.GetScrollRange(bar, &lo, &hi);
        EXPECT_EQ(hi - lo, 0);
    }
}

// Pieces that would fit but lie partly outside come back in at the visible left and top edges
// (with the 5-unit margin) on the next release in the box.
TEST_F(Boxes, PiecesThatFitArePulledBackIn) {
    gPuzzleState.boxRect[0] = win::RECT{200, 100, 500, 400};
    CSortingBoxWnd& box = Open(0);
    MovePieceToList(SortingBoxList[0], TableList, 0);
    MovePieceToList(SortingBoxList[0], TableList, 1);
    win::RECT v = box.ClientRect();
    box.ClientRectToPlayArea(v);
    ::MovePieceTo(SortingBoxList[0], 0, v.left - 15, v.top + 30);
    ::MovePieceTo(SortingBoxList[0], 1, v.left + 60, v.top - 25);
    const win::RECT client = ScreenClient(box);
    Up({client.left + 250, client.top + 250}); // a release over empty space in the box
    const win::RECT b = Bounds(SortingBoxList[0]);
    EXPECT_EQ(b.left - 5, v.left);
    EXPECT_EQ(b.top - 5, v.top);
    EXPECT_EQ(Pos(1).x - Pos(0).x, 75) << "the pieces keep their places to each other";
}

TEST_F(Boxes, MovingTheBoxMovesItsPiecesAndKeepsItOnScreen) {
    gPuzzleState.boxRect[3] = win::RECT{100, 100, 300, 300};
    CSortingBoxWnd& box = Open(3);
    MovePieceToList(SortingBoxList[3], TableList, 6);
    win::POINT o = box.ClientOrigin();
    ::MovePieceTo(SortingBoxList[3], 6, o.x + 20, o.y + 30);

    box.MoveWindow(150, 120, 200, 200);
    win::PumpMessages();
    EXPECT_EQ(Pos(6).x, box.ClientOrigin().x + 20);
    EXPECT_EQ(Pos(6).y, box.ClientOrigin().y + 30);
    EXPECT_EQ(gPuzzleState.boxRect[3], (win::RECT{150, 120, 350, 320}));

    struct Case {
        win::POINT to;
        win::POINT expected;
    } cases[] = {
        {{200, -40}, {200, 0}},                       // above the screen: back to top 0
        {{kScreenW - 20, 100}, {kScreenW - 50, 100}}, // almost off the right edge: 30 back
        {{-190, 100}, {-160, 100}},                   // right edge left of 30: 30 in
        {{200, kScreenH - 10}, {200, kScreenH - 40}}, // top below the screen
    };
    for (const Case& c : cases) {
        box.MoveWindow(c.to.x, c.to.y, 200, 200);
        win::PumpMessages();
        const win::RECT w = box.RectInParent();
        EXPECT_EQ(w.left, c.expected.x) << c.to.x << "," << c.to.y;
        EXPECT_EQ(w.top, c.expected.y) << c.to.x << "," << c.to.y;
        EXPECT_EQ(gPuzzleState.boxRect[3], w);
        EXPECT_EQ(Pos(6).x, box.ClientOrigin().x + 20);
        EXPECT_EQ(Pos(6).y, box.ClientOrigin().y + 30);
    }
}

TEST_F(Boxes, ClosingPlaysSoundAndKeepsPieces) {
    CSortingBoxWnd& box = Open(1);
    MovePieceToList(SortingBoxList[1], TableList, 9);
    box.MoveWindow(210, 140, 230, 190);
    win::PumpMessages();
    sounds.Clear();
    shell::CloseSortingBox(1);
    win::PumpMessages();
    EXPECT_EQ(SortingBoxWindows[1], nullptr);
    EXPECT_EQ(sounds.Count(SoundId::CloseWindow), 1);
    EXPECT_TRUE(InList(SortingBoxList[1], 9));
    EXPECT_EQ(gPuzzleState.boxOpen[1], 0u) << "closed while playing";
    EXPECT_EQ(gPuzzleState.boxRect[1], (win::RECT{210, 140, 440, 330}));

    // Closed while the floating windows are hidden: the flag stays for showing them again.
    Open(1);
    gPuzzleState.gameState = shell::kGamePlaying | shell::kGameWindowsHidden;
    shell::CloseAllSortingBoxes();
    win::PumpMessages();
    EXPECT_EQ(SortingBoxWindows[1], nullptr);
    EXPECT_EQ(gPuzzleState.boxOpen[1], 1u);
    gPuzzleState.gameState = shell::kGamePlaying;
    shell::ReopenSortingBoxes();
    win::PumpMessages();
    ASSERT_NE(SortingBoxWindows[1], nullptr);
    EXPECT_EQ(SortingBoxWindows[1]->RectInParent(), (win::RECT{210, 140, 440, 330}));
    EXPECT_EQ(SortingBoxWindows[1]->GetWindowText(), "Box 2  (1 pieces)");
    EXPECT_EQ(SortingBoxWindows[0], nullptr);
}

// The input layer's hooks reach the boxes: opening from the find tool's path, hit tests and the
// location map.
TEST_F(Boxes, InputHooksOpenCloseAndHitTest) {
    inputEnv.OpenSortingBox(2);
    win::PumpMessages();
    ASSERT_NE(SortingBoxWindows[2], nullptr);
    CSortingBoxWnd& box = *SortingBoxWindows[2];
    MovePieceToList(SortingBoxList[2], TableList, 8);
    const win::POINT o = box.ClientOrigin();
    ::MovePieceTo(SortingBoxList[2], 8, o.x + 10, o.y + 10);
    EXPECT_EQ(box.HitTest(o.x + 20, o.y + 20), shell::MakeSortingBoxHit(2, 8));
    EXPECT_EQ(shell::gHitCode, shell::MakeSortingBoxHit(2, 8));
    EXPECT_EQ(box.HitTest(o.x + 100, o.y + 100), 0xFFFF4002u);
    inputEnv.CloseSortingBox(2);
    win::PumpMessages();
    EXPECT_EQ(SortingBoxWindows[2], nullptr);
    EXPECT_EQ(inputEnv.LocationToWindow(shell::BoxLocation(2)), nullptr);
}

// What the boxes keep in the puzzle state survives the saved image, and reopening from it puts
// every box back as it was.
TEST_F(Boxes, StateRoundTripsThroughPuzzleStateImage) {
    gPuzzleState.boxRect[0] = win::RECT{40, 30, 260, 250};
    gPuzzleState.boxRect[3] = win::RECT{320, 60, 600, 330};
    gPuzzleState.boxZoom[3] = 2;
    Open(0);
    CSortingBoxWnd& b3 = Open(3);
    MovePieceToList(SortingBoxList[3], TableList, 1);
    MovePieceToList(SortingBoxList[3], TableList, 2);
    const win::POINT o = b3.ClientOrigin();
    ::MovePieceTo(SortingBoxList[3], 1, o.x + 120, o.y + 100);
    ::MovePieceTo(SortingBoxList[3], 2, o.x + 2, o.y + 2);
    b3.UpdateScrollBars();
    b3.SendMessage(win::WM_HSCROLL, win::SB_LINERIGHT, 0);
    const shell::PuzzleState saved = gPuzzleState;
    EXPECT_NE(saved.boxScrollX[3], 0);

    const auto image = shell::SerializePuzzleState(gPuzzleState);
    shell::PuzzleState loaded{};
    ASSERT_TRUE(shell::DeserializePuzzleState(image, loaded));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(loaded.boxOpen[i], saved.boxOpen[i]) << i;
        EXPECT_EQ(loaded.boxRect[i], saved.boxRect[i]) << i;
        EXPECT_EQ(loaded.boxScrollX[i], saved.boxScrollX[i]) << i;
        EXPECT_EQ(loaded.boxScrollY[i], saved.boxScrollY[i]) << i;
        EXPECT_EQ(loaded.boxZoom[i], saved.boxZoom[i]) << i;
    }
    EXPECT_EQ(loaded.boxOpen[0], 1u);
    EXPECT_EQ(loaded.boxOpen[3], 1u);

    // A window-hiding close keeps the flags; reopening from the loaded state.
    gPuzzleState.gameState = shell::kGamePlaying | shell::kGameWindowsHidden;
    shell::CloseAllSortingBoxes();
    win::PumpMessages();
    gPuzzleState = loaded;
    shell::ReopenSortingBoxes();
    win::PumpMessages();
    ASSERT_NE(SortingBoxWindows[0], nullptr);
    ASSERT_NE(SortingBoxWindows[3], nullptr);
    EXPECT_EQ(SortingBoxWindows[1], nullptr);
    EXPECT_EQ(SortingBoxWindows[3]->RectInParent(), saved.boxRect[3]);
    EXPECT_EQ(SortingBoxWindows[3]->BoxZoomShift(), 2u);

    // Reopening is refused while the preference is off.
    shell::CloseAllSortingBoxes();
    win::PumpMessages();
    shell::gPreferenceBlock.sortingBoxesEnabled = 0;
    shell::ReopenSortingBoxes();
    EXPECT_EQ(SortingBoxWindows[0], nullptr);
}

} // namespace

namespace {

// The view's box commands (keys '1' to '4', the palette's Box buttons) open and close the boxes.
TEST_F(Boxes, ViewCommandsToggleBoxes) {
    view->SendMessage(win::WM_COMMAND, 32782, 0);
    win::PumpMessages();
    ASSERT_NE(SortingBoxWindows[1], nullptr);
    EXPECT_EQ(gPuzzleState.boxOpen[1], 1u);
    EXPECT_EQ(SortingBoxWindows[1]->RectInParent(), (win::RECT{80, 80, 280, 280}));
    view->SendMessage(win::WM_COMMAND, 32782, 0);
    win::PumpMessages();
    EXPECT_EQ(SortingBoxWindows[1], nullptr);
    EXPECT_EQ(gPuzzleState.boxOpen[1], 0u);
    EXPECT_EQ(sounds.Count(SoundId::OpenWindow), 1);
    EXPECT_EQ(sounds.Count(SoundId::CloseWindow), 1);
}

// Dragging the top-left corner keeps the pieces where they are on the screen, at the box's zoom:
// the sizing shifts are not added up while the edge moves on, and the move of the window
// undoes them in play-area terms.
TEST_F(Boxes, SizingFromTopLeftKeepsPiecesOnScreen) {
    gPuzzleState.boxRect[0] = win::RECT{200, 150, 420, 370};
    gPuzzleState.boxZoom[0] = 1;
    CSortingBoxWnd& box = Open(0);
    MovePieceToList(SortingBoxList[0], TableList, 5);
    const win::POINT o = box.ClientOrigin();
    ::MovePieceTo(SortingBoxList[0], 5, o.x + 20, o.y + 15);
    const win::POINT before = OnScreen(box, Pos(5));
    const win::POINT start = Pos(5);

    win::RECT proposed{180, 130, 420, 370};
    box.SendMessage(win::WM_SIZING, win::WMSZ_TOPLEFT, win::LPARAM(&proposed));
    EXPECT_EQ(Pos(5).x - start.x, 10);
    EXPECT_EQ(Pos(5).y - start.y, 10);
    proposed = win::RECT{160, 110, 420, 370};
    box.SendMessage(win::WM_SIZING, win::WMSZ_TOPLEFT, win::LPARAM(&proposed));
    EXPECT_EQ(Pos(5).x - start.x, 20) << "the shift so far is replaced, not added to";
    EXPECT_EQ(Pos(5).y - start.y, 20);
    box.MoveWindow(proposed, TRUE);
    win::PumpMessages();
    EXPECT_EQ(OnScreen(box, Pos(5)), before);
    EXPECT_EQ(gPuzzleState.boxRect[0], proposed);

    // A new sizing operation starts from no shift; the bottom edge moves no piece.
    const win::POINT now = Pos(5);
    win::RECT lower{160, 110, 420, 400};
    box.SendMessage(win::WM_SIZING, win::WMSZ_BOTTOM, win::LPARAM(&lower));
    EXPECT_EQ(Pos(5), now);
}

// A drag that ends over a box's caption acts as over the view: the piece is dropped on the
// table.
TEST_F(Boxes, DropOverTheCaptionGoesToTheView) {
    gPuzzleState.boxRect[0] = win::RECT{300, 100, 560, 360};
    CSortingBoxWnd& box = Open(0);
    const int32_t piece = 2;
    Down(Centre(piece));
    ASSERT_EQ(shell::DragState.draggedPiece, piece);
    const win::RECT w = box.WindowRect();
    const win::RECT c = ScreenClient(box);
    const win::POINT caption{(w.left + w.right) / 2, (w.top + c.top) / 2};
    ASSERT_LT(caption.y, c.top);
    Move(caption);
    Up(caption);
    win::PumpMessages();
    EXPECT_TRUE(shell::DragState.Idle());
    EXPECT_TRUE(InList(TableList, piece));
    EXPECT_FALSE(InList(SortingBoxList[0], piece));
}

} // namespace

namespace {

// A saved puzzle's box places are outside input: a box opens usable and on the screen whatever
// they say, and its pieces keep their place in it.
TEST_F(Boxes, UnusableSavedPlacesOpenOnScreen) {
    struct Case {
        win::RECT stored;
        win::RECT expected;
        bool piecesFollow; // the pieces keep their offset from the box's corner
    } cases[] = {
        {{100, 120, 340, 300}, {100, 120, 340, 300}, true},                          // fine as it is
        {{300, 200, 100, 50}, {300, 200, 500, 400}, true},                           // inverted
        {{10, 10, 10 + 100000, 10 + 100000}, {10, 10, 210, 210}, true},              // too large
        {{5000, -7000, 5200, -6800}, {kScreenW - 30, 0, kScreenW + 170, 200}, true}, // far away
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {-170, 0, 30, 200}, false},
    };
    MovePieceToList(SortingBoxList[0], TableList, 7);
    for (const Case& c : cases) {
        gPuzzleState.boxRect[0] = c.stored;
        if (c.piecesFollow)
            ::MovePieceTo(SortingBoxList[0], 7, c.stored.left + 25, c.stored.top + 35);
        else
            ::MovePieceTo(SortingBoxList[0], 7, 100, 100);
        const int64_t inBoxX = int64_t(Pos(7).x) - c.stored.left;
        CSortingBoxWnd& box = Open(0);
        EXPECT_EQ(box.RectInParent(), c.expected) << c.stored.left << "," << c.stored.top;
        EXPECT_EQ(gPuzzleState.boxRect[0], c.expected);
        if (c.piecesFollow) EXPECT_EQ(int64_t(Pos(7).x) - c.expected.left, inBoxX) << c.stored.left;
        shell::CloseSortingBox(0);
        win::PumpMessages();
    }
}

} // namespace

namespace {

// At zoom 4x a repaint of a few odd pixels paints whole enlarged pixels; a rubber band begun in
// the box is framed in it with every bit set, one pixel inside its right and bottom edges.
TEST_F(Boxes, PaintWidensToWholePixelsAndFramesTheBand) {
    gPuzzleState.boxRect[0] = win::RECT{200, 60, 560, 420};
    gPuzzleState.boxZoom[0] = 2;
    CSortingBoxWnd& box = Open(0);
    MovePieceToList(SortingBoxList[0], TableList, 10);
    const win::POINT o = box.ClientOrigin();
    ::MovePieceTo(SortingBoxList[0], 10, o.x + 10, o.y + 10);
    Paint(*view);
    Paint(box);
    // Scribble over part of the box on the display, then repaint 2 x 2 pixels in the
    // middle of an enlarged pixel's edge: the whole 4 x 4 block comes back.
    const win::POINT block = OnScreen(box, {o.x + 25, o.y + 25}); // inside the piece
    win::RECT scribble{block.x - 4, block.y - 4, block.x + 8, block.y + 8};
    shell::GameDisplay->Fill(0x123456, &scribble);
    presenter->Present();
    ASSERT_EQ(sink.At(block), 0x123456u);
    win::POINT c = block;
    box.ScreenToClient(&c);
    const win::RECT odd{c.x + 3, c.y + 3, c.x + 5, c.y + 5};
    box.InvalidateRect(&odd, FALSE);
    box.UpdateWindow();
    for (int y = block.y; y < block.y + 8; ++y)
        for (int x = block.x; x < block.x + 8; ++x)
            ASSERT_EQ(sink.At({x, y}), PieceColour(10)) << x - block.x << "," << y - block.y;
    EXPECT_EQ(sink.At({block.x - 1, block.y}), 0x123456u) << "nothing beyond the widened area";

    // A rubber band over empty space of the box.
    shell::DragState.rubberBand = 1;
    shell::DragState.startLocation = shell::kLocationBox1;
    shell::DragState.band = win::RECT{o.x + 70, o.y + 60, o.x + 60, o.y + 80}; // not normalised
    Paint(box);
    const win::POINT corner = OnScreen(box, {o.x + 60, o.y + 60});
    const win::POINT far = OnScreen(box, {o.x + 69, o.y + 79});
    EXPECT_EQ(sink.At(corner), 0xFFFFFFu);
    EXPECT_EQ(sink.At(far), 0xFFFFFFu);
    EXPECT_EQ(sink.At(OnScreen(box, {o.x + 65, o.y + 70})), kBackground) << "only the outline";
    EXPECT_EQ(sink.At(OnScreen(box, {o.x + 70, o.y + 80})), kBackground) << "right and bottom inside";
    // A band of another window is not drawn here.
    shell::DragState.startLocation = shell::kLocationTable;
    Paint(box);
    EXPECT_EQ(sink.At(corner), kBackground);
    shell::DragState = {};
}

} // namespace

namespace {

// The zoom tool clicked in a box zooms the box, not the view; keys pressed while the box has the
// focus reach the shared key handler from the box.
TEST_F(Boxes, ZoomToolAndKeysActOnTheBox) {
    gPuzzleState.boxRect[0] = win::RECT{240, 80, 520, 360};
    CSortingBoxWnd& box = Open(0);
    MovePieceToList(SortingBoxList[0], TableList, 0);
    const win::POINT o = box.ClientOrigin();
    ::MovePieceTo(SortingBoxList[0], 0, o.x + 100, o.y + 100);
    gPuzzleState.toolMode = shell::kToolZoom;
    const win::RECT c = ScreenClient(box);
    const win::POINT at{c.left + 20, c.top + 20};
    Down(at);
    Up(at);
    EXPECT_EQ(gPuzzleState.boxZoom[0], 1u);
    EXPECT_EQ(gPuzzleState.viewZoom, 0u);
    EXPECT_EQ(box.BoxZoomShift(), 1u);
    EXPECT_EQ(sounds.Count(SoundId::ZoomIn), 1);
    gPuzzleState.toolMode = shell::kToolArrow;

    Move({c.left + 30, c.top + 30});
    ASSERT_EQ(win::GetFocus(), &box);
    inputEnv.commands.clear();
    Key('3');
    EXPECT_EQ(inputEnv.commands, std::vector<uint32_t>{32783});
    EXPECT_TRUE(shell::HitIsSortingBox(shell::gHitCode));
    EXPECT_EQ(shell::HitBoxIndex(shell::gHitCode), 0u);
}

} // namespace

namespace {

// A zoomed box that runs off the right and bottom of the screen draws up to the last pixel.
TEST_F(Boxes, ZoomedBoxDrawsUpToTheScreenEdge) {
    gPuzzleState.boxRect[0] = win::RECT{437, 318, 737, 618};
    gPuzzleState.boxZoom[0] = 2;
    CSortingBoxWnd& box = Open(0);
    const win::POINT o = box.ClientOrigin();
    const win::RECT c = ScreenClient(box);
    ASSERT_NE((kScreenW - c.left) % 4, 0) << "the screen edge must cut an enlarged pixel";
    ASSERT_NE((kScreenH - c.top) % 4, 0);
    MovePieceToList(SortingBoxList[0], TableList, 1);
    // The piece covers the screen's bottom-right corner.
    ::MovePieceTo(SortingBoxList[0], 1, o.x + (kScreenW - c.left) / 4 - 20,
                  o.y + (kScreenH - c.top) / 4 - 20);
    ASSERT_EQ(box.RectInParent().left, 437);
    win::RECT all{0, 0, kScreenW, kScreenH};
    shell::GameDisplay->Fill(0x123456, &all);
    Paint(box);
    for (win::POINT p : {win::POINT{kScreenW - 1, kScreenH - 30}, win::POINT{kScreenW - 30, kScreenH - 1},
                         win::POINT{kScreenW - 1, kScreenH - 1}, win::POINT{kScreenW - 4, kScreenH - 4}})
        EXPECT_EQ(sink.At(p), PieceColour(1)) << p.x << "," << p.y;
}

} // namespace
