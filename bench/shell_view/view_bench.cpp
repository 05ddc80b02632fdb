// The view's paint path at 1920 x 1080 over a puzzle of about 4000 pieces, through real windows of
// the layer, the display and a presenter into a screen-sized frame:
// - a drag step: an injected mouse move reaches the view (play-area point and hit test), the
//   dragged group moves a few pixels, the rectangles it left and entered are invalidated, and the
//   paint redraws them into the back buffer, copies them onto the display and presents them;
// - a whole-screen present: the back buffer copied onto the display and handed to the screen;
// - a whole repaint of the table for comparison.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "model/CutPuzzle.h"
#include "model/CutTemplate.h"
#include "model/ModelBinding.h"
#include "model/PieceModel.h"
#include "model/SurfaceDraw.h"
#include "pictures/DDDisplay.h"
#include "platform/ddraw/display_modes.h"
#include "platform/ddraw/presenter.h"
#include "platform/ddraw/window_clipper.h"
#include "platform/win/crt_rand.h"
#include "platform/win/window_system.h"
#include "shell/CQuilfenView.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace {

constexpr int kW = 1920, kH = 1080, kColumns = 84, kRows = 47; // 3948 pieces

// Copies what is presented into a screen-sized frame, as the screen bridge does.
class FrameSink : public ddraw::PresentSink {
  public:
    void Resize(int width, int height) override {
        width_ = width;
        frame_.assign(size_t(width) * size_t(height), 0);
    }
    void Present(const win::RECT& rect, const uint32_t* pixels, size_t stride) override {
        for (int y = rect.top; y < rect.bottom; ++y)
            std::memcpy(&frame_[size_t(y) * size_t(width_) + size_t(rect.left)],
                        pixels + size_t(y - rect.top) * stride, size_t(rect.Width()) * 4);
    }

  private:
    int width_ = 0;
    std::vector<uint32_t> frame_;
};

struct Scene {
    explicit Scene(int depth) {
        using namespace shell;
        ddraw::ConfigureScreen(kW, kH);
        screen = std::make_unique<win::MemoryScreen>(kW, kH);
        win::InitWindowSystem(screen.get());
        ddraw::SetVisibleRegionQuery([](win::HWND window, std::vector<win::RECT>* out) {
            if (!win::IsWindow(window)) return false;
            const win::Region region = win::GetVisibleRegion(window, true);
            out->assign(region.Rects().begin(), region.Rects().end());
            return true;
        });
        gPlayArea = {kW, kH};
        gPuzzleState = {};
        gPreferenceBlock = {};
        InstallGameModelEnvironment();
        frame.Create("Frame", win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, kW, kH}, nullptr);
        view = std::make_unique<CQuilfenView>();
        view->CreateView(&frame, win::RECT{0, 0, kW, kH});
        GameDisplay = std::make_unique<DDDisplay>();
        GameDisplay->Create(view.get(), kW, kH, depth, TRUE, TRUE);
        presenter = std::make_unique<ddraw::Presenter>(sink);
        ViewHooks hooks;
        hooks.present = [this] { presenter->Present(); };
        SetViewHooks(hooks);

        PuzzlePicture = std::make_unique<DDSurface>();
        PuzzlePicture->Create(kW, kH, depth);
        if (depth == 8) PuzzlePicture->SetStandardPalette();
        std::mt19937 rng(9);
        uint8_t* p = PuzzlePicture->Lock();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW * PuzzlePicture->BytesPerPixel(); ++x)
                p[size_t(y) * size_t(PuzzlePicture->Pitch()) + size_t(x)] =
                    uint8_t(x * 7 + y * 3 + (rng() & 7));
        PuzzlePicture->Unlock();
        gPuzzleState.pictureWidth = kW;
        gPuzzleState.pictureHeight = kH;
        gPuzzleState.gameState = kGamePlaying;
        gPuzzleState.puzzleOutlineShown = 1;
        win::SeedRandom(1234);
        auto map = BuildPieceLabelMap(kW, kH, kColumns, kRows);
        if (!map || !CutPuzzle(map->View(), kColumns, kRows)) std::abort();
        BuildEdgePixels(*PuzzlePicture);
        for (PieceRecord& r : PieceArray->records) {
            r.x = int32_t(rng() % (kW - 40));
            r.y = int32_t(rng() % (kH - 40));
        }
        ComputePanLimits(win::SIZE{kW, kH}, std::nullopt);
        ScreenMode = kScreenModePuzzle;
        RedoDisplayMode = 1;
        view->Invalidate(FALSE);
        win::PumpMessages();
    }
    ~Scene() {
        using namespace shell;
        SetViewHooks({});
        FreePieces();
        BackBuffer.reset();
        ZoomBuffer.reset();
        PuzzlePicture.reset();
        view->DestroyWindow();
        view.reset();
        frame.DestroyWindow();
        presenter.reset();
        GameDisplay.reset();
        ReleaseSharedDirectDraw();
        ddraw::SetVisibleRegionQuery(nullptr);
        win::ShutdownWindowSystem();
    }

    std::unique_ptr<win::MemoryScreen> screen;
    win::Window frame;
    std::unique_ptr<CQuilfenView> view;
    FrameSink sink;
    std::unique_ptr<ddraw::Presenter> presenter;
};

void BM_DragStep(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    // The dragged group: the topmost piece, moved back and forth across the middle of the table.
    const int32_t piece = int32_t(TableList->head->first->piece);
    PieceRecord& r = PieceArray->records[size_t(piece)];
    r.x = kW / 2;
    r.y = kH / 2;
    int step = 3, travelled = 0;
    for (auto _ : state) {
        win::POINT cursor{r.x + 10, r.y + 10};
        win::InjectMouseMove(cursor);
        win::PumpMessages(); // the view's mouse move: play-area point, hit test, input handler
        const win::RECT before{r.x, r.y, r.x + r.width, r.y + r.height};
        r.x += step;
        r.y += step;
        win::RECT dirty = before;
        dirty.right += step > 0 ? step : 0;
        dirty.bottom += step > 0 ? step : 0;
        dirty.left += step < 0 ? step : 0;
        dirty.top += step < 0 ? step : 0;
        scene.view->InvalidatePlayAreaRect(dirty);
        win::PumpMessages(); // the paint, the copy to the display and the present
        if (++travelled == 100) {
            travelled = 0;
            step = -step;
        }
    }
    state.counters["pieces"] = double(PieceArray->count);
}
BENCHMARK(BM_DragStep)->Arg(8)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);

void BM_FullScreenPresent(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    DDDisplay& display = *shell::GameDisplay;
    const win::RECT whole{0, 0, kW, kH};
    for (auto _ : state) {
        display.BlitRect(*shell::BackBuffer, whole, whole);
        scene.presenter->Present();
    }
}
BENCHMARK(BM_FullScreenPresent)->Arg(8)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);

// The copy onto the display alone, without the hand-over to the screen.
void BM_FullScreenCopyToDisplay(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    const win::RECT whole{0, 0, kW, kH};
    for (auto _ : state)
        shell::GameDisplay->BlitRect(*shell::BackBuffer, whole, whole);
}
BENCHMARK(BM_FullScreenCopyToDisplay)->Arg(8)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);

void BM_FullRepaint(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    for (auto _ : state) {
        scene.view->Invalidate(FALSE);
        win::PumpMessages();
    }
}
BENCHMARK(BM_FullRepaint)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
