/*
 * Checks that what the presenter sends to its sink is the primary surface, converted to 32-bit
 * colour and limited to what changed. A recording sink assembles the rectangles into a copy of the
 * screen, which is compared pixel by pixel with a slow conversion written independently here. The
 * presenter is given just the sink and finds the primary surface by itself, so a display must be
 * created before it can show anything. The last test calls the conversion directly to check its
 * bounds.
 */
#include <map>
#include <random>

#include "display_fixture.h"
#include "platform/ddraw/presenter.h"
#include "platform/ddraw/surface.h"

namespace {

// Keeps the screen as the sink would show it, and the rectangles it was given.
class RecordingSink : public ddraw::PresentSink {
  public:
    void Resize(int w, int h) override {
        width = w;
        height = h;
        // A reference colour has a zero top byte, so no expected pixel equals this filler and a
        // pixel that was never sent shows up as a mismatch.
        screen.assign(size_t(w) * size_t(h), 0xDEADBEEF);
        ++resizes;
    }
    // The first pixel passed belongs to the rectangle's top left corner, not the screen's. The
    // stride counts pixels, not bytes.
    void Present(const win::RECT& r, const uint32_t* pixels, size_t stride) override {
        rects.push_back(r);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                screen[size_t(y) * size_t(width) + size_t(x)] =
                    pixels[size_t(y - r.top) * stride + size_t(x - r.left)];
    }
    int width = 0, height = 0, resizes = 0;
    std::vector<uint32_t> screen;
    std::vector<win::RECT> rects;
};

// The colour a pixel shows, computed from first principles: each channel's field scaled to 0-255.
uint32_t Reference(const ddraw::Surface& s, int x, int y, const win::PALETTEENTRY* pal) {
    const ddraw::DDPIXELFORMAT& f = s.Format();
    const size_t bpp = f.dwRGBBitCount / 8;
    const uint8_t* p = s.Memory() + size_t(y) * size_t(s.Pitch()) + size_t(x) * bpp;
    uint32_t v = 0;
    // The pixel's bytes are joined with the lowest first, whatever the byte order of the machine.
    for (size_t i = 0; i < bpp; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    if (bpp == 1) return uint32_t(pal[v].peRed) << 16 | uint32_t(pal[v].peGreen) << 8 | pal[v].peBlue;
    // Adding max / 2 rounds to the nearest value: a 5-bit field of 16 gives (16 * 255 + 15) / 31 =
    // 132. The mask must not be zero, or the search for its lowest bit would not end.
    auto channel = [&](uint32_t mask) {
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const uint32_t max = mask >> shift;
        return (((v & mask) >> shift) * 255 + max / 2) / max;
    };
    return channel(f.dwRBitMask) << 16 | channel(f.dwGBitMask) << 8 | channel(f.dwBBitMask);
}

// Fills the padding after each row too, so a conversion that takes the width for the pitch reads
// wrong pixels. A fixed seed makes the bytes the same on every run.
void Randomise(ddraw::Surface& s, uint32_t seed) {
    std::mt19937 rng(seed);
    const size_t bytes = size_t(s.Pitch()) * s.Height();
    for (size_t i = 0; i < bytes; ++i)
        s.Memory()[i] = uint8_t(rng());
}

void ExpectScreenMatches(const RecordingSink& sink, const ddraw::Surface& s, const win::PALETTEENTRY* pal) {
    ASSERT_EQ(sink.width, int(s.Width()));
    ASSERT_EQ(sink.height, int(s.Height()));
    for (int y = 0; y < sink.height; ++y)
        for (int x = 0; x < sink.width; ++x)
            ASSERT_EQ(sink.screen[size_t(y) * size_t(sink.width) + size_t(x)], Reference(s, x, y, pal))
                << x << "," << y;
}

} // namespace

TEST_F(DisplayTest, PresenterOutputEqualsTheReferenceInEveryFormat) {
    struct Case {
        const char* name;
        ddraw::DDPIXELFORMAT format;
    };
    const Case cases[] = {{"8", ddraw::Format8()},
                          {"565", ddraw::Format565()},
                          {"555", ddraw::Format555()},
                          {"24", ddraw::Format24()},
                          {"32", ddraw::Format32()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen offers just the one format, which is what tells 5-6-5 from 5-5-5: both ask
        // Create for 16 bits.
        ddraw::ConfigureScreen(37, 23, {Mode(37, 23, c.format)});
        DDDisplay& d = MakeDisplay();
        ASSERT_TRUE(d.Create(window, 37, 23, int(c.format.dwRGBBitCount), TRUE, TRUE));
        ASSERT_GT(d.Pitch(), 37 * int(c.format.dwRGBBitCount / 8)); // padded rows
        ddraw::Surface& primary = *d.DirectDrawSurface();
        Randomise(primary, 17);
        RecordingSink sink;
        ddraw::Presenter presenter(sink);
        presenter.Present();
        EXPECT_EQ(sink.resizes, 1);
        // Filled for the 8-bit case alone; Reference does not look at it in the others.
        win::PALETTEENTRY pal[256];
        if (d.Depth() == 8) {
            ASSERT_TRUE(d.GetPaletteEntries(pal));
        }
        ExpectScreenMatches(sink, primary, pal);
        // The display and the shared object must go before the next case configures another
        // screen.
        display.reset();
        ReleaseSharedDirectDraw();
    }
}

TEST_F(DisplayTest, PresenterSendsOnlyChangedRectanglesUntilThePaletteChanges) {
    ddraw::ConfigureScreen(64, 48, {Mode(64, 48, ddraw::Format8())});
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 64, 48, 8, TRUE, TRUE));
    RecordingSink sink;
    ddraw::Presenter presenter(sink);
    presenter.Present();
    // The first presentation sends the whole screen and is not of interest here.
    sink.rects.clear();
    presenter.Present();
    EXPECT_TRUE(sink.rects.empty()); // nothing changed

