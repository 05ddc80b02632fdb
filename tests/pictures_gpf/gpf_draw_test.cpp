// GPF pictures drawn into 8-bit bitmaps: whole, by rectangle with clipping, transparent, without
// corners, as a new bitmap; bitmaps encoded (with widening) and 8-bit BMP files read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gpf_builder.h"
#include "pictures/GPFDib.h"
#include "platform/win/native_ui.h"

namespace {

// A w x h picture whose pixel at (x, y), top row 0, is 10 * y + x + 1 (so never 0), encoded with n.
std::vector<uint8_t> NumberedPicture(int w, int h, int n, int skipX = -1, int skipY = -1) {
    // The encoder takes the bottom row first, so picture row y is stored at row h - 1 - y. For 3 x
    // 2, the top-left pixel (1) goes to index 3 and the bottom-left one (11) to index 0.
    std::vector<uint8_t> values(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            values[size_t((h - 1 - y) * w + x)] =
                (x == skipX && y == skipY) ? gpf::kSkipValue : uint8_t(10 * y + x + 1);
    // The three bytes of an entry follow different rules, so swapped channels show up: entry 200
    // is 200, 100, 55.
    std::vector<uint8_t> palette(3 * 256);
    for (int i = 0; i < 256; ++i) {
        palette[size_t(3 * i)] = uint8_t(i);
        palette[size_t(3 * i + 1)] = uint8_t(i / 2);
        palette[size_t(3 * i + 2)] = uint8_t(255 - i);
    }
    // The optional is dereferenced directly, so w, h and n must be a combination the encoder
    // accepts.
    return *gpf::EncodePicture(values, w, h, palette, n);
}

// The bitmap's pixels as rows, top row first.
std::vector<std::vector<int>> Rows(std::vector<uint8_t>& dib) {
    // The bitmap must pass CheckDib, since the result is used untested. Each row is copied up to
    // width, which keeps alignment padding out of the comparisons.
    const auto d = gpf::CheckDib(dib);
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < d->height; ++y)
        rows.emplace_back(d->Row(y), d->Row(y) + d->width);
    return rows;
}

class GpfDraw : public ::testing::Test {
  protected:
    // The headless UI is one shared object that records message boxes. Replacing it before and
    // after a test lets the test expect its own box at index 0 and leaves nothing behind for the
    // next one.
    void SetUp() override { win::GetHeadlessUi() = win::HeadlessUi{}; }
    void TearDown() override { win::GetHeadlessUi() = win::HeadlessUi{}; }
};

TEST_F(GpfDraw, WholePictureLandsUprightAndIsClippedToTheBitmap) {
    const auto data = NumberedPicture(3, 2, 4);
    const auto view = gpf::Parse(data, false);
    ASSERT_TRUE(view);
    // A new bitmap is zero-filled and no picture pixel is 0, so a 0 in the expected rows marks a
    // place the drawing left alone.
    std::vector<uint8_t> dib = gpf::MakeDib(5, 3);
    ASSERT_TRUE(gpf::DrawPicture(dib, *view));
    EXPECT_EQ(Rows(dib),
              (std::vector<std::vector<int>>{{1, 2, 3, 0, 0}, {11, 12, 13, 0, 0}, {0, 0, 0, 0, 0}}));
    // A bitmap smaller than the picture keeps the picture's top-left part, although the stream
    // begins with the bottom row.
    std::vector<uint8_t> small = gpf::MakeDib(2, 1);
    ASSERT_TRUE(gpf::DrawPicture(small, *view));
    EXPECT_EQ(Rows(small), (std::vector<std::vector<int>>{{1, 2}}));
}

TEST_F(GpfDraw, RectanglesAreClippedToThePictureAndTheBitmap) {
    const auto data = NumberedPicture(4, 4, 3);
    const auto view = gpf::Parse(data, false);
    ASSERT_TRUE(view);
    struct Case {
        // Right and bottom are exclusive: {1, 1, 3, 3} covers 2 x 2 pixels, 12 13 over 22 23.
        win::RECT source;
        // The place in the bitmap for the first pixel left after the source is cut to the picture.
        // With source {-5, -5, 1, 1} at (2, 2), pixel (0, 0) lands on (2, 2), not five further on.
        // A negative place drops pixels instead: at (-2, -3), picture pixel (2, 3), value 33,
        // lands on (0, 0).
        int dx, dy;
        std::vector<std::vector<int>> expected;
    } cases[] = {
        {{1, 1, 3, 3}, 0, 0, {{12, 13, 0}, {22, 23, 0}, {0, 0, 0}}},
        {{2, 2, 9, 9}, 1, 1, {{0, 0, 0}, {0, 23, 24}, {0, 33, 34}}}, // the source cut to the picture
        {{0, 0, 4, 4}, -2, -3, {{33, 34, 0}, {0, 0, 0}, {0, 0, 0}}}, // off the top-left
        {{-5, -5, 1, 1}, 2, 2, {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}},   // a source starting before the picture
        {{0, 0, 4, 4}, 3, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},     // wholly to the right
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dib = gpf::MakeDib(3, 3);
        // Success is expected even when nothing overlaps, as in the last case: clipping everything
        // away is not a failure.
        ASSERT_TRUE(gpf::DrawPictureRect(dib, *view, 0, c.source, c.dx, c.dy));
        EXPECT_EQ(Rows(dib), c.expected)
            << c.source.left << "," << c.source.top << " at " << c.dx << "," << c.dy;
    }
}

TEST_F(GpfDraw, TransparentDrawingLeavesTheSkipValueAlone) {
    const auto data = NumberedPicture(2, 2, 2, 1, 0);
    const auto view = gpf::Parse(data, false);
    ASSERT_TRUE(view);
    std::vector<uint8_t> dib = gpf::MakeDib(2, 2);
    // 99 lies under the picture's skip pixel. It differs from both 0 and 254, so a cleared pixel
    // and an overwritten one can be told from one left alone.
    gpf::CheckDib(dib)->Row(0)[1] = 99;
    std::vector<uint8_t> opaque = dib;
    ASSERT_TRUE(gpf::DrawPictureRectTransparent(dib, *view, {0, 0, 2, 2}, 0, 0));
    EXPECT_EQ(Rows(dib), (std::vector<std::vector<int>>{{1, 99}, {11, 12}}));
    // The opaque drawing treats the skip value as an ordinary colour and writes 254 over the 99.
    ASSERT_TRUE(gpf::DrawPictureRect(opaque, *view, 0, {0, 0, 2, 2}, 0, 0));
    EXPECT_EQ(Rows(opaque), (std::vector<std::vector<int>>{{1, 254}, {11, 12}}));
}

TEST_F(GpfDraw, WithoutCornersLeavesTwoPixelsPerCornerInTheEdgeRowsAndOneInTheNext) {
    // Five rows are two cut rows at the top, two at the bottom and one whole row between them, so
    // the corner shapes don't meet.
    const auto data = NumberedPicture(6, 5, 8);
    const auto view = gpf::Parse(data, false);
    ASSERT_TRUE(view);
    std::vector<uint8_t> dib = gpf::MakeDib(6, 5);
    ASSERT_TRUE(gpf::DrawPictureWithoutCorners(dib, *view));
    EXPECT_EQ(Rows(dib), (std::vector<std::vector<int>>{{0, 0, 3, 4, 0, 0},
                                                        {0, 12, 13, 14, 15, 0},
                                                        {21, 22, 23, 24, 25, 26},
                                                        {0, 32, 33, 34, 35, 0},
                                                        {0, 0, 43, 44, 0, 0}}));
}

TEST_F(GpfDraw, FramesDrawTheirOwnPixels) {
    std::vector<std::vector<uint8_t>> frames = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const auto data = gpftest::FramesBytes(frames, 2, 2, 2);
    const auto view = gpf::Parse(data, true);
    ASSERT_TRUE(view);
    std::vector<uint8_t> dib = gpf::MakeDib(2, 2);
    ASSERT_TRUE(gpf::DrawPicture(dib, *view, 1));
    // Stream order is bottom row first.
    EXPECT_EQ(Rows(dib), (std::vector<std::vector<int>>{{7, 8}, {5, 6}}));
    // Two frames are numbered 0 and 1, so 2 is the first number out of range.
    EXPECT_FALSE(gpf::DrawPicture(dib, *view, 2));
    EXPECT_FALSE(gpf::DrawPictureRectTransparent(dib, *view, {0, 0, 2, 2}, 0, 0)); // single pictures only
}

TEST_F(GpfDraw, PictureToDibCarriesThePaletteOrItsIndices) {
    const auto data = NumberedPicture(3, 2, 6);
    const auto view = gpf::Parse(data, false);
    ASSERT_TRUE(view);
    std::vector<uint8_t> colors = gpf::PictureToDib(*view, 0, true);
    // The checked view points into the vector, so it must be taken again when another bitmap is
    // looked at, as is done for indices below.
    auto d = gpf::CheckDib(colors);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width, 3);
    EXPECT_EQ(d->height, 2);
    EXPECT_EQ(d->colorCount, 256u);
    // Entry 13: R 13, G 6, B 242, stored blue first.
    EXPECT_EQ(d->colors[4 * 13 + 0], 242);
    EXPECT_EQ(d->colors[4 * 13 + 1], 6);
    EXPECT_EQ(d->colors[4 * 13 + 2], 13);
    EXPECT_EQ(Rows(colors), (std::vector<std::vector<int>>{{1, 2, 3}, {11, 12, 13}}));
    // With false the colour table holds 16-bit palette indices in place of colours, two bytes an
    // entry: entry 200 is read at byte 400. Each index equals its position, so the pixels stay the
    // same.
    std::vector<uint8_t> indices = gpf::PictureToDib(*view, 0, false);
    d = gpf::CheckDib(indices);
    ASSERT_TRUE(d);
    for (int i : {0, 1, 200, 255})
        EXPECT_EQ(le::Get16(d->colors + 2 * i), i);
    EXPECT_EQ(Rows(indices), Rows(colors));
}

