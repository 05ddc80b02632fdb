/*
 * Turns a finished label map into the puzzle's piece records and prepares the outlines used when
 * pieces are drawn. CutPuzzle first finds a tight box for every cell and only then, under the
 * piece lock, replaces PieceArray, builds and shuffles the lists, and encodes each shape as a run
 * mask. BuildEdgeMasks draws those shapes to derive the outline masks, so it needs both the lists
 * and the shape masks in place. BuildEdgePixels comes last: it walks the outline masks over the
 * picture and stores darkened pixels packed in mask order. PieceArray and TableList are the state
 * these steps share.
 */
#include "model/CutPuzzle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/CutTemplate.h"
#include "model/ModelEnvironment.h"
#include "model/PieceDraw.h"
#include "model/PieceModel.h"
#include "platform/win/crt_rand.h"
#include "platform/win/named_lock.h"

int32_t GetLabelAt(const PixelView& map, int32_t x, int32_t y, uint8_t* value) {
    if (!map.Valid() || !map.Contains(x, y)) return 0;
    if (value) *value = *map.At(x, y);
    return 1;
}

void ShrinkBoxToLabel(const PixelView& map, uint8_t label, CutBox& box) {
    if (!map.Valid() || map.bytesPerPixel != 1) {
        box = CutBox{};
        return;
    }
    // The box is clamped before any scan because the two helpers below index the map without
    // checks of their own.
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min(box.right, map.width - 1);
    box.bottom = std::min(box.bottom, map.height - 1);
    // The box is inclusive, hence the + 1. The loops test Empty() before calling this, so the
    // length passed to memchr stays positive.
    auto rowHas = [&](int32_t y) {
        return std::memchr(map.Row(y) + box.left, label, size_t(box.right - box.left + 1)) != nullptr;
    };
    auto columnHas = [&](int32_t x) {
        for (int32_t y = box.top; y <= box.bottom; ++y)
            if (map.Row(y)[x] == label) return true;
        return false;
    };
    // Each side is scanned within the box already cut by the previous ones. If the label is
    // absent, the top edge passes the bottom one and the other three loops end at once.
    while (!box.Empty() && !rowHas(box.top))
        ++box.top;
    while (!box.Empty() && !columnHas(box.left))
        ++box.left;
    while (!box.Empty() && !columnHas(box.right))
        --box.right;
    while (!box.Empty() && !rowHas(box.bottom))
        --box.bottom;
}

