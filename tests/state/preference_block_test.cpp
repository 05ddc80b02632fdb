/*
 * Pins the 1512-byte image of a preference block byte by byte, then checks that it reads back,
 * what the defaults are and which images are refused. DistinctBlock and DistinctImage describe the
 * same record twice, once through the struct's fields and once through literal offsets, so the two
 * must be changed together. The serializer and the deserializer are both held against the literal
 * image, so a mistake made the same way in both still shows. The defaults test sets an environment
 * variable before it calls ResetInstallFolder, and clears both at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "golden.h"
#include "shell/state/FixedText.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PreferenceBlock.h"

using namespace shell;

namespace {

// Neighbouring fields get different values, so swapping two of them in the serializer changes the
// image. Flags hold numbers such as 0x21, which also shows that they are stored as they are and
// not reduced to 0 or 1.
PreferenceBlock DistinctBlock() {
    PreferenceBlock b;
    b.reservedA = 0xA0A0A0A0;
    b.reservedB = 0xB0B0B0B0;
    b.sortingBoxesEnabled = 0x21;
    StoreFixedText(b.lastPuzzlePath, "/home/p/last.puz");
    b.rotatedPieces = 0x22;
    StoreFixedText(b.documentFolder, "/home/p/puzzles/");
    StoreFixedText(b.libraryFolder, "/home/p/pictures");
    b.pieceOutlines = 0x23;
    b.soundEffectsOn = 0x24;
    b.midiMusicOn = 0x25;
    b.autoNextSong = 0x26;
    b.userPlaylistMode = 0x27;
    for (int i = 0; i < 26; ++i)
        b.soundEnable[i] = 0x500 + i;
    // A negative number shows that the sign survives: DistinctImage expects -5 as the word
    // 0xFFFFFFFB.
    b.currentSong = -5;
    b.userSongCount = 7;
    b.soundEnableMode = 2;
    StoreFixedText(b.playerName, "Maren");
    b.pieceCount = 345;
    StoreFixedText(b.reservedText, "unused text");
    b.reservedFlag = 0x28;
    b.backgroundColour = 0x00102030;
    b.pieceOutlineColour = 0x00405060;
    b.selectionColour = 0x00708090;
    b.puzzleOutlineColour = 0x00A0B0C0;
    for (int i = 0; i < 16; ++i)
        b.customColours[i] = 0x600 + i;
    b.hardwareStretching = 0x29;
    std::memset(b.reservedC, 0x5A, sizeof b.reservedC);
    b.netMaxPlayers = 9;
    b.netGameType = 1;
    b.netSortingBoxes = 0x2A;
    for (int i = 0; i < 6; ++i)
        b.netPermissions[i] = 0x700 + i;
    b.reservedD = 0xD0D0D0D0;
    return b;
}

std::vector<uint8_t> DistinctImage() {
    // The last word starts at 1508, and its four bytes end the image at 1512.
    Golden g(1512);
    g.u32(0, 0xA0A0A0A0);
    g.u32(4, 0xB0B0B0B0);
    g.u32(8, 0x21);
    g.text(12, "/home/p/last.puz");
    // A path field takes 260 bytes whatever the length of its text, so the one at 12 ends where
    // this word starts: 12 + 260 = 272.
    g.u32(272, 0x22);
    g.text(276, "/home/p/puzzles/");
    g.text(536, "/home/p/pictures");
    g.u32(796, 0x23);
    g.u32(800, 0x24);
    g.u32(804, 0x25);
    g.u32(808, 0x26);
    g.u32(812, 0x27);
    for (int i = 0; i < 26; ++i)
        g.u32(816 + 4 * i, 0x500 + i);
    g.u32(920, uint32_t(-5));
    g.u32(924, 7);
    g.u32(928, 2);
    g.text(932, "Maren");
    g.u32(996, 345);
    g.text(1000, "unused text");
    g.u32(1256, 0x28);
    g.u32(1260, 0x00102030);
    g.u32(1264, 0x00405060);
    g.u32(1268, 0x00708090);
    g.u32(1272, 0x00A0B0C0);
    for (int i = 0; i < 16; ++i)
        g.u32(1276 + 4 * i, 0x600 + i);
    g.u32(1340, 0x29);
    for (int i = 0; i < 128; ++i)
        g.bytes[1344 + i] = 0x5A;
    g.u32(1472, 9);
    g.u32(1476, 1);
    g.u32(1480, 0x2A);
    for (int i = 0; i < 6; ++i)
        g.u32(1484 + 4 * i, 0x700 + i);
    g.u32(1508, 0xD0D0D0D0);
    return g.bytes;
}

} // namespace

TEST(PreferenceBlock, GoldenImageHasEveryFieldAtItsOffset) {
    PreferenceImage image = SerializePreferenceBlock(DistinctBlock());
    std::vector<uint8_t> expected = DistinctImage();
    ASSERT_EQ(image.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(image[i], expected[i]) << "byte " << i;
}

TEST(PreferenceBlock, ImageReadsBackToTheSameBlock) {
    std::vector<uint8_t> bytes = DistinctImage();
    PreferenceBlock back;
    ASSERT_TRUE(DeserializePreferenceBlock(std::span<const uint8_t, 1512>(bytes.data(), 1512), back));
    EXPECT_EQ(back, DistinctBlock());
}

TEST(PreferenceBlock, DefaultsAreTheStoredDefaults) {
    ::setenv("QUILFEN_INSTALL_DIR", "/opt/ostrel-test", 1);
    ResetInstallFolder();
    // Starting from the distinct block means that a field the defaults forget keeps a visible old
    // value, for example 0xA0A0A0A0 at offset 0.
    PreferenceBlock b = DistinctBlock();
    SetPreferenceDefaults(b);
    PreferenceImage image = SerializePreferenceBlock(b);

    Golden g(1512);
    g.u32(8, 1);
    g.u32(272, 1);
    g.text(276, "/opt/ostrel-test");
    g.text(536, "/opt/ostrel-test");
    g.u32(796, 1);
    g.u32(800, 1);
    g.u32(804, 1); // live copies: the music's start values until copied in
    g.u32(808, 1);
    g.u32(812, 0);
    for (int i = 0; i < 26; ++i)
        g.u32(816 + 4 * i, 1);
    g.u32(920, 1);
    g.text(932, "Player");
    g.u32(996, uint32_t(-3));
    g.u32(1264, 0xFFFFFFFF);
    g.u32(1268, 0xFFFFFFFF);
    g.u32(1272, 0xFFFFFFFF);
    for (int i = 0; i < 16; ++i)
        g.u32(1276 + 4 * i, 0xFFFFFF);
    g.u32(1340, 1);
    g.u32(1472, 16);
    g.u32(1484, 1);
    for (size_t i = 0; i < 1512; ++i)
        ASSERT_EQ(image[i], g.bytes[i]) << "byte " << i;
    ::unsetenv("QUILFEN_INSTALL_DIR");
    ResetInstallFolder();
}

TEST(PreferenceBlock, UnterminatedStringsAreRefused) {
    struct Case {
        const char* name;
        size_t offset;
        size_t size;
        bool accepted;
    } cases[] = {
        {"lastPuzzlePath", 12, 260, false},
        {"documentFolder", 276, 260, false},
        {"libraryFolder", 536, 260, false},
        {"playerName", 932, 64, false},
        {"reservedText (never read)", 1000, 256, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = DistinctImage();
        // The fill covers the whole field, so no zero byte is left in it; for playerName these are
        // bytes 932 to 995.
        std::memset(bytes.data() + c.offset, 'y', c.size);
        PreferenceBlock out;
        // The image holds 345 for this field, so finding 42 after a refusal shows that the image's
        // value was not copied in.
        out.pieceCount = 42;
        bool ok = DeserializePreferenceBlock(std::span<const uint8_t, 1512>(bytes.data(), 1512), out);
        EXPECT_EQ(ok, c.accepted) << c.name;
        if (!ok) {
            EXPECT_EQ(out.pieceCount, 42) << c.name;
        }
    }
}