    win::RECT r{5, 6, 15, 9};
    // The fill goes through the display, and its rectangle is expected back exactly, neither
    // widened nor split.
    ASSERT_TRUE(d.Fill(3, &r));
    presenter.Present();
    ASSERT_EQ(sink.rects.size(), 1u);
    EXPECT_EQ(sink.rects[0], r);
    win::PALETTEENTRY pal[256];
    ASSERT_TRUE(d.GetPaletteEntries(pal));
    ExpectScreenMatches(sink, *d.DirectDrawSurface(), pal);

    // New colours: every pixel is shown again in them.
    sink.rects.clear();
    for (int i = 0; i < 256; ++i)
        pal[i] = win::PALETTEENTRY{uint8_t(255 - i), uint8_t(i), uint8_t(i / 2), 0};
    ASSERT_TRUE(d.SetPaletteEntries(pal, FALSE));
    presenter.Present();
    ASSERT_EQ(sink.rects.size(), 1u);
    // No pixel value has changed, but at 8 bits the colours shown depend on the palette, so the
    // whole screen is sent.
    EXPECT_EQ(sink.rects[0], (win::RECT{0, 0, 64, 48}));
    ExpectScreenMatches(sink, *d.DirectDrawSurface(), pal);
}

TEST_F(DisplayTest, PresenterFollowsModeChangesAndWaitsWhileLost) {
    ddraw::ConfigureScreen(64, 48, {Mode(64, 48, ddraw::Format8()), Mode(32, 24, ddraw::Format565())});
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 64, 48, 8, TRUE, TRUE));
    RecordingSink sink;
    ddraw::Presenter presenter(sink);
    presenter.Present();
    ASSERT_TRUE(d.ChangeMode(32, 24, 16, -1));
    // Written before the first presentation in the new mode, which sends the whole screen, so
    // these bytes need not be reported as a change.
    Randomise(*d.DirectDrawSurface(), 3);
    presenter.Present();
    // One resize for 64 x 48 and one for 32 x 24.
    EXPECT_EQ(sink.resizes, 2);
    ExpectScreenMatches(sink, *d.DirectDrawSurface(), nullptr);

    sink.rects.clear();
    d.DirectDrawSurface()->MarkLost();
    presenter.Present();
    // While the surface is lost nothing is sent, and the sink keeps its last picture.
    EXPECT_TRUE(sink.rects.empty());
    EXPECT_TRUE(RestorePrimarySurface());
    win::RECT r{1, 1, 3, 3};
    d.Fill(0xFFFF, &r);
    presenter.Present();
    ASSERT_EQ(sink.rects.size(), 1u);
    // Pixel (1, 1), the corner of the filled rectangle. All bits set in 5-6-5 must scale to full
    // white, not to 0xF8FCF8.
    EXPECT_EQ(sink.screen[size_t(1) * 32 + 1], 0xFFFFFFu);
}

TEST(ConvertToXRGB, RefusesRectanglesOutsideTheSurface) {
    ddraw::DDSURFACEDESC desc;
    // The flags name the fields of the description that are filled in.
    desc.dwFlags = ddraw::DDSD_WIDTH | ddraw::DDSD_HEIGHT | ddraw::DDSD_PIXELFORMAT;
    desc.dwWidth = 4;
    desc.dwHeight = 4;
    desc.ddpfPixelFormat = ddraw::Format24();
    std::shared_ptr<ddraw::Surface> s;
    ASSERT_EQ(ddraw::Surface::Create(desc, &s), ddraw::DD_OK);
    uint32_t out[64];
    // The right edge is exclusive, so 4 is the largest allowed on a surface 4 wide and 5 is
    // refused. The accepted call below writes 4 rows at a stride of 8, which fits in the 64
    // entries.
    EXPECT_FALSE(ddraw::ConvertToXRGB(*s, win::RECT{0, 0, 5, 4}, nullptr, out, 8));
    EXPECT_FALSE(ddraw::ConvertToXRGB(*s, win::RECT{-1, 0, 2, 4}, nullptr, out, 8));
    EXPECT_TRUE(ddraw::ConvertToXRGB(*s, win::RECT{0, 0, 4, 4}, nullptr, out, 8));
}
