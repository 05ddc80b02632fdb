// GPF: the program's own compressed form of 8-bit palette pictures (and, in a second mode, of any
// bytes). Each value is predicted from the one before it: for every previous value a successor
// table lists the 2^n - 1 values that most often follow it, and each value is stored as an n-bit
// rank into that list, or as the escape code (all ones) followed by the value in the escaped bytes.
//
// Layout (little-endian): a 16-byte header; for a picture with frames an i16 frame count, 2 unused
// bytes and one u32 per frame (the offset of its first escaped byte); the successor table
// ((2^n - 1) x 256 bytes, byte k x 256 + p = the k-th most frequent successor of p); the code
// streams (one per frame, pixel count x n bits rounded up to whole 32-bit words); the escaped bytes;
// the palette (R, G, B per entry). Code words are read from bit 31 down, codes back to back in
// 24-bit groups, the first code in the high bits. n = 0 stores the values themselves as escaped bytes.
//
// Data handed to the parser is outside input: every size is checked against the bytes present
// before anything is read, and a stream that asks for more escaped bytes than it holds is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gpf {

constexpr size_t kHeaderSize = 16;
constexpr uint16_t kFlagBytes = 0x100;   // offsets 6 and 8: the byte count's high and low halves
constexpr uint16_t kFlagPicture = 0x200; // offsets 6 and 8: width and height
// The "skip" value: transparent drawing leaves the destination alone there, and the encoder widens
// pictures with it.
constexpr uint8_t kSkipValue = 254;
constexpr int kMaxPaletteCount = 256;
// Bounds on what a stream may ask for (the same as for picture files).
constexpr uint64_t kMaxPixelCount = uint64_t(1) << 26;
constexpr int kMaxFrameCount = 4096;

// Only these widths give groups of whole codes (n divides 24); others are refused.
constexpr bool ValidCodeWidth(int n) {
    return n == 0 || n == 1 || n == 2 || n == 3 || n == 4 || n == 6 || n == 8;
}
constexpr uint32_t EscapeCode(int n) {
    return n > 0 ? (1u << n) - 1 : 0;
}
constexpr size_t TableSize(int n) {
    return n > 0 ? size_t((1u << n) - 1) * 256 : 0;
}
// Bytes of one code stream: pixel count x n bits rounded up to a multiple of 4 bytes.
constexpr uint64_t CodeStreamSize(uint64_t pixels, int n) {
    return (pixels * uint64_t(n) + 31) / 32 * 4;
}

struct Header {
    int16_t codeBits = 0;
    uint16_t flags = 0;
    int16_t paletteCount = 0;
    int16_t word6 = 0; // width, or the count's high half
    int16_t word8 = 0; // height, or the count's low half
    uint32_t escapedCount = 0;

    bool IsPicture() const { return (flags & kFlagPicture) != 0; }
    // Width x height for a picture, the count for byte data; 0 when negative sizes make no picture.
    uint64_t PixelCount() const;
    int Width() const { return IsPicture() ? word6 : 0; }
    int Height() const { return IsPicture() ? word8 : 0; }
};
static_assert(kHeaderSize == 2 + 2 + 2 + 2 + 2 + 2 + 4);

Header ReadHeader(const uint8_t* bytes);
void WriteHeader(uint8_t* bytes, const Header& header);

// A checked picture in memory: every span lies inside the data.
struct View {
    Header header;
    int frameCount = 1;
    uint64_t pixelCount = 0;
    size_t codeStreamSize = 0; // per frame
    std::span<const uint8_t> table;
    std::span<const uint8_t> codes; // every frame's code stream, one after another
    std::span<const uint8_t> escaped;
    std::span<const uint8_t> palette;   // 3 x palette count bytes
    std::vector<uint32_t> frameEscapes; // per frame: its first escaped byte (0 for a single picture)

    int Width() const { return header.Width(); }
    int Height() const { return header.Height(); }
    std::span<const uint8_t> FrameCodes(int frame) const {
        return codes.subspan(size_t(frame) * codeStreamSize, codeStreamSize);
    }
};

// Checks the sizes of a single picture (multiFrame false) or a picture with frames; nullopt when
// the data is too short for what its header says or any field is out of range.
std::optional<View> Parse(std::span<const uint8_t> data, bool multiFrame);

// Total bytes that a header asks for (with its frame table when multiFrame), or nullopt when out of
// range. The palette counted is 3 x palette count bytes.
std::optional<size_t> ExpectedSize(const Header& header, int frameCount, bool multiFrame);

// Decodes one frame, calling sink(index, value) for each value in stream order (for a picture the
// bottom row first, each row left to right). False when the codes ask for more escaped bytes than
// the frame has; the values before that point have been delivered.
template <class Sink> bool DecodeFrame(const View& view, int frame, Sink&& sink);

// The values of one frame in stream order; false (out cut short) on a damaged stream.
bool DecodeToBuffer(const View& view, int frame, std::vector<uint8_t>& out);
// The same into a caller's buffer of at least pixelCount bytes.
bool DecodeToBuffer(const View& view, int frame, uint8_t* out, size_t size);

// ---- Encoding.

// The successor table over one or more value sequences (each starting with previous value 0):
// per previous value, values ordered by how often they follow it, most often first, ties by value.
std::vector<uint8_t> BuildSuccessorTable(std::span<const std::span<const uint8_t>> sequences, int n);
// Appends a sequence's codes (a whole code stream, zero-padded to its words) and its escaped bytes.
void EncodeSequence(std::span<const uint8_t> values, std::span<const uint8_t> table, int n,
                    std::vector<uint8_t>& codes, std::vector<uint8_t>& escaped);

// A single picture from values in stream order (width x height, the bottom row first) and its
// palette as R, G, B triples (at most 256). nullopt for a bad code width, size or palette.
std::optional<std::vector<uint8_t>> EncodePicture(std::span<const uint8_t> values, int width, int height,
                                                  std::span<const uint8_t> paletteRgb, int n);
// Byte data (no palette).
std::optional<std::vector<uint8_t>> EncodeBytes(std::span<const uint8_t> values, int n);

// ---- Template definitions.

namespace detail {
inline uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
} // namespace detail

template <class Sink> bool DecodeFrame(const View& view, int frame, Sink&& sink) {
    const int n = view.header.codeBits;
    const uint64_t pixels = view.pixelCount;
    size_t escapeAt = view.frameEscapes[size_t(frame)];
    const std::span<const uint8_t> escaped = view.escaped;
    if (n == 0) {
        if (escaped.size() - escapeAt < pixels) return false;
        for (uint64_t i = 0; i < pixels; ++i)
            sink(i, escaped[escapeAt + i]);
        return true;
    }
    const std::span<const uint8_t> codes = view.FrameCodes(frame);
    const uint8_t* table = view.table.data();
    const uint32_t escape = EscapeCode(n);
    uint64_t bits = 0; // the low `held` bits are the next ones of the stream
    int held = 0;
    size_t wordAt = 0;
    unsigned prev = 0;
    for (uint64_t i = 0; i < pixels; ++i) {
        if (held < n) {
            // The stream holds pixels x n bits in whole words, so a word is always there.
            bits = (bits << 32) | detail::Word(codes.data() + wordAt);
            wordAt += 4;
            held += 32;
        }
        held -= n;
        const uint32_t code = uint32_t(bits >> held) & escape;
        unsigned value;
        if (code == escape) {
            if (escapeAt >= escaped.size()) return false;
            value = escaped[escapeAt++];
        } else {
            value = table[code * 256 + prev];
        }
        sink(i, uint8_t(value));
        prev = value;
    }
    return true;
}

} // namespace gpf
