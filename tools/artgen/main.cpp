// artgen: draws the game's built-in pictures.
//   artgen <font-dir> --out <dir>       the pictures the game carries: tqx326.tqx (About),
//                                       tqx339.tqx .. tqx344.tqx (start-up buttons), splash.tqx, tile.bmp,
//                                       cur189.cur .. cur193.cur (tool cursors)
//   artgen <font-dir> --preview <dir>   true-colour PPM previews, for looking at while drawing
#include <cstdio>
#include <cstring>
#include <string>

#include "pictures/DDSurface.h"
#include "pictures/TQXImage.h"
#include "platform/win/cursor_resource.h"
#include "tools/artgen/Artwork.h"
#include "tools/artgen/Quantize.h"
#include "tools/artgen/TqxWriter.h"

namespace {

using artgen::Canvas;
using artgen::Color;

// With `checker` the picture is laid over grey squares of 8 pixels, which makes transparency
// visible; without it alpha is ignored, as PPM has no place for it.
bool WritePpm(const std::string& path, const Canvas& c, bool checker) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", c.Width(), c.Height());
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            Color p = c.At(x, y);
            Color bg = ((x / 8 + y / 8) & 1) ? artgen::Rgb(200, 200, 200) : artgen::Rgb(120, 120, 120);
            Color o = checker ? artgen::Mix(bg, p, p.a) : p;
            // Noise and scaling can leave values outside 0 to 1, so they are clamped before the
            // conversion; adding 0.5 rounds to nearest.
            unsigned char rgb[3] = {(unsigned char)(std::clamp(o.r, 0.f, 1.f) * 255 + 0.5f),
                                    (unsigned char)(std::clamp(o.g, 0.f, 1.f) * 255 + 0.5f),
                                    (unsigned char)(std::clamp(o.b, 0.f, 1.f) * 255 + 0.5f)};
            std::fwrite(rgb, 1, 3, f);
        }
    return std::fclose(f) == 0;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // An empty buffer is how BuildTqx reports failure. Returning before the open leaves a file
    // already at this path untouched.
    if (bytes.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression so that it also runs after a short write. It flushes
    // the last buffered bytes, so its result counts towards success.
    return std::fclose(f) == 0 && ok;
}

// Codes the frames and reads the result back through the game's own loader, so a picture the game
// would refuse never leaves the generator.
bool WriteTqx(const std::string& path, const std::vector<artgen::IndexedImage>& frames) {
    std::vector<uint8_t> bytes = artgen::BuildTqx(frames);
    TQXImage check;
    if (bytes.empty() || check.LoadMemory(bytes, false) != 1 || check.FrameCount() != int(frames.size())) {
        std::fprintf(stderr, "artgen: %s did not code into a valid picture\n", path.c_str());
        return false;
    }
    return WriteFile(path, bytes);
}

// Copies only the indices and not the mask, so a transparent pixel would come out as index 0; the
// art has to be opaque.
bool WriteTile(const std::string& path, const artgen::IndexedImage& img) {
    DDSurface s;
    if (!s.Create(img.width, img.height, 8) || !s.SetStandardPalette()) return false;
    uint8_t* p = static_cast<uint8_t*>(s.Lock());
    if (!p) return false;
    // Copied row by row because the surface's pitch may be larger than the picture's width.
    for (int y = 0; y < img.height; ++y)
        std::memcpy(p + size_t(y) * s.Pitch(), &img.pixels[size_t(y) * img.width], size_t(img.width));
    s.Unlock();
    return s.SaveBitmapFile(path.c_str());
}

// Cursors skip the palette: each pixel goes in as four bytes, red, green, blue and alpha, from the
// top row down, so soft edges keep their alpha.
bool WriteCursor(const std::string& path, const artgen::CursorArt& art) {
    win::CursorImage img{art.image.Width(), art.image.Height(), art.hotX, art.hotY, {}};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            Color p = art.image.At(x, y);
            for (float v : {p.r, p.g, p.b, p.a})
                img.rgba.push_back(uint8_t(std::clamp(v, 0.f, 1.f) * 255 + 0.5f));
        }
    return WriteFile(path, win::EncodeCursorResource(img));
}

} // namespace

// Returns 0 on success, 1 when a picture could not be made or written and 2 for wrong arguments.
// The first failure stops further drawing, but files written before it stay in place.
int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[2], "--out") != 0 && std::strcmp(argv[2], "--preview") != 0)) {
        std::fprintf(stderr, "usage: artgen <font-dir> --out|--preview <dir>\n");
        return 2;
    }
    const std::string fontDir = argv[1], dir = argv[3];
    const artgen::Fonts fonts{fontDir + "/DejaVuSans-Bold.ttf", fontDir + "/DejaVuSerif-Bold.ttf",
                              fontDir + "/DejaVuSerif.ttf"};
    // The matte for the buttons: their half-covered edge pixels are mixed with this colour, so
    // they blend in where the splash lies behind them.
    const Color splashBehindButtons = artgen::Rgb(20, 26, 62);

    if (std::strcmp(argv[2], "--preview") == 0) {
        bool ok = WritePpm(dir + "/splash.ppm", artgen::DrawSplash(fonts), false) &&
                  WritePpm(dir + "/about.ppm", artgen::DrawAbout(fonts), false) &&
                  WritePpm(dir + "/tile.ppm", artgen::DrawTableTile(), false);
        for (int b = 0; b < 6; ++b)
            for (int f = 0; f < 4; ++f)
                ok = ok && WritePpm(dir + "/button" + std::to_string(b) + "_" + std::to_string(f) + ".ppm",
                                    artgen::DrawStartupButton(fonts, b, f), true);
        for (int id = 189; id <= 193; ++id)
            ok = ok && WritePpm(dir + "/cursor" + std::to_string(id) + ".ppm",
                                artgen::DrawToolCursor(id).image, true);
        return ok ? 0 : 1;
    }

    // Color{} is opaque black, used as the matte for the pictures other than the buttons.
    bool ok = WriteTqx(dir + "/splash.tqx",
                       {artgen::QuantizeToStandardPalette(artgen::DrawSplash(fonts), Color{})});
    ok = ok && WriteTqx(dir + "/tqx326.tqx",
                        {artgen::QuantizeToStandardPalette(artgen::DrawAbout(fonts), Color{})});
    // One file for each button, with its four frames in order; b = 0 to 5 gives tqx339 to tqx344.
    for (int b = 0; ok && b < 6; ++b) {
        std::vector<artgen::IndexedImage> frames;
        for (int f = 0; f < 4; ++f)
            frames.push_back(artgen::QuantizeToStandardPalette(artgen::DrawStartupButton(fonts, b, f),
                                                               splashBehindButtons));
        ok = WriteTqx(dir + "/tqx" + std::to_string(339 + b) + ".tqx", frames);
    }
    for (int id = 189; ok && id <= 193; ++id)
        ok = WriteCursor(dir + "/cur" + std::to_string(id) + ".cur", artgen::DrawToolCursor(id));
    ok = ok &&
         WriteTile(dir + "/tile.bmp", artgen::QuantizeToStandardPalette(artgen::DrawTableTile(), Color{}));
    if (!ok) std::fprintf(stderr, "artgen: writing the pictures into %s failed\n", dir.c_str());
    return ok ? 0 : 1;
}
