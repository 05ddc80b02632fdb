#include "model/PieceDrawWide.h"

#include <algorithm>
#include <cstring>

#include "model/PieceMask.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUILFEN_WIDE_DRAW 1
#define QUILFEN_WIDE_DRAW_TARGET                                                                             \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
#else
#define QUILFEN_WIDE_DRAW 0
#endif

namespace {

// Boxes larger than this (in bytes at the depth) are left to the portable blitters: their masks
// would cost an eighth of that again.
constexpr int64_t kMaxBoxBytes = int64_t(16) << 20;

// Bytes [from, to) of a plane row.
void SetBytes(uint64_t* row, int64_t from, int64_t to) {
    while (from < to) {
        const int64_t word = from >> 6;
        const int bit = int(from & 63);
        const int64_t n = std::min<int64_t>(64 - bit, to - from);
        const uint64_t ones = n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1);
        row[word] |= ones << bit;
        from += n;
    }
}

// Calls f(row, column, length) for every opaque run of a mask that fits its box.
template <typename F> void ForEachOpaqueRun(const std::vector<uint8_t>& mask, F f) {
    MaskReader reader(mask.data(), mask.data() + mask.size());
    int32_t r = 0;
    int64_t c = 0;
    while (!reader.AtEnd()) {
        const MaskRun run = reader.Next();
        if (run.endOfRow) {
            ++r, c = 0;
            continue;
        }
        if (run.opaque) f(r, c, int64_t(run.length));
        c += run.length;
    }
}

// The plane of the mask at a turn: rows and columns of the turned box, the bytes of its opaque
// pixels set.
void MakePlane(WidePlane& plane, const std::vector<uint8_t>& mask, int32_t w, int32_t h, int32_t bpp,
               int turn) {
    const bool odd = (turn & 1) != 0;
    const int32_t rows = odd ? w : h, columns = odd ? h : w;
    plane.rows = rows;
    plane.words = int32_t((int64_t(columns) * bpp + 63) / 64);
    plane.bits.assign(size_t(rows) * size_t(plane.words), 0);
    const int64_t b = bpp;
    ForEachOpaqueRun(mask, [&](int32_t r, int64_t c, int64_t n) {
        switch (turn) {
        case 0:
            SetBytes(plane.bits.data() + size_t(r) * plane.words, c * b, (c + n) * b);
            break;
        case 2:
            SetBytes(plane.bits.data() + size_t(h - 1 - r) * plane.words, (w - c - n) * b, (w - c) * b);
            break;
        case 1: // (c, r) -> column h - 1 - r of row c
            for (int64_t k = c; k < c + n; ++k)
                SetBytes(plane.bits.data() + size_t(k) * plane.words, (h - 1 - r) * b, (h - r) * b);
            break;
        default: // (c, r) -> column r of row w - 1 - c
            for (int64_t k = c; k < c + n; ++k)
                SetBytes(plane.bits.data() + size_t(w - 1 - k) * plane.words, r * b, (r + 1) * b);
            break;
        }
    });
}

// Opaque pixels per row of a mask that fits its box.
void OpaquePerRow(const std::vector<uint8_t>& mask, std::vector<uint32_t>& perRow, int32_t h) {
    perRow.assign(size_t(h), 0);
    ForEachOpaqueRun(mask, [&](int32_t r, int64_t, int64_t n) { perRow[size_t(r)] += uint32_t(n); });
}

void Rebuild(PieceWideCache& c, const PieceRecord& rec, int32_t bpp) {
    const int32_t w = rec.width, h = rec.height;
    c.width = w, c.height = h, c.bytesPerPixel = bpp;
    c.built = true;
    c.outlineInShape = -1;
    for (auto& made : c.turnedMade)
        for (bool& m : made)
            m = false;
    c.shapeLength = uint32_t(rec.mask.size()), c.outlineLength = uint32_t(rec.edgeMask.size());
    const bool boxFits = w > 0 && h > 0 && int64_t(w) * h * bpp <= kMaxBoxBytes;
    c.shapeUsable = boxFits && PieceMaskFits(rec.mask, w, h);
    c.outlineUsable = boxFits && PieceMaskFits(rec.edgeMask, w, h);
    c.words = boxFits ? int32_t((int64_t(w) * bpp + 63) / 64) : 0;
    const size_t keyWords = (size_t(c.shapeLength) + c.outlineLength + 7) / 8;
    const size_t cursorWords = boxFits ? (size_t(h) + 1 + 1) / 2 : 0;
    const size_t rowWords = boxFits ? size_t(h) * 2 * size_t(c.words) : 0;
    c.cursorAt = keyWords, c.shapeCursorAt = keyWords + cursorWords, c.rowsAt = keyWords + 2 * cursorWords;
    c.block.assign(keyWords + 2 * cursorWords + rowWords, 0);
    c.packed.clear();
    c.packedFrom = c.seenFrom = PackedSource{};
    c.seenPass = 0;
    uint8_t* key = reinterpret_cast<uint8_t*>(c.block.data());
    if (c.shapeLength) std::memcpy(key, rec.mask.data(), c.shapeLength);
    if (c.outlineLength) std::memcpy(key + c.shapeLength, rec.edgeMask.data(), c.outlineLength);
    c.outlineOpaque = 0;
    if (!boxFits) return;
    uint64_t* rows = c.block.data() + c.rowsAt;
    const size_t stride = 2 * size_t(c.words);
    const int64_t b = bpp;
    if (c.shapeUsable) {
        ForEachOpaqueRun(rec.mask, [&](int32_t r, int64_t col, int64_t n) {
            SetBytes(rows + size_t(r) * stride, col * b, (col + n) * b);
        });
        thread_local std::vector<uint32_t> perRow;
        OpaquePerRow(rec.mask, perRow, h);
        uint32_t* cursor = reinterpret_cast<uint32_t*>(c.block.data() + c.shapeCursorAt);
        for (int32_t r = 0; r < h; ++r)
            cursor[r + 1] = cursor[r] + perRow[size_t(r)] * uint32_t(bpp);
    }
    if (c.outlineUsable) {
        ForEachOpaqueRun(rec.edgeMask, [&](int32_t r, int64_t col, int64_t n) {
            SetBytes(rows + size_t(r) * stride + c.words, col * b, (col + n) * b);
        });
        thread_local std::vector<uint32_t> perRow;
        OpaquePerRow(rec.edgeMask, perRow, h);
        uint32_t* cursor = reinterpret_cast<uint32_t*>(c.block.data() + c.cursorAt);
        for (int32_t r = 0; r < h; ++r) {
            cursor[r + 1] = cursor[r] + perRow[size_t(r)] * uint32_t(bpp);
            c.outlineOpaque += perRow[size_t(r)];
        }
    }
}

