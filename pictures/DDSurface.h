// DDSurface: the one picture type of the game. It wraps one stand-in DirectDraw surface (always in
// memory) with its size, pitch, depth, palette and clipper, and does the drawing, palette work,
// blits and depth conversions that pictures, pieces and windows need.
//
// The five virtual loaders (LoadBitmapFile, LoadBitmapResource, SaveBitmapFile, LoadJpegResource,
// LoadJpegFile) are declared here and defined by the pictures_formats library.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "pictures/GdiPalette.h"
#include "pictures/PixelFormat.h"
#include "platform/ddraw/clipper.h"
#include "platform/ddraw/directdraw.h"
#include "platform/ddraw/palette.h"
#include "platform/ddraw/surface.h"
#include "platform/win/types.h"

// What a loader leaves in the surface after a failed load.
enum SurfaceLoadError : int32_t {
    SurfaceLoadOk = 0,
    SurfaceLoadBadDepth = 1,     // the file's bit depth is neither 8 nor 24
    SurfaceLoadCannotOpen = 2,   // the file cannot be opened
    SurfaceLoadCompressed = 3,   // the BMP file is compressed
    SurfaceLoadCannotCreate = 4, // the DirectDraw surface cannot be created
};

// The process-wide DirectDraw object: null until the first surface or display creation makes it;
// only the display releases it (ReleaseSharedDirectDraw).
ddraw::DirectDraw* SharedDirectDraw();
// Makes the shared object when there is none; false when DirectDrawCreate fails.
bool EnsureSharedDirectDraw();
void ReleaseSharedDirectDraw();

class DDSurface {
  public:
    // A resource named by integer id or by string, as win::FindResource takes it.
    struct ResourceName {
        ResourceName(int resourceId) : id(resourceId) {}
        ResourceName(const char* resourceName) : name(resourceName ? resourceName : "") {}
        ResourceName(std::string_view resourceName) : name(resourceName) {}
        bool IsId() const { return name.empty(); }
        int id = 0;
        std::string_view name;
    };

    DDSurface();
    // Loads a BMP file (LoadBitmapFile).
    explicit DDSurface(const char* path);
    virtual ~DDSurface();
    DDSurface(const DDSurface&) = delete;
    DDSurface& operator=(const DDSurface&) = delete;

    // ---- Loaders (defined by pictures_formats). On failure FALSE, and the file loaders leave a
    // SurfaceLoadError in LastLoadError().
    virtual win::BOOL LoadBitmapFile(const char* path, int ignored = 0);
    virtual win::BOOL LoadBitmapResource(ResourceName name, void* module = nullptr);
    virtual win::BOOL SaveBitmapFile(const char* path);
    virtual win::BOOL LoadJpegResource(ResourceName name, int depth, void* module = nullptr);
    virtual win::BOOL LoadJpegFile(const char* path, int depth);

    // ---- Life cycle.
    // Releases surface, palette and clipper; the object stays usable.
    void ReleaseInterfaces();
    // An off-screen surface of depth 8, 16, 24 or Depth16As555. An existing surface of the same size
    // and depth (16 for Depth16As555) is kept. FALSE when DirectDraw fails.
    win::BOOL Create(int width, int height, int depth);
    // The other surface's pixel format at width x height (-1: the other's size).
    win::BOOL CreateCompatible(const DDSurface& other, int width, int height);
    win::BOOL CreateDirectDrawSurface(int width, int height, int depth, win::BOOL primary);
    win::BOOL CreateCompatibleCopy(const DDSurface& other, int width, int height);
    // Takes over a surface made elsewhere (a movie's frame surface), keeping a reference to it.
    win::BOOL Attach(std::shared_ptr<ddraw::Surface> surface);

