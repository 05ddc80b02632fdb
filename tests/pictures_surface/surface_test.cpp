/*
 * Exercises DDSurface itself: creation and reuse, locking and content stamps, palettes, clipped
 * drawing, rotation, mirroring, colour keys and attaching to an existing DirectDraw surface. Most
 * tests draw, then read the result back pixel by pixel or as a small text picture, and compare it
 * with a literal one. Rows are padded throughout the fixture tests, and several mark the padding
 * first to prove that drawing stays inside the row. Where a test reads pixels it has not written,
 * it counts on a new surface being zero. The SharedDirectDraw test changes process-wide state and
 * puts the create result back before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/DDSurface.h"
#include "pictures/StandardPalette.h"
#include "platform/ddraw/settings.h"
#include "surface_fixture.h"

namespace {

class Surface : public PaddedPitch {};

TEST_F(Surface, CreateReportsSizeDepthAndPaddedPitch) {
    DDSurface s;
    ASSERT_TRUE(s.Create(10, 3, 24));
    EXPECT_EQ(s.Width(), 10);
    EXPECT_EQ(s.Height(), 3);
    EXPECT_EQ(s.Depth(), 24);
    EXPECT_EQ(s.Pitch(), 48); // 30 bytes + 13, rounded up to 8
    EXPECT_EQ(s.RequestedWidth(), 10);
    EXPECT_EQ(s.OffsetX(), 0);
    EXPECT_EQ(s.ColorKey8(), -1);
}

TEST_F(Surface, CreateKeepRules) {
    struct Case {
        // The existing surface is kept when size and bit depth both match. The two 16-bit formats
        // count as the same depth, so a caller that asks for 5-5-5 may keep 5-6-5 and has to ask
        // Is555 which one it holds.
        int firstDepth, secondDepth;
        int w2, h2;
        bool kept;
    } cases[] = {
        {16, Depth16As555, 100, 50, true}, // a 5-6-5 surface stays for a 5-5-5 request
        {Depth16As555, 16, 100, 50, true},
        {8, 8, 100, 50, true},
        {24, 24, 100, 50, true},
        {8, 24, 100, 50, false},
        {24, 16, 100, 50, false},
        {8, 8, 101, 50, false},
        {8, 8, 100, 49, false},
    };
    for (const Case& c : cases) {
        DDSurface s;
        ASSERT_TRUE(s.Create(100, 50, c.firstDepth));
        const std::shared_ptr<ddraw::Surface> first = s.DirectDrawSurfacePtr(); // held, so no address reuse
        const bool first555 = s.Is555();
        ASSERT_TRUE(s.Create(c.w2, c.h2, c.secondDepth));
        EXPECT_EQ(s.DirectDrawSurface() == first.get(), c.kept) << c.firstDepth << " -> " << c.secondDepth;
        if (c.kept) {
            // A kept surface keeps its format too, whatever the second request said.
            EXPECT_EQ(s.Is555(), first555);
        }
        EXPECT_EQ(s.Width(), c.w2);
        EXPECT_EQ(s.Depth(), c.secondDepth == Depth16As555 ? 16 : c.secondDepth);
    }
}

TEST_F(Surface, CreateFailures) {
    DDSurface s;
    // Each failed call must leave the object without a surface, which the null check after them
    // confirms.
    EXPECT_FALSE(s.Create(0, 10, 8));
    EXPECT_FALSE(s.Create(10, -1, 8));
    EXPECT_FALSE(s.Create(10, 10, 32)); // only pictures of other components are 32-bit
    EXPECT_FALSE(s.Create(10, 10, 15));
    EXPECT_FALSE(s.Create(100000, 100000, 24));
    EXPECT_EQ(s.DirectDrawSurface(), nullptr);
    // Drawing on a surface without memory does nothing and says so.
    EXPECT_FALSE(s.Fill(1, nullptr));
    EXPECT_FALSE(s.HLine(0, 0, 5, 1));
    EXPECT_FALSE(s.VLine(0, 0, 5, 1));
    EXPECT_FALSE(s.FrameRect(0, 0, 5, 5, 1));
    EXPECT_FALSE(s.ReplaceColor(0, 1, nullptr));
    EXPECT_EQ(s.Lock(), nullptr);
}

TEST_F(Surface, PalettesSurviveRecreation) {
    DDSurface s;
    ASSERT_TRUE(s.Create(4, 4, 8));
    ASSERT_TRUE(s.SetStandardPalette());
    // The new size forces a new DirectDraw surface, so the palette has to be carried over to it.
    ASSERT_TRUE(s.Create(8, 8, 8));
    win::PALETTEENTRY e[256];
    ASSERT_TRUE(s.GetPaletteEntries(e));
    EXPECT_EQ(e[249], (win::PALETTEENTRY{252, 0, 0, 2}));
}

TEST_F(Surface, LocksDoNotNest) {
    DDSurface s;
    ASSERT_TRUE(s.Create(4, 4, 8));
    uint8_t* a = s.Lock();
    ASSERT_NE(a, nullptr);
    // A second Lock returns the same pointer and is not counted, so the single Unlock below
    // releases the surface. Code that locks around a call which also locks and unlocks would lose
    // its own lock.
    EXPECT_EQ(s.Lock(), a);
    s.Unlock();
    EXPECT_EQ(s.LockedPixels(), nullptr);
    EXPECT_FALSE(s.DirectDrawSurface()->IsLocked());
    // Drawing with the caller's lock leaves that lock in place.
    a = s.Lock();
    EXPECT_TRUE(s.HLine(0, 0, 2, 9));
    // HLine sees that the surface is already locked and so does not unlock it on the way out; the
    // caller's pointer stays valid.
    EXPECT_EQ(s.LockedPixels(), a);
    s.Unlock();
}

// A lock for reading keeps the pixels' stamp; writing while it is held (a Lock, a line drawn)
// gives them a new one.
TEST_F(Surface, ReadingKeepsTheStampAndWritingChangesIt) {
    DDSurface s;
    // Zero is the stamp of a surface with no settled content: none created yet, or locked for
    // writing.
    EXPECT_EQ(s.ContentStamp(), 0u);
    ASSERT_TRUE(s.Create(4, 4, 8));
    const uint64_t first = s.ContentStamp();
    ASSERT_NE(first, 0u);
    ASSERT_NE(s.LockForReading(), nullptr);
    EXPECT_EQ(s.ContentStamp(), first);
    s.Unlock();
    EXPECT_EQ(s.ContentStamp(), first);
    EXPECT_FALSE(s.DirectDrawSurface()->IsLocked());

    uint8_t* a = s.LockForReading();
    // Asking for a writing lock during a reading lock turns it into one: same pointer, but the
    // stamp is dropped until Unlock.
    EXPECT_EQ(s.Lock(), a);
    EXPECT_EQ(s.ContentStamp(), 0u);
    s.Unlock();
    const uint64_t second = s.ContentStamp();
    EXPECT_NE(second, first);

    ASSERT_NE(s.LockForReading(), nullptr);
    // HLine reports its write even though it runs under a lock taken only for reading.
    EXPECT_TRUE(s.HLine(0, 0, 2, 9));
    s.Unlock();
    EXPECT_NE(s.ContentStamp(), second);
    // GetPixel takes a writing lock itself, so it has to come after the stamp has been compared.
    EXPECT_EQ(GetPixel(s, 1, 0), 9u);
}

TEST_F(Surface, LockOfALostSurfaceFailsAndFillRestoresIt) {
    DDSurface s;
    ASSERT_TRUE(s.Create(4, 4, 8));
    // A lost surface refuses to be locked, and so line drawing fails with it. Fill is the
    // operation that restores the memory first, and it then overwrites the whole surface.
    s.DirectDrawSurface()->MarkLost();
    EXPECT_EQ(s.Lock(), nullptr);
    EXPECT_FALSE(s.HLine(0, 0, 2, 1));
    EXPECT_TRUE(s.Fill(7, nullptr));
    EXPECT_EQ(s.DirectDrawSurface()->IsLost(), ddraw::DD_OK);
    EXPECT_EQ(GetPixel(s, 3, 3), 7u);
}

TEST_F(Surface, SetPaletteEntriesMarksFlagsAndClears) {
    DDSurface s;
    ASSERT_TRUE(s.Create(3, 3, 8));
    ASSERT_TRUE(s.Fill(5, nullptr));
    win::PALETTEENTRY e[256] = {};
    e[1] = {10, 20, 30, 0};
    ASSERT_TRUE(s.SetPaletteEntries(e, FALSE));
    // The call writes the flag value 2 into the caller's own array, not just into the palette.
    for (const auto& p : e)
        EXPECT_EQ(p.peFlags, 2);
    EXPECT_EQ(GetPixel(s, 1, 1), 5u);
    // With TRUE the pixels are cleared to index 0 as well; with FALSE, above, the 5s stayed and
    // merely changed colour.
    ASSERT_TRUE(s.SetPaletteEntries(e, TRUE));
    EXPECT_EQ(Pixels(s), std::vector<uint32_t>(9, 0));
    win::PALETTEENTRY back[256];
    ASSERT_TRUE(s.GetPaletteEntries(back));
    EXPECT_EQ(back[1], (win::PALETTEENTRY{10, 20, 30, 2}));
    // The GDI copy follows the last change.
    GdiPalette* gdi = s.GetGdiPalette();
    ASSERT_NE(gdi, nullptr);
    // 0x300 is the version number GDI expects in a logical palette.
    EXPECT_EQ(gdi->Version(), 0x300);
    EXPECT_EQ(gdi->NumEntries(), 256);
    EXPECT_EQ(gdi->Entries()[1], (win::PALETTEENTRY{10, 20, 30, 2}));
}

TEST_F(Surface, PaletteOperationsOnDeeperSurfaces) {
    DDSurface s;
    ASSERT_TRUE(s.Create(3, 3, 24));
    win::PALETTEENTRY e[256] = {};
    // On deeper surfaces the setters succeed without doing anything, so callers need not check the
    // depth first. The getters are the ones that report the missing palette.
    EXPECT_TRUE(s.SetPaletteEntries(e, FALSE));
    EXPECT_FALSE(s.HasPalette());
    DDSurface bare8;
    ASSERT_TRUE(bare8.Create(3, 3, 8));
    EXPECT_TRUE(s.CopyPaletteFrom(bare8, FALSE));
    EXPECT_TRUE(s.SetStandardPalette());
    EXPECT_FALSE(s.HasPalette());
    EXPECT_FALSE(s.GetPaletteEntries(e));
    EXPECT_EQ(s.GetGdiPalette(), nullptr);
}

TEST_F(Surface, GdiPaletteOfASurfaceWithoutPaletteIsTheGreyRamp) {
    DDSurface s;
    ASSERT_TRUE(s.Create(3, 3, 8));
    // Entry i of the ramp is (i, i, i), with the same flag value that set palettes carry.
    GdiPalette* gdi = s.GetGdiPalette();
    ASSERT_NE(gdi, nullptr);
    EXPECT_EQ(gdi->Entries()[77], (win::PALETTEENTRY{77, 77, 77, 2}));
}

TEST_F(Surface, PaletteSources) {
    DDSurface s, other;
    ASSERT_TRUE(s.Create(2, 2, 8));
    ASSERT_TRUE(other.Create(2, 2, 8));
    win::RGBQUAD quads[256] = {};
    // RGBQUAD starts with blue, so the first and third values trade places, and the reserved 99 is
    // replaced by the flag value 2.
    quads[4] = {1, 2, 3, 99}; // blue, green, red, reserved
    ASSERT_TRUE(s.SetPaletteFromRGBQuads(quads, FALSE));
    win::PALETTEENTRY e[256];
    ASSERT_TRUE(s.GetPaletteEntries(e));
    EXPECT_EQ(e[4], (win::PALETTEENTRY{3, 2, 1, 2}));

    std::array<uint8_t, 768> tqx{};
    // These bytes run red, green, blue, three per entry; entry 9 starts at byte 27.
    tqx[3 * 9] = 40;
    tqx[3 * 9 + 1] = 50;
    tqx[3 * 9 + 2] = 60;
    ASSERT_TRUE(other.SetPaletteFromTQX(tqx, FALSE));
    ASSERT_TRUE(s.CopyPaletteFrom(other, FALSE));
    ASSERT_TRUE(s.GetPaletteEntries(e));
    EXPECT_EQ(e[9], (win::PALETTEENTRY{40, 50, 60, 2}));

    DDSurface bare;
    ASSERT_TRUE(bare.Create(2, 2, 8));
    // Copying replaces the colours set before, even when the source has none of its own to give.
    ASSERT_TRUE(s.CopyPaletteFrom(bare, FALSE)); // no palette there: the grey ramp
    ASSERT_TRUE(s.GetPaletteEntries(e));
    EXPECT_EQ(e[9], (win::PALETTEENTRY{9, 9, 9, 2}));
}

// Clipping of every drawing operation against a 6 x 4 surface.
TEST_F(Surface, FillClipsTheCallersRectangleInPlace) {
    DDSurface s;
    ASSERT_TRUE(s.Create(6, 4, 8));
    MarkPadding(s, 0xAB);
    win::RECT r{-10, -10, 16, 14};
    ASSERT_TRUE(s.Fill(3, &r));
    // Fill hands the clipped rectangle back through its pointer, so a caller must not reuse it as
    // if it were the original.
    EXPECT_EQ(r, (win::RECT{0, 0, 6, 4}));
    EXPECT_EQ(Pixels(s), std::vector<uint32_t>(24, 3));
    EXPECT_TRUE(PaddingIntact(s, 0xAB));

    struct Case {
        // A rectangle that misses the surface is still a success. It comes back with zero area,
        // its edges moved to the nearest border, and an inverted one has its right and bottom
        // raised to its left and top.
        win::RECT in, clipped;
        int filled;
    } cases[] = {
        {{2, 1, 4, 3}, {2, 1, 4, 3}, 4},     {{-3, 2, 2, 9}, {0, 2, 2, 4}, 4},
        {{5, -1, 99, 1}, {5, 0, 6, 1}, 1},   {{7, 0, 9, 4}, {6, 0, 6, 4}, 0}, // right of the surface
        {{-9, -9, -2, -1}, {0, 0, 0, 0}, 0},                                  // above and left
        {{3, 3, 1, 1}, {3, 3, 3, 3}, 0},                                      // inverted
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s.Fill(0, nullptr));
        // The copy is needed because Fill changes the rectangle, while the message below prints
        // the original.
        win::RECT r2 = c.in;
        EXPECT_TRUE(s.Fill(1, &r2));
        EXPECT_EQ(r2, c.clipped) << c.in.left << "," << c.in.top;
        int n = 0;
        for (uint32_t v : Pixels(s))
            n += v == 1;
        EXPECT_EQ(n, c.filled) << c.in.left << "," << c.in.top;
    }
    EXPECT_TRUE(PaddingIntact(s, 0xAB));
}

// Shows any value other than 0 as '#', so it tells drawn from undrawn but not one colour from
// another.
std::string Picture(DDSurface& s) {
    std::string out;
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x)
            out += GetPixel(s, x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

TEST_F(Surface, LineClipping) {
    struct Case {
        // Clipping shortens the line instead of moving it: x = -5 with length 10 covers -5 to 4
        // and leaves five pixels, 0 to 4. Lines that lie outside or have a negative length draw
        // nothing and still return true.
        bool vertical;
        int x, y, length;
        const char* picture;
    } cases[] = {
        {false, -5, 1, 10, "......\n#####.\n......\n......\n"},
        {false, 3, 0, 10, "...###\n......\n......\n......\n"},
        {false, 0, 4, 6, "......\n......\n......\n......\n"},
        {false, 0, -1, 6, "......\n......\n......\n......\n"},
        {false, 6, 2, 3, "......\n......\n......\n......\n"},
        {false, -20, 2, 5, "......\n......\n......\n......\n"},
        {false, 1, 3, -4, "......\n......\n......\n......\n"},
        {true, 0, -2, 3, "#.....\n......\n......\n......\n"},
        {true, 5, 2, 10, "......\n......\n.....#\n.....#\n"},
        {true, 6, 0, 4, "......\n......\n......\n......\n"},
        {true, -1, 0, 4, "......\n......\n......\n......\n"},
    };
    for (const Case& c : cases) {
        DDSurface s;
        ASSERT_TRUE(s.Create(6, 4, 8));
        MarkPadding(s, 0);
        const bool ok = c.vertical ? s.VLine(c.x, c.y, c.length, 1) : s.HLine(c.x, c.y, c.length, 1);
        EXPECT_TRUE(ok);
        EXPECT_EQ(Picture(s), c.picture)
            << (c.vertical ? "V" : "H") << " " << c.x << "," << c.y << "," << c.length;
        EXPECT_TRUE(PaddingIntact(s, 0));
    }
}

TEST_F(Surface, LinesWriteEveryByteOfDeeperPixels) {
    for (int depth : {16, 24}) {
        DDSurface s;
        ASSERT_TRUE(s.Create(5, 5, depth));
        MarkPadding(s, 0x5C);
        EXPECT_TRUE(s.HLine(-1, 2, 3, 0xA1B2C3));
        EXPECT_TRUE(s.VLine(4, 3, 9, 0xA1B2C3));
        // A pixel takes the low bytes of the value, so at 16 bits the 0xA1 is dropped.
        const uint32_t v = depth == 16 ? 0xB2C3 : 0xA1B2C3;
        EXPECT_EQ(GetPixel(s, 0, 2), v);
        EXPECT_EQ(GetPixel(s, 1, 2), v);
        // The line starts at x = -1 with length 3, so it ends at x = 1 and this pixel must stay
        // empty.
        EXPECT_EQ(GetPixel(s, 2, 2), 0u);
        EXPECT_EQ(GetPixel(s, 4, 3), v);
        EXPECT_EQ(GetPixel(s, 4, 4), v);
        EXPECT_EQ(GetPixel(s, 4, 2), 0u);
        EXPECT_TRUE(PaddingIntact(s, 0x5C));
    }
}

TEST_F(Surface, FrameRect) {
    struct Case {
        // Right and bottom are part of the frame, unlike in Fill: (0, 0, 3, 2) is 4 wide and 3
        // high, and equal corners give one pixel. A side that lies outside is left out, not drawn
        // along the border.
        int l, t, r, b;
        const char* picture;
    } cases[] = {
        {0, 0, 3, 2, "####..\n#..#..\n####..\n......\n"},
        {2, 1, 6, 3, "......\n..####\n..#...\n..####\n"}, // right edge at x = width: that column left out
        {-1, -1, 2, 2, "..#...\n..#...\n###...\n......\n"},
        {1, 1, 1, 1, "......\n.#....\n......\n......\n"},
    };
    for (const Case& c : cases) {
        DDSurface s;
        ASSERT_TRUE(s.Create(6, 4, 8));
        EXPECT_TRUE(s.FrameRect(c.l, c.t, c.r, c.b, 1));
        EXPECT_EQ(Picture(s), c.picture) << c.l << "," << c.t << "," << c.r << "," << c.b;
    }
}

TEST_F(Surface, FrameRectTenByTen) {
    DDSurface s;
    ASSERT_TRUE(s.Create(12, 12, 8));
    ASSERT_TRUE(s.FrameRect(0, 0, 9, 9, 1));
    int n = 0;
    for (uint32_t v : Pixels(s))
        n += v == 1;
    // A 10 x 10 outline has 4 * 10 - 4 = 36 pixels, as the corners are shared between sides.
    EXPECT_EQ(n, 36);
    EXPECT_EQ(GetPixel(s, 9, 9), 1u);
    EXPECT_EQ(GetPixel(s, 10, 9), 0u);
    EXPECT_EQ(GetPixel(s, 5, 5), 0u);
}

TEST_F(Surface, ReplaceColorClipsItsRectangle) {
    struct Case {
        bool whole;
        win::RECT r;
        // Right and bottom are exclusive here. (0, 0, 2, 2) covers columns 0 and 1 in two rows,
        // and only column 0 holds the old value, which makes 2.
        int replaced;
    } cases[] = {
        {true, {}, 12},
        {false, {0, 0, 2, 2}, 2},
        {false, {-5, -5, 100, 100}, 12},
        {false, {4, 0, 10, 10}, 4},
        {false, {6, 0, 10, 10}, 0},
        {false, {-10, -10, -1, -1}, 0},
    };
    for (const Case& c : cases) {
        DDSurface s;
        ASSERT_TRUE(s.Create(6, 4, 24));
        MarkPadding(s, 0x11);
        // Columns 0, 2, 4 hold the old value; other columns a value that differs in the top byte only.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                SetPixel(s, x, y, x % 2 ? 0x113344 : 0x223344);
        // The rectangle is passed as const, so ReplaceColor clips without changing the caller's
        // copy, in contrast to Fill.
        EXPECT_TRUE(s.ReplaceColor(0x223344, 0x000001, c.whole ? nullptr : &c.r));
        int n = 0;
        for (uint32_t v : Pixels(s))
            n += v == 1;
        EXPECT_EQ(n, c.replaced) << c.r.left << "," << c.r.top << "," << c.r.right;
        EXPECT_TRUE(PaddingIntact(s, 0x11));
    }
}

TEST_F(Surface, ReplaceColorComparesOnlyThePixelsBytes) {
    DDSurface s;
    ASSERT_TRUE(s.Create(2, 1, 16));
    SetPixel(s, 0, 0, 0x1234);
    SetPixel(s, 1, 0, 0x1235);
    // Only the low 16 bits of the old value count at this depth, so 0xFF1234 finds 0x1234.
    EXPECT_TRUE(s.ReplaceColorInRect(0xFF1234, 0x7777, 0, 0, 2, 1));
    EXPECT_EQ(GetPixel(s, 0, 0), 0x7777u);
    EXPECT_EQ(GetPixel(s, 1, 0), 0x1235u);
}

// 3 x 2: rows a b c / d e f.
void Abcdef(DDSurface& s) {
    ASSERT_TRUE(s.Create(3, 2, 8));
    const char* v = "abcdef";
    // Letters serve as pixel values, so that Rows can turn a surface back into readable text.
    for (int i = 0; i < 6; ++i)
        SetPixel(s, i % 3, i / 3, uint32_t(v[i]));
}

std::string Rows(DDSurface& s) {
    std::string out;
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x)
            out += char(GetPixel(s, x, y));
        out += '/';
    }
    return out;
}

TEST_F(Surface, RotateQuarterTurns) {
    DDSurface src, dst;
    Abcdef(src);
    // A quarter turn exchanges width and height, and the destination must already have that shape.
    ASSERT_TRUE(dst.Create(2, 3, 8));
    EXPECT_TRUE(src.Rotate(dst, 1));
    // Direction 1 is clockwise: the left column a, d, read from the bottom up, becomes the first
    // row. Direction 3 below turns the other way.
    EXPECT_EQ(Rows(dst), "da/eb/fc/");
    EXPECT_TRUE(src.Rotate(dst, 3));
    EXPECT_EQ(Rows(dst), "cf/be/ad/");
}

TEST_F(Surface, RotateRefusesWrongShapesDepthsAndDirections) {
    DDSurface src;
    Abcdef(src);
    struct Case {
        int w, h, depth, direction;
    } cases[] = {{3, 2, 8, 1}, {2, 3, 8, 2}, {2, 3, 8, 0}, {2, 3, 24, 1}, {2, 2, 8, 3}};
    for (const Case& c : cases) {
        DDSurface dst;
        ASSERT_TRUE(dst.Create(c.w, c.h, c.depth));
        // The filler shows that a refused call leaves the destination untouched.
        ASSERT_TRUE(dst.Fill(0x7A, nullptr));
        EXPECT_FALSE(src.Rotate(dst, c.direction));
        for (uint32_t v : Pixels(dst))
            EXPECT_EQ(v, 0x7Au);
    }
}

TEST_F(Surface, RotateASquareOntoItself) {
    DDSurface s;
    ASSERT_TRUE(s.Create(2, 2, 8));
    SetPixel(s, 0, 0, 'a');
    SetPixel(s, 1, 0, 'b');
    SetPixel(s, 0, 1, 'c');
    SetPixel(s, 1, 1, 'd');
    // Source and destination share memory here. Written straight across, c would land on a before
    // a had been read, so the source pixels have to be saved first.
    EXPECT_TRUE(s.Rotate(s, 1));
    EXPECT_EQ(Rows(s), "ca/db/");
}

TEST_F(Surface, Mirror) {
    DDSurface src, dst;
    Abcdef(src);
    ASSERT_TRUE(dst.Create(3, 2, 8));
    // Direction 1 swaps left and right, direction 2 swaps top and bottom, and other values are
    // refused. Unlike Rotate, the destination keeps the source's width and height.
    EXPECT_TRUE(src.Mirror(dst, 1));
    EXPECT_EQ(Rows(dst), "cba/fed/");
    EXPECT_TRUE(src.Mirror(dst, 2));
    EXPECT_EQ(Rows(dst), "def/abc/");

    DDSurface other;
    ASSERT_TRUE(other.Create(3, 2, 24));
    ASSERT_TRUE(other.Fill(0x123456, nullptr));
    EXPECT_FALSE(src.Mirror(other, 2));
    for (uint32_t v : Pixels(other))
        EXPECT_EQ(v, 0x123456u);
    DDSurface small;
    ASSERT_TRUE(small.Create(2, 2, 8));
    EXPECT_FALSE(src.Mirror(small, 1));
    EXPECT_FALSE(src.Mirror(dst, 3));
}

TEST_F(Surface, MirrorKeepsDeeperPixelsWhole) {
    DDSurface src, dst;
    ASSERT_TRUE(src.Create(2, 1, 24));
    ASSERT_TRUE(dst.Create(2, 1, 24));
    SetPixel(src, 0, 0, 0x010203);
    SetPixel(src, 1, 0, 0x040506);
    EXPECT_TRUE(src.Mirror(dst, 1));
    // Reversing the row byte by byte would give 0x060504 here; the three bytes of a pixel must
    // move together.
    EXPECT_EQ(GetPixel(dst, 0, 0), 0x040506u);
    EXPECT_EQ(GetPixel(dst, 1, 0), 0x010203u);
}

TEST_F(Surface, CornerKey) {
    DDSurface s;
    ASSERT_TRUE(s.Create(5, 4, 24));
    // The key value is 1, so pixels that already hold it are changed first; otherwise they would
    // turn transparent along with the corners.
    ASSERT_TRUE(s.Fill(1, nullptr)); // value 1 everywhere becomes 0 first
    ASSERT_TRUE(s.SetCornerKey());
    EXPECT_EQ(s.ColorKey8(), 1);
    EXPECT_EQ(s.ColorKey16(), 1u);
    // Each corner gets three key pixels: the corner itself and its neighbours along the row and
    // along the column.
    EXPECT_EQ(Picture(s), "##.##\n#...#\n#...#\n##.##\n");
    DDSurface s8;
    ASSERT_TRUE(s8.Create(5, 4, 8));
    EXPECT_FALSE(s8.SetCornerKey());
}

TEST_F(Surface, CreateCompatibleTakesTheOthersFormat) {
    DDSurface a, b;
    ASSERT_TRUE(a.Create(30, 20, Depth16As555));
    // A size of -1 takes that side from the other surface. The format comes along as well, so b is
    // 5-5-5 without asking for it.
    ASSERT_TRUE(b.CreateCompatible(a, -1, -1));
    EXPECT_EQ(b.Width(), 30);
    EXPECT_EQ(b.Height(), 20);
    EXPECT_TRUE(b.Is555());
    ASSERT_TRUE(b.CreateCompatible(a, 7, -1));
    EXPECT_EQ(b.Width(), 7);
    EXPECT_EQ(b.Height(), 20);
    DDSurface empty;
    EXPECT_FALSE(b.CreateCompatible(empty, -1, -1));
}

TEST_F(Surface, AttachKeepsAReference) {
    ddraw::DDSURFACEDESC d;
    d.dwFlags = ddraw::DDSD_WIDTH | ddraw::DDSD_HEIGHT | ddraw::DDSD_PIXELFORMAT;
    d.dwWidth = 9;
    d.dwHeight = 4;
    d.ddpfPixelFormat = ddraw::Format32();
    std::shared_ptr<ddraw::Surface> frame;
    ASSERT_EQ(ddraw::Surface::Create(d, &frame), ddraw::DD_OK);
    DDSurface s;
    ASSERT_TRUE(s.Attach(frame));
    // Attach accepts the 32-bit depth that Create refuses.
    EXPECT_EQ(s.Depth(), 32);
    EXPECT_EQ(s.Width(), 9);
    EXPECT_EQ(s.Pitch(), frame->Pitch());
    // This drops the test's own reference, so the Lock below works only if s holds one.
    frame.reset();
    EXPECT_NE(s.Lock(), nullptr);
    s.Unlock();
    EXPECT_FALSE(s.Attach(nullptr));
}

TEST(SharedDirectDraw, FailingDirectDrawCreateFailsCreation) {
    // The shared object is created once and then reused, so it must be released for the next
    // Create to meet the failing result.
    ReleaseSharedDirectDraw();
    ddraw::SetDirectDrawCreateResult(ddraw::DDERR_GENERIC);
    DDSurface s;
    EXPECT_FALSE(s.Create(4, 4, 8));
    ddraw::SetDirectDrawCreateResult(ddraw::DD_OK);
    // A failure is not remembered: the same DDSurface works as soon as DirectDraw can be created.
    EXPECT_TRUE(s.Create(4, 4, 8));
    ASSERT_NE(SharedDirectDraw(), nullptr);
    EXPECT_EQ(SharedDirectDraw()->CooperativeLevel(), ddraw::DDSCL_NORMAL);
}

} // namespace

namespace {

class ExtremeCoordinates : public PaddedPitch {};

TEST_F(ExtremeCoordinates, ClipWithoutWrappingRound) {
    DDSurface s;
    ASSERT_TRUE(s.Create(6, 4, 8));
    EXPECT_TRUE(s.HLine(INT32_MIN, 1, INT32_MAX, 1));      // ends at x = -1
    EXPECT_TRUE(s.HLine(INT32_MIN + 10, 1, INT32_MAX, 1)); // ends at x = 9: the whole row
    // In 32 bits the end of this line would wrap round to -2, so the sum of start and length needs
    // a wider type or a test made before adding.
    EXPECT_TRUE(s.HLine(INT32_MAX, 2, INT32_MAX, 1));
    // The line ends just above row 0, so nothing of it is visible.
    EXPECT_TRUE(s.VLine(5, INT32_MIN + 1, INT32_MAX, 1));
    // All four sides lie off the surface, so no 2 may appear. The full width of this frame does
    // not fit in 32 bits either.
    EXPECT_TRUE(s.FrameRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 2));
    EXPECT_TRUE(s.ReplaceColorInRect(0, 3, INT32_MAX - 1, 0, INT32_MAX, 10));
    // The range from row 3 to the far end is cut down to the last row, whose zeros become 4. Row 2
    // keeps its zeros.
    EXPECT_TRUE(s.ReplaceColorInRect(0, 4, 0, 3, INT32_MAX, INT32_MAX));
    const std::vector<uint32_t> want{0, 0, 0, 0, 0, 0, //
                                     1, 1, 1, 1, 1, 1, //
                                     0, 0, 0, 0, 0, 0, //
                                     4, 4, 4, 4, 4, 4};
    EXPECT_EQ(Pixels(s), want);

    DDSurface src;
    ASSERT_TRUE(src.Create(4, 4, 8));
    ASSERT_TRUE(src.Fill(9, nullptr));
    // Each of these three copies has coordinates close to one end of the int range, where adding a
    // width or an offset could wrap back into view. The value 9 occurs only in the source, so
    // finding it in s would mean that pixels were copied.
    s.Blit(src, INT32_MAX - 1, 0, 0, 0, 4, 4, INT32_MAX, 4, 0);
    s.Blit(src, 0, 0, INT32_MAX, 0, INT32_MAX, 4, 4, 4, 0);
    s.BlitRect(src, win::RECT{INT32_MIN, 0, INT32_MIN + 2, 4}, win::RECT{0, 0, 4, 4});
    for (uint32_t v : Pixels(s))
        EXPECT_NE(v, 9u);
}

} // namespace