// Brings the cache in line with the record; false when a mask the draw needs cannot be drawn
// this way.
bool Refresh(PieceWideCache& c, const PieceRecord& rec, int32_t bpp, bool shape, bool outline) {
    const uint8_t* key = c.Key();
    const bool same = c.built && c.width == rec.width && c.height == rec.height && c.bytesPerPixel == bpp &&
                      c.shapeLength == rec.mask.size() && c.outlineLength == rec.edgeMask.size() &&
                      (rec.mask.empty() || std::memcmp(key, rec.mask.data(), rec.mask.size()) == 0) &&
                      (rec.edgeMask.empty() ||
                       std::memcmp(key + c.shapeLength, rec.edgeMask.data(), rec.edgeMask.size()) == 0);
    if (!same) Rebuild(c, rec, bpp);
    return (!shape || c.shapeUsable) && (!outline || c.outlineUsable);
}

// Whether every outline byte is also a shape byte (then the shape's turned planes cover both).
bool OutlineInShape(PieceWideCache& c) {
    if (c.outlineInShape < 0) {
        bool inside = true;
        for (int32_t r = 0; inside && r < c.height; ++r) {
            const uint64_t* row = c.Rows(r);
            for (int32_t j = 0; inside && j < c.words; ++j)
                inside = (row[c.words + j] & ~row[j]) == 0;
        }
        c.outlineInShape = inside ? 1 : 0;
    }
    return c.outlineInShape == 1;
}

const WidePlane& TurnedPlane(PieceWideCache& c, const PieceRecord& rec, bool shape, int turn) {
    WidePlane& plane = c.turned[shape ? 0 : 1][turn];
    bool& made = c.turnedMade[shape ? 0 : 1][turn];
    if (!made) {
        MakePlane(plane, shape ? rec.mask : rec.edgeMask, c.width, c.height, c.bytesPerPixel, turn);
        made = true;
    }
    return plane;
}

#if QUILFEN_WIDE_DRAW

struct FillVectors {
    __m512i phase[3]; // chunk j of a row starts at byte 64 j: its pattern is phase[j % 3]
};

QUILFEN_WIDE_DRAW_TARGET FillVectors MakeFill(uint32_t value, int32_t bpp) {
    uint8_t bytes[64 + 3];
    for (int k = 0; k < int(sizeof bytes); ++k)
        bytes[k] = uint8_t(value >> (8 * (k % bpp)));
    FillVectors f;
    for (int p = 0; p < 3; ++p)
        f.phase[p] = _mm512_loadu_si512(bytes + (bpp == 3 ? p : 0));
    return f;
}

// Bits [lo, hi) of a chunk, both clamped to 0..64.
QUILFEN_WIDE_DRAW_TARGET inline uint64_t ChunkRange(int64_t lo, int64_t hi) {
    lo = std::clamp<int64_t>(lo, 0, 64);
    hi = std::clamp<int64_t>(hi, 0, 64);
    return _bzhi_u64(~uint64_t(0), unsigned(hi)) & ~_bzhi_u64(~uint64_t(0), unsigned(lo));
}

inline uint8_t* Address(const PixelView& d, int64_t x, int64_t y, int32_t bpp) {
    // The chunk of a row may begin before the destination; only its visible bytes are touched.
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(d.bits) + uintptr_t(y * d.pitch + x * bpp));
}

// One 64-byte chunk of a box row as drawn: the shape's bytes (ks of them: from the source at src,
// from the packed copy at p, or the fill) with the outline's (ko, from its pixels at e, or the
// fill) over them. `shape` is the chunk's whole shape mask, which the packed row holds even where
// ks is clipped; p and e move past the bytes the chunk takes.
template <WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET inline __m512i ComposeChunk(uint64_t shape, uint64_t ks, uint64_t ko,
                                                     const uint8_t* src, const uint8_t*& p, const uint8_t*& e,
                                                     const __m512i& shapeFill, const __m512i& outlineFill) {
    __m512i v;
    if constexpr (S == WideInk::Copy) {
        v = _mm512_maskz_loadu_epi8(ks, src);
    } else if constexpr (S == WideInk::Packed) {
        v = _mm512_maskz_expand_epi8(shape, _mm512_loadu_si512(p));
        p += _mm_popcnt_u64(shape);
    } else if constexpr (S == WideInk::Fill) {
        v = shapeFill;
    } else {
        v = _mm512_setzero_si512();
    }
    if constexpr (O == WideInk::Edge) {
        const unsigned n = unsigned(_mm_popcnt_u64(ko));
        v = _mm512_mask_expand_epi8(v, ko, _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t(0), n), e));
        e += n;
    } else if constexpr (O == WideInk::Fill) {
        v = _mm512_mask_mov_epi8(v, ko, outlineFill);
    }
    return v;
}

// The upright piece, straight to the destination: per 64-byte chunk of a row the shape's bytes
// loaded (or the fill), the outline's expanded from its pixels (or filled) over them, and one
// masked store of both. Every chunk of every drawn row is walked, so the outline's pixels are
// read in order; a chunk clipped away has an empty mask and touches no memory.
template <WideInk S, WideInk O, bool Clip, int Words>
QUILFEN_WIDE_DRAW_TARGET void DrawUprightRows(const WideDrawRequest& q, const PieceWideCache& c,
                                              int32_t words, const uint64_t* clips, const uint8_t* edgeBase,
                                              const FillVectors& sf, const FillVectors& of) {
    const PixelView& d = *q.destination;
    const int32_t bpp = d.bytesPerPixel;
    if constexpr (Words > 0) words = Words;
    const uint64_t* sm = c.Rows(q.top);
    const uint64_t* om = sm + words;
    const uint8_t* e = O == WideInk::Edge ? edgeBase + c.Cursor()[q.top] : nullptr;
    const uint8_t* src = S == WideInk::Copy ? q.source + q.sourcePitch * q.top : nullptr;
    const uint8_t* p = S == WideInk::Packed ? c.packed.data() + c.ShapeCursor()[q.top] : nullptr;
    uint8_t* row = Address(d, q.x, int64_t(q.y) + q.top, bpp);
    for (int32_t r = q.top; r <= q.bottom; ++r) {
        for (int32_t j = 0; j < words; ++j) {
            const uint64_t clip = Clip ? clips[j] : ~uint64_t(0);
            const uint64_t ks = S != WideInk::None ? sm[j] & clip : 0;
            const uint64_t ko = O != WideInk::None ? om[j] : 0;
            const int phase = bpp == 3 ? j % 3 : 0;
            const __m512i v = ComposeChunk<S, O>(S == WideInk::Packed ? sm[j] : 0, ks, ko,
                                                 S == WideInk::Copy ? src + 64 * j : nullptr, p, e,
                                                 sf.phase[phase], of.phase[phase]);
            _mm512_mask_storeu_epi8(row + 64 * j, ks | (ko & clip), v);
        }
        sm += 2 * words, om += 2 * words;
        if constexpr (S == WideInk::Copy) src += q.sourcePitch;
        row += d.pitch;
    }
}

