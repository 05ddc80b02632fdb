// The palette helpers over the GDI palette stand-in: identity and static-colour palettes, palettes
// from bitmaps, colours, GPF and TQX pictures, brightening, clearing the system palette, and
// remapping a bitmap's pixels.
#include <gtest/gtest.h>

#include <array>

#include "../pictures_gpf/gpf_builder.h"
#include "pictures/DDSurface.h"
#include "pictures/GPFDib.h"
#include "pictures/GPFImage.h"
#include "pictures/PaletteHelpers.h"
#include "platform/win/gdi_palette.h"

namespace {

using win::PALETTEENTRY;
using win::RGBQUAD;

// Asks for all 256 entries, so a palette made from fewer colours must still be full size. EXPECT
// is used because a gtest ASSERT cannot stand in a function that returns a value.
std::array<PALETTEENTRY, 256> Entries(win::HPALETTE p) {
    std::array<PALETTEENTRY, 256> e{};
    EXPECT_EQ(win::GetPaletteEntries(p, 0, 256, e.data()), 256u);
    return e;
}

// RGBQUAD starts with blue, so colour i has blue i, green 255 - i and red i / 2: colour 10 is red
// 5, green 245, blue 10. No two colours are equal, which lets the tests tell every index apart.
std::array<RGBQUAD, 256> Ramp() {
    std::array<RGBQUAD, 256> c{};
    for (int i = 0; i < 256; ++i)
        c[size_t(i)] = RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    return c;
}

// The system palette and its static-colour mode are shared by the whole process. Resetting them on
// both sides keeps a test that realises a palette, or switches to SYSPAL_NOSTATIC, from changing
// the next one.
class PaletteHelpers : public ::testing::Test {
  protected:
    void SetUp() override { win::ResetScreenPalette(); }
    void TearDown() override { win::ResetScreenPalette(); }
};

TEST_F(PaletteHelpers, IdentityPaletteKeepsTheStaticColoursInPlaceAndFlagsTheRest) {
    std::array<RGBQUAD, 256> colors = Ramp();
    colors[100] = RGBQUAD{255, 255, 255, 0}; // the top static colour
    colors[101] = RGBQUAD{0, 0, 128, 0};     // a lower static colour: not reserved
    PALETTEENTRY system[256];
    win::GetSystemPaletteEntries(0, 256, system);
    // With TRUE the static colours and the entry flags are also written back into the caller's
    // array; the FALSE call further down leaves the array as it was.
    win::HPALETTE p = MakeIdentityPalette(colors.data(), 256, TRUE);
    ASSERT_NE(p, nullptr);
    const auto e = Entries(p);
    // Samples from both static blocks, 0 to 9 and 246 to 255. The ramp's own colours there give
    // way to the system's.
    for (int i : {0, 7, 9, 246, 255}) {
        EXPECT_EQ(e[size_t(i)], (PALETTEENTRY{system[i].peRed, system[i].peGreen, system[i].peBlue, 0})) << i;
        EXPECT_EQ(colors[size_t(i)].rgbRed, system[i].peRed) << i; // written back
    }
    // Entries 10 and 245 are the first and last that keep the bitmap's colours: 245 gives red 122,
    // green 10, blue 245.
    EXPECT_EQ(e[10], (PALETTEENTRY{5, 245, 10, win::PC_NOCOLLAPSE}));
    EXPECT_EQ(e[245], (PALETTEENTRY{122, 10, 245, win::PC_NOCOLLAPSE}));
    EXPECT_EQ(e[100].peFlags, win::PC_RESERVED);
    EXPECT_EQ(e[101].peFlags, win::PC_NOCOLLAPSE);
    EXPECT_EQ(colors[10].rgbReserved, win::PC_NOCOLLAPSE);
    win::DeleteObject(p);

    // Without the reserved static colours the ramp starts at entry 1. Entry 0 would have been pure
    // green (0, 255, 0) but becomes black. The mode stays set until TearDown.
    win::SetSystemPaletteUse(win::SYSPAL_NOSTATIC);
    colors = Ramp();
    p = MakeIdentityPalette(colors.data(), 200, FALSE);
    const auto n = Entries(p);
    EXPECT_EQ(n[0], (PALETTEENTRY{0, 0, 0, 0})); // forced to black
    EXPECT_EQ(n[1], (PALETTEENTRY{0, 254, 1, win::PC_NOCOLLAPSE}));
    EXPECT_EQ(n[199], (PALETTEENTRY{99, 56, 199, win::PC_NOCOLLAPSE}));
    EXPECT_EQ(n[200], (PALETTEENTRY{})); // past the colours given
    EXPECT_EQ(colors[1].rgbReserved, 0); // no write back
    win::DeleteObject(p);
}

TEST_F(PaletteHelpers, AWindowIdentityPaletteIsTheRealisedSystemPalette) {
    std::array<RGBQUAD, 256> colors = Ramp();
    win::HPALETTE p = MakeWindowIdentityPalette(nullptr, colors.data(), 256);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(win::GetPaletteEntryCount(p), 256u);
    PALETTEENTRY system[256];
    win::GetSystemPaletteEntries(0, 256, system);
    const auto e = Entries(p);
    for (int i = 0; i < 256; ++i) {
        // The ten first and ten last entries are static, leaving 236 for the bitmap's colours.
        const bool isStatic = i < 10 || i >= 246;
        EXPECT_EQ(e[size_t(i)].peFlags, isStatic ? 0 : win::PC_RESERVED) << i;
        EXPECT_EQ(e[size_t(i)].peRed, system[i].peRed) << i;
        if (!isStatic) {
            // Each colour took its own place: the palette shows the bitmap's indices unchanged.
            EXPECT_EQ(system[i].peRed, colors[size_t(i)].rgbRed) << i;
            EXPECT_EQ(system[i].peBlue, colors[size_t(i)].rgbBlue) << i;
        }
    }
    // The mode has to be back at SYSPAL_STATIC after the call, as it is shared with everything
    // else that uses the system palette.
    EXPECT_EQ(win::GetSystemPaletteUse(), win::SYSPAL_STATIC);
    win::DeleteObject(p);
}

TEST_F(PaletteHelpers, PalettesFromBitmapsColoursGpfAndTqxPictures) {
    // A 1-bit bitmap with two colours: the rest of the palette is black.
    std::vector<uint8_t> dib(40 + 8);
    le::Put32(dib.data(), 40);
    le::Put32(dib.data() + 4, 8);
    le::Put32(dib.data() + 8, 1);
    le::Put16(dib.data() + 14, 1);
    // The table stores blue, green, red and a spare byte, so 1, 2, 3 reads back below as red 3,
    // green 2, blue 1. The colour count in the header is still 0, which means the 2 colours a
    // 1-bit bitmap can have.
    dib[40] = 1, dib[41] = 2, dib[42] = 3, dib[44] = 4, dib[45] = 5, dib[46] = 6;
    win::HPALETTE p = MakePaletteFromDIB(dib);
    ASSERT_NE(p, nullptr);
    auto e = Entries(p);
    EXPECT_EQ(e[0], (PALETTEENTRY{3, 2, 1, 0}));
    EXPECT_EQ(e[1], (PALETTEENTRY{6, 5, 4, 0}));
    EXPECT_EQ(e[2], (PALETTEENTRY{}));
    win::DeleteObject(p);
    le::Put32(dib.data() + 32, 3); // more colours used than 1 bit holds
    EXPECT_EQ(MakePaletteFromDIB(dib), nullptr);
    dib.resize(44); // colour table cut
    // The count goes back to 0 so that this refusal comes from the table alone: 44 bytes hold the
    // header and one of the two colours.
    le::Put32(dib.data() + 32, 0);
    EXPECT_EQ(MakePaletteFromDIB(dib), nullptr);

    const std::array<RGBQUAD, 256> ramp = Ramp();
    p = MakePaletteFromColors(ramp.data());
    std::array<RGBQUAD, 256> back{};
    ASSERT_TRUE(GetPaletteColors(back.data(), p));
    EXPECT_EQ(back[77].rgbBlue, 77);
    EXPECT_EQ(back[77].rgbGreen, 178);
    EXPECT_EQ(back[77].rgbRed, 38);
    win::DeleteObject(p);
    // The handle still has its old value but no palette behind it, so the call must fail and not
    // return stale colours.
    EXPECT_FALSE(GetPaletteColors(back.data(), p)); // deleted

    std::vector<uint8_t> rgb(9);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(10 * (i + 1));
    GPFImage image;
    // The nine bytes 10 to 90 make three colours in red, green, blue order. Colour 2 is 70, 80,
    // 90, and entries from 3 on stay black.
    ASSERT_TRUE(image.LoadMemory(*gpf::EncodePicture(std::vector<uint8_t>(4, 1), 4, 1, rgb, 2)));
    p = MakePaletteFromGPF(image);
    e = Entries(p);
    EXPECT_EQ(e[2], (PALETTEENTRY{70, 80, 90, 0}));
    EXPECT_EQ(e[3], (PALETTEENTRY{}));
    win::DeleteObject(p);
    const auto frames = gpftest::FramesBytes({{1, 2, 3, 4}}, 2, 2, 2, 2);
    p = MakePaletteFromGPFFrames(frames);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Entries(p)[1], (PALETTEENTRY{1, 254, 7, 0}));
    win::DeleteObject(p);
    EXPECT_EQ(MakePaletteFromGPFFrames(std::span<const uint8_t>(frames).first(18)), nullptr);

