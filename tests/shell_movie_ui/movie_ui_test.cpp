// The movie picture's questions, folder picker and progress window as the game shows them: message
// boxes, the save dialog as folder picker and the progress window, driven by a movie on removable
// media (the drive kind and free space are faked).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "pictures/MoviePicture.h"
#include "platform/dshow/dshow.h"
#include "shell/CQuilfenApp.h"
#include "shell/MovieUserInterface.h"
#include "shell/PuzzleBuilder.h"
#include "shell/ShellDialogs.h"
#include "shell/state/PuzzleState.h"
#include "tests/shell_app/ShellTestFixture.h"
#include "tests/support/headless_app_support.h"
#include "tests/support/movie_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgressText = "Buffering the movie to your hard drive";

// The game's interface, with what the progress window shows after each step.
class WatchedUi : public shell::ShellMovieUserInterface {
  public:
    // The base call comes first because it is what creates the window. The text is then read back
    // from the window and not taken from the argument, so the tests compare what the window really
    // holds.
    void OpenProgress(const std::string& text) override {
        ShellMovieUserInterface::OpenProgress(text);
        opened = shell::CutProgressDialog != nullptr;
        if (opened) shownText = shell::CutProgressDialog->Text();
    }
    // Pos() is read back after the base call, so shown lists the positions the window took and not
    // the percentages it was asked for. A step that arrives while there is no window adds nothing
    // to the list.
    void SetProgress(int percent) override {
        ShellMovieUserInterface::SetProgress(percent);
        if (shell::CutProgressDialog) shown.push_back(shell::CutProgressDialog->Pos());
    }
    void CloseProgress() override {
        ShellMovieUserInterface::CloseProgress();
        closed = shell::CutProgressDialog == nullptr;
    }
    bool opened = false, closed = false;
    std::string shownText;
    std::vector<int> shown;
};

// Builds the expected question word for word. Both sizes are doubles printed without decimals, so
// 1000.0 reads as 1000 bytes, and a change of wording or rounding in the game makes the comparison
// fail.
std::string NotEnoughSpace(const std::string& folder, double free, double needed) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "There is not enough free space on %s to make a temporary copy of the movie.  There are "
                  "%.0lf bytes available, but %.0lf bytes are required.  Select a new directory?  (Press "
                  "Yes to select a new directory, No to play the movie without buffering, or cancel to "
                  "choose a new image)",
                  folder.c_str(), free, needed);
    return text;
}

// Runs BufferMovie and the picture loader against faked storage. A test fills free_ with the
// folders that are short of space, scripts the user through Answer, and then reads the message
// boxes, dialogs_ and ui_.
class MovieUiTest : public HeadlessShell {
  protected:
    void SetUp() override {
        HeadlessShell::SetUp();
        dshow::SetStreamingInstalled(true);
        ASSERT_TRUE(view_.Create("", win::WS_CHILD | win::WS_VISIBLE, frame_->ClientRect(), frame_.get()));
        shell::SetViewWindow(&view_);
        shell::gPuzzleState = shell::PuzzleState{};
        MovieStorage storage;
        // The path is ignored, so the movie counts as lying on a CD-ROM although it sits in the
        // test's own folder.
        storage.driveKind = [](const std::string&) { return DriveKind::CdRom; };
        // A folder without an entry in free_ has 1e12 bytes, more than the test movie needs, so a
        // test names only the tight ones. The key has to be spelled exactly as the program passes
        // the folder, or the entry is missed.
        storage.freeBytes = [this](const std::string& folder) {
            const auto it = free_.find(folder);
            return it == free_.end() ? 1e12 : it->second;
        };
        storage.firstFolder = [this] { return folder_; };
        SetMovieStorage(storage);
        SetMovieUserInterface(&ui_);
        movie_ = MakeMovie();
        ASSERT_FALSE(movie_.empty());
        // The space needed is the plain file size. It is kept as a double because the question
        // prints it with the same format as the free space.
        needed_ = double(fs::file_size(movie_));
    }
    // The puzzle and the movie are closed while the interface and the storage functions are still
    // installed. Those refer to members of this fixture, so they are withdrawn before it goes, and
    // the child view is destroyed before the base class takes down its part.
    void TearDown() override {
        shell::FreePuzzle();
        CloseMovie();
        SetMovieUserInterface(nullptr);
        SetMovieStorage({});
        shell::SetViewWindow(nullptr);
        view_.DestroyWindow();
        HeadlessShell::TearDown();
    }