template <WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET void DrawUpright(const WideDrawRequest& q, const PieceWideCache& c,
                                          const uint8_t* edgeBase, const FillVectors& sf,
                                          const FillVectors& of) {
    const int32_t bpp = q.destination->bytesPerPixel;
    const int32_t words = c.words;
    if (q.left > 0 || q.right < c.width - 1) {
        // The visible bytes [a, b) of a box row, per chunk.
        thread_local std::vector<uint64_t> clips;
        clips.resize(size_t(words));
        const int64_t a = int64_t(q.left) * bpp, b = int64_t(q.right + 1) * bpp;
        for (int32_t j = 0; j < words; ++j)
            clips[size_t(j)] = ChunkRange(a - 64 * int64_t(j), b - 64 * int64_t(j));
        DrawUprightRows<S, O, true, 0>(q, c, words, clips.data(), edgeBase, sf, of);
        return;
    }
    switch (words) {
    case 1:
        DrawUprightRows<S, O, false, 1>(q, c, words, nullptr, edgeBase, sf, of);
        break;
    case 2:
        DrawUprightRows<S, O, false, 2>(q, c, words, nullptr, edgeBase, sf, of);
        break;
    default:
        DrawUprightRows<S, O, false, 0>(q, c, words, nullptr, edgeBase, sf, of);
        break;
    }
}

// 16 pixels of Bpp bytes (the low bytes of a vector) as 16 dwords, and back.
template <int Bpp> QUILFEN_WIDE_DRAW_TARGET inline __m512i Spread(__m512i v) {
    if constexpr (Bpp == 1) {
        return _mm512_cvtepu8_epi32(_mm512_castsi512_si128(v));
    } else if constexpr (Bpp == 2) {
        return _mm512_cvtepu16_epi32(_mm512_castsi512_si256(v));
    } else if constexpr (Bpp == 3) {
        const __m512i spread =
            _mm512_set_epi8(0, 47, 46, 45, 0, 44, 43, 42, 0, 41, 40, 39, 0, 38, 37, 36, 0, 35, 34, 33, 0, 32,
                            31, 30, 0, 29, 28, 27, 0, 26, 25, 24, 0, 23, 22, 21, 0, 20, 19, 18, 0, 17, 16, 15,
                            0, 14, 13, 12, 0, 11, 10, 9, 0, 8, 7, 6, 0, 5, 4, 3, 0, 2, 1, 0);
        return _mm512_permutexvar_epi8(spread, v);
    } else {
        return v;
    }
}
template <int Bpp> QUILFEN_WIDE_DRAW_TARGET inline __m512i Pack(__m512i v) {
    if constexpr (Bpp == 1) {
        return _mm512_castsi128_si512(_mm512_cvtepi32_epi8(v));
    } else if constexpr (Bpp == 2) {
        return _mm512_castsi256_si512(_mm512_cvtepi32_epi16(v));
    } else if constexpr (Bpp == 3) {
        const __m512i pack =
            _mm512_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 62, 61, 60, 58, 57, 56, 54, 53,
                            52, 50, 49, 48, 46, 45, 44, 42, 41, 40, 38, 37, 36, 34, 33, 32, 30, 29, 28, 26,
                            25, 24, 22, 21, 20, 18, 17, 16, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0);
        return _mm512_permutexvar_epi8(pack, v);
    } else {
        return v;
    }
}

// n (at most 64) bits of a plane row from bit `bit` on.
QUILFEN_WIDE_DRAW_TARGET inline uint64_t RowBits(const uint64_t* row, int32_t words, int64_t bit,
                                                 unsigned n) {
    const int64_t w = bit >> 6;
    const unsigned s = unsigned(bit & 63);
    uint64_t v = row[w] >> s;
    if (s && w + 1 < words) v |= row[w + 1] << (64 - s);
    return _bzhi_u64(v, n);
}
// Set bits of a plane row before bit `bit`.
QUILFEN_WIDE_DRAW_TARGET inline uint32_t BitsBefore(const uint64_t* row, int64_t bit) {
    uint32_t n = 0;
    const int64_t w = bit >> 6;
    for (int64_t k = 0; k < w; ++k)
        n += uint32_t(_mm_popcnt_u64(row[k]));
    if (bit & 63) n += uint32_t(_mm_popcnt_u64(_bzhi_u64(row[w], unsigned(bit & 63))));
    return n;
}

