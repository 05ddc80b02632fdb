// Building GPF data for the tests: pictures with frames (the library encodes single pictures only),
// random pictures, and byte-level edits of streams.
#pragma once
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "pictures/GPFCodec.h"
#include "platform/win/byte_order.h"

namespace gpftest {

// Frames of width x height values (stream order) sharing one successor table.
inline std::vector<uint8_t> FramesBytes(const std::vector<std::vector<uint8_t>>& frames, int width,
                                        int height, int n, int paletteCount = 0) {
    std::vector<std::span<const uint8_t>> sequences(frames.begin(), frames.end());
    const std::vector<uint8_t> table = gpf::BuildSuccessorTable(sequences, n);
    std::vector<uint8_t> codes, escaped;
    std::vector<uint32_t> offsets;
    for (const auto& f : frames) {
        offsets.push_back(uint32_t(escaped.size()));
        gpf::EncodeSequence(f, table, n, codes, escaped);
    }
    std::vector<uint8_t> out(gpf::kHeaderSize);
    gpf::Header h;
    h.codeBits = int16_t(n);
    h.flags = gpf::kFlagPicture;
    h.paletteCount = int16_t(paletteCount);
    h.word6 = int16_t(width);
    h.word8 = int16_t(height);
    h.escapedCount = uint32_t(escaped.size());
    gpf::WriteHeader(out.data(), h);
    le::Writer w(out);
    w.i16(int16_t(frames.size()));
    w.u16(0);
    for (uint32_t o : offsets)
        w.u32(o);
    w.bytes(table.data(), table.size());
    w.bytes(codes.data(), codes.size());
    w.bytes(escaped.data(), escaped.size());
    for (int i = 0; i < paletteCount; ++i) {
        w.u8(uint8_t(i));
        w.u8(uint8_t(255 - i));
        w.u8(uint8_t(i * 7));
    }
    return out;
}

// Values drawn from a few runs of similar colours, as a picture has, or evenly at random.
inline std::vector<uint8_t> RandomValues(size_t count, uint32_t seed, bool pictureLike) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(count);
    uint8_t current = uint8_t(rng());
    for (size_t i = 0; i < count; ++i) {
        if (!pictureLike) {
            v[i] = uint8_t(rng());
        } else {
            if (rng() % 8 == 0) current = uint8_t(current + int(rng() % 9) - 4);
            if (rng() % 97 == 0) current = uint8_t(rng());
            v[i] = current;
        }
    }
    return v;
}

} // namespace gpftest
