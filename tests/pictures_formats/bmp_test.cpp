/*
 * Checks the BMP reader, the BMP writer and the image probe against bytes the tests work out
 * themselves. HandBmp builds a file in memory, the fixture puts it in a scratch folder, a
 * DDSurface loads it, and ExpectSurfaceMatchesHand compares each pixel with the formula the file
 * was built from. Saving goes the other way: a surface is painted and saved, and the raw bytes are
 * read back and checked before the file is loaded again. Surfaces get padded pitches throughout,
 * so pixels are addressed by Pitch() and file rows by their own four-byte stride.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pictures/BmpCodec.h"
#include "pictures/DDSurface.h"
#include "pictures/ImageProbe.h"
#include "pictures/PictureLimits.h"
#include "platform/ddraw/settings.h"
#include "platform/win/resources.h"
#include "test_files.h"

namespace {

using fmttest::U16;
using fmttest::U32;

// A BMP written byte by byte here, independent of the encoder under test.
struct HandBmp {
    int32_t width = 3;
    int32_t height = 2;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    // At least 36, because Bytes() writes fields up to offset 49 whatever the size is. The colour
    // table starts at 14 + infoSize.
    uint32_t infoSize = 40;
    // Zero in an 8-bit file stands for the full 256 colours. It is independent of tableEntries, so
    // a case can make the two disagree.
    uint32_t colorsUsed = 0;
    size_t tableEntries = 256; // entries actually written (8 bits)
    size_t gapBeforeRows = 0;  // bytes between the table and the rows
    bool topDown = false;
    const char* signature = "BM";
    int64_t truncateTo = -1; // cut the file to this many bytes
    int32_t pixelOffsetOverride = -1;

    // Pixel (x, y) from the top: for 24 bits blue, green, red; for 8 bits an index.
    static uint8_t Sample(int x, int y, int c) { return uint8_t(17 * x + 31 * y + 71 * c + 5); }

    // Appends headers, table, gap and rows in file order, then fills in the two fields that depend
    // on lengths. Truncation comes last, so a cut file still states its full size and offset.
    std::vector<uint8_t> Bytes() const {
        // Zero filled, so header fields not set below, such as image size and resolution, read as
        // 0.
        std::vector<uint8_t> b(14 + infoSize, 0);
        std::memcpy(b.data(), signature, 2);
        auto put16 = [&](size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b[at + size_t(i)] = uint8_t(v >> (8 * i));
        };
        put32(14, infoSize);
        put32(18, uint32_t(width));
        // A negative height is how the format marks rows stored top first.
        put32(22, uint32_t(topDown ? -height : height));
        put16(26, 1);
        put16(28, bitCount);
        put32(30, compression);
        put32(46, colorsUsed);
        if (bitCount == 8)
            for (size_t i = 0; i < tableEntries; ++i) {
                b.push_back(uint8_t(i));       // blue
                b.push_back(uint8_t(255 - i)); // green
                b.push_back(uint8_t(i * 3));   // red
                b.push_back(0);
            }
        b.insert(b.end(), gapBeforeRows, 0xEE);
        // At this point the vector ends where the rows begin. The defaults give 14 + 40 = 54; two
        // table entries and a gap of 10 give 54 + 8 + 10 = 72.
        put32(10, pixelOffsetOverride >= 0 ? uint32_t(pixelOffsetOverride) : uint32_t(b.size()));
        const int bpp = bitCount / 8;
        // Rows are padded to a multiple of four: 3 pixels of 24 bits are 9 bytes, and (9 + 3) & ~3
        // is 12.
        const size_t stride = size_t((width * bitCount / 8 + 3) & ~3);
        for (int i = 0; i < height; ++i) {
            // Row i in the file is picture row y counted from the top, so a bottom-up file of
            // height 3 stores rows 2, 1, 0.
            const int y = topDown ? i : height - 1 - i;
            std::vector<uint8_t> row(stride, 0xAB); // padding that must be skipped
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < bpp; ++c)
                    row[size_t(x * bpp + c)] = Sample(x, y, c);
            b.insert(b.end(), row.begin(), row.end());
        }
        // Set before the cut below, so the stated size may exceed the real one.
        put32(2, uint32_t(b.size()));
        std::vector<uint8_t> out = b;
        if (truncateTo >= 0) out.resize(size_t(truncateTo));
        return out;
    }
};

class BmpFiles : public ::testing::Test {
  protected:
    // Padded pitches catch code that takes the pitch for the row's bytes.
    ddraw::ScopedPitchPolicy pitch_{ddraw::PitchPolicy{8, 12}};
    fmttest::ScratchDir dir_;

    // Returns the path for the loader. Calls without a name share p.bmp, so a test that needs two
    // files at once has to name one.
    std::string Write(const std::vector<uint8_t>& bytes, const char* name = "p.bmp") {
        std::string path = dir_.File(name);
        fmttest::WriteBytes(path, bytes);
        return path;
    }
};

// Expects row 0 of the surface to be the top row, whichever way the file stored it. A failed
// ASSERT leaves only this function, and the calling test goes on.
void ExpectSurfaceMatchesHand(DDSurface& s, const HandBmp& h) {
    ASSERT_EQ(s.Width(), h.width);
    ASSERT_EQ(s.Height(), h.height);
    ASSERT_EQ(s.Depth(), h.bitCount);
    const uint8_t* p = s.Lock();
    ASSERT_NE(p, nullptr);
    const int bpp = h.bitCount / 8;
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
            for (int c = 0; c < bpp; ++c)
                ASSERT_EQ(p[y * s.Pitch() + x * bpp + c], HandBmp::Sample(x, y, c))
                    << x << "," << y << "," << c;
    s.Unlock();
}

// These widths produce paddings of 1, 2 and 3 bytes at both depths. For 24 bits, widths 1, 2 and 3
// take 3, 6 and 9 bytes and need 1, 2 and 3 more.
TEST_F(BmpFiles, ReadsHandWrittenFilesAtOddWidths) {
    for (uint16_t bits : {uint16_t(8), uint16_t(24)})
        for (int32_t w : {1, 2, 3, 5, 101}) {
            HandBmp h;
            h.width = w;
            h.height = 3;
            h.bitCount = bits;
            DDSurface s;
            ASSERT_TRUE(s.LoadBitmapFile(Write(h.Bytes()).c_str())) << bits << " bits, width " << w;
            ExpectSurfaceMatchesHand(s, h);
        }
}

TEST_F(BmpFiles, StrideOf101PixelRows) {
    EXPECT_EQ(bmp::RowStride(101, 8), 104);
    // 101 * 3 = 303 bytes, rounded up to 304; the 640-pixel row below is already a multiple of
    // four and gains nothing.
    EXPECT_EQ(bmp::RowStride(101, 24), 304);
    EXPECT_EQ(bmp::RowStride(640, 24), 1920);
}

TEST_F(BmpFiles, TopDownFileIsReadTopRowFirst) {
    HandBmp h;
    h.width = 5;
    h.height = 4;
    // The header now holds -4, yet the surface must report a height of 4.
    h.topDown = true;
    DDSurface s;
    ASSERT_TRUE(s.LoadBitmapFile(Write(h.Bytes()).c_str()));
    ExpectSurfaceMatchesHand(s, h);
}

TEST_F(BmpFiles, ColourTableAndPixelOffsetAreReadAsTheFileSays) {
    // Two colours in the table, then a gap, then the rows at the offset the header gives.
    HandBmp h;
    h.bitCount = 8;
    h.width = 7;
    h.height = 2;
    h.colorsUsed = 2;
    // The pixel values begin at 5, so they all lie beyond the two stored colours. The loader must
    // still accept them and keep them unchanged.
    h.tableEntries = 2;
    h.gapBeforeRows = 10;
    DDSurface s;
    ASSERT_TRUE(s.LoadBitmapFile(Write(h.Bytes()).c_str()));
    ExpectSurfaceMatchesHand(s, h);
    win::PALETTEENTRY e[256];
    ASSERT_TRUE(s.GetPaletteEntries(e));
    // The file stores entry 1 as blue 1, green 255 - 1 and red 1 * 3, so a swapped channel shows
    // up here.
    EXPECT_EQ(e[1].peBlue, 1);
    EXPECT_EQ(e[1].peGreen, 254);
    EXPECT_EQ(e[1].peRed, 3);
    // Entries the file does not hold are black, not bytes of the rows.
    for (int i = 2; i < 256; ++i)
        EXPECT_EQ(e[i].peRed | e[i].peGreen | e[i].peBlue, 0) << i;

    // A larger info header (version 5, 124 bytes) moves the colour table with it.
    HandBmp v5 = h;
    // The table now starts at 14 + 124 = 138. A reader that kept looking at 54 would find zeros
    // from the header, and entry 1 would lose its green of 254.
    v5.infoSize = 124;
    DDSurface s5;
    ASSERT_TRUE(s5.LoadBitmapFile(Write(v5.Bytes(), "v5.bmp").c_str()));
    ExpectSurfaceMatchesHand(s5, v5);
    ASSERT_TRUE(s5.GetPaletteEntries(e));
    EXPECT_EQ(e[1].peGreen, 254);
}

TEST_F(BmpFiles, LastRowWithoutPaddingIsAccepted) {
    HandBmp h;
    h.width = 3; // 9 bytes of pixels, 3 of padding
    h.height = 2;
    std::vector<uint8_t> bytes = h.Bytes();
    // The file shrinks from 54 + 2 * 12 = 78 bytes to 75 while its size field still says 78. All
    // pixels are present, so the load must succeed.
    bytes.resize(bytes.size() - 3);
    DDSurface s;
    ASSERT_TRUE(s.LoadBitmapFile(Write(bytes).c_str()));
    ExpectSurfaceMatchesHand(s, h);
}

// One way to spoil a valid file. The edit changes the description before the bytes are built, and
// the patch changes the finished bytes. A patch is needed for values Bytes() could not build rows
// from, such as a negative width. Either may be null.
struct Malformed {
    const char* name;
    std::function<void(HandBmp&)> edit;
    std::function<void(std::vector<uint8_t>&)> patch;
    int32_t error;
};

TEST_F(BmpFiles, MalformedFilesAreRefused) {
    // Overwrites a little-endian field in place. The patches use offset 14 for the info header
    // size, 18 for the width and 22 for the height.
    const auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // Each case should fail for its own reason only. With 300 colours, the table would end at 54 +
    // 1200 = 1254 in a file of 54 + 1024 + 512 = 1590 bytes, so just the count is wrong. The core
    // header case builds 40 bytes, which gives Bytes() room for its fields, and then patches the
    // stated size to 12.
    const Malformed cases[] = {
        {"4 bits per pixel", [](HandBmp& h) { h.bitCount = 4; }, nullptr, bmp::kBadDepth},
        {"16 bits per pixel", [](HandBmp& h) { h.bitCount = 16; }, nullptr, bmp::kBadDepth},
        {"32 bits per pixel", [](HandBmp& h) { h.bitCount = 32; }, nullptr, bmp::kBadDepth},
        {"RLE8", [](HandBmp& h) { h.bitCount = 8, h.compression = 1; }, nullptr, bmp::kCompressed},
        {"bit fields", [](HandBmp& h) { h.compression = 3; }, nullptr, bmp::kCompressed},
        // Depth is judged before anything else, even in a cut-off file.
        {"4 bits, short file", [](HandBmp& h) { h.bitCount = 4, h.truncateTo = 54; }, nullptr,
         bmp::kBadDepth},
        {"zero width", [](HandBmp& h) { h.width = 0; }, nullptr, bmp::kDamaged},
        {"zero height", [](HandBmp& h) { h.height = 0; }, nullptr, bmp::kDamaged},
        {"negative width", nullptr, [&](std::vector<uint8_t>& b) { put32(b, 18, uint32_t(-3)); },
         bmp::kDamaged},
        {"most negative height", nullptr, [&](std::vector<uint8_t>& b) { put32(b, 22, 0x80000000u); },
         bmp::kDamaged},
        {"huge width", nullptr, [&](std::vector<uint8_t>& b) { put32(b, 18, 0x7FFFFFFF); }, bmp::kDamaged},
        {"huge height", nullptr, [&](std::vector<uint8_t>& b) { put32(b, 22, 100000); }, bmp::kDamaged},
        {"more rows than the file holds", nullptr, [&](std::vector<uint8_t>& b) { put32(b, 22, 40); },
         bmp::kDamaged},
        {"truncated rows", [](HandBmp& h) { h.height = 4, h.truncateTo = 54 + 12 * 2; }, nullptr,
         bmp::kDamaged},
        {"headers only", [](HandBmp& h) { h.truncateTo = 54; }, nullptr, bmp::kDamaged},
        {"short header", [](HandBmp& h) { h.truncateTo = 30; }, nullptr, bmp::kDamaged},
        {"empty file", [](HandBmp& h) { h.truncateTo = 0; }, nullptr, bmp::kDamaged},
        {"short colour table",
         [](HandBmp& h) { h.bitCount = 8, h.width = 1, h.height = 1, h.tableEntries = 10; }, nullptr,
         bmp::kDamaged},
        {"more than 256 colours", // with enough bytes behind the table for 300 entries
         [](HandBmp& h) { h.bitCount = 8, h.colorsUsed = 300, h.width = 64, h.height = 8; }, nullptr,
         bmp::kDamaged},
        {"core header", [](HandBmp& h) { h.infoSize = 12 + 28; },
         [&](std::vector<uint8_t>& b) { put32(b, 14, 12); }, bmp::kDamaged},
        {"info size beyond the file", nullptr, [&](std::vector<uint8_t>& b) { put32(b, 14, 100000); },
         bmp::kDamaged},
        {"pixel offset beyond the file", [](HandBmp& h) { h.pixelOffsetOverride = 100000; }, nullptr,
         bmp::kDamaged},
        {"pixel offset inside the headers", [](HandBmp& h) { h.pixelOffsetOverride = 20; }, nullptr,
         bmp::kDamaged},
        {"not a BMP signature", [](HandBmp& h) { h.signature = "PK"; }, nullptr, bmp::kDamaged},
    };
    // Every case goes through both the in-memory decoder and the surface loader, and both must
    // give the same error code.
    for (const Malformed& c : cases) {
        HandBmp h;
        if (c.edit) c.edit(h);
        std::vector<uint8_t> bytes = h.Bytes();
        if (c.patch) c.patch(bytes);
        bmp::Picture picture;
        EXPECT_EQ(bmp::DecodeFile(bytes, picture), c.error) << c.name;
        DDSurface s;
        EXPECT_FALSE(s.LoadBitmapFile(Write(bytes).c_str())) << c.name;
        EXPECT_EQ(s.LastLoadError(), c.error) << c.name;
    }
}

TEST_F(BmpFiles, MissingFileIsErrorTwo) {
    DDSurface s;
    EXPECT_FALSE(s.LoadBitmapFile(dir_.File("none.bmp").c_str()));
    EXPECT_EQ(s.LastLoadError(), SurfaceLoadCannotOpen);
    // A second surface, so the code read below cannot be left over from the first load.
    DDSurface d;
    EXPECT_FALSE(d.LoadBitmapFile(dir_.Path().c_str())); // a folder opens but cannot be read
    EXPECT_EQ(d.LastLoadError(), kPictureLoadDamaged);
}

// Every header field of a saved file, against the written format.
void ExpectSavedHeaders(const std::vector<uint8_t>& f, int32_t w, int32_t h, int bits) {
    const uint32_t stride = uint32_t((w * bits / 8 + 3) & ~3);
    // 8-bit files carry 256 table entries of four bytes: 14 + 40 + 1024 = 1078.
    const uint32_t offset = bits == 8 ? 1078 : 54;
    // Stops here on a wrong length, so the reads below stay inside the file. At 101 x 5 and 24
    // bits it is 54 + 5 * 304 = 1574.
    ASSERT_EQ(f.size(), offset + stride * uint32_t(h));
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(U32(f, 2), f.size());
    EXPECT_EQ(U16(f, 6), 0);
    EXPECT_EQ(U16(f, 8), 0);
    EXPECT_EQ(U32(f, 10), offset);
    EXPECT_EQ(U32(f, 14), 40u);
    EXPECT_EQ(int32_t(U32(f, 18)), w);
    // Positive, so the file says its rows run bottom-up.
    EXPECT_EQ(int32_t(U32(f, 22)), h);
    EXPECT_EQ(U16(f, 26), 1);
    EXPECT_EQ(U16(f, 28), bits);
    EXPECT_EQ(U32(f, 30), 0u);
    EXPECT_EQ(U32(f, 34), 0u);
    EXPECT_EQ(U32(f, 38), 0u);
    EXPECT_EQ(U32(f, 42), 0u);
    EXPECT_EQ(U32(f, 46), bits == 8 ? 256u : 0u);
    EXPECT_EQ(U32(f, 50), bits == 8 ? 256u : 0u);
}

// Fills a surface with a pattern that differs in every byte position.
void Paint(DDSurface& s) {
    uint8_t* p = s.Lock();
    ASSERT_NE(p, nullptr);
    // Writes the pixel bytes only and leaves the pitch padding alone. The step of 7 is odd, so two
    // bytes of a row less than 256 apart always differ, and a shifted or swapped byte is noticed.
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width() * s.BytesPerPixel(); ++x)
            p[y * s.Pitch() + x] = uint8_t(x * 7 + y * 13 + 1);
    s.Unlock();
}

TEST_F(BmpFiles, SaveAndLoadRoundTripsAtOddWidths) {
    for (int bits : {8, 24})
        for (int32_t w : {1, 2, 3, 101, 640}) {
            const int32_t h = 5;
            DDSurface s;
            ASSERT_TRUE(s.Create(w, h, bits));
            Paint(s);
            win::PALETTEENTRY pal[256];
            // Each channel follows its own formula, so an exchange shows: entry 1 is red 1, green
            // 91, blue 254, and the file must hold 254, 91, 1, 0.
            for (int i = 0; i < 256; ++i)
                pal[i] = {uint8_t(i), uint8_t(i ^ 0x5A), uint8_t(255 - i), 0};
            if (bits == 8) {
                ASSERT_TRUE(s.SetPaletteEntries(pal, FALSE));
            }
            // Every round saves over the same name, so the exact length check also catches bytes
            // left from a larger earlier picture.
            const std::string path = dir_.File("saved.bmp");
            ASSERT_TRUE(s.SaveBitmapFile(path.c_str()));
            const std::vector<uint8_t> f = fmttest::ReadBytes(path);
            ExpectSavedHeaders(f, w, h, bits);

            // Rows bottom-up, padded with zeros; 8-bit table blue, green, red, 0.
            const size_t stride = size_t((w * bits / 8 + 3) & ~3);
            const size_t offset = U32(f, 10);
            const int bpp = bits / 8;
            const uint8_t* p = s.Lock();
            for (int y = 0; y < h; ++y) {
                // The top row comes last in the file. At width 3 and 24 bits, y = 0 lies at 54 + 4
                // * 12 = 102.
                const size_t row = offset + size_t(h - 1 - y) * stride;
                for (int x = 0; x < w * bpp; ++x)
                    ASSERT_EQ(f[row + size_t(x)], p[y * s.Pitch() + x]);
                for (size_t pad = size_t(w * bpp); pad < stride; ++pad)
                    ASSERT_EQ(f[row + pad], 0);
            }
            s.Unlock();
            if (bits == 8)
                for (int i = 0; i < 256; ++i) {
                    ASSERT_EQ(f[54 + 4 * i], pal[i].peBlue);
                    ASSERT_EQ(f[54 + 4 * i + 1], pal[i].peGreen);
                    ASSERT_EQ(f[54 + 4 * i + 2], pal[i].peRed);
                    ASSERT_EQ(f[54 + 4 * i + 3], 0);
                }

            DDSurface back;
            ASSERT_TRUE(back.LoadBitmapFile(path.c_str()));
            ASSERT_EQ(back.Width(), w);
            ASSERT_EQ(back.Height(), h);
            ASSERT_EQ(back.Depth(), bits);
            const uint8_t* a = s.Lock();
            const uint8_t* b = back.Lock();
            // Compares the pixel bytes only, stepping each surface by its own pitch, since the
            // padding bytes carry no picture data.
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(std::memcmp(a + y * s.Pitch(), b + y * back.Pitch(), size_t(w * bpp)), 0)
                    << bits << " " << w;
            s.Unlock();
            back.Unlock();
            if (bits == 8) {
                win::PALETTEENTRY got[256];
                ASSERT_TRUE(back.GetPaletteEntries(got));
                for (int i = 0; i < 256; ++i) {
                    EXPECT_EQ(got[i].peRed, pal[i].peRed);
                    EXPECT_EQ(got[i].peGreen, pal[i].peGreen);
                    EXPECT_EQ(got[i].peBlue, pal[i].peBlue);
                }
            }
        }
}

// With no palette set, the file must still hold a full 256-entry table in which entry i has the
// value i.
TEST_F(BmpFiles, EightBitSurfaceWithoutPaletteSavesTheDefaultPalette) {
    DDSurface s;
    ASSERT_TRUE(s.Create(4, 2, 8));
    const std::string path = dir_.File("grey.bmp");
    ASSERT_TRUE(s.SaveBitmapFile(path.c_str()));
    const std::vector<uint8_t> f = fmttest::ReadBytes(path);
    ExpectSavedHeaders(f, 4, 2, 8);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(f[54 + 4 * i], i); // the grey ramp
        EXPECT_EQ(f[54 + 4 * i + 2], i);
    }
}

TEST_F(BmpFiles, SixteenBitSurfaceIsSavedAsTwentyFourBits) {
    DDSurface s;
    ASSERT_TRUE(s.Create(3, 1, Depth16As555));
    uint8_t* p = s.Lock();
    const uint16_t px[3] = {RGBTo555(0xFF0000), RGBTo555(0x00FF00), RGBTo555(0x0000F8)};
    // Stores each 16-bit pixel low byte first.
    for (int x = 0; x < 3; ++x)
        p[2 * x] = uint8_t(px[x]), p[2 * x + 1] = uint8_t(px[x] >> 8);
    s.Unlock();
    const std::string path = dir_.File("deep.bmp");
    ASSERT_TRUE(s.SaveBitmapFile(path.c_str()));
    const std::vector<uint8_t> f = fmttest::ReadBytes(path);
    ExpectSavedHeaders(f, 3, 1, 24);
    // Blue, green, red for a red, a green and a blue pixel. Five bits widen by a plain shift, 31
    // << 3 = 0xF8, so the red given as 0xFF comes back as 0xF8.
    const uint8_t want[9] = {0, 0, 0xF8, 0, 0xF8, 0, 0xF8, 0, 0};
    EXPECT_EQ(std::memcmp(f.data() + 54, want, 9), 0);
}

TEST_F(BmpFiles, FailedSaveIsReportedAndLeavesNothingBehind) {
    DDSurface s;
    ASSERT_TRUE(s.Create(4, 4, 24));
    // The parent folder does not exist, and saving must not create it.
    EXPECT_FALSE(s.SaveBitmapFile(dir_.File("missing/x.bmp").c_str()));
    // A folder in the way: the rename fails, the temporary file is removed, the folder stays.
    std::filesystem::create_directory(dir_.File("taken"));
    EXPECT_FALSE(s.SaveBitmapFile(dir_.File("taken").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir_.File("taken")));
    // Counts whatever is in the folder besides "taken", so a leftover from either failed save is
    // found.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
        entries += e.path().filename() != "taken";
    EXPECT_EQ(entries, 0);
    // Never created, so there is no picture to save.
    DDSurface empty;
    EXPECT_FALSE(empty.SaveBitmapFile(dir_.File("empty.bmp").c_str()));
}

TEST_F(BmpFiles, SaveReplacesAnExistingFileWhole) {
    const std::string path = dir_.File("over.bmp");
    fmttest::WriteBytes(path, std::vector<uint8_t>(100000, 0x77));
    DDSurface s;
    ASSERT_TRUE(s.Create(2, 2, 24));
    ASSERT_TRUE(s.SaveBitmapFile(path.c_str()));
    // Two rows of 6 bytes padded to 8 make 70 bytes in all. Writing over the old file without
    // shortening it would leave 100000.
    EXPECT_EQ(fmttest::ReadBytes(path).size(), 54u + 8 * 2);
    // Other users must still be able to read the result; a temporary file made readable by its
    // owner alone would lose this when renamed into place.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);
}

TEST_F(BmpFiles, BitmapResourceHasNoFileHeader) {
    HandBmp h;
    h.bitCount = 8;
    h.width = 5;
    h.height = 3;
    h.colorsUsed = 0;
    std::vector<uint8_t> file = h.Bytes();
    // A bitmap resource starts at the info header, so the 14 bytes in front are dropped, and the
    // pixel offset goes with them. The rows have to be found right behind the table, at 40 + 256 *
    // 4 = 1064.
    const std::vector<uint8_t> dib(file.begin() + 14, file.end());
    win::ScopedResource res("BITMAP", 4321, dib);
    DDSurface s;
    ASSERT_TRUE(s.LoadBitmapResource(4321));
    ExpectSurfaceMatchesHand(s, h);
    win::PALETTEENTRY e[256];
    ASSERT_TRUE(s.GetPaletteEntries(e));
    // 200 * 3 = 600 is stored in one byte as 88.
    EXPECT_EQ(e[200].peRed, uint8_t(600));
    DDSurface missing;
    EXPECT_FALSE(missing.LoadBitmapResource(4322));
    // Keeps the 40-byte header and only five of the 256 table entries.
    const std::vector<uint8_t> cut(dib.begin(), dib.begin() + 60);
    win::ScopedResource bad("BITMAP", "CUT", cut);
    EXPECT_FALSE(missing.LoadBitmapResource("CUT"));
}

TEST_F(BmpFiles, ProbeTellsKindByNameAndSizeFromTheHeaders) {
    HandBmp h;
    h.width = 101;
    h.height = 7;
    const std::string path = Write(h.Bytes(), "wide.bmp");
    // Without an info structure only the kind is asked for.
    EXPECT_EQ(ProbeImageFile(path.c_str(), nullptr), kProbeBmp);
    bmp::InfoHeader info;
    EXPECT_EQ(ProbeImageFile(path.c_str(), &info), kProbeBmp);
    // The probe reports the stored width of 101 rounded up to a multiple of four.
    EXPECT_EQ(info.width, 104);
    EXPECT_EQ(info.height, 7);
    EXPECT_EQ(info.bitCount, 24);

    // None of these three files exists, yet no open error is expected: the name alone decides. A
    // .jpg counts even before another extension, and an unknown extension falls back to BMP.
    EXPECT_EQ(ProbeImageFile("C:\\PICS\\LAKE.JPEG", nullptr), kProbeJpeg);
    EXPECT_EQ(ProbeImageFile("lake.jpg.bmp", nullptr), kProbeJpeg);
    EXPECT_EQ(ProbeImageFile("lake.png", nullptr), kProbeBmp);
    EXPECT_EQ(ProbeImageFile(dir_.File("none.bmp").c_str(), &info), kProbeBmp | kProbeCannotOpen);
    EXPECT_EQ(ProbeImageFile(dir_.File("none.jpg").c_str(), &info), kProbeJpeg | kProbeCannotOpen);
    // Too short for both headers, which is reported with the same flag as a file that cannot be
    // opened.
    const std::string cut = Write(std::vector<uint8_t>(20, 0), "cut.bmp");
    EXPECT_EQ(ProbeImageFile(cut.c_str(), &info), kProbeBmp | kProbeCannotOpen);
}

} // namespace
