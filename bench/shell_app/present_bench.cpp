// A full-screen present at 1920 x 1080, as the game does it after a whole repaint: the back buffer
// blitted onto the display through the clipper of a screen-sized window, then the primary surface
// converted and copied into the window layer's screen. The native window's own paint is not part.
#include <benchmark/benchmark.h>

#include <memory>

#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/ddraw/display_modes.h"
#include "platform/win/window_system.h"
#include "shell/ScreenBridge.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void FullScreenPresent(benchmark::State& state) {
    const int depth = int(state.range(0));
    ddraw::ConfigureScreen(kWidth, kHeight);
    win::MemoryScreen screen(kWidth, kHeight);
    win::InitWindowSystem(&screen);
    shell::AttachDisplayToScreen(&screen);
    {
        win::Window frame;
        frame.Create("", win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, kWidth, kHeight}, nullptr);
        DDDisplay display;
        DDSurface back;
        if (!display.Create(&frame, kWidth, kHeight, depth, TRUE, TRUE) ||
            !back.CreateCompatible(display, kWidth, kHeight)) {
            state.SkipWithError("no display at this depth");
        } else {
            if (depth == 8) display.SetStandardPalette();
            uint8_t* p = back.Lock();
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < back.Pitch(); ++x)
                    p[size_t(y) * size_t(back.Pitch()) + size_t(x)] = uint8_t(x * 7 + y * 3);
            back.Unlock();
            const win::RECT whole{0, 0, kWidth, kHeight};
            shell::PresentDisplay();
            for (auto _ : state) {
                display.BlitRect(back, whole, whole);
                shell::PresentDisplay();
                benchmark::DoNotOptimize(screen.Data());
            }
            state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
        }
        display.Shutdown();
        frame.DestroyWindow();
    }
    shell::DetachDisplayFromScreen();
    win::ShutdownWindowSystem();
}

} // namespace

BENCHMARK(FullScreenPresent)->Arg(8)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
