// A movie whose file disappears while it plays: a raw stream cannot seek, so going back to its start
// means opening the file again, which then fails.
#include "movie_fixture.h"
#include "platform/dshow/movie_decoder.h"

using namespace movie_test;

namespace {

bool HaveH264Encoder() {
    return std::system("ffmpeg -hide_banner -loglevel error -encoders 2>/dev/null | grep -q libx264") == 0;
}

class LostMovieTest : public MovieTest {
  protected:
    void SetUp() override {
        MovieTest::SetUp();
        if (!HaveH264Encoder()) GTEST_SKIP() << "ffmpeg has no H.264 encoder";
        path = MakeMovie("raw.h264", false, "-c:v libx264 -pix_fmt yuv420p -f h264");
    }
    std::string path;
};

} // namespace

TEST_F(LostMovieTest, TheDecoderGivesOnlyErrorsOnceItCannotReadTheFileAgain) {
    std::string error;
    auto decoder = dshow::MovieDecoder::Open(path, &error);
    ASSERT_NE(decoder, nullptr) << error;
    EXPECT_EQ(decoder->Width(), 64);
    int64_t pts = 0;
    int frames = 0;
    while (decoder->NextFrame(&pts) == dshow::MovieDecoder::Step::Frame)
        ASSERT_LT(++frames, 100);
    EXPECT_EQ(frames, 10);
    ASSERT_TRUE(fs::remove(path));

    EXPECT_FALSE(decoder->SeekToStart());
    EXPECT_EQ(decoder->NextFrame(&pts), dshow::MovieDecoder::Step::Error);
    EXPECT_EQ(decoder->Width(), 0);
    EXPECT_EQ(decoder->Height(), 0);
    EXPECT_EQ(decoder->DurationMicroseconds(), 0);
    EXPECT_FALSE(decoder->HasAudio());
    std::vector<uint8_t> pixels(64 * 48 * 4);
    EXPECT_FALSE(decoder->ConvertFrame(pixels.data(), 64 * 4, 64, 48, dshow::FrameLayout::Bgr0));
    EXPECT_FALSE(decoder->SeekToStart());
    EXPECT_EQ(decoder->NextFrame(&pts), dshow::MovieDecoder::Step::Error);
}

// At the movie's end (the idle loop) and at the puzzle's end (RewindMovie) alike, the failed seek
// closes the movie; the stream left behind fails for good instead of answering the end again.
TEST_F(LostMovieTest, AMovieThatCannotStartAgainIsClosed) {
    for (const bool atPuzzleEnd : {false, true}) {
        SCOPED_TRACE(atPuzzleEnd ? "rewound at the puzzle's end" : "rewound at the movie's end");
        if (!fs::exists(path)) path = MakeMovie("raw.h264", false, "-c:v libx264 -pix_fmt yuv420p -f h264");
        ASSERT_TRUE(EnsureSharedDirectDraw());
        std::shared_ptr<dshow::MultiMediaStream> stream;
        ASSERT_GE(OpenMovie(path, SharedDirectDraw(), &stream), 0);
        stream->SetRealTimePacing(false);
        ASSERT_TRUE(SetUpMovieFrames());
        const std::shared_ptr<dshow::StreamSample> sample = MoviePlayer.sample;
        RunMovie();
        ASSERT_TRUE(fs::remove(path));

        if (atPuzzleEnd) {
            ASSERT_EQ(AdvanceMovieFrame(), dshow::S_OK);
            RewindMovie();
        } else {
            dshow::HRESULT hr;
            int updates = 0;
            while ((hr = AdvanceMovieFrame()) == dshow::S_OK)
                ASSERT_LT(++updates, 100);
            EXPECT_EQ(hr, dshow::MS_S_ENDOFSTREAM);
        }
        EXPECT_EQ(MoviePlayer.stream, nullptr);
        EXPECT_EQ(MoviePlayer.sample, nullptr);
        EXPECT_EQ(MoviePlayer.frameSurface, nullptr);
        EXPECT_EQ(MoviePlayer.framePicture, nullptr);
        // Later idle passes and rewinds find no movie.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(AdvanceMovieFrame(), dshow::MS_E_NOTINIT);
        RewindMovie();

        stream->SetState(dshow::STREAMSTATE_RUN);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sample->Update(0), dshow::E_FAIL);
            EXPECT_EQ(stream->Seek(0), dshow::E_FAIL);
        }
    }
}