int32_t CutPuzzle(const PixelView& map, int32_t columns, int32_t rows) {
    if (!map.Valid() || map.bytesPerPixel != 1 || columns <= 0 || rows <= 0) return 0;
    const int32_t W = map.width, H = map.height;
    const int64_t count64 = int64_t(columns) * rows;
    // The whole-pixel cell size sets the reach of the search boxes, while the fractional CW and CH
    // place the centres, so rounding does not add up across a wide grid.
    const int32_t cw = W / columns, ch = H / rows;
    if (cw <= 0 || ch <= 0 || count64 > 65536) return 0;
    const int32_t count = int32_t(count64);
    const double CW = double(W) / columns, CH = double(H) / rows;
    ModelEnvironment& env = GetModelEnvironment();

    std::vector<CutBox> boxes(static_cast<size_t>(count));
    std::vector<uint8_t> labels(static_cast<size_t>(count));
    for (int32_t r = 0; r < rows; ++r) {
        // Drawing the cut lines reports progress from 0 up to 50; this loop continues from 50
        // toward 90. Row 5 of 10 reports 70.
        env.SetCutProgress(50 + int(double(r) / rows * 100 * 0.4));
        const double cy = r * CH + CH / 2;
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t i = r * columns + c;
            const double cx = c * CW + CW / 2;
            const int32_t X = int32_t(cx), Y = int32_t(cy);
            CutBox box;
            // The box reaches one and a half cells from the centre each way, to take in knobs that
            // extend into neighbouring cells. With W = 1000 and 10 columns, column 4 has its
            // centre at 450 and searches 300 to 600.
            box.left = std::max(X - (cw + cw / 2), 0);
            box.right = std::min(X + cw + cw / 2, W - 1);
            box.top = std::max(Y - (ch + ch / 2), 0);
            box.bottom = std::min(Y + ch + ch / 2, H - 1);
            // The label comes from the grid: a knob over the centre pixel must not lend its label.
            const uint8_t label = CellLabel(c, r, rows);
            ShrinkBoxToLabel(map, label, box);
            // Failing here leaves the existing PieceArray and lists untouched, since nothing has
            // been replaced yet.
            if (box.Empty()) return 0;
            boxes[size_t(i)] = box;
            labels[size_t(i)] = label;
        }
    }

    // The old pieces are replaced whole under the lock: another thread's operation sees either
    // puzzle, never half of one.
    win::NamedLockGuard lock(win::PieceMutex());
    PieceArray = std::make_unique<PieceArrayData>();
    PieceArray->rows = rows;
    PieceArray->columns = columns;
    PieceArray->count = count;
    PieceArray->records.resize(size_t(count));
    CreatePieceLists(count);

    // Random stacking: the pieces of pool places change, the group ids stay with the places.
    PieceGroup* pool = TableList->pool;
    // Swapping keeps every piece in exactly one group, and a swap of a place with itself changes
    // nothing. CreatePieceLists has to run first, as each of the first count pool places must
    // already have a member.
    for (int k = 0; k < 5000; ++k) {
        const int32_t a = win::Random() % count;
        const int32_t b = win::Random() % count;
        std::swap(pool[a].first->piece, pool[b].first->piece);
    }

    for (int32_t i = 0; i < count; ++i) {
        PieceRecord& rec = PieceArray->records[size_t(i)];
        const CutBox& box = boxes[size_t(i)];
        // srcX and srcY remain the piece's place in the picture, which BuildEdgePixels reads from;
        // x and y start out equal to them.
        rec.srcX = rec.x = box.left;
        rec.srcY = rec.y = box.top;
        rec.rotation = 0;
        rec.width = box.right - box.left + 1;
        rec.height = box.bottom - box.top + 1;
        rec.maskLen = EncodePieceMask(map, box, labels[size_t(i)], rec.mask);
    }
    BuildEdgeMasks();
    return 1;
}

void BuildEdgeMasks() {
    // CutPuzzle calls this while it already holds the same lock, so the lock has to be re-entrant
    // within a thread.
    win::NamedLockGuard lock(win::PieceMutex());
    if (!TableList || !PieceArray) return;
    PixelImage shape;
    for (PieceGroup* g = TableList->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next) {
            PieceRecord* rec = GetPieceRecord(int32_t(m->piece));
            if (!rec || rec->width <= 0 || rec->height <= 0) continue;
            if (shape.Width() != rec->width || shape.Height() != rec->height)
                shape = PixelImage(rec->width, rec->height, 1, 0);
            else
                shape.Fill(0);
            // PieceOutlinePixel is shared state, so it is set to 0xFF just for this draw and then
            // put back. The 0xFF is the label EncodePieceMask looks for below. MarkInteriorPixels
            // must run between the two, or the mask would cover the whole shape instead of its
            // outline.
            const uint32_t saved = PieceOutlinePixel;
            PieceOutlinePixel = 0xFF;
            DrawPiece(shape.View(), nullptr, int32_t(m->piece), 0, 0, 0, DrawShape);
            PieceOutlinePixel = saved;
            MarkInteriorPixels(shape.View());
            rec->edgeLen = EncodePieceMask(shape.View(), CutBox{0, 0, rec->width - 1, rec->height - 1}, 0xFF,
                                           rec->edgeMask);
        }
}

