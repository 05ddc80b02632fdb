/*
 * Checks, draws and re-codes pictures stored as frames of run-length coded rows, and encodes
 * single frames of one-byte pixels. Loading passes the bytes to CheckPicture, which tests the
 * header, the offset tables and every run before data_ and frames_ are set; StoredRow, drawing and
 * conversion rely on that and do not repeat it. NextRun is the one reader of runs, shared by the
 * checker, the row decoders and the converter. data_ points into owned_ or into borrowed memory
 * that must outlive its use here. Rows are stored bottom first, which BlitFrame and GetRow turn
 * round.
 */
#include "pictures/TQXImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <string> // byte_order.h uses std::string without including it

#include "platform/win/byte_order.h"
#include "platform/win/resources.h"

namespace {

// A file's declared length is believed only up to this (the built-in pictures are well below 1 MB).
constexpr uint64_t kMaxTQXBytes = uint64_t(256) << 20;

// One decoded run. Both pointers lead into the row's bytes, nothing is copied; values - header is
// the size of the run's header, which the converter uses.
struct Run {
    uint8_t type = 0;
    int length = 0;
    const uint8_t* header = nullptr;
    const uint8_t* values = nullptr;
};

// Reads one run of b-byte values; false when the row's bytes end inside it.
inline bool NextRun(const uint8_t*& p, const uint8_t* end, size_t b, Run& run) {
    if (p >= end) return false;
    run.header = p;
    const uint8_t h = *p++;
    // The low two bits are the type. Bit 2 puts the length in the next byte; otherwise bit 3 makes
    // the top four bits the high part of a 12-bit length; otherwise the top four bits are the
    // whole length, 0 to 15.
    run.type = h & 3;
    if (h & 4) {
        if (p >= end) return false;
        run.length = *p++;
    } else if (h & 8) {
        if (p >= end) return false;
        // For the bytes 0x18 | type and 0x2C this gives 1 * 256 + 44 = 300. The largest length is
        // 4095.
        run.length = ((h >> 4) << 8) | *p++;
    } else {
        run.length = h >> 4;
    }
    run.values = p;
    // A fill stores one value for the whole run, a copy one for each pixel, and the other types
    // none. Checked before p moves over the values; after false p may stand behind the header, so
    // the caller must stop.
    const size_t need = run.type == kTQXFill ? b : run.type == kTQXCopy ? size_t(run.length) * b : 0;
    if (size_t(end - p) < need) return false;
    p += need;
    return true;
}

// A row is sound when its bytes are exactly a sequence of whole runs.
bool RowIsSound(const uint8_t* p, const uint8_t* end, size_t b) {
    // An empty row passes, as there is no run to fail.
    Run run;
    while (p < end)
        if (!NextRun(p, end, b, run)) return false;
    return true;
}

// Draws one row at x within clipLeft to clipRight. dst is the start of the surface row, not the
// place of x. Positions are 64-bit, so x plus the run lengths cannot overflow.
template <size_t B>
void BlitRowT(uint8_t* dst, int64_t x, int64_t clipLeft, int64_t clipRight, const uint8_t* p,
              const uint8_t* end) {
    int64_t pos = x;
    Run run;
    while (pos < clipRight && NextRun(p, end, B, run)) {
        const int64_t a = std::max(pos, clipLeft);
        const int64_t e = std::min(pos + run.length, clipRight);
        // Types below kTQXFill leave the destination as it is, but still move pos on.
        if (a < e && run.type >= kTQXFill) {
            uint8_t* d = dst + a * int64_t(B);
            const size_t n = size_t(e - a);
            if (run.type == kTQXFill) {
                if constexpr (B == 1) {
                    std::memset(d, run.values[0], n);
                } else {
                    for (size_t i = 0; i < n; ++i, d += B)
                        std::memcpy(d, run.values, B);
                }
            } else {
                // Values left of the clip are passed over. A copy run of 8 at pos -3 with clip 0
                // to 10 gives a = 0 and e = 5, so 5 pixels are taken from value 3 on.
                std::memcpy(d, run.values + size_t(a - pos) * B, n * B);
            }
        }
        pos += run.length;
    }
}

void DefaultNotice(const std::string& text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
}
// Shared by all images and not null: SetTQXLoadFailureNotice puts DefaultNotice back when it is
// given null.
TQXNoticeFn gNotice = DefaultNotice;

// Returns red, green and blue as 0xRRGGBB. The palette is read only for TQXIndex8. Narrow channels
// are shifted up without filling the low bits, so a full 5-bit channel becomes 248, not 255, and
// the 565 value 0xFFFF gives 0xF8FCF8.
uint32_t ToRGB(int format, const uint8_t* v, const uint8_t* palette) {
    switch (format) {
    case TQXIndex8: {
        const uint8_t* e = palette + 3 * size_t(v[0]);
        return uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    }
    case TQX555: {
        const uint32_t p = le::Get16(v);
        return (((p >> 10) & 31) << 3) << 16 | (((p >> 5) & 31) << 3) << 8 | ((p & 31) << 3);
    }
    case TQX565: {
        const uint32_t p = le::Get16(v);
        return (((p >> 11) & 31) << 3) << 16 | (((p >> 5) & 63) << 2) << 8 | ((p & 31) << 3);
    }
    default: // 24 and 32 bits: blue, green, red
        return uint32_t(v[2]) << 16 | uint32_t(v[1]) << 8 | v[0];
    }
}

// The counterpart of ToRGB: low bits that do not fit are cut off, not rounded. TQX555 values get
// their top bit set, which ToRGB ignores. There is no way back to palette indices; a format
// without a case writes nothing.
void FromRGB(int format, uint32_t rgb, uint8_t* out) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (format) {
    case TQX555:
        le::Put16(out, uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
        break;
    case TQX565:
        le::Put16(out, uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
        break;
    case TQXBgr24:
        out[0] = uint8_t(b), out[1] = uint8_t(g), out[2] = uint8_t(r);
        break;
    case TQXBgr32:
        out[0] = uint8_t(b), out[1] = uint8_t(g), out[2] = uint8_t(r), out[3] = 0;
        break;
    default:
        break;
    }
}

} // namespace

int TQXBytesPerPixel(int format) {
    switch (format) {
    case TQX555:
    case TQX565:
        return 2;
    case TQXBgr24:
        return 3;
    case TQXBgr32:
        return 4;
    default:
        return 1;
    }
}

// ---- The writer.

size_t TQXRunLength(const TQXCell* cells, size_t count) {
    if (count == 0) return 0;
    const size_t limit = std::min<size_t>(count, kTQXMaxRun);
    size_t n = 1;
    while (n < limit && cells[n].type == cells[0].type &&
           (cells[0].type == kTQXCopy || cells[n].value == cells[0].value))
        ++n;
    return n;
}

// Writes the shortest form that holds the length and returns its size; out needs room for two
// bytes. A length over kTQXMaxRun writes nothing and returns 0.
size_t TQXEncodeRunHeader(uint8_t type, size_t length, uint8_t* out) {
    type &= 3;
    if (length < 16) {
        out[0] = uint8_t(length << 4 | type);
        return 1;
    }
    if (length < 256) {
        out[0] = uint8_t(type | 4);
        out[1] = uint8_t(length);
        return 2;
    }
    if (length > kTQXMaxRun) return 0;
    // Bits 8 to 11 of the length go into the top four bits. For 300, 300 >> 4 is 0x12, which
    // leaves 0x10, and the second byte is 0x2C; NextRun reads this back as 300.
    out[0] = uint8_t(((length >> 4) & 0xF0) | 8 | type);
    out[1] = uint8_t(length & 0xFF);
    return 2;
}

bool TQXEncodeFrame(int width, int height, const TQXCell* cells, std::vector<uint8_t>& frameOut) {
    frameOut.clear();
    // Both sizes are stored in 16 bits.
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return false;
    if ((width > 0 && height > 0) && !cells) return false;
    // The row table stands before the rows, so its room is reserved now and each entry is filled
    // in when its row begins.
    frameOut.assign(kTQXFrameHeaderSize + 4 * size_t(height), 0);
    le::Put16(frameOut.data() + 8, uint16_t(width));
    le::Put16(frameOut.data() + 10, uint16_t(height));
    const size_t rowsAt = frameOut.size();
    for (int y = 0; y < height; ++y) {
        // Offsets count from the end of the table, so the first is 0. The address is taken afresh
        // for each row because appending may move the vector's memory.
        le::Put32(frameOut.data() + kTQXFrameHeaderSize + 4 * size_t(y), uint32_t(frameOut.size() - rowsAt));
        // Cell row 0 becomes the first stored row, which BlitFrame draws at the bottom.
        const TQXCell* row = cells + size_t(y) * size_t(width);
        size_t x = 0;
        while (x < size_t(width)) {
            const size_t n = TQXRunLength(row + x, size_t(width) - x);
            const uint8_t type = row[x].type;
            // The header has two bits for the type, and a larger one would be cut to a different
            // type.
            if (type > 3) return false;
            uint8_t header[2];
            const size_t hb = TQXEncodeRunHeader(type, n, header);
            frameOut.insert(frameOut.end(), header, header + hb);
            if (type == kTQXFill) frameOut.push_back(row[x].value);
            if (type == kTQXCopy)
                for (size_t i = 0; i < n; ++i)
                    frameOut.push_back(row[x + i].value);
            x += n;
        }
    }
    if (frameOut.size() > UINT32_MAX) return false;
    le::Put32(frameOut.data(), uint32_t(frameOut.size()));
    return true;
}

// ---- Row decoders.

void TQXRowDecoder(uint8_t* destination, const uint8_t* row, uint16_t length, int width) {
    BlitRowT<1>(destination, 0, 0, width, row, row + length);
}

void TQXDecodeRowC(uint8_t* destination, const uint8_t* row, uint16_t length, int width) {
    TQXRowDecoder(destination, row, length, width);
}

// Skip runs take their pixels from the same place in reference instead of leaving the destination
// alone, as TQXRowDecoder does. The buffers must not overlap, since memcpy is used. Runs past
// width are cut off.
void TQXDecodeRowDelta(uint8_t* destination, const uint8_t* row, const uint8_t* reference, uint16_t length,
                       int width) {
    const uint8_t* p = row;
    const uint8_t* end = row + length;
    int64_t pos = 0;
    Run run;
    while (pos < width && NextRun(p, end, 1, run)) {
        const int64_t e = std::min<int64_t>(pos + run.length, width);
        const size_t n = size_t(e - pos);
        if (run.type == kTQXSkip)
            std::memcpy(destination + pos, reference + pos, n);
        else if (run.type == kTQXFill)
            std::memset(destination + pos, run.values[0], n);
        else if (run.type == kTQXCopy)
            std::memcpy(destination + pos, run.values, n);
        pos += run.length;
    }
}

// A source byte of 254 leaves the destination pixel as it was.
void TQXCopyKeyed(uint8_t* destination, const uint8_t* source, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (source[i] != 254) destination[i] = source[i];
}

void SetTQXLoadFailureNotice(TQXNoticeFn fn) {
    gNotice = fn ? fn : DefaultNotice;
}

// ---- Checking a picture.

namespace {

// Checks a whole picture of the given pixel format against its bytes and lists its frames.
template <class Frame>
bool CheckPicture(std::span<const uint8_t> data, int format, std::vector<Frame>& frames, size_t& length) {
    // Makes the fixed header and the first table entry readable before any field is looked at.
    if (data.size() < kTQXOffsetsAt + 4) return false;
    const uint8_t* d = data.data();
    if (le::Get16(d) != kTQXVersion) return false;
    const uint32_t count = le::Get16(d + 6);
    if (count == 0 || le::Get16(d + 24) != format) return false;
    // The stored length leaves out the table entries after the first, so 4 bytes are added for
    // each: 3 frames and a stored 1000 give 1008. The sum is 64-bit and cannot wrap, and count is
    // known not to be 0.
    const uint64_t declared = uint64_t(le::Get32(d + 8)) + 4 * (uint64_t(count) - 1);
    const uint64_t tableEnd = kTQXOffsetsAt + 4 * uint64_t(count);
    // Data longer than the declared length is accepted and the tail is ignored.
    if (declared < tableEnd || declared > data.size() || declared > kMaxTQXBytes) return false;
    length = size_t(declared);
    const size_t b = size_t(TQXBytesPerPixel(format));
    // The frames lie one after another behind the offset table, so their sizes add up to at most the
    // bytes there. This also bounds the work of checking, drawing and converting them by the file's
    // size (a table listing one large frame thousands of times is refused).
    uint64_t frameBytes = 0;
    frames.clear();
    frames.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t off = le::Get32(d + kTQXOffsetsAt + 4 * i);
        if (off < tableEnd || off + kTQXFrameHeaderSize > length) return false;
        const uint8_t* f = d + off;
        const uint64_t size = le::Get32(f);
        const uint16_t w = le::Get16(f + 8);
        const uint16_t h = le::Get16(f + 10);
        const uint64_t rowsAt = kTQXFrameHeaderSize + 4 * uint64_t(h);
        // The frame's size includes its header and row table, so the subtraction for rowBytes
        // below cannot go under zero.
        if (size < rowsAt || off + size > length) return false;
        frameBytes += size;
        if (frameBytes > length - tableEnd) return false;
        const uint64_t rowBytes = size - rowsAt;
        uint64_t previous = 0;
        for (uint32_t r = 0; r < h; ++r) {
            const uint64_t ro = le::Get32(f + kTQXFrameHeaderSize + 4 * r);
            // Offsets may repeat, which means an empty row, but not go back; StoredRow subtracts
            // neighbours and would otherwise get a huge length.
            if (ro < previous || ro > rowBytes) return false;
            previous = ro;
        }
        // Every row's runs must lie within the row.
        for (uint32_t r = 0; r < h; ++r) {
            const uint64_t ro = le::Get32(f + kTQXFrameHeaderSize + 4 * r);
            // A row ends where the next begins, and the last one at the end of the frame.
            const uint64_t next = r + 1 < h ? le::Get32(f + kTQXFrameHeaderSize + 4 * (r + 1)) : rowBytes;
            if (!RowIsSound(f + rowsAt + ro, f + rowsAt + next, b)) return false;
        }
        frames.push_back(Frame{size_t(off), uint32_t(size), w, h});
    }
    return true;
}

} // namespace

