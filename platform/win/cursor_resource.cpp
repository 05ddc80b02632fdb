/*
 * Turns a cursor image into a little-endian header and raw pixel bytes, and reads such bytes back,
 * refusing those that do not describe a usable cursor.
 */
#include "platform/win/cursor_resource.h"

#include "platform/win/byte_order.h"

namespace win {

std::vector<uint8_t> EncodeCursorResource(const CursorImage& image) {
    std::vector<uint8_t> out;
    le::Writer w(out);
    w.u16(uint16_t(image.width));
    w.u16(uint16_t(image.height));
    w.u16(uint16_t(image.hotX));
    w.u16(uint16_t(image.hotY));
    w.bytes(image.rgba.data(), image.rgba.size());
    return out;
}

std::optional<CursorImage> DecodeCursorResource(std::span<const uint8_t> data) {
    le::Reader r(data);
    CursorImage c;
    c.width = r.u16();
    c.height = r.u16();
    c.hotX = r.u16();
    c.hotY = r.u16();
    // Checked before the resize, so the pixel buffer is at most 256 * 256 * 4 = 262144 bytes,
    // whatever the header claims.
    if (!r.ok() || c.width == 0 || c.height == 0 || c.width > kMaxCursorSide || c.height > kMaxCursorSide ||
        c.hotX >= c.width || c.hotY >= c.height)
        return std::nullopt;
    c.rgba.resize(size_t(c.width) * c.height * 4);
    if (!r.bytes(c.rgba.data(), c.rgba.size())) return std::nullopt;
    return c;
}

} // namespace win
