// DDSurface drawing: fills, lines, frames, colour replacement, quarter turns and mirrors.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "pictures/DDSurface.h"
#include "pictures/SurfaceLock.h"

namespace {

// Writes the low bpp bytes of v, lowest byte first, so a 24-bit pixel takes exactly three bytes
// and its neighbour is not touched. For v = 0x112233 and bpp 3 the bytes are 33, 22, 11 in hex.
void PutPixel(uint8_t* p, int bpp, uint32_t v) {
    for (int i = 0; i < bpp; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Compares in PutPixel's byte order and ignores the bits of v above the pixel size, so 0x1FF
// matches an 8-bit pixel of 0xFF.
bool SamePixel(const uint8_t* p, int bpp, uint32_t v) {
    for (int i = 0; i < bpp; ++i)
        if (p[i] != uint8_t(v >> (8 * i))) return false;
    return true;
}

// Pixels from a to b inclusive, kept within int for any inputs.
int Span(int a, int b) {
    // With b before a the result is zero or negative, which ClipRun rejects, so a reversed side of
    // a frame draws nothing.
    return int(std::clamp<int64_t>(int64_t(b) - a + 1, INT32_MIN, INT32_MAX));
}

// HLine/VLine: the part of (start, length) that lies in 0..size; false when nothing does.
bool ClipRun(int& start, int& length, int size) {
    // The end is summed in 64 bits because start + length may pass the int range. With start -3,
    // length 10 and size 5, from is 0 and to is 5, so the run becomes start 0, length 5.
    const int64_t from = std::max<int64_t>(start, 0);
    const int64_t to = std::min<int64_t>(int64_t(start) + length, size);
    if (to <= from) return false;
    start = int(from);
    length = int(to - from);
    return true;
}

} // namespace

win::BOOL DDSurface::Fill(uint32_t value, win::RECT* rect) {
    if (!surface_) return FALSE;
    RestoreIfLost();
    win::RECT whole{0, 0, width_, height_};
    // The caller's rectangle is clipped in place and holds the clipped area afterwards. left and
    // top must be limited first, as they are the lower bounds for right and bottom; a reversed
    // rectangle becomes empty this way, and an empty one counts as success.
    if (rect) {
        rect->left = std::clamp(rect->left, 0, width_);
        rect->top = std::clamp(rect->top, 0, height_);
        rect->right = std::clamp(rect->right, rect->left, width_);
        rect->bottom = std::clamp(rect->bottom, rect->top, height_);
        whole = *rect;
    }
    if (whole.IsEmpty()) return TRUE;
    ddraw::DDBLTFX fx;
    fx.dwFillColor = value;
    surface_->Blt(&whole, nullptr, nullptr, ddraw::DDBLT_COLORFILL | ddraw::DDBLT_WAIT, &fx);
    return TRUE;
}

win::BOOL DDSurface::FillRectCoords(int left, int top, int right, int bottom, uint32_t value) {
    win::RECT r{left, top, right, bottom};
    return Fill(value, &r);
}

// pixels, when given, must be the start of this surface's locked memory, since the row is found
// with pitch_; FrameRect uses this to draw four lines under one lock. With null the method takes
// its own lock. A line wholly outside the surface succeeds without locking.
win::BOOL DDSurface::HLine(int x, int y, int length, uint32_t value, uint8_t* pixels) {
    if (!surface_) return FALSE;
    if (y < 0 || y >= height_) return TRUE;
    if (!ClipRun(x, length, width_)) return TRUE;
    // Declared out here so that the lock lasts until the method returns; inside the if it would
    // end before the drawing.
    std::optional<SurfaceLock> lock;
    if (!pixels) {
        lock.emplace(*this);
        pixels = lock->Pixels();
        if (!pixels) return FALSE;
    }
    const int bpp = BytesPerPixel();
    uint8_t* p = pixels + size_t(y) * size_t(pitch_) + size_t(x) * size_t(bpp);
    if (bpp == 1) {
        std::memset(p, int(value & 0xFF), size_t(length));
    } else {
        for (int i = 0; i < length; ++i)
            PutPixel(p + size_t(i) * size_t(bpp), bpp, value);
    }
    return TRUE;
}

// Works as HLine with the axes exchanged: x is tested, the run in y is clipped, and each step is
// one pitch_.
win::BOOL DDSurface::VLine(int x, int y, int length, uint32_t value, uint8_t* pixels) {
    if (!surface_) return FALSE;
    if (x < 0 || x >= width_) return TRUE;
    if (!ClipRun(y, length, height_)) return TRUE;
    std::optional<SurfaceLock> lock;
    if (!pixels) {
        lock.emplace(*this);
        pixels = lock->Pixels();
        if (!pixels) return FALSE;
    }
    const int bpp = BytesPerPixel();
    uint8_t* p = pixels + size_t(y) * size_t(pitch_) + size_t(x) * size_t(bpp);
    for (int i = 0; i < length; ++i)
        PutPixel(p + size_t(i) * size_t(pitch_), bpp, value);
    return TRUE;
}

// right and bottom are part of the frame, unlike in Fill: left 2 and right 5 give horizontal lines
// of 4 pixels.
win::BOOL DDSurface::FrameRect(int left, int top, int right, int bottom, uint32_t value, uint8_t* pixels) {
    if (!surface_) return FALSE;
    std::optional<SurfaceLock> lock;
    if (!pixels) {
        lock.emplace(*this);
        pixels = lock->Pixels();
        if (!pixels) return FALSE;
    }
    const int w = Span(left, right), h = Span(top, bottom);
    // The results are stored first so that all four lines are tried; joining the calls with &&
    // would stop at the first failure.
    const bool a = HLine(left, top, w, value, pixels);
    const bool b = HLine(left, bottom, w, value, pixels);
    const bool c = VLine(left, top, h, value, pixels);
    const bool d = VLine(right, top, h, value, pixels);
    return a && b && c && d ? TRUE : FALSE;
}

win::BOOL DDSurface::ReplaceColor(uint32_t oldValue, uint32_t newValue, const win::RECT* rect) {
    if (!surface_) return FALSE;
    win::RECT r{0, 0, width_, height_};
    // Clipping keeps the loops below inside the locked memory. A rectangle off the surface has
    // nothing to replace and succeeds.
    if (rect && !win::IntersectRect(r, *rect, win::RECT{0, 0, width_, height_})) return TRUE;
    SurfaceLock lock(*this);
    if (!lock) return FALSE;
    const int bpp = BytesPerPixel();
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* row = lock.Pixels() + size_t(y) * size_t(pitch_);
        for (int x = r.left; x < r.right; ++x) {
            uint8_t* p = row + size_t(x) * size_t(bpp);
            if (SamePixel(p, bpp, oldValue)) PutPixel(p, bpp, newValue);
        }
    }
    return TRUE;
}

win::BOOL DDSurface::ReplaceColorInRect(uint32_t oldValue, uint32_t newValue, int x, int y, int width,
                                        int height) {
    const auto end = [](int a, int n) {
        return int(std::clamp<int64_t>(int64_t(a) + n, INT32_MIN, INT32_MAX));
    };
    const win::RECT r{x, y, end(x, width), end(y, height)};
    return ReplaceColor(oldValue, newValue, &r);
}

win::BOOL DDSurface::Rotate(DDSurface& destination, int direction) {
    if (direction != 1 && direction != 3) return FALSE;
    if (depth_ != 8 || destination.depth_ != 8 || !surface_ || !destination.surface_) return FALSE;
    // A quarter turn exchanges the sides, so the surface itself can be the destination only when
    // it is square.
    if (destination.width_ != height_ || destination.height_ != width_) return FALSE;
    // Read from a copy so that a square surface can be turned onto itself.
    std::vector<uint8_t> src(size_t(width_) * size_t(height_));
    {
        // This block ends the reading lock before the destination is locked for writing, which may
        // be the same surface.
        SurfaceLock lock(*this, true);
        if (!lock) return FALSE;
        for (int y = 0; y < height_; ++y)
            std::memcpy(src.data() + size_t(y) * size_t(width_), lock.Pixels() + size_t(y) * size_t(pitch_),
                        size_t(width_));
    }
    SurfaceLock out(destination);
    if (!out) return FALSE;
    const int dw = destination.width_, dh = destination.height_;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // Direction 1 turns clockwise, 3 counter-clockwise. For a source 3 wide and 2 high,
            // the top right pixel (2, 0) goes to (1, 2), the bottom right, with direction 1, and
            // to (0, 0) with direction 3.
            const int tx = direction == 1 ? dw - 1 - y : y;
            const int ty = direction == 1 ? x : dh - 1 - x;
            out.Pixels()[size_t(ty) * size_t(destination.pitch_) + size_t(tx)] =
                src[size_t(y) * size_t(width_) + size_t(x)];
        }
    return TRUE;
}

