/*
 * Checks JPEG loading into surfaces of 8, 16 and 24 bits by comparing locked pixels with a plain
 * libjpeg decode of the same bytes. The fixture encodes one gradient per test and keeps the
 * source, the file bytes and the reference samples; tests write those bytes, or altered copies of
 * them, to a scratch folder or register them as a resource before loading. Refusals are checked
 * through the surface's last error and, for some files, through jpeg::Decoder itself, where Decode
 * follows a successful ReadHeader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "jpeg_encode.h"
#include "pictures/DDSurface.h"
#include "pictures/ImageProbe.h"
#include "pictures/JpegCodec.h"
#include "pictures/PictureLimits.h"
#include "pictures/StandardPalette.h"
#include "platform/ddraw/settings.h"
#include "platform/win/resources.h"
#include "test_files.h"

namespace {

// With libjpeg's default 2 x 2 chroma subsampling a coding unit covers 16 x 16 pixels: 37 is two
// units and 5 pixels over, 23 is one unit and 7 over.
constexpr int kW = 37; // odd sizes: partial blocks, odd rows
constexpr int kH = 23;

// The members initialise in declaration order and build on each other: source_ is encoded into
// file_, which is decoded into reference_. Reordering them would read vectors that are not
// constructed yet.
class JpegFiles : public ::testing::Test {
  protected:
    ddraw::ScopedPitchPolicy pitch_{ddraw::PitchPolicy{8, 20}};
    fmttest::ScratchDir dir_;
    std::vector<uint8_t> source_ = jpegtest::Gradient(kW, kH);
    std::vector<uint8_t> file_ = jpegtest::Encode(kW, kH, 3, source_);
    std::vector<uint8_t> reference_ = jpegtest::ReferenceRgb(file_);

    // A second call with the same name replaces the earlier file, as happens in the loops over
    // depths and damaged files.
    std::string Write(const std::vector<uint8_t>& bytes, const char* name = "p.jpg") {
        std::string path = dir_.File(name);
        fmttest::WriteBytes(path, bytes);
        return path;
    }
    // Points at red, green, blue in packed rows of kW pixels, so (0, 1) is at sample 111. It fits
    // the fixture's own picture; tests that encode another one index their own reference.
    const uint8_t* Ref(int x, int y) const { return &reference_[size_t((y * kW + x) * 3)]; }
};

TEST_F(JpegFiles, TwentyFourBitsAreTheDecodedSamplesBlueGreenRed) {
    DDSurface s;
    ASSERT_TRUE(s.LoadJpegFile(Write(file_).c_str(), 24));
    ASSERT_EQ(s.Width(), kW);
    ASSERT_EQ(s.Height(), kH);
    ASSERT_EQ(s.Depth(), 24);
    const uint8_t* p = s.Lock();
    // The exact comparison would also pass if both decodes were wrong in the same way, so the red
    // channel is measured against the samples before encoding as well. The mean over 851 pixels
    // must stay below 8.
    double error = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* q = p + y * s.Pitch() + 3 * x;
            ASSERT_EQ(q[0], Ref(x, y)[2]);
            ASSERT_EQ(q[1], Ref(x, y)[1]);
            ASSERT_EQ(q[2], Ref(x, y)[0]);
            error += std::abs(q[2] - source_[size_t((y * kW + x) * 3)]);
        }
    s.Unlock();
    // And the picture is the one that was encoded (a lossy copy of it).
    EXPECT_LT(error / (kW * kH), 8.0);
}

TEST_F(JpegFiles, SixteenBitsInBothForms) {
    struct Case {
        int depth;
        bool is555;
    };
    // Both cases report a depth of 16; Is555 is what tells them apart.
    for (Case c : {Case{Depth16As555, true}, Case{16, false}}) {
        DDSurface s;
        ASSERT_TRUE(s.LoadJpegFile(Write(file_).c_str(), c.depth));
        ASSERT_EQ(s.Depth(), 16);
        ASSERT_EQ(bool(s.Is555()), c.is555);
        const uint8_t* p = s.Lock();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Put together from single bytes, low byte first, so the check depends neither on
                // alignment nor on the byte order of the host.
                const uint16_t got = uint16_t(p[y * s.Pitch() + 2 * x] | p[y * s.Pitch() + 2 * x + 1] << 8);
                const uint8_t r = Ref(x, y)[0], g = Ref(x, y)[1], b = Ref(x, y)[2];
                // Low bits are cut off, not rounded or dithered. For (200, 100, 50) the 5-5-5
                // value is 0x8000 + 0x6400 + 0x180 + 6 = 0xE586 with bit 15 set, and the 5-6-5
                // value is 0xC800 + 0x320 + 6 = 0xCB26.
                const uint16_t want =
                    c.is555 ? uint16_t(0x8000 | (r & 0xF8) << 7 | (g & 0xF8) << 2 | (b & 0xF8) >> 3)
                            : uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | (b & 0xF8) >> 3);
                ASSERT_EQ(got, want) << x << "," << y;
            }
        s.Unlock();
    }
}

TEST_F(JpegFiles, EightBitsQuantiseInsideTheStaticColours) {
    DDSurface s;
    ASSERT_TRUE(s.LoadJpegFile(Write(file_).c_str(), 8));
    ASSERT_EQ(s.Depth(), 8);
    win::PALETTEENTRY pal[256], standard[256];
    ASSERT_TRUE(s.GetPaletteEntries(pal));
    GetStandardPaletteEntries(standard);
    // Samples from both ends of the palette, 0 to 9 and 246 to 255, which must keep the standard
    // colours while the picture uses the entries between.
    for (int i : {0, 5, 9, 246, 250, 255}) {
        EXPECT_EQ(pal[i].peRed, standard[i].peRed) << i;
        EXPECT_EQ(pal[i].peGreen, standard[i].peGreen) << i;
        EXPECT_EQ(pal[i].peBlue, standard[i].peBlue) << i;
    }
    const uint8_t* p = s.Lock();
    double error = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t v = p[y * s.Pitch() + x];
            ASSERT_GE(v, 10);
            ASSERT_LE(v, 245);
            // Adds up the distance of all three channels, which is why the limit below divides by
            // three times the pixel count.
            error += std::abs(pal[v].peRed - Ref(x, y)[0]) + std::abs(pal[v].peGreen - Ref(x, y)[1]) +
                     std::abs(pal[v].peBlue - Ref(x, y)[2]);
        }
    s.Unlock();
    // 236 colours for a smooth picture: close to the true-colour decode.
    EXPECT_LT(error / (kW * kH * 3), 10.0);
}

TEST_F(JpegFiles, EightBitsOfAFewFlatColoursAreExact) {
    // Four flat quadrants: the quantiser keeps each colour as it is.
    const int w = 32, h = 32;
    std::vector<uint8_t> flat(size_t(w * h * 3));
    const uint8_t colours[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}};
    // Integer division picks the quadrant: pixel (20, 5) gives 0 * 2 + 1, the second colour. The
    // 16-pixel quadrants match the coding units, so no unit mixes two colours.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                flat[size_t((y * w + x) * 3 + c)] = colours[(y / 16) * 2 + x / 16][c];
    const std::vector<uint8_t> file = jpegtest::Encode(w, h, 3, flat, 100);
    const std::vector<uint8_t> ref = jpegtest::ReferenceRgb(file);
    DDSurface s;
    ASSERT_TRUE(s.LoadJpegFile(Write(file).c_str(), 8));
    win::PALETTEENTRY pal[256];
    ASSERT_TRUE(s.GetPaletteEntries(pal));
    const uint8_t* p = s.Lock();
    int worst = 0;
    // Steps of 5 visit 7 x 7 points spread over all four quadrants.
    for (int y = 0; y < h; y += 5)
        for (int x = 0; x < w; x += 5) {
            const uint8_t v = p[y * s.Pitch() + x];
            const uint8_t* r = &ref[size_t((y * w + x) * 3)];
            // Compared with the reference decode and not with the colours table, so what the JPEG
            // coding itself changes does not count against the quantiser.
            worst = std::max({worst, std::abs(pal[v].peRed - r[0]), std::abs(pal[v].peGreen - r[1]),
                              std::abs(pal[v].peBlue - r[2])});
        }
    s.Unlock();
    EXPECT_LE(worst, 8);
}

TEST_F(JpegFiles, GreyPicturesAtEveryDepth) {
    std::vector<uint8_t> grey(size_t(kW * kH));
    // The value wraps at 256, so sample 37 becomes 3 and the picture is full of steep jumps.
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i * 7);
    const std::vector<uint8_t> file = jpegtest::Encode(kW, kH, 1, grey, 95);
    const std::vector<uint8_t> ref = jpegtest::ReferenceRgb(file);
    const std::string path = Write(file, "grey.jpeg");

    DDSurface s24;
    ASSERT_TRUE(s24.LoadJpegFile(path.c_str(), 24));
    const uint8_t* p = s24.Lock();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* q = p + y * s24.Pitch() + 3 * x;
            ASSERT_EQ(q[0], ref[size_t((y * kW + x) * 3)]);
            ASSERT_EQ(q[0], q[1]);
            ASSERT_EQ(q[1], q[2]);
        }
    s24.Unlock();

    DDSurface s8;
    ASSERT_TRUE(s8.LoadJpegFile(path.c_str(), 8));
    win::PALETTEENTRY pal[256];
    ASSERT_TRUE(s8.GetPaletteEntries(pal));
    const uint8_t* q = s8.Lock();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t v = q[y * s8.Pitch() + x];
            ASSERT_GE(v, 10);
            ASSERT_LE(v, 245);
            ASSERT_EQ(pal[v].peRed, pal[v].peGreen); // one row of the colour map gives all three
            ASSERT_EQ(pal[v].peGreen, pal[v].peBlue);
        }
    s8.Unlock();

    // At 16 bits only loading and the reported depth are checked.
    DDSurface s16;
    ASSERT_TRUE(s16.LoadJpegFile(path.c_str(), 16));
    EXPECT_EQ(s16.Depth(), 16);
}

TEST_F(JpegFiles, ProgressivePicturesDecode) {
    const std::vector<uint8_t> file = jpegtest::Encode(kW, kH, 3, source_, 85, true);
    const std::vector<uint8_t> ref = jpegtest::ReferenceRgb(file);
    DDSurface s;
    ASSERT_TRUE(s.LoadJpegFile(Write(file).c_str(), 24));
    const uint8_t* p = s.Lock();
    EXPECT_EQ(p[0], ref[2]);
    // Looks at the red byte of the last pixel, sample 2550 of 2553 in the reference. Together with
    // the first pixel it shows that the picture is decoded to its end.
    EXPECT_EQ(p[(kH - 1) * s.Pitch() + 3 * (kW - 1) + 2], ref[size_t(((kH - 1) * kW + kW - 1) * 3)]);
    s.Unlock();
}

TEST_F(JpegFiles, DamagedFilesFailWithTheirErrorCode) {
    std::vector<uint8_t> flipped = file_;
    // Starts halfway through the file and inverts every third byte, but leaves the last two, the
    // end-of-image marker, so the garbled data is the fault and not a missing end.
    for (size_t i = flipped.size() / 2; i < flipped.size() - 2; i += 3)
        flipped[i] ^= 0xFF;
    std::vector<uint8_t> noImage(file_.begin(), file_.begin() + 2); // SOI only
    // A 12-bit sample precision in the frame header: not a picture this decoder can take.
    std::vector<uint8_t> badPrecision = file_;
    // Searches for the baseline frame marker 0xFF 0xC0, from behind the two bytes of the
    // start-of-image marker.
    for (size_t i = 2; i + 4 < badPrecision.size(); ++i)
        if (badPrecision[i] == 0xFF && badPrecision[i + 1] == 0xC0) {
            // The marker is followed by a two-byte length, so the precision byte sits at offset 4.
            badPrecision[i + 4] = 12;
            break;
        }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"truncated in the scan",
         std::vector<uint8_t>(file_.begin(), file_.begin() + ptrdiff_t(file_.size() * 2 / 3))},
        {"truncated in the headers", std::vector<uint8_t>(file_.begin(), file_.begin() + 100)},
        {"scan bytes garbled", flipped},
        {"start of image only", noImage},
        {"empty", {}},
        {"not a JPEG", std::vector<uint8_t>(500, 0x42)},
        {"12-bit precision", badPrecision},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.bytes, "bad.jpg");
        // The error code must not depend on the depth asked for.
        for (int depth : {8, 16, 24}) {
            DDSurface s;
            EXPECT_FALSE(s.LoadJpegFile(path.c_str(), depth)) << c.name << " at " << depth;
            EXPECT_EQ(s.LastLoadError(), kPictureLoadDamaged) << c.name;
        }
        jpeg::Decoder d;
        // Damage in the scan data can leave the headers readable, so ReadHeader may succeed and
        // Decode then has to fail. Either way a message must be left behind.
        if (d.ReadHeader(c.bytes)) {
            std::vector<uint8_t> out(size_t(d.Width()) * size_t(d.Height()) * 3);
            EXPECT_FALSE(d.Decode(jpeg::Form::Bgr24, out.data(), d.Width() * 3)) << c.name;
        }
        EXPECT_FALSE(d.ErrorMessage().empty()) << c.name;
    }
}

TEST_F(JpegFiles, MissingFileAndBadDepth) {
    DDSurface s;
    EXPECT_FALSE(s.LoadJpegFile(dir_.File("none.jpg").c_str(), 24));
    EXPECT_EQ(s.LastLoadError(), SurfaceLoadCannotOpen);
    // The file is good here, so the failure comes from the depth and is reported as a surface that
    // cannot be created, unlike the missing file above.
    EXPECT_FALSE(s.LoadJpegFile(Write(file_).c_str(), 12));
    EXPECT_EQ(s.LastLoadError(), SurfaceLoadCannotCreate);
}

TEST_F(JpegFiles, HugeDeclaredSizeIsRefusedBeforeAnythingIsMade) {
    // Patch the frame header's height and width to 30000 x 30000.
    std::vector<uint8_t> file = file_;
    size_t sof = 0;
    // Height lies at offsets 5 and 6 behind the marker and width at 7 and 8, so the search keeps 8
    // bytes in reach.
    for (size_t i = 2; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    // Zero means not found, since the search starts at 2.
    ASSERT_NE(sof, 0u);
    // JPEG stores sizes high byte first: 30000 is 0x7530, written as 0x75, 0x30.
    file[sof + 5] = 30000 >> 8, file[sof + 6] = 30000 & 0xFF;
    file[sof + 7] = 30000 >> 8, file[sof + 8] = 30000 & 0xFF;
    DDSurface s;
    EXPECT_FALSE(s.LoadJpegFile(Write(file).c_str(), 24));
    EXPECT_EQ(s.LastLoadError(), kPictureLoadDamaged);
    // At 24 bits such a picture would take 2.7 billion bytes, so the refusal must come before a
    // surface exists.
    EXPECT_EQ(s.DirectDrawSurface(), nullptr);

    jpeg::Decoder small;
    // The untouched file has 851 pixels, above this limit of 100, so its header alone is enough to
    // refuse it.
    small.SetMaxPixels(100);
    EXPECT_FALSE(small.ReadHeader(file_));
}

TEST_F(JpegFiles, FileOfThousandsOfScansIsRefused) {
    const std::vector<uint8_t> file = jpegtest::EncodeManyScans(kW, kH, source_);
    int scans = 0;
    // Counts start-of-scan markers. Inside coded data a 0xFF byte is followed by a zero or a
    // restart marker, so picture data adds nothing to the count.
    for (size_t i = 0; i + 1 < file.size(); ++i)
        scans += file[i] == 0xFF && file[i + 1] == 0xDA;
    ASSERT_GT(scans, 900);
    ASSERT_EQ(jpegtest::ReferenceRgb(file).size(), size_t(kW * kH * 3)); // a valid file
    DDSurface s;
    EXPECT_FALSE(s.LoadJpegFile(Write(file).c_str(), 24));
    EXPECT_EQ(s.LastLoadError(), kPictureLoadDamaged);
    jpeg::Decoder d;
    // The header is acceptable; the refusal must come from Decode while it works through the
    // scans.
    ASSERT_TRUE(d.ReadHeader(file));
    std::vector<uint8_t> out(size_t(kW * kH * 3));
    EXPECT_FALSE(d.Decode(jpeg::Form::Bgr24, out.data(), kW * 3));
    EXPECT_EQ(d.ErrorMessage(), "too many scans");
    // The ordinary progressive file of ProgressivePicturesDecode has ten.
}

TEST_F(JpegFiles, ResourceIsDecodedFromMemoryWithoutATemporaryFile) {
    // The name stays registered until the end of the test, and 78 is left unregistered for the
    // failing lookup below.
    win::ScopedResource res("JPEG", 77, file_);
    DDSurface s;
    ASSERT_TRUE(s.LoadJpegResource(77, 24));
    EXPECT_EQ(s.Width(), kW);
    const uint8_t* p = s.Lock();
    EXPECT_EQ(p[2], Ref(0, 0)[0]);
    s.Unlock();
    EXPECT_FALSE(std::filesystem::exists("osldjpeg001.tmp"));
    DDSurface missing;
    EXPECT_FALSE(missing.LoadJpegResource(78, 24));
    // A 300-byte prefix stands for a resource that is found but incomplete, this time under a
    // string name.
    const std::vector<uint8_t> cut(file_.begin(), file_.begin() + 300);
    win::ScopedResource bad("JPEG", "CUT", cut);
    EXPECT_FALSE(missing.LoadJpegResource("CUT", 24));
}

TEST_F(JpegFiles, ProbeReadsTheSizeWithoutDecoding) {
    bmp::InfoHeader info;
    // A marker value that shows whether the probe writes more than size and bit count.
    info.planes = 9;
    EXPECT_EQ(ProbeImageFile(Write(file_, "pic.JPG").c_str(), &info), kProbeJpeg);
    EXPECT_EQ(info.width, kW); // not rounded: only BMP widths are
    EXPECT_EQ(info.height, kH);
    EXPECT_EQ(info.bitCount, 24);
    EXPECT_EQ(info.planes, 9); // other fields untouched
}

} // namespace
