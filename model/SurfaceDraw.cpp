/*
 * Carries drawing, hit-test and edge-pixel calls on surfaces over to the overloads that work on
 * pixel views. A scoped view locks a surface, the call gives up if a view it needs is missing, and
 * the destructor releases the lock when the function returns. Where source and destination are the
 * same surface, one view serves both roles. HoldingColourFor needs no lock, as it goes by the
 * surface's depth.
 */
#include "model/SurfaceDraw.h"

#include "model/CutPuzzle.h"

LockedSurfaceView::LockedSurfaceView(DDSurface* surface, bool forReading) : surface_(surface) {
    if (!surface || !surface->DirectDrawSurface()) return;
    // This must be noted before locking; afterwards the lock taken here could not be told from one
    // the caller already held.
    wasLocked_ = surface->LockedPixels() != nullptr;
    uint8_t* bits = forReading ? surface->LockForReading() : surface->Lock();
    if (!bits) return;
    view_ = PixelView{bits, surface->Width(), surface->Height(), surface->Pitch(), surface->BytesPerPixel()};
    // An invalid view is emptied, so View() returns null and callers need a single test.
    if (!view_.Valid()) view_ = PixelView{};
    if (forReading) view_.stamp = surface->ContentStamp();
}

LockedSurfaceView::~LockedSurfaceView() {
    if (surface_ && !wasLocked_ && surface_->LockedPixels()) surface_->Unlock();
}

int32_t DrawPiece(DDSurface& destination, DDSurface* source, int32_t piece, int32_t x, int32_t y,
                  int32_t rotation, int32_t mode) {
    LockedSurfaceView dst(&destination);
    if (!dst.View()) return 0;
    // The destination's view is reused, so the surface is not locked a second time for reading.
    if (source == &destination) return DrawPiece(*dst.View(), dst.View(), piece, x, y, rotation, mode);
    LockedSurfaceView src(source, true);
    // A null source is passed on as a null view, but a source that was given and cannot be locked
    // stops the drawing.
    if (source && !src.View()) return 0;
    return DrawPiece(*dst.View(), src.View(), piece, x, y, rotation, mode);
}

void RedrawList(PieceList* list, win::RECT* rect, DDSurface& destination, DDSurface* source) {
    LockedSurfaceView dst(&destination);
    if (!dst.View()) return;
    // For a shared surface this view is built on null: it locks nothing, and its destructor
    // unlocks nothing.
    LockedSurfaceView src(source == &destination ? nullptr : source, true);
    const PixelView* s = source == &destination ? dst.View() : src.View();
    if (source && !s) return;
    RedrawList(list, rect, *dst.View(), s);
}

void DrawHomeImage(const win::RECT& rect, DDSurface& destination, DDSurface& source, int32_t offsetX,
                   int32_t offsetY) {
    LockedSurfaceView dst(&destination);
    LockedSurfaceView src(&source == &destination ? nullptr : &source, true);
    const PixelView* s = &source == &destination ? dst.View() : src.View();
    if (!dst.View() || !s) return;
    DrawHomeImage(rect, *dst.View(), *s, offsetX, offsetY);
}

void DrawAllOutlines(const win::RECT& rect, DDSurface& destination, int32_t offsetX, int32_t offsetY) {
    LockedSurfaceView dst(&destination);
    if (!dst.View()) return;
    DrawAllOutlines(rect, *dst.View(), offsetX, offsetY);
}

uint32_t PieceColourAt(int32_t x, int32_t y, int32_t piece, DDSurface& picture) {
    LockedSurfaceView pic(&picture, true);
    return pic.View() ? PieceColourAt(x, y, piece, *pic.View()) : 0;
}

void BuildEdgePixels(DDSurface& picture) {
    uint8_t table[256];
    // Stays null unless an 8-bit palette could be read. It points into the local table, so it is
    // valid only until this function returns.
    const uint8_t* darkTable = nullptr;
    if (picture.Depth() == 8) {
        win::PALETTEENTRY entries[256];
        if (picture.GetPaletteEntries(entries)) {
            MakeDarkeningTable(entries, table);
            darkTable = table;
        }
    }
    const bool is555 = picture.Depth() == 16 && picture.Is555();
    LockedSurfaceView pic(&picture, true);
    if (!pic.View()) return;
    BuildEdgePixels(*pic.View(), darkTable, is555);
}

uint32_t HoldingColourFor(const DDSurface& backBuffer) {
    switch (backBuffer.Depth()) {
    case 8:
        return uint32_t(backBuffer.NearestColor(win::RGB(255, 0, 0)));
    case 16:
        // Full red in 5-6-5 form: 31 shifted left by 11.
        return 0xF800;
    default:
        return 0xFF0000;
    }
}
