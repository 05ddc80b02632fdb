/*
 * Builds 256-entry palettes from colour tables, bitmaps and picture data, and matches pixels to
 * them. Most makers fill a zeroed array and pass it to Create256, so colours the source lacks come
 * out black. Bitmap input first goes through ReadLayout, whose checks the later table reads rely
 * on. The identity makers also read the system palette, so their result depends on the screen's
 * state at the time of the call. Returned palettes belong to the caller.
 */
#include "pictures/PaletteHelpers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "pictures/DDSurface.h"
#include "pictures/GPFCodec.h"
#include "pictures/GPFImage.h"
#include "platform/win/byte_order.h"

namespace {

using win::PALETTEENTRY;
using win::RGBQUAD;

// Ten entries at each end leave indices 10 to 245, 236 in all, for the picture's own colours.
constexpr int kStaticPerSide = 10;

win::HPALETTE Create256(const std::array<PALETTEENTRY, 256>& entries) {
    return win::CreatePalette(win::kPaletteVersion, entries.data(), 256);
}

// RGBQUAD stores blue first and PALETTEENTRY red first, so the channels are moved by name and
// cannot be copied as a block.
PALETTEENTRY FromQuad(const RGBQUAD& q, uint8_t flags) {
    return PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, flags};
}

// An 8-bit (or smaller) bitmap's layout: its colour count and where its table and rows are.
struct DibLayout {
    int width = 0, height = 0;
    size_t colors = 0, stride = 0, tableAt = 0, rowsAt = 0;
};

bool ReadLayout(std::span<const uint8_t> info, DibLayout& out) {
    if (info.size() < 40) return false;
    const uint32_t headerSize = le::Get32(info.data());
    const int32_t width = le::GetI32(info.data() + 4), height = le::GetI32(info.data() + 8);
    const int bits = le::Get16(info.data() + 14);
    const uint32_t used = le::Get32(info.data() + 32);
    if (headerSize < 40 || headerSize > info.size() || (bits != 1 && bits != 4 && bits != 8)) return false;
    // A negative height marks rows stored from the top down; only its size is kept. The limits
    // also keep stride times height below 2^30, so the products computed later do not overflow.
    if (width <= 0 || width > 32767 || height == 0 || height < -32767 || height > 32767) return false;
    const size_t most = size_t(1) << bits;
    if (used > most) return false;
    out.width = width;
    out.height = height < 0 ? -height : height;
    // A count of 0 means the full table: 2, 16 or 256 colours for 1, 4 or 8 bits.
    out.colors = used ? used : most;
    out.tableAt = headerSize;
    out.rowsAt = headerSize + 4 * out.colors;
    // Rows are padded to whole groups of 4 bytes: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 =
    // 2 groups, so 8 bytes.
    out.stride = ((size_t(width) * size_t(bits) + 31) / 32) * 4;
    // Only the header and the table are sure to be present after this. Whoever touches the rows
    // must check their size, as RemapDIBToPalette does.
    return info.size() >= out.rowsAt;
}

// Nothing is checked here: callers pass only table positions below the colour count that
// ReadLayout accepted.
RGBQUAD QuadAt(std::span<const uint8_t> info, size_t at) {
    return RGBQUAD{info[at], info[at + 1], info[at + 2], info[at + 3]};
}

win::HPALETTE FromRgbTriples(std::span<const uint8_t> rgb) {
    std::array<PALETTEENTRY, 256> e{};
    // The bound admits complete triples only: 7 bytes give two entries, and the odd byte is
    // dropped.
    for (size_t i = 0; i < 256 && 3 * i + 2 < rgb.size(); ++i)
        e[i] = PALETTEENTRY{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
    return Create256(e);
}

} // namespace

win::HPALETTE MakeIdentityPalette(RGBQUAD* colors, int count, win::BOOL writeBack) {
    if (!colors || count < 0) return nullptr;
    count = std::min(count, 256);
    std::array<PALETTEENTRY, 256> e{};
    if (win::GetSystemPaletteUse() == win::SYSPAL_NOSTATIC) {
        for (int i = 0; i < count; ++i)
            e[size_t(i)] = FromQuad(colors[i], win::PC_NOCOLLAPSE);
        // Done after the loop, so entry 0 is black whatever colors[0] holds.
        e[0] = PALETTEENTRY{0, 0, 0, 0};
    } else {
        // Half of the static colours sit at each end: 20 give 10, so entries 0 to 9 and 246 to 255
        // come from the system and the caller's colours there are dropped.
        const int statics = win::ScreenStaticColorCount() / 2;
        PALETTEENTRY system[256];
        win::GetSystemPaletteEntries(0, 256, system);
        for (int i = 0; i < statics; ++i) {
            e[size_t(i)] = system[i];
            e[size_t(i)].peFlags = 0;
            e[size_t(255 - i)] = system[255 - i];
            e[size_t(255 - i)].peFlags = 0;
        }
        for (int i = statics; i < 256 - statics; ++i) {
            const RGBQUAD c = i < count ? colors[i] : RGBQUAD{};
            bool upperStatic = false;
            for (int k = 256 - statics; k < 256; ++k)
                upperStatic |= system[k].peRed == c.rgbRed && system[k].peGreen == c.rgbGreen &&
                               system[k].peBlue == c.rgbBlue;
            // A colour that equals one of the upper statics is marked reserved, the others as not
            // to be collapsed, so that neither is simply merged into a matching system entry and
            // loses its own position.
            e[size_t(i)] = FromQuad(c, upperStatic ? win::PC_RESERVED : win::PC_NOCOLLAPSE);
        }
    }
    // The caller's table gets the colours really used, statics included, with the entry's flags in
    // the fourth byte.
    if (writeBack)
        for (int i = 0; i < count; ++i)
            colors[i] =
                RGBQUAD{e[size_t(i)].peBlue, e[size_t(i)].peGreen, e[size_t(i)].peRed, e[size_t(i)].peFlags};
    return Create256(e);
}