    DDSurface surface;
    ASSERT_TRUE(surface.Create(4, 4, 8));
    ASSERT_TRUE(SetPaletteFromGPF(surface, image, FALSE));
    PALETTEENTRY surfaceEntries[256];
    ASSERT_TRUE(surface.GetPaletteEntries(surfaceEntries));
    // Colour 1 of the picture is 40, 50, 60; entry 200 lies past its three colours.
    EXPECT_EQ(surfaceEntries[1].peGreen, 50);
    EXPECT_EQ(surfaceEntries[200].peRed, 0);

    std::array<uint8_t, 768> tqx{};
    // The 768 bytes are 256 colours of three bytes in red, green, blue order, so colour 255 fills
    // the last three, 765 to 767.
    tqx[3 * 255] = 1, tqx[3 * 255 + 1] = 2, tqx[3 * 255 + 2] = 3;
    p = MakePaletteFromTQXHeader(tqx);
    EXPECT_EQ(Entries(p)[255], (PALETTEENTRY{1, 2, 3, 0}));
    win::DeleteObject(p);
}

TEST_F(PaletteHelpers, BrightenedPaletteAddsTheAmountsHeldTo255AndDeletesTheOld) {
    const std::array<RGBQUAD, 256> ramp = Ramp();
    win::HPALETTE old = MakePaletteFromColors(ramp.data());
    // The call takes over the old palette and deletes it, so a caller must drop that handle and go
    // on with the returned one.
    win::HPALETTE brighter = MakeBrightenedPalette(old, 10, 100, -20);
    ASSERT_NE(brighter, nullptr);
    const auto e = Entries(brighter);
    EXPECT_EQ(e[0], (PALETTEENTRY{10, 255, 0, 0})); // green held to 255, blue to 0
    // Colour 200 is 100, 55, 200 in the ramp; adding 10, 100 and -20 gives 110, 155, 180, with
    // nothing to hold back.
    EXPECT_EQ(e[200], (PALETTEENTRY{110, 155, 180, 0}));
    EXPECT_EQ(e[255], (PALETTEENTRY{137, 100, 235, 0}));
    EXPECT_EQ(win::DeleteObject(old), FALSE); // already gone
    // A source that cannot be read gives no new palette.
    EXPECT_EQ(MakeBrightenedPalette(old, 1, 1, 1), nullptr);
    win::DeleteObject(brighter);
}

