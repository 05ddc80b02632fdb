/*
 * Tells a picture's kind from its path and its size from its headers, without decoding pixels.
 * Both public functions go through Probe and differ in what they do with the result: one pads a
 * BMP's width to the stored row, the other keeps the width and makes the height positive.
 */
#include "pictures/ImageProbe.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "pictures/JpegCodec.h"

namespace {

// A BMP's header as stored, or a JPEG's size.
int Probe(const char* path, bmp::InfoHeader* header) {
    std::string lower(path ? path : "");
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool isJpeg = lower.find(".jpg") != std::string::npos || lower.find(".jpeg") != std::string::npos;
    int flags = isJpeg ? kProbeJpeg : kProbeBmp;
    // Without a header to fill, the name alone decides and the file is not opened.
    if (!header) return flags;

    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return flags | kProbeCannotOpen;
    if (isJpeg) {
        jpeg::Decoder decoder;
        if (decoder.ReadHeader(file)) {
            header->width = decoder.Width();
            header->height = decoder.Height();
            header->bitCount = 24;
        } else {
            flags |= kProbeCannotOpen;
        }
    } else {
        uint8_t bytes[bmp::kFileHeaderSize + bmp::kInfoHeaderSize];
        // Parsed into a local first, so a BMP that fails leaves the caller's header unchanged.
        bmp::InfoHeader info;
        if (std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes &&
            bmp::ReadInfoHeader(std::span<const uint8_t>(bytes).subspan(bmp::kFileHeaderSize), info)) {
            *header = info;
        } else {
            flags |= kProbeCannotOpen;
        }
    }
    std::fclose(file);
    return flags;
}

} // namespace

int ProbeImageFile(const char* path, bmp::InfoHeader* header) {
    const int flags = Probe(path, header);
    // True only for a BMP that was read; a JPEG's width stays as it is.
    if (header && (flags & (kProbeBmp | kProbeCannotOpen)) == kProbeBmp) {
        // Rounded as the rows are stored; kept within range for hostile widths.
        const int64_t rounded = (int64_t(header->width) + 3) & ~int64_t(3);
        // A width of 5 becomes 8 and 8 stays 8. The sum is 64-bit, so widths near INT32_MAX cannot
        // overflow; those that would round past it are kept.
        if (rounded <= INT32_MAX) header->width = int32_t(rounded);
    }
    return flags;
}

int ProbePictureSize(const char* path, int32_t* width, int32_t* height) {
    bmp::InfoHeader header;
    const int flags = Probe(path, &header);
    // On failure neither output is written.
    if (flags & kProbeCannotOpen) return flags;
    if (width) *width = header.width;
    // Negative: rows stored top-down; the loader refuses the one height with no positive twin.
    if (height) *height = header.height == INT32_MIN ? 0 : header.height < 0 ? -header.height : header.height;
    return flags;
}
