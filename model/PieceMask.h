// The run-length shape masks of the pieces (also the format of the outline masks and of the masks
// stored in saved puzzles). Per row of the box, from the left: one byte per run of 1..127 pixels
// (bit 7 set for opaque, bits 0-6 the length), or for 128 pixels and more a byte with zero length
// bits followed by the length as a little-endian u16; then the end mark: a byte with zero length
// bits (bit 7 set when the row's last run was transparent) and a u16 of 0.
#pragma once
#include <cstdint>
#include <vector>

#include "model/PixelView.h"

// An inclusive box of a surface.
struct CutBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;
    bool Empty() const { return right < left || bottom < top; }
};

// Encodes the pixels of an 8-bit view inside the box (clipped to the view) as a mask whose opaque
// pixels equal `value`; the slot's old buffer is replaced. Returns the length.
uint32_t EncodePieceMask(const PixelView& surface, const CutBox& box, uint8_t value,
                         std::vector<uint8_t>& slot);

// One run of a mask row, as read by MaskReader.
struct MaskRun {
    uint32_t length = 0;
    bool opaque = false;
    bool endOfRow = false;
};

// Reads runs from a mask without ever reading past its end; a truncated mask reads as ends of rows.
class MaskReader {
  public:
    MaskReader(const uint8_t* begin, const uint8_t* end) : p_(begin), end_(end) {}
    MaskRun Next() {
        MaskRun run;
        if (p_ >= end_) {
            run.endOfRow = true;
            return run;
        }
        const uint8_t b = *p_++;
        run.opaque = (b & 0x80) != 0;
        run.length = b & 0x7F;
        if (run.length == 0) {
            if (end_ - p_ < 2) {
                p_ = end_;
                run.endOfRow = true;
                return run;
            }
            run.length = uint32_t(p_[0]) | (uint32_t(p_[1]) << 8);
            p_ += 2;
            if (run.length == 0) run.endOfRow = true;
        }
        return run;
    }
    const uint8_t* Position() const { return p_; }
    bool AtEnd() const { return p_ >= end_; }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Skips `rows` rows of the mask; returns the position after them and adds their opaque pixels to
// *opaqueCount (when given).
const uint8_t* SkipMaskRows(const uint8_t* position, const uint8_t* end, int32_t rows, int32_t* opaqueCount);

// Number of opaque pixels of a whole mask.
int32_t CountOpaquePixels(const std::vector<uint8_t>& mask);

// True when the mask holds exactly `height` rows whose runs add up to `width` each.
bool PieceMaskFits(const std::vector<uint8_t>& mask, int32_t width, int32_t height);

// The interior test of the outline masks: every 0xFF pixel off the border whose four neighbours
// are all nonzero becomes 128 (rows from the top, pixels from the left).
void MarkInteriorPixels(const PixelView& surface);
