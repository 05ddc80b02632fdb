/*
 * Checks the arithmetic that places the picture in the play area, limits panning, and packs hits
 * and piece locations into integers. The play area size, picture size and pan offset together give
 * the frame origin, and the conversions add or subtract that origin. These values live in globals,
 * so the fixture sets them before each of its tests and clears them afterwards. The hit code and
 * location tests work on plain values and need no fixture.
 */
#include <gtest/gtest.h>

#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

using namespace shell;

namespace {

class PlayAreaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gPlayArea = {1024, 768};
        gPuzzleState = PuzzleState{};
        // Both sizes are odd on purpose, so that halving before or after the subtraction gives
        // different results.
        gPuzzleState.pictureWidth = 601;
        gPuzzleState.pictureHeight = 451;
    }
    void TearDown() override {
        gPlayArea = {};
        gPuzzleState = PuzzleState{};
    }
};

} // namespace

TEST_F(PlayAreaTest, FrameHalvesAreTakenEachByItself) {
    // 1024/2 - 601/2 = 512 - 300 = 212, not (1024 - 601)/2 = 211.
    EXPECT_EQ(PictureFrameOrigin(), (win::POINT{212, 384 - 225}));
    win::POINT p{212, 159};
    PlayAreaToPicture(p);
    EXPECT_EQ(p, (win::POINT{0, 0}));
}

