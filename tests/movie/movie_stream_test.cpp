/*
 * Plays small generated movies through the whole path, from opening the file to decoded frames in
 * a DirectDraw surface, the puzzle's picture and finally the screen. The order is fixed: shared
 * DirectDraw object, OpenMovie, SetUpMovieFrames, which already delivers frame 0, then RunMovie
 * and one AdvanceMovieFrame per further frame. The state lives in the global MoviePlayer until
 * CloseMovie. Frame n has a red value of 20 n, so a test can tell from one pixel which frame it is
 * looking at. Real-time pacing is mostly off, which lets the tests advance without waiting for the
 * clock.
 */
#include <chrono>
#include <random>

#include "movie_fixture.h"
#include "pictures/DDDisplay.h"
#include "platform/ddraw/display_modes.h"
#include "platform/ddraw/presenter.h"
#include "platform/ddraw/settings.h"

using namespace movie_test;

namespace {

struct Rgb {
    int r, g, b;
};

// The colour at (x, y) of a 32-bit frame surface (bytes blue, green, red, unused).
Rgb FramePixel(const ddraw::Surface& s, int x, int y) {
    // The pitch is in bytes and may be larger than four times the width, so rows are stepped by it
    // and not by the width.
    const uint8_t* p = s.Memory() + size_t(y) * size_t(s.Pitch()) + size_t(x) * 4;
    return {p[2], p[1], p[0]};
}

// Compression shifts colours a little. The default tolerance of 14 stays below the step of 20 in
// red between neighbouring frames.
void ExpectNear(Rgb got, Rgb want, int tolerance = 14) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

class MovieStreamTest : public MovieTest {
  protected:
    // Opens the movie on the shared DirectDraw object and sets up the frames.
    void Open(const std::string& path) {
        ASSERT_TRUE(EnsureSharedDirectDraw());
        std::shared_ptr<dshow::MultiMediaStream> stream;
        ASSERT_GE(OpenMovie(path, SharedDirectDraw(), &stream), 0);
        // The caller's stream and the player's are one object, so a setting made through either
        // applies to both.
        ASSERT_EQ(stream, MoviePlayer.stream);
        // Without this each advance would wait until its frame is due.
        stream->SetRealTimePacing(false);
        ASSERT_TRUE(SetUpMovieFrames());
    }
    // The middle pixel of the 64 x 48 frame; divided by 20 it gives the frame's number.
    int Red() const { return FramePixel(*MoviePlayer.frameSurface, 32, 24).r; }
};

} // namespace

TEST_F(MovieStreamTest, AMovieWithSoundOpensPlaysAndLoops) {
    Open(MakeMovie("sound.avi", true));
    EXPECT_TRUE(MoviePlayer.hasAudio);
    ASSERT_NE(MoviePlayer.framePicture, nullptr);
    EXPECT_EQ(MoviePlayer.framePicture->Width(), 64);
    EXPECT_EQ(MoviePlayer.framePicture->Height(), 48);
    EXPECT_EQ(MoviePlayer.framePicture->Depth(), 32);
    EXPECT_EQ(MoviePlayer.multimediaStream, MoviePlayer.stream);
    ExpectNear(FramePixel(*MoviePlayer.frameSurface, 32, 24), {0, 40, 90});

    // Stopped: the first frame is there, nothing further comes.
    EXPECT_EQ(AdvanceMovieFrame(), dshow::MS_E_NOTRUNNING);
    RunMovie();
    // Starts at 1 because SetUpMovieFrames delivered frame 0. The nine advances end on frame 9,
    // whose red is 180.
    for (int n = 1; n < 10; ++n) {
        ASSERT_EQ(AdvanceMovieFrame(), dshow::S_OK) << n;
        EXPECT_NEAR(Red(), 20 * n, 14) << n;
    }
    // The end: the stream seeks back to the start, and the first frame comes again.
    EXPECT_EQ(AdvanceMovieFrame(), dshow::MS_S_ENDOFSTREAM);
    EXPECT_NEAR(Red(), 180, 14); // the last frame stays until then
    ASSERT_EQ(AdvanceMovieFrame(), dshow::S_OK);
    EXPECT_NEAR(Red(), 0, 14);
    ASSERT_EQ(AdvanceMovieFrame(), dshow::S_OK);
    EXPECT_NEAR(Red(), 20, 14);

    // The sound went to the default renderer: a second of a 440 Hz tone at 22050 Hz, mono.
    EXPECT_EQ(audio.starts, 1);
    EXPECT_EQ(audio.rate, 22050);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_GT(audio.frames, 22050u / 2);
    // An average magnitude above 1000 per sample rules out silence, even if frames were counted.
    EXPECT_GT(audio.energy, int64_t(audio.frames) * 1000);
    EXPECT_GE(audio.flushes, 1); // the seek dropped what was queued
    ASSERT_FALSE(audio.pauses.empty());
    EXPECT_TRUE(audio.pauses.front()); // a new stream stands stopped
    EXPECT_FALSE(audio.pauses.back());
}