TEST_F(GpfDraw, BitmapsEncodeToTheHandMadeStreamAndOddWidthsAreWidenedAfterAWarning) {
    // 4 x 2, top row 9 9 9 9, bottom row 1 1 1 9; colour 1 is (10, 20, 30).
    std::vector<uint8_t> dib = gpf::MakeDib(4, 2);
    auto d = gpf::CheckDib(dib);
    // Writing through the view changes dib itself. Colour entries take four bytes with blue first,
    // so entry 1 starts at byte 4 and its red, 10, is at byte 6.
    d->colors[4] = 30, d->colors[5] = 20, d->colors[6] = 10;
    std::fill(d->Row(0), d->Row(0) + 4, 9);
    d->Row(1)[0] = d->Row(1)[1] = d->Row(1)[2] = 1;
    d->Row(1)[3] = 9;
    const auto encoded = gpf::EncodeDib(dib, 1);
    ASSERT_TRUE(encoded);
    // Stream 1 1 1 9 9 9 9 9: the one table row says 0 -> 1, 1 -> 1, 9 -> 9; the 9 after a 1 escapes.
    std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0x02, 0x00, 0x01, 0x04, 0x00,
                                     0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    // The table gives the value predicted after the previous one, starting from 0. A code bit of 0
    // accepts the prediction, and 1 takes the next escaped byte.
    std::vector<uint8_t> table(256, 0);
    table[0] = 1, table[1] = 1, table[9] = 9;
    expected.insert(expected.end(), table.begin(), table.end());
    // Eight one-bit codes fill one 32-bit word, stored low byte first and used from its top bit.
    // The word is 0x10000000: the fourth bit is set because the fourth pixel is the escape, and
    // the 9 after it is the escaped byte.
    expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x10, 9});
    std::vector<uint8_t> palette(768, 0);
    // The picture's palette has three bytes an entry with red first, the reverse of the bitmap's
    // order.
    palette[3] = 10, palette[4] = 20, palette[5] = 30;
    expected.insert(expected.end(), palette.begin(), palette.end());
    EXPECT_EQ(*encoded, expected);
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());

    std::vector<uint8_t> odd = gpf::MakeDib(3, 2);
    d = gpf::CheckDib(odd);
    // One mark at the top left and one at the bottom right show both the row order and where the
    // extra column goes.
    d->Row(0)[0] = 5, d->Row(1)[2] = 6;
    const auto widened = gpf::EncodeDib(odd, 4);
    ASSERT_TRUE(widened);
    // The warning is a notice only: encoding goes on and returns a picture.
    ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 1u);
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].text, "Image width not multiple of 4 trying to fix..");
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].caption,
              "Filling remainder with skip but probably wont work");
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].type, win::MB_OK | win::MB_ICONEXCLAMATION);
    const auto view = gpf::Parse(*widened, false);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Width(), 4);
    std::vector<uint8_t> values;
    ASSERT_TRUE(gpf::DecodeToBuffer(*view, 0, values));
    // Decoded values run bottom row first. Each row of three gains one skip value at its end, so
    // transparent drawing would leave the added column alone.
    EXPECT_EQ(values, (std::vector<uint8_t>{0, 0, 6, 254, 5, 0, 0, 254}));
}

