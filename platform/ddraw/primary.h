// The primary surface of the DirectDraw stand-in: a surface in memory in the current display mode's
// size and format, made when the display asks DirectDraw for DDSCAPS_PRIMARYSURFACE. Also the
// cooperative levels (one exclusive owner at a time) and the screen's system palette, which the
// display saves at start-up and gives back at exit.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ddraw/types.h"

namespace ddraw {

class Surface;

// Installs the primary-surface factory and the cooperative-level hook into DirectDraw. Idempotent;
// the display calls it before it creates anything.
void InstallDisplayHooks();

// The primary surface that exists now (null when none), and a count that grows with every new one.
std::shared_ptr<Surface> CurrentPrimarySurface();
uint64_t PrimarySurfaceGeneration();

// Test hook: results that the next SetCooperativeLevel calls give instead of their own, first first.
// DDERR_HWNDALREADYSET and DDERR_EXCLUSIVEMODEALREADYSET leave the level as it was.
void QueueCooperativeLevelResults(std::vector<HRESULT> results);

// The system palette of the screen (GDI's, for an 8-bit screen). It starts with the 20 static colours in
// entries 0-9 and 246-255 and black between.
constexpr win::UINT SYSPAL_STATIC = 1;
constexpr win::UINT SYSPAL_NOSTATIC = 2;
win::UINT GetSystemPaletteEntries(win::HWND window, win::UINT start, win::UINT count, win::PALETTEENTRY* out);
// A palette selected into the window's device context as a background palette and realised: its
// entries become the system palette.
void RealizeBackgroundPalette(win::HWND window, const win::PALETTEENTRY* entries, int count);
win::UINT SetSystemPaletteUse(win::UINT use);
win::UINT GetSystemPaletteUse();
// Tests: set the whole system palette.
void SetSystemPalette(const win::PALETTEENTRY* entries);
// Grows on every change of the system palette.
uint64_t SystemPaletteGeneration();

} // namespace ddraw
