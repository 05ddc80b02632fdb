// Cutting a 1920 x 1080 picture into about 4000 pieces, redrawing all of them into a back buffer
// at each depth, and hit-testing over all of them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "model/CutPuzzle.h"
#include "model/CutTemplate.h"
#include "model/ModelEnvironment.h"
#include "model/PieceDraw.h"
#include "model/PieceModel.h"
#include "platform/win/content_stamp.h"
#include "platform/win/crt_rand.h"

namespace {

constexpr int kW = 1920, kH = 1080, kColumns = 84, kRows = 47; // 3948 pieces

class BenchEnvironment : public ModelEnvironment {
  public:
    win::SIZE PlayAreaSize() const override { return {kW, kH}; }
    win::SIZE PictureSize() const override { return {kW, kH}; }
    bool PieceOutlinesOn() const override { return true; }
};
BenchEnvironment g_env;

void CutOnce() {
    FreePieces();
    win::SeedRandom(1234);
    auto map = BuildPieceLabelMap(kW, kH, kColumns, kRows);
    if (!map || !CutPuzzle(map->View(), kColumns, kRows)) std::abort();
}

void BM_Cut4000(benchmark::State& state) {
    SetModelEnvironment(&g_env);
    for (auto _ : state) {
        CutOnce();
        benchmark::DoNotOptimize(PieceArray->records.data());
    }
    state.counters["pieces"] = double(PieceArray->count);
    double mask = 0, edge = 0, area = 0;
    for (const PieceRecord& r : PieceArray->records)
        mask += double(r.mask.size()), edge += double(r.edgeMask.size()), area += double(r.width) * r.height;
    state.counters["maskBytes"] = mask / PieceArray->count;
    state.counters["edgeBytes"] = edge / PieceArray->count;
    state.counters["boxPixels"] = area / PieceArray->count;
}
BENCHMARK(BM_Cut4000)->Unit(benchmark::kMillisecond);

PixelImage MakePicture(int bpp) {
    PixelImage p(kW, kH, bpp, 0);
    std::mt19937 rng(9);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * bpp; ++x)
            p.Data()[size_t(y) * p.Pitch() + x] = uint8_t(x * 7 + y * 3 + (rng() & 7));
    return p;
}

// Times redraws of the whole table into a back buffer of the picture's depth; frees the pieces.
// The picture keeps its stamp, as a still picture does, or (changing) takes a new one before
// every redraw, as a running movie's does.
void TimeFullRedraws(benchmark::State& state, int bpp, const PixelImage& picture, bool changing = false) {
    PixelImage back(kW, kH, bpp, 0);
    PixelView source = picture.View();
    source.stamp = win::NewContentStamp();
    for (auto _ : state) {
        if (changing) source.stamp = win::NewContentStamp();
        win::RECT rect{0, 0, kW, kH};
        RedrawList(TableList, &rect, back.View(), &source);
        benchmark::DoNotOptimize(back.Data());
    }
    FreePieces();
}

// Redraw of every piece; range(0) bytes per pixel, range(1) 1 to scatter with random rotations,
// range(2) 1 for a picture that changes before every redraw.
void BM_RedrawAll(benchmark::State& state) {
    SetModelEnvironment(&g_env);
    const int bpp = int(state.range(0));
    CutOnce();
    PixelImage picture = MakePicture(bpp);
    BuildEdgePixels(picture.View(), nullptr, false);
    if (state.range(1)) {
        std::mt19937 rng(3);
        for (PieceRecord& r : PieceArray->records) {
            r.rotation = int(rng() % 4);
            r.x = int(rng() % (kW - 60));
            r.y = int(rng() % (kH - 60));
        }
    }
    TimeFullRedraws(state, bpp, picture, state.range(2) != 0);
}
BENCHMARK(BM_RedrawAll)->ArgsProduct({{1, 2, 3}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The redraw with every piece at one turn: range(0) bytes per pixel, range(1) the turn, range(2) 1
// to scatter the pieces (else they lie at home, turned in place).
void BM_RedrawTurn(benchmark::State& state) {
    SetModelEnvironment(&g_env);
    const int bpp = int(state.range(0));
    CutOnce();
    PixelImage picture = MakePicture(bpp);
    BuildEdgePixels(picture.View(), nullptr, false);
    std::mt19937 rng(3);
    for (PieceRecord& r : PieceArray->records) {
        r.rotation = int(state.range(1));
        const int x = int(rng() % (kW - 60)), y = int(rng() % (kH - 60));
        if (state.range(2)) r.x = x, r.y = y;
    }
    TimeFullRedraws(state, bpp, picture);
}
BENCHMARK(BM_RedrawTurn)->ArgsProduct({{1, 2, 3}, {0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// One full redraw of a scene, reported as a checksum of the back buffer so that two builds can be
// compared image for image: range(0) bytes per pixel, range(1) the scene (0 at home, 1 scattered
// with random turns, 2 scattered across the edges with every fifth piece selected, 3 as 2
// without a source picture).
void BM_RedrawImage(benchmark::State& state) {
    SetModelEnvironment(&g_env);
    const int bpp = int(state.range(0)), scene = int(state.range(1));
    CutOnce();
    PixelImage picture = MakePicture(bpp);
    BuildEdgePixels(picture.View(), nullptr, false);
    std::mt19937 rng(5);
    if (scene >= 1)
        for (PieceRecord& r : PieceArray->records) {
            r.rotation = int(rng() % 4);
            r.x = scene == 1 ? int(rng() % (kW - 60)) : int(rng() % (kW + 120)) - 60;
            r.y = scene == 1 ? int(rng() % (kH - 60)) : int(rng() % (kH + 120)) - 60;
        }
    if (scene >= 2)
        for (int32_t p = 0; p < PieceArray->count; p += 5)
            SelectGroup(TableList, p);
    PixelImage back(kW, kH, bpp, 0x5A);
    PixelView source = picture.View();
    source.stamp = win::NewContentStamp();
    // Twice: the second redraw is the one a still picture gets from then on.
    for (auto _ : state) {
        win::RECT first{0, 0, kW, kH};
        RedrawList(TableList, &first, back.View(), scene == 3 ? nullptr : &source);
        win::RECT rect{0, 0, kW, kH};
        RedrawList(TableList, &rect, back.View(), scene == 3 ? nullptr : &source);
        benchmark::DoNotOptimize(back.Data());
    }
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size_t(back.Pitch()) * kH; ++i)
        hash = (hash ^ back.Data()[i]) * 16777619u;
    char label[16];
    std::snprintf(label, sizeof label, "%08x", hash);
    state.SetLabel(label);
    FreePieces();
}
BENCHMARK(BM_RedrawImage)
    ->ArgsProduct({{1, 2, 3, 4}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A point that no piece covers walks all 3948 pieces; a random point stops at its piece.
void BM_HitTest(benchmark::State& state) {
    SetModelEnvironment(&g_env);
    CutOnce();
    std::mt19937 rng(4);
    const bool miss = state.range(0) != 0;
    for (auto _ : state) {
        const int x = miss ? kW + 5 : int(rng() % kW), y = miss ? 10 : int(rng() % kH);
        benchmark::DoNotOptimize(HitTestList(TableList, x, y));
    }
    FreePieces();
}
BENCHMARK(BM_HitTest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
