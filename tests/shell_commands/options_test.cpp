// The Video Options and CD Music Options commands posted to a real view.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/CdPlayer.h"
#include "platform/mci/mci.h"
#include "shell/ShellDialogs.h"
#include "shell/ViewCommands.h"
#include "shell/state/MusicSettings.h"
#include "tests/shell_view/view_fixture.h"

namespace {

// Each test sets the stored option, installs a dialog script, posts the command and compares the
// option afterwards. The CD command may first ask through a message box whether to stop MIDI
// music, so its test scripts both kinds of window. SetUp supplies a disc image before the view
// starts, and TearDown clears the scripts and puts the shared music flag back.
constexpr win::UINT kVideoOptions = 32851;
constexpr win::UINT kCdOptions = 32837;

class OptionsTest : public ViewFixture {
  protected:
    void SetUp() override {
        // A one-track disc of silence, so that the CD options dialog finds a CD.
        mci::SetCdOutput(mci::Output::Manual);
        dir = std::filesystem::temp_directory_path() / ("quilfen-options-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        {
            // The inner block closes the image, so all the silence is on disk before the cue sheet
            // is handed to the CD source.
            std::ofstream bin(dir / "disc.bin", std::ios::binary);
            std::vector<char> silence(size_t(2352) * 75 * 20);
            bin.write(silence.data(), std::streamsize(silence.size()));
        }
        std::ofstream(dir / "disc.cue")
            << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        mci::SetCdSource((dir / "disc.cue").string());
        ResetCDAudioState();
        Start(320, 240, 24);
        shell::FillViewCommandHooks(shell::GetViewHooks());
        SetCdMessageHandler([](std::string_view, std::string_view) {});
    }
    // The scripts capture local variables of the tests by reference, so they are cleared here,
    // where it happens even after a failed assertion. MidiMusicOn goes back to 1 because the CD
    // test ends with it at 0.
    void TearDown() override {
        win::GetHeadlessUi().dialogScript = nullptr;
        win::GetHeadlessUi().messageBoxScript = nullptr;
        SetCdMessageHandler(nullptr);
        ResetCDAudioState();
        shell::MidiMusicOn = 1;
        ViewFixture::TearDown();
        mci::CloseAllDevices();
        mci::SetCdSource("");
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    void Post(win::UINT id) {
        view->PostMessage(win::WM_COMMAND, id, 0);
        win::PumpMessages();
    }
};

TEST_F(OptionsTest, VideoOptionsOkStoresHardwareStretchingAndCancelKeepsIt) {
    // The box is always set to the opposite of the stored value. With OK the result follows the
    // box, so 1 becomes 0; with Cancel the stored 1 stays 1.
    const struct {
        uint32_t before;
        uint32_t checked;
        int result;
        uint32_t after;
    } cases[] = {
        {1, 0, win::IDOK, 0}, {0, 1, win::IDOK, 1}, {1, 0, win::IDCANCEL, 1}, {0, 1, win::IDCANCEL, 0}};
    for (const auto& c : cases) {
        shell::gPreferenceBlock.hardwareStretching = c.before;
        int shown = 0;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            ++shown;
            // The dialog has to open showing the stored setting, which is checked before the
            // script changes the box.
            EXPECT_EQ(dlg.IsDlgButtonChecked(kHardwareStretchingCheckId) != 0, c.before != 0);
            dlg.CheckDlgButton(kHardwareStretchingCheckId, c.checked);
            dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(c.result, win::BN_CLICKED), 0);
        };
        Post(kVideoOptions);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(shell::gPreferenceBlock.hardwareStretching, c.after) << c.before << " " << c.result;
    }
}

TEST_F(OptionsTest, CdOptionsAsksToStopMidiMusicFirstAndShowsTheDialog) {
    // The dialog must appear after either answer; No only leaves the music on.
    for (int answer : {win::IDNO, win::IDYES}) {
        shell::MidiMusicOn = 1;
        shell::gPreferenceBlock.midiMusicOn = 1;
        std::vector<std::string> asked;
        win::GetHeadlessUi().messageBoxScript = [&](const win::HeadlessUi::MessageBoxCall& call) {
            // Caption and text are joined so that one comparison covers both, and the list also
            // shows that the question came exactly once.
            asked.push_back(call.caption + ": " + call.text);
            return answer;
        };
        int shown = 0;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            ++shown;
            dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED), 0);
        };
        Post(kCdOptions);
        EXPECT_EQ(asked, (std::vector<std::string>{"Midi is playing: Stop Midi Music?"}));
        EXPECT_EQ(shown, 1);
        // The running flag and the stored preference must agree: both 0 after Yes, both still 1
        // after No.
        const uint32_t on = answer == win::IDYES ? 0u : 1u;
        EXPECT_EQ(shell::MidiMusicOn, on) << answer;
        EXPECT_EQ(shell::gPreferenceBlock.midiMusicOn, on) << answer;
    }
    // MIDI off: no question.
    int questions = 0;
    std::string last;
    // Both scripts are replaced here, as the earlier ones refer to variables of the finished loop.
    // This one keeps the text it was asked, so a failure names the unexpected question.
    win::GetHeadlessUi().messageBoxScript = [&](const win::HeadlessUi::MessageBoxCall& call) {
        last = call.caption + ": " + call.text;
        ++questions;
        return win::IDYES;
    };
    win::GetHeadlessUi().dialogScript = [](win::Dialog& dlg) {
        dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED), 0);
    };
    shell::MidiMusicOn = 0;
    Post(kCdOptions);
    EXPECT_EQ(questions, 0) << last;
}

} // namespace
