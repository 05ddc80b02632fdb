// DDSurface life cycle, locking and pixel-format queries.
#include "pictures/DDSurface.h"

#include <mutex>

#include "pictures/StandardPalette.h"
#include "platform/ddraw/settings.h"

namespace {

// Guards the pointer and its creation, not the use of the object. It is not recursive, so nothing
// called under it may come back to the three functions that lock it.
std::mutex g_directDrawMutex;
std::shared_ptr<ddraw::DirectDraw> g_directDraw;

ddraw::DDSURFACEDESC DescriptionOf(const ddraw::Surface& s) {
    ddraw::DDSURFACEDESC d;
    s.GetSurfaceDesc(&d);
    return d;
}

} // namespace

// The raw pointer holds no reference: ReleaseSharedDirectDraw can end the object while a caller
// still has the pointer.
ddraw::DirectDraw* SharedDirectDraw() {
    std::lock_guard lock(g_directDrawMutex);
    return g_directDraw.get();
}

bool EnsureSharedDirectDraw() {
    std::lock_guard lock(g_directDrawMutex);
    if (g_directDraw) return true;
    std::shared_ptr<ddraw::DirectDraw> dd;
    if (ddraw::FAILED(ddraw::DirectDrawCreate(&dd)) || !dd) return false;
    // Off-screen work needs no window; the display sets its own level later.
    dd->SetCooperativeLevel(nullptr, ddraw::DDSCL_NORMAL);
    // Stored only after its first level has been requested, so SharedDirectDraw does not hand out
    // the object before that step.
    g_directDraw = std::move(dd);
    return true;
}

void ReleaseSharedDirectDraw() {
    std::lock_guard lock(g_directDrawMutex);
    g_directDraw.reset();
}

DDSurface::DDSurface() = default;

DDSurface::DDSurface(const char* path) {
    // During construction this virtual call runs DDSurface's own loader, not an override in a
    // derived class. The result is dropped, so a caller has to look at the object's state, such as
    // LastLoadError.
    LoadBitmapFile(path, 0);
}

DDSurface::~DDSurface() {
    // Must come before surface_ is reset: without a surface, Unlock only forgets the pointer and
    // the surface's own Unlock is skipped.
    Unlock();
    gdiPalette_.reset();
    clipper_.reset();
    surface_.reset();
    palette_.reset();
}

// Size, pitch and depth keep their last values, so it is surface_, not Width(), that tells whether
// there is a picture.
void DDSurface::ReleaseInterfaces() {
    Unlock();
    surface_.reset();
    palette_.reset();
    clipper_.reset();
    gdiPalette_.reset(); // it was a copy of the palette just released
}

// Overwrites the requested size and the offsets too, so a caller with other values, such as
// DDDisplay::Create, must set them afterwards. Without a surface the fields stay as they are.
bool DDSurface::ReadDescription(int keepDepth) {
    if (!surface_) return false;
    const ddraw::DDSURFACEDESC d = DescriptionOf(*surface_);
    width_ = int(d.dwWidth);
    height_ = int(d.dwHeight);
    pitch_ = int(d.lPitch);
    requestedWidth_ = width_;
    requestedHeight_ = height_;
    offsetX_ = 0;
    offsetY_ = 0;
    if (!(d.dwFlags & ddraw::DDSD_PIXELFORMAT))
        depth_ = keepDepth;
    else if (d.ddpfPixelFormat.dwFlags & ddraw::DDPF_PALETTEINDEXED8)
        depth_ = 8;
    else
        depth_ = int(d.ddpfPixelFormat.dwRGBBitCount);
    return true;
}

bool DDSurface::RestoreIfLost() {
    if (!surface_) return false;
    if (surface_->IsLost() == ddraw::DD_OK) return true;
    return ddraw::SUCCEEDED(surface_->Restore());
}

win::BOOL DDSurface::Create(int width, int height, int depth) {
    // depth_ holds a bit count, so Depth16As555 is compared as 16, while the value passed in still
    // picks the pixel format. When an existing surface matches, its old pixels are not cleared.
    const int reported = depth == Depth16As555 ? 16 : depth;
    if (reported != 8 && reported != 16 && reported != 24) return FALSE;
    if (surface_ && width_ == width && height_ == height && depth_ == reported) return TRUE;
    if (!CreateDirectDrawSurface(width, height, depth, FALSE)) return FALSE;
    ReadDescription(reported);
    return TRUE;
}

