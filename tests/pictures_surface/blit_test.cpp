/*
 * Checks copying between picture surfaces of every depth the tests can make: placement, clipping,
 * stretching, turning, colour keys, lost surfaces and drawing offsets. The test over all depth
 * pairs is driven by a table of colours: SourcePixel encodes a colour for the source, SourceColour
 * tells what survives that encoding, and Expected derives the destination pixel from both. The
 * other tests use small surfaces whose pixels are column numbers or letters, so a wrong pixel
 * shows where it came from. Pixels are written before the copy and read back through the fixture's
 * helpers afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pictures/DDSurface.h"
#include "surface_fixture.h"

namespace {

class Blit : public PaddedPitch {};

// P8 and P8NoPalette are created alike; they differ only in that the test later gives the P8
// source a palette.
enum class Kind { P8, P8NoPalette, S565, S555, S24, S32 };

const char* Name(Kind k) {
    switch (k) {
    case Kind::P8:
        return "8";
    case Kind::P8NoPalette:
        return "8 without palette";
    case Kind::S565:
        return "565";
    case Kind::S555:
        return "555";
    case Kind::S24:
        return "24";
    default:
        return "32";
    }
}

int DepthOf(Kind k) {
    switch (k) {
    case Kind::P8:
    case Kind::P8NoPalette:
        return 8;
    case Kind::S565:
    case Kind::S555:
        return 16;
    case Kind::S24:
        return 24;
    default:
        return 32;
    }
}

// An ASSERT that fails in here leaves only this function, so the calling test goes on with a
// surface that may have no memory.
void Make(DDSurface& s, Kind k, int w, int h) {
    switch (k) {
    case Kind::P8:
    case Kind::P8NoPalette:
        ASSERT_TRUE(s.Create(w, h, 8));
        break;
    case Kind::S565:
        ASSERT_TRUE(s.Create(w, h, 16));
        break;
    case Kind::S555:
        ASSERT_TRUE(s.Create(w, h, Depth16As555));
        break;
    case Kind::S24:
        ASSERT_TRUE(s.Create(w, h, 24));
        break;
    // The 32-bit surface is made at the ddraw level and attached, while the other kinds go through
    // DDSurface::Create.
    case Kind::S32: {
        ddraw::DDSURFACEDESC d;
        d.dwFlags = ddraw::DDSD_WIDTH | ddraw::DDSD_HEIGHT | ddraw::DDSD_PIXELFORMAT;
        d.dwWidth = ddraw::DWORD(w);
        d.dwHeight = ddraw::DWORD(h);
        d.ddpfPixelFormat = ddraw::Format32();
        std::shared_ptr<ddraw::Surface> frame;
        ASSERT_EQ(ddraw::Surface::Create(d, &frame), ddraw::DD_OK);
        ASSERT_TRUE(s.Attach(frame));
        break;
    }
    }
}

// Test colours as (r, g, b), with edge values of every channel.
struct Rgb {
    unsigned r, g, b;
};
// {7, 3, 7} lies below the first step of 5-6-5 and turns black, while {8, 4, 8} is the smallest
// colour with 1 in each 5-6-5 channel, giving 0x0821. In 5-5-5 its green is lost, since 4 >> 3 is
// 0.
const Rgb kColours[] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0}, {0, 255, 0},
                        {0, 0, 255}, {7, 3, 7},       {8, 4, 8},   {200, 100, 50}};
constexpr int kCount = sizeof(kColours) / sizeof(kColours[0]);

// The source pixel that stands for colour i.
uint32_t SourcePixel(Kind k, int i) {
    const Rgb c = kColours[i];
    switch (k) {
    case Kind::P8:
    case Kind::P8NoPalette:
        // Colour i uses index 10 + i, so the test must fill the palette from entry 10 on.
        return uint32_t(10 + i);
    case Kind::S565:
        return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
    case Kind::S555:
        return 0x8000 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
    case Kind::S24:
        return c.r << 16 | c.g << 8 | c.b;
    default:
        return 0x5A000000 | c.r << 16 | c.g << 8 | c.b; // the fourth byte is ignored
    }
}

// The colour the source holds for colour i, as a converter sees it.
Rgb SourceColour(Kind k, int i) {
    const Rgb c = kColours[i];
    switch (k) {
    case Kind::S565:
        // The dropped low bits come back as zeros and are not filled from the high ones, so white
        // read from 5-6-5 is (248, 252, 248).
        return {(c.r >> 3) << 3, (c.g >> 2) << 2, (c.b >> 3) << 3};
    case Kind::S555:
        return {(c.r >> 3) << 3, (c.g >> 3) << 3, (c.b >> 3) << 3};
    default:
        return c;
    }
}

constexpr uint32_t kUntouched = 0x00777777;

// What the destination pixel must be after the blit, or kUntouched.
uint32_t Expected(Kind src, Kind dst, int i) {
    // The order of the checks matters. Equal depths are settled first because a raw copy needs no
    // palette and no knowledge of the 16-bit layout: 5-6-5 bits go unchanged into a 5-5-5 surface,
    // and 32-bit pixels keep their fourth byte. Only real conversions reach the lines below.
    const int sd = DepthOf(src), dd = DepthOf(dst);
    // Shifting a 32-bit value by 32 is undefined in C++, so that depth gets its mask separately.
    const uint32_t mask = dd == 32 ? 0xFFFFFFFF : (1u << dd) - 1;
    if (sd == dd) return SourcePixel(src, i) & mask; // same depth: the bits as they are
    // Without a palette an index has no colour, so a conversion must leave the filled background.
    if (src == Kind::P8NoPalette) return kUntouched & mask;
    const Rgb c = SourceColour(src, i);
    if (dd == 24) return c.r << 16 | c.g << 8 | c.b;
    if (dst == Kind::S565) return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
    if (dst == Kind::S555) return 0x8000 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
    return kUntouched & mask; // into 8 bits from deeper, into 32 bits from shallower
}

TEST_F(Blit, EveryPairOfDepths) {
    const Kind kinds[] = {Kind::P8, Kind::P8NoPalette, Kind::S565, Kind::S555, Kind::S24, Kind::S32};
    for (Kind sk : kinds)
        for (Kind dk : kinds) {
            // A destination never gets a palette here, so this kind would only repeat the P8 case.
            if (dk == Kind::P8NoPalette) continue;
            SCOPED_TRACE(std::string(Name(sk)) + " -> " + Name(dk));
            DDSurface src, dst;
            Make(src, sk, kCount, 2);
            // The destination is 11 x 4 for an 8 x 2 block placed at (1, 1), which leaves a margin
            // on all four sides to check.
            Make(dst, dk, kCount + 3, 4);
            if (sk == Kind::P8) {
                win::PALETTEENTRY e[256] = {};
                for (int i = 0; i < kCount; ++i)
                    e[10 + i] = {uint8_t(kColours[i].r), uint8_t(kColours[i].g), uint8_t(kColours[i].b), 0};
                ASSERT_TRUE(src.SetPaletteEntries(e, FALSE));
            }
            for (int y = 0; y < 2; ++y)
                for (int i = 0; i < kCount; ++i)
                    SetPixel(src, i, y, SourcePixel(sk, i));
            const uint32_t mask = dst.Depth() == 32 ? 0xFFFFFFFF : (1u << dst.Depth()) - 1;
            ASSERT_TRUE(dst.Fill(kUntouched, nullptr));
            // The padding is marked after the fill, so that whatever the fill does there cannot
            // disturb the check after the blit.
            MarkPadding(dst, 0xEE);
            // Source size 0, 0 stands for the whole source, and destination size -1, -1 for the
            // same size as the source.
            dst.Blit(src, 1, 1, 0, 0, 0, 0, -1, -1, 0);
            for (int i = 0; i < kCount; ++i) {
                EXPECT_EQ(GetPixel(dst, 1 + i, 1), Expected(sk, dk, i)) << "colour " << i;
                EXPECT_EQ(GetPixel(dst, 1 + i, 2), Expected(sk, dk, i)) << "colour " << i;
            }
            // Nothing outside the destination rectangle, nor in the padding.
            EXPECT_EQ(GetPixel(dst, 0, 1), kUntouched & mask);
            // The block covers columns 1 to 8, so this is the first column to its right.
            EXPECT_EQ(GetPixel(dst, kCount + 1, 1), kUntouched & mask);
            EXPECT_EQ(GetPixel(dst, 1, 0), kUntouched & mask);
            EXPECT_EQ(GetPixel(dst, 1, 3), kUntouched & mask);
            EXPECT_TRUE(PaddingIntact(dst, 0xEE));
        }
}

// The source values run from 1 to 15 and never hit 0, which is what the rest of a newly created
// destination must still read.
TEST_F(Blit, WholeSourceToTheTopLeftCorner) {
    DDSurface src, dst;
    ASSERT_TRUE(src.Create(5, 3, 8));
    ASSERT_TRUE(dst.Create(9, 7, 8));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            SetPixel(src, x, y, uint32_t(1 + x + 5 * y));
    dst.Blit(src, 0, 0, 0, 0, 0, 0, -1, -1, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(GetPixel(dst, x, y), x < 5 && y < 3 ? uint32_t(1 + x + 5 * y) : 0u) << x << "," << y;
}

// A row surface whose pixels are their column numbers.
void Columns(DDSurface& s, int w, int h, int depth = 8) {
    ASSERT_TRUE(s.Create(w, h, depth));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(s, x, y, uint32_t(x));
}

TEST_F(Blit, BlitRectCutsBothRectanglesAtTheDestinationsEdges) {
    DDSurface src, dst;
    Columns(src, 100, 100);
    ASSERT_TRUE(dst.Create(80, 100, 8));
    // Ten columns are cut on the left and ten on the right, and the source rectangle must lose the
    // same ones: columns 10 to 89 are copied at their own size. Shrinking the whole source into
    // the 80 columns would give other values.
    dst.BlitRect(src, win::RECT{-10, 0, 90, 100}, win::RECT{0, 0, 100, 100});
    for (int x = 0; x < 80; ++x)
        EXPECT_EQ(GetPixel(dst, x, 50), uint32_t(x + 10)) << x;

    // Across depths the cut decides the corner that the block starts from.
    DDSurface src24, dst16;
    Columns(src24, 20, 4, 24);
    ASSERT_TRUE(dst16.Create(10, 4, 16));
    // Source column 3, row 1 lands at (0, 0): blue = 3 -> 5-6-5 blue 0.
    SetPixel(src24, 3, 1, 0x0000F8);
    // Cutting 3 columns and 1 row moves the source corner to (3, 1). Its blue 0xF8 becomes 0xF8 >>
    // 3 = 0x1F, whereas the plain column numbers below 8 would all turn into 0.
    dst16.BlitRect(src24, win::RECT{-3, -1, 7, 3}, win::RECT{0, 0, 10, 4});
    EXPECT_EQ(GetPixel(dst16, 0, 0), 0x001Fu);
}

// The source holds only 0 to 9, so a single copied pixel would show against the 99.
TEST_F(Blit, BlitRectWithNothingLeftCopiesNothing) {
    DDSurface src, dst;
    Columns(src, 10, 10);
    ASSERT_TRUE(dst.Create(8, 8, 8));
    ASSERT_TRUE(dst.Fill(99, nullptr));
    dst.BlitRect(src, win::RECT{8, 0, 18, 10}, win::RECT{0, 0, 10, 10});   // wholly right of the surface
    dst.BlitRect(src, win::RECT{-20, 0, -2, 10}, win::RECT{0, 0, 10, 10}); // wholly left
    dst.BlitRect(src, win::RECT{0, 0, 8, 8}, win::RECT{5, 0, 5, 8});       // an empty source
    for (uint32_t v : Pixels(dst))
        EXPECT_EQ(v, 99u);
}

// Two columns remain from x = 2 on, and the four source columns are scaled into them: destination
// column 0 of the block takes source 0, column 1 takes 1 * 4 / 2 = 2.
TEST_F(Blit, OffTheRightEdgeSameDepthSqueezesTheWholeSource) {
    DDSurface src, dst;
    Columns(src, 4, 1);
    ASSERT_TRUE(dst.Create(4, 1, 8));
    ASSERT_TRUE(dst.Fill(99, nullptr));
    dst.Blit(src, 2, 0);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{99, 99, 0, 2}));
}

// Unlike the copy at equal depth, a conversion does not scale. Source columns 0 and 1 land in the
// two columns that remain, and columns 2 and 3 fall away.
TEST_F(Blit, OffTheRightEdgeAcrossDepthsCopiesTheCommonBlock) {
    DDSurface src, dst;
    Columns(src, 4, 1, 24);
    ASSERT_TRUE(dst.Create(4, 1, 16));
    ASSERT_TRUE(dst.Fill(0x1234, nullptr));
    SetPixel(src, 0, 0, 0xFFFFFF);
    SetPixel(src, 1, 0, 0xF80000);
    dst.Blit(src, 2, 0);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0x1234, 0x1234, 0xFFFF, 0xF800}));
}

TEST_F(Blit, StretchIsNearestNeighbour) {
    DDSurface src, dst;
    Columns(src, 3, 2);
    ASSERT_TRUE(dst.Create(6, 4, 8));
    dst.Blit(src, 0, 0, 0, 0, 3, 2, 6, 4, 0);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2,
                                                  0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2}));
    DDSurface small;
    ASSERT_TRUE(small.Create(2, 1, 8));
    // Going from 6 columns to 2 picks columns 0 and 3, which hold 0 and 1; nothing is averaged.
    small.Blit(dst, 0, 0, 0, 0, 6, 4, 2, 1, 0);
    EXPECT_EQ(Pixels(small), (std::vector<uint32_t>{0, 1}));
}

// Reads each pixel as a character and ends every row with '/', so a failed comparison prints the
// picture itself.
std::string Rows(DDSurface& s) {
    std::string out;
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x)
            out += char(GetPixel(s, x, y));
        out += '/';
    }
    return out;
}

TEST_F(Blit, TurningEffects) {
    DDSurface src;
    ASSERT_TRUE(src.Create(3, 2, 8));
    const char* v = "abcdef";
    for (int i = 0; i < 6; ++i)
        SetPixel(src, i % 3, i / 3, uint32_t(v[i]));
    // Effect 1 is a quarter turn clockwise, 2 a half turn and 3 a quarter turn anticlockwise. The
    // quarter turns swap width and height, so their destinations are 2 x 3. With effect 1 the
    // first row "da" is the first source column read from the bottom up.
    struct Case {
        int effect, w, h;
        const char* rows;
    } cases[] = {
        {0, 3, 2, "abc/def/"}, {1, 2, 3, "da/eb/fc/"}, {2, 3, 2, "fed/cba/"}, {3, 2, 3, "cf/be/ad/"}};
    for (const Case& c : cases) {
        DDSurface dst;
        ASSERT_TRUE(dst.Create(c.w, c.h, 8));
        dst.Blit(src, 0, 0, 0, 0, 0, 0, c.w, c.h, c.effect);
        EXPECT_EQ(Rows(dst), c.rows) << "effect " << c.effect;
    }
    // Across depths the effect is not applied (and nothing is turned).
    DDSurface deep;
    ASSERT_TRUE(deep.Create(2, 3, 24));
    GreyPalette(src);
    deep.Blit(src, 0, 0, 0, 0, 0, 0, 2, 3, 1);
    // Had the turn been applied, the corner would hold 'd', 0x64.
    EXPECT_EQ(GetPixel(deep, 0, 0), 0x616161u); // 'a' as grey, unturned
}

TEST_F(Blit, SourceColourKey) {
    DDSurface src, dst;
    Columns(src, 4, 1);
    ASSERT_TRUE(dst.Create(4, 1, 8));
    ASSERT_TRUE(dst.Fill(9, nullptr));
    src.SetColorKey(2);
    dst.Blit(src, 0, 0);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0, 1, 9, 3}));

    // Corner-keyed 24-bit pictures leave their corners out.
    DDSurface pic, back;
    ASSERT_TRUE(pic.Create(3, 3, 24));
    ASSERT_TRUE(back.Create(3, 3, 24));
    ASSERT_TRUE(pic.Fill(0x445566, nullptr));
    ASSERT_TRUE(back.Fill(0x000099, nullptr));
    // The picture has one colour throughout, so a key that matched this colour everywhere would
    // drop the centre too. The checks ask for a missing corner and a copied centre.
    ASSERT_TRUE(pic.SetCornerKey());
    back.Blit(pic, 0, 0);
    EXPECT_EQ(GetPixel(back, 0, 0), 0x000099u);
    EXPECT_EQ(GetPixel(back, 1, 1), 0x445566u);
}

TEST_F(Blit, LostSurfacesAreRestoredFirst) {
    DDSurface src, dst;
    Columns(src, 4, 1);
    ASSERT_TRUE(dst.Create(4, 1, 8));
    src.DirectDrawSurface()->MarkLost();
    dst.DirectDrawSurface()->MarkLost();
    dst.Blit(src, 0, 0);
    // The copy succeeds without a Restore call in the test, and the source pixels written before
    // the loss are still there.
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0, 1, 2, 3}));

    // A destination that cannot be restored takes nothing.
    DDSurface other;
    ASSERT_TRUE(other.Create(4, 1, 8));
    ASSERT_TRUE(other.Fill(7, nullptr));
    other.DirectDrawSurface()->MarkLost();
    other.DirectDrawSurface()->SetRestoreResult(ddraw::DDERR_WRONGMODE);
    other.Blit(src, 0, 0);
    EXPECT_EQ(other.DirectDrawSurface()->IsLost(), ddraw::DDERR_SURFACELOST);
    // Restoring has to work again before the pixels can be compared; they must still be the 7 from
    // before the loss.
    other.DirectDrawSurface()->SetRestoreResult(ddraw::DD_OK);
    ASSERT_EQ(other.DirectDrawSurface()->Restore(), ddraw::DD_OK);
    EXPECT_EQ(Pixels(other), (std::vector<uint32_t>(4, 7)));
}

TEST_F(Blit, BlitToAndSameSurfaceOverlap) {
    DDSurface s;
    Columns(s, 6, 1);
    // BlitTo takes the destination as its argument and reads from the object it is called on.
    // Columns 0 to 3 move to 2 to 5 of the same row; a plain forward copy in place would read
    // pixels it had just written and end in 0, 1, 0, 1, 0, 1.
    s.BlitTo(s, 2, 0, 0, 0, 4, 1, -1, -1, 0);
    EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{0, 1, 0, 1, 2, 3}));
}

// A surface that was never created is tried as source and as destination; both calls must return
// without effect.
TEST_F(Blit, SurfacesWithoutMemoryAreLeftAlone) {
    DDSurface empty, dst;
    ASSERT_TRUE(dst.Create(2, 2, 8));
    ASSERT_TRUE(dst.Fill(4, nullptr));
    dst.Blit(empty, 0, 0);
    empty.Blit(dst, 0, 0);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>(4, 4)));
}

} // namespace

namespace {

// A surface drawn with an offset, as the display is in windowed state.
class OffsetSurface : public DDSurface {
  public:
    // Writes the inherited offsets directly, so no window or display is needed.
    void SetOffset(int x, int y) {
        offsetX_ = x;
        offsetY_ = y;
    }
};

TEST_F(Blit, OffsetsMoveBothRectangles) {
    OffsetSurface src, dst;
    Columns(src, 6, 1);
    ASSERT_TRUE(dst.Create(6, 1, 8));
    ASSERT_TRUE(dst.Fill(9, nullptr));
    src.SetOffset(1, 0);
    dst.SetOffset(2, 0);
    // The source offset turns columns 0 to 2 into 1 to 3, and the destination offset moves the
    // block from column 0 to column 2.
    dst.Blit(src, 0, 0, 0, 0, 3, 1, -1, -1, 0);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{9, 9, 1, 2, 3, 9}));
    // Across depths too.
    OffsetSurface deep;
    ASSERT_TRUE(deep.Create(6, 1, 24));
    GreyPalette(src);
    deep.SetOffset(3, 0);
    // The source still has its offset of 1, so columns 1 and 2 are read and land at columns 3 and
    // 4.
    deep.Blit(src, 0, 0, 0, 0, 2, 1, -1, -1, 0);
    EXPECT_EQ(Pixels(deep), (std::vector<uint32_t>{0, 0, 0, 0x010101, 0x020202, 0}));
}

} // namespace
