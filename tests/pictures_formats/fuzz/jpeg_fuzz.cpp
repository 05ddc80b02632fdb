// Fuzz target: JPEG decoding at every depth.
#include "../jpeg_encode.h"
#include "fuzz_target.h"
#include "pictures/JpegCodec.h"

// Only a completed decode counts as accepted; a good header alone does not.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    jpeg::Decoder decoder;
    // Small bounds keep each input quick; the real limits are far larger.
    decoder.SetMaxPixels(int64_t(1) << 18);
    decoder.SetMemoryLimit(32L << 20);
    if (!decoder.ReadHeader(std::span<const uint8_t>(data, size))) return 0;
    static const jpeg::Form forms[] = {jpeg::Form::Bgr24, jpeg::Form::Rgb565, jpeg::Form::Rgb555,
                                       jpeg::Form::Indexed8};
    // The input's length picks the output form, so a given input always takes the same path when
    // replayed: 1000 bytes give Bgr24, 1001 give Rgb565.
    const jpeg::Form form = forms[size % 4];
    const int bpp = form == jpeg::Form::Bgr24 ? 3 : form == jpeg::Form::Indexed8 ? 1 : 2;
    // No padding between rows, so a write beyond a row's last pixel in the bottom row leaves the
    // buffer.
    const ptrdiff_t pitch = ptrdiff_t(decoder.Width()) * bpp;
    std::vector<uint8_t> pixels(size_t(pitch) * size_t(decoder.Height()));
    const bool decoded = decoder.Decode(form, pixels.data(), pitch);
    if (decoded) ++FuzzAccepted();
    if (decoded && form == jpeg::Form::Indexed8) {
        // Indexed output has to stay within 10 to 245, leaving ten palette entries free at each
        // end.
        for (uint8_t v : pixels)
            if (v < 10 || v > 245) __builtin_trap();
        if (decoder.ColorCount() > jpeg::kQuantisedColors) __builtin_trap();
    }
    return 0;
}

// Heights of 17 and 9 are not multiples of the 8-pixel JPEG block, so the seeds reach the partly
// filled blocks at the edge.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const std::vector<uint8_t> colour = jpegtest::Gradient(24, 17);
    seeds.push_back(jpegtest::Encode(24, 17, 3, colour, 75));
    seeds.push_back(jpegtest::Encode(24, 17, 3, colour, 60, true));
    std::vector<uint8_t> grey(16 * 9);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i * 5);
    seeds.push_back(jpegtest::Encode(16, 9, 1, grey, 80));
    seeds.push_back(jpegtest::Encode(9, 9, 1, std::vector<uint8_t>(81, 7), 50, true));
    return seeds;
}
