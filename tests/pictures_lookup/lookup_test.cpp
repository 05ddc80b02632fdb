// Finding a picture by name and size: the path, the library folder, the downloads folder and the
// registered libraries in that order.
#include <gtest/gtest.h>

#include "lookup_fixtures.h"
#include "pictures/DDSurface.h"
#include "pictures/ImageLibraries.h"
#include "pictures/PictureLookup.h"
#include "shell/state/FixedText.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace {

using lookuptest::BmpBytes;
using lookuptest::LibraryBytes;
using lookuptest::RegisterLibrary;
using lookuptest::WriteFile;

class Lookup : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folders are just named here. WriteFile creates them when a test puts a picture
        // inside, so a test without files also covers folders that don't exist.
        places_.libraryFolder = scratch_.Path("library");
        places_.installFolder = scratch_.Path("install");
    }
    // Its constructor points the registry at a file in a new folder, so a test starts with no
    // registered libraries, and its destructor removes both.
    lookuptest::ScratchFolder scratch_;
    PictureSearchPlaces places_;
};

TEST_F(Lookup, IsExpectedPictureNeedsAnOpenablePictureOfExactlyThatSize) {
    WriteFile(scratch_.Path("a.bmp"), BmpBytes(40, 30));
    WriteFile(scratch_.Path("odd.bmp"), BmpBytes(101, 7));
    // The files with movie names hold a good 40 x 30 BMP, so the name alone must refuse them.
    // Letter case doesn't matter, and film.mpeg.bmp shows that the movie ending counts in the
    // middle of a name too.
    WriteFile(scratch_.Path("film.AVI"), BmpBytes(40, 30));
    WriteFile(scratch_.Path("film.mpeg.bmp"), BmpBytes(40, 30));
    WriteFile(scratch_.Path("clip.Mpg"), BmpBytes(40, 30));
    // Rows stored top-down: the height field is negative.
    std::vector<uint8_t> topDown = BmpBytes(40, 30);
    // Byte 22 is the height field. Its sign gives the row order, so the picture matches at a
    // height of 30 and not at -30.
    le::Put32(topDown.data() + 22, uint32_t(-30));
    WriteFile(scratch_.Path("top.bmp"), topDown);
    struct Case {
        const char* name;
        int32_t width, height;
        bool expected;
    } cases[] = {
        {"a.bmp", 40, 30, true},
        {"a.bmp", 40, 31, false},
        {"a.bmp", 41, 30, false},
        // The size the picture loads at, as the puzzle records it: no rounding of a BMP's width.
        {"odd.bmp", 101, 7, true},
        {"odd.bmp", 104, 7, false},
        {"top.bmp", 40, 30, true},
        {"top.bmp", 40, -30, false},
        {"film.AVI", 40, 30, false}, // a movie by name, whatever it holds
        {"film.mpeg.bmp", 40, 30, false},
        {"clip.Mpg", 40, 30, false},
        {"missing.bmp", 40, 30, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsExpectedPicture(scratch_.Path(c.name), c.width, c.height) != FALSE, c.expected) << c.name;
}

TEST_F(Lookup, APathWithAnotherSizeGoesOnToTheLibraryFolder) {
    const std::string original = scratch_.Path("elsewhere/cat.bmp");
    WriteFile(original, BmpBytes(64, 48));
    WriteFile(scratch_.Path("library/cat.bmp"), BmpBytes(80, 60));
    std::string found;
    // The path as given is tried first and, when its size fits, is returned unchanged.
    EXPECT_TRUE(FindPictureFileIn(places_, original, 64, 48, found));
    EXPECT_EQ(found, original);
    // The same path now fails on size. The lookup doesn't give up but looks for its file name,
    // cat.bmp, in the library folder.
    EXPECT_TRUE(FindPictureFileIn(places_, original, 80, 60, found));
    EXPECT_EQ(found, scratch_.Path("library/cat.bmp"));
}

TEST_F(Lookup, TheLibraryFolderGetsOneSeparatorBeforeTheName) {
    WriteFile(scratch_.Path("library/cat.bmp"), BmpBytes(80, 60));
    // The folder is tried with and without a closing slash, and both must give the same path,
    // without a doubled slash.
    for (const std::string& folder : {scratch_.Path("library"), scratch_.Path("library/")}) {
        places_.libraryFolder = folder;
        std::string found;
        // A Windows path from a saved puzzle: its name is found after the last backslash.
        EXPECT_TRUE(FindPictureFileIn(places_, "c:\\old machine\\cat.bmp", 80, 60, found)) << folder;
        EXPECT_EQ(found, scratch_.Path("library/cat.bmp")) << folder;
    }
}

TEST_F(Lookup, TheDownloadsFolderOfTheInstallFolderComesNext) {
    // Downloads is a fixed subfolder of the install folder; the places structure holds just the
    // parent.
    WriteFile(scratch_.Path("install/downloads/dog.bmp"), BmpBytes(32, 32));
    WriteFile(scratch_.Path("library/dog.bmp"), BmpBytes(16, 16)); // another size: passed over
    std::string found;
    EXPECT_TRUE(FindPictureFileIn(places_, "d:\\dog.bmp", 32, 32, found));
    EXPECT_EQ(found, scratch_.Path("install/downloads/dog.bmp"));
}

TEST_F(Lookup, LibrariesAreSearchedInRegistryOrderAndMatchNameAndSizeExactly) {
    const std::string first = scratch_.Path("libs/first.lib"), second = scratch_.Path("libs/second.lib");
    const std::string wrongVersion = scratch_.Path("libs/old.lib"),
                      shortLib = scratch_.Path("libs/short.lib");
    // This entry would match the 50 x 40 search below and its library is registered before the
    // others that do, so its version, 99 instead of 100, is what keeps it out.
    WriteFile(wrongVersion, LibraryBytes(99, "", 1, {{50, 40, "/old/owl.bmp"}}));
    // Says three entries, holds one: the reading stops at the end of the file.
    WriteFile(shortLib, LibraryBytes(100, "", 3, {{50, 41, "/short/owl.bmp"}}));
    // The password is no bar to the search: the match is found without one being given.
    WriteFile(first, LibraryBytes(100, "secret", 3,
                                  {{50, 40, "/pics/OWL.bmp"},         // differs in letter case only
                                   {51, 40, "/pics/owl.bmp"},         // other width
                                   {50, 40, "c:\\first\\owl.bmp"}})); // the match
    // This one matches as well, but it is registered later, so the entry from the first library
    // wins.
    WriteFile(second, LibraryBytes(100, "", 1, {{50, 40, "/second/owl.bmp"}}));
    RegisterLibrary(scratch_.Path("libs/missing.lib")); // cannot be opened: passed over
    RegisterLibrary(wrongVersion);
    RegisterLibrary(shortLib);
    RegisterLibrary(first);
    RegisterLibrary(second);

    std::string found;
    // Just the file name after the last separator is compared, so /gone/ finds an entry in
    // c:\first\. The first library's other two entries fail on letter case and on width.
    EXPECT_TRUE(FindPictureFileIn(places_, "/gone/owl.bmp", 50, 40, found));
    EXPECT_EQ(found, "c:\\first\\owl.bmp"); // the entry's path, untested
    // The short library's one real entry is still used, although its count promises two more.
    EXPECT_TRUE(FindPictureFileIn(places_, "/gone/owl.bmp", 50, 41, found));
    EXPECT_EQ(found, "/short/owl.bmp");
    // Owl.bmp equals neither owl.bmp nor OWL.bmp. After a failure the result is the bare name.
    EXPECT_FALSE(FindPictureFileIn(places_, "/gone/Owl.bmp", 50, 40, found));
    EXPECT_EQ(found, "Owl.bmp");
}

TEST_F(Lookup, NothingFoundLeavesTheBareFileName) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"c:\\a\\b\\none.jpg", "none.jpg"},
                 {"/x/y/none.bmp", "none.bmp"},
                 {"plain.bmp", "plain.bmp"},
                 {"/x/..", ".."},
                 {"c:\\dir\\", ""}};
    // ".." must not name the folders themselves.
    for (const Case& c : cases) {
        // The old text shows that a failed search overwrites the result, even with an empty name
        // for a path that ends in a separator.
        std::string found = "stale";
        EXPECT_FALSE(FindPictureFileIn(places_, c.path, 8, 8, found)) << c.path;
        EXPECT_EQ(found, c.name) << c.path;
    }
}

