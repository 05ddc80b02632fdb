/*
 * Pins the 1264-byte image of a puzzle state, its round trip, its range check and the fixed-size
 * text fields it is built on. DistinctState and DistinctImage are two descriptions of one record,
 * by field and by literal offset, and a change to the layout has to be made in both. Reading is
 * tested from the literal image, so it does not depend on the serializer being right. Text without
 * a terminator is refused by the deserializer, while numbers out of range are found by a separate
 * call, PuzzleStateValuesInRange.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "golden.h"
#include "shell/state/FixedText.h"
#include "shell/state/PuzzleState.h"

using namespace shell;

namespace {

// Every field gets a value of its own, so a field written at a wrong offset, with a wrong size
// or in a wrong order shows in the image.
PuzzleState DistinctState() {
    PuzzleState s;
    s.reserved0 = 0x01010101;
    s.reserved1 = 0x02020202;
    s.pictureType = 4;
    StoreFixedText(s.picturePath, "/pictures/harbour.jpg");
    StoreFixedText(s.reservedPath, "reserved");
    StoreFixedText(s.movieCopyPath, "/tmp/movie-copy.avi");
    for (int i = 0; i < 4; ++i) {
        s.boxOpen[i] = 0x100 + i;
        // The last coordinate is negative, so the image also shows that signed rectangle values
        // keep their sign.
        s.boxRect[i] = {10 + i, 20 + i, 300 + i, -400 - i};
        s.reserved2[i] = 0x200 + i;
        s.boxScrollX[i] = -50 - i;
        s.boxScrollY[i] = 60 + i;
        s.boxZoom[i] = uint32_t(i);
        s.reservedBoxFlag[i] = 0x300 + i;
    }
    s.previewShown = 0x11;
    s.previewRect = {-1, -2, 333, 444};
    s.puzzleOutlineShown = 0x12;
    s.snapTolerance = -7;
    s.panOffsetX = -123;
    s.panOffsetY = 456;
    s.viewZoom = 2;
    s.gameState = 0x28;
    s.reservedFlag = 0x13;
    s.backgroundColour = 0x00ABCDEF;
    s.pieceOutlineColour = 0xFFFFFFFF;
    s.selectionColour = 0x00123456;
    s.overviewShown = 0x14;
    s.overviewRect = {5, 6, 7, 8};
    s.panLimits = {-448, -336, 448, 336};
    s.paletteShown = 0x15;
    s.paletteX = -9;
    s.paletteY = 99;
    s.toolMode = 3;
    s.puzzleOutlineColour = 0x00FEDCBA;
    s.rotatedPieces = 0x16;
    StoreFixedText(s.netOptions.sessionName, "Evening game");
    s.netOptions.maxPlayers = 12;
    s.netOptions.gameType = 1;
    s.netOptions.sortingBoxes = 0x17;
    for (int i = 0; i < 6; ++i)
        s.netOptions.permissions[i] = 0x400 + i;
    s.netOptions.seed = 0xDEADBEEF;
    s.columns = 40;
    s.rows = 30;
    s.pictureWidth = 1600;
    s.pictureHeight = 1200;
    s.playersWindowShown = 0x18;
    s.reserved3 = 0x19191919;
    return s;
}

std::vector<uint8_t> DistinctImage() {
    // The last word starts at 1260 and ends the image at 1264.
    Golden g(1264);
    g.u32(0, 0x01010101);
    g.u32(4, 0x02020202);
    g.u32(8, 4);
    g.text(12, "/pictures/harbour.jpg");
    g.text(272, "reserved");
    g.text(532, "/tmp/movie-copy.avi");
    // The box fields are stored as separate arrays of four, not as four records. A rectangle takes
    // 16 bytes, so box 2 has its own at 808 + 32 = 840, while its open flag is at 792 + 8 = 800.
    for (int i = 0; i < 4; ++i) {
        g.u32(792 + 4 * i, 0x100 + i);
        g.words(808 + 16 * i, {uint32_t(10 + i), uint32_t(20 + i), uint32_t(300 + i), uint32_t(-400 - i)});
        g.u32(872 + 4 * i, 0x200 + i);
        g.u32(888 + 4 * i, uint32_t(-50 - i));
        g.u32(904 + 4 * i, uint32_t(60 + i));
        g.u32(920 + 4 * i, uint32_t(i));
        // This array lies apart from the other box fields, behind the single flag at 980.
        g.u32(984 + 4 * i, 0x300 + i);
    }
    g.u32(936, 0x11);
    g.words(940, {uint32_t(-1), uint32_t(-2), 333, 444});
    g.u32(956, 0x12);
    g.u32(960, uint32_t(-7));
    g.u32(964, uint32_t(-123));
    g.u32(968, 456);
    g.u32(972, 2);
    g.u32(976, 0x28);
    g.u32(980, 0x13);
    g.u32(1000, 0x00ABCDEF);
    g.u32(1004, 0xFFFFFFFF);
    g.u32(1008, 0x00123456);
    g.u32(1012, 0x14);
    g.words(1016, {5, 6, 7, 8});
    g.words(1032, {uint32_t(-448), uint32_t(-336), 448, 336});
    g.u32(1048, 0x15);
    g.u32(1052, uint32_t(-9));
    g.u32(1056, 99);
    g.u32(1060, 3);
    g.u32(1064, 0x00FEDCBA);
    g.u32(1068, 0x16);
    g.text(1072, "Evening game");
    // The session name takes 128 bytes, so 1072 + 128 = 1200.
    g.u32(1200, 12);
    g.u32(1204, 1);
    g.u32(1208, 0x17);
    for (int i = 0; i < 6; ++i)
        g.u32(1212 + 4 * i, 0x400 + i);
    g.u32(1236, 0xDEADBEEF);
    g.u32(1240, 40);
    g.u32(1244, 30);
    g.u32(1248, 1600);
    g.u32(1252, 1200);
    g.u32(1256, 0x18);
    g.u32(1260, 0x19191919);
    return g.bytes;
}

} // namespace

TEST(PuzzleState, GoldenImageHasEveryFieldAtItsOffset) {
    PuzzleStateImage image = SerializePuzzleState(DistinctState());
    std::vector<uint8_t> expected = DistinctImage();
    ASSERT_EQ(image.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(image[i], expected[i]) << "byte " << i;
}

TEST(PuzzleState, ImageReadsBackToTheSameRecord) {
    std::vector<uint8_t> bytes = DistinctImage();
    PuzzleState back;
    ASSERT_TRUE(DeserializePuzzleState(std::span<const uint8_t, 1264>(bytes.data(), 1264), back));
    EXPECT_EQ(back, DistinctState());
}

TEST(PuzzleState, BytesBehindATerminatorSurviveTheRoundTrip) {
    PuzzleState s;
    StoreFixedText(s.picturePath, "/a/much/longer/path/to/a/picture.bmp");
    // The shorter text overwrites seven bytes, its terminator included, and leaves the rest of the
    // longer one in the field.
    StoreFixedText(s.picturePath, "/b.bmp");
    PuzzleStateImage image = SerializePuzzleState(s);
    // The field starts at 12, and index 8 of the longer path is the first letter of "longer".
    EXPECT_EQ(image[12 + 8], uint8_t('l')); // from the longer text
    PuzzleState back;
    ASSERT_TRUE(DeserializePuzzleState(image, back));
    // Compares the whole field, since a string comparison would stop at the terminator and miss
    // the bytes behind it.
    EXPECT_EQ(0, std::memcmp(back.picturePath, s.picturePath, 260));
}

TEST(PuzzleState, StartsAllZero) {
    PuzzleStateImage image = SerializePuzzleState(PuzzleState{});
    for (uint8_t b : image)
        ASSERT_EQ(b, 0);
}

TEST(PuzzleState, UnterminatedTextFieldsAreRefused) {
    struct Case {
        const char* name;
        size_t offset;
        size_t size;
        bool accepted;
    } cases[] = {
        {"picturePath", 12, 260, false},
        {"movieCopyPath", 532, 260, false},
        {"sessionName", 1072, 128, false},
        {"reservedPath (never read)", 272, 260, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = DistinctImage();
        // Overwrites the complete field, so a search for a terminator has to stop at the field's
        // end and not at a zero further on.
        std::memset(bytes.data() + c.offset, 'x', c.size);
        PuzzleState out = DistinctState();
        out.columns = 77; // a refused image leaves the record as it was
        bool ok = DeserializePuzzleState(std::span<const uint8_t, 1264>(bytes.data(), 1264), out);
        EXPECT_EQ(ok, c.accepted) << c.name;
        if (!ok) {
            EXPECT_EQ(out.columns, 77u) << c.name;
        }
    }
}

TEST(PuzzleState, ValuesOutOfRangeAreFound) {
    PuzzleState s = DistinctState();
    // The unchanged record has to pass first. Each copy below then spoils a single field, so a
    // refusal can be put down to that field.
    EXPECT_TRUE(PuzzleStateValuesInRange(s));
    PuzzleState a = s;
    a.viewZoom = 4;
    EXPECT_FALSE(PuzzleStateValuesInRange(a));
    PuzzleState b = s;
    // The last of the four boxes, so a check that stops early would miss it. The unchanged record
    // holds 3 here, which is accepted.
    b.boxZoom[3] = 9;
    EXPECT_FALSE(PuzzleStateValuesInRange(b));
    PuzzleState c = s;
    // One above the 4 that the unchanged record holds and that is accepted.
    c.pictureType = 5;
    EXPECT_FALSE(PuzzleStateValuesInRange(c));
    PuzzleState d = s;
    d.toolMode = 5;
    EXPECT_FALSE(PuzzleStateValuesInRange(d));
}

TEST(FixedText, TextThatDoesNotFitWholeIsRefused) {
    char field[260];
    ASSERT_TRUE(StoreFixedText(field, "/kept"));
    // 259 characters and the terminator fill the 260 bytes exactly; one character more is refused
    // below and not cut short.
    EXPECT_TRUE(StoreFixedText(field, std::string(259, 'a')));
    EXPECT_EQ(FixedText(field).size(), 259u);
    ASSERT_TRUE(StoreFixedText(field, "/kept"));
    EXPECT_FALSE(StoreFixedText(field, std::string(260, 'a')));
    // The explicit length keeps the zero inside the text; built from the literal alone, the view
    // would end at "a". Stored as it is, the text would read back as "a", so it is refused.
    EXPECT_FALSE(StoreFixedText(field, std::string_view("a\0b", 3)));
    // Both refused calls must leave the field as it was.
    EXPECT_EQ(FixedText(field), "/kept");
}