    // One second of movie, 64 x 48, without sound, on the "disc".
    std::string MakeMovie() {
        fs::create_directories(folder_ + "/disc");
        const std::string path = folder_ + "/disc/clip.avi";
        // An empty string reports failure, because a function that returns a value cannot use
        // ASSERT. SetUp checks for it and stops the test there.
        return movietest::MakeTestMovie(path) ? path : std::string();
    }
    // Message boxes answered in turn; file dialogs answered with the folders given (empty: Cancel).
    void Answer(std::vector<int> answers, std::vector<std::string> folders = {}) {
        // The answers and the counter n live inside the script, so each call of Answer starts
        // again at the first one. Once the answers run out every further box gets Cancel, which
        // keeps an unexpected question from being accepted.
        Ui().messageBoxScript = [answers, n = size_t(0)](const win::HeadlessUi::MessageBoxCall&) mutable {
            return n < answers.size() ? answers[n++] : int(win::IDCANCEL);
        };
        Ui().fileDialogScript = [this, folders, n = size_t(0)](win::FileDialogRequest& r) mutable {
            // The request is copied before its file name is changed below, so dialogs_ holds what
            // the program asked for.
            dialogs_.push_back(r);
            if (n >= folders.size() || folders[n].empty()) {
                // A cancelled dialog uses up its entry too, so the next dialog gets the next
                // folder and not the same empty one again.
                ++n;
                return int(win::IDCANCEL);
            }
            // Only the folder is the user's choice; the file name the program proposed is kept
            // behind it. With the folder roomy the result is roomy/tempmovie.avi, which the first
            // test expects as the path of the copy.
            r.fileName = folders[n++] + "/" + r.fileName;
            return int(win::IDOK);
        };
    }
    static std::string ReadAll(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    win::Window view_;
    WatchedUi ui_;
    std::string movie_;
    double needed_ = 0;
    std::map<std::string, double> free_;
    std::vector<win::FileDialogRequest> dialogs_;
};

} // namespace

TEST_F(MovieUiTest, NotEnoughSpaceAsksPicksAFolderAndCopiesWithProgress) {
    const std::string roomy = folder_ + "/roomy";
    fs::create_directories(roomy);
    // Only the first folder is short of space. The folder roomy has no entry in free_, so it
    // offers 1e12 bytes and one question and one dialog are enough.
    free_[folder_] = 1000;
    Answer({win::IDYES}, {roomy});
    std::string copy;
    // BufferMovie returns 1 when a copy was made, 0 when the movie is to be played where it lies,
    // and -1 when the picture is given up. The tests below rely on the same three values.
    ASSERT_EQ(BufferMovie(movie_, &copy), 1);

    ASSERT_EQ(Ui().messageBoxes.size(), 1u);
    EXPECT_EQ(Ui().messageBoxes[0].text, NotEnoughSpace(folder_, 1000, needed_));
    EXPECT_EQ(Ui().messageBoxes[0].caption, "Not enough free space");
    EXPECT_EQ(Ui().messageBoxes[0].type, win::MB_YESNOCANCEL);
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_FALSE(dialogs_[0].open);
    EXPECT_EQ(dialogs_[0].title, "Temporary File Location");
    EXPECT_EQ(dialogs_[0].initialDir, folder_);

    EXPECT_EQ(copy, roomy + "/tempmovie.avi");
    EXPECT_EQ(ReadAll(copy), ReadAll(movie_));
    EXPECT_TRUE(ui_.opened);
    EXPECT_EQ(ui_.shownText, kProgressText);
    ASSERT_FALSE(ui_.shown.empty());
    // The positions have to begin at 0, end at 100 and not fall back in between. Equal neighbours
    // are allowed, so the number of steps is left open.
    EXPECT_EQ(ui_.shown.front(), 0);
    EXPECT_EQ(ui_.shown.back(), 100);
    EXPECT_TRUE(std::is_sorted(ui_.shown.begin(), ui_.shown.end()));
    EXPECT_TRUE(ui_.closed);
    EXPECT_EQ(shell::CutProgressDialog, nullptr);
}

