// The model draws into plain pixel memory: a view of rows with a pitch that may exceed the row
// width, one to four bytes per pixel. Surfaces hand their locked memory over as such a view, so
// the cutting and drawing code knows no surface class and tests can use plain buffers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct PixelView {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;         // bytes from one row to the next
    int32_t bytesPerPixel = 1; // 1, 2, 3 or 4
    // The contents' version: two views with the same non-zero stamp show the same pixels, so what
    // was made from them may be kept (win::NewContentStamp). 0: pixels that may change unseen.
    uint64_t stamp = 0;

    bool Valid() const {
        return bits && width > 0 && height > 0 && bytesPerPixel >= 1 && bytesPerPixel <= 4 &&
               pitch >= width * bytesPerPixel;
    }
    uint8_t* Row(int32_t y) const { return bits + ptrdiff_t(y) * pitch; }
    uint8_t* At(int32_t x, int32_t y) const { return Row(y) + ptrdiff_t(x) * bytesPerPixel; }
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The pixel as a little-endian number of bytesPerPixel bytes.
    uint32_t Get(int32_t x, int32_t y) const {
        const uint8_t* p = At(x, y);
        uint32_t v = 0;
        for (int b = 0; b < bytesPerPixel; ++b)
            v |= uint32_t(p[b]) << (8 * b);
        return v;
    }
    void Put(int32_t x, int32_t y, uint32_t v) const {
        uint8_t* p = At(x, y);
        for (int b = 0; b < bytesPerPixel; ++b)
            p[b] = uint8_t(v >> (8 * b));
    }
};

// An owned image of 1 to 4 bytes per pixel (label maps, cut strips, shape images, test buffers).
class PixelImage {
  public:
    PixelImage() = default;
    PixelImage(int32_t width, int32_t height, int32_t bytesPerPixel = 1, uint8_t fill = 0,
               int32_t extraPitch = 0)
        : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), bpp_(bytesPerPixel),
          pitch_(width_ * bytesPerPixel + extraPitch), data_(size_t(pitch_) * size_t(height_), fill) {}

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Pitch() const { return pitch_; }
    int32_t BytesPerPixel() const { return bpp_; }
    uint8_t* Data() { return data_.data(); }
    const uint8_t* Data() const { return data_.data(); }
    PixelView View() { return PixelView{data_.data(), width_, height_, pitch_, bpp_}; }
    PixelView View() const {
        return PixelView{const_cast<uint8_t*>(data_.data()), width_, height_, pitch_, bpp_};
    }
    uint8_t& At8(int32_t x, int32_t y) { return data_[size_t(y) * pitch_ + size_t(x)]; }
    const uint8_t& At8(int32_t x, int32_t y) const { return data_[size_t(y) * pitch_ + size_t(x)]; }
    void Fill(uint8_t v) { std::memset(data_.data(), v, data_.size()); }

  private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bpp_ = 1;
    int32_t pitch_ = 0;
    std::vector<uint8_t> data_;
};
