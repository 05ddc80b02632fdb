// TQX pictures drawn into DDSurfaces.
#include <algorithm>

#include "pictures/DDSurface.h"
#include "pictures/SurfaceLock.h"
#include "pictures/TQXImage.h"

// Joins coded pictures to surfaces: the surface's depth selects a pixel code, and drawing converts
// the picture if the codes differ, then blits it under a lock.
int SurfacePixelCode(const DDSurface& surface) {
    switch (surface.Depth()) {
    case 16:
        return surface.Is555() ? TQX555 : TQX565;
    case 24:
        return TQXBgr24;
    case 32:
        return TQXBgr32;
    default:
        return TQXIndex8;
    }
}

win::BOOL TQXImage::ConvertToSurfaceFormat(DDSurface* surface) {
    if (!surface) return FALSE;
    const int code = SurfacePixelCode(*surface);
    if (code == PixelFormat()) return TRUE;
    if (code == TQXIndex8) return FALSE; // converted data never goes back to palette indices
    return ConvertToPixelFormat(code);
}

int TQXImage::Draw(DDSurface& surface, int frame, int x, int y) {
    if (!data_) return 0;
    if (SurfacePixelCode(surface) != PixelFormat()) ConvertToSurfaceFormat(&surface);
    // Conversion can fail, so the codes are compared again before pixels are written.
    if (SurfacePixelCode(surface) != PixelFormat()) return 0;
    SurfaceLock lock(surface);
    if (!lock) return 0;
    // Sums are made in 64 bits so that adding the offset cannot overflow: x = INT32_MAX with
    // offset 10 is clamped to 1073741823.
    auto clampInt = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    BlitFrame(lock.Pixels(), frame, clampInt(int64_t(x) + surface.OffsetX()),
              clampInt(int64_t(y) + surface.OffsetY()), surface.Pitch(), surface.Width(), surface.Height());
    return 0;
}
