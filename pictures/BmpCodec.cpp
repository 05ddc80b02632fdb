/*
 * Checks BMP data, decodes it into rows ordered from the top, and builds the headers of new files.
 * ParseFile and ParseResource both end in Lay, which holds the header fields against the buffer's
 * size and records offsets, counts and stride in a Layout. Decode and ReadColorTable index the
 * data by those values, so they need a Layout that was returned with kOk for the same buffer.
 * EncodeHeaders returns a buffer of the full file size with its pixel area zeroed, which Encode
 * then fills.
 */
#include "pictures/BmpCodec.h"

#include <algorithm>

#include "pictures/PictureLimits.h"
#include <string> // byte_order.h uses std::string without including it

#include "platform/win/byte_order.h"

namespace bmp {
namespace {

constexpr uint16_t kSignature = 0x4D42; // "BM"

// Checks shared by files and resources once the info header is known. dataStart: where the info
// header begins; pixelOffset: 0 for "right after the colour table".
Status Lay(std::span<const uint8_t> data, size_t infoStart, size_t pixelOffset, Layout& out) {
    // infoStart must not exceed the buffer's size, or subspan is undefined. ParseFile has read the
    // 14 bytes before it by then, and ParseResource passes 0.
    if (!ReadInfoHeader(data.subspan(infoStart), out.info)) return kDamaged;
    const InfoHeader& h = out.info;
    if (h.bitCount != 8 && h.bitCount != 24) return kBadDepth;
    if (h.compression != 0) return kCompressed;
    // Core headers (12 bytes) have another layout; anything shorter than 40 is not a BMP we read.
    if (h.size < kInfoHeaderSize || h.size > data.size() - infoStart) return kDamaged;
    // INT32_MIN has no positive counterpart, so the negation below would overflow.
    if (h.height == INT32_MIN) return kDamaged;
    out.width = h.width;
    out.topDown = h.height < 0;
    out.height = h.height < 0 ? -h.height : h.height;
    if (!PictureSizeAcceptable(out.width, out.height)) return kDamaged;

    // The header's own size places the table, so longer headers work too: a size of 108 in a file
    // puts it at 14 + 108 = 122.
    out.colorTableOffset = infoStart + h.size;
    out.colorCount = 0;
    if (h.bitCount == 8) {
        // The limit is tested before the count is multiplied by 4, and it keeps ReadColorTable
        // within its 256 entries. For 24 bits the count stays 0, whatever colorsUsed says.
        if (h.colorsUsed > 256) return kDamaged;
        out.colorCount = h.colorsUsed == 0 ? 256 : h.colorsUsed;
        if (out.colorCount * 4 > data.size() - out.colorTableOffset) return kDamaged;
    }
    // For an 8-bit file with a 40-byte header and a full table this is 14 + 40 + 1024 = 1078; for
    // 24 bits it is simply the end of the info header.
    const size_t tableEnd = out.colorTableOffset + out.colorCount * 4;
    out.pixelOffset = pixelOffset == 0 ? tableEnd : pixelOffset;
    // The rows may not overlap the headers; the colour table is the file's own business.
    if (out.pixelOffset < infoStart + h.size || out.pixelOffset > data.size()) return kDamaged;
    out.stride = size_t(RowStride(out.width, h.bitCount));
    // Every row must be there, the last one's padding included: a short file is damaged.
    const size_t available = data.size() - out.pixelOffset;
    // Five pixels at 24 bits take 15 bytes in a stride of 16. Two such rows are 32 bytes, but 31
    // are accepted (16 + 15) and 30 are not.
    if (out.stride * size_t(out.height) > available) {
        // Some writers leave off the padding of the last row; accept that, but nothing shorter.
        const size_t rowBytes = size_t(out.width) * (h.bitCount / 8);
        if (out.stride * size_t(out.height - 1) + rowBytes > available) return kDamaged;
    }
    return kOk;
}

} // namespace

// The fields are read one after another in file order, and whether the span was long enough is
// asked once at the end. So out has been written to even when the result is false.
bool ReadFileHeader(std::span<const uint8_t> data, FileHeader& out) {
    le::Reader r(data);
    out.signature = r.u16();
    out.fileSize = r.u32();
    out.reserved1 = r.u16();
    out.reserved2 = r.u16();
    out.pixelOffset = r.u32();
    static_assert(kFileHeaderSize == 2 + 4 + 2 + 2 + 4);
    return r.ok();
}

bool ReadInfoHeader(std::span<const uint8_t> data, InfoHeader& out) {
    le::Reader r(data);
    out.size = r.u32();
    out.width = r.i32();
    out.height = r.i32();
    out.planes = r.u16();
    out.bitCount = r.u16();
    out.compression = r.u32();
    out.imageSize = r.u32();
    out.xPelsPerMeter = r.i32();
    out.yPelsPerMeter = r.i32();
    out.colorsUsed = r.u32();
    out.colorsImportant = r.u32();
    static_assert(kInfoHeaderSize == 4 * 3 + 2 * 2 + 4 * 6);
    return r.ok();
}

// The caller provides kFileHeaderSize bytes at out. Fields go to explicit offsets because fileSize
// lies at 2 in the file, where the struct in memory would normally have padding.
void WriteFileHeader(uint8_t* out, const FileHeader& h) {
    le::Put16(out + 0, h.signature);
    le::Put32(out + 2, h.fileSize);
    le::Put16(out + 6, h.reserved1);
    le::Put16(out + 8, h.reserved2);
    le::Put32(out + 10, h.pixelOffset);
}

void WriteInfoHeader(uint8_t* out, const InfoHeader& h) {
    le::Put32(out + 0, h.size);
    le::Put32(out + 4, uint32_t(h.width));
    le::Put32(out + 8, uint32_t(h.height));
    le::Put16(out + 12, h.planes);
    le::Put16(out + 14, h.bitCount);
    le::Put32(out + 16, h.compression);
    le::Put32(out + 20, h.imageSize);
    le::Put32(out + 24, uint32_t(h.xPelsPerMeter));
    le::Put32(out + 28, uint32_t(h.yPelsPerMeter));
    le::Put32(out + 32, h.colorsUsed);
    le::Put32(out + 36, h.colorsImportant);
}

Status ParseFile(std::span<const uint8_t> file, Layout& out) {
    out = Layout{};
    FileHeader fh;
    if (!ReadFileHeader(file, fh)) return kDamaged;
    // Depth and compression are reported before anything else is judged.
    InfoHeader probe;
    // subspan may skip the file header because ReadFileHeader has just shown that its 14 bytes are
    // there.
    if (!ReadInfoHeader(file.subspan(kFileHeaderSize), probe)) return kDamaged;
    if (probe.bitCount != 8 && probe.bitCount != 24) return kBadDepth;
    if (probe.compression != 0) return kCompressed;
    // Since this comes after the depth test, a 4-bit file with a wrong signature reports
    // kBadDepth, not kDamaged.
    if (fh.signature != kSignature) return kDamaged;
    // An offset of 0 is taken as "right after the colour table"; anything else must be sound.
    return Lay(file, kFileHeaderSize, fh.pixelOffset, out);
}

// With no file header the info header starts at 0, and the pixel offset of 0 makes Lay put the
// rows at the end of the colour table.
Status ParseResource(std::span<const uint8_t> resource, Layout& out) {
    out = Layout{};
    return Lay(resource, 0, 0, out);
}

void ReadColorTable(std::span<const uint8_t> data, const Layout& layout, std::array<win::RGBQUAD, 256>& out) {
    // Cleared first, so that entries beyond colorCount come out black instead of keeping old
    // values.
    out = {};
    for (size_t i = 0; i < layout.colorCount; ++i) {
        const uint8_t* q = data.data() + layout.colorTableOffset + 4 * i;
        out[i].rgbBlue = q[0];
        out[i].rgbGreen = q[1];
        out[i].rgbRed = q[2];
        out[i].rgbReserved = q[3];
    }
}

namespace {

Status Decode(std::span<const uint8_t> data, const Layout& layout, Picture& out) {
    out.width = layout.width;
    out.height = layout.height;
    out.bitCount = layout.info.bitCount;
    ReadColorTable(data, layout, out.colors);
    // From here on out has its new size and colours, so a kDamaged from the loop leaves a partly
    // filled picture.
    out.pixels.assign(out.RowBytes() * size_t(out.height), 0);
    const size_t rowBytes = out.RowBytes();
    const size_t available = data.size() - layout.pixelOffset;
    for (int32_t i = 0; i < layout.height; ++i) {
        // The last row may lack its padding (accepted by Lay), never its pixels.
        const size_t at = size_t(i) * layout.stride;
        if (at + rowBytes > available) return kDamaged;
        // Bottom-up data starts with the lowest row: for a height of 3, stored rows 0, 1, 2 become
        // picture rows 2, 1, 0.
        const int32_t y = layout.topDown ? i : layout.height - 1 - i;
        const uint8_t* src = data.data() + layout.pixelOffset + at;
        std::copy(src, src + rowBytes, out.pixels.begin() + ptrdiff_t(size_t(y) * rowBytes));
    }
    return kOk;
}

} // namespace

Status DecodeFile(std::span<const uint8_t> file, Picture& out) {
    Layout layout;
    Status s = ParseFile(file, layout);
    if (s != kOk) return s;
    return Decode(file, layout, out);
}

Status DecodeResource(std::span<const uint8_t> resource, Picture& out) {
    Layout layout;
    Status s = ParseResource(resource, layout);
    if (s != kOk) return s;
    return Decode(resource, layout, out);
}

// An empty result means refusal: a depth other than 8 or 24, an unacceptable size, or a file too
// large for its size field.
std::vector<uint8_t> EncodeHeaders(int32_t width, int32_t height, int bitCount, const win::RGBQUAD* colors) {
    if ((bitCount != 8 && bitCount != 24) || width <= 0 || height <= 0 ||
        !PictureSizeAcceptable(width, height))
        return {};
    const size_t stride = size_t(RowStride(width, bitCount));
    const size_t tableBytes = bitCount == 8 ? kColorTableSize : 0;
    const size_t headerBytes = kFileHeaderSize + kInfoHeaderSize + tableBytes;
    const size_t total = headerBytes + stride * size_t(height);
    // fileSize is a 32-bit field, and the cast below would cut a larger total.
    if (total > UINT32_MAX) return {};
    std::vector<uint8_t> out(total, 0);

    FileHeader fh;
    fh.signature = kSignature;
    fh.fileSize = uint32_t(total);
    fh.pixelOffset = uint32_t(headerBytes);
    WriteFileHeader(out.data(), fh);

    InfoHeader ih;
    ih.size = kInfoHeaderSize;
    ih.width = width;
    // A positive height declares bottom-up rows, the order in which Encode writes them.
    ih.height = height;
    ih.planes = 1;
    ih.bitCount = uint16_t(bitCount);
    ih.colorsUsed = bitCount == 8 ? 256 : 0;
    ih.colorsImportant = ih.colorsUsed;
    WriteInfoHeader(out.data() + kFileHeaderSize, ih);

    if (bitCount == 8) {
        uint8_t* t = out.data() + kFileHeaderSize + kInfoHeaderSize;
        // Without colors the table is all black. The reserved byte is written as 0 even if the
        // caller's entry holds something else.
        for (int i = 0; i < 256; ++i) {
            t[4 * i + 0] = colors ? colors[i].rgbBlue : 0;
            t[4 * i + 1] = colors ? colors[i].rgbGreen : 0;
            t[4 * i + 2] = colors ? colors[i].rgbRed : 0;
            t[4 * i + 3] = 0;
        }
    }
    return out;
}

} // namespace bmp
