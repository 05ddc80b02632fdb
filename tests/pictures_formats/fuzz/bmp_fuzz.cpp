// Fuzz target: BMP files and bitmap resources.
#include <array>

#include "fuzz_target.h"
#include "pictures/BmpCodec.h"

// Feeds the same bytes to three readers in turn, so one input can raise the accepted count twice.
// It returns 0 throughout; a fault shows as a trap or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    bmp::Picture picture;
    if (bmp::DecodeFile(bytes, picture) == bmp::kOk) {
        if (picture.pixels.size() != picture.RowBytes() * size_t(picture.height)) __builtin_trap();
        ++FuzzAccepted();
    }
    if (bmp::DecodeResource(bytes, picture) == bmp::kOk) ++FuzzAccepted();
    // The loaders' path: parse, then rows straight into a destination of exactly the picture's size.
    bmp::Layout layout;
    if (bmp::ParseFile(bytes, layout) == bmp::kOk) {
        // Row length without file padding, so the buffer has no spare bytes and a sanitizer sees a
        // reader that copies padding too.
        const size_t rowBytes = size_t(layout.width) * (layout.info.bitCount / 8);
        std::vector<uint8_t> out(rowBytes * size_t(layout.height));
        bmp::ReadRows(bytes, layout, [&](int32_t y) { return out.data() + size_t(y) * rowBytes; });
        std::array<win::RGBQUAD, 256> table;
        bmp::ReadColorTable(bytes, layout, table);
    }
    return 0;
}

// The driver requires the accepted count to reach the number of seeds, so each seed should decode.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    std::array<win::RGBQUAD, 256> colors = {};
    for (int i = 0; i < 256; ++i)
        colors[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    for (int bits : {8, 24})
        for (int w : {1, 3, 5, 17}) {
            const int h = 3;
            std::vector<uint8_t> row(size_t(w * bits / 8));
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t(i * 29);
            // Every row uses the same buffer, since the callback ignores the row number.
            seeds.push_back(bmp::Encode(w, h, bits, colors.data(), [&](int32_t) { return row.data(); }));
        }
    // A resource: the same without the file header.
    const std::vector<uint8_t>& f = seeds.front();
    // Counts through DecodeResource, as it lacks the signature DecodeFile looks for.
    seeds.emplace_back(f.begin() + 14, f.end());
    return seeds;
}
