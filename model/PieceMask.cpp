/*
 * Turns the pixels of an 8-bit view into row-by-row run lengths, and walks such masks to count,
 * skip or check them. Encoding runs the same pass twice over a clipped box, first to measure and
 * then to write into a buffer of exactly that size. The walking functions all go through
 * MaskReader, which stops at the buffer's end, so a short mask ends their loops early.
 */
#include "model/PieceMask.h"

#include <algorithm>

namespace {

// A length of 0 must not be passed, since its byte would read as the start of an end mark. An
// opaque run of 300 becomes 0x80, 0x2C, 0x01.
void PutRun(uint8_t*& out, size_t& count, uint32_t length, bool opaque) {
    const uint8_t kind = opaque ? 0x80 : 0x00;
    if (length < 128) {
        if (out) *out++ = uint8_t(kind | length);
        count += 1;
    } else {
        if (out) {
            *out++ = kind;
            *out++ = uint8_t(length);
            *out++ = uint8_t(length >> 8);
        }
        count += 3;
    }
}

void PutEnd(uint8_t*& out, size_t& count, bool lastOpaque) {
    if (out) {
        *out++ = lastOpaque ? 0x00 : 0x80;
        *out++ = 0;
        *out++ = 0;
    }
    count += 3;
}

// One pass: counts the bytes, and writes them when out is not null.
size_t EncodePass(const PixelView& s, const CutBox& b, uint8_t value, uint8_t* out) {
    size_t count = 0;
    for (int32_t y = b.top; y <= b.bottom; ++y) {
        const uint8_t* row = s.Row(y);
        int32_t x = b.left;
        // Starting with the first pixel's own kind means a row never opens with an empty run.
        bool opaque = row[x] == value;
        while (x <= b.right) {
            int32_t start = x;
            while (x <= b.right && (row[x] == value) == opaque)
                ++x;
            uint32_t length = uint32_t(x - start);
            // Runs longer than a u16 are split: two runs of one kind still decode alike.
            while (length > 0xFFFF) {
                PutRun(out, count, 0xFFFF, opaque);
                length -= 0xFFFF;
            }
            // The remainder is at least 1 here: 65536 pixels give runs of 65535 and 1.
            PutRun(out, count, length, opaque);
            // After the row's last run the kind is kept, because PutEnd needs it.
            if (x <= b.right) opaque = !opaque;
        }
        PutEnd(out, count, opaque);
    }
    return count;
}

} // namespace

uint32_t EncodePieceMask(const PixelView& surface, const CutBox& box, uint8_t value,
                         std::vector<uint8_t>& slot) {
    slot.clear();
    slot.shrink_to_fit();
    if (!surface.Valid() || surface.bytesPerPixel != 1) return 0;
    CutBox b = box;
    b.left = std::max(b.left, 0);
    b.top = std::max(b.top, 0);
    b.right = std::min(b.right, surface.width - 1);
    b.bottom = std::min(b.bottom, surface.height - 1);
    if (b.Empty()) return 0;
    const size_t length = EncodePass(surface, b, value, nullptr);
    slot.resize(length);
    // The pixels must not change between the passes, as the writes are not checked against the
    // slot's size.
    EncodePass(surface, b, value, slot.data());
    return uint32_t(length);
}

const uint8_t* SkipMaskRows(const uint8_t* position, const uint8_t* end, int32_t rows, int32_t* opaqueCount) {
    MaskReader reader(position, end);
    int32_t opaque = 0;
    for (int32_t r = 0; r < rows && !reader.AtEnd();) {
        MaskRun run = reader.Next();
        if (run.endOfRow)
            ++r;
        else if (run.opaque)
            opaque += int32_t(run.length);
    }
    // Adds to the caller's total, so it must be initialised beforehand.
    if (opaqueCount) *opaqueCount += opaque;
    return reader.Position();
}

int32_t CountOpaquePixels(const std::vector<uint8_t>& mask) {
    MaskReader reader(mask.data(), mask.data() + mask.size());
    int32_t opaque = 0;
    while (!reader.AtEnd()) {
        MaskRun run = reader.Next();
        if (!run.endOfRow && run.opaque) opaque += int32_t(run.length);
    }
    return opaque;
}

bool PieceMaskFits(const std::vector<uint8_t>& mask, int32_t width, int32_t height) {
    MaskReader reader(mask.data(), mask.data() + mask.size());
    int32_t rows = 0;
    int64_t column = 0;
    while (!reader.AtEnd()) {
        const uint8_t* before = reader.Position();
        MaskRun run = reader.Next();
        if (run.endOfRow) {
            // A truncated end mark reads as an end too; only a whole one counts.
            if (reader.Position() - before != 3 || column != width) return false;
            ++rows;
            column = 0;
        } else {
            column += run.length;
            if (column > width) return false;
        }
    }
    // A nonzero column means runs were left without an end mark. An empty mask fits only a height
    // of 0.
    return rows == height && column == 0;
}

void MarkInteriorPixels(const PixelView& s) {
    if (!s.Valid() || s.bytesPerPixel != 1) return;
    for (int32_t y = 1; y + 1 < s.height; ++y) {
        uint8_t* row = s.Row(y);
        const uint8_t* above = s.Row(y - 1);
        const uint8_t* below = s.Row(y + 1);
        // Working in place is harmless: a neighbour already turned to 128 is still nonzero.
        for (int32_t x = 1; x + 1 < s.width; ++x)
            if (row[x] == 0xFF && row[x - 1] && row[x + 1] && above[x] && below[x]) row[x] = 128;
    }
}
