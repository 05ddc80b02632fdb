/*
 * Covers the TQX format from single runs up to whole animation files. Hand-written bytes check
 * encoder and decoder separately; larger tests build a grid of cells, encode and assemble it with
 * tqxtest, load it into a TQXImage and draw it on a surface. Expected then tells from the same
 * cells what each pixel must hold. Later tests cover clipping, conversion to deeper pixel formats,
 * resources, and files that loading must refuse.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pictures/DDSurface.h"
#include "pictures/PixelFormat.h"
#include "pictures/TQXImage.h"
#include "platform/ddraw/settings.h"
#include "platform/win/resources.h"
#include "test_files.h"
#include "tqx_builder.h"

namespace {

// Row vectors written by hand from the format's run headers.
struct RowCase {
    const char* name;
    std::vector<uint8_t> row;
    std::vector<int> expect; // -1: left as it was
};

// In a run header the two lowest bits give the type: 0 and 1 skip, 2 fills with one value, 3
// copies the values that follow. Without further bits the high nibble is the count, so 0x32 fills
// 3. Bit 2 puts the count in the next byte. Bit 3 makes a 12-bit count from the high nibble and
// the next byte.
TEST(TQXRows, HandWrittenRunHeaders) {
    std::vector<uint8_t> copy20 = {0x07, 0x14};
    std::vector<int> copy20Expect;
    for (int i = 0; i < 20; ++i)
        copy20.push_back(uint8_t(100 + i)), copy20Expect.push_back(100 + i);
    // In the last case the empty fill 0x02 still takes its value byte 0x09, and 0x03 copies
    // nothing, so 0x12 0x06 sets the first pixel. A decoder that left the 0x09 in place would read
    // it as a header.
    const RowCase cases[] = {
        {"0x21 skips two", {0x21, 0x12, 0x09}, {-1, -1, 9}},
        {"0x20 skips two as well", {0x20, 0x12, 0x09}, {-1, -1, 9}},
        {"0x32 0x07 fills three with 7", {0x32, 0x07}, {7, 7, 7, -1}},
        {"0x07 0x14 copies twenty", copy20, copy20Expect},
        {"0x13 copies one", {0x13, 0x55, 0x22, 0x01}, {0x55, 1, 1, -1}},
        {"0x06 0x11 fills seventeen", {0x06, 0x11, 0x04}, std::vector<int>(17, 4)},
        {"0x04 0x03 skips three", {0x04, 0x03, 0x12, 0x08}, {-1, -1, -1, 8, -1}},
        {"zero-length runs draw nothing", {0x02, 0x09, 0x03, 0x12, 0x06}, {6, -1}},
    };
    for (const RowCase& c : cases) {
        // The value 0xEE marks pixels that were not touched, and the buffer is longer than these
        // rows so that writing too far shows.
        std::vector<uint8_t> dst(300, 0xEE);
        TQXRowDecoder(dst.data(), c.row.data(), uint16_t(c.row.size()));
        for (size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(int(dst[i]), c.expect[i] < 0 ? 0xEE : c.expect[i]) << c.name << " pixel " << i;
    }
    // 0x1A 0x00 + one value fills 256 pixels: the 12-bit count.
    std::vector<uint8_t> dst(300, 0xEE);
    // 0x1A is type 2 with bit 3 set and high nibble 1, so the count is 0x100 and pixel 256 must
    // stay untouched.
    const uint8_t fill256[] = {0x1A, 0x00, 0x33};
    TQXRowDecoder(dst.data(), fill256, 3);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(dst[size_t(i)], 0x33) << i;
    EXPECT_EQ(dst[256], 0xEE);
    // 0xFB 0xFF: copy of 4095 (the longest run) -- only counted here, with the values missing the
    // decoder stops at the row's end without reading past it.
    const uint8_t longCopy[] = {0xFB, 0xFF, 1, 2};
    std::vector<uint8_t> big(5000, 0xEE);
    TQXRowDecoder(big.data(), longCopy, 4);
    EXPECT_EQ(big[0], 0xEE); // an incomplete copy run writes nothing
}

TEST(TQXRows, DecoderStopsAtTheGivenWidth) {
    const uint8_t row[] = {0x06, 0x20, 0x05}; // fill 32
    std::vector<uint8_t> dst(40, 0xEE);
    // The last argument is the room in pixels; the fill of 32 has to be cut to 10.
    TQXRowDecoder(dst.data(), row, 3, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(dst[size_t(i)], 5);
    EXPECT_EQ(dst[10], 0xEE);
}

TEST(TQXRows, DeltaAndKeyedCopies) {
    const uint8_t reference[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Here the two skip types differ: 0x20 takes two pixels from the reference row, while 0x11
    // leaves one as it was. Then come a fill of two and a copy of two, and pixel 7 lies behind the
    // last run.
    const uint8_t row[] = {0x20, 0x11, 0x22, 0x09, 0x23, 0x0A, 0x0B};
    std::vector<uint8_t> dst(8, 0xEE);
    TQXDecodeRowDelta(dst.data(), row, reference, uint16_t(sizeof row), 8);
    const uint8_t want[8] = {1, 2, 0xEE, 9, 9, 0x0A, 0x0B, 0xEE};
    EXPECT_EQ(std::memcmp(dst.data(), want, 8), 0);
    // The value 254 is the transparent key, so positions 1 and 3 keep what the target held.
    const uint8_t src[4] = {10, 254, 12, 254};
    uint8_t to[4] = {0, 1, 2, 3};
    TQXCopyKeyed(to, src, 4);
    const uint8_t keyed[4] = {10, 1, 12, 3};
    EXPECT_EQ(std::memcmp(to, keyed, 4), 0);
}

TEST(TQXWriter, RunHeadersAndRunLengths) {
    struct Case {
        uint8_t type;
        size_t length;
        std::vector<uint8_t> bytes;
    };
    // The lengths sit on both sides of each change of form: 15 still fits one byte, 16 needs a
    // count byte, 255 is the most that byte holds and 256 moves to the 12-bit form.
    const Case cases[] = {
        {1, 2, {0x21}},         {2, 3, {0x32}},          {0, 15, {0xF0}},
        {3, 16, {0x07, 0x10}},  {3, 20, {0x07, 0x14}},   {2, 255, {0x06, 0xFF}},
        {2, 256, {0x1A, 0x00}}, {3, 4095, {0xFB, 0xFF}}, {0, 300, {0x18, 0x2C}},
    };
    for (const Case& c : cases) {
        uint8_t out[2] = {0, 0};
        ASSERT_EQ(TQXEncodeRunHeader(c.type, c.length, out), c.bytes.size()) << c.length;
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes) << c.length;
    }
    uint8_t out[2];
    // 4096 does not fit 12 bits; a result of 0 reports that no header was made.
    EXPECT_EQ(TQXEncodeRunHeader(2, 4096, out), 0u);

    const std::vector<TQXCell> cells = {{2, 5}, {2, 5}, {2, 6}, {3, 1}, {3, 2}, {3, 3}, {0, 9}, {0, 1}};
    EXPECT_EQ(TQXRunLength(cells.data(), 8), 2u);
    EXPECT_EQ(TQXRunLength(cells.data() + 3, 5), 3u); // copy cells run whatever their values
    // Two skip cells with different values do not join, although a skip stores no value.
    EXPECT_EQ(TQXRunLength(cells.data() + 6, 2), 1u);
    std::vector<TQXCell> many(5000, TQXCell{2, 1});
    // Capped at the longest run a header can express, so a longer stretch has to be split.
    EXPECT_EQ(TQXRunLength(many.data(), many.size()), 4095u);
}

TEST(TQXWriter, EncodedFrameHasTheHandWrittenLayout) {
    // Two rows of 4, bottom first: fill 4 x 9; then skip 1, copy 2, 3, skip 1.
    const std::vector<TQXCell> cells = {{2, 9}, {2, 9}, {2, 9}, {2, 9}, {1, 0}, {3, 2}, {3, 3}, {1, 0}};
    std::vector<uint8_t> frame;
    ASSERT_TRUE(TQXEncodeFrame(4, 2, cells.data(), frame));
    // The size counts 20 header bytes, 8 bytes of row offsets and 7 bytes of runs, 35 in all. Row
    // offsets count from the first run byte, so the second row is at 2.
    const std::vector<uint8_t> want = {
        35,   0,    0, 0, 0,    0, 0, 0, 4, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, // header: size 35, 4 x 2
        0,    0,    0, 0, 2,    0, 0, 0,                                     // row offsets
        0x42, 9,                                                             // fill 4 with 9
        0x11, 0x23, 2, 3, 0x11,                                              // skip, copy 2 3, skip
    };
    EXPECT_EQ(frame, want);
}

class TQXPictures : public ::testing::Test {
  protected:
    ddraw::ScopedPitchPolicy pitch_{ddraw::PitchPolicy{8, 16}};
    fmttest::ScratchDir dir_;

    // An 8-bit surface filled with a background value.
    static void Make8(DDSurface& s, int w, int h, uint8_t background = 0xEE) {
        // A failed assertion in a helper leaves only the helper, so the calling test goes on after
        // it.
        ASSERT_TRUE(s.Create(w, h, 8));
        uint8_t* p = s.Lock();
        for (int y = 0; y < h; ++y)
            std::memset(p + y * s.Pitch(), background, size_t(w));
        s.Unlock();
    }
    // Reads one byte, so it fits 8-bit surfaces only. The lock is released before returning, which
    // lets checks call it for pixel after pixel.
    static int At(DDSurface& s, int x, int y) {
        const int v = s.Lock()[y * s.Pitch() + x];
        s.Unlock();
        return v;
    }
};

// Cells of a w x h frame given top row first; the encoder takes the bottom row first.
std::vector<TQXCell> BottomFirst(int w, int h, const std::function<TQXCell(int x, int y)>& cellAt) {
    std::vector<TQXCell> cells;
    // For 2 x 2 the order is (0, 1), (1, 1), (0, 0), (1, 0): rows are reversed, columns are not.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
            cells.push_back(cellAt(x, y));
    return cells;
}

TEST_F(TQXPictures, HandWrittenFileDrawsBottomRowFirst) {
    // The encoded frame of EncodedFrameHasTheHandWrittenLayout, written out by hand.
    const std::vector<uint8_t> frame = {35, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2,    0, 0,    0,    0, 0, 0,   0,
                                        0,  0, 0, 0, 0, 0, 2, 0, 0, 0, 0x42, 9, 0x11, 0x23, 2, 3, 0x11};
    const std::vector<uint8_t> file = tqxtest::Assemble(4, 2, {}, {frame});
    TQXImage image;
    ASSERT_EQ(image.LoadMemory(file, false), 1);
    EXPECT_EQ(image.FrameCount(), 1);
    EXPECT_EQ(image.FrameWidth(0), 4);
    EXPECT_EQ(image.FrameHeight(0), 2);
    DDSurface s;
    Make8(s, 6, 4);
    // Drawn one pixel in from the left and the top, so all four sides have background that must
    // survive.
    EXPECT_EQ(image.Draw(s, 0, 1, 1), 0);
    const int top[] = {0xEE, 0xEE, 2, 3, 0xEE, 0xEE};
    const int bottom[] = {0xEE, 9, 9, 9, 9, 0xEE};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(At(s, x, 0), 0xEE);
        EXPECT_EQ(At(s, x, 1), top[x]) << x;
        EXPECT_EQ(At(s, x, 2), bottom[x]) << x;
        EXPECT_EQ(At(s, x, 3), 0xEE);
    }
    // The top row of the picture is its last stored row.
    const std::span<const uint8_t> row = image.GetRow(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.end()), (std::vector<uint8_t>{0x11, 0x23, 2, 3, 0x11}));
}

TEST_F(TQXPictures, SizeFieldAgainstTheFileLength) {
    const std::vector<uint8_t> f = tqxtest::Encode(2, 1, {{2, 1}, {2, 1}});
    const std::vector<uint8_t> one = tqxtest::Assemble(2, 1, {}, {f});
    // The size field is 812 plus the frame sizes, which equals the file length when the offset
    // table has one entry.
    EXPECT_EQ(fmttest::U32(one, 8), one.size());
    const std::vector<uint8_t> four = tqxtest::Assemble(2, 1, {}, {f, f, f, f});
    // Three more table entries of 4 bytes are not counted in the field, so it falls 12 short of
    // the file length. Both files must load all the same.
    EXPECT_EQ(fmttest::U32(four, 8) + 12, four.size());
    TQXImage a, b;
    EXPECT_EQ(a.LoadMemory(one, false), 1);
    EXPECT_EQ(b.LoadMemory(four, false), 1);
    EXPECT_EQ(b.FrameCount(), 4);
}

// A deterministic picture with every run kind and lengths across the header forms.
std::vector<TQXCell> Busy(int w, int h, uint32_t seed) {
    return BottomFirst(w, h, [&](int x, int y) {
        // x / 7 keeps the value steady over 7 columns, which produces runs, and the multiplication
        // scatters neighbouring bands. Unsigned arithmetic wraps, so the picture is the same on
        // every run.
        const uint32_t band = uint32_t((x / 7) * 31 + y * 17) * 2654435761u + seed;
        const uint8_t type = uint8_t((band >> 13) & 3);
        // Copy cells change from pixel to pixel, while fill cells keep one value through their
        // band.
        const uint8_t value = type == kTQXCopy ? uint8_t(x * 3 + y) : uint8_t(band >> 24);
        return TQXCell{type, value};
    });
}

// What drawing the cells at (0, 0) must leave: values for fill and copy cells, the background else.
int Expected(const std::vector<TQXCell>& bottomFirst, int w, int h, int x, int y, int background) {
    // The cells are stored bottom row first: in a 7 x 9 frame, pixel (2, 0) is cell 8 * 7 + 2 =
    // 58.
    const TQXCell& c = bottomFirst[size_t((h - 1 - y) * w + x)];
    // Both skip types lie below kTQXFill and leave the background. Callers pass -1 as background
    // when they need to tell skipped pixels from drawn ones.
    return c.type >= kTQXFill ? c.value : background;
}

TEST_F(TQXPictures, EncoderAndDecoderRoundTrip) {
    for (int w : {1, 7, 16, 255, 256, 300}) {
        const int h = 9;
        const std::vector<TQXCell> cells = Busy(w, h, uint32_t(w));
        // A long stretch in one row exercises the 12-bit count.
        std::vector<TQXCell> mixed = cells;
        // The first w cells are the bottom row. Filled with one value, they form a single run of
        // 256 or 300.
        if (w >= 256)
            for (int x = 0; x < w; ++x)
                mixed[size_t(x)] = TQXCell{kTQXFill, 77};
        const std::vector<uint8_t> file =
            tqxtest::Assemble(uint16_t(w), uint16_t(h), {}, {tqxtest::Encode(w, h, mixed)});
        TQXImage image;
        ASSERT_EQ(image.LoadMemory(file, true), 1) << w;
        DDSurface s;
        Make8(s, w, h);
        image.Draw(s, 0, 0, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(At(s, x, y), Expected(mixed, w, h, x, y, 0xEE)) << w << ":" << x << "," << y;
    }
}

TEST_F(TQXPictures, ClippedOnAllFourEdges) {
    const int w = 23, h = 17;
    const std::vector<TQXCell> cells = Busy(w, h, 5);
    const std::vector<uint8_t> file = tqxtest::Assemble(w, h, {}, {tqxtest::Encode(w, h, cells)});
    TQXImage image;
    ASSERT_EQ(image.LoadMemory(file, false), 1);
    const int sw = 30, sh = 20;
    struct Place {
        int x, y;
    };
    // Besides plain overlaps there are places that leave one column (-22), one row (-16) or one
    // pixel (29, 19), places just outside (-23, 30 and 20), and distances of 100000 to catch
    // overflow in the clipping.
    const Place places[] = {{-5, 2},  {2, -6},  {20, 3},    {4, 15}, {-10, -10}, {25, 12},     {-22, 0},
                            {0, -16}, {29, 19}, {-23, -17}, {30, 0}, {0, 20},    {-100000, 3}, {3, 100000}};
    for (Place p : places) {
        DDSurface s;
        Make8(s, sw, sh);
        image.Draw(s, 0, p.x, p.y);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                // Turns the surface position into a frame position: at (-5, 2), surface pixel (0,
                // 2) shows frame pixel (5, 0). Checking the whole surface also catches pixels that
                // wrap into a neighbouring row.
                const int fx = x - p.x, fy = y - p.y;
                const bool inside = fx >= 0 && fx < w && fy >= 0 && fy < h;
                ASSERT_EQ(At(s, x, y), inside ? Expected(cells, w, h, fx, fy, 0xEE) : 0xEE)
                    << "at " << p.x << "," << p.y << " pixel " << x << "," << y;
            }
    }
}

TEST_F(TQXPictures, FrameBelowTheBottomDrawsOnlyItsTopRows) {
    const int w = 100, h = 126;
    // Each row is filled with its own number, so a drawn pixel tells which row it came from.
    const std::vector<TQXCell> cells = BottomFirst(w, h, [](int, int y) {
        return TQXCell{kTQXFill, uint8_t(y)};
    });
    const std::vector<uint8_t> file = tqxtest::Assemble(w, h, {}, {tqxtest::Encode(w, h, cells)});
    TQXImage image;
    ASSERT_EQ(image.LoadMemory(file, false), 1);
    DDSurface s;
    Make8(s, 120, 200);
    s.Lock();
    // From row 174 only 26 of the 126 rows fit, and that number is returned. The 100 rows below
    // the edge are stored first, so they must be passed over and not drawn in place of the top
    // ones.
    EXPECT_EQ(image.BlitFrame(s.LockedPixels(), 0, 0, 200 - 26, s.Pitch(), s.Width(), s.Height()), 26);
    s.Unlock();
    for (int y = 0; y < 26; ++y)
        EXPECT_EQ(At(s, 50, 174 + y), y);
    EXPECT_EQ(At(s, 50, 173), 0xEE);
}

TEST_F(TQXPictures, SurfaceOffsetIsAdded) {
    const std::vector<uint8_t> file = tqxtest::Assemble(1, 1, {}, {tqxtest::Encode(1, 1, {{2, 42}})});
    TQXImage image;
    ASSERT_EQ(image.LoadMemory(file, false), 1);
    // Deriving from DDSurface gives the test access to the offset members. Drawing at (1, 1) with
    // offset (3, 2) must land on (4, 3).
    struct Offset : DDSurface {
        void Set(int x, int y) { offsetX_ = x, offsetY_ = y; }
    } s;
    Make8(s, 8, 8);
    s.Set(3, 2);
    image.Draw(s, 0, 1, 1);
    EXPECT_EQ(At(s, 4, 3), 42);
}

TEST_F(TQXPictures, AnimationFramesFromAResource) {
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < 4; ++f) {
        // The frames grow from 5 x 3 to 8 x 6, so the size has to come from each frame and not
        // from the file header.
        const int w = 5 + f, h = 3 + f;
        frames.push_back(tqxtest::Encode(w, h, BottomFirst(w, h, [&](int x, int y) {
                                             // The largest value is 150 + 50 + 7 = 207, so frame,
                                             // row and column stay readable in one byte.
                                             return TQXCell{kTQXCopy, uint8_t(f * 50 + y * 10 + x)};
                                         })));
    }
    const std::vector<uint8_t> file = tqxtest::Assemble(8, 6, {}, frames);
    win::ScopedResource res("TQX", 339, file);
    TQXImage image;
    ASSERT_EQ(image.LoadResource(339), 1);
    EXPECT_TRUE(image.Borrowed());
    // The resource is used in place and not copied, so its bytes must stay valid as long as the
    // picture uses them.
    EXPECT_EQ(image.Data().data(), file.data());
    ASSERT_EQ(image.FrameCount(), 4);
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(image.FrameSize(f), (win::SIZE{5 + f, 3 + f}));
        DDSurface s;
        Make8(s, 10, 10);
        image.Draw(s, f, 0, 0);
        for (int y = 0; y < 3 + f; ++y)
            for (int x = 0; x < 5 + f; ++x)
                ASSERT_EQ(At(s, x, y), f * 50 + y * 10 + x);
        EXPECT_EQ(At(s, 5 + f, 0), 0xEE);
    }
    // Frames out of range draw nothing and have no size.
    DDSurface s;
    Make8(s, 4, 4);
    image.Draw(s, 4, 0, 0);
    image.Draw(s, -1, 0, 0);
    EXPECT_EQ(At(s, 0, 0), 0xEE);
    EXPECT_EQ(image.FrameWidth(4), 0);
    TQXImage missing;
    // A resource that is not registered gives -1, by number as well as by name.
    EXPECT_EQ(missing.LoadResource(340), -1);
    EXPECT_EQ(missing.LoadResource("NONE"), -1);
}

std::vector<uint8_t> ColourfulFile(int w, int h, std::vector<uint8_t>& palette) {
    // Also hands the palette back to the caller, which needs it to work out the expected colours.
    // Blue alone, 255 - i, makes every entry different.
    palette.resize(768);
    for (int i = 0; i < 256; ++i) {
        palette[size_t(3 * i)] = uint8_t(i * 37 + 11);
        palette[size_t(3 * i + 1)] = uint8_t(i * 91 + 3);
        palette[size_t(3 * i + 2)] = uint8_t(255 - i);
    }
    // Tests that check the pixels must call Busy with the same size and the seed 9 to get matching
    // cells.
    return tqxtest::Assemble(uint16_t(w), uint16_t(h), palette, {tqxtest::Encode(w, h, Busy(w, h, 9))});
}

TEST_F(TQXPictures, DeepSurfacesConvertOnceAndKeepTheirForm) {
    const int w = 19, h = 7;
    std::vector<uint8_t> palette;
    const std::vector<uint8_t> file = ColourfulFile(w, h, palette);
    const std::vector<TQXCell> cells = Busy(w, h, 9);
    win::ScopedResource res("TQX", 326, file);
    TQXImage image;
    ASSERT_EQ(image.LoadResource(326), 1);
    auto rgbOf = [&](int index) {
        return uint32_t(palette[size_t(3 * index)]) << 16 | uint32_t(palette[size_t(3 * index + 1)]) << 8 |
               palette[size_t(3 * index + 2)];
    };

    DDSurface s565;
    ASSERT_TRUE(s565.Create(w, h, 16));
    ASSERT_FALSE(s565.Is555());
    // The background shows that skipped pixels also stay untouched when two bytes per pixel are
    // drawn.
    s565.Fill(0x1234, nullptr);
    image.Draw(s565, 0, 0, 0);
    EXPECT_EQ(image.PixelFormat(), TQX565);
    EXPECT_FALSE(image.Borrowed()); // converted data is the picture's own
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = s565.Lock() + y * s565.Pitch() + 2 * x;
            const uint16_t got = uint16_t(p[0] | p[1] << 8);
            s565.Unlock();
            const int e = Expected(cells, w, h, x, y, -1);
            ASSERT_EQ(got, e < 0 ? 0x1234 : RGBTo565(rgbOf(e))) << x << "," << y;
        }

    // The second conversion starts from the 5-6-5 values: low bits are zero.
    DDSurface s24;
    ASSERT_TRUE(s24.Create(w, h, 24));
    // The picture already holds 5-6-5 data from the draw above, so the expected colour goes
    // through RGBTo565 and back instead of coming straight from the palette.
    image.Draw(s24, 0, 0, 0);
    EXPECT_EQ(image.PixelFormat(), TQXBgr24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int e = Expected(cells, w, h, x, y, -1);
            // Neither this surface nor the 5-5-5 one was filled first, so skipped pixels have no
            // known value to compare.
            if (e < 0) continue;
            const uint8_t* p = s24.Lock() + y * s24.Pitch() + 3 * x;
            const uint32_t got = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            s24.Unlock();
            ASSERT_EQ(got, Pixel565ToRGB(RGBTo565(rgbOf(e)))) << x << "," << y;
        }

    // 5-5-5 keeps bit 15 set in every value drawn.
    DDSurface s555;
    ASSERT_TRUE(s555.Create(w, h, Depth16As555));
    image.Draw(s555, 0, 0, 0);
    EXPECT_EQ(image.PixelFormat(), TQX555);
    for (int x = 0; x < w; ++x) {
        const int e = Expected(cells, w, h, x, 0, -1);
        if (e < 0) continue;
        const uint8_t* p = s555.Lock() + 2 * x;
        // The second byte is the high one, so its top bit is bit 15 of the pixel.
        EXPECT_EQ(p[1] & 0x80, 0x80);
        s555.Unlock();
    }

    // An 8-bit surface after a conversion gets nothing.
    DDSurface s8;
    Make8(s8, w, h);
    image.Draw(s8, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(At(s8, x, y), 0xEE);
    // Palette indices cannot be won back from converted colours, so the way back to 8 bits is
    // refused, as is a null surface.
    EXPECT_FALSE(image.ConvertToSurfaceFormat(&s8));
    EXPECT_FALSE(image.ConvertToSurfaceFormat(nullptr));
}

TEST_F(TQXPictures, ThirtyTwoBitFormHasAZeroFourthByte) {
    const int w = 5, h = 2;
    std::vector<uint8_t> palette;
    const std::vector<uint8_t> file = ColourfulFile(w, h, palette);
    const std::vector<TQXCell> cells = Busy(w, h, 9);
    TQXImage image;
    ASSERT_EQ(image.LoadMemory(file, false), 1);
    // Converted straight from the 8-bit form, so the palette colours must come through exactly.
    ASSERT_TRUE(image.ConvertToPixelFormat(TQXBgr32));
    EXPECT_EQ(image.PixelFormat(), TQXBgr32);
    // Conversion makes the data longer, and the size field at offset 8 has to follow it.
    EXPECT_EQ(fmttest::U32(std::vector<uint8_t>(image.Data().begin(), image.Data().end()), 8),
              image.Data().size());
    std::vector<uint8_t> pixels(size_t(w * h * 4), 0xEE);
    // Drawn into a plain packed buffer of 20 bytes a row without a surface; the result is the
    // number of rows drawn.
    EXPECT_EQ(image.BlitFrame(pixels.data(), 0, 0, 0, w * 4, w, h), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int e = Expected(cells, w, h, x, y, -1);
            const uint8_t* p = &pixels[size_t((y * w + x) * 4)];
            if (e < 0) {
                EXPECT_EQ(p[0] & p[1] & p[2] & p[3], 0xEE);
                continue;
            }
            EXPECT_EQ(p[0], palette[size_t(3 * e + 2)]);
            EXPECT_EQ(p[1], palette[size_t(3 * e + 1)]);
            EXPECT_EQ(p[2], palette[size_t(3 * e)]);
            EXPECT_EQ(p[3], 0);
        }
    // Neither the way back to indices nor an unknown format code is accepted.
    EXPECT_FALSE(image.ConvertToPixelFormat(TQXIndex8));
    EXPECT_FALSE(image.ConvertToPixelFormat(9));
}

TEST_F(TQXPictures, ConvertedPictureClipsLikeTheStoredOne) {
    const int w = 11, h = 6;
    std::vector<uint8_t> palette;
    const std::vector<uint8_t> file = ColourfulFile(w, h, palette);
    const std::vector<TQXCell> cells = Busy(w, h, 9);
    TQXImage image;
    ASSERT_EQ(image.LoadMemory(file, false), 1);
    DDSurface s;
    ASSERT_TRUE(s.Create(8, 4, 24));
    s.Fill(0, nullptr);
    // The shift leaves frame columns 4 to 10 and rows 3 to 5 in view, 7 x 3 pixels at the top left
    // of the 8 x 4 surface.
    image.Draw(s, 0, -4, -3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            const int e = Expected(cells, w, h, x + 4, y + 3, -1);
            const uint8_t* p = s.Lock() + y * s.Pitch() + 3 * x;
            const uint32_t got = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            s.Unlock();
            const uint32_t want = e < 0 ? 0
                                        : uint32_t(palette[size_t(3 * e)]) << 16 |
                                              uint32_t(palette[size_t(3 * e + 1)]) << 8 |
                                              palette[size_t(3 * e + 2)];
            ASSERT_EQ(got, want) << x << "," << y;
        }
    const uint8_t* p = s.Lock();
    EXPECT_EQ(p[3 * 7] | p[3 * 7 + 1] | p[3 * 7 + 2], 0); // column 7 lies beyond the frame
    s.Unlock();
}

TEST_F(TQXPictures, FilesLoadAndAMissingFileIsToldToTheUser) {
    // Static, so that the notice function can write to them without capturing anything.
    static std::string text, caption;
    SetTQXLoadFailureNotice([](const std::string& t, const char* c) { text = t, caption = c; });
    const std::vector<uint8_t> file = tqxtest::Assemble(2, 2, {}, {tqxtest::Encode(2, 2, Busy(2, 2, 1))});
    const std::string path = dir_.File("splash.tqx");
    fmttest::WriteBytes(path, file);
    TQXImage image(path.c_str());
    EXPECT_TRUE(image.IsLoaded());
    EXPECT_FALSE(image.Borrowed());
    const std::string none = dir_.File("none.tqx");
    // The picture was loaded before. A failed load must drop the old one, and -1 tells a missing
    // file from a malformed one, which gives 0.
    EXPECT_EQ(image.LoadFile(none.c_str()), -1);
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_EQ(text, none + ": No such file, or sharing violation?");
    EXPECT_EQ(caption, std::string("TQX Load Failure"));
    // Takes the notice out again, so that later tests do not write into these strings.
    SetTQXLoadFailureNotice(nullptr);
    std::vector<uint8_t> read;
    EXPECT_EQ(TQXReadFile(path.c_str(), read), 1);
    EXPECT_EQ(read, file);
}

// Offsets of the one frame in a file built by Assemble.
constexpr size_t kFrame = kTQXOffsetsAt + 4;

// The edit changes a copy of a good file in place, so each case can break one rule of the format
// and leave the rest intact.
struct BadFile {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> edit;
};

TEST_F(TQXPictures, MalformedFilesAreRefused) {
    const int w = 6, h = 3;
    const std::vector<uint8_t> good = tqxtest::Assemble(w, h, {}, {tqxtest::Encode(w, h, Busy(w, h, 3))});
    auto put16 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        le::Put16(b.data() + at, uint16_t(v));
    };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { le::Put32(b.data() + at, v); };
    // The runs start behind the 20-byte frame header and three row offsets of 4 bytes. The last
    // row offset is therefore at kFrame + 20 + 8.
    const size_t rowsAt = kFrame + kTQXFrameHeaderSize + 4 * h;
    const BadFile cases[] = {
        {"short header", [](std::vector<uint8_t>& b) { b.resize(500); }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"version 3", [&](std::vector<uint8_t>& b) { put16(b, 0, 3); }},
        {"no frames", [&](std::vector<uint8_t>& b) { put16(b, 6, 0); }},
        {"converted pixel format stored", [&](std::vector<uint8_t>& b) { put16(b, 24, 2); }},
        {"size beyond the file", [&](std::vector<uint8_t>& b) { put32(b, 8, uint32_t(b.size() + 1)); }},
        {"size huge", [&](std::vector<uint8_t>& b) { put32(b, 8, 0xFFFFFFF0u); }},
        {"size before the frame table", [&](std::vector<uint8_t>& b) { put32(b, 8, 100); }},
        {"more frames than offsets", [&](std::vector<uint8_t>& b) { put16(b, 6, 60000); }},
        {"frame offset beyond the file",
         [&](std::vector<uint8_t>& b) { put32(b, kTQXOffsetsAt, 0x7FFFFFFF); }},
        {"frame offset inside the header", [&](std::vector<uint8_t>& b) { put32(b, kTQXOffsetsAt, 40); }},
        {"frame size beyond the file", [&](std::vector<uint8_t>& b) { put32(b, kFrame, 100000); }},
        {"frame size below its row table", [&](std::vector<uint8_t>& b) { put32(b, kFrame, 20); }},
        {"frame height beyond its size", [&](std::vector<uint8_t>& b) { put16(b, kFrame + 10, 5000); }},
        {"row offsets decreasing",
         [&](std::vector<uint8_t>& b) { put32(b, kFrame + 20 + 4, fmttest::U32(b, kFrame + 20 + 8) + 1); }},
        {"row offset beyond the rows", [&](std::vector<uint8_t>& b) { put32(b, kFrame + 20 + 8, 100000); }},
        {"copy run longer than its row",
         [&](std::vector<uint8_t>& b) {
             // The last row becomes a copy of 15 with fewer bytes than that.
             const size_t last = rowsAt + fmttest::U32(b, kFrame + 20 + 8);
             // The header now asks for 15 values in a row of 6 pixels.
             b[last] = 0xF3;
         }},
        {"two-byte header cut off",
         [&](std::vector<uint8_t>& b) {
             const size_t last = rowsAt + fmttest::U32(b, kFrame + 20 + 8);
             const size_t end = kFrame + fmttest::U32(b, kFrame);
             // One-pixel skips are complete runs of one byte each, so the row stays well formed up
             // to the last byte, which alone carries the damage. The next case fills its row in
             // the same way.
             for (size_t i = last; i < end; ++i)
                 b[i] = 0x10;   // skips of 1
             b[end - 1] = 0x0A; // a fill header whose count byte is missing
         }},
        {"fill run without its value",
         [&](std::vector<uint8_t>& b) {
             const size_t last = rowsAt + fmttest::U32(b, kFrame + 20 + 8);
             const size_t end = kFrame + fmttest::U32(b, kFrame);
             for (size_t i = last; i < end; ++i)
                 b[i] = 0x10;
             // A fill of one pixel as the very last byte, with no value behind it.
             b[end - 1] = 0x12;
         }},
        {"file shorter than its size field", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
    };
    for (const BadFile& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        TQXImage image;
        EXPECT_EQ(image.LoadMemory(bytes, false), 0) << c.name;
        EXPECT_FALSE(image.IsLoaded()) << c.name;
        const std::string path = dir_.File("bad.tqx");
        fmttest::WriteBytes(path, bytes);
        EXPECT_EQ(image.LoadFile(path.c_str()), 0) << c.name;
        win::ScopedResource res("TQX", 999, bytes);
        // For a resource, malformed data gives the same -1 as a missing one, unlike memory and
        // files, where it gives 0.
        EXPECT_EQ(image.LoadResource(999), -1) << c.name;
        // Nothing loaded draws nothing.
        DDSurface s;
        Make8(s, 4, 4);
        EXPECT_EQ(image.Draw(s, 0, 0, 0), 0);
        EXPECT_EQ(At(s, 0, 0), 0xEE);
    }
    // The unedited file loads, so the refusals above come from the edits and not from the base
    // file.
    TQXImage image;
    EXPECT_EQ(image.LoadMemory(good, false), 1);

    // One frame listed twice: the frames' sizes add up to more than the file holds behind its table.
    const std::vector<uint8_t> frame = tqxtest::Encode(w, h, Busy(w, h, 3));
    std::vector<uint8_t> twice = tqxtest::Assemble(w, h, {}, {frame, frame});
    // Cuts off the second copy; the lines below point its offset at the first frame and correct
    // the size field. Each frame is then valid alone, and only the sum of the sizes gives the
    // repetition away.
    twice.resize(twice.size() - frame.size());
    le::Put32(twice.data() + kTQXOffsetsAt + 4, fmttest::U32(twice, kTQXOffsetsAt));
    le::Put32(twice.data() + 8, uint32_t(812 + frame.size()));
    EXPECT_EQ(image.LoadMemory(twice, false), 0);
}

TEST_F(TQXPictures, EmptyRowEndsTheFrameAndBlocksConversion) {
    // Frame 2 x 2 whose bottom row (stored first) is empty.
    const std::vector<uint8_t> frame = {25, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0,    0,
                                        0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x22, 5};
    std::vector<uint8_t> f = frame;
    // Replaces the size in the first bytes by the true length: 20 header bytes, 8 of row offsets
    // and 2 of runs make 30. Both row offsets are 0, which leaves no bytes for the first stored
    // row.
    le::Put32(f.data(), uint32_t(f.size()));
    const std::vector<uint8_t> file = tqxtest::Assemble(2, 2, {}, {f});
    TQXImage image;
    ASSERT_EQ(image.LoadMemory(file, false), 1);
    DDSurface s;
    Make8(s, 2, 2);
    image.Draw(s, 0, 0, 0);
    EXPECT_EQ(At(s, 0, 0), 0xEE); // the top row comes after the empty one: not drawn
    DDSurface deep;
    ASSERT_TRUE(deep.Create(2, 2, 24));
    // Loading accepts such a frame, but conversion does not, and the picture must keep its 8-bit
    // form after the refusal.
    EXPECT_FALSE(image.ConvertToSurfaceFormat(&deep));
    EXPECT_EQ(image.PixelFormat(), TQXIndex8);
}

TEST(TQXSurfaceCodes, ByDepthAndForm) {
    DDSurface a, b, c, d;
    ASSERT_TRUE(a.Create(2, 2, 8));
    ASSERT_TRUE(b.Create(2, 2, Depth16As555));
    ASSERT_TRUE(c.Create(2, 2, 16));
    ASSERT_TRUE(d.Create(2, 2, 24));
    EXPECT_EQ(SurfacePixelCode(a), TQXIndex8);
    EXPECT_EQ(SurfacePixelCode(b), TQX555);
    EXPECT_EQ(SurfacePixelCode(c), TQX565);
    EXPECT_EQ(SurfacePixelCode(d), TQXBgr24);
    EXPECT_EQ(TQXBytesPerPixel(TQX555), 2);
    EXPECT_EQ(TQXBytesPerPixel(TQXBgr32), 4);
    // A code that names no format counts as one byte per pixel.
    EXPECT_EQ(TQXBytesPerPixel(7), 1);
}

} // namespace
