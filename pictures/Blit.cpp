// DDSurface blits: same-depth copies through DirectDraw (stretching, turning, colour key) and the
// depth conversions, which DirectDraw does not do.
#include <algorithm>
#include <cstring>

#include "pictures/DDSurface.h"
#include "pictures/SurfaceLock.h"

namespace {

using win::RECT;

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

void Convert32To24(const uint8_t* src, int sp, uint8_t* dst, int dp, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * size_t(sp);
        uint8_t* d = dst + size_t(y) * size_t(dp);
        for (int x = 0; x < w; ++x)
            std::memcpy(d + 3 * x, s + 4 * x, 3);
    }
}

void ConvertTo16(const uint8_t* src, int sp, int sbpp, uint8_t* dst, int dp, int w, int h, bool to555) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * size_t(sp);
        uint8_t* d = dst + size_t(y) * size_t(dp);
        for (int x = 0; x < w; ++x, s += sbpp) {
            const unsigned b = s[0], g = s[1], r = s[2];
            const uint16_t v = to555 ? uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                                     : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            d[2 * x] = uint8_t(v);
            d[2 * x + 1] = uint8_t(v >> 8);
        }
    }
}

void Convert16To24(const uint8_t* src, int sp, uint8_t* dst, int dp, int w, int h, bool from555) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * size_t(sp);
        uint8_t* d = dst + size_t(y) * size_t(dp);
        for (int x = 0; x < w; ++x, d += 3) {
            const unsigned p = unsigned(s[2 * x]) | unsigned(s[2 * x + 1]) << 8;
            d[0] = uint8_t((p & 31) << 3);
            if (from555) {
                d[1] = uint8_t(((p >> 5) & 31) << 3);
                d[2] = uint8_t(((p >> 10) & 31) << 3);
            } else {
                d[1] = uint8_t(((p >> 5) & 63) << 2);
                d[2] = uint8_t(((p >> 11) & 31) << 3);
            }
        }
    }
}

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

