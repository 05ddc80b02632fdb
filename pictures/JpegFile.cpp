// DDSurface's JPEG loaders.
#include <cstdio>

#include "pictures/DDSurface.h"
#include "pictures/JpegCodec.h"
#include "pictures/PictureLimits.h"
#include "pictures/StandardPalette.h"
#include "pictures/SurfaceLock.h"
#include "platform/win/resources.h"

namespace {

// After the header: makes the surface, decodes into it, sets the 8-bit palette. Returns a
// SurfaceLoadError or 0.
int32_t DecodeInto(DDSurface& surface, jpeg::Decoder& decoder, int depth) {
    if (!surface.Create(decoder.Width(), decoder.Height(), depth)) return SurfaceLoadCannotCreate;
    // The form follows what Create made, read back through Depth() and Is555(), because the
    // argument may be the special value Depth16As555. Bgr24 stays for a surface that is neither 8
    // nor 16 bits deep.
    jpeg::Form form = jpeg::Form::Bgr24;
    if (surface.Depth() == 8)
        form = jpeg::Form::Indexed8;
    else if (surface.Depth() == 16)
        form = surface.Is555() ? jpeg::Form::Rgb555 : jpeg::Form::Rgb565;
    {
        // The block releases the lock before the palette is set, and also on the early return when
        // decoding fails. Decode needs the pitch because a surface row can take more bytes than
        // its pixels do.
        SurfaceLock lock(surface);
        if (!lock) return SurfaceLoadCannotCreate;
        if (!decoder.Decode(form, lock.Pixels(), surface.Pitch())) return kPictureLoadDamaged;
    }
    if (form == jpeg::Form::Indexed8) {
        // The standard palette's static colours around the picture's own 236.
        win::PALETTEENTRY palette[256];
        GetStandardPaletteEntries(palette);
        // The decoder's colour 0 lands at kFirstQuantisedIndex, so the standard entries below that
        // index are kept.
        for (int i = 0; i < decoder.ColorCount(); ++i)
            palette[jpeg::kFirstQuantisedIndex + i] = decoder.Colors()[size_t(i)];
        surface.SetPaletteEntries(palette, FALSE);
    }
    return SurfaceLoadOk;
}

bool DepthAccepted(int depth) {
    return depth == 8 || depth == 16 || depth == 24 || depth == Depth16As555;
}

} // namespace

win::BOOL DDSurface::LoadJpegFile(const char* path, int depth) {
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        lastLoadError_ = SurfaceLoadCannotOpen;
        return FALSE;
    }
    int32_t error = SurfaceLoadOk;
    {
        // The decoder's scope ends before fclose, so it never outlives the open file. The header
        // is read first: a damaged file with an unaccepted depth reports kPictureLoadDamaged, not
        // SurfaceLoadCannotCreate.
        jpeg::Decoder decoder;
        if (!decoder.ReadHeader(file))
            error = kPictureLoadDamaged;
        else if (!DepthAccepted(depth))
            error = SurfaceLoadCannotCreate;
        else
            error = DecodeInto(*this, decoder, depth);
    }
    std::fclose(file);
    if (error != SurfaceLoadOk) {
        lastLoadError_ = error;
        return FALSE;
    }
    return TRUE;
}

win::BOOL DDSurface::LoadJpegResource(ResourceName name, int depth, void*) {
    const auto res = name.IsId() ? win::FindResource("JPEG", name.id) : win::FindResource("JPEG", name.name);
    if (!res) return FALSE;
    // Decoded straight from the resource's memory: no temporary file is needed.
    jpeg::Decoder decoder;
    // This stands when ReadHeader fails; a header that reads replaces it with the result of the
    // depth check or of DecodeInto.
    int32_t error = kPictureLoadDamaged;
    if (decoder.ReadHeader(*res))
        error = DepthAccepted(depth) ? DecodeInto(*this, decoder, depth) : SurfaceLoadCannotCreate;
    if (error != SurfaceLoadOk) {
        lastLoadError_ = error;
        return FALSE;
    }
    return TRUE;
}