// Returns 1 with the bytes in out, -1 when the file cannot be opened and 0 when its length or
// reading fails; out is empty unless the result is 1. Only the length is tested here, the content
// is left to CheckPicture.
int TQXReadFile(const char* path, std::vector<uint8_t>& out) {
    out.clear();
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return -1;
    uint8_t head[kTQXOffsetsAt + 4];
    int result = 0;
    if (std::fread(head, 1, sizeof head, file) == sizeof head) {
        const uint64_t count = le::Get16(head + 6);
        const uint64_t length = uint64_t(le::Get32(head + 8)) + 4 * (count ? count - 1 : 0);
        if (count > 0 && length >= sizeof head && length <= kMaxTQXBytes &&
            std::fseek(file, 0, SEEK_END) == 0) {
            const long fileSize = std::ftell(file);
            // The real file size is compared before the memory is requested, so a damaged header
            // cannot ask for more than the file holds.
            if (fileSize >= 0 && uint64_t(fileSize) >= length && std::fseek(file, 0, SEEK_SET) == 0) {
                // Caught here so that the file is still closed below.
                try {
                    out.resize(size_t(length));
                    if (std::fread(out.data(), 1, out.size(), file) == out.size()) result = 1;
                } catch (const std::bad_alloc&) {
                    result = 0;
                }
            }
        }
    }
    std::fclose(file);
    if (result != 1) out.clear();
    return result;
}