void MakeDarkeningTable(const win::PALETTEENTRY* palette, uint8_t table[256]) {
    for (int i = 0; i < 256; ++i) {
        // Integer arithmetic: a channel of 200 becomes 200 - 50 = 150, and values below 4 stay
        // unchanged.
        const int r = palette[i].peRed - (palette[i].peRed >> 2);
        const int g = palette[i].peGreen - (palette[i].peGreen >> 2);
        const int b = palette[i].peBlue - (palette[i].peBlue >> 2);
        int best = 0, bestDistance = 0x7FFFFFFF;
        for (int k = 0; k < 256; ++k) {
            const int d = 35 * std::abs(palette[k].peRed - r) + 45 * std::abs(palette[k].peGreen - g) +
                          20 * std::abs(palette[k].peBlue - b);
            if (d < bestDistance) bestDistance = d, best = k;
        }
        table[i] = uint8_t(best);
    }
}

namespace {
// Halves each channel, a stronger darkening than the quarter taken at other depths. White 0xFFFF
// in 5-6-5 becomes 0x7BEF; white 0x7FFF in 5-5-5 becomes 0xBDEF, with the top bit set.
uint32_t Darken16(uint32_t v, bool is555) {
    if (is555) {
        const uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
        return 0x8000 | (r >> 1) << 10 | (g >> 1) << 5 | (b >> 1);
    }
    const uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return (r >> 1) << 11 | (g >> 1) << 5 | (b >> 1);
}
} // namespace

void BuildEdgePixels(const PixelView& picture, const uint8_t* darkTable, bool is555) {
    if (!PieceArray || !picture.Valid()) return;
    const int32_t bpp = picture.bytesPerPixel;
    for (PieceRecord& rec : PieceArray->records) {
        // Counting first sizes the buffer for exactly the pixels the walk below writes, so both
        // passes must read the same mask.
        const int32_t opaque = CountOpaquePixels(rec.edgeMask);
        rec.edgePixels.assign(size_t(opaque) * size_t(bpp), 0);
        uint8_t* out = rec.edgePixels.data();
        MaskReader reader(rec.edgeMask.data(), rec.edgeMask.data() + rec.edgeMask.size());
        int32_t column = 0, row = 0;
        while (!reader.AtEnd()) {
            const MaskRun run = reader.Next();
            if (run.endOfRow) {
                ++row;
                column = 0;
                continue;
            }
            if (run.opaque) {
                // The output pointer advances for pixels outside the picture as well, so later
                // pixels keep their place in mask order.
                for (uint32_t k = 0; k < run.length; ++k, out += bpp) {
                    const int32_t px = rec.srcX + column + int32_t(k), py = rec.srcY + row;
                    // A box that leaves the picture (a damaged saved puzzle) keeps zeros there.
                    if (picture.Contains(px, py)) std::memcpy(out, picture.At(px, py), size_t(bpp));
                }
            }
            column += int32_t(run.length);
        }
        uint8_t* p = rec.edgePixels.data();
        const size_t n = size_t(opaque);
        switch (bpp) {
        case 1:
            // Without a table, 8-bit outline pixels keep the picture's own values.
            if (darkTable)
                for (size_t k = 0; k < n; ++k)
                    p[k] = darkTable[p[k]];
            break;
        case 2:
            for (size_t k = 0; k < n; ++k) {
                const uint32_t v = Darken16(uint32_t(p[2 * k]) | uint32_t(p[2 * k + 1]) << 8, is555);
                p[2 * k] = uint8_t(v), p[2 * k + 1] = uint8_t(v >> 8);
            }
            break;
        case 3:
            // All three channels are darkened alike, so the loop can run over plain bytes whatever
            // their order.
            for (size_t k = 0; k < 3 * n; ++k)
                p[k] = uint8_t(p[k] - (p[k] >> 2));
            break;
        default:
            break; // 32-bit pixels stay as they are
        }
    }
}
