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

void RebuildMask(WideMask& m, const std::vector<uint8_t>& mask, int32_t w, int32_t h, int32_t bpp) {
    m.key = mask;
    for (bool& made : m.made)
        made = false;
    m.opaque = 0;
    m.cursor.clear();
    m.usable = w > 0 && h > 0 && int64_t(w) * h * bpp <= kMaxBoxBytes && PieceMaskFits(mask, w, h);
    if (!m.usable) return;
    MakePlane(m.plane[0], mask, w, h, bpp, 0);
    m.made[0] = true;
    m.cursor.assign(size_t(h) + 1, 0);
    std::vector<uint32_t> perRow(size_t(h), 0);
    ForEachOpaqueRun(mask, [&](int32_t r, int64_t, int64_t n) { perRow[size_t(r)] += uint32_t(n); });
    for (int32_t r = 0; r < h; ++r) {
        m.cursor[size_t(r) + 1] = m.cursor[size_t(r)] + perRow[size_t(r)] * uint32_t(bpp);
        m.opaque += perRow[size_t(r)];
    }
}

// Brings the cache's masks in line with the record (those the draw needs); false when a needed
// mask cannot be drawn this way.
bool Refresh(PieceWideCache& c, const PieceRecord& rec, int32_t bpp, bool shape, bool outline) {
    if (c.width != rec.width || c.height != rec.height || c.bytesPerPixel != bpp) {
        c.width = rec.width, c.height = rec.height, c.bytesPerPixel = bpp;
        c.shapeChecked = c.outlineChecked = false;
        c.outlineInShape = -1;
    }
    auto same = [](const WideMask& m, const std::vector<uint8_t>& mask) {
        return m.key.size() == mask.size() &&
               (mask.empty() || std::memcmp(m.key.data(), mask.data(), mask.size()) == 0);
    };
    if (shape && (!c.shapeChecked || !same(c.shape, rec.mask))) {
        RebuildMask(c.shape, rec.mask, rec.width, rec.height, bpp);
        c.shapeChecked = true;
        c.outlineInShape = -1;
    }
    if (outline && (!c.outlineChecked || !same(c.outline, rec.edgeMask))) {
        RebuildMask(c.outline, rec.edgeMask, rec.width, rec.height, bpp);
        c.outlineChecked = true;
        c.outlineInShape = -1;
    }
    return (!shape || c.shape.usable) && (!outline || c.outline.usable);
}

// Whether every outline byte is also a shape byte (then the shape's turned planes cover both).
bool OutlineInShape(PieceWideCache& c) {
    if (c.outlineInShape < 0) {
        const std::vector<uint64_t>& s = c.shape.plane[0].bits;
        const std::vector<uint64_t>& e = c.outline.plane[0].bits;
        bool inside = s.size() == e.size();
        for (size_t i = 0; inside && i < s.size(); ++i)
            inside = (e[i] & ~s[i]) == 0;
        c.outlineInShape = inside ? 1 : 0;
    }
    return c.outlineInShape == 1;
}

