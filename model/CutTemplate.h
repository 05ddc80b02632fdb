// The cut lines: the 21 "PDF" edge templates (48 N x N knob strips each), the wavy cut lines built
// from them, and the label map that says which piece every picture pixel belongs to.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/PixelView.h"

constexpr int kTemplateCount = 21;
constexpr int kTemplateSizes[kTemplateCount] = {12, 16, 20, 24, 28,  32,  36,  40,  44,  48, 56,
                                                64, 72, 80, 96, 112, 128, 160, 192, 224, 256};
constexpr int kTemplateIds[kTemplateCount] = {141, 153, 155, 157, 159, 160, 161, 162, 163, 164, 165,
                                              166, 167, 150, 169, 168, 151, 152, 154, 156, 158};
constexpr int kTemplateStripCount = 48;

// Template size for a cell of s pixels (the smaller of the cell's width and height): the largest
// size not above s; 12 below 16 and 256 from 256 on.
int TemplateSizeForCell(int32_t s);
// Resource id of a template size; 0 for a size that has no template.
int TemplateIdForSize(int32_t n);

// Decodes a template resource into its strips (each n x n, 0x00 and 0xFF). False, with nothing
// decoded, when the data is short, the sizes are out of range or a row's runs do not add up.
bool DecodeCutTemplate(std::span<const uint8_t> data, int32_t& n, std::vector<PixelImage>& strips);

// The last 0x00 column of the strip's top row (the line's entry and exit column); n - 1 when the
// row holds no 0xFF.
int32_t BoundaryColumn(const PixelImage& strip);

// Index of the first bit equal to `wanted` (set when nonzero), bits counted from each byte's
// highest bit; -1 when there is none.
int32_t FindFirstBit(const uint8_t* bytes, int wanted, int32_t byteCount);

// The label step from one grid column to the next. It is the row count unless that would give two
// pieces that can meet within one piece's search box the same 8-bit label; then the next value
// that keeps them apart.
int32_t LabelStride(int32_t rows);
// The label of grid cell (row, column).
inline uint8_t CellLabel(int32_t column, int32_t row, int32_t rows) {
    return uint8_t((1 + int64_t(column) * LabelStride(rows) + row) & 0xFF);
}

// True when a W x H picture can be cut into columns x rows with strips of size n: no division by
// zero, no cell narrower than half a strip, and every knob's rows inside its line.
bool CutLayoutFits(int32_t width, int32_t height, int32_t columns, int32_t rows, int32_t n);

// One vertical cut line of `segments` knobs, n wide and `length` tall.
PixelImage MakeCutStrip(int32_t length, int32_t segments, const std::vector<PixelImage>& strips, int32_t n);
// The same line turned a quarter anticlockwise: `length` wide and n tall, 0x00 below the line.
PixelImage MakeCutStripH(int32_t length, int32_t segments, const std::vector<PixelImage>& strips, int32_t n);

void DrawCutLineV(PixelImage& map, int32_t columns, int32_t rows, const std::vector<PixelImage>& strips,
                  int32_t n);
void DrawCutLineH(PixelImage& map, int32_t columns, int32_t rows, const std::vector<PixelImage>& strips,
                  int32_t n);

// The label map of a W x H picture cut into columns x rows, or null when the layout does not fit
// or the template cannot be found or decoded.
std::unique_ptr<PixelImage> BuildPieceLabelMap(int32_t width, int32_t height, int32_t columns, int32_t rows);