TEST_F(MovieStreamTest, AMovieWithoutSoundSaysSo) {
    Open(MakeMovie("silent.avi", false));
    EXPECT_FALSE(MoviePlayer.hasAudio);
    EXPECT_EQ(audio.starts, 0);
    RunMovie();
    // Frame 0 is already in the surface before the first advance, so counting starts at 1.
    int frames = 1;
    while (AdvanceMovieFrame() == dshow::S_OK)
        ++frames;
    EXPECT_EQ(frames, 10);
}

TEST_F(MovieStreamTest, MpegMoviesPlay) {
    // MPEG-1 knows no 10 frames per second: the second of movie comes as 25 frames.
    Open(MakeMovie("clip.mpg", true, "-c:v mpeg1video -q:v 2 -r 25 -f mpeg", "-c:a mp2 -b:a 64k"));
    EXPECT_TRUE(MoviePlayer.hasAudio);
    RunMovie();
    int frames = 1;
    dshow::HRESULT hr;
    while ((hr = AdvanceMovieFrame()) == dshow::S_OK)
        ++frames;
    EXPECT_EQ(hr, dshow::MS_S_ENDOFSTREAM);
    EXPECT_EQ(frames, 25);
    // The frames are repeated and not new ones, so the last still shows the red of source frame 9.
    EXPECT_NEAR(Red(), 180, 14);
    EXPECT_GT(audio.frames, 0u);
}