    // ---- Access. Locks do not nest: a second Lock returns the cached pointer, one Unlock ends it.
    uint8_t* Lock();
    // A lock for reading only: the surface keeps its content stamp. A Lock while it is held makes
    // it a lock for writing.
    uint8_t* LockForReading();
    void Unlock();
    // The stamp of the pixels (ddraw::Surface::ContentStamp); 0 without a surface.
    uint64_t ContentStamp() const { return surface_ ? surface_->ContentStamp() : 0; }
    uint8_t* LockedPixels() const { return lockedPixels_; }

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return pitch_; }
    int Depth() const { return depth_; }
    int BytesPerPixel() const { return (depth_ + 7) / 8; }
    int RequestedWidth() const { return requestedWidth_; }
    int RequestedHeight() const { return requestedHeight_; }
    int OffsetX() const { return offsetX_; }
    int OffsetY() const { return offsetY_; }
    win::BOOL IsDisplay() const { return isDisplay_; }
    win::HWND Window() const { return window_; }
    win::BOOL AttachClipperFlag() const { return attachClipper_; }
    int32_t ColorKey8() const { return colorKey8_; }
    uint32_t ColorKey16() const { return colorKey16_; }
    int32_t LastLoadError() const { return lastLoadError_; }
    void SetLastLoadError(int32_t error) { lastLoadError_ = error; }

    ddraw::Surface* DirectDrawSurface() const { return surface_.get(); }
    const std::shared_ptr<ddraw::Surface>& DirectDrawSurfacePtr() const { return surface_; }
    ddraw::Palette* DirectDrawPalette() const { return palette_.get(); }
    ddraw::Clipper* Clipper() const { return clipper_.get(); }
    bool HasPalette() const { return palette_ != nullptr; }

    // ---- Pixel formats.
    win::BOOL Is555() const;
    // The 16-bit pixel of this surface for an RGB value (5-6-5 unless the red mask is 0x7C00).
    uint32_t RGBToPixel(uint32_t rgb) const;
    uint32_t PixelToRGB(uint32_t pixel) const;
    win::COLORREF PixelToColorRef(uint32_t pixel) const;
    // Index of the palette entry nearest to the colour; 0 on a surface that is not 8-bit or has no palette.
    int NearestColor(win::COLORREF color) const;
    // New palette, pixels rewritten to look the same. FALSE (nothing changed) without palette or not 8-bit.
    win::BOOL RemapToPalette(const win::PALETTEENTRY* entries);
    win::BOOL RemapToStandardPalette();
    // Folds the palette so that the static places 0-9 and 246-255 carry the standard colours.
    win::BOOL FreeStaticColors();

    // ---- Palettes. Unless said otherwise they do nothing and return TRUE on a surface that is not 8-bit.
    // A grey ramp, or the display's saved system palette.
    win::BOOL SetDefaultPalette();
    // Sets every flags byte to 2 and creates the palette (not attached to the surface).
    win::BOOL CreatePalette(win::PALETTEENTRY* entries);
    // Sets the flags bytes of the caller's entries to 2; clear fills the surface with 0 first.
    win::BOOL SetPaletteEntries(win::PALETTEENTRY* entries, win::BOOL clear);
    win::BOOL CopyPaletteFrom(const DDSurface& other, win::BOOL clear);
    // The 256 (red, green, blue) triples of a TQX picture's header.
    win::BOOL SetPaletteFromTQX(std::span<const uint8_t, 768> rgbTriples, win::BOOL clear);
    // 256 BMP colour-table entries (blue, green, red, reserved).
    win::BOOL SetPaletteFromRGBQuads(const win::RGBQUAD* quads, win::BOOL clear);
    win::BOOL SetStandardPalette();
    // FALSE on a surface that is not 8-bit or has no palette.
    win::BOOL GetPaletteEntries(win::PALETTEENTRY* out) const;
    // Built on first use (the default palette first when there is none); null when not 8-bit.
    GdiPalette* GetGdiPalette();

    // ---- Drawing. A value's low bytes in memory order form the pixel (1, 2, 3 or 4 bytes).
    // Rectangles are clipped to the surface; operations on a surface without memory return FALSE.
    // Fill clips the caller's rectangle in place; null fills the whole surface.
    win::BOOL Fill(uint32_t value, win::RECT* rect);
    win::BOOL FillRect(win::RECT* rect, uint32_t value) { return Fill(value, rect); }
    win::BOOL FillRectCoords(int left, int top, int right, int bottom, uint32_t value);
    // pixels: the pointer of a lock the caller holds, or null to lock here.
    win::BOOL HLine(int x, int y, int length, uint32_t value, uint8_t* pixels = nullptr);
    win::BOOL VLine(int x, int y, int length, uint32_t value, uint8_t* pixels = nullptr);
    // One-pixel outline with inclusive right and bottom edges.
    win::BOOL FrameRect(int left, int top, int right, int bottom, uint32_t value, uint8_t* pixels = nullptr);
    win::BOOL ReplaceColor(uint32_t oldValue, uint32_t newValue, const win::RECT* rect);
    win::BOOL ReplaceColorInRect(uint32_t oldValue, uint32_t newValue, int x, int y, int width, int height);
    // 8-bit quarter turn into a destination of swapped size: direction 1 clockwise, 3 anticlockwise.
    win::BOOL Rotate(DDSurface& destination, int direction);
    // Into a destination of the same depth and size: mode 1 left to right, mode 2 upside down.
    win::BOOL Mirror(DDSurface& destination, int mode);
    // Makes later blits from this surface transparent for the value.
    void SetColorKey(uint32_t value);
    // 16/24-bit only: pixels of value 1 become 0, both keys become 1, and an L of value 1 marks each corner.
    win::BOOL SetCornerKey();

    // ---- Blits (called on the destination). sw/sh 0 = the source's size, dw/dh -1 = sw/sh.
    // Effect 0 none, 1 a quarter turn, 2 a half turn, 3 three quarters (same-depth blits only).
    void Blit(DDSurface& source, int dx, int dy, int sx = 0, int sy = 0, int sw = 0, int sh = 0, int dw = -1,
              int dh = -1, int effect = 0);
    // Rectangles (left, top, right, bottom); both are cut where the destination leaves this surface.
    void BlitRect(DDSurface& source, const win::RECT& destination, const win::RECT& sourceRect,
                  int effect = 0);
    void BlitTo(DDSurface& destination, int dx, int dy, int sx = 0, int sy = 0, int sw = 0, int sh = 0,
                int dw = -1, int dh = -1, int effect = 0);

    // ---- Scaling and dithering.
    // An 8-bit copy of an 8- or 24-bit source in the standard palette's colours; -1 for one side keeps
    // the proportions, -1 for both the source's size. Never smaller than 1 x 1. FALSE on failure.
    win::BOOL MakeScaled8Bit(DDSurface& source, int width, int height);
    // This 24-bit surface box-filtered into a 24-bit destination of exactly width x height.
    win::BOOL Downscale24(DDSurface& destination, int width, int height);
    // This surface becomes an error-diffused 8-bit copy of a 24-bit source, in the standard palette.
    win::BOOL Dither24To8(DDSurface& source);

  protected:
    // Fields a display sets.
    win::HWND window_ = nullptr;
    win::BOOL attachClipper_ = 1;
    int width_ = 0;
    int height_ = 0;
    int pitch_ = 0;
    int requestedWidth_ = 0;
    int requestedHeight_ = 0;
    int offsetX_ = 0;
    int offsetY_ = 0;
    int depth_ = 0;
    win::BOOL isDisplay_ = 0;
    int32_t colorKey8_ = -1;
    uint32_t colorKey16_ = 0;
    uint8_t* lockedPixels_ = nullptr;
    int32_t lastLoadError_ = 0;
    std::unique_ptr<GdiPalette> gdiPalette_;
    std::shared_ptr<ddraw::Surface> surface_;
    std::shared_ptr<ddraw::Palette> palette_;
    std::shared_ptr<ddraw::Clipper> clipper_;
    // A display points this at its saved system palette; SetDefaultPalette then uses it.
    const win::PALETTEENTRY* savedSystemPalette_ = nullptr;

    // Width, height, pitch and depth from the surface's description; requested size = size, offsets 0.
    // keepDepth: the depth used when the description has no pixel format.
    bool ReadDescription(int keepDepth);
    // Restores the surface when DirectDraw reports it lost; false when that fails.
    bool RestoreIfLost();
};
