// The "sequencer" device of the MCI stand-in: command results, notifications, positions.
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "music_support.h"

using namespace mci;
using namespace music_test;

namespace {

// Sends MCI commands to the "sequencer" device and checks result codes, positions and the
// notifications that reach the window. The helpers open a file, start a play that notifies, and
// query one status item. On the manual output time moves only when the test renders, so positions
// and ends can be placed to within a 10 ms step; the system output test has to wait in real time
// instead. Notifications are posted, so they count only after messages are pumped, which Play does
// at each step.
class SequencerTest : public MciFixture {
  protected:
    // No device type is given, so the file's extension has to lead to the sequencer. The id is
    // stored even when the open fails, so check the error first.
    MCIERROR OpenFile(const std::string& path, MCIDEVICEID* id = nullptr) {
        MCI_OPEN_PARMS p;
        p.lpstrElementName = path;
        MCIERROR err = mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, &p);
        if (id) *id = p.wDeviceID;
        return err;
    }
    // Without a start position the play goes on from where the device stands, so this serves both
    // to start and to resume. It does not wait: the end arrives later as a message.
    MCIERROR PlayNotify(MCIDEVICEID id) {
        MCI_PLAY_PARMS p;
        p.dwCallback = window;
        return mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, &p);
    }
    DWORD StatusItem(MCIDEVICEID id, DWORD item) {
        MCI_STATUS_PARMS p;
        p.dwItem = item;
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        // After a failure the returned number means nothing.
        EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &p), 0u);
        return p.dwReturn;
    }
};

