// A headless screen with a frame window and the puzzle view as its client, the display on the
// view, and a presenter that records every frame the view hands over.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "model/CutPuzzle.h"
#include "model/CutTemplate.h"
#include "model/ModelBinding.h"
#include "model/PieceModel.h"
#include "model/SurfaceDraw.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/ddraw/display_modes.h"
#include "platform/ddraw/presenter.h"
#include "platform/ddraw/surface.h"
#include "platform/ddraw/window_clipper.h"
#include "platform/win/crt_rand.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/CQuilfenView.h"
#include "shell/PieceWindowInput.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

// Keeps the whole presented screen as 0x00RRGGBB and the rectangles handed over.
class RecordingSink : public ddraw::PresentSink {
  public:
    // Forgets the old frame and fills the new one with a value whose top byte is not zero.
    // Converted pixels have a zero top byte, so a pixel that was never presented cannot match an
    // expected one.
    void Resize(int width, int height) override {
        this->width = width;
        this->height = height;
        frame.assign(size_t(width) * size_t(height), 0xDEADBEEF);
    }
    // pixels points at the top left pixel of rect, not of the screen, and stride counts pixels,
    // not bytes. For a rect starting at (10, 5), row 6 is read from pixels + stride and stored
    // from frame[6 * width + 10]. The rect must lie within the size last given to Resize, as
    // nothing is clipped here.
    void Present(const win::RECT& rect, const uint32_t* pixels, size_t stride) override {
        rects.push_back(rect);
        for (int y = rect.top; y < rect.bottom; ++y)
            std::memcpy(&frame[size_t(y) * size_t(width) + size_t(rect.left)],
                        pixels + size_t(y - rect.top) * stride, size_t(rect.Width()) * 4);
    }
    // No range check: x and y must lie inside the current frame.
    uint32_t At(int x, int y) const { return frame[size_t(y) * size_t(width) + size_t(x)]; }

    int width = 0, height = 0;
    std::vector<uint32_t> frame;
    std::vector<win::RECT> rects;
};

// A surface's pixels as 0x00RRGGBB, through the given palette at 8 bits.
inline std::vector<uint32_t> ToXRGB(DDSurface& s, const DDSurface& paletteOwner) {
    std::vector<uint32_t> out(size_t(s.Width()) * size_t(s.Height()));
    win::PALETTEENTRY pal[256] = {};
    paletteOwner.GetPaletteEntries(pal);
    // The rows are packed without padding, so pixel (x, y) of the result is at y * Width() + x.
    ddraw::ConvertToXRGB(*s.DirectDrawSurface(), win::RECT{0, 0, s.Width(), s.Height()}, pal, out.data(),
                         size_t(s.Width()));
    return out;
}

class ViewFixture : public ::testing::Test {
  protected:
    void TearDown() override { Stop(); }