TEST_F(MovieStreamTest, FramesComeInTheRequestedFormat) {
    const std::string path = MakeMovie("formats.avi", false);
    struct Case {
        const char* name;
        ddraw::DDPIXELFORMAT format;
    };
    const Case cases[] = {{"32", ddraw::Format32()},
                          {"24", ddraw::Format24()},
                          {"565", ddraw::Format565()},
                          {"555", ddraw::Format555()}};
    // Padded rows, so that code which takes the pitch for width times pixel size would read the
    // wrong place.
    ddraw::ScopedPitchPolicy pitch{ddraw::PitchPolicy{16, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(EnsureSharedDirectDraw());
        ASSERT_GE(OpenMovie(path, SharedDirectDraw(), nullptr), 0);
        ddraw::DDSURFACEDESC want;
        want.dwFlags = ddraw::DDSD_PIXELFORMAT;
        want.ddpfPixelFormat = c.format;
        // The format has to be chosen between opening and SetUpMovieFrames, which creates the
        // frame surface from it.
        ASSERT_EQ(MoviePlayer.videoStream->AsDirectDraw()->SetFormat(want), dshow::S_OK);
        ASSERT_TRUE(SetUpMovieFrames());
        DDSurface& frame = *MoviePlayer.framePicture;
        EXPECT_EQ(frame.Depth(), int(c.format.dwRGBBitCount));
        // The frame's colour, read back through the surface's own conversion.
        DDSurface picture;
        ASSERT_TRUE(picture.Create(64, 48, 24));
        picture.Blit(frame, 0, 0);
        if (frame.Depth() == 24) picture.Blit(frame, 0, 0);
        // The pixel at the far corner, row 47 and column 63, where a wrong pitch or size shows
        // most.
        const uint8_t* p = picture.Lock() + 47 * picture.Pitch() + 63 * 3;
        ExpectNear({p[2], p[1], p[0]}, {0, 40, 90}, 16);
        picture.Unlock();
        // 0x7C00 is the red mask of 5-5-5. Pixels are stored low byte first, so bit 15 is 0x80 of
        // the second byte.
        if (c.format.dwRBitMask == 0x7C00) {
            // The game's 5-5-5 pixels carry bit 15.
            const uint8_t* q = frame.Lock();
            EXPECT_TRUE(q[1] & 0x80);
            frame.Unlock();
        }
        CloseMovie();
    }
}

TEST_F(MovieStreamTest, ThePuzzlePictureTakesTheFrameAtTheDisplaysDepth) {
    Open(MakeMovie("picture.avi", false));
    for (int depth : {24, 16, Depth16As555}) {
        SCOPED_TRACE(depth);
        DDSurface picture;
        ASSERT_TRUE(MakeMoviePicture(picture, depth));
        EXPECT_EQ(picture.Width(), 64);
        EXPECT_EQ(picture.Height(), 48);
        // Depth16As555 is a value for asking; the finished picture reports a plain 16.
        EXPECT_EQ(picture.Depth(), depth == Depth16As555 ? 16 : depth);
        const uint8_t* p = picture.Lock() + 10 * picture.Pitch() + 10 * picture.BytesPerPixel();
        uint32_t rgb;
        // 24-bit pixels are stored as blue, green, red. In 16 bits the layout is 5-6-5 or 5-5-5,
        // so the picture has to convert its own pixels.
        if (depth == 24)
            rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        else
            rgb = picture.PixelToRGB(uint32_t(p[0]) | uint32_t(p[1]) << 8);
        picture.Unlock();
        ExpectNear({int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)}, {0, 40, 90}, 16);
    }
}

TEST_F(MovieStreamTest, PauseAndResumeAroundDialogs) {
    Open(MakeMovie("pause.avi", false));
    int recreated = 0;
    // Counts the calls. As the steps below show, ResumeMovie's argument decides whether the
    // palette is recreated, independently of whether the movie restarts.
    SetToolPaletteRecreator([&] { ++recreated; });
    dshow::STREAM_STATE state;
    RunMovie();

    PauseMovie(0);
    ResumeMovie(0);
    MoviePlayer.stream->GetState(&state);
    EXPECT_EQ(state, dshow::STREAMSTATE_RUN);
    EXPECT_EQ(recreated, 0);

    PauseMovie(1);
    MoviePlayer.stream->GetState(&state);
    EXPECT_EQ(state, dshow::STREAMSTATE_STOP);
    EXPECT_EQ(AdvanceMovieFrame(), dshow::MS_E_NOTRUNNING);
    ResumeMovie(1);
    MoviePlayer.stream->GetState(&state);
    EXPECT_EQ(state, dshow::STREAMSTATE_RUN);
    EXPECT_EQ(recreated, 1);
    EXPECT_EQ(AdvanceMovieFrame(), dshow::S_OK);

    // A movie stopped before the dialog stays stopped after it.
    MoviePlayer.stream->SetState(dshow::STREAMSTATE_STOP);
    // Pausing has to note that the movie was already stopped, or resuming would start one that the
    // player had halted.
    PauseMovie(1);
    ResumeMovie(0);
    MoviePlayer.stream->GetState(&state);
    EXPECT_EQ(state, dshow::STREAMSTATE_STOP);

    CloseMovie();
    PauseMovie(1); // nothing open: nothing happens
    ResumeMovie(1);
    // The palette is recreated even with no movie open: only the stream part is skipped.
    EXPECT_EQ(recreated, 2);
}