TEST_F(MovieUiTest, TheAnswersDecideWhetherTheMovieIsBufferedPlayedOrGivenUp) {
    struct Case {
        const char* name;
        std::vector<int> answers;
        std::vector<std::string> folders;
        int expected;
        size_t questions, pickers;
    } cases[] = {
        {"Cancel gives up the picture", {win::IDCANCEL}, {}, -1, 1, 0},
        {"No plays the movie where it lies", {win::IDNO}, {}, 0, 1, 0},
        {"Cancel in the folder picker gives up", {win::IDYES}, {""}, -1, 1, 1},
        // The picked folder is short of space too: the question comes again.
        {"A second folder short of space asks again", {win::IDYES, win::IDNO}, {"tight"}, 0, 2, 1},
    };
    fs::create_directories(folder_ + "/tight");
    // The two folders get different amounts, 10 and 20 bytes, so the text of the second question
    // shows that it speaks of the folder just picked and not of the first one.
    free_[folder_] = 10;
    free_[folder_ + "/tight"] = 20;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ui().messageBoxes.clear();
        dialogs_.clear();
        // The table holds bare names, which become full paths here. An empty name has to stay
        // empty, because Answer takes it as Cancel.
        for (std::string& f : c.folders)
            if (!f.empty()) f = folder_ + "/" + f;
        Answer(c.answers, c.folders);
        std::string copy;
        EXPECT_EQ(BufferMovie(movie_, &copy), c.expected);
        EXPECT_EQ(Ui().messageBoxes.size(), c.questions);
        EXPECT_EQ(dialogs_.size(), c.pickers);
        if (c.questions == 2)
            EXPECT_EQ(Ui().messageBoxes[1].text, NotEnoughSpace(folder_ + "/tight", 20, needed_));
        // None of these cases ends in a copy, so no temporary file may be left in the first
        // folder.
        EXPECT_FALSE(fs::exists(folder_ + "/tempmovie.avi"));
    }
}

TEST_F(MovieUiTest, AFailedCopyAsksWhetherToPlayUnbuffered) {
    // A folder that is not there: the copy cannot be created in it.
    const std::string gone = folder_ + "/gone";
    // The folder gone has no entry in free_ and so appears to have room. The space check lets it
    // pass, and the failure comes only when the copy is created.
    free_[folder_] = 10;
    for (const int answer : {int(win::IDYES), int(win::IDNO)}) {
        Ui().messageBoxes.clear();
        // The first Yes asks for another folder; the second answer belongs to the box about the
        // failed copy. There Yes gives 0, play without buffering, and No gives -1.
        Answer({win::IDYES, answer}, {gone});
        std::string copy;
        EXPECT_EQ(BufferMovie(movie_, &copy), answer == win::IDYES ? 0 : -1);
        ASSERT_EQ(Ui().messageBoxes.size(), 2u);
        EXPECT_EQ(Ui().messageBoxes[1].text,
                  "Unable to copy the movie to a temporary file.  Attempt to play unbuffered?");
        EXPECT_EQ(Ui().messageBoxes[1].caption, "Unable to create temporary file");
        EXPECT_EQ(Ui().messageBoxes[1].type, win::MB_YESNO);
        EXPECT_EQ(shell::CutProgressDialog, nullptr);
    }
}

