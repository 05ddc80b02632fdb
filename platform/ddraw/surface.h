// Surfaces of the DirectDraw stand-in: pixels in memory, rows a pitch apart (the pitch may exceed the
// row's bytes, see PitchPolicy), with palettes, a source colour key, blits and the "lost" state.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ddraw/clipper.h"
#include "platform/ddraw/palette.h"
#include "platform/ddraw/types.h"
#include "platform/win/content_stamp.h"

namespace ddraw {

class Surface {
  public:
    // desc needs width, height and pixel format (8, 16, 24 or 32 bits); caps are kept as given.
    // Used by DirectDraw::CreateSurface and by components that make surfaces of their own (the primary
    // surface, a movie's frame surface).
    static HRESULT Create(const DDSURFACEDESC& desc, std::shared_ptr<Surface>* out);

    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Flags, width, height, pitch, pixel format, caps and the source colour key.
    HRESULT GetSurfaceDesc(DDSURFACEDESC* out) const;

    // Locks the whole surface (rect must be null); desc->lpSurface is the first pixel of the top row.
    // A locked surface cannot be locked again (DDERR_SURFACEBUSY); a lost one cannot be locked at all.
    // With DDLOCK_READONLY the caller promises not to write: the surface keeps its content stamp.
    HRESULT Lock(const win::RECT* rect, DDSURFACEDESC* desc, DWORD flags);
    HRESULT Unlock(const void* pixels);
    bool IsLocked() const { return locked_; }
    // The holder of a read-only lock is about to write through it after all.
    void LockBecomesWritable();
    // The contents' stamp (win::NewContentStamp): a new one after every write (a blit or fill into
    // the surface, the end of a lock for writing, a restore, a call of the writable Memory()); 0
    // while the surface is locked for writing.
    uint64_t ContentStamp() const;

    HRESULT IsLost() const { return lost_ ? DDERR_SURFACELOST : DD_OK; }
    HRESULT Restore();

    // Colour fill (DDBLT_COLORFILL, fx->dwFillColor) or a copy from src, stretched by nearest neighbour
    // when the rectangles differ in size, turned by DDBLT_DDFX with DDBLTFX_ROTATE90 (a clockwise
    // quarter turn), ROTATE180 or ROTATE270, transparent for the source key with DDBLT_KEYSRC or
    // DDBLT_KEYSRCOVERRIDE. Both surfaces must have the same bit count (no conversion). Rectangles
    // must lie inside their surfaces, unless a clipper is attached to this surface: the destination is
    // then cut to the clipper's rectangles. Null rectangles mean the whole surface.
    HRESULT Blt(const win::RECT* dstRect, Surface* src, const win::RECT* srcRect, DWORD flags,
                const DDBLTFX* fx);

    HRESULT SetPalette(std::shared_ptr<Palette> palette);
    HRESULT GetPalette(std::shared_ptr<Palette>* out) const;
    HRESULT SetClipper(std::shared_ptr<Clipper> clipper);
    HRESULT GetClipper(std::shared_ptr<Clipper>* out) const;
    HRESULT SetColorKey(DWORD flags, const DDCOLORKEY* key);

    // Direct views for the display's presenter and for tests; no lock is taken.
    DWORD Width() const { return width_; }
    DWORD Height() const { return height_; }
    LONG Pitch() const { return pitch_; }
    const DDPIXELFORMAT& Format() const { return format_; }
    uint8_t* Memory() {
        NewContents();
        return memory_.data();
    }
    const uint8_t* Memory() const { return memory_.data(); }

    // Hooks: the display marks its surfaces lost on a mode change, tests mark single surfaces lost and
    // make a restore fail (DDERR_WRONGMODE, for instance).
    void MarkLost() { lost_ = true; }
    void SetRestoreResult(HRESULT result) { restoreResult_ = result; }
    // Called with the rectangle written by every blit and with the whole surface at every unlock.
    void SetWriteObserver(std::function<void(const win::RECT&)> observer) { observer_ = std::move(observer); }

  private:
    Surface() = default;
    HRESULT ColorFill(const win::RECT& dst, DWORD color);
    HRESULT Copy(const win::RECT& dst, const win::RECT& part, Surface& src, const win::RECT& srcRect,
                 DWORD flags, const DDBLTFX* fx);
    // A write of r: a new content stamp, and the observer is told.
    void Notify(const win::RECT& r);
    void NewContents() { stamp_.store(win::NewContentStamp(), std::memory_order_relaxed); }

    DWORD width_ = 0;
    DWORD height_ = 0;
    LONG pitch_ = 0;
    DWORD bytesPerPixel_ = 0;
    DDPIXELFORMAT format_;
    DDSCAPS caps_;
    std::vector<uint8_t> memory_;
    bool locked_ = false;
    bool readOnlyLock_ = false;
    bool lost_ = false;
    std::atomic<uint64_t> stamp_{win::NewContentStamp()};
    HRESULT restoreResult_ = DD_OK;
    bool hasSrcKey_ = false;
    DDCOLORKEY srcKey_;
    std::shared_ptr<Palette> palette_;
    std::shared_ptr<Clipper> clipper_;
    std::function<void(const win::RECT&)> observer_;
};

} // namespace ddraw