// The old surface goes before the new one is tried, so a failure leaves none, with size and pitch
// 0. After success they are still 0 until the caller runs ReadDescription. For a primary surface
// the width, height and depth arguments are not used.
win::BOOL DDSurface::CreateDirectDrawSurface(int width, int height, int depth, win::BOOL primary) {
    Unlock();
    surface_.reset();
    width_ = height_ = pitch_ = 0;
    if (!EnsureSharedDirectDraw()) return FALSE;
    ddraw::DDSURFACEDESC d;
    if (primary) {
        d.dwFlags = ddraw::DDSD_CAPS;
        d.ddsCaps.dwCaps = ddraw::DDSCAPS_PRIMARYSURFACE;
    } else {
        if (width <= 0 || height <= 0) return FALSE;
        d.dwFlags = ddraw::DDSD_CAPS | ddraw::DDSD_HEIGHT | ddraw::DDSD_WIDTH | ddraw::DDSD_PIXELFORMAT;
        d.ddsCaps.dwCaps = ddraw::DDSCAPS_OFFSCREENPLAIN | ddraw::DDSCAPS_SYSTEMMEMORY;
        d.dwWidth = ddraw::DWORD(width);
        d.dwHeight = ddraw::DWORD(height);
        switch (depth) {
        case 8:
            d.ddpfPixelFormat = ddraw::Format8();
            break;
        case 16:
            // The query can lead through Has565Mode back to EnsureSharedDirectDraw, so
            // g_directDrawMutex must not be held here.
            d.ddpfPixelFormat = ddraw::QueryHas565Mode() ? ddraw::Format565() : ddraw::Format555();
            break;
        case Depth16As555:
            d.ddpfPixelFormat = ddraw::Format555();
            break;
        case 24:
            d.ddpfPixelFormat = ddraw::Format24();
            break;
        default:
            return FALSE;
        }
    }
    ddraw::DirectDraw* dd = SharedDirectDraw();
    if (!dd) return FALSE;
    std::shared_ptr<ddraw::Surface> s;
    if (ddraw::FAILED(dd->CreateSurface(d, &s)) || !s) return FALSE;
    surface_ = std::move(s);
    return TRUE;
}

win::BOOL DDSurface::CreateCompatibleCopy(const DDSurface& other, int width, int height) {
    if (!other.surface_) return FALSE;
    // Read before the reset below, so that other may be this same object. Only format and size are
    // taken over; no pixels are copied.
    const ddraw::DDSURFACEDESC o = DescriptionOf(*other.surface_);
    Unlock();
    surface_.reset();
    width_ = height_ = pitch_ = 0;
    if (!EnsureSharedDirectDraw()) return FALSE;
    ddraw::DDSURFACEDESC d;
    d.dwFlags = ddraw::DDSD_CAPS | ddraw::DDSD_HEIGHT | ddraw::DDSD_WIDTH | ddraw::DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = ddraw::DDSCAPS_OFFSCREENPLAIN | ddraw::DDSCAPS_SYSTEMMEMORY;
    d.ddpfPixelFormat = o.ddpfPixelFormat;
    d.dwWidth = width == -1 ? o.dwWidth : ddraw::DWORD(width);
    d.dwHeight = height == -1 ? o.dwHeight : ddraw::DWORD(height);
    // Refuses 0 and negative sizes other than -1 before the description is used; a width of -5 has
    // become 4294967291 in it.
    if ((width != -1 && width <= 0) || (height != -1 && height <= 0)) return FALSE;
    ddraw::DirectDraw* dd = SharedDirectDraw();
    std::shared_ptr<ddraw::Surface> s;
    if (!dd || ddraw::FAILED(dd->CreateSurface(d, &s)) || !s) return FALSE;
    surface_ = std::move(s);
    return TRUE;
}

