// DDSurface blits: same-depth copies through DirectDraw (stretching, turning, colour key) and the
// depth conversions, which DirectDraw does not do.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "pictures/DDSurface.h"
#include "pictures/SurfaceLock.h"

namespace {

using win::RECT;

// sp and dp are the bytes from one row to the next, w and h are pixels. An index can be any byte
// value, so pal must hold 256 entries.
void Convert8To24(const uint8_t* src, int sp, uint8_t* dst, int dp, int w, int h,
                  const win::PALETTEENTRY* pal) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * size_t(sp);
        uint8_t* d = dst + size_t(y) * size_t(dp);
        for (int x = 0; x < w; ++x, d += 3) {
            const win::PALETTEENTRY& e = pal[s[x]];
            d[0] = e.peBlue;
            d[1] = e.peGreen;
            d[2] = e.peRed;
        }
    }
}

// The table holds a finished 16-bit pixel for each of the 256 indices, so the loop does no colour
// arithmetic. Pixels are stored low byte first.
void Convert8To16(const uint8_t* src, int sp, uint8_t* dst, int dp, int w, int h, const uint16_t* table) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * size_t(sp);
        uint8_t* d = dst + size_t(y) * size_t(dp);
        for (int x = 0; x < w; ++x) {
            const uint16_t v = table[s[x]];
            d[2 * x] = uint8_t(v);
            d[2 * x + 1] = uint8_t(v >> 8);
        }
    }
}

// Both formats begin with blue, green, red, so three bytes are copied and the fourth source byte
// is dropped.
void Convert32To24(const uint8_t* src, int sp, uint8_t* dst, int dp, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * size_t(sp);
        uint8_t* d = dst + size_t(y) * size_t(dp);
        for (int x = 0; x < w; ++x)
            std::memcpy(d + 3 * x, s + 4 * x, 3);
    }
}

// The pixel formats are template arguments so that each inner loop is straight code.
template <bool To555, int SourceBytes>
void ConvertTo16(const uint8_t* src, int sp, uint8_t* dst, int dp, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * size_t(sp);
        uint8_t* d = dst + size_t(y) * size_t(dp);
        for (int x = 0; x < w; ++x, s += SourceBytes) {
            const unsigned b = s[0], g = s[1], r = s[2];
            // The low bits of each channel are cut off, not rounded, and a 5-5-5 pixel gets its
            // top bit set. Red 255, green 128, blue 8 gives 0xFE01 in 5-5-5 and 0xFC01 in 5-6-5.
            const uint16_t v = To555 ? uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                                     : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            d[2 * x] = uint8_t(v);
            d[2 * x + 1] = uint8_t(v >> 8);
        }
    }
}

// Channels are shifted up and their low bits stay 0, so a full 5-bit channel (31) becomes 248 and
// a full 6-bit green (63) becomes 252. Bit 15 of a 5-5-5 pixel is ignored.
template <bool From555> void Convert16To24(const uint8_t* src, int sp, uint8_t* dst, int dp, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * size_t(sp);
        uint8_t* d = dst + size_t(y) * size_t(dp);
        for (int x = 0; x < w; ++x, d += 3) {
            const unsigned p = unsigned(s[2 * x]) | unsigned(s[2 * x + 1]) << 8;
            d[0] = uint8_t((p & 31) << 3);
            if constexpr (From555) {
                d[1] = uint8_t(((p >> 5) & 31) << 3);
                d[2] = uint8_t(((p >> 10) & 31) << 3);
            } else {
                d[1] = uint8_t(((p >> 5) & 63) << 2);
                d[2] = uint8_t(((p >> 11) & 31) << 3);
            }
        }
    }
}

// The rectangle (x, y, w x h) cut to 0..width, 0..height.
RECT ClipSpan(int64_t x, int64_t y, int64_t w, int64_t h, int width, int height) {
    // The right and bottom edges are taken from the uncut x and y, before left and top are raised
    // to 0. With x = -10, w = 30 and width = 100 the span is 0 to 20. A negative w or h ends in
    // the empty rectangle below.
    const int64_t right = std::min<int64_t>(x + w, width), bottom = std::min<int64_t>(y + h, height);
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    if (right <= left || bottom <= top) return RECT{};
    return RECT{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
}

// Effects 1 to 3 are quarter turns; any other value means no turn.
ddraw::DWORD EffectFlags(int effect) {
    switch (effect) {
    case 1:
        return ddraw::DDBLTFX_ROTATE90;
    case 2:
        return ddraw::DDBLTFX_ROTATE180;
    case 3:
        return ddraw::DDBLTFX_ROTATE270;
    default:
        return 0;
    }
}

} // namespace