TEST_F(PaletteHelpers, ClearingTheSystemPaletteLeavesOnlyTheStaticColours) {
    std::array<RGBQUAD, 256> colors = Ramp();
    // Realising the ramp first puts its colours into entries 10 to 245, so that there is something
    // to clear.
    win::HPALETTE p = MakeWindowIdentityPalette(nullptr, colors.data(), 256);
    win::DeleteObject(p);
    PALETTEENTRY before[256];
    win::GetSystemPaletteEntries(0, 256, before);
    ClearSystemPalette();
    PALETTEENTRY after[256];
    win::GetSystemPaletteEntries(0, 256, after);
    for (int i = 0; i < 256; ++i) {
        if (i < 10 || i >= 246)
            EXPECT_EQ(after[i], before[i]) << i;
        else
            EXPECT_EQ(after[i], (PALETTEENTRY{})) << i;
    }
}

TEST_F(PaletteHelpers, RemapRewritesEveryPixelOfEveryRowAndFlipsFirst) {
    // 3 x 2 bitmap (rows padded to 4 bytes): colours 0 red, 1 green, 2 blue, the rest unset.
    std::vector<uint8_t> dib = gpf::MakeDib(3, 2);
    auto d = gpf::CheckDib(dib);
    // Offsets within a four-byte colour: 2 is red, 1 green, 0 blue. The value 250 has no exact
    // match in the target, so the remap has to search for the nearest colour.
    d->colors[0 * 4 + 2] = 250;
    d->colors[1 * 4 + 1] = 250;
    d->colors[2 * 4 + 0] = 250;
    le::Put32(dib.data() + 32, 3);
    // Three colours used: the table is 12 bytes long, the rows follow it.
    dib.erase(dib.begin() + 40 + 12, dib.begin() + 40 + 1024);
    // Shortening the table moved the rows forward by 1012 bytes, so the row positions must be
    // worked out again.
    d = gpf::CheckDib(dib);
    ASSERT_TRUE(d);
    // Row 1 is the lower row of the picture and row 0 the upper. Both pointers stay good because
    // dib is not resized from here on.
    uint8_t* bottom = d->Row(1);
    uint8_t* top = d->Row(0);
    bottom[0] = 0, bottom[1] = 1, bottom[2] = 2, bottom[3] = 99; // the padding byte stays
    top[0] = 2, top[1] = 2, top[2] = 9;                          // 9 lies past the table
    std::array<PALETTEENTRY, 256> target{};
    target[5] = PALETTEENTRY{255, 0, 0, 0};
    target[6] = PALETTEENTRY{0, 255, 0, 0};
    target[7] = PALETTEENTRY{0, 0, 255, 0};
    for (int i = 8; i < 256; ++i)
        target[size_t(i)] = PALETTEENTRY{200, 200, 200, 0};
    // Entry 0 of the target is black: where the value past the table goes.
    win::HPALETTE p = win::CreatePalette(win::kPaletteVersion, target.data(), 256);

    // Copied before the first remap, which overwrites the pixels in place; the flip test needs the
    // original values.
    std::vector<uint8_t> flipped = dib;
    // With no separate rows given, the pixels behind the colour table in dib itself are changed.
    ASSERT_TRUE(RemapDIBToPalette(p, dib, nullptr, 0, FALSE));
    EXPECT_EQ((std::array{bottom[0], bottom[1], bottom[2], bottom[3]}),
              (std::array<uint8_t, 4>{5, 6, 7, 99}));
    // Both 2s are blue and become 7. The 9 has no colour in the table of three and ends at entry
    // 0.
    EXPECT_EQ((std::array{top[0], top[1], top[2]}), (std::array<uint8_t, 3>{7, 7, 0}));

    // Flip: the top row's values are now the bottom row's, then mapped.
    const auto f = gpf::CheckDib(flipped);
    ASSERT_TRUE(RemapDIBToPalette(p, flipped, nullptr, 0, TRUE));
    EXPECT_EQ((std::array{f->Row(1)[0], f->Row(1)[1], f->Row(1)[2]}), (std::array<uint8_t, 3>{7, 7, 0}));
    EXPECT_EQ((std::array{f->Row(0)[0], f->Row(0)[1], f->Row(0)[2]}), (std::array<uint8_t, 3>{5, 6, 7}));

    // The caller's own rows; too few bytes are refused untouched.
    std::vector<uint8_t> rows = {1, 1, 1, 42, 0, 0, 0, 42};
    // The span ends after the header and the three colours, 52 bytes, so the pixels can come from
    // nowhere but the caller's buffer. Two rows of 3 pixels, padded to 4, need 8 bytes.
    ASSERT_TRUE(
        RemapDIBToPalette(p, std::span<uint8_t>(dib).first(40 + 12), rows.data(), rows.size(), FALSE));
    // Colour 1 still maps to 6 and colour 0 to 5 although dib was remapped above: a remap changes
    // pixels and leaves the colour table alone.
    EXPECT_EQ(rows, (std::vector<uint8_t>{6, 6, 6, 42, 5, 5, 5, 42}));
    // Seven bytes, one short of the two padded rows. The length is checked before any pixel is
    // written, so the first row stays as it was too.
    std::vector<uint8_t> few = {1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(RemapDIBToPalette(p, std::span<uint8_t>(dib).first(40 + 12), few.data(), few.size(), FALSE));
    EXPECT_EQ(few, (std::vector<uint8_t>(7, 1)));
    win::DeleteObject(p);
    EXPECT_FALSE(RemapDIBToPalette(p, dib, nullptr, 0, FALSE));
}

TEST_F(PaletteHelpers, RealisingMapsColoursIntoTheSystemPaletteByTheirFlags) {
    std::array<PALETTEENTRY, 4> e = {{
        {192, 192, 192, 0},                  // a static colour: shared
        {192, 192, 192, win::PC_NOCOLLAPSE}, // the same colour, but its own entry
        {1, 2, 3, 0},                        // a new colour: the next free entry
        {7, 0, 0, win::PC_EXPLICIT},         // system index 7
    }};
    win::HPALETTE p = win::CreatePalette(win::kPaletteVersion, e.data(), win::UINT(e.size()));
    // Counts the entries that took a new place, here entries 1 and 2. The shared static colour and
    // the explicit index take none.
    EXPECT_EQ(win::RealizePalette(nullptr, p), 2u);
    EXPECT_EQ(win::MappedSystemIndex(p, 0), 7);
    // Index 10 is the first after the lower static block, and the next new colour follows at 11.
    EXPECT_EQ(win::MappedSystemIndex(p, 1), 10);
    EXPECT_EQ(win::MappedSystemIndex(p, 2), 11);
    EXPECT_EQ(win::MappedSystemIndex(p, 3), 7);
    // (1, 2, 3) differs from (2, 2, 2) by one step in red and in blue, closer than any other
    // entry.
    EXPECT_EQ(win::GetNearestPaletteIndex(p, win::RGB(2, 2, 2)), 2u);
    EXPECT_EQ(win::CreatePalette(0x200, e.data(), 4), nullptr);
    EXPECT_EQ(win::CreatePalette(win::kPaletteVersion, e.data(), 0), nullptr);
    win::DeleteObject(p);
}

} // namespace
