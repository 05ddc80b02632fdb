// Shared helpers of the surface tests: padded pitches, pixel access through the lock.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pictures/DDSurface.h"
#include "platform/ddraw/settings.h"

// Rows padded beyond their bytes, so that code assuming pitch == width x bytes per pixel fails.
class PaddedPitch : public ::testing::Test {
  protected:
    ddraw::ScopedPitchPolicy pitch_{ddraw::PitchPolicy{8, 13}};
};

inline uint32_t GetPixel(DDSurface& s, int x, int y) {
    uint8_t* p = s.Lock();
    EXPECT_NE(p, nullptr);
    if (!p) return 0xDEADBEEF;
    const int bpp = s.BytesPerPixel();
    const uint8_t* q = p + size_t(y) * size_t(s.Pitch()) + size_t(x) * size_t(bpp);
    uint32_t v = 0;
    for (int i = 0; i < bpp; ++i)
        v |= uint32_t(q[i]) << (8 * i);
    s.Unlock();
    return v;
}

inline void SetPixel(DDSurface& s, int x, int y, uint32_t v) {
    uint8_t* p = s.Lock();
    ASSERT_NE(p, nullptr);
    const int bpp = s.BytesPerPixel();
    uint8_t* q = p + size_t(y) * size_t(s.Pitch()) + size_t(x) * size_t(bpp);
    for (int i = 0; i < bpp; ++i)
        q[i] = uint8_t(v >> (8 * i));
    s.Unlock();
}

// Every pixel of the surface, row by row.
inline std::vector<uint32_t> Pixels(DDSurface& s) {
    std::vector<uint32_t> out;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            out.push_back(GetPixel(s, x, y));
    return out;
}

// Fills the padding bytes after each row with a marker, and checks it later.
inline void MarkPadding(DDSurface& s, uint8_t marker) {
    uint8_t* p = s.Lock();
    ASSERT_NE(p, nullptr);
    const size_t row = size_t(s.Width()) * size_t(s.BytesPerPixel());
    for (int y = 0; y < s.Height(); ++y)
        std::memset(p + size_t(y) * size_t(s.Pitch()) + row, marker, size_t(s.Pitch()) - row);
    s.Unlock();
}

inline bool PaddingIntact(DDSurface& s, uint8_t marker) {
    uint8_t* p = s.Lock();
    if (!p) return false;
    const size_t row = size_t(s.Width()) * size_t(s.BytesPerPixel());
    bool ok = true;
    for (int y = 0; y < s.Height(); ++y)
        for (size_t i = row; i < size_t(s.Pitch()); ++i)
            ok = ok && p[size_t(y) * size_t(s.Pitch()) + i] == marker;
    s.Unlock();
    return ok;
}

inline void GreyPalette(DDSurface& s) {
    win::PALETTEENTRY e[256];
    for (int i = 0; i < 256; ++i)
        e[i] = win::PALETTEENTRY{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    s.SetPaletteEntries(e, FALSE);
}
