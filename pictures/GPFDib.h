// GPF pictures and 8-bit device-independent bitmaps: packed bitmaps (a 40-byte info header, the
// colour table of biClrUsed entries, or 2^bits when that is 0, then the rows bottom row first, each
// padded to 4 bytes), the decoders that draw into them, the encoder that reads them and the 8-bit
// BMP file reader. Rectangles and positions are in picture coordinates, top row 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pictures/GPFCodec.h"
#include "platform/win/types.h"

namespace gpf {

// A checked 8-bit bottom-up packed bitmap.
struct Dib {
    int width = 0;
    int height = 0;
    size_t stride = 0;
    size_t colorCount = 0;
    uint8_t* colors = nullptr; // colorCount entries of blue, green, red, reserved
    uint8_t* bits = nullptr;   // row r (top row 0) at bits + (height - 1 - r) * stride

    uint8_t* Row(int topRow) const { return bits + size_t(height - 1 - topRow) * stride; }
};
// nullopt unless the buffer holds a 40-byte info header of an uncompressed 8-bit bottom-up bitmap
// with at most 256 colours, its colour table and all its rows.
std::optional<Dib> CheckDib(std::span<uint8_t> packed);
// A new packed bitmap with 256 colours (all black) and zeroed rows; empty when the size is out of range
// or there is no memory.
std::vector<uint8_t> MakeDib(int width, int height);

// ---- Drawing: each returns false when the frame is out of range, the bitmap is not one, or the
// stream is damaged (what was decoded up to there has been drawn).
// The whole picture at (0, 0), clipped to the bitmap.
bool DrawPicture(std::span<uint8_t> dib, const View& view, int frame = 0);
// The source rectangle of the picture (clipped to the picture) with its top-left at (dx, dy) of the
// bitmap, clipped to the bitmap.
bool DrawPictureRect(std::span<uint8_t> dib, const View& view, int frame, const win::RECT& source, int dx,
                     int dy);
// The same leaving the bitmap alone where the picture has the skip value (single pictures).
bool DrawPictureRectTransparent(std::span<uint8_t> dib, const View& view, const win::RECT& source, int dx,
                                int dy);
// The whole picture without its four corners: in the first and last row the two pixels nearest each
// corner, in the second and second-last row the corner pixel.
bool DrawPictureWithoutCorners(std::span<uint8_t> dib, const View& view, int frame = 0);

// A new bitmap of the picture's own size with the picture's palette as its 256 colours (entries
// past the palette black). Unless keepColors, the colour table then holds the 16-bit indices 0-255
// (a bitmap drawn through the selected palette). Shows "Not enough memory for DIB" when the bitmap
// cannot be made; empty then and for a damaged stream.
std::vector<uint8_t> PictureToDib(const View& view, int frame, bool keepColors);

// Encodes a packed 8-bit bitmap. A width that is not a multiple of 4 is first widened with the skip
// value, after a warning message. Shows "Not enough memory for GPF build buffer" when memory runs out.
std::optional<std::vector<uint8_t>> EncodeDib(std::span<const uint8_t> packed, int n);

// Reads a BMP file of 1, 4 or 8 bits per pixel (uncompressed) as a packed bitmap with a 1024-byte
// colour table and 8-bit rows. Shows "Couldn't open file" when it cannot be opened; nullopt then and
// for any other kind of file or a damaged one.
std::optional<std::vector<uint8_t>> ReadBmp8File(const std::string& path);

} // namespace gpf
