/*
 * Encodes and decodes 8-bit value sequences by ranking which value tends to follow which, and
 * checks a stream's sizes before it is read. EncodePicture and EncodeBytes validate their input
 * and fill a header; Encode then builds the successor table, runs EncodeSequence and joins the
 * sections. For reading, Parse turns raw bytes into a View of borrowed spans, which DecodeToBuffer
 * passes to DecodeFrame. Both directions must start from previous value 0 and carry the real value
 * forward, or their table lookups drift apart.
 */
#include "pictures/GPFCodec.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "platform/win/byte_order.h"

namespace gpf {

uint64_t Header::PixelCount() const {
    if (IsPicture()) return word6 > 0 && word8 > 0 ? uint64_t(word6) * uint64_t(word8) : 0;
    // The halves go through uint16_t because the fields are signed: a count of 40000 is held as
    // word8 = -25536, and widening that directly would set all the high bits.
    return (uint64_t(uint16_t(word6)) << 16) | uint16_t(word8);
}

// Reads 16 bytes without checking length or content, so callers test the size first and pass the
// result through SizesOf before relying on it.
Header ReadHeader(const uint8_t* p) {
    Header h;
    h.codeBits = le::GetI16(p + 0);
    h.flags = le::Get16(p + 2);
    h.paletteCount = le::GetI16(p + 4);
    h.word6 = le::GetI16(p + 6);
    h.word8 = le::GetI16(p + 8);
    h.escapedCount = le::Get32(p + 12);
    return h;
}

void WriteHeader(uint8_t* p, const Header& h) {
    le::Put16(p + 0, uint16_t(h.codeBits));
    le::Put16(p + 2, h.flags);
    le::Put16(p + 4, uint16_t(h.paletteCount));
    le::Put16(p + 6, uint16_t(h.word6));
    le::Put16(p + 8, uint16_t(h.word8));
    // ReadHeader skips these two bytes; writing zero keeps the output the same for the same input.
    le::Put16(p + 10, 0);
    le::Put32(p + 12, h.escapedCount);
}

namespace {

// The header's sizes when they are in range: pixel count, code stream bytes, table bytes.
struct Sizes {
    uint64_t pixels = 0;
    uint64_t codeStream = 0;
    uint64_t table = 0;
};

// Range checks shared by Parse and ExpectedSize. They come before any arithmetic, so later
// products start from bounded, non-negative numbers.
std::optional<Sizes> SizesOf(const Header& h) {
    if (!ValidCodeWidth(h.codeBits)) return std::nullopt;
    const bool picture = (h.flags & kFlagPicture) != 0, bytes = (h.flags & kFlagBytes) != 0;
    if (picture == bytes) return std::nullopt; // exactly one of the two forms
    if (h.paletteCount < 0 || h.paletteCount > kMaxPaletteCount) return std::nullopt;
    if (picture && (h.word6 <= 0 || h.word8 <= 0)) return std::nullopt;
    Sizes s;
    s.pixels = h.PixelCount();
    if (s.pixels > kMaxPixelCount) return std::nullopt;
    // For example, 100 pixels at 3 bits are 300 bits, which take 10 words or 40 bytes.
    s.codeStream = CodeStreamSize(s.pixels, h.codeBits);
    s.table = TableSize(h.codeBits);
    return s;
}

} // namespace

// For a single 320 x 200 picture with n = 4 and 256 colours this gives 16 + 3840 + 32000 + 768 =
// 36624 bytes, plus the escaped bytes.
std::optional<size_t> ExpectedSize(const Header& header, int frameCount, bool multiFrame) {
    const auto sizes = SizesOf(header);
    if (!sizes || frameCount < 1 || frameCount > kMaxFrameCount) return std::nullopt;
    // Every value escapes at most once (n = 0: each value is one escaped byte).
    if (header.escapedCount > sizes->pixels * uint64_t(frameCount)) return std::nullopt;
    const uint64_t frameTable = multiFrame ? 4 + 4 * uint64_t(frameCount) : 0;
    if (!multiFrame && frameCount != 1) return std::nullopt;
    // The largest term is 2^26 code bytes times 4096 frames, or 2^38, so the 64-bit sum cannot
    // wrap.
    const uint64_t total = kHeaderSize + frameTable + sizes->table +
                           sizes->codeStream * uint64_t(frameCount) + header.escapedCount +
                           3 * uint64_t(header.paletteCount);
    if (total > (uint64_t(1) << 40)) return std::nullopt;
    return size_t(total);
}

// Walks the sections in file order with `at` as the running offset. The View's spans point into
// `data`, which must outlive it; only frameEscapes is a copy.
std::optional<View> Parse(std::span<const uint8_t> data, bool multiFrame) {
    if (data.size() < kHeaderSize) return std::nullopt;
    View v;
    v.header = ReadHeader(data.data());
    const auto sizes = SizesOf(v.header);
    if (!sizes) return std::nullopt;
    size_t at = kHeaderSize;
    if (multiFrame) {
        if (data.size() < kHeaderSize + 4) return std::nullopt;
        v.frameCount = le::GetI16(data.data() + kHeaderSize);
        if (v.frameCount < 1 || v.frameCount > kMaxFrameCount) return std::nullopt;
        at += 4;
        // The test above guarantees that `at` is within the data, so this unsigned subtraction
        // cannot wrap.
        if (data.size() - at < 4 * size_t(v.frameCount)) return std::nullopt;
        for (int f = 0; f < v.frameCount; ++f) {
            const uint32_t offset = le::Get32(data.data() + at + 4 * size_t(f));
            // An offset equal to the count is allowed, for a frame with no escaped bytes.
            // DecodeFrame subtracts the offset from the escaped size and relies on this limit.
            if (offset > v.header.escapedCount) return std::nullopt;
            v.frameEscapes.push_back(offset);
        }
        at += 4 * size_t(v.frameCount);
    } else {
        v.frameEscapes.push_back(0);
    }
    if (v.header.escapedCount > sizes->pixels * uint64_t(v.frameCount)) return std::nullopt;
    const uint64_t codes = sizes->codeStream * uint64_t(v.frameCount);
    const uint64_t need = sizes->table + codes + v.header.escapedCount + 3 * uint64_t(v.header.paletteCount);
    // One comparison covers all the subspan calls below. Extra bytes after the palette are
    // accepted.
    if (need > data.size() - at) return std::nullopt;
    v.pixelCount = sizes->pixels;
    v.codeStreamSize = size_t(sizes->codeStream);
    v.table = data.subspan(at, size_t(sizes->table));
    at += size_t(sizes->table);
    v.codes = data.subspan(at, size_t(codes));
    at += size_t(codes);
    v.escaped = data.subspan(at, v.header.escapedCount);
    at += v.header.escapedCount;
    v.palette = data.subspan(at, 3 * size_t(v.header.paletteCount));
    return v;
}

bool DecodeToBuffer(const View& view, int frame, uint8_t* out, size_t size) {
    // The sink writes without a bounds check, so the size must be settled here. A null buffer is
    // fine only when there are no pixels.
    if (frame < 0 || frame >= view.frameCount || (!out && view.pixelCount) || size < view.pixelCount)
        return false;
    return DecodeFrame(view, frame, [out](uint64_t i, uint8_t value) { out[i] = value; });
}

bool DecodeToBuffer(const View& view, int frame, std::vector<uint8_t>& out) {
    if (frame < 0 || frame >= view.frameCount) return false;
    // Zero-filled at full length, so after a failed decode the values not reached read as 0.
    out.assign(size_t(view.pixelCount), 0);
    return DecodeToBuffer(view, frame, out.data(), out.size());
}

// For the values 5, 5, 7, 5 the pairs are 0-5, 5-5, 5-7 and 7-5. Previous value 5 is followed once
// each by 5 and 7, so its rank 0 is 5 and its rank 1 is 7. Width 0 uses no table and gets an empty
// one.
std::vector<uint8_t> BuildSuccessorTable(std::span<const std::span<const uint8_t>> sequences, int n) {
    if (n <= 0 || !ValidCodeWidth(n)) return {};
    std::vector<uint32_t> counts(256 * 256, 0); // counts[prev * 256 + value]
    for (const std::span<const uint8_t>& values : sequences) {
        unsigned prev = 0;
        for (uint8_t v : values) {
            ++counts[prev * 256 + v];
            prev = v;
        }
    }
    const size_t rows = (size_t(1) << n) - 1;
    std::vector<uint8_t> table(rows * 256);
    std::array<uint8_t, 256> order;
    for (unsigned p = 0; p < 256; ++p) {
        std::iota(order.begin(), order.end(), uint8_t(0));
        const uint32_t* c = counts.data() + p * 256;
        // The order starts ascending and the sort is stable, so equal counts stay in value order
        // and the table is reproducible.
        std::stable_sort(order.begin(), order.end(), [c](uint8_t a, uint8_t b) { return c[a] > c[b]; });
        for (size_t k = 0; k < rows; ++k)
            table[k * 256 + p] = order[k];
    }
    return table;
}

// The table must hold (2^n - 1) x 256 bytes unless n is 0. Output is appended, so several
// sequences can share the same two vectors.
void EncodeSequence(std::span<const uint8_t> values, std::span<const uint8_t> table, int n,
                    std::vector<uint8_t>& codes, std::vector<uint8_t>& escaped) {
    if (n == 0) {
        escaped.insert(escaped.end(), values.begin(), values.end());
        return;
    }
    const size_t rows = (size_t(1) << n) - 1;
    const uint32_t escape = EscapeCode(n);
    // rank[prev * 256 + value]: the smallest k with table[k * 256 + prev] == value, else the escape.
    std::vector<uint8_t> rank(256 * 256, uint8_t(escape));
    // Ranks run downwards so that the smallest one is written last and wins if a value appears
    // twice in a column.
    for (unsigned p = 0; p < 256; ++p)
        for (size_t k = rows; k-- > 0;)
            rank[p * 256 + table[k * 256 + p]] = uint8_t(k);
    const size_t start = codes.size();
    codes.resize(start + size_t(CodeStreamSize(values.size(), n)), 0);
    // This pointer goes into `codes`, which must not grow again until the last word is written.
    uint8_t* out = codes.data() + start;
    uint64_t bits = 0;
    int held = 0;
    unsigned prev = 0;
    auto flushWord = [&](uint32_t word) {
        le::Put32(out, word);
        out += 4;
    };
    for (uint8_t v : values) {
        const uint32_t code = rank[prev * 256 + v];
        if (code == escape) escaped.push_back(v);
        // At most 31 + 8 = 39 bits are pending. With n = 6 the sixth code brings held to 36: the
        // upper 32 go out and 4 remain. Older bits stay higher up in `bits` and are cut off by the
        // cast to 32 bits.
        bits = (bits << n) | code;
        held += n;
        if (held >= 32) {
            held -= 32;
            flushWord(uint32_t(bits >> held));
        }
        // The value itself is carried on even when it was escaped, just as the decoder does.
        prev = v;
    }
    // Moves the leftover codes up to bit 31, where the decoder starts reading; 12 held bits are
    // shifted by 20 and the rest stays zero.
    if (held > 0) flushWord(uint32_t(bits << (32 - held)));
}

namespace {

std::optional<std::vector<uint8_t>> Encode(std::span<const uint8_t> values, Header header,
                                           std::span<const uint8_t> paletteRgb) {
    const int n = header.codeBits;
    std::vector<uint8_t> table;
    if (n > 0) {
        const std::span<const uint8_t> one[] = {values};
        table = BuildSuccessorTable(one, n);
    }
    std::vector<uint8_t> codes, escaped;
    EncodeSequence(values, table, n, codes, escaped);
    // The count is known only after encoding, so the header is written afterwards. The palette
    // count must already match paletteRgb.
    header.escapedCount = uint32_t(escaped.size());
    std::vector<uint8_t> out(kHeaderSize);
    WriteHeader(out.data(), header);
    out.reserve(kHeaderSize + table.size() + codes.size() + escaped.size() + paletteRgb.size());
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), codes.begin(), codes.end());
    out.insert(out.end(), escaped.begin(), escaped.end());
    out.insert(out.end(), paletteRgb.begin(), paletteRgb.end());
    return out;
}

} // namespace

