/*
 * Measures whether sound really leaves the OpenAL output, by rendering its loopback device into
 * memory and taking the loudness. Nothing is played in real time: each Render call pulls the next
 * stretch of sound, so the order of calls is the timeline. The first test drives the output
 * directly and the second through the movie player.
 */
#include <cmath>

#include "movie_fixture.h"

using namespace movie_test;

namespace {

constexpr int Rate = 22050;

double Rms(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

std::vector<float> Render(const dshow::LoopbackRender& render, size_t frames) {
    std::vector<float> out(frames);
    render(out.data(), frames);
    return out;
}

} // namespace

TEST(OpenALAudioOutput, PlaysPausesAndFlushes) {
    dshow::LoopbackRender render;
    auto out = dshow::CreateOpenALLoopbackOutput(Rate, &render);
    ASSERT_NE(out, nullptr) << "OpenAL's loopback device is needed";
    ASSERT_TRUE(out->Start(Rate, 1));
    std::vector<int16_t> tone(Rate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / Rate));
    out->Write(tone.data(), tone.size());
    out->SetPaused(false);
    // A peak of 8000 is about 0.24 of full scale, and a sine's RMS is that over the square root of
    // two, about 0.17.
    EXPECT_GT(Rms(Render(render, 4096)), 0.1);
    out->SetPaused(true);
    EXPECT_EQ(Rms(Render(render, 4096)), 0.0);
    out->Flush();
    out->SetPaused(false);
    EXPECT_EQ(Rms(Render(render, 4096)), 0.0); // nothing left to hear
    out->Write(tone.data(), 8192);
    EXPECT_GT(Rms(Render(render, 4096)), 0.1);
}

TEST_F(MovieTest, AMoviesSoundIsHeardWhileItRunsAndNotWhilePaused) {
    dshow::LoopbackRender render;
    // Must be set before OpenMovie, which creates the output and thereby fills render.
    dshow::SetAudioOutputFactory([&] { return dshow::CreateOpenALLoopbackOutput(Rate, &render); });
    const std::string path = MakeMovie("heard.avi", true);
    ASSERT_TRUE(EnsureSharedDirectDraw());
    ASSERT_GE(OpenMovie(path, SharedDirectDraw(), nullptr), 0);
    ASSERT_TRUE(render);
    MoviePlayer.stream->SetRealTimePacing(false);
    ASSERT_TRUE(SetUpMovieFrames());
    EXPECT_EQ(Rms(Render(render, 2048)), 0.0); // stopped
    RunMovie();
    for (int i = 0; i < 5; ++i)
        AdvanceMovieFrame();
    EXPECT_GT(Rms(Render(render, 2048)), 0.05);
    PauseMovie(1);
    EXPECT_EQ(Rms(Render(render, 2048)), 0.0);
    ResumeMovie(0);
    EXPECT_GT(Rms(Render(render, 2048)), 0.05);
    // Closed here because render is a local that the output was created with.
    CloseMovie();
}
