// The piece model over DDSurfaces: the drawing, hit-test and edge-pixel operations take the
// surfaces the rest of the program uses and hand their locked memory to the model's pixel code.
// A lock the caller holds stays in place; otherwise each call locks and unlocks for its run.
#pragma once
#include <cstdint>

#include "model/PieceDraw.h"
#include "model/PixelView.h"
#include "pictures/DDSurface.h"

// Locks a surface for a scope (leaving a lock the caller holds in place) and views its memory.
class LockedSurfaceView {
  public:
    // forReading: the pixels are only read (the view then carries the surface's content stamp).
    explicit LockedSurfaceView(DDSurface* surface, bool forReading = false);
    ~LockedSurfaceView();
    LockedSurfaceView(const LockedSurfaceView&) = delete;
    LockedSurfaceView& operator=(const LockedSurfaceView&) = delete;
    // Null when there is no surface or it cannot be locked.
    const PixelView* View() const { return view_.bits ? &view_ : nullptr; }

  private:
    DDSurface* surface_ = nullptr;
    bool wasLocked_ = false;
    PixelView view_{};
};

int32_t DrawPiece(DDSurface& destination, DDSurface* source, int32_t piece, int32_t x, int32_t y,
                  int32_t rotation, int32_t mode);
void RedrawList(PieceList* list, win::RECT* rect, DDSurface& destination, DDSurface* source);
void DrawHomeImage(const win::RECT& rect, DDSurface& destination, DDSurface& source, int32_t offsetX,
                   int32_t offsetY);
void DrawAllOutlines(const win::RECT& rect, DDSurface& destination, int32_t offsetX, int32_t offsetY);
// The picture pixel under the point (see PieceColourAt of PieceDraw.h), read from `picture`.
uint32_t PieceColourAt(int32_t x, int32_t y, int32_t piece, DDSurface& picture);
// Edge pixels from the picture: an 8-bit picture darkens through its palette, a 16-bit one in
// its own 5-5-5 or 5-6-5 form.
void BuildEdgePixels(DDSurface& picture);
// The pixel value of pure red at the surface's depth, for HoldingColour: the nearest palette
// index at 8 bits, 0xF800 at 16 (either form), 0xFF0000 at 24.
uint32_t HoldingColourFor(const DDSurface& backBuffer);
