/*
 * Tests the picture converter at three levels: its PNG and PPM writers, its loader for BMP, JPEG
 * and TQX files, and the finished program run through the shell. ReadStoredPng takes a PNG apart
 * again and returns its pixels, so both the writer test and the command-line test can compare them
 * with the pixels that went in. Loader tests make their input files in a scratch folder and
 * compare the resulting RGB rows with hand-computed values or a reference decode.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "jpeg_encode.h"
#include "pictures/DDSurface.h"
#include "test_files.h"
#include "tools/picconv/ImageWriters.h"
#include "tools/picconv/PictureToRgb.h"
#include "tqx_builder.h"

namespace {

// PNG fields and the Adler-32 at the end of a zlib stream are stored high byte first. The caller
// makes sure that four bytes exist at the offset.
uint32_t BE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Reads a PNG written with stored blocks back: checks every chunk's CRC, the zlib framing and its
// Adler-32, and returns the rows without their filter bytes.
std::vector<uint8_t> ReadStoredPng(const std::vector<uint8_t>& png, int& width, int& height) {
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8), std::vector<uint8_t>(sig, sig + 8));
    std::vector<uint8_t> z;
    std::vector<std::string> order;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so even an empty one
    // takes 12 bytes and the step is 12 + n.
    for (size_t p = 8; p + 12 <= png.size();) {
        const uint32_t n = BE32(png, p);
        const std::string type(png.begin() + ptrdiff_t(p + 4), png.begin() + ptrdiff_t(p + 8));
        // The CRC covers type and data but not the length, hence n + 4 bytes from offset 4.
        const std::span<const uint8_t> typeAndData(png.data() + p + 4, n + 4);
        EXPECT_EQ(picconv::Crc32(typeAndData), BE32(png, p + 8 + n)) << type;
        if (type == "IHDR") {
            // The data begins at offset 8: width, height, then 8 bits per sample and colour type
            // 2, which is plain RGB.
            width = int(BE32(png, p + 8));
            height = int(BE32(png, p + 12));
            EXPECT_EQ(png[p + 16], 8);
            EXPECT_EQ(png[p + 17], 2);
        }
        if (type == "IDAT")
            z.insert(z.end(), png.begin() + ptrdiff_t(p + 8), png.begin() + ptrdiff_t(p + 8 + n));
        order.push_back(type);
        p += 12 + n;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0); // zlib header check bits
    std::vector<uint8_t> raw;
    // Skips the two-byte zlib header checked above.
    size_t p = 2;
    for (bool last = false; !last;) {
        // A stored block opens with a byte whose lowest bit marks the last block and whose other
        // bits must be zero here, then the length and its complement, two bytes each and low byte
        // first. That makes 5 bytes before the data.
        last = z[p] & 1;
        EXPECT_EQ(z[p] >> 1, 0); // stored
        const size_t len = z[p + 1] | z[p + 2] << 8;
        EXPECT_EQ(len ^ 0xFFFF, size_t(z[p + 3] | z[p + 4] << 8));
        raw.insert(raw.end(), z.begin() + ptrdiff_t(p + 5), z.begin() + ptrdiff_t(p + 5 + len));
        p += 5 + len;
    }
    // The checksum covers the unpacked bytes, filter bytes included, and must be the last thing in
    // the stream.
    EXPECT_EQ(picconv::Adler32(raw), BE32(z, p));
    EXPECT_EQ(p + 4, z.size());
    std::vector<uint8_t> rgb;
    const size_t rowBytes = size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        // Each row is one filter byte and then width * 3 samples; the copy below starts one byte
        // later to drop the filter byte.
        EXPECT_EQ(raw[size_t(y) * (rowBytes + 1)], 0); // filter: none
        rgb.insert(rgb.end(), raw.begin() + ptrdiff_t(size_t(y) * (rowBytes + 1) + 1),
                   raw.begin() + ptrdiff_t(size_t(y + 1) * (rowBytes + 1)));
    }
    return rgb;
}

// ReadStoredPng verifies files with picconv's own checksum functions, so an error in them could
// cancel out there. Fixed expected values rule that out.
TEST(PicconvWriters, ChecksumsOfKnownStrings) {
    const std::string digits = "123456789";
    EXPECT_EQ(picconv::Crc32({reinterpret_cast<const uint8_t*>(digits.data()), digits.size()}), 0xCBF43926u);
    const std::string wiki = "Wikipedia";
    EXPECT_EQ(picconv::Adler32({reinterpret_cast<const uint8_t*>(wiki.data()), wiki.size()}), 0x11E60398u);
}

TEST(PicconvWriters, PngAndPpmHoldThePixels) {
    for (int w : {1, 3, 200}) {
        // A stored block holds at most 65535 bytes, and 120 rows of 601 bytes make 72120.
        const int h = w == 200 ? 120 : 2; // 200 x 120 needs two stored blocks
        std::vector<uint8_t> rgb(size_t(w * h * 3));
        // The i / 7 term keeps the pattern from repeating every 256 bytes, so shifted or swapped
        // data shows up.
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = uint8_t(i * 31 + i / 7);
        int pw = 0, ph = 0;
        EXPECT_EQ(ReadStoredPng(picconv::EncodePng(w, h, rgb), pw, ph), rgb);
        EXPECT_EQ(pw, w);
        EXPECT_EQ(ph, h);
        const std::vector<uint8_t> ppm = picconv::EncodePpm(w, h, rgb);
        const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        ASSERT_EQ(ppm.size(), head.size() + rgb.size());
        EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + ptrdiff_t(head.size())), head);
        EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), ppm.begin() + ptrdiff_t(head.size())));
    }
    // A 2 x 2 picture needs 12 bytes; with 5 the writer must return nothing rather than read past
    // the end.
    EXPECT_TRUE(picconv::EncodePng(2, 2, std::vector<uint8_t>(5)).empty());
}

class Picconv : public ::testing::Test {
  protected:
    fmttest::ScratchDir dir_;

    // Returns the program's exit code, or -1 if it did not exit normally, for example after a
    // signal. The arguments go to the shell unquoted, so paths in them must not contain spaces.
    int Run(const std::string& args) {
        const std::string cmd = std::string(PICCONV_EXE) + " " + args + " 2>/dev/null";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(Picconv, LoadsEveryKindThroughTheGameLoaders) {
    // An 8-bit BMP saved by the game's own saver.
    DDSurface s;
    ASSERT_TRUE(s.Create(3, 2, 8));
    win::PALETTEENTRY pal[256] = {};
    pal[1] = {10, 20, 30, 0};
    pal[2] = {200, 100, 50, 0};
    ASSERT_TRUE(s.SetPaletteEntries(pal, TRUE));
    uint8_t* p = s.Lock();
    // Sets the first row and one pixel of the second. The last two pixels are not written and are
    // expected as entry 0, black.
    p[0] = 1, p[1] = 2, p[2] = 1;
    p[s.Pitch()] = 2;
    s.Unlock();
    const std::string bmpPath = dir_.File("eight.bmp");
    ASSERT_TRUE(s.SaveBitmapFile(bmpPath.c_str()));
    picconv::RgbPicture pic;
    std::string error;
    ASSERT_TRUE(picconv::LoadPictureRgb(bmpPath, {}, pic, error)) << error;
    EXPECT_EQ(pic.depth, 8);
    const std::vector<uint8_t> want = {10, 20, 30, 200, 100, 50, 10, 20, 30, 200, 100, 50, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(pic.rgb, want);

    // A JPEG under a name without extension: found by its first bytes.
    const std::vector<uint8_t> src = jpegtest::Gradient(9, 5);
    const std::vector<uint8_t> jpg = jpegtest::Encode(9, 5, 3, src);
    const std::string jpgPath = dir_.File("photo");
    fmttest::WriteBytes(jpgPath, jpg);
    EXPECT_EQ(picconv::KindOf(jpgPath), picconv::Kind::Jpeg);
    ASSERT_TRUE(picconv::LoadPictureRgb(jpgPath, {}, pic, error)) << error;
    EXPECT_EQ(pic.rgb, jpegtest::ReferenceRgb(jpg));

    // A TQX animation: the chosen frame in the picture's palette, transparent pixels as entry 0.
    std::vector<uint8_t> palette(768, 0);
    // Entry 5 becomes pure red and entry 6 pure green; the other entries stay black.
    palette[3 * 5] = 255, palette[3 * 6 + 1] = 255;
    const std::vector<uint8_t> f0 = tqxtest::Encode(2, 1, {{2, 5}, {2, 5}});
    const std::vector<uint8_t> f1 = tqxtest::Encode(2, 1, {{0, 0}, {2, 6}});
    const std::string tqxPath = dir_.File("anim.tqx");
    fmttest::WriteBytes(tqxPath, tqxtest::Assemble(2, 1, palette, {f0, f1}));
    picconv::Options frame1;
    frame1.frame = 1;
    ASSERT_TRUE(picconv::LoadPictureRgb(tqxPath, frame1, pic, error)) << error;
    EXPECT_EQ(pic.frameCount, 2);
    EXPECT_EQ(pic.rgb, (std::vector<uint8_t>{0, 0, 0, 0, 255, 0}));
    // Frames count from 0, so with two frames index 2 is the first one out of range.
    frame1.frame = 2;
    EXPECT_FALSE(picconv::LoadPictureRgb(tqxPath, frame1, pic, error));

    const std::string junk = dir_.File("junk.dat");
    fmttest::WriteBytes(junk, {1, 2, 3});
    EXPECT_FALSE(picconv::LoadPictureRgb(junk, {}, pic, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(Picconv, CommandLine) {
    DDSurface s;
    ASSERT_TRUE(s.Create(4, 3, 24));
    // The fill value reads as red 0x10, green 0x20, blue 0x30, the order the expected rows use.
    s.Fill(0x102030, nullptr);
    const std::string in = dir_.File("in.bmp");
    ASSERT_TRUE(s.SaveBitmapFile(in.c_str()));
    ASSERT_EQ(Run(in + " " + dir_.File("out.ppm")), 0);
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 12; ++i)
        rgb.insert(rgb.end(), {0x10, 0x20, 0x30});
    EXPECT_EQ(fmttest::ReadBytes(dir_.File("out.ppm")), picconv::EncodePpm(4, 3, rgb));
    ASSERT_EQ(Run(in + " " + dir_.File("out.png")), 0);
    int w = 0, h = 0;
    EXPECT_EQ(ReadStoredPng(fmttest::ReadBytes(dir_.File("out.png")), w, h), rgb);

    fmttest::WriteBytes(dir_.File("bad.bmp"), {'B', 'M', 0});
    // Exit code 1 stands for a picture that cannot be loaded or written, 2 for a command line that
    // makes no sense, such as an unknown output extension or no arguments.
    EXPECT_EQ(Run(dir_.File("bad.bmp") + " " + dir_.File("x.png")), 1);
    EXPECT_EQ(Run(in + " " + dir_.File("x.gif")), 2);
    EXPECT_EQ(Run(""), 2);
    EXPECT_EQ(Run("--depth 8 " + in + " " + dir_.File("nodir/x.png")), 1);
}

} // namespace