// ---- TQXImage.

TQXImage::TQXImage() = default;
// The result is dropped; after a failed load the image is empty and its Width is 0.
TQXImage::TQXImage(const char* path) {
    LoadFile(path);
}
TQXImage::TQXImage(int resourceId) {
    LoadResource(resourceId);
}
TQXImage::~TQXImage() = default;

void TQXImage::Free() {
    data_ = nullptr;
    size_ = 0;
    // Swapping with an empty vector gives the memory back, where clear would keep it reserved.
    std::vector<uint8_t>().swap(owned_);
    frames_.clear();
    borrowed_ = false;
}

int TQXImage::LoadMemory(std::span<const uint8_t> data, bool borrow) {
    // The old picture goes first, so a refused load leaves the image empty. data must therefore
    // not point into this image's own bytes.
    Free();
    std::vector<Frame> frames;
    size_t length = 0;
    try {
        if (!CheckPicture(data, TQXIndex8, frames, length)) return 0;
        // Borrowed bytes are used where they lie and must stay unchanged until the next load,
        // conversion or Free. Otherwise the declared length is copied, without any tail.
        if (borrow) {
            data_ = data.data();
        } else {
            owned_.assign(data.begin(), data.begin() + ptrdiff_t(length));
            data_ = owned_.data();
        }
    } catch (const std::bad_alloc&) {
        Free();
        return 0;
    }
    size_ = length;
    frames_ = std::move(frames);
    borrowed_ = borrow;
    return 1;
}

