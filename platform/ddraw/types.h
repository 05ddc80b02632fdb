// Result codes, flags and descriptions of the DirectDraw stand-in. Numeric values are DirectDraw's own,
// so that codes logged or compared by the game mean what they mean on Windows.
#pragma once
#include <cstdint>

#include "platform/win/types.h"

namespace ddraw {

using win::DWORD;
using win::LONG;
using HRESULT = int32_t;

// The error codes have the top bit set and so do not fit a positive int32_t. The cast makes them
// negative: 0x80004005 becomes -2147467259, which FAILED relies on.
constexpr HRESULT MakeResult(uint32_t value) {
    return static_cast<HRESULT>(value);
}

constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = MakeResult(0x80004005);
constexpr HRESULT DDERR_UNSUPPORTED = MakeResult(0x80004001);
constexpr HRESULT DDERR_OUTOFMEMORY = MakeResult(0x8007000E);
constexpr HRESULT DDERR_INVALIDPARAMS = MakeResult(0x80070057);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeResult(0x88760091);
constexpr HRESULT DDERR_INVALIDRECT = MakeResult(0x88760096);
constexpr HRESULT DDERR_NOCLIPLIST = MakeResult(0x887600CD);
constexpr HRESULT DDERR_SURFACEBUSY = MakeResult(0x887601AE);
constexpr HRESULT DDERR_SURFACELOST = MakeResult(0x887601C2);
constexpr HRESULT DDERR_HWNDALREADYSET = MakeResult(0x8876023B);
constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = MakeResult(0x88760245);
constexpr HRESULT DDERR_NOTLOCKED = MakeResult(0x88760248);
constexpr HRESULT DDERR_WRONGMODE = MakeResult(0x8876024B);

// Tests the sign alone, so a positive code counts as success too; comparing with DD_OK is
// stricter.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// Surface description flags.
constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
// Set by Lock once lpSurface points at pixels.
constexpr DWORD DDSD_LPSURFACE = 0x00000800;
// Says that ddckCKSrcBlt counts: Surface::Create takes the key from it, and GetSurfaceDesc sets it
// when the surface has one.
constexpr DWORD DDSD_CKSRCBLT = 0x00010000;

// Surface capabilities.
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;

// Pixel format flags.
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr DWORD DDPF_RGB = 0x00000040;

// Blit flags and effects.
constexpr DWORD DDBLT_COLORFILL = 0x00000400;
constexpr DWORD DDBLT_DDFX = 0x00000800;
// Surface::Blt does not look at this flag: a locked surface gives DDERR_SURFACEBUSY at once.
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD DDBLT_KEYSRC = 0x00008000;
constexpr DWORD DDBLT_KEYSRCOVERRIDE = 0x00010000;
constexpr DWORD DDBLTFX_ROTATE180 = 0x00000010;
constexpr DWORD DDBLTFX_ROTATE270 = 0x00000020;
// The rotation flags are separate bits whose values do not follow the angles, so they must be
// tested one by one.
constexpr DWORD DDBLTFX_ROTATE90 = 0x00000040;

// Colour keys.
constexpr DWORD DDCKEY_SRCBLT = 0x00000008;

// Locks.
constexpr DWORD DDLOCK_WAIT = 0x00000001;
// The lock leaves the content stamp alone and its Unlock does not call the write observer.
constexpr DWORD DDLOCK_READONLY = 0x00000010;

// Palettes.
constexpr DWORD DDPCAPS_8BIT = 0x00000004;
constexpr DWORD DDPCAPS_ALLOW256 = 0x00000040;

// Cooperative levels.
constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
constexpr DWORD DDSCL_NORMAL = 0x00000008;
constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;

// The masks select bits of the pixel value read lowest byte first. Surface::Create stores them
// unchecked.
struct DDPIXELFORMAT {
    DWORD dwFlags = 0;
    DWORD dwRGBBitCount = 0;
    DWORD dwRBitMask = 0;
    DWORD dwGBitMask = 0;
    DWORD dwBBitMask = 0;
};

struct DDSCAPS {
    DWORD dwCaps = 0;
};

// An inclusive range of raw pixel values; a single colour has the same value at both ends. The
// default matches pixel value 0.
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue = 0;
    DWORD dwColorSpaceHighValue = 0;
};

// dwFlags says which members hold something; Surface::Create refuses a size or pixel format whose
// flag is missing. Height comes before width, which matters to positional initialisers.
struct DDSURFACEDESC {
    DWORD dwFlags = 0;
    DWORD dwHeight = 0;
    DWORD dwWidth = 0;
    LONG lPitch = 0;
    void* lpSurface = nullptr;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};

// dwFillColor is a raw pixel value in the destination's format: 0xF800 is full red on a 5-6-5
// surface but not on a 5-5-5 one.
struct DDBLTFX {
    DWORD dwDDFX = 0;
    DWORD dwFillColor = 0;
    DDCOLORKEY ddckSrcColorkey;
};

// Common pixel formats.
constexpr DDPIXELFORMAT Format8() {
    // The masks are zero because a pixel is a palette index, not a colour.
    return {DDPF_PALETTEINDEXED8 | DDPF_RGB, 8, 0, 0, 0};
}
constexpr DDPIXELFORMAT Format565() {
    return {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F};
}
// The top bit belongs to no mask, yet colour keys compare it as part of the pixel value.
constexpr DDPIXELFORMAT Format555() {
    return {DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F};
}
// Red is in the highest byte of the value, so the bytes lie in memory as blue, green, red.
constexpr DDPIXELFORMAT Format24() {
    return {DDPF_RGB, 24, 0xFF0000, 0x00FF00, 0x0000FF};
}
constexpr DDPIXELFORMAT Format32() {
    return {DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF};
}

} // namespace ddraw
