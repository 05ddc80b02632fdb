// Palette helpers: GDI palettes for 8-bit pictures held as device-independent bitmaps. Colours are
// BMP colour-table entries (blue, green, red, reserved); created palettes have 256 entries. Packed
// bitmaps (a 40-byte info header, the colour table, the rows) come from outside and are checked first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/win/gdi_palette.h"
#include "platform/win/types.h"

class DDSurface;
class GPFImage;

// A palette for showing the colours unchanged on the screen. Without static colours (SYSPAL_NOSTATIC)
// the colours fill it from entry 0 (PC_NOCOLLAPSE; entry 0 black); otherwise the system's static
// colours keep their places (flags 0) and colours[i] fills entry i between them, PC_RESERVED when it
// equals one of the upper static colours, else PC_NOCOLLAPSE. With writeBack the first count colours
// receive the palette's entries (the flags in the fourth byte).
win::HPALETTE MakeIdentityPalette(win::RGBQUAD* colors, int count, win::BOOL writeBack);

// Entries 0-9 and 246-255 the system's static colours (also written into colorTableOut[256]), entries
// 10-245 the bitmap's colours of the same index (PC_NOCOLLAPSE). Null for a bitmap that is not one.
win::HPALETTE MakeStaticColorPalette(win::RGBQUAD* colorTableOut, std::span<const uint8_t> bitmapInfo);

// An identity palette realised in the window: the system palette is reset, the palette realised and
// the system palette read back into it, resized to the screen's palette size, entries 10-245
// PC_RESERVED and the static ones 0.
win::HPALETTE MakeWindowIdentityPalette(win::HWND window, win::RGBQUAD* colors, int count);

// The bitmap's colour table (biClrUsed entries, or 2^bits when that is 0); entries past it black.
win::HPALETTE MakePaletteFromDIB(std::span<const uint8_t> bitmapInfo);
win::HPALETTE MakePaletteFromColors(const win::RGBQUAD* colors256);
// The palette's first 256 entries as colours (flags in the fourth byte); FALSE for a bad palette.
win::BOOL GetPaletteColors(win::RGBQUAD* out256, win::HPALETTE palette);
// A new palette with the amounts added to every entry's components, each held to 0-255; the old one
// is deleted. Null (the old one kept) for a bad palette.
win::HPALETTE MakeBrightenedPalette(win::HPALETTE palette, int red, int green, int blue);
// A GPF picture's colour table (entries past its palette count black): from a loaded picture, or
// from the bytes of a picture with frames.
win::HPALETTE MakePaletteFromGPF(const GPFImage& image);
win::HPALETTE MakePaletteFromGPFFrames(std::span<const uint8_t> data);
// The 256 (red, green, blue) triples of a TQX picture's header.
win::HPALETTE MakePaletteFromTQXHeader(std::span<const uint8_t, 768> rgb);
// Empties the system palette by realising 256 black PC_NOCOLLAPSE entries on the screen.
void ClearSystemPalette();

// Rewrites an 8-bit bitmap's pixels to the palette's nearest indices. With flip the rows are first
// swapped top to bottom. pixels null: the rows right after the colour table of bitmapInfo; otherwise
// the caller's rows, pixelBytes long. Every pixel of every row is mapped; FALSE (nothing changed) for a
// bitmap that is not 8-bit, a bad palette or rows shorter than the bitmap.
win::BOOL RemapDIBToPalette(win::HPALETTE palette, std::span<uint8_t> bitmapInfo, uint8_t* pixels,
                            size_t pixelBytes, win::BOOL flip);

// Gives an 8-bit surface the palette of a GPF picture (entries past its palette count black).
win::BOOL SetPaletteFromGPF(DDSurface& surface, const GPFImage& image, win::BOOL clear);
