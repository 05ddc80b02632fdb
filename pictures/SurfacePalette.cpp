// DDSurface palettes and the remapping of 8-bit pictures onto new palettes.
#include <algorithm>

#include "pictures/DDSurface.h"
#include "pictures/StandardPalette.h"
#include "pictures/SurfaceLock.h"

win::BOOL DDSurface::SetDefaultPalette() {
    win::PALETTEENTRY e[256];
    if (savedSystemPalette_) {
        // Copied because CreatePalette writes into the entries it is given, and the saved palette
        // must stay as it is. Without a saved one the result is a grey ramp.
        std::copy(savedSystemPalette_, savedSystemPalette_ + 256, e);
    } else {
        for (int i = 0; i < 256; ++i)
            e[i] = win::PALETTEENTRY{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
    return CreatePalette(e);
}

// Overwrites the flags in the caller's array. palette_ is replaced only once the new object
// exists, so a failure keeps the old one; gdiPalette_ was built from the old colours and is
// dropped for GetGdiPalette to rebuild.
win::BOOL DDSurface::CreatePalette(win::PALETTEENTRY* entries) {
    if (!entries) return FALSE;
    for (int i = 0; i < 256; ++i)
        entries[i].peFlags = 2;
    if (!EnsureSharedDirectDraw()) return FALSE;
    std::shared_ptr<ddraw::Palette> p;
    if (ddraw::FAILED(
            SharedDirectDraw()->CreatePalette(ddraw::DDPCAPS_8BIT | ddraw::DDPCAPS_ALLOW256, entries, &p)))
        return FALSE;
    palette_ = std::move(p);
    gdiPalette_.reset();
    return TRUE;
}

win::BOOL DDSurface::SetPaletteEntries(win::PALETTEENTRY* entries, win::BOOL clear) {
    if (depth_ != 8) return TRUE;
    if (!entries) return FALSE;
    for (int i = 0; i < 256; ++i)
        entries[i].peFlags = 2;
    // Clearing comes before the colours change, so the old indices are not left to be shown
    // through the new entries.
    if (clear) Fill(0, nullptr);
    // An existing palette object is updated in place and stays the same object; a new one is made
    // only when there is none.
    if (palette_) {
        if (ddraw::FAILED(palette_->SetEntries(0, 0, 256, entries))) return FALSE;
    } else if (!CreatePalette(entries)) {
        return FALSE;
    }
    gdiPalette_.reset();
    GetGdiPalette();
    return TRUE;
}

win::BOOL DDSurface::CopyPaletteFrom(const DDSurface& other, win::BOOL clear) {
    if (depth_ != 8) return TRUE;
    if (!other.palette_) {
        SetDefaultPalette();
        return TRUE;
    }
    win::PALETTEENTRY e[256];
    other.palette_->GetEntries(0, 0, 256, e);
    SetPaletteEntries(e, clear);
    return TRUE;
}

win::BOOL DDSurface::SetPaletteFromTQX(std::span<const uint8_t, 768> rgb, win::BOOL clear) {
    win::PALETTEENTRY e[256];
    // Three bytes an entry in the order red, green, blue: entry 2 comes from bytes 6, 7 and 8.
    for (int i = 0; i < 256; ++i)
        e[i] = win::PALETTEENTRY{rgb[size_t(3 * i)], rgb[size_t(3 * i + 1)], rgb[size_t(3 * i + 2)], 0};
    return SetPaletteEntries(e, clear);
}

win::BOOL DDSurface::SetPaletteFromRGBQuads(const win::RGBQUAD* quads, win::BOOL clear) {
    if (!quads) return FALSE;
    win::PALETTEENTRY e[256];
    for (int i = 0; i < 256; ++i)
        e[i] = win::PALETTEENTRY{quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue, 0};
    return SetPaletteEntries(e, clear);
}

win::BOOL DDSurface::SetStandardPalette() {
    win::PALETTEENTRY e[256];
    GetStandardPaletteEntries(e);
    return SetPaletteEntries(e, FALSE);
}

win::BOOL DDSurface::GetPaletteEntries(win::PALETTEENTRY* out) const {
    if (depth_ != 8 || !palette_ || !out) return FALSE;
    return ddraw::SUCCEEDED(palette_->GetEntries(0, 0, 256, out)) ? TRUE : FALSE;
}

// Builds the palette on first use and keeps it. The surface owns the result, and the pointer ends
// with the next palette change, which resets gdiPalette_.
GdiPalette* DDSurface::GetGdiPalette() {
    if (depth_ != 8) return nullptr;
    if (!gdiPalette_) {
        if (!palette_ && !SetDefaultPalette()) return nullptr;
        gdiPalette_ = std::make_unique<GdiPalette>(palette_->Entries().data(), 256);
    }
    return gdiPalette_.get();
}

// Changes the palette and then the pixels, so that the picture looks as similar as the new colours
// allow.
win::BOOL DDSurface::RemapToPalette(const win::PALETTEENTRY* entries) {
    if (depth_ != 8 || !palette_ || !entries || !surface_) return FALSE;
    win::PALETTEENTRY old[256], fresh[256];
    // The old colours must be read before SetPaletteEntries replaces them; they are the only
    // record of what the pixels mean.
    GetPaletteEntries(old);
    std::copy(entries, entries + 256, fresh);
    if (!SetPaletteEntries(fresh, FALSE)) return FALSE;
    GetPaletteEntries(fresh);
    uint8_t map[256];
    // One search for each old index instead of one for each pixel. If old entry 7 is red and the
    // nearest new colour is entry 200, every pixel 7 becomes 200.
    for (int i = 0; i < 256; ++i)
        map[i] = uint8_t(NearestPaletteIndex(fresh, 256, old[i].peRed, old[i].peGreen, old[i].peBlue));
    SurfaceLock lock(*this);
    if (!lock) return FALSE;
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = lock.Pixels() + size_t(y) * size_t(pitch_);
        for (int x = 0; x < width_; ++x)
            row[x] = map[row[x]];
    }
    return TRUE;
}

win::BOOL DDSurface::RemapToStandardPalette() {
    win::PALETTEENTRY e[256];
    GetStandardPaletteEntries(e);
    return RemapToPalette(e);
}
