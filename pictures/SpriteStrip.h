// SpriteStrip: the frames of an animation stacked one above the other in one 8-bit surface, loaded
// from an "SBF" resource or a file with the same bytes: a 12-byte header (frame count in the low
// half of the first word, an extra value in its high half, then the frame bytes), a BMP info header
// giving the frame size, 256 colour-table entries, then the frames, each stored bottom row first.
// The data comes from outside: sizes are checked and a short file leaves its missing rows empty.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "pictures/DDSurface.h"

constexpr size_t kSpriteStripHeaderSize = 12;
constexpr size_t kSpriteStripPixelsAt = kSpriteStripHeaderSize + 40 + 1024;
static_assert(kSpriteStripPixelsAt == 1076);

class SpriteStrip : public DDSurface {
  public:
    SpriteStrip() = default;
    ~SpriteStrip() override;

    // The resource slot loads an "SBF" resource.
    win::BOOL LoadBitmapResource(ResourceName name, void* module = nullptr) override {
        return LoadResource(name, module);
    }
    win::BOOL LoadResource(ResourceName name, void* module = nullptr);
    win::BOOL LoadFile(const char* path);
    // Blits frame `frame` to (x, y) of the destination: width and height 0 are the frame's, dw and
    // dh -1 are the width and height. Nothing is drawn for a frame the strip does not have.
    void DrawFrame(DDSurface& destination, int frame, int x, int y, int width = 0, int height = 0,
                   int dw = -1, int dh = -1, int effect = 0);

    int32_t Source() const { return source_; } // 0 empty, 1 a resource, 2 a file
    uint16_t Extra() const { return extra_; }
    int32_t FrameCount() const { return frameCount_; }
    int32_t FrameBytes() const { return frameBytes_; }
    int32_t FrameWidth() const { return frameWidth_; }
    int32_t FrameHeight() const { return frameHeight_; }

  private:
    win::BOOL LoadBytes(std::span<const uint8_t> data, int32_t source);

    int32_t source_ = 0;
    uint16_t extra_ = 0;
    int32_t frameCount_ = 0;
    int32_t frameBytes_ = 0;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
};