const WidePlane& PlaneAt(WideMask& m, const std::vector<uint8_t>& mask, int32_t w, int32_t h, int32_t bpp,
                         int turn) {
    if (!m.made[turn]) {
        MakePlane(m.plane[turn], mask, w, h, bpp, turn);
        m.made[turn] = true;
    }
    return m.plane[turn];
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
    const uint64_t* sm = S != WideInk::None ? c.shape.plane[0].Row(q.top) : nullptr;
    const uint64_t* om = O != WideInk::None ? c.outline.plane[0].Row(q.top) : nullptr;
    const uint8_t* e = O == WideInk::Edge ? edgeBase + c.outline.cursor[size_t(q.top)] : nullptr;
    const uint8_t* src = S == WideInk::Copy ? q.source + q.sourcePitch * q.top : nullptr;
    uint8_t* row = Address(d, q.x, int64_t(q.y) + q.top, bpp);
    for (int32_t r = q.top; r <= q.bottom; ++r) {
        for (int32_t j = 0; j < words; ++j) {
            const uint64_t clip = Clip ? clips[j] : ~uint64_t(0);
            const uint64_t ks = S != WideInk::None ? sm[j] & clip : 0;
            const uint64_t ko = O != WideInk::None ? om[j] : 0;
            const int phase = bpp == 3 ? j % 3 : 0;
            __m512i v;
            if constexpr (S == WideInk::Copy)
                v = _mm512_maskz_loadu_epi8(ks, src + 64 * j);
            else if constexpr (S == WideInk::Fill)
                v = sf.phase[phase];
            else
                v = _mm512_setzero_si512();
            if constexpr (O == WideInk::Edge) {
                const unsigned n = unsigned(_mm_popcnt_u64(ko));
                v = _mm512_mask_expand_epi8(v, ko, _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t(0), n), e));
                e += n;
            } else if constexpr (O == WideInk::Fill) {
                v = _mm512_mask_mov_epi8(v, ko, of.phase[phase]);
            }
            _mm512_mask_storeu_epi8(row + 64 * j, ks | (ko & clip), v);
        }
        if constexpr (S != WideInk::None) sm += words;
        if constexpr (O != WideInk::None) om += words;
        if constexpr (S == WideInk::Copy) src += q.sourcePitch;
        row += d.pitch;
    }
}

template <WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET void DrawUpright(const WideDrawRequest& q, const PieceWideCache& c,
                                          const uint8_t* edgeBase, const FillVectors& sf,
                                          const FillVectors& of) {
    const int32_t bpp = q.destination->bytesPerPixel;
    const int32_t words = S != WideInk::None ? c.shape.plane[0].words : c.outline.plane[0].words;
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

// 16 pixels of Bpp bytes as 16 dwords (the pixel in the low bytes), the first n of them loaded.
template <int Bpp> QUILFEN_WIDE_DRAW_TARGET inline __m512i LoadPixels(const uint8_t* p, unsigned n) {
    if constexpr (Bpp == 1) {
        return _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(__mmask16(_bzhi_u32(~0u, n)), p));
    } else if constexpr (Bpp == 2) {
        return _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(__mmask16(_bzhi_u32(~0u, n)), p));
    } else if constexpr (Bpp == 3) {
        const __m512i spread =
            _mm512_set_epi8(0, 47, 46, 45, 0, 44, 43, 42, 0, 41, 40, 39, 0, 38, 37, 36, 0, 35, 34, 33, 0, 32,
                            31, 30, 0, 29, 28, 27, 0, 26, 25, 24, 0, 23, 22, 21, 0, 20, 19, 18, 0, 17, 16, 15,
                            0, 14, 13, 12, 0, 11, 10, 9, 0, 8, 7, 6, 0, 5, 4, 3, 0, 2, 1, 0);
        return _mm512_permutexvar_epi8(spread, _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t(0), 3 * n), p));
    } else {
        return _mm512_maskz_loadu_epi32(__mmask16(_bzhi_u32(~0u, n)), p);
    }
}

// The first n of 16 dword pixels stored as Bpp bytes each.
template <int Bpp> QUILFEN_WIDE_DRAW_TARGET inline void StorePixels(uint8_t* p, __m512i v, unsigned n) {
    if constexpr (Bpp == 1) {
        _mm_mask_storeu_epi8(p, __mmask16(_bzhi_u32(~0u, n)), _mm512_cvtepi32_epi8(v));
    } else if constexpr (Bpp == 2) {
        _mm256_mask_storeu_epi16(p, __mmask16(_bzhi_u32(~0u, n)), _mm512_cvtepi32_epi16(v));
    } else if constexpr (Bpp == 3) {
        const __m512i pack =
            _mm512_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 62, 61, 60, 58, 57, 56, 54, 53,
                            52, 50, 49, 48, 46, 45, 44, 42, 41, 40, 38, 37, 36, 34, 33, 32, 30, 29, 28, 26,
                            25, 24, 22, 21, 20, 18, 17, 16, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0);
        _mm512_mask_storeu_epi8(p, _bzhi_u64(~uint64_t(0), 3 * n), _mm512_permutexvar_epi8(pack, v));
    } else {
        _mm512_mask_storeu_epi32(p, __mmask16(_bzhi_u32(~0u, n)), v);
    }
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

