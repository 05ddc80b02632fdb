// The palette's Exit stops the movie before the save prompt; a cancelled prompt keeps the game,
// and the movie runs on as it did before.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pictures/DDSurface.h"
#include "pictures/MoviePicture.h"
#include "platform/dshow/dshow.h"
#include "shell/ViewCommands.h"
#include "tests/movie/movie_fixture.h"

namespace {

// A document that a cancelled prompt keeps, or that the new document replaces.
class PromptExitPath : public shell::ExitPath {
  public:
    bool cancelSave = true;
    std::vector<int32_t> startGames;
    std::pair<const void*, uint32_t> CurrentDocument() override { return {&token_, serial_}; }
    void NewDocumentSilently() override {
        if (!cancelSave) ++serial_;
    }
    void StartGame(int32_t mode) override { startGames.push_back(mode); }

  private:
    int token_ = 0;
    uint32_t serial_ = 1;
};

class ExitMovieTest : public movie_test::MovieTest {
  protected:
    void SetUp() override {
        MovieTest::SetUp();
        ASSERT_TRUE(EnsureSharedDirectDraw());
        std::shared_ptr<dshow::MultiMediaStream> stream;
        ASSERT_GE(OpenMovie(MakeMovie("exit.avi", false), SharedDirectDraw(), &stream), 0);
        ASSERT_TRUE(SetUpMovieFrames());
    }
    dshow::STREAM_STATE State() {
        dshow::STREAM_STATE state = dshow::STREAMSTATE_STOP;
        MoviePlayer.stream->GetState(&state);
        return state;
    }
};

TEST_F(ExitMovieTest, ACancelledSavePromptRunsTheMovieAgain) {
    RunMovie();
    PauseMovie(TRUE); // the palette's Exit
    ASSERT_EQ(State(), dshow::STREAMSTATE_STOP);
    PromptExitPath path;
    shell::RunExitCommand(path);
    EXPECT_TRUE(path.startGames.empty());
    EXPECT_EQ(State(), dshow::STREAMSTATE_RUN);
}

TEST_F(ExitMovieTest, AMovieStoppedBeforeTheExitStaysStopped) {
    PauseMovie(TRUE);
    PromptExitPath path;
    shell::RunExitCommand(path);
    EXPECT_TRUE(path.startGames.empty());
    EXPECT_EQ(State(), dshow::STREAMSTATE_STOP);
}

} // namespace
