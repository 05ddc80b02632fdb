// Scaled and dithered 8-bit copies of pictures: box-filtered reduction of 24-bit pictures, error
// diffusion over a 3-3-2 colour cube, and the thumbnail maker on top of both.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pictures/DDSurface.h"
#include "pictures/StandardPalette.h"
#include "pictures/SurfaceLock.h"

// Makes this surface an 8-bit copy of the source in the standard palette. A side of -1 is worked
// out from the other so that the proportions are kept; both -1 keep the source's size. A 24-bit
// source is averaged down and then dithered, an 8-bit one is stretched as indices and then
// remapped.
win::BOOL DDSurface::MakeScaled8Bit(DDSurface& source, int width, int height) {
    if (&source == this || !source.surface_ || (source.depth_ != 8 && source.depth_ != 24)) return FALSE;
    const int sw = source.width_, sh = source.height_;
    if (sw <= 0 || sh <= 0) return FALSE;
    if (width == -1 && height == -1) {
        width = sw;
        height = sh;
    } else if (width == -1) {
        width = int(std::trunc(double(height) * (double(sw) / double(sh))));
    } else if (height == -1) {
        // A 1000 x 10 source at width 50 gives 50 / 100 = 0.5, which is cut to 0 and then raised
        // to 1 below.
        height = int(std::trunc(double(width) / (double(sw) / double(sh))));
    }
    // A very flat or very tall picture must still give a picture.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!Create(width, height, 8)) return FALSE;

    // The reduction is done in full colour before the dithering, because averages can be taken of
    // colour components but not of palette indices.
    if (source.depth_ == 24) {
        DDSurface temp;
        if (!temp.Create(width, height, 24)) return FALSE;
        if (!source.Downscale24(temp, width, height)) return FALSE;
        if (!Dither24To8(temp)) return FALSE;
        return SetStandardPalette();
    }

    win::PALETTEENTRY sourceEntries[256], standard[256];
    if (!source.GetPaletteEntries(sourceEntries)) return FALSE;
    // The standard palette is set here only to read its entries back. The surface then takes the
    // source's palette, so that the stretched indices still mean the source's colours when
    // RemapToPalette is given the standard entries.
    if (!SetStandardPalette() || !GetPaletteEntries(standard)) return FALSE;
    if (!SetPaletteEntries(sourceEntries, FALSE)) return FALSE;
    Blit(source, 0, 0, 0, 0, sw, sh, width, height, 0);
    return RemapToPalette(standard);
}