int TQXImage::LoadFile(const char* path) {
    std::vector<uint8_t> bytes;
    const int read = TQXReadFile(path, bytes);
    if (read < 0) {
        Free();
        gNotice(std::string(path ? path : "") + ": No such file, or sharing violation?", "TQX Load Failure");
        return -1;
    }
    if (read == 0) {
        Free();
        return 0;
    }
    // Borrowing from the local vector avoids a second copy, but lasts only until the vector is
    // moved into owned_ below.
    if (LoadMemory(bytes, true) != 1) {
        Free();
        return 0;
    }
    // Keep the bytes just checked as our own.
    owned_ = std::move(bytes);
    data_ = owned_.data();
    borrowed_ = false;
    return 1;
}

int TQXImage::LoadResource(int id, void*) {
    auto res = win::FindResource("TQX", id);
    if (!res) return -1;
    // The image refers to the resource's bytes directly. A missing and a refused resource both
    // give -1.
    return LoadMemory(*res, true) == 1 ? 1 : -1;
}

int TQXImage::LoadResource(std::string_view name, void*) {
    auto res = win::FindResource("TQX", name);
    if (!res) return -1;
    return LoadMemory(*res, true) == 1 ? 1 : -1;
}

uint16_t TQXImage::Width() const {
    return data_ ? le::Get16(data_ + 2) : 0;
}
uint16_t TQXImage::Height() const {
    return data_ ? le::Get16(data_ + 4) : 0;
}
int TQXImage::PixelFormat() const {
    return data_ ? int(le::Get16(data_ + 24)) : int(TQXIndex8);
}