TEST_F(PlayAreaTest, PanMovesTheFrame) {
    gPuzzleState.panOffsetX = -30;
    gPuzzleState.panOffsetY = 45;
    // The pan is added to the centred origin: 212 - 30 = 182 and 159 + 45 = 204.
    EXPECT_EQ(PictureFrameOrigin(), (win::POINT{182, 204}));
    int32_t x = 182, y = 204;
    PlayAreaToPictureXY(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // With an empty picture and no pan the origin is simply the middle of the area passed in,
    // independent of the globals.
    EXPECT_EQ(PictureFrameOrigin(PlayArea{800, 600}, 0, 0, {0, 0}), (win::POINT{400, 300}));
}

TEST_F(PlayAreaTest, ConversionsRoundTripWhilePanStands) {
    // Some points lie far outside the play area, since the conversions must not clip.
    const win::POINT points[] = {{0, 0}, {-500, 9999}, {212, 159}, {1023, 767}};
    const win::POINT pans[] = {{0, 0}, {-448, 336}, {17, -3}};
    for (win::POINT pan : pans) {
        gPuzzleState.panOffsetX = pan.x;
        gPuzzleState.panOffsetY = pan.y;
        for (win::POINT start : points) {
            win::POINT p = start;
            PlayAreaToPicture(p);
            EXPECT_EQ(p.x, start.x - PictureFrameOrigin().x);
            PictureToPlayArea(p);
            EXPECT_EQ(p, start);
            // The same trip in the other direction, through the variants that take separate
            // coordinates.
            int32_t x = start.x, y = start.y;
            PictureToPlayAreaXY(x, y);
            PlayAreaToPictureXY(x, y);
            EXPECT_EQ((win::POINT{x, y}), start);
        }
    }
}

TEST_F(PlayAreaTest, RectanglesMoveBothCorners) {
    gPuzzleState.panOffsetX = 10;
    // The pan of 10 puts the frame corner at (222, 159), which is this rectangle's top-left, so it
    // maps to the origin with its size unchanged.
    win::RECT r{222, 159, 322, 259};
    PlayAreaRectToPicture(r);
    EXPECT_EQ(r, (win::RECT{0, 0, 100, 100}));
    PictureRectToPlayArea(r);
    EXPECT_EQ(r, (win::RECT{222, 159, 322, 259}));
}

TEST_F(PlayAreaTest, PanLimits) {
    struct Case {
        const char* name;
        PlayArea area;
        std::optional<win::SIZE> picture;
        std::optional<int32_t> playersTop;
        win::RECT expected;
    } cases[] = {
        {"640 x 480 on 1024 x 768", {1024, 768}, win::SIZE{640, 480}, std::nullopt, {-448, -336, 448, 336}},
        {"odd sizes halve by themselves",
         {1025, 769},
         win::SIZE{601, 451},
         std::nullopt,
         {-389, -292, 389, 292}},
        {"narrower than a third", {1024, 768}, win::SIZE{300, 200}, std::nullopt, {0, 0, 0, 0}},
        {"exactly a third", {1200, 900}, win::SIZE{400, 300}, std::nullopt, {0, 0, 0, 0}},
        {"no picture: the play area stands in",
         {1024, 768},
         std::nullopt,
         std::nullopt,
         {-1024, -768, 1024, 768}},
        {"players window lowers minY only", {1024, 768}, win::SIZE{640, 480}, 600, {-448, -504, 448, 336}},
        {"players window on a small picture", {1024, 768}, win::SIZE{300, 200}, 700, {0, -68, 0, 0}},
    };
    // The expected limits equal the picture plus half of it less half the area, and not below 0:
    // 640 + 320 - 512 = 448. A players window lowers the top limit by the height from its top to
    // the bottom of the area: -336 - (768 - 600) = -504.
    for (const Case& c : cases) {
        EXPECT_EQ(PanLimitsFor(c.area, c.picture, c.playersTop), c.expected) << c.name;
    }
    // This variant takes the area from the global set by the fixture and stores its result in the
    // puzzle state.
    ComputePanLimits(win::SIZE{640, 480}, std::nullopt);
    EXPECT_EQ(gPuzzleState.panLimits, (win::RECT{-448, -336, 448, 336}));
}

TEST(HitCode, Encoding) {
    EXPECT_EQ(MakeViewHit(kHitNoPiece), 0xFFFF8000u);
    EXPECT_EQ(MakeSortingBoxHit(2, kHitNoPiece), 0xFFFF4002u);
    // The piece number fills the upper 16 bits, with 0xFFFF for none. Bit 15 marks the view, and
    // 0x0800 a hit on a placed piece.
    EXPECT_EQ(MakeViewHit(1234, true), (1234u << 16) | 0x8800u);

    struct Case {
        HitCode code;
        bool view, box, hasPiece, solvedOnly;
        uint32_t boxIndex, piece;
    } cases[] = {
        {0xFFFF8000u, true, false, false, false, 0, 0xFFFF},
        {0xFFFF4002u, false, true, false, false, 2, 0xFFFF},
        {MakeSortingBoxHit(3, 0), false, true, true, false, 3, 0},
        {MakeViewHit(3999, true), true, false, true, true, 0, 3999},
        {0x00070000u, false, false, true, false, 0, 7}, // neither flag: a window that is neither
        {0x0000C000u, false, true, true, false, 0, 0},  // bit 14 wins over bit 15
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HitIsView(c.code), c.view) << std::hex << c.code;
        EXPECT_EQ(HitIsSortingBox(c.code), c.box) << std::hex << c.code;
        EXPECT_EQ(HitHasPiece(c.code), c.hasPiece) << std::hex << c.code;
        EXPECT_EQ(HitSolvedOnly(c.code), c.solvedOnly) << std::hex << c.code;
        // The box index has a meaning only in a box hit, so other codes are not asked for it.
        if (c.box) {
            EXPECT_EQ(HitBoxIndex(c.code), c.boxIndex) << std::hex << c.code;
        }
        EXPECT_EQ(HitPiece(c.code), c.piece) << std::hex << c.code;
    }
}

// Box locations are the index plus 3, which gives 3 to 6. Both neighbours of that range are
// tested.
TEST(PieceLocation, Boxes) {
    EXPECT_EQ(BoxLocation(0), 3u);
    EXPECT_EQ(BoxLocation(3), 6u);
    EXPECT_FALSE(IsBoxLocation(kLocationNone));
    EXPECT_FALSE(IsBoxLocation(kLocationSolved));
    EXPECT_TRUE(IsBoxLocation(3));
    EXPECT_TRUE(IsBoxLocation(6));
    EXPECT_FALSE(IsBoxLocation(7));
    EXPECT_EQ(LocationBoxIndex(5), 2u);
}