TEST_F(SequencerTest, OpenErrorsByCause) {
    WriteFile(dir / "text.txt", {'h', 'i'});
    WriteFile(dir / "fake.mid",
              {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 1, 2, 3, 4, 5, 6, 7, 8, 9, 0});
    std::vector<uint8_t> cut = TinyMidi(300);
    // The header chunk takes 14 bytes (4 for its name, 4 for the length, 6 of data), so 16 leaves
    // just the first two letters of the track's name.
    cut.resize(16); // the header without its track
    WriteFile(dir / "cut.mid", cut);
    struct Case {
        std::string path;
        MCIERROR error;
    } cases[] = {
        {dir / "missing.mid", MCIERR_FILE_NOT_FOUND},
        {dir / "text.txt", MCIERR_EXTENSION_NOT_FOUND},
        {dir / "fake.mid", MCIERR_INVALID_FILE},
        {dir / "cut.mid", MCIERR_INVALID_FILE},
        {"", MCIERR_MISSING_PARAMETER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenFile(c.path), c.error) << c.path;

    // A valid song, so the two failures below can come only from the output and the SoundFont. The
    // output is set back in between to keep the causes apart.
    WriteFile(dir / "song.mid", TinyMidi(300));
    SetSequencerOutput(Output::None);
    EXPECT_EQ(OpenFile(dir / "song.mid"), MCIERR_SEQ_NOMIDIPRESENT);
    SetSequencerOutput(Output::Manual);
    SetSoundFontPath(dir / "no-such.sf2");
    EXPECT_EQ(OpenFile(dir / "song.mid"), MCIERR_SEQ_NOMIDIPRESENT);
}

TEST_F(SequencerTest, PlayToTheEndNotifiesTheWindowOnce) {
    WriteFile(dir / "song.mid", TinyMidi(300));
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenFile(dir / "song.mid", &id), 0u);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, 65535u);
    EXPECT_EQ(StatusItem(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    // Nothing advances before the play.
    Play(100);
    EXPECT_EQ(StatusItem(id, MCI_STATUS_POSITION), 0u);

    ASSERT_EQ(PlayNotify(id), 0u);
    EXPECT_EQ(StatusItem(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    Play(150);
    EXPECT_TRUE(window->notes.empty());
    DWORD pos = StatusItem(id, MCI_STATUS_POSITION);
    // One rendering step of 10 ms is allowed on either side of 150.
    EXPECT_GE(pos, 140u);
    EXPECT_LE(pos, 160u);
    Play(400);
    ASSERT_EQ(window->notes.size(), 1u);
    EXPECT_EQ(window->notes[0].first, MCI_NOTIFY_SUCCESSFUL);
    // The message's second parameter carries the device id, which tells the receiver whose play
    // has ended.
    EXPECT_EQ(window->notes[0].second, win::LPARAM(id));
    EXPECT_EQ(StatusItem(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    Play(200);
    EXPECT_EQ(window->notes.size(), 1u);
}

TEST_F(SequencerTest, PauseHoldsThePositionAndStopAbortsTheNotification) {
    WriteFile(dir / "song.mid", TinyMidi(400));
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenFile(dir / "song.mid", &id), 0u);
    ASSERT_EQ(PlayNotify(id), 0u);
    Play(100);
    MCI_GENERIC_PARMS g;
    ASSERT_EQ(mciSendCommand(id, MCI_PAUSE, MCI_WAIT, &g), 0u);
    EXPECT_EQ(StatusItem(id, MCI_STATUS_MODE), MCI_MODE_PAUSE);
    DWORD held = StatusItem(id, MCI_STATUS_POSITION);
    Play(1000);
    EXPECT_EQ(StatusItem(id, MCI_STATUS_POSITION), held);
    EXPECT_EQ(window->Count(MCI_NOTIFY_ABORTED), 1); // the play's notification ends with the pause
    ASSERT_EQ(PlayNotify(id), 0u);                   // resume from where it stood
    // About 200 of 400 ms are played by now, so the stop below comes before the end and the play
    // counts as aborted.
    Play(100);
    EXPECT_GT(StatusItem(id, MCI_STATUS_POSITION), held);
    ASSERT_EQ(mciSendCommand(id, MCI_STOP, MCI_WAIT, &g), 0u);
    // The stop only posts its notification, and no Play follows to deliver it.
    win::PumpMessages();
    EXPECT_EQ(window->Count(MCI_NOTIFY_ABORTED), 2);
    EXPECT_EQ(window->Count(MCI_NOTIFY_SUCCESSFUL), 0);
    // A second play notification supersedes the first.
    ASSERT_EQ(PlayNotify(id), 0u);
    ASSERT_EQ(PlayNotify(id), 0u);
    win::PumpMessages();
    EXPECT_EQ(window->Count(MCI_NOTIFY_SUPERSEDED), 1);
    // Longer than the whole song, wherever the play began. Only the second request reports
    // success; the first was already answered as superseded.
    Play(600);
    EXPECT_EQ(window->Count(MCI_NOTIFY_SUCCESSFUL), 1);
}

TEST_F(SequencerTest, SeekToStartReplaysAndCloseFreesTheOutput) {
    WriteFile(dir / "song.mid", TinyMidi(200));
    MCIDEVICEID id = 0, second = 0;
    ASSERT_EQ(OpenFile(dir / "song.mid", &id), 0u);
    // One sequencer can be open at a time, even for the same file, so a player must close its song
    // before opening the next.
    EXPECT_EQ(OpenFile(dir / "song.mid", &second), MCIERR_SEQ_PORT_INUSE);
    ASSERT_EQ(PlayNotify(id), 0u);
    Play(400);
    EXPECT_EQ(window->Count(MCI_NOTIFY_SUCCESSFUL), 1);
    MCI_SEEK_PARMS seek;
    // After a full play the position stands at the end, so a replay needs the seek first.
    ASSERT_EQ(mciSendCommand(id, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, &seek), 0u);
    EXPECT_EQ(StatusItem(id, MCI_STATUS_POSITION), 0u);
    ASSERT_EQ(PlayNotify(id), 0u);
    Play(400);
    EXPECT_EQ(window->Count(MCI_NOTIFY_SUCCESSFUL), 2);

    MCI_GENERIC_PARMS g;
    ASSERT_EQ(mciSendCommand(id, MCI_CLOSE, MCI_WAIT, &g), 0u);
    EXPECT_EQ(mciSendCommand(id, MCI_STOP, MCI_WAIT, &g), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(OpenFile(dir / "song.mid", &second), 0u);
    // A fresh id keeps a command sent with the old one from reaching the new device.
    EXPECT_NE(second, id);
}

TEST(MciErrorText, KnownNumbersHaveTextUnknownOnesNone) {
    char text[256];
    EXPECT_TRUE(mciGetErrorString(MCIERR_DEVICE_NOT_READY, text, sizeof text));
    EXPECT_GT(std::strlen(text), 10u);
    char small[8];
    EXPECT_TRUE(mciGetErrorString(MCIERR_FILE_NOT_FOUND, small, sizeof small));
    // Seven characters and the terminator fill the 8 bytes: a text that is too long is cut and the
    // call still succeeds.
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_FALSE(mciGetErrorString(12345, text, sizeof text));
    // The buffer held the earlier message, so an unknown number must clear it.
    EXPECT_STREQ(text, "");
}

// The real SoundFont makes sound; skipped where the SoundFont is not installed.
TEST_F(SequencerTest, GeneralMidiSoundFontRendersAudibleMusic) {
    const std::string sf = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!std::filesystem::exists(sf)) GTEST_SKIP() << "no SoundFont";
    SetSoundFontPath(sf);
    WriteFile(dir / "song.mid", TinyMidi(600, 69));
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenFile(dir / "song.mid", &id), 0u);
    ASSERT_EQ(PlayNotify(id), 0u);
    std::vector<float> pcm;
    // Half a second lies inside the 600 ms note, so the samples are taken while it sounds.
    RenderSequencer(kSequencerRate / 2, &pcm);
    double sum = 0;
    for (float v : pcm)
        sum += double(v) * v;
    // The lower bound rules out silence, the upper keeps the level just below that of a full-scale
    // sine (about 0.707). With no samples this is 0/0, and both checks fail.
    double rms = std::sqrt(sum / double(pcm.size()));
    EXPECT_GT(rms, 0.005);
    EXPECT_LT(rms, 0.7);

    // A plain sum of squares, which is 0 only if every sample is exactly 0.
    auto energy = [](const std::vector<float>& v) {
        double e = 0;
        for (float x : v)
            e += double(x) * x;
        return e;
    };
    // Past the end the note dies away rather than stopping dead; a stop silences at once.
    RenderSequencer(kSequencerRate / 5);
    win::PumpMessages();
    ASSERT_EQ(window->Count(MCI_NOTIFY_SUCCESSFUL), 1);
    std::vector<float> tail;
    // The result is 0 although sound is still produced, so the fading note can be seen only in the
    // samples.
    EXPECT_EQ(RenderSequencer(kSequencerRate / 10, &tail), 0u);
    EXPECT_GT(energy(tail), 0.0);
    MCI_GENERIC_PARMS g;
    // The song has already ended, yet the command succeeds and cuts off the remaining sound.
    ASSERT_EQ(mciSendCommand(id, MCI_STOP, MCI_WAIT, &g), 0u);
    std::vector<float> after;
    RenderSequencer(kSequencerRate / 10, &after);
    EXPECT_EQ(energy(after), 0.0);
}

} // namespace

namespace {

// The system output: a song either plays through a sound system or, where the machine has none,
// the open fails with an MCI error (which the player turns into silence for the run).
TEST_F(SequencerTest, SystemOutputPlaysOrFailsCleanly) {
    SetSequencerOutput(Output::System);
    WriteFile(dir / "song.mid", TinyMidi(100));
    MCIDEVICEID id = 0;
    MCIERROR err = OpenFile(dir / "song.mid", &id);
    if (err) {
        EXPECT_EQ(err, MCIERR_HARDWARE);
        return;
    }
    ASSERT_EQ(PlayNotify(id), 0u);
    // The song takes 100 ms of real time; the loop allows about 3 seconds, so a slow start does
    // not fail the test and a lost notification does not hang it.
    for (int i = 0; i < 300 && window->notes.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        win::PumpMessages();
    }
    ASSERT_EQ(window->notes.size(), 1u);
    EXPECT_EQ(window->notes[0].first, MCI_NOTIFY_SUCCESSFUL);
}

} // namespace