TEST_F(MovieStreamTest, ARunningStreamDeliversFramesWhenTheyAreDue) {
    Open(MakeMovie("paced.avi", false));
    // Turns on the pacing that Open switched off.
    MoviePlayer.stream->SetRealTimePacing(true);
    RunMovie();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(AdvanceMovieFrame(), dshow::S_OK);
    // Frames 1 to 5 of a 10 per second movie are due at 100 to 500 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    dshow::STREAM_TIME t = 0;
    MoviePlayer.stream->GetTime(&t);
    // Stream time counts in units of 100 nanoseconds, so 4,500,000 is 450 ms. Both limits lie 50
    // ms under the 500 ms at which frame 5 is due.
    EXPECT_GE(t, 4'500'000);
}

TEST_F(MovieStreamTest, AModeChangeDoesNotStopTheMovie) {
    Open(MakeMovie("mode.avi", false));
    RunMovie();
    ASSERT_EQ(AdvanceMovieFrame(), dshow::S_OK);
    // Losing every surface is what a change of display mode does. The next advance has to restore
    // the frame surface before it writes frame 2, whose red is 40.
    SharedDirectDraw()->MarkAllSurfacesLost();
    ASSERT_EQ(AdvanceMovieFrame(), dshow::S_OK);
    EXPECT_EQ(MoviePlayer.frameSurface->IsLost(), ddraw::DD_OK);
    EXPECT_NEAR(Red(), 40, 14);
    MoviePlayer.frameSurface->MarkLost();
    // Now restoring itself is refused, and the advance reports the lost surface instead of
    // delivering a frame.
    MoviePlayer.frameSurface->SetRestoreResult(ddraw::DDERR_WRONGMODE);
    EXPECT_EQ(AdvanceMovieFrame(), ddraw::DDERR_SURFACELOST);
}

TEST_F(MovieStreamTest, RewindStartsAgainFromTheFirstFrame) {
    Open(MakeMovie("rewind.avi", false));
    RunMovie();
    for (int i = 0; i < 4; ++i)
        AdvanceMovieFrame();
    EXPECT_NEAR(Red(), 80, 14);
    // Four advances led to frame 4, red 80. The rewind leaves the stream running, so the next
    // advance delivers frame 0 without another RunMovie.
    RewindMovie();
    ASSERT_EQ(AdvanceMovieFrame(), dshow::S_OK);
    EXPECT_NEAR(Red(), 0, 14);
}

TEST_F(MovieStreamTest, MoviesThatCannotBeOpenedFail) {
    ASSERT_TRUE(EnsureSharedDirectDraw());
    std::shared_ptr<dshow::MultiMediaStream> stream;
    EXPECT_LT(OpenMovie((dir / "missing.avi").string(), SharedDirectDraw(), &stream), 0);
    // A failed open leaves both the caller's pointer and the player empty.
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(MoviePlayer.stream, nullptr);
    const std::string junk = WriteFile(dir / "junk.avi", 5000);
    EXPECT_LT(OpenMovie(junk, SharedDirectDraw(), &stream), 0);
    // An audio file has no pictures.
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                            "\"sine=duration=0.2\" \"" +
                            (dir / "tone.wav").string() + "\"";
    // Checked because a missing file would make OpenMovie fail as well, and the test would pass
    // for the wrong reason.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_LT(OpenMovie((dir / "tone.wav").string(), SharedDirectDraw(), &stream), 0);
    EXPECT_EQ(MoviePlayer.stream, nullptr);
    // With no movie open these two report failure, so callers need not check for one first.
    EXPECT_FALSE(SetUpMovieFrames());
    EXPECT_EQ(AdvanceMovieFrame(), dshow::MS_E_NOTINIT);
}

TEST_F(MovieStreamTest, WithoutStreamingNoMovieOpens) {
    // The movie itself is playable, so the failure below can come only from the switch.
    const std::string path = MakeMovie("nostream.avi", false);
    dshow::SetStreamingInstalled(false);
    EXPECT_FALSE(IsDirectShowInstalled());
    ASSERT_TRUE(EnsureSharedDirectDraw());
    EXPECT_LT(OpenMovie(path, SharedDirectDraw(), nullptr), 0);
    dshow::SetStreamingInstalled(true);
    EXPECT_TRUE(IsDirectShowInstalled());
}