// Copies between surfaces of one depth, and from sources with a colour key, go to DirectDraw's
// Blt, which can stretch and turn. The remaining supported depth pairs are converted here pixel by
// pixel, and there neither scaling nor effect applies. Each position is shifted by its own
// surface's offset before it is clipped.
void DDSurface::Blit(DDSurface& source, int dx, int dy, int sx, int sy, int sw, int sh, int dw, int dh,
                     int effect) {
    ddraw::Surface* dst = surface_.get();
    ddraw::Surface* src = source.surface_.get();
    if (!dst || !src) return;
    // A lost surface has no memory to draw with until it is restored. Restoring brings back the
    // memory, not the picture that was in it.
    if (dst->IsLost() != ddraw::DD_OK) dst->Restore();
    if (src->IsLost() != ddraw::DD_OK) src->Restore();

    // A source size of 0 stands for the whole source, a destination size of -1 for the source
    // size. The order matters: dw and dh must take sw and sh after their zeros have been replaced.
    if (sw == 0) sw = source.width_;
    if (sh == 0) sh = source.height_;
    if (dw == -1) dw = sw;
    if (dh == -1) dh = sh;

    // In 64 bits, so that far-off positions clip instead of wrapping round.
    const RECT d = ClipSpan(int64_t(dx) + offsetX_, int64_t(dy) + offsetY_, dw, dh, width_, height_);
    const RECT s = ClipSpan(int64_t(sx) + source.offsetX_, int64_t(sy) + source.offsetY_, sw, sh,
                            source.width_, source.height_);
    // The two rectangles are cut independently, each to its own surface; nothing is drawn if
    // either has nothing left.
    if (d.IsEmpty() || s.IsEmpty()) return;

    const ddraw::DWORD fxFlags = EffectFlags(effect);
    ddraw::DDBLTFX fx;
    fx.dwDDFX = fxFlags;
    // Blt looks at dwDDFX only when DDBLT_DDFX is set, so the flag is added just for a turn.
    const ddraw::DWORD ddfx = fxFlags ? ddraw::DDBLT_DDFX : 0;

    // A colorKey8_ of -1 means that the source has no key. Otherwise the low and high ends of the
    // key range are equal, so exactly one colour is left out, and KEYSRCOVERRIDE makes Blt take it
    // from fx instead of from the source surface.
    if (source.colorKey8_ != -1) {
        const ddraw::DWORD key = depth_ == 8 ? ddraw::DWORD(source.colorKey8_) : source.colorKey16_;
        fx.ddckSrcColorkey.dwColorSpaceLowValue = key;
        fx.ddckSrcColorkey.dwColorSpaceHighValue = key;
        dst->Blt(&d, src, &s, ddraw::DDBLT_KEYSRCOVERRIDE | ddraw::DDBLT_WAIT | ddfx, &fx);
        return;
    }

    if (depth_ == source.depth_) {
        // The restore at the top may have failed, so a destination that is still lost gets one
        // more try before the blit is given up.
        if (dst->IsLost() != ddraw::DD_OK && ddraw::FAILED(dst->Restore())) return;
        if (src->IsLost() != ddraw::DD_OK) src->Restore();
        dst->Blt(&d, src, &s, ddraw::DDBLT_WAIT | ddfx, &fx);
        return;
    }

    // Conversion without scaling: the block both clipped rectangles hold, from their top-left corners.
    const int w = std::min(d.Width(), s.Width());
    // The smaller extent counts on each axis: a destination 100 wide and a source 60 wide copy 60
    // columns.
    const int h = std::min(d.Height(), s.Height());
    const int sd = source.depth_, dd = depth_;
    const bool supported = (sd == 8 && (dd == 16 || dd == 24)) || (sd == 32 && (dd == 16 || dd == 24)) ||
                           (sd == 24 && dd == 16) || (sd == 16 && dd == 24);
    if (!supported) return;
    win::PALETTEENTRY pal[256];
    // Only an 8-bit source needs the palette. If it cannot be read, nothing is drawn.
    if (sd == 8 && !source.GetPaletteEntries(pal)) return;

    // Both locks are needed before the first pixel is written; if either fails, the destination
    // keeps its picture. Source and destination are different surfaces here, because a surface
    // blitted to itself has equal depths and has returned above.
    SurfaceLock sl(source, true);
    if (!sl) return;
    SurfaceLock dl(*this);
    if (!dl) return;
    const uint8_t* sp =
        sl.Pixels() + size_t(s.top) * size_t(source.pitch_) + size_t(s.left) * size_t(source.BytesPerPixel());
    uint8_t* dp = dl.Pixels() + size_t(d.top) * size_t(pitch_) + size_t(d.left) * size_t(BytesPerPixel());
    if (sd == 8 && dd == 24) {
        Convert8To24(sp, source.pitch_, dp, pitch_, w, h, pal);
    } else if (sd == 8) {
        // RGBToPixel runs once per palette entry instead of once per pixel, on a colour packed as
        // 0x00RRGGBB. It is called on the destination, whose pixel format the table must have.
        uint16_t table[256];
        for (int i = 0; i < 256; ++i)
            table[i] = uint16_t(
                RGBToPixel(uint32_t(pal[i].peRed) << 16 | uint32_t(pal[i].peGreen) << 8 | pal[i].peBlue));
        Convert8To16(sp, source.pitch_, dp, pitch_, w, h, table);
    } else if (sd == 32 && dd == 24) {
        Convert32To24(sp, source.pitch_, dp, pitch_, w, h);
    } else if (dd == 16) {
        // The red mask tells the two 16-bit layouts apart: 0x7C00 is 5-5-5, and anything else is
        // treated as 5-6-5. It is read once per blit to choose the template instance.
        const bool to555 = surface_ && [&] {
            ddraw::DDSURFACEDESC desc;
            surface_->GetSurfaceDesc(&desc);
            return desc.ddpfPixelFormat.dwRBitMask == 0x7C00;
        }();
        if (sd == 24)
            (to555 ? ConvertTo16<true, 3> : ConvertTo16<false, 3>)(sp, source.pitch_, dp, pitch_, w, h);
        else
            (to555 ? ConvertTo16<true, 4> : ConvertTo16<false, 4>)(sp, source.pitch_, dp, pitch_, w, h);
    } else {
        (source.Is555() ? Convert16To24<true> : Convert16To24<false>)(sp, source.pitch_, dp, pitch_, w, h);
    }
}

