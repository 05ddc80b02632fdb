// Converting a whole 1024 x 768 primary surface to 32-bit colour, as the presenter does after a
// palette change or a mode change, in each display format.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/ddraw/presenter.h"
#include "platform/ddraw/surface.h"

namespace {

// Surface, palette and output are prepared before the loop, so the time measured is that of
// ConvertToXRGB alone. If the surface cannot be created, the run is reported as an error and the
// loop is never entered.
void Convert(benchmark::State& state, ddraw::DDPIXELFORMAT format) {
    ddraw::DDSURFACEDESC d;
    d.dwFlags = ddraw::DDSD_WIDTH | ddraw::DDSD_HEIGHT | ddraw::DDSD_PIXELFORMAT;
    d.dwWidth = 1024;
    d.dwHeight = 768;
    d.ddpfPixelFormat = format;
    std::shared_ptr<ddraw::Surface> s;
    if (ddraw::Surface::Create(d, &s) != ddraw::DD_OK) {
        state.SkipWithError("no surface");
        return;
    }
    // Rows are filled over the whole pitch. As 13 is odd, any 256 successive bytes take all 256
    // values, so the 8-bit case uses every palette entry.
    for (size_t i = 0; i < size_t(s->Pitch()) * 768; ++i)
        s->Memory()[i] = uint8_t(i * 13);
    win::PALETTEENTRY pal[256];
    for (int i = 0; i < 256; ++i)
        pal[i] = win::PALETTEENTRY{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    std::vector<uint32_t> out(1024 * 768);
    for (auto _ : state) {
        ddraw::ConvertToXRGB(*s, win::RECT{0, 0, 1024, 768}, pal, out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are pixels, 786,432 for each conversion, so the rates of the five formats compare
    // directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 768);
}

} // namespace

BENCHMARK_CAPTURE(Convert, Palette8, ddraw::Format8());
BENCHMARK_CAPTURE(Convert, Rgb565, ddraw::Format565());
BENCHMARK_CAPTURE(Convert, Rgb555, ddraw::Format555());
BENCHMARK_CAPTURE(Convert, Rgb24, ddraw::Format24());
BENCHMARK_CAPTURE(Convert, Rgb32, ddraw::Format32());