// Rows of a 16 x 16 block of dwords become its columns.
QUILFEN_WIDE_DRAW_TARGET inline void Transpose16(__m512i r[16]) {
    __m512i t[16];
    for (int k = 0; k < 8; ++k) {
        t[2 * k] = _mm512_unpacklo_epi32(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm512_unpackhi_epi32(r[2 * k], r[2 * k + 1]);
    }
    for (int k = 0; k < 4; ++k) {
        r[4 * k + 0] = _mm512_unpacklo_epi64(t[4 * k + 0], t[4 * k + 2]);
        r[4 * k + 1] = _mm512_unpackhi_epi64(t[4 * k + 0], t[4 * k + 2]);
        r[4 * k + 2] = _mm512_unpacklo_epi64(t[4 * k + 1], t[4 * k + 3]);
        r[4 * k + 3] = _mm512_unpackhi_epi64(t[4 * k + 1], t[4 * k + 3]);
    }
    // Now r[4 k + m], 128-bit lane L, holds column 4 L + m of rows 4 k .. 4 k + 3.
    for (int m = 0; m < 4; ++m) {
        const __m512i u0 = _mm512_shuffle_i32x4(r[m], r[4 + m], 0x44);
        const __m512i u1 = _mm512_shuffle_i32x4(r[m], r[4 + m], 0xEE);
        const __m512i u2 = _mm512_shuffle_i32x4(r[8 + m], r[12 + m], 0x44);
        const __m512i u3 = _mm512_shuffle_i32x4(r[8 + m], r[12 + m], 0xEE);
        t[0 + m] = _mm512_shuffle_i32x4(u0, u2, 0x88);
        t[4 + m] = _mm512_shuffle_i32x4(u0, u2, 0xDD);
        t[8 + m] = _mm512_shuffle_i32x4(u1, u3, 0x88);
        t[12 + m] = _mm512_shuffle_i32x4(u1, u3, 0xDD);
    }
    for (int k = 0; k < 16; ++k)
        r[k] = t[k];
}

// Pixels [c0, c0 + n) of box row r (n * Bpp at most 64) as they are drawn, packed from byte 0:
// the shape's (from the source or the fill) with the outline's over them; `covered` gets the
// bytes that either mask covers.
template <int Bpp, WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET inline __m512i
BoxBytes(const WideDrawRequest& q, const PieceWideCache& c, const uint8_t* edgeBase, const FillVectors& sf,
         const FillVectors& of, int32_t r, int32_t c0, unsigned n, uint64_t* covered = nullptr) {
    const int64_t at = int64_t(c0) * Bpp;
    const unsigned bytes = n * Bpp;
    const uint64_t* row = c.Rows(r);
    const uint64_t ks = S != WideInk::None ? RowBits(row, c.words, at, bytes) : 0;
    if (covered) *covered = ks;
    __m512i v;
    if constexpr (S == WideInk::Copy)
        v = _mm512_maskz_loadu_epi8(ks, q.source + q.sourcePitch * r + at);
    else if constexpr (S == WideInk::Packed)
        v = _mm512_maskz_expand_epi8(
            ks, _mm512_loadu_si512(c.packed.data() + c.ShapeCursor()[r] + BitsBefore(row, at)));
    else if constexpr (S == WideInk::Fill)
        v = sf.phase[0]; // the segment begins at a pixel
    else
        v = _mm512_setzero_si512();
    if constexpr (O != WideInk::None) {
        const uint64_t* om = row + c.words;
        const uint64_t ko = RowBits(om, c.words, at, bytes);
        if (covered) *covered |= ko;
        if constexpr (O == WideInk::Edge) {
            const uint8_t* e = edgeBase + c.Cursor()[r] + BitsBefore(om, at);
            const unsigned k = unsigned(_mm_popcnt_u64(ko));
            v = _mm512_mask_expand_epi8(v, ko, _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t(0), k), e));
        } else {
            v = _mm512_mask_mov_epi8(v, ko, of.phase[0]);
        }
    }
    return v;
}
// The same pixels (n at most 16) as dwords.
template <int Bpp, WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET inline __m512i BoxPixels(const WideDrawRequest& q, const PieceWideCache& c,
                                                  const uint8_t* edgeBase, const FillVectors& sf,
                                                  const FillVectors& of, int32_t r, int32_t c0, unsigned n) {
    return Spread<Bpp>(BoxBytes<Bpp, S, O>(q, c, edgeBase, sf, of, r, c0, n));
}

// Pixels per vector of a half-turned row, and the byte moves that reverse the order of the
// pixels of a full segment (pixel p of the result is pixel Group - 1 - p of the row).
template <int Bpp> constexpr int kGroup = 64 / Bpp;
template <int Bpp> QUILFEN_WIDE_DRAW_TARGET inline __m512i ReversePixels() {
    alignas(64) uint8_t index[64];
    for (int k = 0; k < 64; ++k)
        index[k] = k < kGroup<Bpp> * Bpp ? uint8_t((kGroup<Bpp> - 1 - k / Bpp) * Bpp + k % Bpp) : 0;
    return _mm512_load_si512(index);
}

// n dword pixels to turned row t from turned column i0 on, where the turned plane has them.
template <int Bpp>
QUILFEN_WIDE_DRAW_TARGET inline void PutTurned(const WideDrawRequest& q, const WidePlane& plane, int32_t t,
                                               int32_t i0, unsigned n, __m512i v) {
    const uint64_t k = RowBits(plane.Row(t), plane.words, int64_t(i0) * Bpp, n * Bpp);
    _mm512_mask_storeu_epi8(Address(*q.destination, int64_t(q.x) + i0, int64_t(q.y) + t, Bpp), k,
                            Pack<Bpp>(v));
}

// 8-bit quarter turns, 16 x 16 pixels at a time as bytes: four rows of a block in each vector
// (a row's 16 bytes in lane l of vector l / 4), turned by two rounds of two-vector byte moves,
// so that lane k % 4 of vector k / 4 holds column k. Rows and columns outside the block's
// visible part are left as they are and never stored.
QUILFEN_WIDE_DRAW_TARGET inline void TurnBytes16(__m512i a[4]) {
    alignas(64) static const struct Moves {
        uint8_t first[2][64], second[2][64];
        Moves() {
            for (int k = 0; k < 64; ++k) {
                // First: rows 0-7 (or 8-15) of columns 0-7 and of columns 8-15, 8 bytes a row.
                first[0][k] = uint8_t(16 * (k / 8) + k % 8);
                first[1][k] = uint8_t(16 * (k / 8) + 8 + k % 8);
                // Second: byte 16 l + R is row R of column l (or 4 + l) of that half.
                const int l = k / 16, row = k % 16;
                second[0][k] = uint8_t(8 * row + l);
                second[1][k] = uint8_t(8 * row + 4 + l);
            }
        }
    } moves;
    const __m512i f0 = _mm512_load_si512(moves.first[0]), f1 = _mm512_load_si512(moves.first[1]);
    const __m512i s0 = _mm512_load_si512(moves.second[0]), s1 = _mm512_load_si512(moves.second[1]);
    const __m512i top0 = _mm512_permutex2var_epi8(a[0], f0, a[1]),
                  top1 = _mm512_permutex2var_epi8(a[0], f1, a[1]);
    const __m512i low0 = _mm512_permutex2var_epi8(a[2], f0, a[3]),
                  low1 = _mm512_permutex2var_epi8(a[2], f1, a[3]);
    a[0] = _mm512_permutex2var_epi8(top0, s0, low0);
    a[1] = _mm512_permutex2var_epi8(top0, s1, low0);
    a[2] = _mm512_permutex2var_epi8(top1, s0, low1);
    a[3] = _mm512_permutex2var_epi8(top1, s1, low1);
}

