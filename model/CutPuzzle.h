// Cutting: the pieces' boxes and shapes from the label map, the seven lists with one group per
// piece in random stacking order, the outline masks and the darkened outline pixels.
#pragma once
#include <cstdint>

#include "model/PieceMask.h"
#include "model/PixelView.h"
#include "platform/win/types.h"

// Cuts the pieces from the label map. 1 on success; 0, with no pieces made, when the grid does not
// fit the map or a cell's piece has no pixel in its search box. The caller has freed earlier pieces.
int32_t CutPuzzle(const PixelView& map, int32_t columns, int32_t rows);

// Shrinks an inclusive box of the map to the smallest box holding every pixel of the label in it
// (empty when there is none).
void ShrinkBoxToLabel(const PixelView& map, uint8_t label, CutBox& box);

// 1 with the 8-bit pixel at (x, y); 0, the value untouched, outside the map.
int32_t GetLabelAt(const PixelView& map, int32_t x, int32_t y, uint8_t* value);

// The EdgeMask of every piece of TableList.
void BuildEdgeMasks();

// Darkening table of an 8-bit picture: for each palette entry, the nearest entry (by the colour
// distance 35|dR| + 45|dG| + 20|dB|, first of equals) to the colour with each channel c - c/4.
void MakeDarkeningTable(const win::PALETTEENTRY* palette, uint8_t table[256]);

// The EdgePixels of every piece from the picture: the pixels under each outline, darkened.
// darkTable (8-bit pictures) as from MakeDarkeningTable; is555 for 16-bit pictures in 5-5-5.
void BuildEdgePixels(const PixelView& picture, const uint8_t* darkTable, bool is555);
