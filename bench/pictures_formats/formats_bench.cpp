// Drawing TQX frames (the start-up screen's animation runs at 15 frames a second), decoding JPEGs
// and reading BMPs.
#include <benchmark/benchmark.h>

#include <vector>

#include "pictures/BmpCodec.h"
#include "pictures/DDSurface.h"
#include "pictures/JpegCodec.h"
#include "pictures/TQXImage.h"
#include "tests/pictures_formats/jpeg_encode.h"
#include "tests/pictures_formats/tqx_builder.h"

namespace {

// A picture-like frame: mostly copy runs with some fills and transparent stretches.
std::vector<uint8_t> PictureFile(int w, int h) {
    std::vector<TQXCell> cells;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The frame is laid out in blocks of 24 x 16 pixels along diagonals of five bands: one
            // is skipped, one filled and three copied. At x = 30, y = 20 the band is 1 + 1 = 2, a
            // copy cell of value 30 * 3 + 20 = 110; larger values wrap at 256.
            const int band = (x / 24 + y / 16) % 5;
            cells.push_back(band == 0   ? TQXCell{kTQXSkip, 0}
                            : band == 1 ? TQXCell{kTQXFill, uint8_t(y)}
                                        : TQXCell{kTQXCopy, uint8_t(x * 3 + y)});
        }
    return tqxtest::Assemble(uint16_t(w), uint16_t(h), {}, {tqxtest::Encode(w, h, cells)});
}

void TQXDraw(benchmark::State& state, int depth) {
    const int w = 328, h = 372; // the About picture's size
    const std::vector<uint8_t> file = PictureFile(w, h);
    TQXImage image;
    image.LoadMemory(file, false);
    DDSurface s;
    s.Create(w, h, depth);
    image.Draw(s, 0, 0, 0); // converts once for deep surfaces
    for (auto _ : state) {
        image.Draw(s, 0, 0, 0);
        // Makes the compiler treat the surface's memory as read here, so the drawing cannot be
        // dropped as unused work.
        benchmark::ClobberMemory();
    }
    // Items are pixels of the whole frame, 328 * 372 = 122016 per draw, with the transparent ones
    // counted too.
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK_CAPTURE(TQXDraw, 8bit, 8);
BENCHMARK_CAPTURE(TQXDraw, 16bit, 16);
BENCHMARK_CAPTURE(TQXDraw, 24bit, 24);

void TQXDrawClipped(benchmark::State& state) {
    const std::vector<uint8_t> file = PictureFile(328, 372);
    TQXImage image;
    image.LoadMemory(file, false);
    DDSurface s;
    s.Create(200, 200, 8);
    for (auto _ : state) {
        // With a negative origin the 328 x 372 frame overhangs the 200 x 200 surface on all four
        // sides, so every edge has to be clipped.
        image.Draw(s, 0, -60, -80);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TQXDrawClipped);

void JpegDecode(benchmark::State& state, jpeg::Form form, int bpp) {
    const int w = 640, h = 480;
    const std::vector<uint8_t> file = jpegtest::Encode(w, h, 3, jpegtest::Gradient(w, h), 85);
    // Rows are packed without padding, matching the w * bpp stride given to Decode: 921600 bytes
    // for 24-bit output and 307200 for 8-bit.
    std::vector<uint8_t> pixels(size_t(w * h * bpp));
    for (auto _ : state) {
        // A new decoder for each pass puts its set-up and the header parsing inside the measured
        // time.
        jpeg::Decoder d;
        d.ReadHeader(file);
        benchmark::DoNotOptimize(d.Decode(form, pixels.data(), w * bpp));
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK_CAPTURE(JpegDecode, 24bit, jpeg::Form::Bgr24, 3);
BENCHMARK_CAPTURE(JpegDecode, 8bit_two_pass, jpeg::Form::Indexed8, 1);

void BmpDecode(benchmark::State& state) {
    const int w = 1024, h = 768;
    std::vector<uint8_t> row(size_t(w * 3), 0x5A);
    // The callback ignores the row number and hands out the same 3072 bytes for every row.
    const std::vector<uint8_t> file = bmp::Encode(w, h, 24, nullptr, [&](int32_t) { return row.data(); });
    bmp::Picture picture;
    for (auto _ : state)
        benchmark::DoNotOptimize(bmp::DecodeFile(file, picture));
    // Throughput is counted in bytes of the encoded file, not of decoded pixels.
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BmpDecode);

} // namespace