// Copies the mask pixels [cl, cr] x [rt, rb] of the box image to their places in the turned box,
// 16 x 16 pixels at a time for the quarter turns, 16 pixels of a row at a time for the half turn.
template <int Bpp, int Turn>
QUILFEN_WIDE_DRAW_TARGET void TurnBox(const uint8_t* box, ptrdiff_t boxPitch, uint8_t* turned,
                                      ptrdiff_t turnedPitch, int32_t w, int32_t h, int32_t cl, int32_t cr,
                                      int32_t rt, int32_t rb) {
    if constexpr (Turn == 2) { // (c, r) -> column w - 1 - c of row h - 1 - r
        const __m512i iota = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        for (int32_t r = rt; r <= rb; ++r) {
            const uint8_t* s = box + boxPitch * r;
            uint8_t* t = turned + turnedPitch * (h - 1 - r);
            for (int32_t c0 = cl; c0 <= cr; c0 += 16) {
                const unsigned n = unsigned(std::min(16, cr - c0 + 1));
                // Lane l takes pixel c0 + n - 1 - l: the run reversed, from lane 0.
                const __m512i reverse = _mm512_sub_epi32(_mm512_set1_epi32(int(n) - 1), iota);
                const __m512i v =
                    _mm512_permutexvar_epi32(reverse, LoadPixels<Bpp>(s + ptrdiff_t(c0) * Bpp, n));
                StorePixels<Bpp>(t + ptrdiff_t(w - c0 - int32_t(n)) * Bpp, v, n);
            }
        }
        return;
    }
    __m512i block[16];
    if constexpr (Turn == 1) { // (c, r) -> column h - 1 - r of row c
        for (int32_t top = rb; top >= rt; top -= 16) {
            // Lane l of a column is row top - l: the turned row runs left to right from column h - 1 - top.
            const unsigned rows = unsigned(std::min(16, top - rt + 1));
            for (int32_t c0 = cl; c0 <= cr; c0 += 16) {
                const unsigned n = unsigned(std::min(16, cr - c0 + 1));
                for (unsigned l = 0; l < 16; ++l)
                    block[l] =
                        l < rows
                            ? LoadPixels<Bpp>(box + boxPitch * (top - int32_t(l)) + ptrdiff_t(c0) * Bpp, n)
                            : _mm512_setzero_si512();
                Transpose16(block);
                for (unsigned k = 0; k < n; ++k)
                    StorePixels<Bpp>(turned + turnedPitch * (c0 + int32_t(k)) + ptrdiff_t(h - 1 - top) * Bpp,
                                     block[k], rows);
            }
        }
    } else { // (c, r) -> column r of row w - 1 - c
        for (int32_t top = rt; top <= rb; top += 16) {
            const unsigned rows = unsigned(std::min(16, rb - top + 1));
            for (int32_t c0 = cl; c0 <= cr; c0 += 16) {
                const unsigned n = unsigned(std::min(16, cr - c0 + 1));
                for (unsigned l = 0; l < 16; ++l)
                    block[l] =
                        l < rows
                            ? LoadPixels<Bpp>(box + boxPitch * (top + int32_t(l)) + ptrdiff_t(c0) * Bpp, n)
                            : _mm512_setzero_si512();
                Transpose16(block);
                for (unsigned k = 0; k < n; ++k)
                    StorePixels<Bpp>(turned + turnedPitch * (w - 1 - c0 - int32_t(k)) + ptrdiff_t(top) * Bpp,
                                     block[k], rows);
            }
        }
    }
}

