/*
 * Moves pictures between the compressed form and packed 8-bit bitmaps, meaning header, colour
 * table and rows in one block of memory. The drawing functions all go through DrawClipped, which
 * checks the target with CheckDib and places values as DecodeFrame delivers them. PictureToDib
 * builds a fresh bitmap with MakeDib and draws into it, while EncodeDib takes a bitmap back to a
 * compressed picture. ReadBmp8File loads a bitmap file and widens 1-bit and 4-bit pixels to the
 * same 8-bit layout. CheckLayout decides which packed bitmaps are accepted.
 */
#include "pictures/GPFDib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "pictures/BmpCodec.h"
#include "platform/win/byte_order.h"
#include "platform/win/native_ui.h"

namespace gpf {

namespace {

constexpr size_t kInfoSize = 40;

// Offsets and sizes worked out from a checked header, in bytes from the start of the packed
// bitmap.
struct Layout {
    int width = 0, height = 0;
    size_t stride = 0, colorCount = 0, bitsAt = 0;
};

std::optional<Layout> CheckLayout(std::span<const uint8_t> packed) {
    if (packed.size() < kInfoSize) return std::nullopt;
    const uint8_t* p = packed.data();
    // Accepts only a plain 40-byte header with 8 bits per pixel and no compression, since the
    // fixed offsets here depend on that.
    if (le::Get32(p) != kInfoSize || le::Get16(p + 14) != 8 || le::Get32(p + 16) != 0) return std::nullopt;
    Layout l;
    const int32_t width = le::GetI32(p + 4), height = le::GetI32(p + 8);
    // A negative height would mean rows stored top first. Refusing it lets the rest of the code
    // assume the bottom row comes first.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return std::nullopt;
    if (uint64_t(width) * uint64_t(height) > kMaxPixelCount) return std::nullopt;
    const uint32_t used = le::Get32(p + 32);
    if (used > 256) return std::nullopt;
    l.width = width;
    l.height = height;
    // A stored colour count of 0 means the full 256 in this header format.
    l.colorCount = used ? used : 256;
    // Rows are padded to 4 bytes: width 5 gives stride 8.
    l.stride = (size_t(width) + 3) & ~size_t(3);
    l.bitsAt = kInfoSize + 4 * l.colorCount;
    // The colour table is tested first; only then is bitsAt known to lie within the data, so the
    // second subtraction cannot wrap.
    if (packed.size() - kInfoSize < 4 * l.colorCount || packed.size() - l.bitsAt < l.stride * size_t(height))
        return std::nullopt;
    return l;
}

// Where a decoded value lands: stream index to picture (x, y), then the caller's mapping.
struct Placement {
    int pictureWidth, pictureHeight;
    int X(uint64_t i) const { return int(i % uint64_t(pictureWidth)); }
    // In a picture 4 wide and 3 high, index 0 has y = 2 and index 11 has y = 0.
    int Y(uint64_t i) const { return pictureHeight - 1 - int(i / uint64_t(pictureWidth)); }
};

// Clips against both the picture and the bitmap. If the stream runs out of escaped bytes the
// result is false, but the pixels drawn up to then stay in the bitmap.
bool DrawClipped(std::span<uint8_t> dibBytes, const View& view, int frame, win::RECT source, int dx, int dy,
                 bool transparent, bool withoutCorners) {
    if (frame < 0 || frame >= view.frameCount || !view.header.IsPicture()) return false;
    const auto dib = CheckDib(dibBytes);
    if (!dib) return false;
    const int w = view.Width(), h = view.Height();
    source.left = std::max(source.left, 0);
    source.top = std::max(source.top, 0);
    source.right = std::min(source.right, w);
    source.bottom = std::min(source.bottom, h);
    const Placement at{w, h};
    // Taken after the clamping, so dx and dy say where the clamped rectangle's top left lands:
    // with left = 10 and dx = 100, column 10 goes to 100. The 64-bit sums cannot overflow for
    // extreme positions.
    const int64_t offsetX = int64_t(dx) - source.left, offsetY = int64_t(dy) - source.top;
    // The whole frame is decoded even for a small rectangle, because each value depends on the one
    // before it.
    return DecodeFrame(view, frame, [&](uint64_t i, uint8_t value) {
        const int x = at.X(i), y = at.Y(i);
        if (x < source.left || x >= source.right || y < source.top || y >= source.bottom) return;
        if (transparent && value == kSkipValue) return;
        if (withoutCorners) {
            // Leaves out three pixels at each corner: two on the outermost row and one on the row
            // next to it.
            const bool edgeRow = y == 0 || y == h - 1, nextRow = y == 1 || y == h - 2;
            const bool cornerX = x == 0 || x == w - 1, nextX = x == 1 || x == w - 2;
            if ((edgeRow && (cornerX || nextX)) || (nextRow && cornerX)) return;
        }
        const int64_t tx = x + offsetX, ty = y + offsetY;
        if (tx < 0 || ty < 0 || tx >= dib->width || ty >= dib->height) return;
        dib->Row(int(ty))[tx] = value;
    });
}

// Larger than or equal to any picture size, so the clamping in DrawClipped reduces it to the whole
// picture.
const win::RECT kWhole{0, 0, 32767, 32767};

void ShowMemoryMessage(const char* text) {
    win::MessageBox(nullptr, text, "oops", win::MB_OK);
}

} // namespace

// The returned pointers refer to the caller's bytes and stop being valid when that memory is freed
// or moved.
std::optional<Dib> CheckDib(std::span<uint8_t> packed) {
    const auto l = CheckLayout(packed);
    if (!l) return std::nullopt;
    Dib d;
    d.width = l->width;
    d.height = l->height;
    d.stride = l->stride;
    d.colorCount = l->colorCount;
    d.colors = packed.data() + kInfoSize;
    d.bits = packed.data() + l->bitsAt;
    return d;
}

// Returns a zeroed bitmap that passes CheckLayout, or an empty vector for a bad size or lack of
// memory; callers test for empty.
std::vector<uint8_t> MakeDib(int width, int height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
        uint64_t(width) * uint64_t(height) > kMaxPixelCount)
        return {};
    const size_t stride = (size_t(width) + 3) & ~size_t(3);
    std::vector<uint8_t> out;
    try {
        // The 1024 bytes are 256 colours of 4 bytes each.
        out.assign(kInfoSize + 1024 + stride * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    uint8_t* p = out.data();
    le::Put32(p, kInfoSize);
    le::Put32(p + 4, uint32_t(width));
    le::Put32(p + 8, uint32_t(height));
    le::Put16(p + 12, 1);
    le::Put16(p + 14, 8);
    le::Put32(p + 20, uint32_t(stride * size_t(height)));
    le::Put32(p + 32, 256);
    le::Put32(p + 36, 256);
    return out;
}

bool DrawPicture(std::span<uint8_t> dib, const View& view, int frame) {
    return DrawClipped(dib, view, frame, kWhole, 0, 0, false, false);
}

bool DrawPictureRect(std::span<uint8_t> dib, const View& view, int frame, const win::RECT& source, int dx,
                     int dy) {
    return DrawClipped(dib, view, frame, source, dx, dy, false, false);
}

bool DrawPictureRectTransparent(std::span<uint8_t> dib, const View& view, const win::RECT& source, int dx,
                                int dy) {
    // There is no frame parameter, so pictures with several frames are refused rather than drawn
    // from frame 0.
    if (view.frameCount != 1) return false;
    return DrawClipped(dib, view, 0, source, dx, dy, true, false);
}

bool DrawPictureWithoutCorners(std::span<uint8_t> dib, const View& view, int frame) {
    return DrawClipped(dib, view, frame, kWhole, 0, 0, false, true);
}

// An empty result means failure. A damaged stream also gives an empty result, not a partly drawn
// bitmap.
std::vector<uint8_t> PictureToDib(const View& view, int frame, bool keepColors) {
    if (!view.header.IsPicture() || frame < 0 || frame >= view.frameCount) return {};
    std::vector<uint8_t> out = MakeDib(view.Width(), view.Height());
    if (out.empty()) {
        ShowMemoryMessage("Not enough memory for DIB");
        return {};
    }
    uint8_t* colors = out.data() + kInfoSize;
    const size_t entries = view.palette.size() / 3;
    for (size_t i = 0; i < entries && i < 256; ++i) {
        // The picture stores red, green, blue and the bitmap blue, green, red. The fourth byte
        // keeps the zero from MakeDib.
        colors[4 * i + 0] = view.palette[3 * i + 2];
        colors[4 * i + 1] = view.palette[3 * i + 1];
        colors[4 * i + 2] = view.palette[3 * i + 0];
    }
    if (!DrawPicture(out, view, frame)) return {};
    if (!keepColors) {
        // Replaces the colours with 16-bit palette indices 0 to 255 in the first 512 bytes. The
        // table keeps its full 1024 bytes, so the pixel rows do not move.
        std::memset(colors, 0, 1024);
        for (unsigned i = 0; i < 256; ++i)
            le::Put16(colors + 2 * i, uint16_t(i));
    }
    return out;
}

std::optional<std::vector<uint8_t>> EncodeDib(std::span<const uint8_t> packed, int n) {
    const auto l = CheckLayout(packed);
    if (!l || !ValidCodeWidth(n)) return std::nullopt;
    int width = l->width;
    if (width % 4 != 0) {
        win::MessageBox(nullptr, "Image width not multiple of 4 trying to fix..",
                        "Filling remainder with skip but probably wont work",
                        win::MB_OK | win::MB_ICONEXCLAMATION);
        // Width 10 becomes 12, and the two added columns keep the skip value. Widths from 32765 up
        // would round to 32768, which the next line refuses.
        width = (width + 3) & ~3;
        if (width > 32767) return std::nullopt;
    }
    try {
        // The stream order is the bitmap's own: the bottom row first.
        std::vector<uint8_t> values(size_t(width) * size_t(l->height), kSkipValue);
        // Only the real width is copied from each row, so the bitmap's padding bytes never replace
        // the skip value.
        for (int r = 0; r < l->height; ++r)
            std::memcpy(values.data() + size_t(r) * size_t(width),
                        packed.data() + l->bitsAt + size_t(r) * l->stride, size_t(l->width));
        // Always 256 entries; colours the bitmap does not define stay black.
        std::vector<uint8_t> palette(768, 0);
        for (size_t i = 0; i < l->colorCount; ++i) {
            const uint8_t* q = packed.data() + kInfoSize + 4 * i;
            palette[3 * i + 0] = q[2];
            palette[3 * i + 1] = q[1];
            palette[3 * i + 2] = q[0];
        }
        return EncodePicture(values, width, l->height, palette, n);
    } catch (const std::bad_alloc&) {
        ShowMemoryMessage("Not enough memory for GPF build buffer");
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> ReadBmp8File(const std::string& path) {
    // A path with an embedded zero character would be cut short by c_str() and could open a
    // different file, so it counts as not found.
    std::FILE* f =
        path.empty() || path.find('\0') != std::string::npos ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
        win::MessageBox(nullptr, "Couldn't open file", "file error", win::MB_OK);
        return std::nullopt;
    }
    // A bitmap of the largest accepted size with its headers; anything longer is not ours.
    constexpr size_t kMaxFile = 14 + 1024 + 1024 + (size_t(kMaxPixelCount) + 32767 * 4);
    std::vector<uint8_t> file;
    uint8_t block[65536];
    size_t got;
    bool tooLong = false;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) {
        // Tested before appending, so memory use stays bounded whatever the file's length.
        if (file.size() + got > kMaxFile) {
            tooLong = true;
            break;
        }
        file.insert(file.end(), block, block + got);
    }
    std::fclose(f);
    if (tooLong) return std::nullopt;

    bmp::FileHeader fh;
    bmp::InfoHeader ih;
    const std::span<const uint8_t> all(file);
    if (!bmp::ReadFileHeader(all, fh) || file.size() < bmp::kFileHeaderSize ||
        !bmp::ReadInfoHeader(all.subspan(bmp::kFileHeaderSize), ih))
        return std::nullopt;
    const int bits = ih.bitCount;
    if ((bits != 1 && bits != 4 && bits != 8) || ih.compression != 0 || ih.size < kInfoSize || ih.size > 1024)
        return std::nullopt;
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (ih.width <= 0 || ih.height == 0 || ih.height == INT32_MIN) return std::nullopt;
    const bool topDown = ih.height < 0;
    const int height = topDown ? -ih.height : ih.height;
    // Also applies the size limits, before the dimensions are used to compute strides and offsets.
    std::vector<uint8_t> out = MakeDib(ih.width, height);
    if (out.empty()) return std::nullopt;
    const size_t maxColors = size_t(1) << bits;
    // Keeps the colour copy within the 1024 bytes that MakeDib reserved.
    if (ih.colorsUsed > maxColors) return std::nullopt;
    const size_t colors = ih.colorsUsed ? ih.colorsUsed : maxColors;
    // Uses the header's own size, so longer header variants are skipped correctly.
    const size_t tableAt = bmp::kFileHeaderSize + ih.size;
    const size_t rowsAt = tableAt + 4 * colors;
    const size_t fileStride = size_t(bmp::RowStride(ih.width, bits));
    // Dividing counts the complete rows present and avoids a large product; a partial last row
    // does not count.
    if (file.size() < rowsAt || (file.size() - rowsAt) / fileStride < size_t(height)) return std::nullopt;
    std::memcpy(out.data() + kInfoSize, file.data() + tableAt, 4 * colors);
    // Needs no test, because a bitmap from MakeDib meets all of CheckLayout's conditions.
    const auto dib = CheckDib(out);
    for (int r = 0; r < height; ++r) {
        const uint8_t* src = file.data() + rowsAt + size_t(r) * fileStride;
        // Row takes y counted from the top, so a file stored bottom first fills the rows in
        // reverse.
        uint8_t* dst = topDown ? dib->Row(r) : dib->Row(height - 1 - r);
        for (int x = 0; x < ih.width; ++x) {
            switch (bits) {
            case 8:
                dst[x] = src[x];
                break;
            case 4:
                // The left pixel is in the high half: byte 0xA7 gives 10, then 7.
                dst[x] = uint8_t((src[x / 2] >> ((x % 2) ? 0 : 4)) & 15);
                break;
            default:
                // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
                dst[x] = uint8_t((src[x / 8] >> (7 - x % 8)) & 1);
                break;
            }
        }
    }
    return out;
}

} // namespace gpf