void DDSurface::Blit(DDSurface& source, int dx, int dy, int sx, int sy, int sw, int sh, int dw, int dh,
                     int effect) {
    ddraw::Surface* dst = surface_.get();
    ddraw::Surface* src = source.surface_.get();
    if (!dst || !src) return;
    if (dst->IsLost() != ddraw::DD_OK) dst->Restore();
    if (src->IsLost() != ddraw::DD_OK) src->Restore();

    if (sw == 0) sw = source.width_;
    if (sh == 0) sh = source.height_;
    if (dw == -1) dw = sw;
    if (dh == -1) dh = sh;

    RECT d{dx + offsetX_, dy + offsetY_, 0, 0};
    d.right = d.left + dw;
    d.bottom = d.top + dh;
    d.left = std::max(d.left, 0);
    d.right = std::min(d.right, width_);
    d.top = std::max(d.top, 0);
    d.bottom = std::min(d.bottom, height_);
    RECT s{sx + source.offsetX_, sy + source.offsetY_, 0, 0};
    s.right = s.left + sw;
    s.bottom = s.top + sh;
    s.left = std::max(s.left, 0);
    s.right = std::min(s.right, source.width_);
    s.top = std::max(s.top, 0);
    s.bottom = std::min(s.bottom, source.height_);
    if (d.IsEmpty() || s.IsEmpty()) return;

    const ddraw::DWORD fxFlags = EffectFlags(effect);
    ddraw::DDBLTFX fx;
    fx.dwDDFX = fxFlags;
    const ddraw::DWORD ddfx = fxFlags ? ddraw::DDBLT_DDFX : 0;

    if (source.colorKey8_ != -1) {
        const ddraw::DWORD key = depth_ == 8 ? ddraw::DWORD(source.colorKey8_) : source.colorKey16_;
        fx.ddckSrcColorkey.dwColorSpaceLowValue = key;
        fx.ddckSrcColorkey.dwColorSpaceHighValue = key;
        dst->Blt(&d, src, &s, ddraw::DDBLT_KEYSRCOVERRIDE | ddraw::DDBLT_WAIT | ddfx, &fx);
        return;
    }

    if (depth_ == source.depth_) {
        if (dst->IsLost() != ddraw::DD_OK && ddraw::FAILED(dst->Restore())) return;
        if (src->IsLost() != ddraw::DD_OK) src->Restore();
        dst->Blt(&d, src, &s, ddraw::DDBLT_WAIT | ddfx, &fx);
        return;
    }

    // Conversion without scaling: the block both clipped rectangles hold, from their top-left corners.
    const int w = std::min(d.Width(), s.Width());
    const int h = std::min(d.Height(), s.Height());
    const int sd = source.depth_, dd = depth_;
    const bool supported = (sd == 8 && (dd == 16 || dd == 24)) || (sd == 32 && (dd == 16 || dd == 24)) ||
                           (sd == 24 && dd == 16) || (sd == 16 && dd == 24);
    if (!supported) return;
    win::PALETTEENTRY pal[256];
    if (sd == 8 && !source.GetPaletteEntries(pal)) return;

    SurfaceLock sl(source);
    if (!sl) return;
    SurfaceLock dl(*this);
    if (!dl) return;
    const uint8_t* sp =
        sl.Pixels() + size_t(s.top) * size_t(source.pitch_) + size_t(s.left) * size_t(source.BytesPerPixel());
    uint8_t* dp = dl.Pixels() + size_t(d.top) * size_t(pitch_) + size_t(d.left) * size_t(BytesPerPixel());
    if (sd == 8 && dd == 24) {
        Convert8To24(sp, source.pitch_, dp, pitch_, w, h, pal);
    } else if (sd == 8) {
        uint16_t table[256];
        for (int i = 0; i < 256; ++i)
            table[i] = uint16_t(
                RGBToPixel(uint32_t(pal[i].peRed) << 16 | uint32_t(pal[i].peGreen) << 8 | pal[i].peBlue));
        Convert8To16(sp, source.pitch_, dp, pitch_, w, h, table);
    } else if (sd == 32 && dd == 24) {
        Convert32To24(sp, source.pitch_, dp, pitch_, w, h);
    } else if (dd == 16) {
        const bool to555 = surface_ && [&] {
            ddraw::DDSURFACEDESC desc;
            surface_->GetSurfaceDesc(&desc);
            return desc.ddpfPixelFormat.dwRBitMask == 0x7C00;
        }();
        ConvertTo16(sp, source.pitch_, sd / 8, dp, pitch_, w, h, to555);
    } else {
        Convert16To24(sp, source.pitch_, dp, pitch_, w, h, source.Is555());
    }
}

void DDSurface::BlitRect(DDSurface& source, const win::RECT& destination, const win::RECT& sourceRect,
                         int effect) {
    RECT d = destination, s = sourceRect;
    if (d.left < 0) {
        s.left += -d.left;
        d.left = 0;
    }
    if (d.top < 0) {
        s.top += -d.top;
        d.top = 0;
    }
    if (d.right > width_) {
        s.right -= d.right - width_;
        d.right = width_;
    }
    if (d.bottom > height_) {
        s.bottom -= d.bottom - height_;
        d.bottom = height_;
    }
    // Nothing left (and no size that the zero and -1 defaults would turn into a whole-surface copy).
    if (d.IsEmpty() || s.IsEmpty()) return;
    Blit(source, d.left, d.top, s.left, s.top, s.Width(), s.Height(), d.Width(), d.Height(), effect);
}

void DDSurface::BlitTo(DDSurface& destination, int dx, int dy, int sx, int sy, int sw, int sh, int dw, int dh,
                       int effect) {
    destination.Blit(*this, dx, dy, sx, sy, sw, sh, dw, dh, effect);
}
