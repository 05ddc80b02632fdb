// BMP files and bitmap resources of 8 and 24 bits per pixel, on plain byte buffers. The DDSurface
// loaders and the picture tools sit on top of these.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/win/types.h"

namespace bmp {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kColorTableSize = 1024; // 256 entries of blue, green, red, reserved

// Result codes; the non-zero ones are the surface loaders' error codes.
enum Status : int32_t {
    kOk = 0,
    kBadDepth = 1,   // bits per pixel neither 8 nor 24
    kCompressed = 3, // compression not 0
    kDamaged = 5,    // headers or data that do not hold together
};

struct FileHeader {
    uint16_t signature = 0; // "BM" = 0x4D42
    uint32_t fileSize = 0;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint32_t pixelOffset = 0;
};

struct InfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0; // positive: rows stored bottom-up; negative: top-down
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
};

// Field-by-field readers and writers (false when the span is too short).
bool ReadFileHeader(std::span<const uint8_t> data, FileHeader& out);
bool ReadInfoHeader(std::span<const uint8_t> data, InfoHeader& out);
void WriteFileHeader(uint8_t* out, const FileHeader& h);
void WriteInfoHeader(uint8_t* out, const InfoHeader& h);

// Bytes of one stored row: width x bits per pixel / 8 rounded up to a multiple of 4.
constexpr int64_t RowStride(int64_t width, int bitCount) {
    return ((width * bitCount / 8) + 3) & ~int64_t(3);
}

// A decoded picture: rows top row first, width x bytes per pixel bytes each, no padding.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int bitCount = 0;                          // 8 or 24
    std::array<win::RGBQUAD, 256> colors = {}; // 8 bits: the colour table, missing entries black
    std::vector<uint8_t> pixels;
    size_t RowBytes() const { return size_t(width) * size_t(bitCount / 8); }
};

// Headers checked and positions worked out, nothing decoded yet: what a loader needs before it
// makes its surface.
struct Layout {
    InfoHeader info;
    int32_t width = 0;
    int32_t height = 0; // always positive
    bool topDown = false;
    size_t colorTableOffset = 0;
    size_t colorCount = 0; // entries the file holds, at most 256
    size_t pixelOffset = 0;
    size_t stride = 0;
};

// A BMP file: the 14-byte file header, the info header, the colour table where the info header's
// size puts it (as many entries as the colours-used count says, 256 when it is 0), and the rows at
// the file header's pixel offset. Depth is checked first (kBadDepth), then compression.
Status ParseFile(std::span<const uint8_t> file, Layout& out);
// A bitmap resource: the same without the file header; the rows follow the colour table.
Status ParseResource(std::span<const uint8_t> resource, Layout& out);

// Copies the colour table and the rows of a parsed buffer. rowOut(y) gives the destination of
// picture row y (0 = top), which takes width x bytes-per-pixel bytes.
template <class RowOut> void ReadRows(std::span<const uint8_t> data, const Layout& layout, RowOut rowOut);
void ReadColorTable(std::span<const uint8_t> data, const Layout& layout, std::array<win::RGBQUAD, 256>& out);

// Whole decodes into a Picture.
Status DecodeFile(std::span<const uint8_t> file, Picture& out);
Status DecodeResource(std::span<const uint8_t> resource, Picture& out);

// A whole BMP file, headers as the game writes them: file size 54 (+1024 for 8 bits) + stride x
// height, pixel offset 54 or 1078, info size 40, one plane, no compression, image size and
// resolution 0, colours used and important 256 for 8 bits, else 0; rows bottom-up, padding zero.
// rowIn(y) gives picture row y (0 = top). colors: 256 entries for 8 bits, ignored for 24.
template <class RowIn>
std::vector<uint8_t> Encode(int32_t width, int32_t height, int bitCount, const win::RGBQUAD* colors,
                            RowIn rowIn);

// ---- Template definitions.

template <class RowOut> void ReadRows(std::span<const uint8_t> data, const Layout& layout, RowOut rowOut) {
    const size_t rowBytes = size_t(layout.width) * size_t(layout.info.bitCount / 8);
    for (int32_t i = 0; i < layout.height; ++i) {
        const uint8_t* src = data.data() + layout.pixelOffset + size_t(i) * layout.stride;
        const int32_t y = layout.topDown ? i : layout.height - 1 - i;
        uint8_t* dst = rowOut(y);
        for (size_t b = 0; b < rowBytes; ++b)
            dst[b] = src[b];
    }
}

std::vector<uint8_t> EncodeHeaders(int32_t width, int32_t height, int bitCount, const win::RGBQUAD* colors);

template <class RowIn>
std::vector<uint8_t> Encode(int32_t width, int32_t height, int bitCount, const win::RGBQUAD* colors,
                            RowIn rowIn) {
    std::vector<uint8_t> out = EncodeHeaders(width, height, bitCount, colors);
    if (out.empty()) return out;
    const size_t stride = size_t(RowStride(width, bitCount));
    const size_t rowBytes = size_t(width) * size_t(bitCount / 8);
    size_t pos = out.size() - stride * size_t(height);
    for (int32_t y = height - 1; y >= 0; --y, pos += stride) {
        const uint8_t* src = rowIn(y);
        for (size_t b = 0; b < rowBytes; ++b)
            out[pos + b] = src[b];
    }
    return out;
}

} // namespace bmp