// Builds a BMP file from rowBytes, which holds the packed rows in file order without padding and
// is split evenly between the rows. A negative height marks rows stored top-down.
std::vector<uint8_t> BmpFile(int bits, int width, int height, const std::vector<uint8_t>& rowBytes,
                             uint32_t colorsUsed) {
    // Rows are padded to a multiple of 4 bytes: 10 pixels of 1 bit give (10 + 31) / 32 * 4 = 4.
    const size_t stride = (size_t(width * bits + 31) / 32) * 4;
    // A count of 0 stands for the full table of the depth, 256 entries at 8 bits.
    const size_t colors = colorsUsed ? colorsUsed : (size_t(1) << std::min(bits, 8));
    std::vector<uint8_t> out;
    le::Writer w(out);
    w.u16(0x4D42);
    // The file size field stays 0, and the reader is still expected to load these files.
    w.u32(0);
    w.u32(0);
    // Pixels start after the 14-byte file header, the 40-byte info header and the table: at 1078
    // with 256 colours.
    w.u32(uint32_t(54 + 4 * colors));
    w.u32(40);
    w.i32(width);
    w.i32(height);
    w.u16(1);
    w.u16(uint16_t(bits));
    w.u32(0);
    w.u32(0);
    w.u32(0);
    w.u32(0);
    w.u32(colorsUsed);
    w.u32(0);
    for (size_t i = 0; i < colors; ++i) {
        w.u8(uint8_t(i));
        w.u8(uint8_t(i * 2));
        w.u8(uint8_t(i * 3));
        w.u8(0);
    }
    const int rows = height < 0 ? -height : height;
    for (int r = 0; r < rows; ++r) {
        std::vector<uint8_t> row(stride, 0);
        std::copy(rowBytes.begin() + ptrdiff_t(size_t(r) * (rowBytes.size() / size_t(rows))),
                  rowBytes.begin() + ptrdiff_t(size_t(r + 1) * (rowBytes.size() / size_t(rows))),
                  row.begin());
        w.bytes(row.data(), row.size());
    }
    return out;
}

