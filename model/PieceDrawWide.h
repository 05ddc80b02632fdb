// Piece drawing with masked vector moves, for processors that have them: each mask is kept as
// byte masks of the screen's depth (one bit per destination byte, rows of 64-byte chunks), so a
// row of a piece costs a few moves per 64 bytes whatever its runs, and turned pieces are turned in
// a small scratch box first and then stored row by row. Used by PieceDraw under PIECEMutex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/PieceModel.h"
#include "model/PixelView.h"

// What a draw puts on the piece's pixels: the shape's ink and, on top, the outline's.
enum class WideInk : uint8_t { None, Copy, Fill, Edge };

struct WideDrawRequest {
    const PixelView* destination = nullptr;
    const uint8_t* source = nullptr; // the box's top-left pixel in the picture (Copy)
    ptrdiff_t sourcePitch = 0;
    int32_t x = 0, y = 0, rotation = 0; // the box's top-left on the destination, quarter turns
    // Mask columns [left, right] and rows [top, bottom] whose screen points lie on the
    // destination (not empty).
    int32_t left = 0, right = -1, top = 0, bottom = -1;
    WideInk shape = WideInk::None; // Copy or Fill (the shape mask), or None
    uint32_t shapeFill = 0;
    WideInk outline = WideInk::None; // Fill or Edge (the outline mask), or None
    uint32_t outlineFill = 0;
};

// The byte masks of one mask at one depth and turn: `rows` rows of `words` 64-bit words.
struct WidePlane {
    int32_t rows = 0;
    int32_t words = 0;
    std::vector<uint64_t> bits;
    const uint64_t* Row(int32_t r) const { return bits.data() + size_t(r) * size_t(words); }
};

// One of the piece's two masks, as the draws need it.
struct WideMask {
    bool usable = false;          // the mask fits the box
    std::vector<uint8_t> key;     // the mask bytes the planes were made from
    uint32_t opaque = 0;          // opaque pixels
    std::vector<uint32_t> cursor; // per row the opaque bytes above it (the outline's pixels)
    WidePlane plane[4];           // per turn; turns 1 to 3 are made on first use
    bool made[4] = {};
};

// The masks of one piece, made for one box size and depth; rebuilt whenever the record's mask
// bytes, its box or the depth differ from what they were made from.
struct PieceWideCache {
    int32_t width = -1;
    int32_t height = -1;
    int32_t bytesPerPixel = 0;
    WideMask shape;
    WideMask outline;
    bool shapeChecked = false;
    bool outlineChecked = false;
    int8_t outlineInShape = -1; // -1 not known yet
};

// True where the processor has the masked vector moves these draws use.
bool WideDrawAvailable();

// Draws the request; false (nothing drawn) when this piece cannot be drawn this way (a mask that
// does not fit its box, outline pixels shorter than the mask, a box too wide), and the caller
// draws it the portable way.
bool DrawPieceWide(PieceWideCache& cache, const PieceRecord& rec, const WideDrawRequest& request);
