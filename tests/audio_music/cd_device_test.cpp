// The CD's system output: the drive's own thread plays the disc in real time through OpenAL (its
// null output here) and notifies at the end of the play. A process of its own, as OpenAL picks its
// output once per process.
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "music_support.h"

using namespace mci;
using namespace music_test;

namespace {

const bool kNullOutput = [] { return setenv("ALSOFT_DRIVERS", "null", 1) == 0; }();

TEST_F(MciFixture, CdPlaysInRealTimeOnTheSystemOutput) {
    ASSERT_TRUE(kNullOutput);
    {
        std::ofstream bin(dir / "disc.bin", std::ios::binary);
        std::vector<char> zeros(size_t(2352) * 300, 1);
        bin.write(zeros.data(), std::streamsize(zeros.size()));
    }
    std::ofstream(dir / "disc.cue") << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    SetCdSource(dir / "disc.cue");
    SetCdOutput(Output::System);
    MCI_OPEN_PARMS open;
    open.lpstrDeviceType = "cdaudio";
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, &open), 0u);
    MCI_SET_PARMS set;
    set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    ASSERT_EQ(mciSendCommand(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &set), 0u);
    MCI_PLAY_PARMS play;
    play.dwCallback = window;
    play.dwFrom = 2000; // the start of track 1, after the lead-in
    play.dwTo = 2600;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(mciSendCommand(open.wDeviceID, MCI_PLAY, MCI_FROM | MCI_TO | MCI_NOTIFY, &play), 0u);
    while (window->notes.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        win::PumpMessages();
    }
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(window->notes.size(), 1u);
    EXPECT_EQ(window->notes[0].first, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_GE(took, std::chrono::milliseconds(350)); // played, not skipped through
    MCI_STATUS_PARMS st;
    st.dwItem = MCI_STATUS_POSITION;
    ASSERT_EQ(mciSendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &st), 0u);
    EXPECT_EQ(st.dwReturn, 2600u);
    SetCdSource("");
}

} // namespace