// Stores the n columns from box column c0 on of an 8-bit block turned by TurnBytes16 (column k in
// lane k % 4 of a[k / 4]): each becomes turned row t from turned column i0 on, `rows` pixels long,
// where the turned plane has them.
QUILFEN_WIDE_DRAW_TARGET inline void PutTurnedBytes(const WideDrawRequest& q, const WidePlane& plane,
                                                    int32_t w, bool one, int32_t c0, unsigned n, int32_t i0,
                                                    unsigned rows, const __m512i a[4]) {
    for (unsigned k = 0; k < n; ++k) {
        const int32_t t = one ? c0 + int32_t(k) : w - 1 - c0 - int32_t(k);
        const unsigned shift = 16 * (k % 4);
        const uint64_t keep = RowBits(plane.Row(t), plane.words, i0, rows) << shift;
        uint8_t* to = Address(*q.destination, int64_t(q.x) + i0, int64_t(q.y) + t, 1) - shift;
        _mm512_mask_storeu_epi8(to, keep, a[k / 4]);
    }
}

// Pixels [c0, c0 + n) (n at most 16) of 8-bit box row r into lane l of v, as BoxBytes makes them.
template <WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET inline __m512i
LaneBytes(__m512i v, const WideDrawRequest& q, const PieceWideCache& c, const uint8_t* edgeBase,
          const FillVectors& of, int32_t r, int32_t c0, unsigned n, unsigned l) {
    const unsigned shift = 16 * l;
    const uint64_t* row = c.Rows(r);
    if constexpr (S == WideInk::Copy) {
        const uint64_t ks = RowBits(row, c.words, c0, n);
        // The lane's bytes at the row's pixels: the vector starts 16 l bytes before them.
        const uint8_t* from = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(q.source) +
                                                               uintptr_t(q.sourcePitch * r + c0) - shift);
        v = _mm512_mask_loadu_epi8(v, ks << shift, from);
    } else if constexpr (S == WideInk::Packed) {
        const uint64_t ks = RowBits(row, c.words, c0, n);
        v = _mm512_mask_expand_epi8(
            v, ks << shift, _mm512_loadu_si512(c.packed.data() + c.ShapeCursor()[r] + BitsBefore(row, c0)));
    }
    if constexpr (O != WideInk::None) {
        const uint64_t* om = row + c.words;
        const uint64_t ko = RowBits(om, c.words, c0, n) << shift;
        if constexpr (O == WideInk::Edge) {
            const uint8_t* e = edgeBase + c.Cursor()[r] + BitsBefore(om, c0);
            const unsigned k = unsigned(_mm_popcnt_u64(ko));
            v = _mm512_mask_expand_epi8(v, ko, _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t(0), k), e));
        } else {
            v = _mm512_mask_mov_epi8(v, ko, of.phase[0]);
        }
    }
    return v;
}

template <WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET void DrawQuarter8(const WideDrawRequest& q, const PieceWideCache& c,
                                           const WidePlane& plane, const uint8_t* edgeBase,
                                           const FillVectors& sf, const FillVectors& of) {
    const int32_t w = c.width, h = c.height, cl = q.left, cr = q.right, rt = q.top, rb = q.bottom;
    const bool one = q.rotation == 1;
    const __m512i start = S == WideInk::Fill ? sf.phase[0] : _mm512_setzero_si512();
    // Rotation 1: lane l of a column is row top - l, and the turned row runs rightward from
    // column h - 1 - top. Rotation 3: lane l is row top + l, from column top.
    for (int32_t top = one ? rb : rt; one ? top >= rt : top <= rb; top += one ? -16 : 16) {
        const unsigned rows = unsigned(std::min(16, one ? top - rt + 1 : rb - top + 1));
        const int32_t i0 = one ? h - 1 - top : top;
        for (int32_t c0 = cl; c0 <= cr; c0 += 16) {
            const unsigned n = unsigned(std::min(16, cr - c0 + 1));
            __m512i a[4] = {start, start, start, start};
            for (unsigned l = 0; l < rows; ++l)
                a[l / 4] = LaneBytes<S, O>(a[l / 4], q, c, edgeBase, of,
                                           one ? top - int32_t(l) : top + int32_t(l), c0, n, l % 4);
            TurnBytes16(a);
            PutTurnedBytes(q, plane, w, one, c0, n, i0, rows, a);
        }
    }
}

// Boxes whose rows fit in two vectors are turned from whole rows: a row's shape and outline are put
// together as the upright draw puts them (from the planes' own words, so without shifting masks
// or counting outline bytes per segment), and each turned segment is then one two-vector byte
// permutation of the row.
constexpr int64_t kNarrowRowBytes = 128;

// Box row r as drawn, bytes 0-63 in v[0] and 64-127 in v[1] (a row of at most 128 bytes), and the
// bytes that either mask covers. The whole row is read: the source holds the whole box.
template <int Bpp, WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET inline void
ComposeRow(const WideDrawRequest& q, const PieceWideCache& c, const uint8_t* edgeBase, const FillVectors& sf,
           const FillVectors& of, int32_t r, __m512i v[2], uint64_t covered[2]) {
    const int32_t words = c.words;
    const uint64_t* sm = c.Rows(r);
    const uint64_t* om = sm + words;
    const uint8_t* src = S == WideInk::Copy ? q.source + q.sourcePitch * r : nullptr;
    const uint8_t* p = S == WideInk::Packed ? c.packed.data() + c.ShapeCursor()[r] : nullptr;
    const uint8_t* e = O == WideInk::Edge ? edgeBase + c.Cursor()[r] : nullptr;
    for (int32_t j = 0; j < 2; ++j) {
        if (j >= words) {
            v[j] = _mm512_setzero_si512(), covered[j] = 0;
            continue;
        }
        const uint64_t ks = S != WideInk::None ? sm[j] : 0;
        const uint64_t ko = O != WideInk::None ? om[j] : 0;
        const int phase = Bpp == 3 ? j : 0; // byte 64 j of a row starts phase j % 3
        v[j] = ComposeChunk<S, O>(ks, ks, ko, S == WideInk::Copy ? src + 64 * j : nullptr, p, e,
                                  sf.phase[phase], of.phase[phase]);
        covered[j] = ks | ko;
    }
}