// A view into the picture's bytes; it ends with the next load, conversion or Free.
std::span<const uint8_t> TQXImage::Palette() const {
    if (!data_) return {};
    return {data_ + kTQXPaletteAt, 768};
}

uint16_t TQXImage::FrameWidth(int frame) const {
    return frame >= 0 && frame < FrameCount() ? frames_[size_t(frame)].width : 0;
}
uint16_t TQXImage::FrameHeight(int frame) const {
    return frame >= 0 && frame < FrameCount() ? frames_[size_t(frame)].height : 0;
}
win::SIZE TQXImage::FrameSize(int frame) const {
    return win::SIZE{FrameWidth(frame), FrameHeight(frame)};
}

// r counts in stored order, 0 being the bottom row, and must be below the height. Nothing is
// tested here; CheckPicture has made sure that ro and next lie in order within the frame.
std::span<const uint8_t> TQXImage::StoredRow(const Frame& f, int r) const {
    const uint8_t* base = data_ + f.offset;
    const size_t rowsAt = kTQXFrameHeaderSize + 4 * size_t(f.height);
    const size_t rowBytes = f.size - rowsAt;
    const size_t ro = le::Get32(base + kTQXFrameHeaderSize + 4 * size_t(r));
    const size_t next =
        r + 1 < f.height ? le::Get32(base + kTQXFrameHeaderSize + 4 * size_t(r + 1)) : rowBytes;
    return {base + rowsAt + ro, next - ro};
}