TEST_F(Lookup, FindPictureFileTakesTheSizeFromThePuzzleAndTheFolderFromThePreferences) {
    WriteFile(scratch_.Path("library/sea.bmp"), BmpBytes(120, 90));
    // FindPictureFile has no parameters for places or size and reads them from these shared
    // blocks, so they must be filled before the call.
    ASSERT_TRUE(shell::StoreFixedText(shell::gPreferenceBlock.libraryFolder, scratch_.Path("library")));
    ASSERT_TRUE(shell::SetInstallFolder(scratch_.Path("install")));
    shell::gPuzzleState.pictureWidth = 120;
    shell::gPuzzleState.pictureHeight = 90;
    std::string found;
    EXPECT_TRUE(FindPictureFile("e:\\sea.bmp", found));
    EXPECT_EQ(found, scratch_.Path("library/sea.bmp"));
    // One row more and the same file no longer fits. The size is read from the puzzle at each
    // call, not remembered from the last one.
    shell::gPuzzleState.pictureHeight = 91;
    EXPECT_FALSE(FindPictureFile("e:\\sea.bmp", found));
    EXPECT_EQ(found, "sea.bmp");
    // The install folder is shared by the whole program, so it is put back for the tests that
    // follow.
    shell::ResetInstallFolder();
}

