#include "model/PieceDraw.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUILFEN_WIDE_BLIT 1
#define QUILFEN_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,bmi2")))
#else
#define QUILFEN_WIDE_BLIT 0
#endif

#include "model/ModelEnvironment.h"
#include "model/PieceDrawWide.h"
#include "model/PieceMask.h"
#include "platform/win/named_lock.h"

uint32_t PieceOutlinePixel = 0;
uint32_t HoldingColour = 0;

namespace {

enum class Ink { Copy, Fill, Edge };

// A well-formed mask decoded once into its opaque runs: a redraw then walks only the runs that
// draw. A view into the words of its piece's tables.
struct RunTable {
    bool usable = false;                 // the mask fits its box and the box is at most 65535 wide
    uint32_t opaque = 0;                 // opaque pixels of the whole mask
    const uint32_t* rowFirst = nullptr;  // per row its first run, then the end of the last row
    const uint32_t* rowCursor = nullptr; // per row the opaque pixels above it
    const uint32_t* runs = nullptr;      // column | length << 16
};

// Where mask pixel (c, r) lands: the pointer of (0, r) and the step from one column to the next.
struct Placement {
    uint8_t* bits;     // the destination's memory
    ptrdiff_t origin;  // byte offset of the screen point of mask pixel (0, 0); may lie outside
    ptrdiff_t colStep; // screen step for c + 1
    ptrdiff_t rowStep; // screen step for r + 1
};

template <int Bpp> inline void StorePixel(uint8_t* d, uint32_t v) {
    d[0] = uint8_t(v);
    if constexpr (Bpp > 1) d[1] = uint8_t(v >> 8);
    if constexpr (Bpp > 2) d[2] = uint8_t(v >> 16);
    if constexpr (Bpp > 3) d[3] = uint8_t(v >> 24);
}

// Runs are short (a row of a piece, a pixel or two of an outline): fixed-size moves beat a call.
inline void CopyBytes(uint8_t* d, const uint8_t* s, size_t n) {
    if (n >= 16) {
        // Whole 16-byte blocks, then one that ends at the run's end (it may overlap the last).
        const size_t last = n - 16;
        for (size_t i = 0; i < last; i += 16)
            std::memcpy(d + i, s + i, 16);
        std::memcpy(d + last, s + last, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
}

template <int Bpp> inline void CopyPixel(uint8_t* d, const uint8_t* s) {
    if constexpr (Bpp == 1)
        d[0] = s[0];
    else
        std::memcpy(d, s, Bpp);
}

// n pixels of the fill from d rightward.
template <int Bpp> inline void FillRun(uint8_t* d, uint32_t v, int32_t n) {
    if constexpr (Bpp == 1) {
        std::memset(d, int(v & 0xFF), size_t(n));
    } else if constexpr (Bpp == 2) {
        const uint16_t x = uint16_t(v);
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(d + 2 * i, &x, 2);
    } else if constexpr (Bpp == 4) {
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(d + 4 * i, &v, 4);
    } else {
        for (int32_t i = 0; i < n; ++i, d += Bpp)
            StorePixel<Bpp>(d, v);
    }
}

// n pixels from s to d, d stepping leftward (half turn) or by a row (quarter turns).
template <int Bpp> inline void CopyReversed(uint8_t* d, const uint8_t* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        CopyPixel<Bpp>(d - ptrdiff_t(i) * Bpp, s + ptrdiff_t(i) * Bpp);
}
template <int Bpp> inline void CopyStrided(uint8_t* d, const uint8_t* s, int32_t n, ptrdiff_t step) {
    for (int32_t i = 0; i < n; ++i, d += step, s += Bpp)
        CopyPixel<Bpp>(d, s);
}
template <int Bpp> inline void FillStrided(uint8_t* d, uint32_t v, int32_t n, ptrdiff_t step) {
    for (int32_t i = 0; i < n; ++i, d += step)
        StorePixel<Bpp>(d, v);
}

// Writes n mask pixels from s (Copy, Edge) or the fill, the first at d, in the rotation's direction.
template <int Bpp, Ink K, int Rot>
inline void PutSpan(uint8_t* d, const uint8_t* s, int32_t n, ptrdiff_t colStep, uint32_t fill) {
    if constexpr (K == Ink::Fill) {
        if constexpr (Rot == 0)
            FillRun<Bpp>(d, fill, n);
        else if constexpr (Rot == 2)
            FillRun<Bpp>(d - ptrdiff_t(n - 1) * Bpp, fill, n);
        else
            FillStrided<Bpp>(d, fill, n, colStep);
    } else {
        if constexpr (Rot == 0)
            CopyBytes(d, s, size_t(n) * Bpp);
        else if constexpr (Rot == 2)
            CopyReversed<Bpp>(d, s, n);
        else
            CopyStrided<Bpp>(d, s, n, colStep);
    }
}

#if QUILFEN_WIDE_BLIT
// Rows of a piece hold runs of every length: masked 32-byte moves copy any of them without a
// branch on its length, and never touch a byte outside the run.
QUILFEN_WIDE_TARGET inline void CopyBytesWide(uint8_t* d, const uint8_t* s, size_t n) {
    for (; n > 32; n -= 32, d += 32, s += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
    const __mmask32 k = __mmask32(_bzhi_u32(~0u, unsigned(n)));
    _mm256_mask_storeu_epi8(d, k, _mm256_maskz_loadu_epi8(k, s));
}
#endif

// The opaque runs of one row of a run table: the shape's from the source or in the fill, the
// outline's in its edge pixels (from the row's cursor) or in the fill.
template <int Bpp, Ink K, int Rot, bool Clip, bool Wide>
__attribute__((always_inline)) inline void
TabledRow(uint8_t* rowBits, const uint8_t* srcRow, const uint8_t* edgeRow, const uint32_t* runs, uint32_t k,
          uint32_t e, int32_t left, int32_t rightEnd, ptrdiff_t colStep, uint32_t fill) {
    ptrdiff_t cursor = 0;
    for (; k < e; ++k) {
        const int32_t c = int32_t(runs[k] & 0xFFFF), n = int32_t(runs[k] >> 16);
        int32_t a = c, b = c + n;
        if constexpr (Clip) {
            a = std::max(a, left);
            b = std::min(b, rightEnd);
        }
        if (a < b) {
            uint8_t* d = rowBits + colStep * a;
            const uint8_t* from = K == Ink::Copy   ? srcRow + ptrdiff_t(a) * Bpp
                                  : K == Ink::Edge ? edgeRow + cursor + ptrdiff_t(a - c) * Bpp
                                                   : nullptr;
            if constexpr (Wide && K != Ink::Fill)
                CopyBytesWide(d, from, size_t(b - a) * Bpp);
            else
                PutSpan<Bpp, K, Rot>(d, from, b - a, colStep, fill);
        }
        if constexpr (K == Ink::Edge) cursor += ptrdiff_t(n) * Bpp;
    }
}

// One blitter per depth, ink, rotation and column clipping. The mask is read in place; a run
// longer than the box's width is cut at the width, and a truncated mask ends its rows.
template <int Bpp, Ink K, int Rot, bool Clip, bool Wide, bool Tabled, int Second = 0>
__attribute__((always_inline)) inline void
BlitBody(const Placement& pl, const uint8_t* p, const uint8_t* maskEnd, int32_t w, int32_t top,
         int32_t bottom, int32_t left, int32_t right, const uint8_t* src, ptrdiff_t srcPitch,
         const uint8_t* edgeBase, ptrdiff_t edge, ptrdiff_t edgeEnd, uint32_t fill, const RunTable* table,
         const RunTable* table2, uint32_t fill2) {
    const int32_t rightEnd = right + 1;
    const ptrdiff_t colStep = Rot == 0 ? Bpp : Rot == 2 ? -Bpp : pl.colStep;
    if constexpr (Tabled) {
        // The table's mask fits the box, and for Edge the edge pixels cover every opaque pixel.
        // With a second table (Second: 1 its runs in fill2, 2 in the edge pixels) each row also
        // gets the outline's runs on top, in the same walk.
        const uint32_t* first = table->rowFirst;
        for (int32_t r = top; r <= bottom; ++r) {
            uint8_t* const rowBits = pl.bits + (pl.origin + pl.rowStep * r);
            const uint8_t* srcRow = K == Ink::Copy ? src + srcPitch * r : nullptr;
            const uint8_t* edgeRow =
                K == Ink::Edge ? edgeBase + ptrdiff_t(table->rowCursor[size_t(r)]) * Bpp : nullptr;
            TabledRow<Bpp, K, Rot, Clip, Wide>(rowBits, srcRow, edgeRow, table->runs, first[r], first[r + 1],
                                               left, rightEnd, colStep, fill);
            if constexpr (Second == 1)
                TabledRow<Bpp, Ink::Fill, Rot, Clip, false>(rowBits, nullptr, nullptr, table2->runs,
                                                            table2->rowFirst[r], table2->rowFirst[r + 1],
                                                            left, rightEnd, colStep, fill2);
            if constexpr (Second == 2)
                TabledRow<Bpp, Ink::Edge, Rot, Clip, Wide>(
                    rowBits, nullptr, edgeBase + ptrdiff_t(table2->rowCursor[size_t(r)]) * Bpp, table2->runs,
                    table2->rowFirst[r], table2->rowFirst[r + 1], left, rightEnd, colStep, fill2);
        }
        return;
    }
    for (int32_t r = top; r <= bottom; ++r) {
        uint8_t* const rowBits = pl.bits + (pl.origin + pl.rowStep * r);
        const uint8_t* srcRow = K == Ink::Copy ? src + srcPitch * r : nullptr;
        int32_t c = 0; // never beyond w, so that long runs cannot overflow it
        for (;;) {
            if (p >= maskEnd) break;
            const uint8_t code = *p++;
            uint32_t length = code & 0x7Fu;
            if (length == 0) {
                if (maskEnd - p < 2) {
                    p = maskEnd;
                    break;
                }
                length = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
                p += 2;
                if (length == 0) break;
            }
            const int32_t n = int32_t(std::min<uint32_t>(length, uint32_t(w - c)));
            if ((code & 0x80) && n > 0) {
                int32_t a = c, b = c + n;
                if constexpr (Clip) {
                    a = std::max(a, left);
                    b = std::min(b, rightEnd);
                }
                if (a < b) {
                    uint8_t* d = rowBits + colStep * a;
                    if constexpr (K == Ink::Copy && Wide) {
                        CopyBytesWide(d, srcRow + ptrdiff_t(a) * Bpp, size_t(b - a) * Bpp);
                    } else if constexpr (K == Ink::Copy) {
                        PutSpan<Bpp, K, Rot>(d, srcRow + ptrdiff_t(a) * Bpp, b - a, colStep, fill);
                    } else if constexpr (K == Ink::Fill) {
                        PutSpan<Bpp, K, Rot>(d, nullptr, b - a, colStep, fill);
                    } else {
                        const ptrdiff_t at = edge + ptrdiff_t(a - c) * Bpp;
                        // Edge pixels shorter than the mask (never built, or built for another
                        // picture) draw what they hold and stop.
                        const int32_t have = int32_t(std::max<ptrdiff_t>(0, (edgeEnd - at) / Bpp));
                        const int32_t m = std::min(b - a, have);
                        if constexpr (Wide) {
                            if (m > 0) CopyBytesWide(d, edgeBase + at, size_t(m) * Bpp);
                        } else {
                            if (m > 0) PutSpan<Bpp, K, Rot>(d, edgeBase + at, m, colStep, fill);
                        }
                    }
                }
                if constexpr (K == Ink::Edge) edge += ptrdiff_t(n) * Bpp; // the cursor follows the mask
            }
            c += n;
        }
    }
}

#define QUILFEN_BLIT_PARAMETERS                                                                              \
    const Placement &pl, const uint8_t *p, const uint8_t *maskEnd, int32_t w, int32_t top, int32_t bottom,   \
        int32_t left, int32_t right, const uint8_t *src, ptrdiff_t srcPitch, const uint8_t *edgeBase,        \
        ptrdiff_t edge, ptrdiff_t edgeEnd, uint32_t fill, const RunTable *table, const RunTable *table2,     \
        uint32_t fill2, int second
#define QUILFEN_BLIT_ARGUMENTS                                                                               \
    pl, p, maskEnd, w, top, bottom, left, right, src, srcPitch, edgeBase, edge, edgeEnd, fill, table,        \
        table2, fill2

template <int Bpp, Ink K, int Rot, bool Clip> void Blit(QUILFEN_BLIT_PARAMETERS) {
    if (table && second == 1)
        BlitBody<Bpp, K, Rot, Clip, false, true, 1>(QUILFEN_BLIT_ARGUMENTS);
    else if (table && second == 2)
        BlitBody<Bpp, K, Rot, Clip, false, true, 2>(QUILFEN_BLIT_ARGUMENTS);
    else if (table)
        BlitBody<Bpp, K, Rot, Clip, false, true>(QUILFEN_BLIT_ARGUMENTS);
    else
        BlitBody<Bpp, K, Rot, Clip, false, false>(QUILFEN_BLIT_ARGUMENTS);
}
#if QUILFEN_WIDE_BLIT
// The same blitter for unturned 8-bit pieces where the processor has masked byte moves (at deeper
// pixels the runs are long enough for the portable block moves to keep up).
template <int Bpp, Ink K, bool Clip> QUILFEN_WIDE_TARGET void BlitWide(QUILFEN_BLIT_PARAMETERS) {
    if (table && second == 1)
        BlitBody<Bpp, K, 0, Clip, K != Ink::Fill, true, 1>(QUILFEN_BLIT_ARGUMENTS);
    else if (table && second == 2)
        BlitBody<Bpp, K, 0, Clip, K != Ink::Fill, true, 2>(QUILFEN_BLIT_ARGUMENTS);
    else if (table)
        BlitBody<Bpp, K, 0, Clip, K != Ink::Fill, true>(QUILFEN_BLIT_ARGUMENTS);
    else
        BlitBody<Bpp, K, 0, Clip, K != Ink::Fill, false>(QUILFEN_BLIT_ARGUMENTS);
}
bool ProcessorHasWideMoves() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
}
bool g_wide = ProcessorHasWideMoves();
#else
bool g_wide = false;
#endif
// Pieces drawn through their byte masks (PieceDrawWide) where the processor allows.
bool g_wideDraw = WideDrawAvailable();
// Counts the calls that draw (a redraw, a drawing at home, one piece): a piece drawn again within
// one of them, in another band of a redraw, is not a sign that the picture stays the same.
std::atomic<uint64_t> g_drawPass{0};

template <int Bpp, Ink K, int Rot>
void BlitRotation(bool clip, const Placement& pl, const uint8_t* maskPos, const uint8_t* maskEnd, int32_t w,
                  int32_t top, int32_t bottom, int32_t left, int32_t right, const uint8_t* src,
                  ptrdiff_t srcPitch, const uint8_t* edgeBase, ptrdiff_t edge, ptrdiff_t edgeEnd,
                  uint32_t fill, const RunTable* table, const RunTable* table2, uint32_t fill2, int second) {
#if QUILFEN_WIDE_BLIT
    if (Rot == 0 && Bpp == 1 && g_wide) {
        if (clip)
            BlitWide<Bpp, K, true>(pl, maskPos, maskEnd, w, top, bottom, left, right, src, srcPitch, edgeBase,
                                   edge, edgeEnd, fill, table, table2, fill2, second);
        else
            BlitWide<Bpp, K, false>(pl, maskPos, maskEnd, w, top, bottom, left, right, src, srcPitch,
                                    edgeBase, edge, edgeEnd, fill, table, table2, fill2, second);
        return;
    }
#endif
    if (clip)
        Blit<Bpp, K, Rot, true>(pl, maskPos, maskEnd, w, top, bottom, left, right, src, srcPitch, edgeBase,
                                edge, edgeEnd, fill, table, table2, fill2, second);
    else
        Blit<Bpp, K, Rot, false>(pl, maskPos, maskEnd, w, top, bottom, left, right, src, srcPitch, edgeBase,
                                 edge, edgeEnd, fill, table, table2, fill2, second);
}

template <int Bpp, Ink K>
void BlitInk(int rotation, bool clip, const Placement& pl, const uint8_t* maskPos, const uint8_t* maskEnd,
             int32_t w, int32_t top, int32_t bottom, int32_t left, int32_t right, const uint8_t* src,
             ptrdiff_t srcPitch, const uint8_t* edgeBase, ptrdiff_t edge, ptrdiff_t edgeEnd, uint32_t fill,
             const RunTable* table, const RunTable* table2, uint32_t fill2, int second) {
#define QUILFEN_BLIT(R)                                                                                      \
    BlitRotation<Bpp, K, R>(clip, pl, maskPos, maskEnd, w, top, bottom, left, right, src, srcPitch,          \
                            edgeBase, edge, edgeEnd, fill, table, table2, fill2, second)
    switch (rotation) {
    case 0:
        QUILFEN_BLIT(0);
        break;
    case 1:
        QUILFEN_BLIT(1);
        break;
    case 2:
        QUILFEN_BLIT(2);
        break;
    default:
        QUILFEN_BLIT(3);
        break;
    }
#undef QUILFEN_BLIT
}

template <int Bpp>
void BlitDepth(Ink ink, int rotation, bool clip, const Placement& pl, const uint8_t* maskPos,
               const uint8_t* maskEnd, int32_t w, int32_t top, int32_t bottom, int32_t left, int32_t right,
               const uint8_t* src, ptrdiff_t srcPitch, const uint8_t* edgeBase, ptrdiff_t edge,
               ptrdiff_t edgeEnd, uint32_t fill, const RunTable* table, const RunTable* table2,
               uint32_t fill2, int second) {
#define QUILFEN_BLIT(K)                                                                                      \
    BlitInk<Bpp, K>(rotation, clip, pl, maskPos, maskEnd, w, top, bottom, left, right, src, srcPitch,        \
                    edgeBase, edge, edgeEnd, fill, table, table2, fill2, second)
    switch (ink) {
    case Ink::Copy:
        QUILFEN_BLIT(Ink::Copy);
        break;
    case Ink::Fill:
        QUILFEN_BLIT(Ink::Fill);
        break;
    case Ink::Edge:
        QUILFEN_BLIT(Ink::Edge);
        break;
    }
#undef QUILFEN_BLIT
}

} // namespace

namespace {

// The run tables of a piece's two masks and a copy of the masks they were made from, in one
// block: a redraw is bound by how many separate places of memory each piece makes it read.
struct PieceRunTables {
    int32_t width = -1;
    int32_t height = -1;
    uint32_t shapeLength = 0; // bytes of the masks copied at the block's start
    uint32_t edgeLength = 0;
    bool built = false;
    RunTable shape;
    RunTable edge;
    std::vector<uint32_t> words;

    const uint8_t* Key() const { return reinterpret_cast<const uint8_t*>(words.data()); }
};

struct DecodedRuns {
    bool usable = false;
    uint32_t opaque = 0;
    std::vector<uint32_t> rowFirst, rowCursor, runs;
};

void DecodeRuns(DecodedRuns& t, const std::vector<uint8_t>& mask, int32_t w, int32_t h) {
    t.opaque = 0;
    t.rowFirst.clear();
    t.rowCursor.clear();
    t.runs.clear();
    t.usable = w > 0 && h > 0 && w <= 0xFFFF && PieceMaskFits(mask, w, h);
    if (!t.usable) return;
    MaskReader reader(mask.data(), mask.data() + mask.size());
    uint32_t column = 0;
    t.rowFirst.push_back(0);
    t.rowCursor.push_back(0);
    while (!reader.AtEnd()) {
        const MaskRun run = reader.Next();
        if (run.endOfRow) {
            column = 0;
            t.rowFirst.push_back(uint32_t(t.runs.size()));
            t.rowCursor.push_back(t.opaque);
            continue;
        }
        if (run.opaque) {
            t.runs.push_back(column | (run.length << 16));
            t.opaque += run.length;
        }
        column += run.length;
    }
}

void BuildRunTables(PieceRunTables& t, const PieceRecord& rec) {
    thread_local DecodedRuns shape, edge;
    const int32_t w = rec.width, h = rec.height;
    DecodeRuns(shape, rec.mask, w, h);
    DecodeRuns(edge, rec.edgeMask, w, h);
    t.width = w, t.height = h;
    t.shapeLength = uint32_t(rec.mask.size()), t.edgeLength = uint32_t(rec.edgeMask.size());
    const size_t keyWords = (size_t(t.shapeLength) + t.edgeLength + 3) / 4;
    auto size = [](const DecodedRuns& d) { return d.rowFirst.size() + d.rowCursor.size() + d.runs.size(); };
    t.words.assign(keyWords + size(shape) + size(edge), 0);
    uint8_t* key = reinterpret_cast<uint8_t*>(t.words.data());
    if (t.shapeLength) std::memcpy(key, rec.mask.data(), t.shapeLength);
    if (t.edgeLength) std::memcpy(key + t.shapeLength, rec.edgeMask.data(), t.edgeLength);
    uint32_t* at = t.words.data() + keyWords;
    auto place = [&at](RunTable& view, const DecodedRuns& d) {
        view.usable = d.usable, view.opaque = d.opaque;
        auto put = [&at](const std::vector<uint32_t>& v) {
            uint32_t* begin = at;
            if (!v.empty()) std::memcpy(at, v.data(), v.size() * sizeof(uint32_t));
            at += v.size();
            return begin;
        };
        view.rowFirst = put(d.rowFirst);
        view.rowCursor = put(d.rowCursor);
        view.runs = put(d.runs);
    };
    place(t.shape, shape);
    place(t.edge, edge);
    t.built = true;
}

// The table of the record's mask as it is now (the shape's, or the outline's), rebuilt when the
// bytes of either mask or the box changed; null when the mask does not fit its box (then it is
// read as it comes).
const RunTable* RunTableOf(PieceRunTables& t, const PieceRecord& rec, bool shape) {
    const std::vector<uint8_t>& mask = shape ? rec.mask : rec.edgeMask;
    const uint32_t length = shape ? t.shapeLength : t.edgeLength;
    const uint8_t* key = t.Key() + (shape ? 0 : t.shapeLength);
    if (!t.built || t.width != rec.width || t.height != rec.height || t.shapeLength != rec.mask.size() ||
        t.edgeLength != rec.edgeMask.size() || (length && std::memcmp(key, mask.data(), length) != 0))
        BuildRunTables(t, rec);
    const RunTable& table = shape ? t.shape : t.edge;
    return table.usable ? &table : nullptr;
}

// Whether a source shares memory with the destination: then pixels are read and written strictly
// in the order of the portable blitters, one piece after the other.
bool SharesMemory(const PixelView& dst, const PixelView* source) {
    if (!source || !source->bits || !dst.bits) return false;
    const uintptr_t d0 = reinterpret_cast<uintptr_t>(dst.bits),
                    s0 = reinterpret_cast<uintptr_t>(source->bits);
    const uintptr_t d1 = d0 + uintptr_t(std::max(dst.pitch, 0)) * uintptr_t(std::max(dst.height, 0));
    const uintptr_t s1 = s0 + uintptr_t(std::max(source->pitch, 0)) * uintptr_t(std::max(source->height, 0));
    return d0 < s1 && s0 < d1;
}

int32_t DrawPieceAt(const PixelView& dst, const PixelView* source, const PieceRecord* rec, int32_t x,
                    int32_t y, int32_t rotation, int32_t mode, PieceRunTables* tables = nullptr,
                    int32_t secondMode = 0, uint32_t secondFill = 0, bool* combined = nullptr,
                    PieceWideCache* wide = nullptr) {
    if (!rec || !dst.Valid() || mode < 1 || mode > 3) return 0;
    rotation &= 3;
    const int32_t w = rec->width, h = rec->height, W = dst.width, H = dst.height;
    if (w <= 0 || h <= 0) return 0;

    // Mask columns [cl, cr] and rows [rt, rb] whose screen points lie on the destination
    // (64-bit so that far-off positions cannot overflow).
    int64_t cl = 0, cr = w - 1, rt = 0, rb = h - 1;
    const int64_t X = x, Y = y;
    switch (rotation) {
    case 0: // (x + c, y + r)
        cl = std::max<int64_t>(cl, -X), cr = std::min<int64_t>(cr, W - 1 - X);
        rt = std::max<int64_t>(rt, -Y), rb = std::min<int64_t>(rb, H - 1 - Y);
        break;
    case 1: // (x + h - 1 - r, y + c)
        rt = std::max<int64_t>(rt, X + h - W), rb = std::min<int64_t>(rb, X + h - 1);
        cl = std::max<int64_t>(cl, -Y), cr = std::min<int64_t>(cr, H - 1 - Y);
        break;
    case 2: // (x + w - 1 - c, y + h - 1 - r)
        cl = std::max<int64_t>(cl, X + w - W), cr = std::min<int64_t>(cr, X + w - 1);
        rt = std::max<int64_t>(rt, Y + h - H), rb = std::min<int64_t>(rb, Y + h - 1);
        break;
    default: // (x + r, y + w - 1 - c)
        rt = std::max<int64_t>(rt, -X), rb = std::min<int64_t>(rb, W - 1 - X);
        cl = std::max<int64_t>(cl, Y + w - H), cr = std::min<int64_t>(cr, Y + w - 1);
        break;
    }
    if (cl > cr || rt > rb) return 0;

    const bool useSource = mode == DrawShape && source != nullptr;
    if (useSource) {
        // The source must hold the whole box and match the destination's depth.
        if (!source->Valid() || source->bytesPerPixel != dst.bytesPerPixel || rec->srcX < 0 ||
            rec->srcY < 0 || int64_t(rec->srcX) + w > source->width ||
            int64_t(rec->srcY) + h > source->height)
            return 0;
    }
    if (wide && g_wideDraw && !(useSource && SharesMemory(dst, source))) {
        WideDrawRequest q;
        q.destination = &dst;
        q.x = x, q.y = y, q.rotation = rotation;
        q.left = int32_t(cl), q.right = int32_t(cr), q.top = int32_t(rt), q.bottom = int32_t(rb);
        if (mode == DrawShape) {
            q.shape = useSource ? WideInk::Copy : WideInk::Fill;
            q.shapeFill = PieceOutlinePixel;
            if (useSource) {
                q.source = source->At(rec->srcX, rec->srcY), q.sourcePitch = source->pitch;
                q.sourceStamp = source->stamp;
                q.drawPass = g_drawPass.load(std::memory_order_relaxed);
            }
            if (secondMode == DrawOutline) q.outline = WideInk::Fill, q.outlineFill = secondFill;
            if (secondMode == DrawBevel) q.outline = WideInk::Edge;
        } else {
            q.outline = mode == DrawOutline ? WideInk::Fill : WideInk::Edge;
            q.outlineFill = PieceOutlinePixel;
        }
        if (DrawPieceWide(*wide, *rec, q)) {
            if (combined && mode == DrawShape && q.outline != WideInk::None) *combined = true;
            return 1;
        }
    }
    const std::vector<uint8_t>& mask = mode == DrawShape ? rec->mask : rec->edgeMask;
    const uint8_t* maskEnd = mask.data() + mask.size();
    const RunTable* table = nullptr;
    const RunTable* table2 = nullptr;
    int second = 0;
    if (tables && mode == DrawShape && (secondMode == DrawOutline || secondMode == DrawBevel)) {
        // The outline drawn in the same walk, row by row on top of the shape: a piece's pixels
        // land on distinct screen points, so this equals drawing it after the whole shape.
        table2 = RunTableOf(*tables, *rec, false);
        if (table2 && secondMode == DrawBevel &&
            rec->edgePixels.size() < size_t(table2->opaque) * size_t(dst.bytesPerPixel))
            table2 = nullptr;
    }
    if (tables) {
        table = RunTableOf(*tables, *rec, mode == DrawShape);
        // Edge pixels shorter than the mask are drawn as far as they reach by the plain walk.
        if (table && mode == DrawBevel &&
            rec->edgePixels.size() < size_t(table->opaque) * size_t(dst.bytesPerPixel))
            table = nullptr;
    }
    if (table && table2) {
        second = secondMode == DrawOutline ? 1 : 2;
        if (combined) *combined = true;
    }
    int32_t skipped = 0;
    const uint8_t* maskPos = table ? mask.data() : SkipMaskRows(mask.data(), maskEnd, int32_t(rt), &skipped);

    const int32_t bpp = dst.bytesPerPixel;
    const ptrdiff_t p = dst.pitch, b = bpp;
    Placement pl{};
    // Pointer arithmetic below stays within the destination for every (c, r) in the clipped ranges.
    auto at = [&](int64_t sx, int64_t sy) { return ptrdiff_t(sy * p + sx * b); };
    switch (rotation) {
    case 0:
        pl = {dst.bits, at(X, Y), b, p};
        break;
    case 1:
        pl = {dst.bits, at(X + h - 1, Y), p, -b};
        break;
    case 2:
        pl = {dst.bits, at(X + w - 1, Y + h - 1), -b, -p};
        break;
    default:
        pl = {dst.bits, at(X, Y + w - 1), -p, b};
        break;
    }
    const Ink ink = useSource ? Ink::Copy : (mode == DrawBevel ? Ink::Edge : Ink::Fill);
    const uint8_t* src = useSource ? source->At(rec->srcX, rec->srcY) : nullptr;
    const ptrdiff_t srcPitch = useSource ? source->pitch : 0;
    const uint8_t* edgeBase = rec->edgePixels.data();
    const ptrdiff_t edge = ptrdiff_t(skipped) * b, edgeEnd = ptrdiff_t(rec->edgePixels.size());
    const bool clip = cl > 0 || cr < w - 1;
    const int32_t top = int32_t(rt), bottom = int32_t(rb), left = int32_t(cl), right = int32_t(cr);
    switch (bpp) {
    case 1:
        BlitDepth<1>(ink, rotation, clip, pl, maskPos, maskEnd, w, top, bottom, left, right, src, srcPitch,
                     edgeBase, edge, edgeEnd, PieceOutlinePixel, table, table2, secondFill, second);
        break;
    case 2:
        BlitDepth<2>(ink, rotation, clip, pl, maskPos, maskEnd, w, top, bottom, left, right, src, srcPitch,
                     edgeBase, edge, edgeEnd, PieceOutlinePixel, table, table2, secondFill, second);
        break;
    case 3:
        BlitDepth<3>(ink, rotation, clip, pl, maskPos, maskEnd, w, top, bottom, left, right, src, srcPitch,
                     edgeBase, edge, edgeEnd, PieceOutlinePixel, table, table2, secondFill, second);
        break;
    default:
        BlitDepth<4>(ink, rotation, clip, pl, maskPos, maskEnd, w, top, bottom, left, right, src, srcPitch,
                     edgeBase, edge, edgeEnd, PieceOutlinePixel, table, table2, secondFill, second);
        break;
    }
    return 1;
}

// The run tables and byte masks of every piece, used by the walks that hold PIECEMutex (and by
// DrawPiece, which runs under it or while a puzzle is cut).
std::vector<PieceRunTables> g_runTables;
std::vector<PieceWideCache> g_wideCaches;

PieceRunTables* RunTablesOf(int32_t piece) {
    return piece >= 0 && size_t(piece) < g_runTables.size() ? &g_runTables[size_t(piece)] : nullptr;
}
PieceWideCache* WideCacheOf(int32_t piece) {
    return piece >= 0 && size_t(piece) < g_wideCaches.size() ? &g_wideCaches[size_t(piece)] : nullptr;
}

// One set of tables per piece of the puzzle (none without one).
void SizeRunTables() {
    const size_t count = PieceArray ? PieceArray->records.size() : 0;
    if (g_runTables.size() != count) g_runTables.resize(count);
    if (g_wideCaches.size() != count) g_wideCaches.resize(count);
}

} // namespace

bool UsePortablePieceBlitters(bool portable) {
    const bool wideDraw = WideDrawAvailable();
    g_wideDraw = wideDraw && !portable;
#if QUILFEN_WIDE_BLIT
    static const bool available = ProcessorHasWideMoves();
    g_wide = available && !portable;
    return available || wideDraw;
#else
    return wideDraw;
#endif
}

int32_t DrawPiece(const PixelView& dst, const PixelView* source, int32_t piece, int32_t x, int32_t y,
                  int32_t rotation, int32_t mode) {
    const PieceRecord* rec = GetPieceRecord(piece);
    if (!rec) return 0;
    SizeRunTables();
    g_drawPass.fetch_add(1, std::memory_order_relaxed);
    return DrawPieceAt(dst, source, rec, x == -1 ? rec->x : x, y == -1 ? rec->y : y,
                       rotation == -1 ? rec->rotation : rotation, mode, nullptr, 0, 0, nullptr,
                       WideCacheOf(piece));
}

namespace {

bool Meets(const win::RECT& a, const win::RECT& b) {
    win::RECT meet;
    return win::IntersectRect(meet, a, b);
}

// One piece of a redraw: what goes on top of its shape (0, the highlight or the bevel) and in
// which colour the highlight is drawn.
struct RedrawItem {
    uint32_t piece;
    int32_t second;
    uint32_t secondFill;
};

// The members of a list that RedrawList draws, in drawing order, with what goes on top of each;
// the rect grows by each as it is taken, so that later pieces are tested against the grown rect.
void CollectList(PieceList* list, win::RECT* rect, bool checkHolder, const ModelEnvironment& env, bool bevel,
                 std::vector<RedrawItem>& items) {
    const uint32_t recordCount = PieceArray ? uint32_t(PieceArray->records.size()) : 0;
    const bool session = checkHolder && env.SessionOpen();
    for (PieceGroup* g = list->tail; g; g = g->previous)
        for (GroupMember* m = g->first; m; m = m->next) {
            if (m->piece >= recordCount) continue;
            const win::RECT own = OwnRectOf(PieceArray->records[m->piece]);
            if (!Meets(own, *rect)) continue;
            // What goes on top of the shape: the highlight, the holder's colour or the bevel.
            RedrawItem item{m->piece, bevel ? DrawBevel : 0, PieceOutlinePixel};
            if (m->selected) {
                item.second = DrawOutline;
            } else if (session) {
                const int holder = env.HolderSlotOfPiece(int32_t(m->piece));
                if (holder != kNobodySlot && holder != env.LocalPlayerSlot())
                    item.second = DrawOutline, item.secondFill = HoldingColour;
            }
            items.push_back(item);
            GrowRect(rect, own);
        }
}

// Draws one piece of a redraw: the shape, then the highlight or the bevel on top.
void DrawItem(const RedrawItem& item, const PixelView& dst, int32_t originY, const PixelView* source) {
    const PieceRecord& rec = PieceArray->records[item.piece];
    PieceRunTables* tables = RunTablesOf(int32_t(item.piece));
    PieceWideCache* wide = WideCacheOf(int32_t(item.piece));
    bool combined = false;
    const int32_t y = int32_t(int64_t(rec.y) - originY);
    DrawPieceAt(dst, source, &rec, rec.x, y, rec.rotation, DrawShape, tables, item.second, item.secondFill,
                &combined, wide);
    if (combined || !item.second) return;
    const uint32_t saved = PieceOutlinePixel;
    PieceOutlinePixel = item.secondFill;
    DrawPieceAt(dst, nullptr, &rec, rec.x, y, rec.rotation, item.second, tables, 0, 0, nullptr, wide);
    PieceOutlinePixel = saved;
}

// Asks for the memory of a piece's rows in the destination and the source before it is drawn:
// each piece's rows lie a pitch apart, which no prefetcher foresees.
void PrefetchRows(const uint8_t* first, ptrdiff_t pitch, int32_t rows, int64_t bytes) {
    for (int32_t r = 0; r < rows; ++r, first += pitch) {
        for (int64_t b = 0; b < bytes; b += 64)
            __builtin_prefetch(first + b, 1);
        __builtin_prefetch(first + bytes - 1, 1);
    }
}
void PrefetchPixels(const PieceRecord& rec, const PixelView& dst, int32_t originY, const PixelView* source,
                    const PieceWideCache* wide) {
    const win::RECT own = OwnRectOf(rec);
    const int64_t left = std::max<int64_t>(own.left, 0), right = std::min<int64_t>(own.right, dst.width);
    const int64_t top = std::max<int64_t>(int64_t(own.top) - originY, 0),
                  bottom = std::min<int64_t>(int64_t(own.bottom) - originY, dst.height);
    if (left >= right || top >= bottom || !dst.Valid()) return;
    PrefetchRows(dst.At(int32_t(left), int32_t(top)), dst.pitch, int32_t(bottom - top),
                 (right - left) * dst.bytesPerPixel);
    if (!source || !source->Valid() || rec.srcX < 0 || rec.srcY < 0 ||
        int64_t(rec.srcX) + rec.width > source->width || int64_t(rec.srcY) + rec.height > source->height)
        return;
    // The piece's packed copy where it holds these pixels (a stale one is not asked for), else the
    // picture's rows.
    const uint8_t* from = source->At(rec.srcX, rec.srcY);
    if (wide && wide->PackedHolds(PackedSource{from, source->pitch, source->stamp})) {
        const size_t bytes = wide->packed.size() - 64;
        for (size_t b = 0; b < bytes; b += 64)
            __builtin_prefetch(wide->packed.data() + b);
        return;
    }
    PrefetchRows(from, source->pitch, rec.height, int64_t(rec.width) * source->bytesPerPixel);
}

template <typename T> void PrefetchObject(const T* object) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(object);
    for (size_t i = 0; i < sizeof(T); i += 64)
        __builtin_prefetch(bytes + i);
    __builtin_prefetch(bytes + sizeof(T) - 1);
}

// Draws the items in order into the destination, with the memory of the next ones asked for.
void DrawItems(const RedrawItem* items, size_t count, const PixelView& dst, int32_t originY,
               const PixelView* source) {
    const PieceRecord* records = PieceArray->records.data();
    // The records 4 ahead, a turned piece's planes 3 ahead, the masks and pixels 1 ahead.
    constexpr size_t kRecordAhead = 4, kTurnedAhead = 3, kPixelsAhead = 1;
    for (size_t i = 0; i < count; ++i) {
        if (i + kRecordAhead < count) {
            PrefetchObject(records + items[i + kRecordAhead].piece);
            if (g_wideDraw) {
                // What every draw reads of the cache lies before its turned planes.
                const uint8_t* wide =
                    reinterpret_cast<const uint8_t*>(g_wideCaches.data() + items[i + kRecordAhead].piece);
                for (size_t b = 0; b < offsetof(PieceWideCache, turned); b += 64)
                    __builtin_prefetch(wide + b);
                __builtin_prefetch(wide + offsetof(PieceWideCache, turned) - 1);
            }
        }
        if (g_wideDraw && i + kTurnedAhead < count) {
            const uint32_t ahead = items[i + kTurnedAhead].piece;
            const int turn = records[ahead].rotation & 3;
            if (turn & 1) { // the quarter turns read the turned planes, further into the cache
                const PieceWideCache& wide = g_wideCaches[ahead];
                __builtin_prefetch(&wide.turned[0][turn]);
                __builtin_prefetch(&wide.turned[1][turn]);
                __builtin_prefetch(&wide.turnedMade);
            }
        }
        if (i + kPixelsAhead < count) {
            const uint32_t ahead = items[i + kPixelsAhead].piece;
            PrefetchPixels(records[ahead], dst, originY, source, g_wideDraw ? &g_wideCaches[ahead] : nullptr);
            if (g_wideDraw) PrefetchPieceWide(g_wideCaches[ahead], records[ahead]);
        }
        DrawItem(items[i], dst, originY, source);
    }
}

// Draws the items band by band of the destination: all that meet a band, in order, clipped to it.
// Each pixel still gets its pieces in the same order, so the picture is the same as one pass
// draws; but a band's rows stay in the cache while its pieces are drawn, where one pass over
// scattered pieces would fetch every row of the back buffer again for every piece over it.
void DrawItemsInBands(const std::vector<RedrawItem>& items, const PixelView& dst, const PixelView* source) {
    if (items.empty() || !dst.Valid()) return;
    // About half a megabyte of the destination per band.
    const int64_t rowBytes = int64_t(dst.width) * dst.bytesPerPixel;
    const int32_t bandRows =
        int32_t(std::clamp<int64_t>((int64_t(1) << 19) / std::max<int64_t>(rowBytes, 1), 16, 4096));
    const int32_t bands = (dst.height + bandRows - 1) / bandRows;
    if (bands <= 1 || SharesMemory(dst, source)) {
        DrawItems(items.data(), items.size(), dst, 0, source);
        return;
    }
    // Each item goes to every band its own rect meets (a stable counting sort by band).
    thread_local std::vector<uint32_t> first, fill;
    thread_local std::vector<RedrawItem> banded;
    first.assign(size_t(bands) + 1, 0);
    auto span = [&](const RedrawItem& item, int32_t& b0, int32_t& b1) {
        const win::RECT own = OwnRectOf(PieceArray->records[item.piece]);
        const int64_t top = std::max<int64_t>(own.top, 0), bottom = std::min<int64_t>(own.bottom, dst.height);
        if (top >= bottom) return false;
        b0 = int32_t(top / bandRows), b1 = int32_t((bottom - 1) / bandRows);
        return true;
    };
    for (const RedrawItem& item : items) {
        int32_t b0, b1;
        if (span(item, b0, b1))
            for (int32_t b = b0; b <= b1; ++b)
                ++first[size_t(b) + 1];
    }
    for (int32_t b = 0; b < bands; ++b)
        first[size_t(b) + 1] += first[size_t(b)];
    fill.assign(first.begin(), first.end() - 1);
    banded.resize(first.back());
    for (const RedrawItem& item : items) {
        int32_t b0, b1;
        if (span(item, b0, b1))
            for (int32_t b = b0; b <= b1; ++b)
                banded[fill[size_t(b)]++] = item;
    }
    for (int32_t b = 0; b < bands; ++b) {
        const int32_t y0 = b * bandRows, rows = std::min(bandRows, dst.height - y0);
        const PixelView band{dst.Row(y0), dst.width, rows, dst.pitch, dst.bytesPerPixel};
        DrawItems(banded.data() + first[size_t(b)], first[size_t(b) + 1] - first[size_t(b)], band, y0,
                  source);
    }
}

// Mask column and row of the screen offset (sx, sy) inside the own rect at the rotation.
void MaskPointOf(const PieceRecord& rec, int32_t sx, int32_t sy, int32_t& c, int32_t& r) {
    const int32_t w = rec.width, h = rec.height;
    switch (rec.rotation & 3) {
    case 0:
        c = sx, r = sy;
        break;
    case 1:
        c = sy, r = h - 1 - sx;
        break;
    case 2:
        c = w - 1 - sx, r = h - 1 - sy;
        break;
    default:
        c = w - 1 - sy, r = sx;
        break;
    }
}

bool MaskOpaqueAt(const std::vector<uint8_t>& mask, int32_t c, int32_t r) {
    const uint8_t* end = mask.data() + mask.size();
    MaskReader reader(SkipMaskRows(mask.data(), end, r, nullptr), end);
    int64_t col = 0;
    for (;;) {
        MaskRun run = reader.Next();
        if (run.endOfRow) return false;
        if (c < col + int64_t(run.length)) return run.opaque;
        col += run.length;
    }
}

// The own rect holds the point, and the point's mask pixel; false outside or on a transparent pixel.
bool PointOnPiece(const PieceRecord& rec, int32_t px, int32_t py, int32_t& c, int32_t& r) {
    const win::RECT own = OwnRectOf(rec);
    if (px < own.left || px >= own.right || py < own.top || py >= own.bottom) return false;
    MaskPointOf(rec, px - own.left, py - own.top, c, r);
    if (c < 0 || r < 0 || c >= rec.width || r >= rec.height) return false;
    return MaskOpaqueAt(rec.mask, c, r);
}

} // namespace

void RedrawList(PieceList* list, win::RECT* rect, const PixelView& destination, const PixelView* source) {
    if (!list || !rect) return;
    win::NamedLockGuard lock(win::PieceMutex());
    SizeRunTables();
    if (!PieceArray) return;
    g_drawPass.fetch_add(1, std::memory_order_relaxed);
    const ModelEnvironment& env = GetModelEnvironment();
    const uint32_t state = env.GameState();
    const bool bevel = env.PieceOutlinesOn() && state != kGameStateSolved;
    // First what is drawn, in order, then the drawing.
    thread_local std::vector<RedrawItem> items;
    items.clear();
    if (list == TableList && SolvedList) CollectList(SolvedList, rect, false, env, bevel, items);
    if (!(state & kGameStateShowPlacedOnly)) CollectList(list, rect, true, env, bevel, items);
    DrawItemsInBands(items, destination, source);
}

namespace {
void DrawAtHome(const win::RECT& rect, const PixelView& dst, const PixelView* source, int32_t offsetX,
                int32_t offsetY, int32_t mode) {
    win::NamedLockGuard lock(win::PieceMutex());
    if (!PieceArray) return;
    SizeRunTables();
    g_drawPass.fetch_add(1, std::memory_order_relaxed);
    for (int32_t i = 0; i < int32_t(PieceArray->records.size()); ++i) {
        win::POINT home;
        if (!GetHomePosition(i, &home, offsetX, offsetY)) continue;
        const PieceRecord& rec = PieceArray->records[size_t(i)];
        const win::RECT homeRect{home.x, home.y, home.x + rec.width, home.y + rec.height};
        if (!Meets(homeRect, rect)) continue;
        // A home coordinate of -1 is a position here, not "the record's own".
        DrawPieceAt(dst, source, &rec, home.x, home.y, 0, mode, RunTablesOf(i), 0, 0, nullptr,
                    WideCacheOf(i));
    }
}
} // namespace

void DrawHomeImage(const win::RECT& rect, const PixelView& destination, const PixelView& source,
                   int32_t offsetX, int32_t offsetY) {
    DrawAtHome(rect, destination, &source, offsetX, offsetY, DrawShape);
}

void DrawAllOutlines(const win::RECT& rect, const PixelView& destination, int32_t offsetX, int32_t offsetY) {
    DrawAtHome(rect, destination, nullptr, offsetX, offsetY, DrawOutline);
}

int32_t PieceCoversPoint(int32_t x, int32_t y, int32_t piece) {
    win::NamedLockGuard lock(win::PieceMutex());
    const PieceRecord* rec = GetPieceRecord(piece);
    int32_t c = 0, r = 0;
    return rec && PointOnPiece(*rec, x, y, c, r) ? 1 : 0;
}

int32_t HitTestList(PieceList* list, int32_t x, int32_t y) {
    if (!list) return -1;
    win::NamedLockGuard lock(win::PieceMutex());
    if (!PieceArray) return -1;
    const PieceRecord* records = PieceArray->records.data();
    const uint32_t count = uint32_t(PieceArray->records.size());
    for (PieceGroup* g = list->head; g; g = g->next) {
        __builtin_prefetch(g->next);
        for (GroupMember* m = g->first; m; m = m->next) {
            if (m->piece >= count) continue;
            const PieceRecord& rec = records[m->piece];
            // The cheap test first: most pieces lie nowhere near the point.
            if (x < rec.x || y < rec.y) continue;
            const int32_t reach = (rec.rotation & 1) ? rec.height : rec.width;
            if (x >= rec.x + reach) continue;
            int32_t c = 0, r = 0;
            if (PointOnPiece(rec, x, y, c, r)) return int32_t(m->piece);
        }
    }
    return -1;
}

uint32_t PieceColourAt(int32_t x, int32_t y, int32_t piece, const PixelView& picture) {
    win::NamedLockGuard lock(win::PieceMutex());
    const PieceRecord* rec = GetPieceRecord(piece);
    int32_t c = 0, r = 0;
    if (!rec || !picture.Valid() || !PointOnPiece(*rec, x, y, c, r)) return 0;
    const int32_t px = rec->srcX + c, py = rec->srcY + r;
    if (!picture.Contains(px, py)) return 0;
    const uint32_t v = picture.Get(px, py);
    return picture.bytesPerPixel == 4 ? v & 0x00FFFFFF : v;
}
