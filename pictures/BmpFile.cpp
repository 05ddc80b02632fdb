// DDSurface's BMP loaders and saver.
#include <vector>

#include "pictures/BmpCodec.h"
#include "pictures/DDSurface.h"
#include "pictures/PictureFile.h"
#include "pictures/PictureLimits.h"
#include "pictures/SurfaceLock.h"
#include "platform/win/resources.h"

namespace {

// The largest BMP file read: the largest picture at 24 bits with its row padding and headers.
constexpr uint64_t kMaxBmpFileBytes = uint64_t(kMaxPicturePixels) * 3 + 4 * uint64_t(kMaxPictureSide) + 65536;

// Fills a surface from checked BMP data: size, palette, rows. Returns a SurfaceLoadError or 0.
int32_t FillSurface(DDSurface& surface, std::span<const uint8_t> data, const bmp::Layout& layout) {
    // Creation comes first because the palette, the pitch and the pixels all belong to the new
    // surface. If the lock below fails, the surface already has its new size but not the picture.
    if (!surface.Create(layout.width, layout.height, layout.info.bitCount)) return SurfaceLoadCannotCreate;
    if (layout.info.bitCount == 8) {
        std::array<win::RGBQUAD, 256> table;
        bmp::ReadColorTable(data, layout, table);
        surface.SetPaletteFromRGBQuads(table.data(), FALSE);
    }
    SurfaceLock lock(surface);
    if (!lock) return SurfaceLoadCannotCreate;
    uint8_t* pixels = lock.Pixels();
    const ptrdiff_t pitch = surface.Pitch();
    // Surface rows can be longer than picture rows, so each destination row is found through the
    // pitch. ReadRows asks for rows by their place from the top and writes only their pixel bytes.
    bmp::ReadRows(data, layout, [&](int32_t y) { return pixels + ptrdiff_t(y) * pitch; });
    return SurfaceLoadOk;
}

} // namespace

// lastLoadError_ is written here only on failure, so it is meaningful only after FALSE. The second
// argument is ignored.
win::BOOL DDSurface::LoadBitmapFile(const char* path, int) {
    std::vector<uint8_t> file;
    const int read = ReadWholeFile(path, kMaxBmpFileBytes, file);
    // A negative result is reported as a file that cannot be opened, 0 as a damaged one; only a
    // positive result goes on to parsing.
    if (read < 0) {
        lastLoadError_ = SurfaceLoadCannotOpen;
        return FALSE;
    }
    if (read == 0) {
        lastLoadError_ = kPictureLoadDamaged;
        return FALSE;
    }
    bmp::Layout layout;
    const bmp::Status status = bmp::ParseFile(file, layout);
    if (status != bmp::kOk) {
        lastLoadError_ = status;
        return FALSE;
    }
    const int32_t error = FillSurface(*this, file, layout);
    if (error != SurfaceLoadOk) {
        lastLoadError_ = error;
        return FALSE;
    }
    return TRUE;
}

// The name holds either a number or a string, and IsId decides which lookup is used. Failures are
// told by FALSE alone, since no error code is stored here.
win::BOOL DDSurface::LoadBitmapResource(ResourceName name, void*) {
    const auto res =
        name.IsId() ? win::FindResource("BITMAP", name.id) : win::FindResource("BITMAP", name.name);
    if (!res) return FALSE;
    bmp::Layout layout;
    if (bmp::ParseResource(*res, layout) != bmp::kOk) return FALSE;
    return FillSurface(*this, *res, layout) == SurfaceLoadOk ? TRUE : FALSE;
}

win::BOOL DDSurface::SaveBitmapFile(const char* path) {
    if (!surface_ || width_ <= 0 || height_ <= 0) return FALSE;
    // 8 and 24 bits are written as they are; other depths as 24-bit files, the depths the game reads.
    const int bitCount = depth_ == 8 ? 8 : 24;
    std::array<win::RGBQUAD, 256> table = {};
    if (bitCount == 8) {
        // An 8-bit surface without a palette is given the default one, so saving can change the
        // surface itself.
        if (!palette_) SetDefaultPalette();
        std::array<win::PALETTEENTRY, 256> entries = {};
        GetPaletteEntries(entries.data());
        for (size_t i = 0; i < 256; ++i) {
            table[i].rgbBlue = entries[i].peBlue;
            table[i].rgbGreen = entries[i].peGreen;
            table[i].rgbRed = entries[i].peRed;
        }
    }
    SurfaceLock lock(*this, true);
    if (!lock) return FALSE;
    const uint8_t* pixels = lock.Pixels();
    std::vector<uint8_t> converted;
    // Room for one row, used again for every row; this works because Encode copies a row before it
    // asks for the next. For 8 and 24 bits it stays empty, which tells row to hand out the
    // surface's own memory.
    if (depth_ != 8 && depth_ != 24) converted.resize(size_t(width_) * 3);
    const int bpp = BytesPerPixel();
    auto row = [&](int32_t y) -> const uint8_t* {
        const uint8_t* src = pixels + ptrdiff_t(y) * pitch_;
        if (converted.empty()) return src;
        for (int x = 0; x < width_; ++x) {
            const uint8_t* p = src + ptrdiff_t(x) * bpp;
            uint32_t rgb;
            if (depth_ == 16)
                rgb = PixelToRGB(uint32_t(p[0] | p[1] << 8));
            else
                rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; // 32 bits: blue, green, red, x
            // The file wants blue first, and rgb has blue in its lowest byte: 0x112233 is stored
            // as 33, 22, 11.
            converted[size_t(3 * x)] = uint8_t(rgb);
            converted[size_t(3 * x + 1)] = uint8_t(rgb >> 8);
            converted[size_t(3 * x + 2)] = uint8_t(rgb >> 16);
        }
        return converted.data();
    };
    // Encode calls row from the bottom row up, so the lock must still be held here. The whole file
    // is built in memory first, so a refused size returns before anything at path is touched.
    const std::vector<uint8_t> file = bmp::Encode(width_, height_, bitCount, table.data(), row);
    if (file.empty()) return FALSE;
    return WriteFileReplacing(path, file) ? TRUE : FALSE;
}