TEST_F(MovieStreamTest, CloseMovieClearsEverything) {
    // Opened with sound so that hasAudio is true beforehand and its reset can be seen.
    Open(MakeMovie("close.avi", true));
    CloseMovie();
    EXPECT_EQ(MoviePlayer.multimediaStream, nullptr);
    EXPECT_EQ(MoviePlayer.stream, nullptr);
    EXPECT_EQ(MoviePlayer.videoStream, nullptr);
    EXPECT_EQ(MoviePlayer.directDrawVideoStream, nullptr);
    EXPECT_EQ(MoviePlayer.frameSurface, nullptr);
    EXPECT_EQ(MoviePlayer.sample, nullptr);
    EXPECT_EQ(MoviePlayer.framePicture, nullptr);
    EXPECT_FALSE(MoviePlayer.hasAudio);
}

TEST_F(MovieStreamTest, CopySurfaceToPictureCopiesRowsUpToTheSmallerPitch) {
    ddraw::DDSURFACEDESC d;
    d.dwFlags = ddraw::DDSD_WIDTH | ddraw::DDSD_HEIGHT | ddraw::DDSD_PIXELFORMAT;
    d.dwWidth = 5;
    d.dwHeight = 4;
    d.ddpfPixelFormat = ddraw::Format24();
    std::shared_ptr<ddraw::Surface> frame;
    {
        // The policy holds only inside this block, so the picture created later has a smaller
        // pitch than the frame.
        ddraw::ScopedPitchPolicy wide{ddraw::PitchPolicy{4, 9}};
        ASSERT_EQ(ddraw::Surface::Create(d, &frame), ddraw::DD_OK);
    }
    // Each byte holds its own offset plus one, modulo 256, so a copied byte tells where it came
    // from.
    for (size_t i = 0; i < size_t(frame->Pitch()) * 4; ++i)
        frame->Memory()[i] = uint8_t(i + 1);
    DDSurface picture;
    // One row fewer than the frame, so the copy must also stop at the picture's height.
    ASSERT_TRUE(picture.Create(5, 3, 24));
    ASSERT_LT(picture.Pitch(), frame->Pitch());
    CopySurfaceToPicture(frame.get(), &picture);
    const uint8_t* p = picture.Lock();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < picture.Pitch(); ++x)
            ASSERT_EQ(p[y * picture.Pitch() + x], uint8_t(y * frame->Pitch() + x + 1)) << x << "," << y;
    picture.Unlock();
    frame->MarkLost(); // a frame that cannot be locked copies nothing
    // The first copy left 1 in the first byte. Clearing it makes a zero afterwards proof that the
    // second call wrote nothing.
    picture.Fill(0, nullptr);
    CopySurfaceToPicture(frame.get(), &picture);
    EXPECT_EQ(picture.Lock()[0], 0);
    picture.Unlock();
}

