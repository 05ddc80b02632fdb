// Depth-conversion and same-depth blits of a full-screen picture.
#include <benchmark/benchmark.h>

#include "pictures/DDSurface.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Fills the visible pixels with pseudo-random bytes from a fixed start value, so the contents
// repeat from run to run. A surface that cannot be locked is left as it was.
void Noise(DDSurface& s) {
    uint8_t* p = s.Lock();
    if (!p) return;
    uint32_t state = 12345;
    // The row length in pixels is kept apart from the pitch, so padding at the end of a row is not
    // written.
    const size_t row = size_t(s.Width()) * size_t(s.BytesPerPixel());
    for (int y = 0; y < s.Height(); ++y)
        for (size_t i = 0; i < row; ++i) {
            // A linear congruential step that relies on 32-bit wrap-around. The byte is taken from
            // bits 16 to 23 because the low bits of such a generator repeat after short periods.
            state = state * 214013 + 2531011;
            p[size_t(y) * size_t(s.Pitch()) + i] = uint8_t(state >> 16);
        }
    s.Unlock();
}

void BlitBetween(benchmark::State& state, int sourceDepth, int destinationDepth) {
    DDSurface src, dst;
    if (!src.Create(kWidth, kHeight, sourceDepth) || !dst.Create(kWidth, kHeight, destinationDepth)) {
        state.SkipWithError("surfaces cannot be made");
        return;
    }
    // An 8-bit source needs its palette before the loop, since its pixels are indices that gain a
    // colour through it.
    if (src.Depth() == 8) src.SetStandardPalette();
    Noise(src);
    for (auto _ : state) {
        dst.Blit(src, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    // Bytes are counted at the destination's pixel size: a blit from 8 to 24 bits counts 1920 *
    // 1080 * 3 = 6220800 per pass, though the source holds a third of that.
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * dst.BytesPerPixel());
}

void BM_Blit8To16(benchmark::State& s) {
    BlitBetween(s, 8, 16);
}
void BM_Blit8To24(benchmark::State& s) {
    BlitBetween(s, 8, 24);
}
void BM_Blit24To16(benchmark::State& s) {
    BlitBetween(s, 24, 16);
}
void BM_Blit16To24(benchmark::State& s) {
    BlitBetween(s, 16, 24);
}
void BM_BlitSame8(benchmark::State& s) {
    BlitBetween(s, 8, 8);
}
void BM_BlitSame16(benchmark::State& s) {
    BlitBetween(s, 16, 16);
}
void BM_BlitSame24(benchmark::State& s) {
    BlitBetween(s, 24, 24);
}

BENCHMARK(BM_Blit8To16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blit8To24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blit24To16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blit16To24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitSame8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitSame16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitSame24)->Unit(benchmark::kMillisecond);

} // namespace