win::HPALETTE MakeStaticColorPalette(RGBQUAD* colorTableOut, std::span<const uint8_t> bitmapInfo) {
    DibLayout l;
    if (!colorTableOut || !ReadLayout(bitmapInfo, l)) return nullptr;
    PALETTEENTRY system[256];
    win::GetSystemPaletteEntries(0, 256, system);
    std::array<PALETTEENTRY, 256> e{};
    for (int i = 0; i < 256; ++i) {
        if (i < kStaticPerSide || i >= 256 - kStaticPerSide) {
            e[size_t(i)] = PALETTEENTRY{system[i].peRed, system[i].peGreen, system[i].peBlue, 0};
            // Only the static positions of the caller's table are written, so it must hold 256
            // entries; its middle 236 keep their contents.
            colorTableOut[i] = RGBQUAD{system[i].peBlue, system[i].peGreen, system[i].peRed, 0};
        } else {
            const RGBQUAD c =
                size_t(i) < l.colors ? QuadAt(bitmapInfo, l.tableAt + 4 * size_t(i)) : RGBQUAD{};
            e[size_t(i)] = FromQuad(c, win::PC_NOCOLLAPSE);
        }
    }
    return Create256(e);
}

win::HPALETTE MakeWindowIdentityPalette(win::HWND window, RGBQUAD* colors, int count) {
    win::HPALETTE palette = MakeIdentityPalette(colors, count, FALSE);
    if (!palette) return nullptr;
    // Switching the statics off and on again clears out the system palette's old entries. It must
    // come before RealizePalette, so that this palette fills a fresh table.
    win::SetSystemPaletteUse(win::SYSPAL_NOSTATIC);
    win::SetSystemPaletteUse(win::SYSPAL_STATIC);
    win::RealizePalette(window, palette);
    const int size = win::ScreenPaletteSize();
    std::vector<PALETTEENTRY> system(static_cast<size_t>(size));
    // The entries are read back after realizing and written into the palette at the same
    // positions, so that index i means the same colour in both.
    win::GetSystemPaletteEntries(0, win::UINT(size), system.data());
    for (int i = 0; i < size; ++i)
        system[size_t(i)].peFlags = (i >= kStaticPerSide && i < size - kStaticPerSide) ? win::PC_RESERVED : 0;
    win::ResizePalette(palette, win::UINT(size));
    win::SetPaletteEntries(palette, 0, win::UINT(size), system.data());
    return palette;
}

win::HPALETTE MakePaletteFromDIB(std::span<const uint8_t> bitmapInfo) {
    DibLayout l;
    if (!ReadLayout(bitmapInfo, l)) return nullptr;
    std::array<PALETTEENTRY, 256> e{};
    for (size_t i = 0; i < l.colors; ++i)
        e[i] = FromQuad(QuadAt(bitmapInfo, l.tableAt + 4 * i), 0);
    return Create256(e);
}

win::HPALETTE MakePaletteFromColors(const RGBQUAD* colors256) {
    if (!colors256) return nullptr;
    std::array<PALETTEENTRY, 256> e{};
    for (size_t i = 0; i < 256; ++i)
        e[i] = FromQuad(colors256[i], 0);
    return Create256(e);
}

win::BOOL GetPaletteColors(RGBQUAD* out256, win::HPALETTE palette) {
    PALETTEENTRY e[256] = {};
    // The array starts zeroed, so a palette with fewer than 256 entries yields black for the rest.
    if (!out256 || win::GetPaletteEntries(palette, 0, 256, e) == 0) return FALSE;
    for (size_t i = 0; i < 256; ++i)
        out256[i] = RGBQUAD{e[i].peBlue, e[i].peGreen, e[i].peRed, e[i].peFlags};
    return TRUE;
}