TEST_F(MovieStreamTest, DamagedMoviesFailOrPlayButNeverCrashOrHang) {
    const std::string good = MakeMovie("good.avi", true);
    const std::string bytes = ReadAll(good);
    ASSERT_GT(bytes.size(), 2000u);
    // A fixed seed gives the same damage on every run, so a failing variant can be repeated by its
    // number.
    std::mt19937 rng(1234);
    int opened = 0;
    for (int variant = 0; variant < 24; ++variant) {
        SCOPED_TRACE(variant);
        std::string damaged = bytes;
        // Of the 24 variants, 8 are cut short, 8 get up to 8 changed bytes and 8 get up to 200.
        if (variant % 3 == 0) {
            // The remainder can be 0, so the new length runs from an empty file to one byte less
            // than the original.
            damaged.resize(size_t(rng() % damaged.size())); // cut short
        } else {
            const int flips = variant % 3 == 1 ? 8 : 200;
            for (int i = 0; i < flips; ++i)
                damaged[rng() % damaged.size()] = char(rng());
        }
        const fs::path p = dir / ("damaged" + std::to_string(variant) + ".avi");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is opened.
        std::ofstream(p, std::ios::binary) << damaged;
        ASSERT_TRUE(EnsureSharedDirectDraw());
        if (OpenMovie(p.string(), SharedDirectDraw(), nullptr) >= 0) {
            ++opened;
            MoviePlayer.stream->SetRealTimePacing(false);
            if (SetUpMovieFrames()) {
                RunMovie();
                // Forty advances take a ten-frame movie past its end several times, so seeking
                // back in a damaged file is tried too.
                for (int i = 0; i < 40; ++i) {
                    const dshow::HRESULT hr = AdvanceMovieFrame();
                    ASSERT_TRUE(hr == dshow::S_OK || hr == dshow::MS_S_ENDOFSTREAM || dshow::Failed(hr))
                        << hr;
                }
                EXPECT_LE(MoviePlayer.framePicture->Width(), 4096);
            }
        }
        // Runs for each variant, opened or not, so the next one starts with an empty player.
        CloseMovie();
        EXPECT_EQ(MoviePlayer.stream, nullptr);
    }
    EXPECT_GT(opened, 0); // some damage leaves a playable movie
}

namespace {

// Puts the presented rectangles together into one full-screen picture that a test can read pixel
// by pixel.
class ScreenSink : public ddraw::PresentSink {
  public:
    void Resize(int w, int h) override {
        width = w;
        // Starts out black, so places that were not presented read as 0.
        screen.assign(size_t(w) * size_t(h), 0);
    }
    void Present(const win::RECT& r, const uint32_t* px, size_t stride) override {
        // Right and bottom are exclusive. The source begins at the rectangle's top left corner,
        // hence the subtraction, and its stride counts pixels, not bytes.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                screen[size_t(y) * size_t(width) + size_t(x)] =
                    px[size_t(y - r.top) * stride + size_t(x - r.left)];
    }
    int width = 0;
    std::vector<uint32_t> screen;
};

} // namespace

TEST_F(MovieStreamTest, AMovieReachesTheScreenInTheDisplaysTrueColourMode) {
    // The screen's size is global, so the end of the test sets it to 1024 x 768 again.
    ddraw::ConfigureScreen(320, 240);
    DDDisplay display;
    const win::HWND window = reinterpret_cast<win::HWND>(uintptr_t(0x1000));
    ASSERT_TRUE(display.Create(window, 320, 240, 8, TRUE, TRUE));
    Open(MakeMovie("screen.avi", false));
    const int depth = FindBestDepth(320, 240, MoviePlayer.framePicture->Depth());
    ASSERT_EQ(depth, 24); // 32-bit frames take the deepest mode of at most 24 bits
    ASSERT_TRUE(display.ChangeMode(320, 240, depth, -1));
    DDSurface picture;
    ASSERT_TRUE(MakeMoviePicture(picture, depth));
    RunMovie();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AdvanceMovieFrame(), dshow::S_OK);
    // The picture was made when frame 0 was current. Three advances later it has to be filled
    // again to show frame 3, red 60.
    ASSERT_TRUE(CopyMovieFrame(picture));
    display.Blit(picture, 100, 50);

    ScreenSink sink;
    ddraw::Presenter presenter(sink);
    presenter.Present();
    ASSERT_EQ(sink.width, 320);
    // The picture lies at (100, 50), so its pixel (30, 20) is at (130, 70) on the screen, index 70
    // * 320 + 130 = 22530.
    const uint32_t shown = sink.screen[size_t(50 + 20) * 320 + 100 + 30];
    ExpectNear({int(shown >> 16), int((shown >> 8) & 0xFF), int(shown & 0xFF)}, {60, 40, 90}, 16);
    EXPECT_EQ(sink.screen[0], 0u); // the rest of the screen was cleared to black
    CloseMovie();
    ddraw::ConfigureScreen(1024, 768);
}
