// Loads any picture the game accepts (BMP, JPEG, TQX) through the game's own loaders and gives
// its pixels as red, green, blue.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace picconv {

enum class Kind { Unknown, Bmp, Jpeg, Tqx };

// By the first bytes, or by the name's extension when they tell nothing.
Kind KindOf(const std::string& path);

struct Options {
    int jpegDepth = 24; // 8, 16 or 24: the depth a JPEG is decoded at
    int frame = 0;      // the TQX frame
};

struct RgbPicture {
    int width = 0;
    int height = 0;
    int depth = 0;            // the surface's depth the picture was loaded at
    int frameCount = 1;       // TQX: the frames in the file
    std::vector<uint8_t> rgb; // top row first
};

// False with a message when the picture cannot be loaded.
bool LoadPictureRgb(const std::string& path, const Options& options, RgbPicture& out, std::string& error);

} // namespace picconv