// Loading the movie as the puzzle's picture: giving up shows the question and nothing after it;
// buffering plays the copy.
TEST_F(MovieUiTest, ThePictureLoaderPlaysTheCopyOrGivesUpAfterTheQuestion) {
    std::snprintf(shell::gPuzzleState.picturePath, sizeof shell::gPuzzleState.picturePath, "%s",
                  movie_.c_str());
    free_[folder_] = 10;
    Answer({win::IDCANCEL});
    EXPECT_FALSE(shell::LoadPuzzlePicture());
    EXPECT_FALSE(shell::PuzzlePicture);
    ASSERT_EQ(Ui().messageBoxes.size(), 1u);
    EXPECT_EQ(Ui().messageBoxes[0].caption, "Not enough free space");

    Ui().messageBoxes.clear();
    // With no tight folder left the first one has room, so no question is due. The empty script
    // would answer Cancel to any box, so an unexpected question would show up as a failed load or
    // in the list of boxes.
    free_.clear();
    Answer({});
    ASSERT_TRUE(shell::LoadPuzzlePicture());
    EXPECT_TRUE(Ui().messageBoxes.empty());
    EXPECT_EQ(shell::gPuzzleState.pictureType, shell::kPictureMovieCopy);
    EXPECT_EQ(std::string(shell::gPuzzleState.movieCopyPath), folder_ + "/tempmovie.avi");
    EXPECT_TRUE(fs::exists(folder_ + "/tempmovie.avi"));
    EXPECT_TRUE(ui_.opened);
    // The temporary copy lives as long as the movie is open; closing the movie deletes it.
    CloseMovie();
    EXPECT_FALSE(fs::exists(folder_ + "/tempmovie.avi"));
}

namespace {

class MovieUiStartTest : public apptest::HeadlessAppTest {
  protected:
    MovieUiStartTest() : HeadlessAppTest("shell_movie_ui_start") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessAppTest::SetUp());
        dshow::SetStreamingInstalled(true);
        // With no interface installed beforehand, the question seen at the end can only come from
        // the one that InitInstance puts in place.
        SetMovieUserInterface(nullptr);
    }
    void TearDown() override {
        SetMovieUserInterface(nullptr);
        SetMovieStorage({});
        HeadlessAppTest::TearDown();
    }
};

} // namespace

// The game installs its interface at start-up: afterwards a movie on a disc with no room to copy
// it asks what to do.
TEST_F(MovieUiStartTest, StartUpInstallsTheGamesInterface) {
    const std::string movie = folder_ + "/clip.avi";
    ASSERT_TRUE(movietest::MakeTestMovie(movie));
    MovieStorage storage;
    storage.driveKind = [](const std::string&) { return DriveKind::Removable; };
    storage.freeBytes = [](const std::string&) { return 0.0; };
    SetMovieStorage(storage);

    CQuilfenApp app;
    AppPlatform platform = Platform();
    platform.switchScreenSaverOff = [] { return false; };
    platform.switchScreenSaverOn = [] {};
    app.SetPlatform(platform);
    // Escape leaves the start-up screen: the run ends there, with everything set up.
    win::PostTask([] { win::InjectKey(win::VK_ESCAPE, true); });
    // InitInstance returns false because the user left the start-up screen. The movie interface
    // was installed before that point and stays usable until ExitInstance.
    EXPECT_FALSE(app.InitInstance());

    // The script is set only after the start-up, and the single box counted below shows that the
    // start-up itself asked nothing.
    win::GetHeadlessUi().messageBoxScript = [](const win::HeadlessUi::MessageBoxCall&) {
        return int(win::IDNO);
    };
    std::string copy;
    EXPECT_EQ(BufferMovie(movie, &copy), 0);
    const auto& boxes = win::GetHeadlessUi().messageBoxes;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Not enough free space");
    EXPECT_EQ(boxes[0].type, win::MB_YESNOCANCEL);
    app.ExitInstance();
}
