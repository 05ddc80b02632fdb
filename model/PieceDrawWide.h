// Piece drawing with masked vector moves, for processors that have them: each mask is kept as
// byte masks of the screen's depth (one bit per destination byte, rows of 64-byte chunks), so a
// row of an upright piece costs a few moves per 64 bytes whatever its runs, and a turned piece
// is turned 16 x 16 pixels at a time in registers. Used by PieceDraw under PIECEMutex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/PieceModel.h"
#include "model/PixelView.h"

// What a draw puts on the piece's pixels: the shape's ink and, on top, the outline's. Packed is
// the draw's own choice for Copy: the shape's bytes from the piece's copy of them.
enum class WideInk : uint8_t { None, Copy, Fill, Edge, Packed };

struct WideDrawRequest {
    const PixelView* destination = nullptr;
    const uint8_t* source = nullptr; // the box's top-left pixel in the picture (Copy)
    ptrdiff_t sourcePitch = 0;
    uint64_t sourceStamp = 0;           // the source's PixelView::stamp
    uint64_t drawPass = 0;              // the drawing call this draw belongs to
    int32_t x = 0, y = 0, rotation = 0; // the box's top-left on the destination, quarter turns
    // Mask columns [left, right] and rows [top, bottom] whose screen points lie on the
    // destination (not empty).
    int32_t left = 0, right = -1, top = 0, bottom = -1;
    WideInk shape = WideInk::None; // Copy or Fill (the shape mask), or None
    uint32_t shapeFill = 0;
    WideInk outline = WideInk::None; // Fill or Edge (the outline mask), or None
    uint32_t outlineFill = 0;
};

// Which source bytes a piece's packed copy was made from: a box's top-left pixel in a picture,
// the picture's pitch and its stamp (0: none).
struct PackedSource {
    const uint8_t* from = nullptr;
    ptrdiff_t pitch = 0;
    uint64_t stamp = 0;
    bool operator==(const PackedSource&) const = default;
};

// The byte masks of one mask at one depth and turn: `rows` rows of `words` 64-bit words.
struct WidePlane {
    int32_t rows = 0;
    int32_t words = 0;
    std::vector<uint64_t> bits;
    const uint64_t* Row(int32_t r) const { return bits.data() + size_t(r) * size_t(words); }
};

// The masks of one piece, made for one box size and depth; made again whenever the record's mask
// bytes, its box or the depth differ from what they were made from. What an upright draw reads
// lies in one block, so that a redraw touches few places of memory per piece.
struct PieceWideCache {
    int32_t width = -1;
    int32_t height = -1;
    int32_t bytesPerPixel = 0;
    bool built = false;
    bool shapeUsable = false;   // the shape mask fits the box
    bool outlineUsable = false; // the outline mask fits the box
    int8_t outlineInShape = -1; // every outline byte is a shape byte (-1 not known yet)
    uint32_t shapeLength = 0;   // bytes of the masks at the block's start
    uint32_t outlineLength = 0;
    uint32_t outlineOpaque = 0; // opaque pixels of the outline
    int32_t words = 0;          // 64-bit words per row of an upright plane
    size_t cursorAt = 0;        // block words before the cursors (per row the outline bytes above it)
    size_t shapeCursorAt = 0;   // block words before the shape's cursors (its bytes above each row)
    size_t rowsAt = 0;          // block words before the rows: the shape's words, then the outline's
    std::vector<uint64_t> block;
    // The source bytes under the shape, row after row with nothing between (64 bytes to spare at
    // the end), as they were at `packedFrom` while it had its stamp.
    // A scattered piece's rows lie a pitch apart in the picture, so drawing from them fetches a
    // cold line or two per row; this copy is read in one sweep. Made when a later drawing call
    // finds the same unchanged pixels (a movie's frames change before that), dropped with the masks.
    std::vector<uint8_t> packed;
    PackedSource packedFrom, seenFrom; // seenFrom: first drawn from in drawing call seenPass
    uint64_t seenPass = 0;
    WidePlane turned[2][4]; // the shape's and the outline's planes at turns 1 to 3, made on first use
    bool turnedMade[2][4] = {};

    const uint8_t* Key() const { return reinterpret_cast<const uint8_t*>(block.data()); }
    const uint32_t* Cursor() const { return reinterpret_cast<const uint32_t*>(block.data() + cursorAt); }
    const uint32_t* ShapeCursor() const {
        return reinterpret_cast<const uint32_t*>(block.data() + shapeCursorAt);
    }
    // Whether the packed copy holds these source bytes.
    bool PackedHolds(const PackedSource& source) const { return source.stamp && packedFrom == source; }
    const uint64_t* Rows(int32_t r) const { return block.data() + rowsAt + size_t(r) * 2 * size_t(words); }
};

// Asks for the memory that drawing the piece will read (the block, the record's masks and its
// outline pixels), ahead of drawing it.
void PrefetchPieceWide(const PieceWideCache& cache, const PieceRecord& rec);

// True where the processor has the masked vector moves these draws use.
bool WideDrawAvailable();

// Draws the request; false (nothing drawn) when this piece cannot be drawn this way (a mask that
// does not fit its box, outline pixels shorter than the mask, a box too wide), and the caller
// draws it the portable way.
bool DrawPieceWide(PieceWideCache& cache, const PieceRecord& rec, const WideDrawRequest& request);
