// GDI palettes and the screen's system palette on an 8-bit palette device. Logical palettes hold
// entries with flags; realising one in a window maps its entries into the 256-entry system palette,
// whose static colours (10 at each end) stay in place unless the static colours are given up.
#pragma once
#include <cstddef>

#include "platform/win/types.h"

namespace win {

struct LogicalPalette;
using HPALETTE = LogicalPalette*;

constexpr BYTE PC_RESERVED = 0x01;
constexpr BYTE PC_EXPLICIT = 0x02;
constexpr BYTE PC_NOCOLLAPSE = 0x04;

constexpr UINT SYSPAL_ERROR = 0;
constexpr UINT SYSPAL_STATIC = 1;
constexpr UINT SYSPAL_NOSTATIC = 2;

constexpr WORD kPaletteVersion = 0x300;
constexpr UINT kMaxPaletteEntries = 1024;
constexpr UINT CLR_INVALID = 0xFFFFFFFF;

// A palette of `count` entries (1 to kMaxPaletteEntries); null for another count or version.
HPALETTE CreatePalette(WORD version, const PALETTEENTRY* entries, UINT count);
// FALSE for a palette that is not live (already deleted, or never made here).
BOOL DeleteObject(HPALETTE palette);
// Entries copied (fewer when the range runs past the end); 0 for a bad palette or start.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetPaletteEntryCount(HPALETTE palette);
// New entries are black with no flags.
BOOL ResizePalette(HPALETTE palette, UINT count);
// The entry nearest to the colour (least squared distance, the lowest index among equals).
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);

// ---- The screen.
// SIZEPALETTE and NUMCOLORS of the screen: 256 entries, 20 static colours.
int ScreenPaletteSize();
int ScreenStaticColorCount();
UINT GetSystemPaletteUse();
// Returns the previous use. SYSPAL_STATIC puts the static colours back into their places.
UINT SetSystemPaletteUse(UINT use);
UINT GetSystemPaletteEntries(UINT start, UINT count, PALETTEENTRY* out);
// Realises the palette as the foreground palette of the window (null: the screen): the entries that
// are not static are handed out again in the palette's order. PC_EXPLICIT entries name a system
// index, PC_RESERVED and PC_NOCOLLAPSE entries take a free entry of their own, others share an entry
// of the same colour when there is one. When no free entry is left an entry maps to the nearest
// colour. Returns the number of system entries that were set.
UINT RealizePalette(HWND window, HPALETTE palette);
// The system index each entry of the palette was mapped to at its last realisation (-1 before).
int MappedSystemIndex(HPALETTE palette, UINT entry);
// The static colours, SYSPAL_STATIC and black elsewhere (tests).
void ResetScreenPalette();

} // namespace win
