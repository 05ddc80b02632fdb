// Sprite strips: frames stacked upright in one surface, their palette, drawing one frame, and
// strips that are short or impossible.
#include <gtest/gtest.h>

#include <fstream>

#include "pictures/SpriteStrip.h"
#include "platform/win/byte_order.h"
#include "platform/win/resources.h"

namespace {

// Pixel of frame f at stored row r (0 = the frame's bottom row), column x.
uint8_t Stored(int f, int r, int x) {
    // The values tell frames apart at up to 16 rows: frame 0 has 0 to 46, frame 1 starts at 50.
    // The largest with four frames is 150 + 45 + 1 = 196, so 255 can serve as a background no
    // frame contains.
    return uint8_t(f * 50 + r * 3 + (x & 1));
}

std::vector<uint8_t> StripBytes(int frames, int width, int height, uint16_t extra = 0x1234) {
    std::vector<uint8_t> out;
    le::Writer w(out);
    // The first word shares its halves: four frames with the default extra give 0x12340004. The
    // width then stands at byte 16 and the height at 20, where the damaged cases below overwrite
    // them.
    w.u32(uint32_t(frames) | (uint32_t(extra) << 16));
    w.u32(uint32_t(width * height));
    w.u32(0xCAFEF00D);
    w.u32(40);
    w.i32(width);
    w.i32(height);
    w.u16(1);
    w.u16(8);
    w.zeros(24);
    for (int i = 0; i < 256; ++i) {
        w.u8(uint8_t(i));       // blue
        w.u8(uint8_t(255 - i)); // green
        w.u8(uint8_t(i / 2));   // red
        w.u8(0);
    }
    // Rows go bottom first and without padding, so a frame takes exactly width * height bytes.
    for (int f = 0; f < frames; ++f)
        for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x)
                w.u8(Stored(f, r, x));
    return out;
}

// Steps by the pitch, since a surface row may be longer than its width, and releases the lock
// before returning.
uint8_t At(DDSurface& s, int x, int y) {
    const uint8_t* p = s.Lock();
    const uint8_t v = p[size_t(y) * size_t(s.Pitch()) + size_t(x)];
    s.Unlock();
    return v;
}

TEST(SpriteStrip, FourFramesOf32By16BecomeA32By64SurfaceWithEachFrameUpright) {
    static const std::vector<uint8_t> bytes = StripBytes(4, 32, 16);
    win::ScopedResource resource("SBF", 77, bytes);
    SpriteStrip strip;
    EXPECT_EQ(strip.Source(), 0);
    ASSERT_TRUE(strip.LoadResource(77));
    EXPECT_EQ(strip.Source(), 1);
    EXPECT_EQ(strip.Width(), 32);
    EXPECT_EQ(strip.Height(), 64);
    EXPECT_EQ(strip.Depth(), 8);
    EXPECT_EQ(strip.FrameCount(), 4);
    EXPECT_EQ(strip.FrameWidth(), 32);
    EXPECT_EQ(strip.FrameHeight(), 16);
    EXPECT_EQ(strip.FrameBytes(), 512);
    EXPECT_EQ(strip.Extra(), 0x1234);
    // Frame 2 is in rows 32-47: its first stored row at 47, its last at 32.
    for (int x : {0, 1, 31}) {
        // Stored row r of frame f lands at y = f * 16 + 15 - r, so row 0 of frame 2 is at 47 and
        // row 7 at 40.
        EXPECT_EQ(At(strip, x, 47), Stored(2, 0, x));
        EXPECT_EQ(At(strip, x, 32), Stored(2, 15, x));
        EXPECT_EQ(At(strip, x, 40), Stored(2, 7, x));
        EXPECT_EQ(At(strip, x, 0), Stored(0, 15, x));
        EXPECT_EQ(At(strip, x, 63), Stored(3, 0, x));
    }
    win::PALETTEENTRY palette[256];
    ASSERT_TRUE(strip.GetPaletteEntries(palette));
    EXPECT_EQ(palette[10].peRed, 5);
    EXPECT_EQ(palette[10].peGreen, 245);
    EXPECT_EQ(palette[10].peBlue, 10);
    // The resource slot of the surface loads strips too.
    SpriteStrip viaSlot;
    DDSurface& asSurface = viaSlot;
    // Called through the base type, the load must still fill in the strip's own frame data, which
    // the count of 4 shows.
    EXPECT_TRUE(asSurface.LoadBitmapResource(77));
    EXPECT_EQ(viaSlot.FrameCount(), 4);
}