std::span<const uint8_t> TQXImage::GetRow(int frame, int row) const {
    if (frame < 0 || frame >= FrameCount()) return {};
    const Frame& f = frames_[size_t(frame)];
    if (row < 0 || row >= f.height) return {};
    // The caller counts rows from the top: in a frame 10 high, row 0 is stored row 9.
    return StoredRow(f, f.height - 1 - row);
}

void TQXImage::BlitRow(int format, uint8_t* destinationRow, int x, int clipLeft, int clipRight,
                       const uint8_t* row, size_t length) {
    const uint8_t* end = row + length;
    // Only the size of a pixel matters for copying, so TQX555 and TQX565 share one version.
    switch (TQXBytesPerPixel(format)) {
    case 2:
        BlitRowT<2>(destinationRow, x, clipLeft, clipRight, row, end);
        break;
    case 3:
        BlitRowT<3>(destinationRow, x, clipLeft, clipRight, row, end);
        break;
    case 4:
        BlitRowT<4>(destinationRow, x, clipLeft, clipRight, row, end);
        break;
    default:
        BlitRowT<1>(destinationRow, x, clipLeft, clipRight, row, end);
        break;
    }
}

// Returns the number of rows drawn. The surface must have the picture's pixel format, as values
// are copied without conversion.
int TQXImage::BlitFrame(uint8_t* pixels, int frame, int x, int y, int pitch, int surfaceWidth,
                        int surfaceHeight) const {
    if (!pixels || frame < 0 || frame >= FrameCount() || surfaceWidth <= 0 || surfaceHeight <= 0) return 0;
    const Frame& f = frames_[size_t(frame)];
    const int format = PixelFormat();
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + f.width, surfaceWidth);
    if (right <= left) return 0;
    // Stored row r lands on surface row y + H - 1 - r: the bottom rows first.
    const int64_t bottom = int64_t(y) + f.height - 1;
    int drawn = 0;
    for (int r = 0; r < f.height; ++r) {
        const int64_t sy = bottom - r;
        // sy falls with each r, so nothing after this can be visible. With y = -2 and height 5,
        // rows land on 2, 1 and 0 and the fourth stops the loop: 3 are drawn.
        if (sy < 0) break; // the rest lies above the surface
        std::span<const uint8_t> row = StoredRow(f, r);
        if (row.empty()) break; // an empty row ends the frame
        // Rows below the surface are passed over, not ended on, because later ones lie higher and
        // may be visible.
        if (sy >= surfaceHeight) continue;
        BlitRow(format, pixels + sy * int64_t(pitch), x, int(left), int(right), row.data(), row.size());
        ++drawn;
    }
    return drawn;
}