// Box filter: each destination pixel is the average of a block of source pixels. The destination
// must already be a 24-bit surface of exactly width x height.
win::BOOL DDSurface::Downscale24(DDSurface& destination, int width, int height) {
    if (&destination == this || !surface_ || !destination.surface_ || depth_ != 24 ||
        destination.depth_ != 24 || destination.width_ != width || destination.height_ != height ||
        width <= 0 || height <= 0)
        return FALSE;
    const int W = width_, H = height_;
    // If either side grows, its whole step W / width or H / height would be 0 and the blocks
    // empty, so the picture is stretched by a blit instead.
    if (W < width || H < height) {
        BlitTo(destination, 0, 0, 0, 0, W, H, width, height, 0);
        return TRUE;
    }
    const int xs = W / width, ys = H / height;
    // The part of the step that the whole division drops, in 1/65536 of a pixel. For W = 10 and
    // width = 4 the step is 2.5: xs = 2 and fxs = 163840 - 131072 = 32768, and the blocks come out
    // 2, 2, 3 and 2 columns wide.
    const int64_t fxs = (int64_t(W) * 65536) / width - int64_t(xs) * 65536;
    const int64_t fys = (int64_t(H) * 65536) / height - int64_t(ys) * 65536;

    SurfaceLock sl(*this, true);
    if (!sl) return FALSE;
    SurfaceLock dl(destination);
    if (!dl) return FALSE;
    int64_t cy = 0;
    int sy = 0;
    for (int y = 0; y < height; ++y) {
        int rows = ys;
        // Bit 16 set means that the fractions have added up to a whole row: this block takes one
        // row more and only the fraction is kept. Each fraction is below 65536, so no more than
        // one row is ever owed. Columns work the same way through cx.
        if (cy & 0x10000) {
            cy &= 0xFFFF;
            rows = ys + 1;
        }
        // Keeps the block inside the source's last row, as the similar line below does for
        // columns.
        rows = std::min(rows, H - sy);
        uint8_t* out = dl.Pixels() + size_t(y) * size_t(destination.pitch_);
        int64_t cx = 0;
        int sx = 0;
        for (int x = 0; x < width; ++x) {
            int cols = xs;
            if (cx & 0x10000) {
                cx &= 0xFFFF;
                cols = xs + 1;
            }
            cols = std::min(cols, W - sx);
            unsigned sum[3] = {0, 0, 0};
            for (int r = 0; r < rows; ++r) {
                const uint8_t* p = sl.Pixels() + size_t(sy + r) * size_t(pitch_) + size_t(sx) * 3;
                for (int c = 0; c < cols; ++c, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            // The floor of 1 keeps the division defined for an empty block. Averages are cut, not
            // rounded: 255 and 254 give 254.
            const unsigned n = unsigned(std::max(rows * cols, 1));
            out[3 * x] = uint8_t(sum[0] / n);
            out[3 * x + 1] = uint8_t(sum[1] / n);
            out[3 * x + 2] = uint8_t(sum[2] / n);
            sx += cols;
            cx += fxs;
        }
        sy += rows;
        cy += fys;
    }
    return TRUE;
}

// Turns a 24-bit picture into standard-palette indices. Each pixel is sorted into one of 256
// colour cells, and its whole error goes to the next pixel on the right. This surface is created
// anew at the source's size.
win::BOOL DDSurface::Dither24To8(DDSurface& source) {
    if (&source == this || !source.surface_ || source.depth_ != 24) return FALSE;
    const int W = source.width_, H = source.height_;
    if (!Create(W, H, 8) || !SetStandardPalette()) return FALSE;

    // Cube index k = 64 b + 8 g + r onto the nearest standard colour.
    win::PALETTEENTRY standard[256];
    GetStandardPaletteEntries(standard);
    uint8_t map[256];
    for (int k = 0; k < 256; ++k) {
        const int b = k >> 6, g = (k >> 3) & 7, r = k & 7;
        // Each cell is looked up by its centre: red and green cells are 32 wide, blue ones 64, so
        // k = 0 stands for (16, 16, 32). Searching once per cell spares a palette search for every
        // pixel.
        map[k] = uint8_t(NearestPaletteIndex(standard, 256, 32 * r + 16, 32 * g + 16, 64 * b + 32));
    }

    SurfaceLock sl(source, true);
    if (!sl) return FALSE;
    SurfaceLock dl(*this);
    if (!dl) return FALSE;
    int rowStart[3] = {0, 0, 0}; // error of the first pixel of the row above
    for (int y = 0; y < H; ++y) {
        const uint8_t* in = sl.Pixels() + size_t(y) * size_t(source.pitch_);
        uint8_t* out = dl.Pixels() + size_t(y) * size_t(pitch_);
        // A row starts with the error of the first pixel above it, not with what the end of the
        // previous row left over.
        int e[3] = {rowStart[0], rowStart[1], rowStart[2]};
        for (int x = 0; x < W; ++x, in += 3) {
            // Without the clamp a carried error could push the sum below 0 or above 255, and the
            // masks below would pick an unrelated cell.
            const int B = std::clamp(in[0] + e[0], 0, 255);
            const int G = std::clamp(in[1] + e[1], 0, 255);
            const int R = std::clamp(in[2] + e[2], 0, 255);
            // B = 200, G = 100, R = 50 give 192 + 24 + 1 = 217, the same layout as the table: b =
            // 3, g = 3, r = 1.
            const int k = (B & 0xC0) | ((G & 0xE0) >> 2) | (R >> 5);
            // The error is measured from the cell's centre, not from the palette colour drawn. The
            // same pixel leaves 8 - 32 = -24 in blue, 4 - 16 = -12 in green and 18 - 16 = 2 in
            // red.
            e[0] = (B & 0x3F) - 32;
            e[1] = (G & 0x1F) - 16;
            e[2] = (R & 0x1F) - 16;
            if (x == 0) {
                rowStart[0] = e[0];
                rowStart[1] = e[1];
                rowStart[2] = e[2];
            }
            out[x] = map[k];
        }
    }
    return TRUE;
}