// Cuts the destination to this surface and moves the matching source edge by the same number of
// pixels, then leaves the rest to Blit. A destination from -10 to 90 with a source from 0 to 100
// becomes 0 to 90 with 10 to 100.
void DDSurface::BlitRect(DDSurface& source, const win::RECT& destination, const win::RECT& sourceRect,
                         int effect) {
    // In 64 bits: the cuts must not overflow for far-off rectangles.
    int64_t dl = destination.left, dt = destination.top, dr = destination.right, db = destination.bottom;
    int64_t sl = sourceRect.left, st = sourceRect.top, sr = sourceRect.right, sb = sourceRect.bottom;
    if (dl < 0) {
        sl += -dl;
        dl = 0;
    }
    if (dt < 0) {
        st += -dt;
        dt = 0;
    }
    if (dr > width_) {
        sr -= dr - width_;
        dr = width_;
    }
    if (db > height_) {
        sb -= db - height_;
        db = height_;
    }
    // The cuts can push source values out of the 32-bit range: a destination left of INT32_MIN
    // adds 2147483648 to sl. They are tested before the casts to int; the destination values need
    // no test, since they now lie within the surface.
    const auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (dr <= dl || db <= dt || sr <= sl || sb <= st) return;
    if (!fits(sl) || !fits(st) || !fits(sr - sl) || !fits(sb - st)) return; // no source pixel lies there
    // An empty side would reach Blit as 0, which means the whole source: nothing is left, so nothing happens.
    Blit(source, int(dl), int(dt), int(sl), int(st), int(sr - sl), int(sb - st), int(dr - dl), int(db - dt),
         effect);
}

// Blit with the roles exchanged; its meanings of 0 and -1 for the sizes apply here too.
void DDSurface::BlitTo(DDSurface& destination, int dx, int dy, int sx, int sy, int sw, int sh, int dw, int dh,
                       int effect) {
    destination.Blit(*this, dx, dy, sx, sy, sw, sh, dw, dh, effect);
}