    // Builds the layers from the bottom up: screen, window system, frame, view, display,
    // presenter. Each needs the one before it or is a client of it. The fatal assertions leave
    // this function early, and Stop copes with what was built by then.
    void Start(int width, int height, int depth = 8) {
        W = width;
        H = height;
        ddraw::ConfigureScreen(ddraw::DWORD(W), ddraw::DWORD(H));
        ForgetHas565Mode();
        screen = std::make_unique<win::MemoryScreen>(W, H);
        win::InitWindowSystem(screen.get());
        win::GetHeadlessUi().messageBoxes.clear();
        // Gives the drawing layer the visible part of a window from the window system. The
        // rectangles are copied out because region ends with the call; false reports a handle that
        // is no longer a window.
        ddraw::SetVisibleRegionQuery([](win::HWND window, std::vector<win::RECT>* out) {
            if (!win::IsWindow(window)) return false;
            const win::Region region = win::GetVisibleRegion(window, true);
            out->assign(region.Rects().begin(), region.Rects().end());
            return true;
        });
        // These globals outlive a test, so each start puts them back before the view and display
        // are created.
        shell::gPlayArea = {W, H};
        shell::gPuzzleState = {};
        shell::gPuzzleState.gameState = shell::kGameNoPuzzle;
        shell::gPreferenceBlock = {};
        shell::gHitCode = shell::MakeViewHit(shell::kHitNoPiece);
        shell::DragState = {};
        shell::ScreenMode = shell::kScreenModePuzzle;
        shell::RedoDisplayMode = 1;
        shell::BlankScreenFlag = 0;
        shell::RestorePending = 0;
        InstallGameModelEnvironment();

        frame = std::make_unique<win::Window>();
        ASSERT_TRUE(frame->Create("Frame", win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, W, H}, nullptr));
        view = std::make_unique<CQuilfenView>();
        ASSERT_TRUE(view->CreateView(frame.get(), win::RECT{0, 0, W, H}));
        shell::GameDisplay = std::make_unique<DDDisplay>();
        ASSERT_TRUE(shell::GameDisplay->Create(view.get(), W, H, depth, TRUE, TRUE));
        presenter = std::make_unique<ddraw::Presenter>(sink);
        // The hook counts and then presents. It captures this, so it must not stay installed after
        // the fixture is gone; Stop removes it first.
        shell::ViewHooks hooks;
        hooks.present = [this] {
            ++presents;
            presenter->Present();
        };
        shell::SetViewHooks(hooks);
        // Handles the messages from creating the windows, so a test starts from a settled state.
        win::PumpMessages();
    }

    // Takes down in an order that keeps users ahead of what they use: hooks, pieces and surfaces,
    // view, frame, presenter, display, then the window system and its screen. The null and
    // IsWindow checks let it follow a partial Start or a test that destroyed a window itself.
    void Stop() {
        shell::SetViewHooks({});
        FreePieces();
        shell::BackBuffer.reset();
        shell::ZoomBuffer.reset();
        shell::PuzzlePicture.reset();
        if (view && view->IsWindow()) view->DestroyWindow();
        view.reset();
        if (frame && frame->IsWindow()) frame->DestroyWindow();
        frame.reset();
        presenter.reset();
        shell::GameDisplay.reset();
        // Comes after the surfaces and the display have been released, since they were made
        // through DirectDraw.
        ReleaseSharedDirectDraw();
        ddraw::SetVisibleRegionQuery(nullptr);
        if (win::WindowSystemRunning()) win::ShutdownWindowSystem();
        screen.reset();
        // Leaves a fixed screen size behind, so a later test in the process does not inherit this
        // one's.
        ddraw::ConfigureScreen(1024, 768);
    }

    // A cut puzzle of random pixels, its loose pieces scattered over the play area and every
    // `placedEvery`-th piece placed at home.
    void MakePuzzle(int depth, int pw, int ph, int columns, int rows, int placedEvery = 5) {
        using namespace shell;
        PuzzlePicture = std::make_unique<DDSurface>();
        ASSERT_TRUE(PuzzlePicture->Create(pw, ph, depth));
        if (depth == 8) PuzzlePicture->SetStandardPalette();
        // A fixed seed gives the same picture and the same scatter on each run, so a failure can
        // be repeated.
        std::mt19937 rng(7);
        uint8_t* p = PuzzlePicture->Lock();
        ASSERT_NE(p, nullptr);
        // Fills the bytes of each row that hold pixels and steps by the pitch, which can be wider.
        // Setting the lowest bit makes every byte odd, so no byte of the picture is zero.
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw * PuzzlePicture->BytesPerPixel(); ++x)
                p[size_t(y) * size_t(PuzzlePicture->Pitch()) + size_t(x)] = uint8_t(rng() | 1);
        PuzzlePicture->Unlock();

        gPuzzleState.pictureWidth = pw;
        gPuzzleState.pictureHeight = ph;
        gPuzzleState.gameState = kGamePlaying;
        // Colours are raw pixel values: a palette index at 8 bits, a 16-bit value or a 24-bit one
        // at the other depths.
        gPuzzleState.backgroundColour = depth == 8 ? 17 : depth == 16 ? 0x1234 : 0x204060;
        gPuzzleState.pieceOutlineColour = depth == 8 ? 3 : 0x0F0F;
        gPuzzleState.puzzleOutlineColour = depth == 8 ? 250 : 0x7777;
        gPuzzleState.selectionColour = depth == 8 ? 251 : 0xFFFF;
        gPuzzleState.puzzleOutlineShown = 1;

        // This generator is separate from rng and needs its own fixed seed before the cutting
        // starts.
        win::SeedRandom(5);
        auto map = BuildPieceLabelMap(pw, ph, columns, rows);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(CutPuzzle(map->View(), columns, rows), 1);
        BuildEdgePixels(*PuzzlePicture);
        for (int32_t i = 0; i < PieceArray->count; ++i) {
            PieceRecord& r = PieceArray->records[size_t(i)];
            // Positions run from -20 to W + 19: for W = 320, a remainder of 0 to 359 less 20 gives
            // -20 to 339. Some pieces therefore cross or miss the edges, which exercises clipping.
            // The remainder is taken unsigned and converted before the subtraction, so it can
            // become negative.
            r.x = int32_t(rng() % uint32_t(W + 40)) - 20;
            r.y = int32_t(rng() % uint32_t(H + 40)) - 20;
            r.rotation = 0;
        }
        // With the default of 5, pieces 0, 5, 10 and so on are placed. Zero places none; testing
        // it in the condition also prevents a loop that never advances.
        for (int32_t i = 0; placedEvery > 0 && i < PieceArray->count; i += placedEvery)
            PlaceAtHome(i);
        ComputePanLimits(win::SIZE{pw, ph}, std::nullopt);
        RedoDisplayMode = 1;
        ScreenMode = kScreenModePuzzle;
    }

    // Changes both the position and the list of the piece. Position alone would not do, because
    // the loose pieces are drawn from TableList. The home position depends on the pan offsets at
    // the time of the call.
    static void PlaceAtHome(int32_t piece) {
        win::POINT home{};
        GetHomePosition(piece, &home, shell::gPuzzleState.panOffsetX, shell::gPuzzleState.panOffsetY);
        PieceRecord& r = PieceArray->records[size_t(piece)];
        r.x = home.x;
        r.y = home.y;
        MovePieceToList(SolvedList, TableList, piece);
    }

    // Paints everything now.
    void PaintAll() {
        // Marks the whole view for painting without erasing; the pump then delivers the paint
        // before this returns.
        view->Invalidate(FALSE);
        win::PumpMessages();
    }

    // The play area as the model draws it by itself over the view's background.
    std::unique_ptr<DDSurface> ModelDrawing() {
        using namespace shell;
        auto ref = std::make_unique<DDSurface>();
        EXPECT_TRUE(ref->CreateCompatible(*BackBuffer, BackBuffer->Width(), BackBuffer->Height()));
        // An 8-bit surface holds indices, so it needs the back buffer's palette for its pixels to
        // mean the same colours.
        if (ref->Depth() == 8) ref->CopyPaletteFrom(*BackBuffer, FALSE);
        ref->Fill(0, nullptr);
        win::RECT r{0, 0, W, H};
        // Fill receives its own copy, so r still covers the play area for the drawing calls below.
        win::RECT fill = r;
        ref->Fill(gPuzzleState.backgroundColour, &fill);
        const win::POINT f = PictureFrameOrigin();
        // The corners are inclusive, hence the -1: a picture 100 wide at x = 10 ends at 109.
        ref->FrameRect(f.x, f.y, f.x + gPuzzleState.pictureWidth - 1, f.y + gPuzzleState.pictureHeight - 1,
                       gPuzzleState.puzzleOutlineColour);
        // The outline colour is a global that the drawing calls read: first the puzzle's colour
        // for the outlines, then the pieces' colour for the loose pieces. It is left at the second
        // value.
        PieceOutlinePixel = gPuzzleState.puzzleOutlineColour;
        DrawAllOutlines(r, *ref, gPuzzleState.panOffsetX, gPuzzleState.panOffsetY);
        PieceOutlinePixel = gPuzzleState.pieceOutlineColour;
        RedrawList(TableList, &r, *ref, PuzzlePicture.get());
        return ref;
    }

    // Compares the play-area part of two surfaces of one format byte for byte.
    static ::testing::AssertionResult SamePixels(DDSurface& a, DDSurface& b, int w, int h) {
        const uint8_t* pa = a.Lock();
        const uint8_t* pb = b.Lock();
        int bad = -1;
        // Compares pixel bytes and skips the rest of the pitch, which need not match. The search
        // stops at the first differing row, and both surfaces are unlocked before either result is
        // returned.
        for (int y = 0; y < h && bad < 0; ++y)
            if (std::memcmp(pa + size_t(y) * size_t(a.Pitch()), pb + size_t(y) * size_t(b.Pitch()),
                            size_t(w) * size_t(a.BytesPerPixel())) != 0)
                bad = y;
        a.Unlock();
        b.Unlock();
        if (bad < 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "rows differ from row " << bad;
    }

    // A pixel of the back buffer as PieceColourAt reads pictures: an index, a 16-bit value or
    // blue, green and red bytes from the lowest up.
    static uint32_t BackBufferPixel(int x, int y) {
        DDSurface& b = *shell::BackBuffer;
        const uint8_t* p = b.Lock() + size_t(y) * size_t(b.Pitch()) + size_t(x) * size_t(b.BytesPerPixel());
        uint32_t v = 0;
        // The lowest byte comes first: bytes 0x33, 0x22, 0x11 at 24 bits give 0x112233.
        for (int i = 0; i < b.BytesPerPixel(); ++i)
            v |= uint32_t(p[i]) << (8 * i);
        b.Unlock();
        return v;
    }

    // The presented screen shows the back buffer enlarged by 2^z.
    ::testing::AssertionResult ScreenShowsBackBuffer(uint32_t z) {
        // Converted once, with the display's palette, so the comparison below is between true
        // colours even at 8 bits.
        const std::vector<uint32_t> back = ToXRGB(*shell::BackBuffer, *shell::GameDisplay);
        const int bw = shell::BackBuffer->Width();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (sink.At(x, y) != back[size_t(y >> z) * size_t(bw) + size_t(x >> z)])
                    return ::testing::AssertionFailure()
                           << "screen (" << x << ", " << y << ") = " << std::hex << sink.At(x, y)
                           << ", back buffer " << back[size_t(y >> z) * size_t(bw) + size_t(x >> z)];
        return ::testing::AssertionSuccess();
    }

    int W = 0, H = 0;
    std::unique_ptr<win::MemoryScreen> screen;
    std::unique_ptr<win::Window> frame;
    std::unique_ptr<CQuilfenView> view;
    // Declared before the presenter, which writes into it, so it is destroyed after it.
    RecordingSink sink;
    std::unique_ptr<ddraw::Presenter> presenter;
    // Counts calls of the present hook since construction, not rectangles; one call can hand over
    // several, which sink.rects records.
    int presents = 0;
};