win::BOOL DDSurface::Mirror(DDSurface& destination, int mode) {
    if (mode != 1 && mode != 2) return FALSE;
    if (!surface_ || !destination.surface_ || destination.depth_ != depth_ || destination.width_ != width_ ||
        destination.height_ != height_)
        return FALSE;
    const int bpp = BytesPerPixel();
    const size_t rowBytes = size_t(width_) * size_t(bpp);
    // Holds the rows without the padding of the pitch. All of the source is read before anything
    // is written, so the destination may be this surface.
    std::vector<uint8_t> src(rowBytes * size_t(height_));
    {
        SurfaceLock lock(*this, true);
        if (!lock) return FALSE;
        for (int y = 0; y < height_; ++y)
            std::memcpy(src.data() + size_t(y) * rowBytes, lock.Pixels() + size_t(y) * size_t(pitch_),
                        rowBytes);
    }
    SurfaceLock out(destination);
    if (!out) return FALSE;
    for (int y = 0; y < height_; ++y) {
        uint8_t* to = out.Pixels() + size_t(y) * size_t(destination.pitch_);
        // Mode 2 exchanges top and bottom by whole rows; mode 1 exchanges left and right.
        if (mode == 2) {
            std::memcpy(to, src.data() + size_t(height_ - 1 - y) * rowBytes, rowBytes);
        } else {
            const uint8_t* from = src.data() + size_t(y) * rowBytes;
            // Whole pixels are moved, not single bytes, so the colour bytes within a pixel keep
            // their order. With width 4, x = 0 takes source pixel 3.
            for (int x = 0; x < width_; ++x)
                std::memcpy(to + size_t(x) * size_t(bpp), from + size_t(width_ - 1 - x) * size_t(bpp),
                            size_t(bpp));
        }
    }
    return TRUE;
}

