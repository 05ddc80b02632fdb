// Minimize posted to a real view: the CD paused and held once, the screen mode given back, the
// frame minimised; the first paint afterwards undoes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "audio/CdPlayer.h"
#include "platform/mci/mci.h"
#include "shell/ViewCommands.h"
#include "tests/shell_view/view_fixture.h"

namespace {

// A small disc image is built in a temporary folder so that a real CD player object can play, be
// paused by Minimize and go on after the next paint. Minimize sets shell::RestorePending, and the
// first paint of the restored frame clears it and lets go of the held player. The tests follow
// these flags together with gCDAudioState, once with a playing disc and once without.
constexpr win::UINT kMinimize = 32847;

class MinimizeTest : public ViewFixture {
  protected:
    void SetUp() override {
        mci::SetCdOutput(mci::Output::Manual);
        // The process id in the name keeps test programs running side by side out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("quilfen-minimize-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        {
            std::ofstream bin(dir / "disc.bin", std::ios::binary);
            // An audio sector has 2352 bytes and a second has 75 sectors, so 20 seconds of silence
            // take 3,528,000 bytes. The block around the stream closes the file before the disc is
            // opened.
            std::vector<char> silence(size_t(2352) * 75 * 20);
            bin.write(silence.data(), std::streamsize(silence.size()));
        }
        std::ofstream(dir / "disc.cue")
            << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        SetCdSource((dir / "disc.cue").string());
        ResetCDAudioState();
        SetCdMessageHandler([](std::string_view, std::string_view) {});
        Start(320, 240, 24);
        shell::ViewHooks& hooks = shell::GetViewHooks();
        shell::FillViewCommandHooks(hooks);
        PaintAll();
    }
    // A test that stops early may leave the paused player held, so it is released before the CD
    // state is reset and the devices are closed. The folder goes last, once nothing uses the disc
    // image.
    void TearDown() override {
        if (shell::HoldsPausedCdPlayer()) shell::RunRestoreAfterMinimize();
        ResetCDAudioState();
        ViewFixture::TearDown();
        mci::CloseAllDevices();
        SetCdSource("");
        SetCdMessageHandler(nullptr);
        std::filesystem::remove_all(dir);
    }
    void Post(win::UINT id) {
        view->PostMessage(win::WM_COMMAND, id, 0);
        win::PumpMessages();
    }
    static void SetCdSource(const std::string& s) { mci::SetCdSource(s); }
    std::filesystem::path dir;
};

TEST_F(MinimizeTest, APlayingCdIsPausedOnceAndResumedByTheFirstPaintAfterwards) {
    {
        // The player object is gone at the end of this block, but the disc plays on, as the
        // assertion after it confirms.
        CCDAudio cd;
        cd.Play();
    }
    ASSERT_EQ(gCDAudioState.playing, 1u);
    Post(kMinimize);
    EXPECT_EQ(shell::RestorePending, 1u);
    EXPECT_TRUE(frame->IsIconic());
    EXPECT_TRUE(shell::HoldsPausedCdPlayer());
    EXPECT_EQ(gCDAudioState.paused, 1u);
    // A second Minimize before the paint keeps the one paused player.
    Post(kMinimize);
    // If Minimize merely toggled the pause, the second one would set the disc going again and
    // paused would be 0 here.
    EXPECT_TRUE(shell::HoldsPausedCdPlayer());
    EXPECT_EQ(gCDAudioState.paused, 1u);

    // Showing the frame comes first; the paint that follows is what resumes the disc and clears
    // the flag.
    frame->ShowWindow(win::SW_RESTORE);
    PaintAll();
    EXPECT_EQ(shell::RestorePending, 0u);
    EXPECT_FALSE(shell::HoldsPausedCdPlayer());
    EXPECT_EQ(gCDAudioState.paused, 0u);
    EXPECT_EQ(gCDAudioState.playing, 1u);
}

TEST_F(MinimizeTest, WithoutACdNoPlayerIsHeld) {
    // A disc is loaded but was not started, so no player is held, while the restore is still
    // marked as pending for the paint.
    Post(kMinimize);
    EXPECT_EQ(shell::RestorePending, 1u);
    EXPECT_TRUE(frame->IsIconic());
    EXPECT_FALSE(shell::HoldsPausedCdPlayer());
    frame->ShowWindow(win::SW_RESTORE);
    PaintAll();
    EXPECT_EQ(shell::RestorePending, 0u);
}

} // namespace
