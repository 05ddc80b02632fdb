#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "pictures/DDSurface.h"
#include "pictures/StandardPalette.h"
#include "surface_fixture.h"

namespace {

class FreeStatic : public PaddedPitch {
  protected:
    // A 16 x 16 picture whose pixel i is index i, with the given palette.
    void MakePicture(const win::PALETTEENTRY* palette) {
        ASSERT_TRUE(s_.Create(16, 16, 8));
        win::PALETTEENTRY e[256];
        std::copy(palette, palette + 256, e);
        ASSERT_TRUE(s_.SetPaletteEntries(e, FALSE));
        for (int i = 0; i < 256; ++i)
            SetPixel(s_, i % 16, i / 16, uint32_t(i));
        std::copy(palette, palette + 256, before_);
    }

    // Runs the fold and checks what must hold for every palette: the static places carry the standard
    // colours, and each old entry now shows a colour that is its own, a static colour it was close to,
    // or the colour of an entry it was joined with.
    void FoldAndCheck() {
        ASSERT_TRUE(s_.FreeStaticColors());
        ASSERT_TRUE(s_.GetPaletteEntries(after_));
        win::PALETTEENTRY std[256];
        GetStandardPaletteEntries(std);
        for (int i = 0; i < 256; ++i)
            if (IsStaticPaletteIndex(i)) {
                EXPECT_EQ(after_[i].peRed, std[i].peRed) << i;
                EXPECT_EQ(after_[i].peGreen, std[i].peGreen) << i;
                EXPECT_EQ(after_[i].peBlue, std[i].peBlue) << i;
            }
        for (int i = 0; i < 256; ++i) {
            number_[i] = int(GetPixel(s_, i % 16, i / 16));
            if (IsStaticPaletteIndex(number_[i])) {
                EXPECT_LT(ColorDistance(std[number_[i]], before_[i]), 100)
                    << "entry " << i << " moved to static place " << number_[i] << " it is not close to";
            }
        }
    }

    int Exact() const {
        int n = 0;
        for (int i = 0; i < 256; ++i)
            n += ColorDistance(after_[number_[i]], before_[i]) == 0;
        return n;
    }

    DDSurface s_;
    win::PALETTEENTRY before_[256]{};
    win::PALETTEENTRY after_[256]{};
    int number_[256]{};
};

// Colours far from every static colour and from one another.
win::PALETTEENTRY Distinct(int i) {
    return {uint8_t(20 + (i % 8) * 28), uint8_t(40 + ((i / 8) % 8) * 24), uint8_t(60 + (i / 64) * 40), 0};
}

TEST_F(FreeStatic, BlackSpareEntriesTieToPlaceZeroAndNothingMerges) {
    win::PALETTEENTRY p[256];
    for (int i = 0; i < 200; ++i)
        p[i] = Distinct(i);
    for (int i = 200; i < 256; ++i)
        p[i] = {0, 0, 0, 0};
    MakePicture(p);
    FoldAndCheck();
    for (int i = 200; i < 220; ++i)
        EXPECT_EQ(number_[i], 0) << i;
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(number_[i], 10 + i) << i;
    for (int i = 220; i < 256; ++i)
        EXPECT_EQ(number_[i], 210 + (i - 220)) << i;
    EXPECT_EQ(Exact(), 256); // every pixel keeps its colour
}

TEST_F(FreeStatic, TheStandardPaletteStaysAsItIs) {
    win::PALETTEENTRY p[256];
    GetStandardPaletteEntries(p);
    MakePicture(p);
    FoldAndCheck();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(number_[i], i) << i;
    EXPECT_EQ(Exact(), 256);
}

TEST_F(FreeStatic, AllDistinctColoursJoinTwentyAndFinish) {
    win::PALETTEENTRY p[256];
    for (int i = 0; i < 256; ++i)
        p[i] = Distinct(i);
    MakePicture(p);
    FoldAndCheck();
    std::set<int> used;
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(number_[i], 10) << i;
        EXPECT_LE(number_[i], 245) << i;
        used.insert(number_[i]);
    }
    EXPECT_EQ(used.size(), 236u);
    EXPECT_GE(Exact(), 236);
}

TEST_F(FreeStatic, AllEqualEntries) {
    win::PALETTEENTRY p[256];
    for (auto& e : p)
        e = {50, 90, 200, 0};
    MakePicture(p);
    FoldAndCheck();
    EXPECT_EQ(Exact(), 256);
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(number_[i], 10);
        EXPECT_LE(number_[i], 245);
    }
}

TEST_F(FreeStatic, AllEqualToAStaticColour) {
    win::PALETTEENTRY p[256];
    for (auto& e : p)
        e = {128, 0, 0, 0}; // static place 1
    MakePicture(p);
    FoldAndCheck();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(number_[i], 1);
    for (int i = 20; i < 256; ++i)
        EXPECT_EQ(number_[i], 10 + (i - 20)); // exactly fills 10-245
    EXPECT_EQ(Exact(), 256);
}

TEST_F(FreeStatic, FewTiesThenChainsOfNearColours) {
    // Ten entries tie to static colours; the rest form a ramp whose neighbours lie within the first
    // threshold, so joins come in chains, which must neither loop nor count a join twice.
    win::PALETTEENTRY p[256];
    for (int i = 0; i < 10; ++i)
        p[i] = {0, 0, 0, 0};
    for (int i = 10; i < 256; ++i)
        p[i] = {uint8_t(i), 100, 100, 0};
    MakePicture(p);
    FoldAndCheck();
    std::set<int> counted;
    for (int i = 0; i < 256; ++i)
        if (!IsStaticPaletteIndex(number_[i])) counted.insert(number_[i]);
    EXPECT_EQ(counted.size(), 236u); // 256 entries - 10 ties - 10 joins
    for (int n : counted) {
        EXPECT_GE(n, 10);
        EXPECT_LE(n, 245);
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(number_[i], 0);
    EXPECT_GE(Exact(), 236);
}

TEST_F(FreeStatic, RefusesSurfacesWithoutPaletteOrNot8Bit) {
    DDSurface bare, deep;
    ASSERT_TRUE(bare.Create(4, 4, 8));
    ASSERT_TRUE(bare.Fill(7, nullptr));
    EXPECT_FALSE(bare.FreeStaticColors());
    EXPECT_EQ(GetPixel(bare, 1, 1), 7u);
    ASSERT_TRUE(deep.Create(4, 4, 24));
    EXPECT_FALSE(deep.FreeStaticColors());
}

TEST_F(FreeStatic, RemapToPaletteKeepsTheLook) {
    win::PALETTEENTRY p[256];
    for (int i = 0; i < 256; ++i)
        p[i] = {uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i), 0};
    MakePicture(p);
    win::PALETTEENTRY grey[256];
    for (int i = 0; i < 256; ++i)
        grey[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    ASSERT_TRUE(s_.RemapToPalette(grey));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(GetPixel(s_, i % 16, i / 16), uint32_t(255 - i));
    DDSurface bare;
    ASSERT_TRUE(bare.Create(2, 2, 8));
    EXPECT_FALSE(bare.RemapToPalette(grey));
    EXPECT_FALSE(bare.HasPalette());
}

} // namespace
