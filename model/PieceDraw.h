// Drawing pieces from their run-length masks into pixel memory of the screen's depth, at any of
// the four quarter turns and clipped to the destination, and the hit tests that ask which piece's
// shape lies under a point.
#pragma once
#include <cstdint>

#include "model/PieceModel.h"
#include "model/PixelView.h"

// Modes of DrawPiece: 1 the shape (source pixels, or PieceOutlinePixel without a source),
// 2 the outline in PieceOutlinePixel, 3 the outline in the piece's EdgePixels.
enum PieceDrawMode : int32_t { DrawShape = 1, DrawOutline = 2, DrawBevel = 3 };

// The colour of every fill, as a pixel value of the screen's depth (the low bytes are written).
extern uint32_t PieceOutlinePixel;
// The highlight of pieces that another network player holds, set by the view before it draws.
extern uint32_t HoldingColour;

// Draws the piece with its box's top-left at (x, y); -1 for x, y or rotation takes the record's
// value. Source and destination have the same depth. 0 when nothing of the piece lies on the
// destination, else 1.
int32_t DrawPiece(const PixelView& destination, const PixelView* source, int32_t piece, int32_t x, int32_t y,
                  int32_t rotation, int32_t mode);

// Unturned 8-bit pieces are copied with masked vector moves where the processor has them; true keeps
// to the portable blitters (tests compare both). Returns whether the vector blitters exist here.
bool UsePortablePieceBlitters(bool portable);

// Draws the pieces of a list that meet the rect, back to front (for TableList the placed pieces
// first), and grows the rect by what it drew.
void RedrawList(PieceList* list, win::RECT* rect, const PixelView& destination, const PixelView* source);
// Every piece whose home rect meets the rect, at home, unrotated, in the picture's pixels.
void DrawHomeImage(const win::RECT& rect, const PixelView& destination, const PixelView& source,
                   int32_t offsetX, int32_t offsetY);
// The outline of every piece whose home rect meets the rect, at home, in PieceOutlinePixel.
void DrawAllOutlines(const win::RECT& rect, const PixelView& destination, int32_t offsetX, int32_t offsetY);

// 1 when the piece's shape, as it lies, covers the PlayArea point.
int32_t PieceCoversPoint(int32_t x, int32_t y, int32_t piece);
// The first piece (groups head to tail, members first to last) that covers the point, or -1.
int32_t HitTestList(PieceList* list, int32_t x, int32_t y);
// The picture pixel the piece shows at the point (8-bit index, 16-bit value, 24-bit 0x00RRGGBB);
// 0 outside its own rect or on a transparent pixel.
uint32_t PieceColourAt(int32_t x, int32_t y, int32_t piece, const PixelView& picture);
