/*
 * Checks the program's built-in pictures and cursors against the sizes, palette and transparency
 * expected of them. Each test finds a resource by type and by number or name, decodes it with the
 * program's own classes, and looks at the result; where pixels matter, it draws into an 8-bit
 * surface and reads that back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "pictures/DDSurface.h"
#include "pictures/StandardPalette.h"
#include "pictures/TQXImage.h"
#include "platform/win/cursor_resource.h"
#include "platform/win/resources.h"

namespace {

// The colours start at byte 40, three bytes each in red, green, blue order, so 40 + 256 * 3 = 808
// bytes are needed. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectStandardPalette(win::ResourceData data) {
    ASSERT_GE(data.size(), 808u);
    win::PALETTEENTRY std[256];
    GetStandardPaletteEntries(std);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(data[40 + 3 * i], std[i].peRed) << i;
        EXPECT_EQ(data[41 + 3 * i], std[i].peGreen) << i;
        EXPECT_EQ(data[42 + 3 * i], std[i].peBlue) << i;
    }
}

} // namespace

TEST(Art, StartupButtonsHaveFourFramesOfTheirSizes) {
    const int heights[6] = {126, 126, 118, 123, 121, 94};
    for (int b = 0; b < 6; ++b) {
        auto data = win::FindResource("TQX", 339 + b);
        ASSERT_TRUE(data) << 339 + b;
        ExpectStandardPalette(*data);
        TQXImage img;
        ASSERT_EQ(img.LoadResource(339 + b), 1);
        ASSERT_EQ(img.FrameCount(), 4);
        for (int f = 0; f < 4; ++f) {
            EXPECT_EQ(img.FrameWidth(f), 100);
            EXPECT_EQ(img.FrameHeight(f), heights[b]);
        }
        // Rounded corners are transparent (the splash shows through); the middle is drawn.
        DDSurface s;
        ASSERT_TRUE(s.Create(100, heights[b], 8));
        for (int f = 0; f < 4; ++f) {
            // 0xFE serves as a marker: a pixel that still holds it after Draw was left
            // transparent. The middle check therefore relies on artwork that does not use this
            // index there.
            s.Fill(0xFE, nullptr);
            img.Draw(s, f, 0, 0);
            const uint8_t* p = s.Lock();
            EXPECT_EQ(p[0], 0xFE) << "button " << b << " frame " << f;
            // Rows are Pitch() bytes apart, which may exceed the width; this is the last pixel of
            // the last row.
            EXPECT_EQ(p[size_t(heights[b] - 1) * s.Pitch() + 99], 0xFE);
            EXPECT_NE(p[size_t(heights[b] / 2) * s.Pitch() + 50], 0xFE);
            s.Unlock();
        }
    }
}

TEST(Art, FramesOfAButtonDiffer) {
    TQXImage img;
    ASSERT_EQ(img.LoadResource(340), 1);
    DDSurface a, b;
    ASSERT_TRUE(a.Create(100, 126, 8) && b.Create(100, 126, 8));
    for (int f = 1; f < 4; ++f) {
        // Both surfaces start with the same colour, so pixels that neither frame draws count as
        // equal.
        a.Fill(0, nullptr);
        b.Fill(0, nullptr);
        img.Draw(a, f - 1, 0, 0);
        img.Draw(b, f, 0, 0);
        int differing = 0;
        const uint8_t* pa = a.Lock();
        const uint8_t* pb = b.Lock();
        for (int y = 0; y < 126; ++y)
            for (int x = 0; x < 100; ++x)
                differing += pa[y * a.Pitch() + x] != pb[y * b.Pitch() + x];
        a.Unlock();
        b.Unlock();
        // Only neighbouring frames are compared, and 500 of the 12600 pixels is about 4 percent.
        EXPECT_GT(differing, 500) << "frames " << f - 1 << " and " << f;
    }
}

TEST(Art, AboutPicture) {
    auto data = win::FindResource("TQX", 326);
    ASSERT_TRUE(data);
    ExpectStandardPalette(*data);
    TQXImage img;
    ASSERT_EQ(img.LoadResource(326), 1);
    ASSERT_EQ(img.FrameCount(), 1);
    EXPECT_EQ(img.FrameWidth(0), 328);
    EXPECT_EQ(img.FrameHeight(0), 372);
}

TEST(Art, InstallFolderPictures) {
    auto splash = win::FindResource("GFXFILE", "splash.tqx");
    ASSERT_TRUE(splash);
    TQXImage img;
    ASSERT_EQ(img.LoadMemory(*splash, true), 1);
    EXPECT_EQ(img.FrameWidth(0), 800);
    EXPECT_EQ(img.FrameHeight(0), 600);

    auto tile = win::FindResource("GFXFILE", "tile.bmp");
    ASSERT_TRUE(tile);
    // The process id keeps test runs at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("art_tile_" + std::to_string(::getpid()) + ".bmp");
    {
        // The stream closes at the end of this block, so all bytes are in the file before the
        // bitmap is loaded.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(tile->data()), std::streamsize(tile->size()));
    }
    DDSurface s;
    // EXPECT rather than ASSERT lets the test reach the removal of the file after a failure.
    EXPECT_TRUE(s.LoadBitmapFile(path.c_str(), 0));
    EXPECT_EQ(s.Width(), 128);
    EXPECT_EQ(s.Height(), 128);
    EXPECT_EQ(s.Depth(), 8);
    std::filesystem::remove(path);
}

TEST(Art, ToolCursors) {
    for (int id = 189; id <= 193; ++id) {
        auto data = win::FindResource("CURSOR", id);
        ASSERT_TRUE(data) << id;
        auto cursor = win::DecodeCursorResource(*data);
        ASSERT_TRUE(cursor) << id;
        EXPECT_EQ(cursor->width, 32);
        EXPECT_EQ(cursor->height, 32);
        // The hot spot is where the tool acts: the lens centre for zooming, the arrow's tip otherwise.
        if (id <= 190) {
            EXPECT_EQ(cursor->hotX, 12);
            EXPECT_EQ(cursor->hotY, 12);
        } else {
            EXPECT_EQ(cursor->hotX, 1);
            EXPECT_EQ(cursor->hotY, 1);
            // Four bytes a pixel with alpha last: pixel (1, 1) has its alpha at 33 * 4 + 3 = 135.
            EXPECT_GT(cursor->rgba[(1 * 32 + 1) * 4 + 3], 128) << "the arrow's tip is drawn";
        }
        // Row 31 is the bottom one, so the decoded rows must run from top to bottom.
        EXPECT_EQ(cursor->rgba[(31 * 32 + 0) * 4 + 3], 0) << "bottom-left corner transparent";
    }
}