TEST_F(GpfDraw, EightBitBmpReaderExpandsSmallDepthsAndRefusesTheRest) {
    const std::string dir = ::testing::TempDir();
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed to the reader.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    };
    // File rows bottom-up: bottom row first.
    const std::string eight = write("gpf8.bmp", BmpFile(8, 3, 2, {1, 2, 3, 4, 5, 6}, 0));
    // The high half of a byte is the left pixel: 0x12 0x30 gives 1, 2, 3 and an unused half.
    const std::string four = write("gpf4.bmp", BmpFile(4, 3, 1, {0x12, 0x30}, 16));
    // Bits run from the highest: 0xA5 is 10100101, and the top two bits of 0xC0 add 1 1, which
    // makes the ten pixels.
    const std::string one = write("gpf1.bmp", BmpFile(1, 10, 1, {0xA5, 0xC0}, 2));
    const std::string topDown = write("gpftd.bmp", BmpFile(8, 2, -2, {1, 2, 3, 4}, 0));
    struct Case {
        std::string path;
        std::vector<std::vector<int>> rows;
    } cases[] = {
        {eight, {{4, 5, 6}, {1, 2, 3}}},
        {four, {{1, 2, 3}}},
        {one, {{1, 0, 1, 0, 0, 1, 0, 1, 1, 1}}},
        {topDown, {{1, 2}, {3, 4}}},
    };
    for (Case& c : cases) {
        auto dib = gpf::ReadBmp8File(c.path);
        ASSERT_TRUE(dib) << c.path;
        // The result has a full table of 256 four-byte colours (1024 bytes) even when the file
        // brings just 2 or 16.
        EXPECT_EQ(dib->size(), 40u + 1024u + gpf::CheckDib(*dib)->stride * c.rows.size()) << c.path;
        EXPECT_EQ(Rows(*dib), c.rows) << c.path;
    }
    const auto eightDib = gpf::ReadBmp8File(eight);
    EXPECT_EQ((*eightDib)[40 + 4 * 5 + 1], 10); // entry 5's green from the file's table
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());

    // Each bad file is a good one with one thing changed. Bits per pixel are at byte 28,
    // compression at 30 and the colour count at 46.
    std::vector<uint8_t> deep = BmpFile(8, 3, 2, {1, 2, 3, 4, 5, 6}, 0);
    le::Put16(deep.data() + 28, 24);
    std::vector<uint8_t> rle = BmpFile(8, 3, 2, {1, 2, 3, 4, 5, 6}, 0);
    le::Put32(rle.data() + 30, 1);
    std::vector<uint8_t> shortRows = BmpFile(8, 3, 2, {1, 2, 3, 4, 5, 6}, 0);
    // The byte cut off is padding, since the last row is 4, 5, 6, 0. The reader wants whole padded
    // rows, not just the pixels.
    shortRows.resize(shortRows.size() - 1);
    std::vector<uint8_t> manyColors = BmpFile(4, 3, 1, {0x12, 0x30}, 16);
    // Four bits can number 16 colours, so 17 is one too many.
    le::Put32(manyColors.data() + 46, 17);
    for (const auto& [name, bytes] :
         {std::pair{"deep", deep}, {"rle", rle}, {"short", shortRows}, {"colors", manyColors}})
        EXPECT_FALSE(gpf::ReadBmp8File(write(std::string("gpfbad_") + name + ".bmp", bytes))) << name;
    // Contents that are refused give an empty result without a message. The box below appears for
    // a file that can't be opened.
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());

    EXPECT_FALSE(gpf::ReadBmp8File(dir + "/no such file.bmp"));
    ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 1u);
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].text, "Couldn't open file");
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].caption, "file error");
}

