// Fuzz target: sprite strips from damaged resources, each frame drawn at the edges of a surface.
#include "fuzz_target.h"
#include "pictures/SpriteStrip.h"
#include "platform/win/byte_order.h"
#include "platform/win/resources.h"

// The bytes are served as resource 1 of type "SBF" while the local object lives. Input that does
// not load ends here and is not counted as accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    win::ScopedResource resource("SBF", 1, std::span<const uint8_t>(data, size));
    SpriteStrip strip;
    if (!strip.LoadResource(1)) return 0;
    ++FuzzAccepted();
    DDSurface destination;
    if (!destination.Create(24, 20, 8)) return 0;
    // Runs from one frame before the first to one past the last, with f < 6 to bound the work. On
    // the 24 by 20 surface the places reach over the edges: -30 draws at y -15, and 23 at y 11.
    for (int f = -1; f <= strip.FrameCount() && f < 6; ++f)
        for (int place : {-30, 0, 10, 23})
            strip.DrawFrame(destination, f, place, place / 2, 0, 0, -1, -1, 0);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (auto [frames, w, h] : {std::tuple{3, 8, 4}, std::tuple{1, 5, 3}, std::tuple{2, 16, 16}}) {
        std::vector<uint8_t> s;
        le::Writer out(s);
        out.u32(uint32_t(frames));
        out.u32(uint32_t(w * h));
        out.u32(0);
        out.u32(40);
        out.i32(w);
        out.i32(h);
        out.u16(1);
        out.u16(8);
        // 24 bytes complete the 40-byte bitmap header after the 16 written above; 1024 are a black
        // table of 256 colours.
        out.zeros(24 + 1024);
        for (int i = 0; i < frames * w * h; ++i)
            out.u8(uint8_t(i));
        seeds.push_back(s);
    }
    return seeds;
}
