// The screen that the window layer composes its windows on, and the sink that shows it.
//
// The layer draws its own parts (backgrounds, the plain form of the decorations) through Screen; the
// program's surfaces draw the client areas. Whoever shows the screen (the native window, a test) takes
// changed rectangles as 32-bit colour through a PresentSink, so the presenter of the display and the
// native window meet only here.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win/types.h"

namespace win {

// Receives changed rectangles of the screen as 0x00RRGGBB pixels; `pixels` points at the rectangle's
// top-left pixel and `pitch` counts pixels per row. Called on the GUI thread.
class PresentSink {
  public:
    virtual ~PresentSink() = default;
    virtual void Present(const RECT& rect, const uint32_t* pixels, int pitch) = 0;
};

class Screen {
  public:
    virtual ~Screen() = default;
    virtual SIZE Size() const = 0;
    // Fills a rectangle (screen coordinates, cut to the screen) with a colour.
    virtual void Fill(const RECT& rect, COLORREF color) = 0;
    // Hands what changed within `rect` to the sink, if any.
    virtual void Present(const RECT& rect) = 0;
    virtual void SetSink(PresentSink* sink) = 0;
};

// A 32-bit in-memory frame (0x00RRGGBB): the screen of headless runs and of the native window.
class MemoryScreen : public Screen {
  public:
    MemoryScreen(int width, int height);

    SIZE Size() const override { return SIZE{width_, height_}; }
    void Fill(const RECT& rect, COLORREF color) override;
    void Present(const RECT& rect) override;
    void SetSink(PresentSink* sink) override { sink_ = sink; }

    // Pixel access for drawing and tests; out-of-range reads give 0.
    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t rgb);
    uint32_t* Row(int y) { return frame_.data() + size_t(y) * width_; }
    const uint32_t* Data() const { return frame_.data(); }
    int Pitch() const { return width_; }
    // Copies 0x00RRGGBB pixels to (x, y), cut to the screen.
    void Blit(int x, int y, const uint32_t* src, int srcPitch, int w, int h);

  private:
    int width_;
    int height_;
    std::vector<uint32_t> frame_;
    PresentSink* sink_ = nullptr;
};

constexpr uint32_t ToRgb32(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}

} // namespace win
