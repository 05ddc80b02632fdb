/*
 * Recognises a picture's format, loads it onto a DDSurface and unpacks that surface into RGB
 * bytes. BMP and JPEG files load straight onto the surface; a TQX file is opened as an image
 * first, and one chosen frame is drawn onto an 8-bit surface made to its size. All three then go
 * through the same conversion, which picks its pixel decoding by the surface's depth. Failures
 * come back as false with a message for the user.
 */
#include "tools/picconv/PictureToRgb.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "pictures/DDSurface.h"
#include "pictures/PictureLimits.h"
#include "pictures/TQXImage.h"

namespace picconv {
namespace {

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, so a char is made unsigned first.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string LoadErrorText(int32_t error) {
    switch (error) {
    case SurfaceLoadBadDepth:
        return "only 8 and 24 bit BMP files are supported";
    case SurfaceLoadCannotOpen:
        return "the file cannot be opened";
    case SurfaceLoadCompressed:
        return "compressed BMP files are not supported";
    case SurfaceLoadCannotCreate:
        return "the surface cannot be created";
    case kPictureLoadDamaged:
        return "the file is damaged";
    default:
        return "the picture cannot be loaded (error " + std::to_string(error) + ")";
    }
}

// Sets the size, depth and pixel buffer of out before the steps that can fail, so after a false
// return they do not describe a usable picture.
bool SurfaceToRgb(DDSurface& s, RgbPicture& out, std::string& error) {
    out.width = s.Width();
    out.height = s.Height();
    out.depth = s.Depth();
    out.rgb.assign(size_t(out.width) * size_t(out.height) * 3, 0);
    win::PALETTEENTRY palette[256] = {};
    // Checked before Lock, so this return has nothing to unlock. Only 8-bit surfaces need the
    // palette.
    if (s.Depth() == 8 && !s.GetPaletteEntries(palette)) {
        error = "the picture has no palette";
        return false;
    }
    const uint8_t* pixels = s.Lock();
    if (!pixels) {
        error = "the surface cannot be locked";
        return false;
    }
    for (int y = 0; y < out.height; ++y) {
        // Rows are found through the pitch, since a surface row may take more bytes than its
        // pixels need; the output has no such gaps.
        const uint8_t* row = pixels + ptrdiff_t(y) * s.Pitch();
        uint8_t* o = out.rgb.data() + size_t(y) * size_t(out.width) * 3;
        for (int x = 0; x < out.width; ++x, o += 3) {
            uint32_t rgb = 0;
            switch (s.Depth()) {
            case 8: {
                const win::PALETTEENTRY& e = palette[row[x]];
                rgb = uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
                break;
            }
            case 16:
                // The two bytes are joined low byte first, so 0x34 0x12 becomes pixel 0x1234.
                // PixelToRGB then yields red in bits 16 to 23, as the other cases do.
                rgb = s.PixelToRGB(uint32_t(row[2 * x] | row[2 * x + 1] << 8));
                break;
            default: {
                // Direct colour is stored blue, green, red. Stepping by BytesPerPixel skips any
                // further bytes a pixel has.
                const uint8_t* p = row + ptrdiff_t(x) * s.BytesPerPixel();
                rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                break;
            }
            }
            o[0] = uint8_t(rgb >> 16);
            o[1] = uint8_t(rgb >> 8);
            o[2] = uint8_t(rgb);
        }
    }
    s.Unlock();
    return true;
}

} // namespace

Kind KindOf(const std::string& path) {
    uint8_t head[8] = {};
    size_t got = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    // Content wins over the name: a JPEG named photo.bmp is still loaded as a JPEG. Each test
    // requires enough bytes to have been read. A file that cannot be opened leaves got at 0 and is
    // judged by its extension, so the loader gets to report the error.
    if (got >= 2 && head[0] == 'B' && head[1] == 'M') return Kind::Bmp;
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Kind::Jpeg;
    if (got >= 8 && head[0] == kTQXVersion && head[1] == 0) return Kind::Tqx;
    const std::string lower = Lower(path);
    if (EndsWith(lower, ".tqx")) return Kind::Tqx;
    if (EndsWith(lower, ".jpg") || EndsWith(lower, ".jpeg")) return Kind::Jpeg;
    if (EndsWith(lower, ".bmp")) return Kind::Bmp;
    return Kind::Unknown;
}

bool LoadPictureRgb(const std::string& path, const Options& options, RgbPicture& out, std::string& error) {
    out = RgbPicture{};
    DDSurface surface;
    switch (KindOf(path)) {
    case Kind::Bmp:
        if (!surface.LoadBitmapFile(path.c_str())) {
            error = LoadErrorText(surface.LastLoadError());
            return false;
        }
        break;
    case Kind::Jpeg: {
        const int depth = options.jpegDepth;
        // Depth16As555 is accepted besides the three plain depths.
        if (depth != 8 && depth != 16 && depth != 24 && depth != Depth16As555) {
            error = "a JPEG is decoded at 8, 16 or 24 bits";
            return false;
        }
        if (!surface.LoadJpegFile(path.c_str(), depth)) {
            error = LoadErrorText(surface.LastLoadError());
            return false;
        }
        break;
    }
    case Kind::Tqx: {
        TQXImage image;
        const int loaded = image.LoadFile(path.c_str());
        // Only 1 means success; a negative result is reported as a failure to open, anything else
        // as damage.
        if (loaded != 1) {
            error = loaded < 0 ? "the file cannot be opened" : "the file is damaged";
            return false;
        }
        // Frames count from 0, so a file with 5 frames accepts 0 to 4. This must precede FrameSize
        // and Draw, which take the index.
        if (options.frame < 0 || options.frame >= image.FrameCount()) {
            error = "the picture has " + std::to_string(image.FrameCount()) + " frames";
            return false;
        }
        const win::SIZE size = image.FrameSize(options.frame);
        if (size.cx <= 0 || size.cy <= 0 || !surface.Create(size.cx, size.cy, 8)) {
            error = "the frame is empty or its surface cannot be created";
            return false;
        }
        std::span<const uint8_t> palette = image.Palette();
        // Palette() must provide 768 bytes, three for each of 256 entries. It has to be set before
        // SurfaceToRgb, which reads the colours back from the surface.
        surface.SetPaletteFromTQX(std::span<const uint8_t, 768>(palette.data(), 768), TRUE);
        image.Draw(surface, options.frame, 0, 0);
        out.frameCount = image.FrameCount();
        const int frames = out.frameCount;
        if (!SurfaceToRgb(surface, out, error)) return false;
        out.frameCount = frames;
        return true;
    }
    case Kind::Unknown:
        error = "not a BMP, JPEG or TQX picture";
        return false;
    }
    return SurfaceToRgb(surface, out, error);
}

} // namespace picconv