// Goes to 16, 24 or 32 bits by way of ToRGB and FromRGB. Run headers are kept, since lengths count
// pixels; only the values change size. The new picture is built aside, so a FALSE leaves the
// current one in place.
win::BOOL TQXImage::ConvertToPixelFormat(int code) {
    if (!data_) return FALSE;
    const int current = PixelFormat();
    if (code == current) return TRUE;
    if (code < TQX555 || code > TQXBgr32) return FALSE;
    const size_t ob = size_t(TQXBytesPerPixel(current));
    const size_t nb = size_t(TQXBytesPerPixel(code));
    const size_t count = frames_.size();

    // First pass: the size of every re-coded frame.
    std::vector<size_t> sizes(count);
    uint64_t total = kTQXOffsetsAt + 4 * uint64_t(count);
    for (size_t i = 0; i < count; ++i) {
        const Frame& f = frames_[i];
        uint64_t s = kTQXFrameHeaderSize + 4 * uint64_t(f.height);
        for (int r = 0; r < f.height; ++r) {
            std::span<const uint8_t> row = StoredRow(f, r);
            if (row.empty()) return FALSE;
            const uint8_t* p = row.data();
            const uint8_t* end = p + row.size();
            Run run;
            while (p < end && NextRun(p, end, ob, run)) {
                // From 8 to 24 bits, a fill with a one-byte header takes 1 + 3 = 4 bytes and a
                // copy of 5 pixels takes 1 + 15 = 16.
                s += uint64_t(run.values - run.header);
                if (run.type == kTQXFill) s += nb;
                if (run.type == kTQXCopy) s += uint64_t(run.length) * nb;
            }
        }
        sizes[i] = size_t(s);
        total += s;
    }
    if (total > kMaxTQXBytes * 4) return FALSE;

    std::vector<uint8_t> out;
    try {
        out.assign(size_t(total), 0);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    std::memcpy(out.data(), data_, kTQXOffsetsAt);
    le::Put16(out.data() + 24, uint16_t(code));
    // The reverse of the sum in CheckPicture, which adds the entries after the first again.
    le::Put32(out.data() + 8, uint32_t(total - 4 * (count - 1)));
    const uint8_t* palette = data_ + kTQXPaletteAt;

    // Second pass: frame by frame, run by run.
    size_t pos = kTQXOffsetsAt + 4 * count;
    for (size_t i = 0; i < count; ++i) {
        const Frame& f = frames_[i];
        le::Put32(out.data() + kTQXOffsetsAt + 4 * i, uint32_t(pos));
        uint8_t* nf = out.data() + pos;
        // Brings the width and height along; the size, which has changed, is then overwritten.
        std::memcpy(nf, data_ + f.offset, kTQXFrameHeaderSize);
        le::Put32(nf, uint32_t(sizes[i]));
        uint8_t* rows = nf + kTQXFrameHeaderSize + 4 * size_t(f.height);
        size_t rp = 0;
        for (int r = 0; r < f.height; ++r) {
            // Row offsets count from the frame's first row, so rp starts at 0 in each frame.
            le::Put32(nf + kTQXFrameHeaderSize + 4 * size_t(r), uint32_t(rp));
            std::span<const uint8_t> row = StoredRow(f, r);
            const uint8_t* p = row.data();
            const uint8_t* end = p + row.size();
            Run run;
            while (p < end && NextRun(p, end, ob, run)) {
                const size_t hb = size_t(run.values - run.header);
                std::memcpy(rows + rp, run.header, hb);
                rp += hb;
                const size_t values = run.type == kTQXFill   ? 1
                                      : run.type == kTQXCopy ? size_t(run.length)
                                                             : 0;
                for (size_t v = 0; v < values; ++v, rp += nb)
                    FromRGB(code, ToRGB(current, run.values + v * ob, palette), rows + rp);
            }
        }
        pos += sizes[i];
    }

    std::vector<Frame> frames;
    size_t length = 0;
    // The result must pass the same check as a loaded file, which also builds the new frame list.
    if (!CheckPicture(std::span<const uint8_t>(out), code, frames, length)) return FALSE;
    // Until here palette and the rows were read from the old bytes; if owned_ held them, they are
    // freed now and earlier spans from Palette or GetRow end.
    owned_ = std::move(out);
    data_ = owned_.data();
    size_ = length;
    frames_ = std::move(frames);
    borrowed_ = false;
    return TRUE;
}
