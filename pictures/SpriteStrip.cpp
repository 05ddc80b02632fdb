/*
 * Loads a strip of animation frames into one tall 8-bit surface and draws single frames from it.
 * Resources and files both end in LoadBytes, which checks the sizes before it creates the surface,
 * then sets the colours, copies the rows and records the frame measures. DrawFrame relies on those
 * measures to find a frame by its vertical offset.
 */
#include "pictures/SpriteStrip.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pictures/PictureFile.h"
#include "pictures/PictureLimits.h"
#include "platform/win/byte_order.h"
#include "platform/win/resources.h"

SpriteStrip::~SpriteStrip() = default;

// The module argument is ignored; the resource is found by its type and its number or name alone.
win::BOOL SpriteStrip::LoadResource(ResourceName name, void*) {
    const auto data = name.IsId() ? win::FindResource("SBF", name.id) : win::FindResource("SBF", name.name);
    if (!data) return FALSE;
    return LoadBytes(*data, 1);
}

win::BOOL SpriteStrip::LoadFile(const char* path) {
    std::vector<uint8_t> file;
    // The largest strip accepted, with its headers.
    const uint64_t most = kSpriteStripPixelsAt + uint64_t(kMaxPicturePixels);
    // Both failure results, 0 and -1, are refused here.
    if (ReadWholeFile(path, most, file) <= 0) return FALSE;
    return LoadBytes(file, 2);
}

win::BOOL SpriteStrip::LoadBytes(std::span<const uint8_t> data, int32_t source) {
    // Reading stops at the end of the data: what is missing reads as zero.
    std::vector<uint8_t> head(kSpriteStripPixelsAt, 0);
    // Copying into a zero-filled block of full header size keeps the reads below in range for
    // short data. A missing width or height then reads as 0 and fails the size check.
    std::copy_n(data.begin(), std::min(data.size(), head.size()), head.begin());
    const uint32_t first = le::Get32(head.data());
    const int32_t count = int32_t(first & 0xFFFF);
    const int32_t width = le::GetI32(head.data() + kSpriteStripHeaderSize + 4);
    const int32_t height = le::GetI32(head.data() + kSpriteStripHeaderSize + 8);
    // The limits apply to the whole stack: 100 frames of height 400 make 40000 rows, over the
    // largest side, and are refused. The product is taken in 64 bits so that it cannot wrap, and
    // once it has passed, height * count fits an int.
    if (count <= 0 || !PictureSizeAcceptable(width, int64_t(height) * count)) return FALSE;
    if (!Create(width, height * count, 8)) return FALSE;
    win::RGBQUAD colors[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* q = head.data() + kSpriteStripHeaderSize + 40 + 4 * i;
        colors[i] = win::RGBQUAD{q[0], q[1], q[2], q[3]};
    }
    SetPaletteFromRGBQuads(colors, FALSE);
    uint8_t* pixels = Lock();
    if (!pixels) return FALSE;
    const size_t rowBytes = size_t(width);
    const size_t frameBytes = rowBytes * size_t(height);
    const std::span<const uint8_t> stored =
        data.size() > kSpriteStripPixelsAt ? data.subspan(kSpriteStripPixelsAt) : std::span<const uint8_t>();
    for (int32_t f = 0; f < count; ++f) {
        for (int32_t r = 0; r < height; ++r) {
            // Each frame's first stored row is its last surface row.
            uint8_t* row = pixels + size_t(f * height + (height - 1 - r)) * size_t(Pitch());
            // Stored rows are packed without padding, whereas surface rows are Pitch() bytes
            // apart, so the two offsets are worked out separately.
            const size_t at = size_t(f) * frameBytes + size_t(r) * rowBytes;
            // With 10 stored bytes and rows of 4, the row at offset 8 gets 2 bytes and the other 2
            // are zeroed; rows beyond the data are all zero.
            const size_t have = at < stored.size() ? std::min(rowBytes, stored.size() - at) : 0;
            if (have) std::memcpy(row, stored.data() + at, have);
            std::memset(row + have, 0, rowBytes - have);
        }
    }
    Unlock();
    extra_ = uint16_t(first >> 16);
    frameCount_ = count;
    frameBytes_ = le::GetI32(head.data() + 4);
    frameWidth_ = width;
    frameHeight_ = height;
    source_ = source;
    return TRUE;
}

void SpriteStrip::DrawFrame(DDSurface& destination, int frame, int x, int y, int width, int height, int dw,
                            int dh, int effect) {
    // Before a load frameCount_ is 0, so every frame number is turned away here.
    if (frame < 0 || frame >= frameCount_) return;
    const int w = width ? width : frameWidth_;
    const int h = height ? height : frameHeight_;
    // Frame 3 of a strip with 32-row frames starts at surface row 96. Any negative dw or dh means
    // the source size, so the frame is not stretched.
    destination.Blit(*this, x, y, 0, frameHeight_ * frame, w, h, dw < 0 ? w : dw, dh < 0 ? h : dh, effect);
}