// The half turn of a narrow box: byte g of turned row h - 1 - r is byte Bpp (w - 1) - Reach[g] of
// box row r, where Reach[g] = Bpp (g / Bpp) - g % Bpp.
template <int Bpp, WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET void DrawHalfNarrow(const WideDrawRequest& q, const PieceWideCache& c,
                                             const uint8_t* edgeBase, const FillVectors& sf,
                                             const FillVectors& of) {
    alignas(64) static const struct Reach {
        int8_t at[128];
        Reach() {
            for (int g = 0; g < 128; ++g)
                at[g] = int8_t(Bpp * (g / Bpp) - g % Bpp);
        }
    } reach;
    const PixelView& d = *q.destination;
    const int32_t w = c.width, h = c.height;
    const __m512i last = _mm512_set1_epi8(char(Bpp * (w - 1)));
    const __m512i moves[2] = {_mm512_sub_epi8(last, _mm512_load_si512(reach.at)),
                              _mm512_sub_epi8(last, _mm512_load_si512(reach.at + 64))};
    // The visible bytes [a, b) of a turned row: box columns [left, right] lie at turned columns
    // [w - 1 - right, w - 1 - left]. Bytes past the row's end are never stored.
    const int64_t a = int64_t(w - 1 - q.right) * Bpp, b = int64_t(w - q.left) * Bpp;
    const uint64_t clips[2] = {ChunkRange(a, b), ChunkRange(a - 64, b - 64)};
    for (int32_t r = q.top; r <= q.bottom; ++r) {
        __m512i v[2];
        uint64_t covered[2];
        ComposeRow<Bpp, S, O>(q, c, edgeBase, sf, of, r, v, covered);
        const __m512i m0 = _mm512_movm_epi8(covered[0]), m1 = _mm512_movm_epi8(covered[1]);
        uint8_t* row = Address(d, q.x, int64_t(q.y) + (h - 1 - r), Bpp);
        for (int32_t j = 0; j < 2; ++j) {
            if (!clips[j]) continue;
            const uint64_t k = clips[j] & _mm512_movepi8_mask(_mm512_permutex2var_epi8(m0, moves[j], m1));
            _mm512_mask_storeu_epi8(row + 64 * j, k, _mm512_permutex2var_epi8(v[0], moves[j], v[1]));
        }
    }
}

// The quarter turns of a narrow box at 16 bits and more: 16 rows put together at a time, then per
// 16 columns the rows' pixels spread to dwords by one permutation each and the block transposed.
template <int Bpp, WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET void DrawQuarterNarrow(const WideDrawRequest& q, const PieceWideCache& c,
                                                const WidePlane& plane, const uint8_t* edgeBase,
                                                const FillVectors& sf, const FillVectors& of) {
    alignas(64) static const struct Spreads {
        int8_t at[64]; // byte b of dword k takes byte Bpp k + b of the row (the rest is not stored)
        Spreads() {
            for (int i = 0; i < 64; ++i)
                at[i] = int8_t(Bpp * (i / 4) + std::min(i % 4, Bpp - 1));
        }
    } spreads;
    const int32_t w = c.width, h = c.height, cl = q.left, cr = q.right, rt = q.top, rb = q.bottom;
    const bool one = q.rotation == 1;
    const __m512i spread = _mm512_load_si512(spreads.at);
    __m512i rows[16][2];
    __m512i block[16];
    // Rotation 1: lane l of a column is row top - l, and the turned row runs rightward from
    // column h - 1 - top. Rotation 3: lane l is row top + l, from column top.
    for (int32_t top = one ? rb : rt; one ? top >= rt : top <= rb; top += one ? -16 : 16) {
        const unsigned count = unsigned(std::min(16, one ? top - rt + 1 : rb - top + 1));
        const int32_t i0 = one ? h - 1 - top : top;
        for (unsigned l = 0; l < count; ++l) {
            uint64_t covered[2];
            ComposeRow<Bpp, S, O>(q, c, edgeBase, sf, of, one ? top - int32_t(l) : top + int32_t(l), rows[l],
                                  covered);
        }
        for (int32_t c0 = cl; c0 <= cr; c0 += 16) {
            const unsigned n = unsigned(std::min(16, cr - c0 + 1));
            // Pixels c0 + k with k < n lie in the row's first 128 bytes; the rest are never stored.
            const __m512i moves = _mm512_add_epi8(spread, _mm512_set1_epi8(char(Bpp * c0)));
            for (unsigned l = 0; l < 16; ++l)
                block[l] = l < count ? _mm512_permutex2var_epi8(rows[l][0], moves, rows[l][1])
                                     : _mm512_setzero_si512();
            Transpose16(block);
            for (unsigned k = 0; k < n; ++k)
                PutTurned<Bpp>(q, plane, one ? c0 + int32_t(k) : w - 1 - c0 - int32_t(k), i0, count,
                               block[k]);
        }
    }
}

