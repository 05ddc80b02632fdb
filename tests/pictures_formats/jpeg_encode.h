// Test pictures made with libjpeg's compressor, and reference decodes straight through libjpeg.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace jpegtest {

// components 3: rows of red, green, blue; 1: grey.
inline std::vector<uint8_t> Encode(int width, int height, int components, const std::vector<uint8_t>& samples,
                                   int quality = 90, bool progressive = false) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager is set before jpeg_create_compress, since that call can already raise an
    // error. The standard manager answers a fatal error by printing it and ending the process, so
    // a failure here stops the whole test program.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Starting from null makes jpeg_mem_dest allocate and grow the block itself. Pointer and size
    // are final only after jpeg_finish_compress, and the block then belongs to the caller.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    // Has to come before jpeg_set_defaults, which picks the stored colour space and the component
    // count from it.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    // The scan script is built from the components that the defaults have set up, so this cannot
    // move above jpeg_set_defaults.
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Rows are packed without padding: at width 37 with 3 components, row 2 starts at byte
        // 222. The cast only serves libjpeg's non-const row type; the compressor reads the
        // samples.
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + size_t(c.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // Copied before the free below; jpeg_destroy_compress does not release the output block.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

// A progressive colour picture with one scan per coefficient band, component and bit of successive
// approximation: a valid file of nearly a thousand scans.
inline std::vector<uint8_t> EncodeManyScans(int width, int height, const std::vector<uint8_t>& rgb) {
    // Each component gets 5 DC scans and 63 x 5 AC scans, 320 in all, so the script holds 960.
    std::vector<jpeg_scan_info> script;
    for (int c = 0; c < 3; ++c) {
        // DC of one component at a time, then its refinements.
        script.push_back(jpeg_scan_info{1, {c, 0, 0, 0}, 0, 0, 0, 4});
        // Each refinement adds one bit: the pairs run 4 to 3, 3 to 2, 2 to 1 and 1 to 0.
        for (int a = 4; a > 0; --a)
            script.push_back(jpeg_scan_info{1, {c, 0, 0, 0}, 0, 0, a, a - 1});
        // Progressive JPEG keeps DC and AC coefficients in separate scans and allows one component
        // per AC scan, so the bands start at 1.
        for (int k = 1; k < 64; ++k) {
            script.push_back(jpeg_scan_info{1, {c, 0, 0, 0}, k, k, 0, 4});
            for (int a = 4; a > 0; --a)
                script.push_back(jpeg_scan_info{1, {c, 0, 0, 0}, k, k, a, a - 1});
        }
    }
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Set after jpeg_set_defaults, which clears any script. libjpeg keeps the pointer, so the
    // vector must stay alive and unchanged until compression ends.
    c.scan_info = script.data();
    c.num_scans = int(script.size());
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(c.next_scanline) * size_t(width * 3));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

// Plain libjpeg decode to red, green, blue samples (grey pictures expanded), for comparison.
inline std::vector<uint8_t> ReferenceRgb(const std::vector<uint8_t>& file) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    // The source reads straight from the vector, which must outlive the decoder.
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // Needs the header, which tells the stored colour space. Grey stays at one sample per pixel
    // here and is tripled in the loop below.
    d.out_color_space = d.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    const int n = d.output_components;
    std::vector<uint8_t> out(size_t(d.output_width) * d.output_height * 3);
    std::vector<uint8_t> row(size_t(d.output_width) * size_t(n));
    while (d.output_scanline < d.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const size_t y = d.output_scanline;
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (size_t x = 0; x < d.output_width; ++x)
            for (int c = 0; c < 3; ++c)
                out[(y * d.output_width + x) * 3 + size_t(c)] = row[x * size_t(n) + size_t(n == 1 ? 0 : c)];
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// A smooth colour picture with a few hard edges.
inline std::vector<uint8_t> Gradient(int width, int height) {
    std::vector<uint8_t> s(size_t(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &s[size_t((y * width + x) * 3)];
            // Dividing by width - 1 lets the last column reach 255: at width 37, column 18 gives
            // 127 and column 36 gives 255. A width of 1 would otherwise divide by zero.
            p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            // Squares of 8 x 8 alternate between 200 and 40, which makes the hard edges.
            p[2] = uint8_t(((x / 8 + y / 8) & 1) ? 200 : 40);
        }
    return s;
}

} // namespace jpegtest
