// JPEG decoding through libjpeg, into rows of a caller's pixel memory at 8, 16 or 24 bits.
// libjpeg's fatal errors and the warnings that mean damaged data return here as failures; they
// never end the process.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "platform/win/types.h"

namespace jpeg {

enum class Form {
    Indexed8, // libjpeg's two-pass quantiser into 236 colours; pixel = index + 10, at most 245
    Rgb555,   // 0x8000 | 5-5-5
    Rgb565,
    Bgr24, // bytes blue, green, red
};

constexpr int kQuantisedColors = 236;
constexpr int kFirstQuantisedIndex = 10;

// One decode: ReadHeader from a file or a buffer, then Decode once. The source (the open file or the
// buffer) must stay valid until the decoder is destroyed.
class Decoder {
  public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Limits for hostile input: pictures larger than this many pixels are refused after the header,
    // and libjpeg's own working memory (progressive and two-pass buffers) is capped.
    void SetMaxPixels(int64_t pixels) { maxPixels_ = pixels; }
    void SetMemoryLimit(long bytes) { memoryLimit_ = bytes; }

    bool ReadHeader(std::FILE* file);
    bool ReadHeader(std::span<const uint8_t> data);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Writes Height() rows of Width() pixels, rows a pitch apart, top row first.
    bool Decode(Form form, uint8_t* pixels, ptrdiff_t pitch);

    // After an Indexed8 decode: the quantiser's colours, for palette entries 10 upward.
    int ColorCount() const { return colorCount_; }
    const std::array<win::PALETTEENTRY, kQuantisedColors>& Colors() const { return colors_; }

    // libjpeg's text for the failure, empty when there was none.
    const std::string& ErrorMessage() const { return error_; }

    struct State; // libjpeg's objects; public only for the error manager's callbacks

  private:
    bool StartHeader();

    std::unique_ptr<State> state_;
    int64_t maxPixels_;
    long memoryLimit_;
    int width_ = 0;
    int height_ = 0;
    bool headerRead_ = false;
    bool decoded_ = false;
    int colorCount_ = 0;
    std::array<win::PALETTEENTRY, kQuantisedColors> colors_ = {};
    std::string error_;
};

} // namespace jpeg