void DDSurface::SetColorKey(uint32_t value) {
    colorKey8_ = int32_t(value);
}

win::BOOL DDSurface::SetCornerKey() {
    if ((depth_ != 16 && depth_ != 24) || !surface_) return FALSE;
    // Pixels that already hold 1 become 0 first, so that the value marks the corners alone. Done
    // after the corners, this would wipe them too.
    ReplaceColor(1, 0, nullptr);
    colorKey8_ = 1;
    colorKey16_ = 1;
    SurfaceLock lock(*this);
    if (!lock) return FALSE;
    const int bpp = BytesPerPixel();
    // The range test lets tiny surfaces through: with width 1 the sideways neighbours at 1 and -1
    // are skipped.
    auto put = [&](int x, int y) {
        if (x >= 0 && x < width_ && y >= 0 && y < height_)
            PutPixel(lock.Pixels() + size_t(y) * size_t(pitch_) + size_t(x) * size_t(bpp), bpp, 1);
    };
    const int r = width_ - 1, b = height_ - 1;
    // Each entry is a corner and the step from it towards the inside. On a 10 by 8 surface the
    // last one marks (9, 7), (8, 7) and (9, 6).
    for (const auto& [cx, cy, ex, ey] : {std::array{0, 0, 1, 1}, std::array{r, 0, -1, 1},
                                         std::array{0, b, 1, -1}, std::array{r, b, -1, -1}}) {
        put(cx, cy);
        put(cx + ex, cy);
        put(cx, cy + ey);
    }
    return TRUE;
}