TEST_F(GpfDraw, ABitmapThatIsNotOneIsRefused) {
    const auto data = NumberedPicture(2, 2, 2);
    const auto view = gpf::Parse(data, false);
    std::vector<uint8_t> dib = gpf::MakeDib(2, 2);
    struct Case {
        const char* what;
        // Byte offset in the 40-byte header that starts the bitmap. The bit count at 14 is two
        // bytes wide; a four-byte write there would also change the compression field at 16.
        size_t at;
        uint32_t value;
        bool wide;
    } cases[] = {{"header size", 0, 12, true},
                 {"24 bits", 14, 24, false},
                 {"compressed", 16, 1, true},
                 {"negative height", 8, uint32_t(-2), true},
                 {"300 colours", 32, 300, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = dib;
        if (c.wide)
            le::Put32(bad.data() + c.at, c.value);
        else
            le::Put16(bad.data() + c.at, uint16_t(c.value));
        EXPECT_FALSE(gpf::DrawPicture(bad, *view)) << c.what;
        EXPECT_FALSE(gpf::EncodeDib(bad, 2)) << c.what;
    }
    // One byte less leaves the last pixel row incomplete.
    std::vector<uint8_t> cut(dib.begin(), dib.end() - 1);
    EXPECT_FALSE(gpf::DrawPicture(cut, *view));
    // A size that can't be made gives an empty vector, so callers must test for that before using
    // the bitmap.
    EXPECT_TRUE(gpf::MakeDib(0, 5).empty());
    EXPECT_TRUE(gpf::MakeDib(40000, 5).empty());
}

} // namespace
