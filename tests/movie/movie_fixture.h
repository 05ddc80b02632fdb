// Movies made by the tests with the ffmpeg tool in a temporary folder, a recording audio renderer,
// and fakes of the questions, the folder picker and the progress window.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/MoviePicture.h"
#include "platform/dshow/audio_output.h"
#include "tests/support/movie_test_support.h"

namespace movie_test {

namespace fs = std::filesystem;

// What the recording output was told. It is kept apart from the output, so a test can still read
// it after the player has destroyed the output.
struct AudioLog {
    int starts = 0;
    int rate = 0;
    int channels = 0;
    size_t frames = 0;
    // Sum of the samples' absolute values: -3 and 5 add 8, and silence adds nothing. 64 bits are
    // needed because a few seconds of loud sound exceed 32.
    int64_t energy = 0;
    int flushes = 0;
    // Keeps the order of the calls, so tests can check the first and the last state.
    std::vector<bool> pauses;
};

class RecordingOutput : public dshow::AudioOutput {
  public:
    explicit RecordingOutput(AudioLog& log) : log_(log) {}
    bool Start(int rate, int channels) override {
        ++log_.starts;
        log_.rate = rate;
        log_.channels = channels;
        return true;
    }
    void Write(const int16_t* s, size_t frames) override {
        log_.frames += frames;
        // Samples are interleaved, so there are frames times channels of them. The channel count
        // comes from Start; before that it is 0 and no energy is added.
        for (size_t i = 0; i < frames * size_t(log_.channels); ++i)
            log_.energy += s[i] < 0 ? -s[i] : s[i];
    }
    void SetPaused(bool p) override { log_.pauses.push_back(p); }
    void Flush() override { ++log_.flushes; }

  private:
    AudioLog& log_;
};

// Answers from queues that a test fills in advance and records what it was asked. Each call takes
// the front entry, and an empty queue means cancel, so a question that no test planned for cannot
// leave a test waiting.
class FakeUi : public MovieUserInterface {
  public:
    int Ask(const std::string& text, const std::string& caption, win::UINT buttons) override {
        // Caption and text are joined as "caption: text", the form in which tests compare them.
        questions.push_back(caption + ": " + text);
        if (answers.empty()) return IdCancel;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    int PickFolder(const std::string& title, const std::string& initial, std::string* folder) override {
        pickerTitles.push_back(title);
        pickerInitial.push_back(initial);
        // On cancel the caller's folder string is left as it was.
        if (pickedFolders.empty()) return IdCancel;
        *folder = pickedFolders.front();
        pickedFolders.erase(pickedFolders.begin());
        return IdOk;
    }
    void OpenProgress(const std::string& text) override {
        progressText = text;
        ++opened;
    }
    void SetProgress(int p) override { progress.push_back(p); }
    void CloseProgress() override { ++closed; }

    std::vector<int> answers;
    std::vector<std::string> questions;
    std::vector<std::string> pickedFolders, pickerTitles, pickerInitial;
    std::string progressText;
    std::vector<int> progress;
    int opened = 0, closed = 0;
};

// Gives each test its own folder and points the player's global hooks at recording fakes. The
// hooks refer to members of this object, so TearDown has to detach them before it is destroyed.
class MovieTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("quilfen-movie-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an aborted run with the same process id may have left.
        fs::remove_all(dir);
        fs::create_directories(dir);
        dshow::SetAudioOutputFactory([this] { return std::make_unique<RecordingOutput>(audio); });
        // A global switch that a test may have left off after failing midway.
        dshow::SetStreamingInstalled(true);
        SetMovieUserInterface(&ui);
        SetMovieStorage({});
    }
    void TearDown() override {
        // Closed first, while the audio log, the fake windows and the movie files still exist.
        CloseMovie();
        dshow::SetAudioOutputFactory(nullptr);
        SetMovieUserInterface(nullptr);
        SetMovieStorage({});
        SetToolPaletteRecreator(nullptr);
        ReleaseSharedDirectDraw();
        // With an error code the removal does not throw, so a leftover file cannot fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Ten frames at 10 per second, 64 x 48; frame n has red 20 n, green 40, blue 90.
    std::string MakeMovie(const std::string& name, bool sound, const std::string& video = "-c:v mpeg4 -q:v 2",
                          const std::string& audioCodec = "-c:a pcm_s16le") {
        const fs::path out = dir / name;
        EXPECT_TRUE(movietest::MakeTestMovie(out.string(), sound, video, audioCodec)) << name;
        EXPECT_TRUE(fs::exists(out));
        return out.string();
    }

    static std::string WriteFile(const fs::path& p, size_t bytes) {
        std::ofstream f(p, std::ios::binary);
        // Byte i is i * 31 + 7 modulo 256, so files begin 7, 38, 69 and have known contents that
        // differ from byte to byte.
        for (size_t i = 0; i < bytes; ++i)
            f.put(char(i * 31 + 7));
        return p.string();
    }
    static std::string ReadAll(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    fs::path dir;
    AudioLog audio;
    FakeUi ui;
};

} // namespace movie_test