template <int Bpp>
QUILFEN_WIDE_DRAW_TARGET void TurnBoxAt(int turn, const uint8_t* box, ptrdiff_t boxPitch, uint8_t* turned,
                                        ptrdiff_t turnedPitch, int32_t w, int32_t h, int32_t cl, int32_t cr,
                                        int32_t rt, int32_t rb) {
    if (turn == 1)
        TurnBox<Bpp, 1>(box, boxPitch, turned, turnedPitch, w, h, cl, cr, rt, rb);
    else if (turn == 2)
        TurnBox<Bpp, 2>(box, boxPitch, turned, turnedPitch, w, h, cl, cr, rt, rb);
    else
        TurnBox<Bpp, 3>(box, boxPitch, turned, turnedPitch, w, h, cl, cr, rt, rb);
}

// A turned piece: the visible rows of its box composed upright in a scratch box (shape, then the
// outline over it), turned into a second scratch box, whose visible rows are stored with the
// turned plane's masks.
template <WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET void DrawTurned(const WideDrawRequest& q, const PieceWideCache& c,
                                         const WidePlane& turnedPlane, const uint8_t* edgeBase,
                                         const FillVectors& sf, const FillVectors& of) {
    thread_local std::vector<uint8_t> boxScratch, turnedScratch;
    const PixelView& d = *q.destination;
    const int32_t bpp = d.bytesPerPixel, w = c.width, h = c.height, turn = q.rotation;
    const int64_t rowBytes = int64_t(w) * bpp;
    const ptrdiff_t boxPitch = ptrdiff_t((rowBytes + 63) & ~int64_t(63));
    const bool odd = (turn & 1) != 0;
    const int32_t tw = odd ? h : w, th = odd ? w : h;
    const ptrdiff_t turnedPitch = ptrdiff_t((int64_t(tw) * bpp + 63) & ~int64_t(63));
    if (boxScratch.size() < size_t(boxPitch) * size_t(h)) boxScratch.resize(size_t(boxPitch) * size_t(h));
    if (turnedScratch.size() < size_t(turnedPitch) * size_t(th))
        turnedScratch.resize(size_t(turnedPitch) * size_t(th));
    uint8_t* const box = boxScratch.data();
    uint8_t* const turned = turnedScratch.data();
    const int32_t words = int32_t(boxPitch / 64);

    // 1. The visible rows of the box, upright.
    const WidePlane& op = c.outline.plane[0];
    for (int32_t r = q.top; r <= q.bottom; ++r) {
        uint8_t* const row = box + boxPitch * r;
        if constexpr (S == WideInk::Copy) {
            const uint8_t* from = q.source + q.sourcePitch * r;
            for (int32_t j = 0; j < words; ++j)
                _mm512_storeu_si512(
                    row + 64 * j,
                    _mm512_maskz_loadu_epi8(ChunkRange(0, rowBytes - 64 * int64_t(j)), from + 64 * j));
        }
        if constexpr (S == WideInk::Fill)
            for (int32_t j = 0; j < words; ++j)
                _mm512_storeu_si512(row + 64 * j, sf.phase[j % 3]);
        if constexpr (O != WideInk::None) {
            const uint64_t* om = op.Row(r);
            const uint8_t* e = O == WideInk::Edge ? edgeBase + c.outline.cursor[size_t(r)] : nullptr;
            for (int32_t j = 0; j < op.words; ++j) {
                const uint64_t ko = om[j];
                if (!ko) continue;
                if constexpr (O == WideInk::Edge) {
                    _mm512_mask_storeu_epi8(row + 64 * j, ko, _mm512_maskz_expandloadu_epi8(ko, e));
                    e += _mm_popcnt_u64(ko);
                } else {
                    _mm512_mask_storeu_epi8(row + 64 * j, ko, of.phase[j % 3]);
                }
            }
        }
    }

    // 2. Turned: the visible part lands on turned rows [tj0, tj1] and columns [ti0, ti1].
    const int32_t cl = q.left, cr = q.right, rt = q.top, rb = q.bottom;
    switch (bpp) {
    case 1:
        TurnBoxAt<1>(turn, box, boxPitch, turned, turnedPitch, w, h, cl, cr, rt, rb);
        break;
    case 2:
        TurnBoxAt<2>(turn, box, boxPitch, turned, turnedPitch, w, h, cl, cr, rt, rb);
        break;
    case 3:
        TurnBoxAt<3>(turn, box, boxPitch, turned, turnedPitch, w, h, cl, cr, rt, rb);
        break;
    default:
        TurnBoxAt<4>(turn, box, boxPitch, turned, turnedPitch, w, h, cl, cr, rt, rb);
        break;
    }
    int32_t ti0, ti1, tj0, tj1;
    if (turn == 1)
        ti0 = h - 1 - rb, ti1 = h - 1 - rt, tj0 = cl, tj1 = cr;
    else if (turn == 2)
        ti0 = w - 1 - cr, ti1 = w - 1 - cl, tj0 = h - 1 - rb, tj1 = h - 1 - rt;
    else
        ti0 = rt, ti1 = rb, tj0 = w - 1 - cr, tj1 = w - 1 - cl;

    // 3. The visible turned rows to the destination.
    const int64_t a = int64_t(ti0) * bpp, b = int64_t(ti1 + 1) * bpp;
    const int64_t j0 = a >> 6, j1 = (b - 1) >> 6;
    const uint64_t firstClip = ChunkRange(a - 64 * j0, b - 64 * j0),
                   lastClip = ChunkRange(a - 64 * j1, b - 64 * j1);
    for (int32_t t = tj0; t <= tj1; ++t) {
        uint8_t* const row = Address(d, q.x, int64_t(q.y) + t, bpp);
        const uint8_t* const from = turned + turnedPitch * t;
        const uint64_t* const m = turnedPlane.Row(t);
        for (int64_t j = j0; j <= j1; ++j) {
            uint64_t k = m[j];
            if (j == j0) k &= firstClip;
            if (j == j1) k &= lastClip;
            if (k) _mm512_mask_storeu_epi8(row + 64 * j, k, _mm512_maskz_loadu_epi8(k, from + 64 * j));
        }
    }
}