TEST(SpriteStrip, DrawFrameCopiesThatFramesRowsToThePlace) {
    const std::vector<uint8_t> bytes = StripBytes(4, 32, 16);
    const std::string path = ::testing::TempDir() + "/strip.sbf";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    SpriteStrip strip;
    ASSERT_TRUE(strip.LoadFile(path.c_str()));
    EXPECT_EQ(strip.Source(), 2);
    DDSurface destination;
    ASSERT_TRUE(destination.Create(64, 64, 8));
    destination.Fill(255, nullptr);
    // A width and height of 0 draw the whole frame.
    strip.DrawFrame(destination, 3, 10, 10, 0, 0, -1, -1, 0);
    const uint8_t* d = destination.Lock();
    const uint8_t* s = strip.Lock();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 10 && x < 42 && y >= 10 && y < 26;
            // Frame 3 begins at row 3 * 16 = 48 of the strip, and row 10 of the destination shows
            // that row.
            const uint8_t expected =
                inside ? s[size_t(48 + y - 10) * size_t(strip.Pitch()) + size_t(x - 10)] : 255;
            ASSERT_EQ(d[size_t(y) * size_t(destination.Pitch()) + size_t(x)], expected) << x << "," << y;
        }
    strip.Unlock();
    destination.Unlock();
    // A part of a frame, and a frame the strip does not have.
    destination.Fill(255, nullptr);
    // Draws 4 by 2 pixels from the frame's upper left corner. Destination row 1 is therefore
    // stored row 14, and column 4 keeps the background.
    strip.DrawFrame(destination, 1, 0, 0, 4, 2);
    strip.DrawFrame(destination, 4, 20, 20);
    strip.DrawFrame(destination, -1, 20, 20);
    EXPECT_EQ(At(destination, 3, 1), Stored(1, 14, 3));
    EXPECT_EQ(At(destination, 4, 1), 255);
    EXPECT_EQ(At(destination, 20, 20), 255);
}

TEST(SpriteStrip, AShortFileLeavesItsMissingRowsEmptyAndImpossibleSizesAreRefused) {
    std::vector<uint8_t> bytes = StripBytes(2, 8, 4);
    bytes.resize(kSpriteStripPixelsAt + 8 * 4 + 8 * 2 + 3); // frame 1 has two rows and three pixels
    const std::string path = ::testing::TempDir() + "/short.sbf";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    SpriteStrip strip;
    ASSERT_TRUE(strip.LoadFile(path.c_str()));
    // Frame 1 covers surface rows 4 to 7. Its third stored row is at y 5, where x 2 is the last
    // pixel in the file and x 3 the first missing one.
    EXPECT_EQ(At(strip, 0, 7), Stored(1, 0, 0));
    EXPECT_EQ(At(strip, 2, 5), Stored(1, 2, 2));
    EXPECT_EQ(At(strip, 3, 5), 0);
    EXPECT_EQ(At(strip, 0, 4), 0);

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"no frames", 0, 0x12340000}, {"negative height", 20, uint32_t(-4)},
        {"zero width", 16, 0},        {"too tall in all", 20, 30000}, // 2 frames of 30000 rows
        {"too wide", 16, 40000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = StripBytes(2, 8, 4);
        // Changes a single word of an otherwise good strip, so each refusal has one cause. In "no
        // frames" the upper half is kept and just the count becomes 0.
        le::Put32(bad.data() + c.at, c.value);
        win::ScopedResource resource("SBF", 78, bad);
        SpriteStrip s;
        EXPECT_FALSE(s.LoadResource(78)) << c.what;
        // A refused load must leave the strip reporting that it holds nothing.
        EXPECT_EQ(s.Source(), 0) << c.what;
    }
    SpriteStrip none;
    EXPECT_FALSE(none.LoadResource(79));
    EXPECT_FALSE(none.LoadFile((::testing::TempDir() + "/missing.sbf").c_str()));
}

} // namespace
