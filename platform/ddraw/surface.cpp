/*
 * Holds pixels in one block of memory and fills, copies, stretches, turns and colour-keys
 * rectangles of them. Create checks a description and allocates; after that, pixels change through
 * a Lock and Unlock pair or through Blt, which works out the writable parts and passes each to
 * ColorFill or Copy. Blt and the end of a writing lock finish in Notify, which renews the content
 * stamp and tells the observer. The lost and locked states bar both Lock and Blt, and Restore ends
 * the lost state.
 */
#include "platform/ddraw/surface.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/ddraw/settings.h"

namespace ddraw {
namespace {

// Right and bottom are exclusive, so they may equal the size. An empty or inverted rectangle can
// pass, which is why callers test IsEmpty as well.
bool Inside(const win::RECT& r, DWORD width, DWORD height) {
    return r.left >= 0 && r.top >= 0 && r.right <= LONG(width) && r.bottom <= LONG(height);
}

// Puts the bytes together lowest first, so the value does not depend on the alignment of p or on
// the machine's byte order. WritePixel is its inverse.
uint32_t ReadPixel(const uint8_t* p, DWORD bpp) {
    switch (bpp) {
    case 1:
        return p[0];
    case 2:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 3:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    default:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

void WritePixel(uint8_t* p, DWORD bpp, uint32_t v) {
    for (DWORD i = 0; i < bpp; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

HRESULT Surface::Create(const DDSURFACEDESC& desc, std::shared_ptr<Surface>* out) {
    if (!out) return DDERR_INVALIDPARAMS;
    const DWORD need = DDSD_WIDTH | DDSD_HEIGHT;
    if ((desc.dwFlags & need) != need || desc.dwWidth == 0 || desc.dwHeight == 0) return DDERR_INVALIDPARAMS;
    if (!(desc.dwFlags & DDSD_PIXELFORMAT)) return DDERR_INVALIDPIXELFORMAT;
    const DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
    const DWORD bits = pf.dwRGBBitCount;
    if (!(pf.dwFlags & (DDPF_RGB | DDPF_PALETTEINDEXED8)) ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return DDERR_INVALIDPIXELFORMAT;
    if ((pf.dwFlags & DDPF_PALETTEINDEXED8) && bits != 8) return DDERR_INVALIDPIXELFORMAT;
    // Both sides can pass and the area still fail: 32768 x 32768 is 2^30 pixels, above the limit
    // of 2^28, while 16384 x 16384 just fits.
    if (desc.dwWidth > MaxSurfaceSide || desc.dwHeight > MaxSurfaceSide ||
        uint64_t(desc.dwWidth) * desc.dwHeight > MaxSurfacePixels)
        return DDERR_OUTOFMEMORY;

    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<Surface> s(new Surface());
    s->width_ = desc.dwWidth;
    s->height_ = desc.dwHeight;
    s->bytesPerPixel_ = bits / 8;
    // The pitch is settled here for the surface's whole life; a later change of the pitch policy
    // affects new surfaces only.
    s->pitch_ = PitchFor(s->width_, s->bytesPerPixel_);
    s->format_ = pf;
    s->caps_ =
        (desc.dwFlags & DDSD_CAPS) ? desc.ddsCaps : DDSCAPS{DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY};
    // Turns a failed allocation into a result code. The caller's pointer is not touched until
    // everything has succeeded.
    try {
        s->memory_.assign(size_t(s->pitch_) * s->height_, 0);
    } catch (const std::bad_alloc&) {
        return DDERR_OUTOFMEMORY;
    }
    if (desc.dwFlags & DDSD_CKSRCBLT) {
        s->hasSrcKey_ = true;
        s->srcKey_ = desc.ddckCKSrcBlt;
    }
    *out = std::move(s);
    return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC* out) const {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = DDSURFACEDESC{};
    // DDSD_LPSURFACE stays clear and lpSurface null here; Lock adds both.
    out->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    out->dwWidth = width_;
    out->dwHeight = height_;
    out->lPitch = pitch_;
    out->ddpfPixelFormat = format_;
    out->ddsCaps = caps_;
    if (hasSrcKey_) {
        out->dwFlags |= DDSD_CKSRCBLT;
        out->ddckCKSrcBlt = srcKey_;
    }
    return DD_OK;
}

// A rectangle moves only the returned pointer; the lock still covers the whole surface, and Unlock
// reports all of it as written. With a pitch of 64 and 2 bytes per pixel, left 3 and top 2 give an
// offset of 2 * 64 + 3 * 2 = 134.
HRESULT Surface::Lock(const win::RECT* rect, DDSURFACEDESC* desc, DWORD flags) {
    if (!desc) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    if (locked_) return DDERR_SURFACEBUSY;
    if (rect && (rect->IsEmpty() || !Inside(*rect, width_, height_))) return DDERR_INVALIDRECT;
    GetSurfaceDesc(desc);
    uint8_t* p = memory_.data();
    if (rect) p += size_t(rect->top) * pitch_ + size_t(rect->left) * bytesPerPixel_;
    desc->lpSurface = p;
    desc->dwFlags |= DDSD_LPSURFACE;
    locked_ = true;
    readOnlyLock_ = (flags & DDLOCK_READONLY) != 0;
    if (!readOnlyLock_) NewContents();
    return DD_OK;
}

HRESULT Surface::Unlock(const void*) {
    if (!locked_) return DDERR_NOTLOCKED;
    // Cleared before Notify, so the observer finds the surface unlocked and its content stamp no
    // longer 0.
    locked_ = false;
    // Nothing was written through a read-only lock.
    if (!readOnlyLock_) Notify(win::RECT{0, 0, LONG(width_), LONG(height_)});
    readOnlyLock_ = false;
    return DD_OK;
}

// Does nothing when unlocked or already locked for writing. Otherwise the lock counts as a writing
// one from here on, so Unlock will notify the observer.
void Surface::LockBecomesWritable() {
    if (!locked_ || !readOnlyLock_) return;
    readOnlyLock_ = false;
    NewContents();
}

uint64_t Surface::ContentStamp() const {
    // While a writer holds the pointer the pixels can change unseen, so no stamp could vouch for
    // them.
    return locked_ && !readOnlyLock_ ? 0 : stamp_.load(std::memory_order_relaxed);
}

HRESULT Surface::Restore() {
    if (!lost_) return DD_OK;
    // A failing restore leaves the surface lost, and the caller can try again.
    if (FAILED(restoreResult_)) return restoreResult_;
    lost_ = false;
    NewContents(); // a restored surface's pixels are not what they were
    return DD_OK;
}

HRESULT Surface::SetPalette(std::shared_ptr<Palette> palette) {
    // A null palette detaches the current one and is accepted at any depth.
    if (palette && bytesPerPixel_ != 1) return DDERR_INVALIDPIXELFORMAT;
    palette_ = std::move(palette);
    return DD_OK;
}

HRESULT Surface::GetPalette(std::shared_ptr<Palette>* out) const {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = palette_;
    // With no palette attached the caller gets a null pointer together with the error.
    return palette_ ? DD_OK : DDERR_GENERIC;
}

HRESULT Surface::SetClipper(std::shared_ptr<Clipper> clipper) {
    clipper_ = std::move(clipper);
    return DD_OK;
}

HRESULT Surface::GetClipper(std::shared_ptr<Clipper>* out) const {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = clipper_;
    return clipper_ ? DD_OK : DDERR_GENERIC;
}

HRESULT Surface::SetColorKey(DWORD flags, const DDCOLORKEY* key) {
    if (!(flags & DDCKEY_SRCBLT)) return DDERR_UNSUPPORTED;
    // A null key switches keying off. The old value stays in srcKey_, so it may be read only while
    // hasSrcKey_ is set.
    hasSrcKey_ = key != nullptr;
    if (key) srcKey_ = *key;
    return DD_OK;
}

void Surface::Notify(const win::RECT& r) {
    // The stamp comes first, so an observer that asks for it already sees the new one.
    NewContents();
    if (observer_) observer_(r);
}

HRESULT Surface::Blt(const win::RECT* dstRect, Surface* src, const win::RECT* srcRect, DWORD flags,
                     const DDBLTFX* fx) {
    if (lost_ || (src && src->lost_)) return DDERR_SURFACELOST;
    if (locked_ || (src && src->locked_)) return DDERR_SURFACEBUSY;
    const win::RECT whole{0, 0, LONG(width_), LONG(height_)};
    const win::RECT dst = dstRect ? *dstRect : whole;
    if (dst.IsEmpty()) return DDERR_INVALIDRECT;
    // With a clipper the destination may reach past the edges, because the parts are cut to the
    // surface below.
    if (!clipper_ && !Inside(dst, width_, height_)) return DDERR_INVALIDRECT;

    // The parts of the destination that may be written.
    std::vector<win::RECT> parts;
    if (clipper_) {
        std::vector<win::RECT> list;
        if (const HRESULT hr = clipper_->GetClipList(&list); FAILED(hr)) return hr;
        for (const win::RECT& c : list) {
            win::RECT a, b;
            // Cuts to the surface, then to the destination. A clip rectangle covering a 640 x 480
            // surface and a destination from x = -10 to 50 leave x = 0 to 50. If nothing is left,
            // the blit writes nothing and still succeeds.
            if (win::IntersectRect(a, c, whole) && win::IntersectRect(b, a, dst)) parts.push_back(b);
        }
    } else {
        parts.push_back(dst);
    }

    if (flags & DDBLT_COLORFILL) {
        if (!fx) return DDERR_INVALIDPARAMS;
        for (const win::RECT& p : parts) {
            ColorFill(p, fx->dwFillColor);
            Notify(p);
        }
        return DD_OK;
    }
    if (!src) return DDERR_INVALIDPARAMS;
    const win::RECT srcWhole{0, 0, LONG(src->width_), LONG(src->height_)};
    const win::RECT s = srcRect ? *srcRect : srcWhole;
    // The source must lie inside its surface even when a clipper cuts the destination.
    if (s.IsEmpty() || !Inside(s, src->width_, src->height_)) return DDERR_INVALIDRECT;
    // Only the bit counts are compared: a 5-6-5 source copied to a 5-5-5 surface keeps its raw
    // bits, and its colours shift.
    if (src->format_.dwRGBBitCount != format_.dwRGBBitCount) return DDERR_INVALIDPIXELFORMAT;
    if ((flags & DDBLT_DDFX) && !fx) return DDERR_INVALIDPARAMS;
    if ((flags & DDBLT_KEYSRCOVERRIDE) && !fx) return DDERR_INVALIDPARAMS;

    // A copy within one surface reads from a snapshot, so overlapping rectangles come out right.
    std::shared_ptr<Surface> snapshot;
    Surface* from = src;
    // One snapshot serves all parts, so a later part does not read what an earlier one wrote. The
    // pitch is copied with the memory because Copy finds source rows by it.
    if (src == this) {
        snapshot.reset(new Surface());
        snapshot->width_ = width_;
        snapshot->height_ = height_;
        snapshot->pitch_ = pitch_;
        snapshot->bytesPerPixel_ = bytesPerPixel_;
        snapshot->format_ = format_;
        snapshot->memory_ = memory_;
        snapshot->hasSrcKey_ = hasSrcKey_;
        snapshot->srcKey_ = srcKey_;
        from = snapshot.get();
    }
    for (const win::RECT& p : parts) {
        // Each part keeps the mapping of the whole destination rectangle.
        Copy(dst, p, *from, s, flags, fx);
        Notify(p);
    }
    return DD_OK;
}

// The colour is a raw pixel value in this surface's format; bits above the pixel size are dropped.
// The caller must have cut r to the surface.
HRESULT Surface::ColorFill(const win::RECT& r, DWORD color) {
    const size_t bpp = bytesPerPixel_;
    for (LONG y = r.top; y < r.bottom; ++y) {
        uint8_t* row = memory_.data() + size_t(y) * pitch_ + size_t(r.left) * bpp;
        const LONG n = r.right - r.left;
        if (bpp == 1) {
            std::memset(row, int(color & 0xFF), size_t(n));
        } else {
            for (LONG x = 0; x < n; ++x)
                WritePixel(row + size_t(x) * bpp, DWORD(bpp), color);
        }
    }
    return DD_OK;
}

// The scale comes from dst and s, while part only limits which pixels are written, so a clipped
// blit shows the same picture as an unclipped one. Neither dst nor s may be empty, as their sizes
// are divisors and bounds here.
HRESULT Surface::Copy(const win::RECT& dst, const win::RECT& part, Surface& src, const win::RECT& s,
                      DWORD flags, const DDBLTFX* fx) {
    const DWORD bpp = bytesPerPixel_;
    const LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    const LONG sw = s.right - s.left, sh = s.bottom - s.top;
    const DWORD ddfx = (flags & DDBLT_DDFX) ? fx->dwDDFX : 0;
    // If several rotation flags are set, 90 wins over 180, and 180 over 270.
    const int turn = (ddfx & DDBLTFX_ROTATE90)    ? 1
                     : (ddfx & DDBLTFX_ROTATE180) ? 2
                     : (ddfx & DDBLTFX_ROTATE270) ? 3
                                                  : 0;

    bool keyed = false;
    DDCOLORKEY key;
    // The override key beats the source's own. DDBLT_KEYSRC on a source without a key gives an
    // opaque copy.
    if (flags & DDBLT_KEYSRCOVERRIDE) {
        keyed = true;
        key = fx->ddckSrcColorkey;
    } else if ((flags & DDBLT_KEYSRC) && src.hasSrcKey_) {
        keyed = true;
        key = src.srcKey_;
    }

    // Plain copy: rows at once.
    if (turn == 0 && !keyed && dw == sw && dh == sh) {
        const size_t n = size_t(part.right - part.left) * bpp;
        // Goes row by row since the two pitches may differ. memcpy needs memory that does not
        // overlap, which Blt's snapshot ensures for a copy within one surface.
        for (LONG y = part.top; y < part.bottom; ++y) {
            const uint8_t* from = src.memory_.data() + size_t(s.top + (y - dst.top)) * src.pitch_ +
                                  size_t(s.left + (part.left - dst.left)) * bpp;
            std::memcpy(memory_.data() + size_t(y) * pitch_ + size_t(part.left) * bpp, from, n);
        }
        return DD_OK;
    }

    // Nearest neighbour: destination offset (u, v) in the turned picture of size dw x dh, which shows
    // a source of sw x sh (turned: sh x sw).
    const LONG tw = (turn & 1) ? sh : sw; // width of the turned source
    const LONG th = (turn & 1) ? sw : sh;
    for (LONG y = part.top; y < part.bottom; ++y) {
        // Stretching 2 rows to 4 gives v = 0, 0, 1, 1. The 64-bit product matters because a
        // clipped destination can be far larger than the surface.
        const LONG v = LONG(int64_t(y - dst.top) * th / dh);
        uint8_t* out = memory_.data() + size_t(y) * pitch_;
        for (LONG x = part.left; x < part.right; ++x) {
            const LONG u = LONG(int64_t(x - dst.left) * tw / dw);
            LONG sx, sy;
            switch (turn) {
            case 1: // clockwise: source (x, y) shows at (sh - 1 - y, x)
                // For a 3 x 2 source, u = 0 and v = 0 read (0, 1): the bottom left pixel lands at
                // the top left.
                sx = v;
                sy = sh - 1 - u;
                break;
            case 2:
                sx = sw - 1 - u;
                sy = sh - 1 - v;
                break;
            case 3: // anticlockwise: source (x, y) shows at (y, sw - 1 - x)
                // For a 3 x 2 source, u = 0 and v = 0 read (2, 0): the top right pixel lands at
                // the top left.
                sx = sw - 1 - v;
                sy = u;
                break;
            default:
                sx = u;
                sy = v;
                break;
            }
            const uint8_t* in =
                src.memory_.data() + size_t(s.top + sy) * src.pitch_ + size_t(s.left + sx) * bpp;
            if (keyed) {
                const uint32_t value = ReadPixel(in, bpp);
                // Both ends belong to the key, and the pixel is compared as one number, not
                // channel by channel. A match leaves the destination pixel as it was.
                if (value >= key.dwColorSpaceLowValue && value <= key.dwColorSpaceHighValue) continue;
            }
            std::memcpy(out + size_t(x) * bpp, in, bpp);
        }
    }
    return DD_OK;
}

} // namespace ddraw
