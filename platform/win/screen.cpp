/*
 * Keeps a frame of 32-bit pixels in memory, stored row by row without padding, so pixel (x, y)
 * lies at index y * width_ + x. Each drawing or reading call here cuts or checks its coordinates
 * against the frame first, and nothing reaches the sink until Present is called.
 */
#include "platform/win/screen.h"

#include <algorithm>

namespace win {

MemoryScreen::MemoryScreen(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), frame_(size_t(width_) * height_, 0) {}

void MemoryScreen::Fill(const RECT& rect, COLORREF color) {
    RECT r;
    if (!IntersectRect(r, rect, RECT{0, 0, width_, height_})) return;
    const uint32_t v = ToRgb32(color);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(Row(y) + r.left, Row(y) + r.right, v);
}

void MemoryScreen::Present(const RECT& rect) {
    RECT r;
    if (!sink_ || !IntersectRect(r, rect, RECT{0, 0, width_, height_})) return;
    sink_->Present(r, frame_.data() + size_t(r.top) * width_ + r.left, width_);
}

uint32_t MemoryScreen::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return frame_[size_t(y) * width_ + x];
}

void MemoryScreen::SetPixel(int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    frame_[size_t(y) * width_ + x] = rgb;
}

void MemoryScreen::Blit(int x, int y, const uint32_t* src, int srcPitch, int w, int h) {
    RECT r;
    if (!src || !IntersectRect(r, RECT{x, y, x + w, y + h}, RECT{0, 0, width_, height_})) return;
    for (int row = r.top; row < r.bottom; ++row) {
        // Skips what the cut removed: with x = -3, r.left is 0 and copying starts 3 pixels into
        // the source row.
        const uint32_t* s = src + size_t(row - y) * srcPitch + (r.left - x);
        std::copy(s, s + r.Width(), Row(row) + r.left);
    }
}

} // namespace win
