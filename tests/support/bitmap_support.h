// Picture files for tests, written through the surface's own BMP writer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pictures/DDSurface.h"

namespace bmptest {

// A 24-bit picture of one colour at `path`; the path back.
inline std::string WritePlainBmp(const std::string& path, int width, int height, uint32_t colour) {
    DDSurface picture;
    EXPECT_TRUE(picture.Create(width, height, 24));
    picture.FillRectCoords(0, 0, width, height, colour);
    EXPECT_TRUE(picture.SaveBitmapFile(path.c_str()));
    return path;
}

// A picture of one-row stripes at `path` (8-bit on the standard palette); the path back.
inline std::string WriteStripedBmp(const std::string& path, int width, int height, int depth = 24) {
    DDSurface picture;
    EXPECT_TRUE(picture.Create(width, height, depth));
    if (depth == 8) picture.SetStandardPalette();
    for (int y = 0; y < height; ++y)
        picture.FillRectCoords(0, y, width, y + 1,
                               depth == 8 ? uint32_t(16 + y % 200) : uint32_t(0x102030 * (y % 7)));
    EXPECT_TRUE(picture.SaveBitmapFile(path.c_str()));
    return path;
}

} // namespace bmptest
