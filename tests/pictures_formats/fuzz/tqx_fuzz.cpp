// Fuzz target: TQX pictures, drawn at the surface's edges and converted to every deep form.
#include "../tqx_builder.h"
#include "fuzz_target.h"
#include "pictures/TQXImage.h"

namespace {

// Draws every frame (up to 8) into a w x h buffer of b bytes per pixel at places across all edges.
void DrawAll(const TQXImage& image, int b) {
    const int w = 40, h = 30;
    std::vector<uint8_t> pixels(size_t(w * h * b));
    const int places[][2] = {{0, 0}, {-7, -5}, {w - 3, h - 2}, {-1000, 5}, {5, 40000}, {w / 2, -h}};
    for (int f = 0; f < image.FrameCount() && f < 8; ++f)
        for (const auto& p : places)
            image.BlitFrame(pixels.data(), f, p[0], p[1], w * b, w, h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TQXImage image;
    if (image.LoadMemory(std::span<const uint8_t>(data, size), size % 2 == 0) != 1) return 0;
    ++FuzzAccepted();
    DrawAll(image, 1);
    for (int f = 0; f < image.FrameCount() && f < 8; ++f) {
        const uint16_t fh = image.FrameHeight(f);
        for (int r = 0; r < fh && r < 64; ++r) {
            const std::span<const uint8_t> row = image.GetRow(f, r);
            std::vector<uint8_t> out(image.FrameWidth(f) + 1u);
            TQXRowDecoder(out.data(), row.data(), uint16_t(std::min<size_t>(row.size(), 0xFFFF)),
                          int(out.size()));
        }
    }
    const int code = 1 + int(size % 4);
    if (image.ConvertToPixelFormat(code)) DrawAll(image, TQXBytesPerPixel(code));
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (int w : {1, 6, 20, 300}) {
        const int h = 4;
        std::vector<TQXCell> cells;
        for (int i = 0; i < w * h; ++i)
            cells.push_back(TQXCell{uint8_t((i / 5 + i / 17) & 3), uint8_t(i * 7)});
        std::vector<uint8_t> frame = tqxtest::Encode(w, h, cells);
        seeds.push_back(tqxtest::Assemble(uint16_t(w), h, {}, {frame}));
        seeds.push_back(tqxtest::Assemble(uint16_t(w), h, {}, {frame, frame, frame}));
    }
    return seeds;
}