win::HPALETTE MakeBrightenedPalette(win::HPALETTE palette, int red, int green, int blue) {
    std::array<PALETTEENTRY, 256> e{};
    if (win::GetPaletteEntries(palette, 0, 256, e.data()) == 0) return nullptr;
    // Sums are held in range instead of wrapping: 250 + 20 gives 255, and 10 - 30 gives 0.
    auto add = [](uint8_t c, int amount) { return uint8_t(std::clamp(int(c) + amount, 0, 255)); };
    for (PALETTEENTRY& p : e) {
        p.peRed = add(p.peRed, red);
        p.peGreen = add(p.peGreen, green);
        p.peBlue = add(p.peBlue, blue);
    }
    win::HPALETTE brighter = Create256(e);
    // Success uses up the palette passed in; after a null result the caller still owns it.
    if (brighter) win::DeleteObject(palette);
    return brighter;
}

win::HPALETTE MakePaletteFromGPF(const GPFImage& image) {
    const gpf::View* view = image.View();
    return view ? FromRgbTriples(view->palette) : nullptr;
}

win::HPALETTE MakePaletteFromGPFFrames(std::span<const uint8_t> data) {
    const auto view = gpf::Parse(data, true);
    return view ? FromRgbTriples(view->palette) : nullptr;
}

win::HPALETTE MakePaletteFromTQXHeader(std::span<const uint8_t, 768> rgb) {
    return FromRgbTriples(rgb);
}

void ClearSystemPalette() {
    std::array<PALETTEENTRY, 256> black{};
    // Without this flag the 256 equal blacks would be mapped onto one system entry and the others
    // would keep their colours.
    for (PALETTEENTRY& e : black)
        e.peFlags = win::PC_NOCOLLAPSE;
    win::HPALETTE palette = Create256(black);
    if (!palette) return;
    win::RealizePalette(nullptr, palette);
    win::DeleteObject(palette);
}

win::BOOL RemapDIBToPalette(win::HPALETTE palette, std::span<uint8_t> bitmapInfo, uint8_t* pixels,
                            size_t pixelBytes, win::BOOL flip) {
    DibLayout l;
    if (!ReadLayout(bitmapInfo, l) || le::Get16(bitmapInfo.data() + 14) != 8) return FALSE;
    if (win::GetPaletteEntryCount(palette) == 0) return FALSE;
    const size_t need = l.stride * size_t(l.height);
    if (!pixels) {
        // ReadLayout has made sure that the size is at least rowsAt, so the subtraction cannot
        // wrap. pixelBytes is not looked at in this case.
        if (bitmapInfo.size() - l.rowsAt < need) return FALSE;
        pixels = bitmapInfo.data() + l.rowsAt;
    } else if (pixelBytes < need) {
        return FALSE;
    }
    // Values past the colour table have no colour of their own: they go to the entry nearest black.
    std::array<uint8_t, 256> map{};
    // The nearest entry is looked up once per value, not per pixel. The bitmap's own table is left
    // unchanged, so afterwards the pixels index the palette, and a second run would map them
    // wrongly.
    for (size_t i = 0; i < 256; ++i) {
        const RGBQUAD c = i < l.colors ? QuadAt(bitmapInfo, l.tableAt + 4 * i) : RGBQUAD{};
        map[i] = uint8_t(win::GetNearestPaletteIndex(palette, win::RGB(c.rgbRed, c.rgbGreen, c.rgbBlue)));
    }
    if (flip) {
        std::vector<uint8_t> row(l.stride);
        // Rows are swapped in from both ends: with 5 rows, 0 and 4, then 1 and 3, while row 2
        // stays.
        for (int top = 0, bottom = l.height - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = pixels + size_t(top) * l.stride;
            uint8_t* b = pixels + size_t(bottom) * l.stride;
            std::memcpy(row.data(), a, l.stride);
            std::memcpy(a, b, l.stride);
            std::memcpy(b, row.data(), l.stride);
        }
    }
    for (int y = 0; y < l.height; ++y) {
        uint8_t* r = pixels + size_t(y) * l.stride;
        // The loop stops at the width, not the stride, so padding bytes are not mapped.
        for (int x = 0; x < l.width; ++x)
            r[x] = map[r[x]];
    }
    return TRUE;
}

win::BOOL SetPaletteFromGPF(DDSurface& surface, const GPFImage& image, win::BOOL clear) {
    const gpf::View* view = image.View();
    if (!view) return FALSE;
    PALETTEENTRY e[256] = {};
    // Colours missing from a short palette stay black, as in FromRgbTriples.
    for (size_t i = 0; i < 256 && 3 * i + 2 < view->palette.size(); ++i)
        e[i] = PALETTEENTRY{view->palette[3 * i], view->palette[3 * i + 1], view->palette[3 * i + 2], 0};
    return surface.SetPaletteEntries(e, clear);
}
