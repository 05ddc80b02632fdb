// Fuzz target: GPF streams, single and with frames, decoded and drawn at the edges of a small bitmap.
#include "../gpf_builder.h"
#include "fuzz_target.h"
#include "pictures/GPFDib.h"
#include "pictures/GPFImage.h"

// Each input is parsed both as a single picture and as frames; what parses is decoded and drawn,
// and the raw bytes are then loaded as an image whatever the parser said. Decode results are
// ignored, since a parsed stream may still run out of escapes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    for (bool frames : {false, true}) {
        const auto view = gpf::Parse(input, frames);
        if (!view) continue;
        ++FuzzAccepted();
        std::vector<uint8_t> out;
        // The cap bounds the work per input, as the stream sets the frame count.
        for (int f = 0; f < view->frameCount && f < 4; ++f)
            gpf::DecodeToBuffer(*view, f, out);
        if (!view->header.IsPicture()) continue;
        std::vector<uint8_t> dib = gpf::MakeDib(9, 7);
        const win::RECT rects[] = {{0, 0, 32767, 32767}, {-3, -3, 4, 4}, {2, 1, 5, 3}};
        // At {7, 6} only two columns and one row of the 9 x 7 bitmap remain; -40000 does not fit
        // 16 bits.
        const int places[][2] = {{0, 0}, {-5, 3}, {7, 6}, {-40000, 2}};
        for (const win::RECT& r : rects)
            for (const auto& p : places) {
                gpf::DrawPictureRect(dib, *view, 0, r, p[0], p[1]);
                gpf::DrawPictureRectTransparent(dib, *view, r, p[0], p[1]);
            }
        gpf::DrawPictureWithoutCorners(dib, *view, view->frameCount - 1);
        // The parity of the size picks the flag, so an input replays identically.
        if (view->pixelCount <= 4096) gpf::PictureToDib(*view, 0, size % 2 == 0);
    }
    GPFImage image;
    image.LoadMemory(std::vector<uint8_t>(data, data + size));
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<uint8_t> palette(30, 7);
    // Widths must be ones the encoder accepts, because its result is dereferenced unchecked; 5
    // would give none.
    for (int n : {0, 1, 3, 4, 8}) {
        const auto values = gpftest::RandomValues(12 * 5, uint32_t(n), true);
        seeds.push_back(*gpf::EncodePicture(values, 12, 5, palette, n));
        seeds.push_back(*gpf::EncodeBytes(gpftest::RandomValues(50, 3, false), n));
    }
    // Two 4 x 3 frames with two-bit codes and four palette entries seed the frames pass.
    seeds.push_back(gpftest::FramesBytes(
        {gpftest::RandomValues(12, 1, true), gpftest::RandomValues(12, 2, true)}, 4, 3, 2, 4));
    return seeds;
}
