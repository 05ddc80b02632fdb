// GPF encoding and decoding of a 640 x 480 picture-like 8-bit image at the usual code widths.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "pictures/GPFCodec.h"

namespace {

std::vector<uint8_t> Picture() {
    // The fixed seed gives the same picture in every run, so encode and decode figures at
    // different code widths are comparable.
    std::mt19937 rng(1);
    std::vector<uint8_t> v(640 * 480);
    uint8_t current = 40;
    for (uint8_t& p : v) {
        // About one pixel in six moves the value by -3 to 3, which leaves runs of equal pixels
        // with small steps between them. The cast wraps: 1 - 3 becomes 254.
        if (rng() % 6 == 0) current = uint8_t(current + int(rng() % 7) - 3);
        p = current;
    }
    return v;
}

void BM_Encode(benchmark::State& state) {
    const std::vector<uint8_t> values = Picture();
    const std::vector<uint8_t> palette(768, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(gpf::EncodePicture(values, 640, 480, palette, int(state.range(0))));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}
BENCHMARK(BM_Encode)->Arg(2)->Arg(4)->Arg(8);

void BM_Decode(benchmark::State& state) {
    const std::vector<uint8_t> values = Picture();
    // Encoding and parsing happen once, ahead of the timed loop, which measures DecodeToBuffer
    // alone.
    const auto data = gpf::EncodePicture(values, 640, 480, std::vector<uint8_t>(768, 1), int(state.range(0)));
    const auto view = gpf::Parse(*data, false);
    std::vector<uint8_t> out(values.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(gpf::DecodeToBuffer(*view, 0, out.data(), out.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(values.size()));
    // Encoded size over raw size, so a figure below 1 means the picture shrank.
    state.counters["ratio"] = double(data->size()) / double(values.size());
}
BENCHMARK(BM_Decode)->Arg(2)->Arg(4)->Arg(8);

} // namespace