// The quarter turns of a narrow 8-bit box: 16 rows put together at a time, then per 16 columns each
// row's bytes moved into its lane by one permutation and the block turned as bytes.
template <WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET void DrawQuarter8Narrow(const WideDrawRequest& q, const PieceWideCache& c,
                                                 const WidePlane& plane, const uint8_t* edgeBase,
                                                 const FillVectors& sf, const FillVectors& of) {
    alignas(64) static const struct Lanes {
        int8_t at[64]; // byte k of every lane takes byte k of the segment
        Lanes() {
            for (int i = 0; i < 64; ++i)
                at[i] = int8_t(i % 16);
        }
    } lanes;
    const int32_t w = c.width, h = c.height, cl = q.left, cr = q.right, rt = q.top, rb = q.bottom;
    const bool one = q.rotation == 1;
    const __m512i lane = _mm512_load_si512(lanes.at);
    __m512i rows[16][2];
    for (int32_t top = one ? rb : rt; one ? top >= rt : top <= rb; top += one ? -16 : 16) {
        const unsigned count = unsigned(std::min(16, one ? top - rt + 1 : rb - top + 1));
        const int32_t i0 = one ? h - 1 - top : top;
        for (unsigned l = 0; l < count; ++l) {
            uint64_t covered[2];
            ComposeRow<1, S, O>(q, c, edgeBase, sf, of, one ? top - int32_t(l) : top + int32_t(l), rows[l],
                                covered);
        }
        for (int32_t c0 = cl; c0 <= cr; c0 += 16) {
            const unsigned n = unsigned(std::min(16, cr - c0 + 1));
            // Bytes c0 + k with k < n lie in the row's first 128 bytes; the rest are never stored.
            const __m512i moves = _mm512_add_epi8(lane, _mm512_set1_epi8(char(c0)));
            __m512i a[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(),
                            _mm512_setzero_si512()};
            for (unsigned l = 0; l < count; ++l)
                a[l / 4] = _mm512_mask_mov_epi8(a[l / 4], __mmask64(0xFFFFull << (16 * (l % 4))),
                                                _mm512_permutex2var_epi8(rows[l][0], moves, rows[l][1]));
            TurnBytes16(a);
            PutTurnedBytes(q, plane, w, one, c0, n, i0, count, a);
        }
    }
}

// A turned piece, from the source to the destination: a narrow box from its composed rows, a wider
// one 16 pixels of a row at a time reversed for the half turn and 16 x 16 blocks transposed for
// the quarter turns; only the visible part of the box [left, right] x [top, bottom] is drawn.
// (Nothing goes on the way through masked stores to scratch memory: a load cannot take its bytes
// from a masked store, so it would wait behind the stores to the destination. The composed rows
// are kept as whole vectors.)
template <int Bpp, WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET void DrawTurned(const WideDrawRequest& q, const PieceWideCache& c,
                                         const WidePlane& plane, const uint8_t* edgeBase,
                                         const FillVectors& sf, const FillVectors& of) {
    const int32_t w = c.width, h = c.height, cl = q.left, cr = q.right, rt = q.top, rb = q.bottom;
    if (int64_t(w) * Bpp <= kNarrowRowBytes) {
        if (q.rotation == 2) {
            DrawHalfNarrow<Bpp, S, O>(q, c, edgeBase, sf, of);
            return;
        }
        if constexpr (Bpp > 1)
            DrawQuarterNarrow<Bpp, S, O>(q, c, plane, edgeBase, sf, of);
        else
            DrawQuarter8Narrow<S, O>(q, c, plane, edgeBase, sf, of);
        return;
    }
    if (q.rotation == 2) { // (c, r) -> column w - 1 - c of row h - 1 - r
        // A row's segment of up to 64 bytes reversed pixel by pixel in one byte permutation, and
        // its covered bytes with it; a shorter segment takes the same moves shifted by its missing
        // pixels (the bytes past its end are not covered).
        constexpr int32_t group = kGroup<Bpp>;
        const __m512i full = ReversePixels<Bpp>();
        for (int32_t r = rt; r <= rb; ++r)
            for (int32_t c0 = cl; c0 <= cr; c0 += group) {
                const unsigned n = unsigned(std::min(group, cr - c0 + 1));
                const __m512i reverse =
                    _mm512_sub_epi8(full, _mm512_set1_epi8(char((group - int32_t(n)) * Bpp)));
                uint64_t covered = 0;
                const __m512i v = _mm512_permutexvar_epi8(
                    reverse, BoxBytes<Bpp, S, O>(q, c, edgeBase, sf, of, r, c0, n, &covered));
                const __mmask64 k =
                    _bzhi_u64(_mm512_movepi8_mask(_mm512_permutexvar_epi8(
                                  reverse, _mm512_maskz_mov_epi8(covered, _mm512_set1_epi8(-1)))),
                              n * Bpp);
                const int32_t t = h - 1 - r, i0 = w - c0 - int32_t(n);
                _mm512_mask_storeu_epi8(Address(*q.destination, int64_t(q.x) + i0, int64_t(q.y) + t, Bpp), k,
                                        v);
            }
        return;
    }
    if constexpr (Bpp == 1) {
        DrawQuarter8<S, O>(q, c, plane, edgeBase, sf, of);
        return;
    }
    __m512i block[16];
    if (q.rotation == 1) { // (c, r) -> column h - 1 - r of row c
        for (int32_t top = rb; top >= rt; top -= 16) {
            // Lane l of a column is row top - l: the turned row runs rightward from column h - 1 - top.
            const unsigned rows = unsigned(std::min(16, top - rt + 1));
            for (int32_t c0 = cl; c0 <= cr; c0 += 16) {
                const unsigned n = unsigned(std::min(16, cr - c0 + 1));
                for (unsigned l = 0; l < 16; ++l)
                    block[l] = l < rows
                                   ? BoxPixels<Bpp, S, O>(q, c, edgeBase, sf, of, top - int32_t(l), c0, n)
                                   : _mm512_setzero_si512();
                Transpose16(block);
                for (unsigned k = 0; k < n; ++k)
                    PutTurned<Bpp>(q, plane, c0 + int32_t(k), h - 1 - top, rows, block[k]);
            }
        }
    } else { // (c, r) -> column r of row w - 1 - c
        for (int32_t top = rt; top <= rb; top += 16) {
            const unsigned rows = unsigned(std::min(16, rb - top + 1));
            for (int32_t c0 = cl; c0 <= cr; c0 += 16) {
                const unsigned n = unsigned(std::min(16, cr - c0 + 1));
                for (unsigned l = 0; l < 16; ++l)
                    block[l] = l < rows
                                   ? BoxPixels<Bpp, S, O>(q, c, edgeBase, sf, of, top + int32_t(l), c0, n)
                                   : _mm512_setzero_si512();
                Transpose16(block);
                for (unsigned k = 0; k < n; ++k)
                    PutTurned<Bpp>(q, plane, w - 1 - c0 - int32_t(k), top, rows, block[k]);
            }
        }
    }
}

