// Bounds on pictures read from outside: files come from users and, in network games, from the host.
#pragma once
#include <cstdint>

// Largest width or height accepted from a picture file.
constexpr int32_t kMaxPictureSide = 32767;
// Largest number of pixels accepted from a picture file (a 24-bit surface of this size is 192 MB).
constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;

// The "damaged file" load error: the file's headers or data do not hold together (short, truncated,
// impossible sizes). Follows the four loader errors of DDSurface.
constexpr int32_t kPictureLoadDamaged = 5;

constexpr bool PictureSizeAcceptable(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}