template <WideInk S, WideInk O>
QUILFEN_WIDE_DRAW_TARGET void DrawInks(const WideDrawRequest& q, const PieceWideCache& c,
                                       const WidePlane* turnedPlane, const uint8_t* edgeBase) {
    const int32_t bpp = q.destination->bytesPerPixel;
    const FillVectors sf = MakeFill(q.shapeFill, bpp), of = MakeFill(q.outlineFill, bpp);
    if (q.rotation == 0)
        DrawUpright<S, O>(q, c, edgeBase, sf, of);
    else
        DrawTurned<S, O>(q, c, *turnedPlane, edgeBase, sf, of);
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

bool ProcessorHasWideDraw() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

#endif

} // namespace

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
        q.outline == WideInk::Copy)
        return false;
    if (!Refresh(cache, rec, bpp, shape, outline)) return false;
    // Outline pixels shorter than the mask (never built, or built for another picture) are drawn
    // as far as they reach by the portable blitters.
    if (q.outline == WideInk::Edge && rec.edgePixels.size() < size_t(cache.outline.opaque) * size_t(bpp))
        return false;
    const int turn = q.rotation & 3;
    const WidePlane* turned = nullptr;
    if (turn != 0) {
        // One turned plane stands for what the draw covers: the shape's, when the outline lies
        // within it, or the outline's alone.
        if (shape && outline && !OutlineInShape(cache)) return false;
        turned = shape ? &PlaneAt(cache.shape, rec.mask, rec.width, rec.height, bpp, turn)
                       : &PlaneAt(cache.outline, rec.edgeMask, rec.width, rec.height, bpp, turn);
    }
    WideDrawRequest r = q;
    r.rotation = turn;
    const uint8_t* edgeBase = rec.edgePixels.data();
    switch (q.shape) {
    case WideInk::Copy:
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
