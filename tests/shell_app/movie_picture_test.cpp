// A movie as the puzzle's picture: loaded into the puzzle picture, then its frames reach the view
// at most 5 times a second (30 once solved) in the idle passes, with an injected clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ShellTestFixture.h"
#include "pictures/MoviePicture.h"
#include "platform/dshow/dshow.h"
#include "platform/win/tick.h"
#include "shell/IdleLoop.h"
#include "shell/PuzzleBuilder.h"
#include "shell/state/PuzzleState.h"
#include "tests/support/movie_test_support.h"

namespace {

class CountingView : public win::Window {
  public:
    int paints = 0;
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::WM_PAINT) {
            win::PaintDC dc(this);
            ++paints;
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

class MoviePictureTest : public HeadlessShell {
  protected:
    void SetUp() override {
        HeadlessShell::SetUp();
        dshow::SetStreamingInstalled(true);
        win::SetTickSource(clock_.Source());
        ASSERT_TRUE(view_.Create("", win::WS_CHILD | win::WS_VISIBLE, frame_->ClientRect(), frame_.get()));
        shell::SetViewWindow(&view_);
        shell::IdleHooks hooks;
        hooks.resend = [] {};
        shell::SetIdleHooks(hooks);
        shell::gPuzzleState = shell::PuzzleState{};
        shell::LastViewFrameTick = 0;
        shell::LastPreviewFrameTick = 0;
    }
    void TearDown() override {
        shell::FreePuzzle();
        shell::SetIdleHooks({});
        shell::SetViewWindow(nullptr);
        view_.DestroyWindow();
        win::SetTickSource(nullptr);
        HeadlessShell::TearDown();
    }

    // One second of movie, 64 x 48, without sound.
    std::string MakeMovie() {
        const std::string path = folder_ + "/clip.avi";
        return movietest::MakeTestMovie(path) ? path : std::string();
    }

    // View repaints over one second of 10 ms idle passes.
    int RepaintsInOneSecond() {
        win::PumpMessages();
        view_.paints = 0;
        for (int pass = 0; pass < 100; ++pass) {
            clock_.Advance(10);
            shell::IdleFrameWork();
            win::PumpMessages();
        }
        return view_.paints;
    }

    win::ManualTickClock clock_{100000};
    CountingView view_;
};

TEST_F(MoviePictureTest, FramesReachTheViewAtTheirRates) {
    const std::string movie = MakeMovie();
    if (movie.empty()) GTEST_SKIP() << "ffmpeg cannot make the test movie";
    std::snprintf(shell::gPuzzleState.picturePath, sizeof shell::gPuzzleState.picturePath, "%s",
                  movie.c_str());
    ASSERT_TRUE(shell::LoadPuzzlePicture()) << (Ui().messageBoxes.empty() ? "" : Ui().messageBoxes[0].text);
    EXPECT_EQ(shell::gPuzzleState.pictureType, shell::kPictureMovie);
    ASSERT_TRUE(shell::PuzzlePicture);
    EXPECT_EQ(shell::PuzzlePicture->Width(), 64);
    EXPECT_EQ(shell::PuzzlePicture->Height(), 48);

    shell::gPuzzleState.gameState = shell::kGamePlaying;
    // First pass at once, then whenever more than 200 ms have passed: 10, 220, 430, 640, 850.
    EXPECT_EQ(RepaintsInOneSecond(), 5);
    shell::gPuzzleState.gameState = shell::kGameSolved;
    // More than 33 ms: every 40 ms.
    EXPECT_EQ(RepaintsInOneSecond(), 25);
    // The movie keeps running past its end (it is one second long).
    EXPECT_EQ(RepaintsInOneSecond(), 25);
}

TEST_F(MoviePictureTest, MissingMovieIsReported) {
    const std::string path = folder_ + "/gone.mpg";
    std::snprintf(shell::gPuzzleState.picturePath, sizeof shell::gPuzzleState.picturePath, "%s",
                  path.c_str());
    EXPECT_FALSE(shell::LoadPuzzlePicture());
    ASSERT_EQ(Ui().messageBoxes.size(), 1u);
    EXPECT_EQ(Ui().messageBoxes[0].text, shell::kMsgImageNotFound);
    EXPECT_FALSE(shell::PuzzlePicture);
}

} // namespace