std::optional<std::vector<uint8_t>> EncodePicture(std::span<const uint8_t> values, int width, int height,
                                                  std::span<const uint8_t> paletteRgb, int n) {
    // Width and height are stored as signed 16-bit fields, hence the limit of 32767.
    if (!ValidCodeWidth(n) || width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return std::nullopt;
    if (uint64_t(width) * uint64_t(height) > kMaxPixelCount ||
        values.size() != size_t(width) * size_t(height))
        return std::nullopt;
    if (paletteRgb.size() % 3 != 0 || paletteRgb.size() > 3 * size_t(kMaxPaletteCount)) return std::nullopt;
    Header h;
    h.codeBits = int16_t(n);
    h.flags = kFlagPicture;
    h.paletteCount = int16_t(paletteRgb.size() / 3);
    h.word6 = int16_t(width);
    h.word8 = int16_t(height);
    return Encode(values, h, paletteRgb);
}

std::optional<std::vector<uint8_t>> EncodeBytes(std::span<const uint8_t> values, int n) {
    if (!ValidCodeWidth(n) || values.size() > kMaxPixelCount) return std::nullopt;
    Header h;
    h.codeBits = int16_t(n);
    h.flags = kFlagBytes;
    // A size of 70000 is split into 1 and 4464, since 1 x 65536 + 4464 = 70000; PixelCount puts
    // the halves together again.
    h.word6 = int16_t(uint16_t(values.size() >> 16));
    h.word8 = int16_t(uint16_t(values.size()));
    return Encode(values, h, {});
}

} // namespace gpf