win::BOOL DDSurface::CreateCompatible(const DDSurface& other, int width, int height) {
    // The old depth serves only when the new surface's description carries no pixel format.
    const int keep = depth_;
    if (!CreateCompatibleCopy(other, width, height)) return FALSE;
    ReadDescription(keep);
    return TRUE;
}

win::BOOL DDSurface::Attach(std::shared_ptr<ddraw::Surface> surface) {
    if (!surface) return FALSE;
    // The cached pointer belongs to the old surface and must be given back before surface_
    // changes.
    Unlock();
    const int keep = depth_;
    surface_ = std::move(surface);
    ReadDescription(keep);
    return TRUE;
}

uint8_t* DDSurface::Lock() {
    if (lockedPixels_) {
        // The cached pointer may come from LockForReading, so the surface is told that it can now
        // be written to.
        if (surface_) surface_->LockBecomesWritable();
        return lockedPixels_;
    }
    if (!surface_) return nullptr;
    ddraw::DDSURFACEDESC d;
    if (ddraw::FAILED(surface_->Lock(nullptr, &d, ddraw::DDLOCK_WAIT))) return nullptr;
    lockedPixels_ = static_cast<uint8_t*>(d.lpSurface);
    return lockedPixels_;
}

uint8_t* DDSurface::LockForReading() {
    // A lock already held for writing is returned as it is and stays one for writing.
    if (lockedPixels_) return lockedPixels_;
    if (!surface_) return nullptr;
    ddraw::DDSURFACEDESC d;
    if (ddraw::FAILED(surface_->Lock(nullptr, &d, ddraw::DDLOCK_WAIT | ddraw::DDLOCK_READONLY)))
        return nullptr;
    lockedPixels_ = static_cast<uint8_t*>(d.lpSurface);
    return lockedPixels_;
}

void DDSurface::Unlock() {
    if (!lockedPixels_) return;
    if (surface_) surface_->Unlock(lockedPixels_);
    lockedPixels_ = nullptr;
}

// Both 16-bit layouts have depth_ 16, so the red mask decides: 0x7C00 covers bits 10 to 14, 0xF800
// bits 11 to 15.
win::BOOL DDSurface::Is555() const {
    if (depth_ != 16 || !surface_) return FALSE;
    return DescriptionOf(*surface_).ddpfPixelFormat.dwRBitMask == 0x7C00 ? TRUE : FALSE;
}

uint32_t DDSurface::RGBToPixel(uint32_t rgb) const {
    // Looks at the mask without asking for depth_ 16, unlike Is555; with no surface the result is
    // 5-6-5.
    const bool is555 = surface_ && DescriptionOf(*surface_).ddpfPixelFormat.dwRBitMask == 0x7C00;
    return is555 ? RGBTo555(rgb) : RGBTo565(rgb);
}

uint32_t DDSurface::PixelToRGB(uint32_t pixel) const {
    return Is555() ? Pixel555ToRGB(pixel) : Pixel565ToRGB(pixel);
}

win::COLORREF DDSurface::PixelToColorRef(uint32_t pixel) const {
    // Exchanges red and blue, since a COLORREF has red in its low byte, and drops the top byte:
    // 0x112233 becomes 0x332211.
    auto swap = [](uint32_t v) { return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF); };
    switch (depth_) {
    case 24:
        return swap(pixel);
    case 16:
        return swap(PixelToRGB(pixel));
    case 8: {
        win::PALETTEENTRY e[256];
        if (!GetPaletteEntries(e)) return 0;
        // The mask keeps the index within the 256 entries whatever the upper bits hold.
        const win::PALETTEENTRY& p = e[pixel & 0xFF];
        return win::RGB(p.peRed, p.peGreen, p.peBlue);
    }
    default:
        return pixel;
    }
}

// 0 is also a real index, so the result alone does not tell a match from a missing palette. The
// entries are read anew on each call, which counts in a loop over many colours.
int DDSurface::NearestColor(win::COLORREF color) const {
    if (depth_ != 8) return 0;
    win::PALETTEENTRY e[256];
    if (!GetPaletteEntries(e)) return 0;
    return NearestPaletteIndex(e, 256, win::GetRValue(color), win::GetGValue(color), win::GetBValue(color));
}
