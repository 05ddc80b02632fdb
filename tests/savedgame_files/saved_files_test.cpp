// The saved puzzle file on the disc: its permissions and links survive a save, and a picture that
// has moved is found again by name and size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "ShellTestFixture.h"
#include "model/ModelBinding.h"
#include "model/PieceModel.h"
#include "shell/PuzzleBuilder.h"
#include "shell/SavedPuzzleFile.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"
#include "tests/support/file_test_support.h"

namespace fs = std::filesystem;

namespace {

using filetest::ModeOf;
using shell::SavedPuzzleError;

// The array's size is deduced from the field, so text that is too long is cut and still ends in a
// zero. Passing the text through %s keeps percent signs in a path from being read as formats.
template <size_t N> void SetField(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}

class SavedFilesTest : public PuzzleShell {
  protected:
    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function; the macro makes this
        // one stop as well.
        ASSERT_NO_FATAL_FAILURE(PuzzleShell::SetUp());
        // Fixes the mode of new files whatever the user's own setting: 0666 without the bits of
        // 022 is 0644. The mask belongs to the whole process, so the old one is kept for TearDown.
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        PuzzleShell::TearDown();
    }

    mode_t oldMask_ = 0;
};

TEST_F(SavedFilesTest, SavingKeepsTheFilesModeAndNewFilesFollowTheUmask) {
    CutPuzzle(WritePicture("stripes.bmp", 160, 120));
    const std::string fresh = folder_ + "/fresh.kpz";
    ASSERT_TRUE(shell::SavePuzzleFile(fresh));
    EXPECT_EQ(ModeOf(fresh), mode_t(0644));
    // 0640 and 0600 differ from what a new file would get, so a save that replaced the file
    // without carrying its mode over would fail here.
    for (mode_t mode : {mode_t(0644), mode_t(0640), mode_t(0600)}) {
        ASSERT_EQ(::chmod(fresh.c_str(), mode), 0);
        ASSERT_TRUE(shell::SavePuzzleFile(fresh));
        EXPECT_EQ(ModeOf(fresh), mode) << std::oct << ModeOf(fresh);
    }
}

TEST_F(SavedFilesTest, SavingThroughALinkKeepsTheLinkAndWritesItsTarget) {
    CutPuzzle(WritePicture("stripes.bmp", 160, 120));
    fs::create_directory(folder_ + "/games");
    const std::string target = folder_ + "/games/real.kpz", link = folder_ + "/current.kpz";
    // The target starts with other contents, which the save must replace completely.
    std::FILE* f = std::fopen(target.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("an older save", f);
    std::fclose(f);
    // The link is relative and is resolved from its own folder, not from the working directory.
    fs::create_symlink("games/real.kpz", link);
    ASSERT_TRUE(shell::SavePuzzleFile(link));
    EXPECT_TRUE(fs::is_symlink(link));
    // The target has exactly the size of a fresh save. Had the save replaced the link instead, the
    // target would still hold the short old text.
    EXPECT_EQ(fs::file_size(target), shell::BuildSavedPuzzle(shell::gPuzzleState).size());
    ASSERT_EQ(shell::LoadPuzzleFile(link), SavedPuzzleError::None);
}

// The picture left its folder after the save; the game looks for the same name and size in the
// library folder and in the downloads folder.
TEST_F(SavedFilesTest, MovedPictureIsFoundInTheLibraryOrDownloadsFolder) {
    struct Case {
        const char* where;
        std::string folder;
    };
    // The library folder is tried with and without a trailing separator, since both spellings must
    // lead to the same picture path.
    const Case cases[] = {{"library folder", folder_ + "/library"},
                          {"library folder with its separator", folder_ + "/library/"},
                          {"downloads", folder_ + "/downloads"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string original = WritePicture("old/stripes.bmp", 160, 120);
        CutPuzzle(original);
        const std::string saved = folder_ + "/saves/p.kpz";
        fs::create_directories(folder_ + "/saves");
        ASSERT_TRUE(shell::SavePuzzleFile(saved));
        // Copied before FreePuzzle, so the loaded picture can be compared with the puzzle as it
        // was saved.
        const shell::PuzzleState state = shell::gPuzzleState;
        shell::FreePuzzle();

        fs::create_directories(c.folder);
        const std::string moved = (fs::path(c.folder) / "stripes.bmp").lexically_normal().string();
        fs::rename(original, moved);
        // For the downloads case the library setting points to a folder without the picture, so
        // only the downloads folder can supply it.
        SetField(shell::gPreferenceBlock.libraryFolder,
                 c.folder == folder_ + "/downloads" ? folder_ + "/elsewhere" : c.folder);
        ASSERT_EQ(shell::LoadPuzzleFile(saved), SavedPuzzleError::None);
        EXPECT_STREQ(shell::gPuzzleState.picturePath, moved.c_str());
        ASSERT_TRUE(shell::PuzzlePicture);
        EXPECT_EQ(shell::PuzzlePicture->Width(), state.pictureWidth);
        EXPECT_EQ(CountPieces(TableList), 12);
        shell::FreePuzzle();
        // The first two cases use the same folder, so the picture is removed to keep one case from
        // succeeding with the file of another.
        fs::remove(moved);
    }
    // Finding the picture elsewhere is silent; the player is not asked or told.
    EXPECT_TRUE(Ui().messageBoxes.empty());
}

// A picture of the same name but another size is another picture: the file is refused with the
// game in play left as it was.
TEST_F(SavedFilesTest, MovedPictureOfAnotherSizeIsNotTaken) {
    const std::string original = WritePicture("old/stripes.bmp", 160, 120);
    CutPuzzle(original);
    const std::string saved = folder_ + "/p.kpz";
    ASSERT_TRUE(shell::SavePuzzleFile(saved));
    fs::remove(original);
    // Name and height agree with the saved picture and only the width differs, 200 instead of 160,
    // so a check of the name or the height alone would accept it.
    WritePicture("library/stripes.bmp", 200, 120);
    SetField(shell::gPreferenceBlock.libraryFolder, folder_ + "/library");

    // Puts a different puzzle in play, so that a load which changed the state before noticing the
    // missing picture would be caught by the comparison below.
    CutPuzzle(WritePicture("other.bmp", 200, 160));
    const shell::PuzzleState inPlay = shell::gPuzzleState;
    EXPECT_EQ(shell::LoadPuzzleFile(saved), SavedPuzzleError::PictureMissing);
    EXPECT_EQ(shell::gPuzzleState, inPlay);
    // The refusal is reported to the player once.
    EXPECT_EQ(Ui().messageBoxes.size(), 1u);
}

} // namespace