template <WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET void DrawInks(const WideDrawRequest& q, const PieceWideCache& c,
                                       const WidePlane* turnedPlane, const uint8_t* edgeBase) {
    const int32_t bpp = q.destination->bytesPerPixel;
    const FillVectors sf = MakeFill(q.shapeFill, bpp), of = MakeFill(q.outlineFill, bpp);
    if (q.rotation == 0) {
        DrawUpright<S, O>(q, c, edgeBase, sf, of);
        return;
    }
    static const WidePlane none;
    const WidePlane& plane = turnedPlane ? *turnedPlane : none; // none for the half turn
    switch (bpp) {
    case 1:
        DrawTurned<1, S, O>(q, c, plane, edgeBase, sf, of);
        break;
    case 2:
        DrawTurned<2, S, O>(q, c, plane, edgeBase, sf, of);
        break;
    case 3:
        DrawTurned<3, S, O>(q, c, plane, edgeBase, sf, of);
        break;
    default:
        DrawTurned<4, S, O>(q, c, plane, edgeBase, sf, of);
        break;
    }
}

template <WideInk S>
void DrawShapeInk(WideInk outline, const WideDrawRequest& q, const PieceWideCache& c,
                  const WidePlane* turnedPlane, const uint8_t* edgeBase) {
    switch (outline) {
    case WideInk::Fill:
        DrawInks<S, WideInk::Fill>(q, c, turnedPlane, edgeBase);
        break;
    case WideInk::Edge:
        DrawInks<S, WideInk::Edge>(q, c, turnedPlane, edgeBase);
        break;
    default:
        if constexpr (S != WideInk::None) DrawInks<S, WideInk::None>(q, c, turnedPlane, edgeBase);
        break;
    }
}

// The source bytes under the shape of the whole box, packed (the box lies in the source).
QUILFEN_WIDE_DRAW_TARGET void PackSource(PieceWideCache& c, const WideDrawRequest& q) {
    const int32_t words = c.words;
    c.packed.resize(size_t(c.ShapeCursor()[c.height]) + 64);
    uint8_t* to = c.packed.data();
    const uint8_t* src = q.source;
    for (int32_t r = 0; r < c.height; ++r, src += q.sourcePitch) {
        const uint64_t* sm = c.Rows(r);
        for (int32_t j = 0; j < words; ++j) {
            // A whole vector stored: the bytes past the packed ones are overwritten next or spare.
            _mm512_storeu_si512(
                to, _mm512_maskz_compress_epi8(sm[j], _mm512_maskz_loadu_epi8(sm[j], src + 64 * j)));
            to += _mm_popcnt_u64(sm[j]);
        }
    }
    c.packedFrom = PackedSource{q.source, q.sourcePitch, q.sourceStamp};
}

// Whether the shape's bytes come from the packed copy: made when a later drawing call than the
// one that first drew from these source bytes finds them with the same stamp.
bool UsePacked(PieceWideCache& c, const WideDrawRequest& q) {
    const PackedSource source{q.source, q.sourcePitch, q.sourceStamp};
    if (!source.stamp) return false;
    if (c.PackedHolds(source)) return true;
    if (c.seenFrom == source) {
        if (c.seenPass == q.drawPass) return false;
        PackSource(c, q);
        return true;
    }
    c.seenFrom = source, c.seenPass = q.drawPass;
    return false;
}

bool ProcessorHasWideDraw() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

#endif

} // namespace

void PrefetchPieceWide(const PieceWideCache& cache, const PieceRecord& rec) {
    auto ask = [](const void* p, size_t bytes) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < bytes; i += 64)
            __builtin_prefetch(b + i);
        if (bytes) __builtin_prefetch(b + bytes - 1);
    };
    ask(cache.block.data(), cache.block.size() * sizeof(uint64_t));
    const int turn = rec.rotation & 3;
    if (turn & 1) {
        const WidePlane& turned = cache.turned[0][turn];
        ask(turned.bits.data(), turned.bits.size() * sizeof(uint64_t));
    }
    ask(rec.mask.data(), rec.mask.size());
    ask(rec.edgeMask.data(), rec.edgeMask.size());
    ask(rec.edgePixels.data(), rec.edgePixels.size());
}

bool WideDrawAvailable() {
#if QUILFEN_WIDE_DRAW
    static const bool available = ProcessorHasWideDraw();
    return available;
#else
    return false;
#endif
}

bool DrawPieceWide(PieceWideCache& cache, const PieceRecord& rec, const WideDrawRequest& q) {
#if QUILFEN_WIDE_DRAW
    if (!WideDrawAvailable() || !q.destination) return false;
    const int32_t bpp = q.destination->bytesPerPixel;
    const bool shape = q.shape != WideInk::None, outline = q.outline != WideInk::None;
    if ((!shape && !outline) || (q.shape == WideInk::Copy && !q.source) || q.shape == WideInk::Edge ||
        q.shape == WideInk::Packed || q.outline == WideInk::Copy || q.outline == WideInk::Packed)
        return false;
    if (!Refresh(cache, rec, bpp, shape, outline)) return false;
    // Outline pixels shorter than the mask (never built, or built for another picture) are drawn
    // as far as they reach by the portable blitters.
    if (q.outline == WideInk::Edge && rec.edgePixels.size() < size_t(cache.outlineOpaque) * size_t(bpp))
        return false;
    const int turn = q.rotation & 3;
    const WidePlane* turned = nullptr;
    if (turn == 1 || turn == 3) {
        // One turned plane stands for what the draw covers: the shape's, when the outline lies
        // within it, or the outline's alone. (The half turn turns the upright rows' bytes.)
        if (shape && outline && !OutlineInShape(cache)) return false;
        turned = &TurnedPlane(cache, rec, shape, turn);
    }
    WideDrawRequest r = q;
    r.rotation = turn;
    const uint8_t* edgeBase = rec.edgePixels.data();
    switch (q.shape) {
    case WideInk::Copy:
        if (UsePacked(cache, q))
            DrawShapeInk<WideInk::Packed>(q.outline, r, cache, turned, edgeBase);
        else
            DrawShapeInk<WideInk::Copy>(q.outline, r, cache, turned, edgeBase);
        break;
    case WideInk::Fill:
        DrawShapeInk<WideInk::Fill>(q.outline, r, cache, turned, edgeBase);
        break;
    default:
        DrawShapeInk<WideInk::None>(q.outline, r, cache, turned, edgeBase);
        break;
    }
    return true;
#else
    (void)cache, (void)rec, (void)q;
    return false;
#endif
}