TEST(ImageLibraryRecords, FieldsAreReadAtTheirOffsetsAndAnUnterminatedPathNamesNothing) {
    // The count says 2 while one entry follows. Parsing the header reports the number as stored
    // and doesn't compare it with the data.
    std::vector<uint8_t> lib = LibraryBytes(100, "pw", 2, {{7, 9, "/p/q.bmp"}});
    // The header is 4 + 272 + 32 + 4 = 312 bytes and an entry is 12 + 128 + 260 + 9224 = 9624. The
    // fixture and the parser must agree on both.
    ASSERT_EQ(lib.size(), kImageLibraryHeaderSize + kImageLibraryEntrySize);
    const ImageLibraryHeader h = ParseImageLibraryHeader(
        std::span<const uint8_t, kImageLibraryHeaderSize>(lib.data(), kImageLibraryHeaderSize));
    EXPECT_EQ(h.version, 100u);
    EXPECT_EQ(h.password, "pw");
    EXPECT_EQ(h.count, 2);
    uint8_t* entry = lib.data() + kImageLibraryHeaderSize;
    ImageLibraryEntry e = ParseImageLibraryEntry(
        std::span<const uint8_t, kImageLibraryEntrySize>(entry, kImageLibraryEntrySize));
    EXPECT_EQ(e.width, 7u);
    EXPECT_EQ(e.height, 9u);
    EXPECT_TRUE(e.pathValid);
    EXPECT_EQ(e.picturePath, "/p/q.bmp");
    // The path field runs from byte 140 to 400 of an entry. Filling its 260 bytes leaves no
    // terminator, and the parser must not read on into the bytes behind it.
    std::fill(entry + 140, entry + 400, uint8_t('a'));
    // The parser returns a record made from the bytes at the time of the call, so the changed
    // entry has to be parsed again.
    e = ParseImageLibraryEntry(
        std::span<const uint8_t, kImageLibraryEntrySize>(entry, kImageLibraryEntrySize));
    EXPECT_FALSE(e.pathValid);
    EXPECT_EQ(e.picturePath, "");
    // A password field without a terminator is kept to its 32 bytes.
    std::fill(lib.begin() + 276, lib.begin() + 308, uint8_t('z'));
    EXPECT_EQ(ParseImageLibraryHeader(
                  std::span<const uint8_t, kImageLibraryHeaderSize>(lib.data(), kImageLibraryHeaderSize))
                  .password,
              std::string(32, 'z'));
}

} // namespace

// A picture is found again at the size the loader gives it, which is what a puzzle records.
TEST_F(Lookup, ABmpIsFoundAtTheSizeItLoadsAt) {
    // The four widths cover each remainder by 4. Rows of 303, 306, 309 and 312 bytes are padded to
    // 304, 308, 312 and 312, and none of that padding may show in the width.
    for (const int32_t width : {101, 102, 103, 104}) {
        const std::string path = scratch_.Path("w" + std::to_string(width) + ".bmp");
        WriteFile(path, BmpBytes(width, 9));
        DDSurface loaded;
        ASSERT_TRUE(loaded.LoadBitmapFile(path.c_str())) << width;
        std::string found;
        // The search uses the size the loader reports, not the width written to the file, so the
        // test fails if loader and lookup ever measure differently.
        EXPECT_TRUE(FindPictureFileIn(places_, path, loaded.Width(), loaded.Height(), found)) << width;
        EXPECT_EQ(found, path);
    }
}
