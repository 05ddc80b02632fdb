// The MIDI player: song order of both lists, the next song on the end notification, missing user
// files, the queue ring, MIDI errors that silence the music, the temporary copies.
#include <sys/stat.h>

#include "audio/BuiltinSongs.h"
#include "music_support.h"
#include "platform/win/native_ui.h"
#include "platform/win/resources.h"
#include "shell/state/MusicSettings.h"

using namespace music_test;

namespace {

// Drives the MIDI player through whole songs with no sound and no waiting. PlayCurrentSong opens
// the song named by the shell settings; rendering through Play brings it to its end, MCI posts a
// notification, and the recording window passes its code to EndOfSong, which picks and opens the
// next song. Player state and shell settings are globals, so the fixture resets them before and
// after a test. The options view here counts the calls that refresh the dialog's list.
struct FakeOptionsView : MidiSongListView {
    int fills = 0, selects = 0;
    void FillSongList() override { ++fills; }
    void SelectCurrentSong() override { ++selects; }
};

// Each built-in song replaced by a short one of its own pitch, so the tests hear which one plays.
class MidiPlayerTest : public MciFixture {
  protected:
    // The order matters: the base creates the window, the resets put settings and player at their
    // defaults, and only then is the window entered in the player's state, since a reset would
    // undo that.
    void SetUp() override {
        MciFixture::SetUp();
        shell::ResetMusicSettings();
        ResetMidiPlayer();
        for (int row = 1; row <= kBuiltinSongCount; ++row) {
            songs.push_back(TinyMidi(200, uint8_t(40 + row)));
        }
        // A second loop, so that the song list has stopped growing before a resource is made from
        // one of its elements. Row 1 takes songs[0].
        for (int row = 1; row <= kBuiltinSongCount; ++row)
            resources.push_back(std::make_unique<win::ScopedResource>(
                "MIDI", BuiltinSongTable[size_t(row)].resourceId, win::ResourceData(songs[size_t(row - 1)])));
        gMidiPlayerState.notifyWindow = window;
        // Closes the circle: without this the window would only record the notifications and no
        // song would follow another.
        window->endOfSong = true;
        win::GetHeadlessUi().messageBoxes.clear();
    }
    void TearDown() override {
        // The view is a local of the test body and is gone by now, so the pointer is cleared
        // before the base resets the player.
        gMidiOptionsView = nullptr;
        MciFixture::TearDown();
        // Dropped only after the base has reset the player and closed the devices, so the songs
        // stay available for as long as a device may be open.
        resources.clear();
        shell::ResetMusicSettings();
    }
    // Song numbers count from 1 and playlist slots from 0: song 5 is UserPlaylist[4]. A failed
    // ASSERT leaves only this helper, before count and mode are set, and the calling test runs on.
    void UseUserList(int count) {
        for (int i = 0; i < count; ++i) {
            std::string path = dir / ("user" + std::to_string(i + 1) + ".mid");
            WriteFile(path, TinyMidi(200));
            ASSERT_TRUE(shell::SetPlaylistEntry(size_t(i), path));
        }
        shell::UserSongCount = count;
        shell::UserPlaylistMode = 1;
    }
    bool Playing() const { return gMidiPlayerState.playing && gMidiPlayerState.deviceId != kNoMidiDevice; }
    // The path of the song open now.
    const std::string& OpenPath() const { return gMidiPlayerState.queue[gMidiPlayerState.lastOpened].path; }

    std::vector<std::vector<uint8_t>> songs;
    std::vector<std::unique_ptr<win::ScopedResource>> resources;
};

// A built-in song's temporary file is numbered 49 above its row: song 19 plays from 68, song 20
// from 69, song 1 from 50. Rendering 300 ms takes a 200 ms song past its end, and the notification
// delivered inside Play opens the next.
TEST_F(MidiPlayerTest, DefaultListRunsOnAndWrapsFromTwentyToOne) {
    shell::CurrentSong = 19;
    PlayCurrentSong();
    ASSERT_TRUE(Playing());
    EXPECT_EQ(shell::LastStartedSong, 19);
    EXPECT_EQ(OpenPath(), CMidiPlayer::TempPath(68));
    Play(300);
    EXPECT_EQ(shell::CurrentSong, 20);
    EXPECT_EQ(OpenPath(), CMidiPlayer::TempPath(69));
    Play(300);
    EXPECT_EQ(shell::CurrentSong, 1);
    EXPECT_EQ(shell::LastStartedSong, 1);
    EXPECT_EQ(OpenPath(), CMidiPlayer::TempPath(50));
    EXPECT_TRUE(Playing());
}

TEST_F(MidiPlayerTest, UserListWrapsAndASingleSongRepeats) {
    UseUserList(5);
    shell::CurrentSong = 5;
    PlayCurrentSong();
    EXPECT_EQ(OpenPath(), shell::UserPlaylist[4]);
    Play(300);
    EXPECT_EQ(shell::CurrentSong, 1);
    EXPECT_EQ(OpenPath(), shell::UserPlaylist[0]);
    EXPECT_TRUE(Playing());

    ResetMidiPlayer();
    // The reset has dropped the window, and without it the end of the song would reach nobody.
    gMidiPlayerState.notifyWindow = window;
    UseUserList(1);
    shell::CurrentSong = 1;
    PlayCurrentSong();
    for (int round = 0; round < 3; ++round) {
        uint32_t before = gMidiPlayerState.deviceId;
        Play(300);
        EXPECT_EQ(shell::CurrentSong, 1);
        EXPECT_TRUE(Playing()) << round;
        // The song number and path stay the same with a list of one, so a changed device id is the
        // evidence of a new open.
        EXPECT_NE(gMidiPlayerState.deviceId, before) << "the one song is opened and played again";
    }
}

TEST_F(MidiPlayerTest, PickingASongContinuesFromIt) {
    shell::CurrentSong = 3;
    PlayCurrentSong();
    Play(50);
    // The dialog's list: the song picked, then the music made to match.
    shell::CurrentSong = 7;
    PlayCurrentSong();
    EXPECT_EQ(OpenPath(), CMidiPlayer::TempPath(56));
    Play(300);
    EXPECT_EQ(shell::CurrentSong, 8);
    EXPECT_EQ(OpenPath(), CMidiPlayer::TempPath(57));
}

TEST_F(MidiPlayerTest, TheSongPlayingNowIsNotRestarted) {
    shell::CurrentSong = 4;
    PlayCurrentSong();
    Play(100);
    uint32_t device = gMidiPlayerState.deviceId;
    mci::MCI_STATUS_PARMS st;
    st.dwItem = mci::MCI_STATUS_POSITION;
    ASSERT_EQ(mci::mciSendCommand(device, mci::MCI_STATUS, mci::MCI_STATUS_ITEM, &st), 0u);
    // Nothing is rendered between the two readings, so they must match exactly. A restart would
    // show as another device or as a position back at the start.
    uint32_t before = st.dwReturn;
    PlayCurrentSong();
    EXPECT_EQ(gMidiPlayerState.deviceId, device);
    ASSERT_EQ(mci::mciSendCommand(device, mci::MCI_STATUS, mci::MCI_STATUS_ITEM, &st), 0u);
    EXPECT_EQ(st.dwReturn, before);
}

TEST_F(MidiPlayerTest, MissingUserFilesAreSkippedAndAllMissingSwitchesMusicOff) {
    FakeOptionsView view;
    gMidiOptionsView = &view;
    UseUserList(3);
    // Song 2 loses its file while song 1 is still to be played. The gap is met at the end of song
    // 1, which moves on to song 3 and refreshes the dialog's list once.
    std::filesystem::remove(shell::UserPlaylist[1]);
    shell::CurrentSong = 1;
    PlayCurrentSong();
    EXPECT_EQ(view.fills, 0);
    Play(300);
    EXPECT_EQ(shell::CurrentSong, 3);
    EXPECT_EQ(OpenPath(), shell::UserPlaylist[2]);
    EXPECT_EQ(view.fills, 1);
    EXPECT_EQ(view.selects, 1);

    for (int i = 0; i < 3; ++i)
        std::filesystem::remove(shell::UserPlaylist[size_t(i)]);
    // Song 3 is still playing and would be left alone as the current song; stopping it forces a
    // fresh search, which now finds no file at all.
    gMidiPlayer.Stop(FALSE);
    PlayCurrentSong();
    EXPECT_EQ(shell::MidiMusicOn, 0u);
    EXPECT_FALSE(gMidiPlayerState.playing);
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());
}

TEST_F(MidiPlayerTest, SongNoneSwitchesMusicOffAndOnlyClosesTheSong) {
    shell::CurrentSong = 2;
    PlayCurrentSong();
    ASSERT_TRUE(Playing());
    shell::CurrentSong = 0;
    PlayCurrentSong();
    EXPECT_EQ(shell::MidiMusicOn, 0u);
    EXPECT_EQ(gMidiPlayerState.deviceId, kNoMidiDevice);
    // Choosing no song leaves the player usable, unlike an MCI error, which clears this flag for
    // the rest of the run.
    EXPECT_EQ(gMidiPlayerState.enabled, 1u);
}

TEST_F(MidiPlayerTest, TheQueueRingWrapsAfterTwoHundredSongs) {
    shell::CurrentSong = 1;
    PlayCurrentSong();
    // Short steps of 10 ms let the loop check after each end that another song is playing, so a
    // break in the chain is reported with its number.
    while (window->Count(mci::MCI_NOTIFY_SUCCESSFUL) < 250) {
        int ended = window->Count(mci::MCI_NOTIFY_SUCCESSFUL);
        Play(10);
        if (window->Count(mci::MCI_NOTIFY_SUCCESSFUL) != ended)
            ASSERT_TRUE(Playing()) << "after song " << ended + 1;
    }
    // 251 songs queued in all: the write index wrapped once.
    EXPECT_EQ(gMidiPlayerState.writeIndex, 251u % kMidiQueueEntries);
    // Equal indexes mean that every queued song has been taken out, the playing one included.
    EXPECT_EQ(gMidiPlayerState.readIndex, 251u % kMidiQueueEntries);
    // Song 1 plus 250 advances over 20 songs gives 251 % 20 = 11.
    EXPECT_EQ(shell::CurrentSong, 251 % 20);
    EXPECT_TRUE(Playing());
}

TEST_F(MidiPlayerTest, AnMciErrorStopsAllMidiForTheRunWithoutAMessage) {
    UseUserList(2);
    // The file exists and keeps its .mid name, so it is not skipped as missing; the failure comes
    // from MCI when it reads the contents.
    WriteFile(shell::UserPlaylist[1], {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'});
    shell::CurrentSong = 1;
    PlayCurrentSong();
    Play(300); // entry 2 is no MIDI file: the open fails
    EXPECT_EQ(gMidiPlayerState.enabled, 0u);
    EXPECT_FALSE(Playing());
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());
    // Nothing brings it back in this run.
    shell::UserPlaylistMode = 0;
    // A valid built-in song is chosen, so only the cleared flag can keep the player silent.
    shell::CurrentSong = 5;
    PlayCurrentSong();
    gMidiPlayer.Resume();
    EXPECT_EQ(gMidiPlayerState.deviceId, kNoMidiDevice);
    EXPECT_EQ(gMidiPlayerState.enabled, 0u);
}

TEST_F(MidiPlayerTest, PauseAndResumeHoldTheSong) {
    shell::CurrentSong = 1;
    PlayCurrentSong();
    Play(100);
    gMidiPlayer.Pause();
    EXPECT_EQ(gMidiPlayerState.paused, 1u);
    // Five times the song's length, enough for several ends if time were still running.
    Play(1000); // held: no end of song meanwhile
    EXPECT_EQ(shell::CurrentSong, 1);
    gMidiPlayer.Resume();
    EXPECT_EQ(gMidiPlayerState.paused, 0u);
    // The resumed song must still report its end, or the list would stop here after a pause.
    Play(300);
    EXPECT_EQ(shell::CurrentSong, 2);
    // Without a song to pause nothing happens.
    shell::MidiMusicOn = 0;
    PlayCurrentSong();
    gMidiPlayer.Resume();
    EXPECT_EQ(gMidiPlayerState.playing, 0u);
}

TEST_F(MidiPlayerTest, OnlyASuccessfulNotificationAdvances) {
    shell::CurrentSong = 6;
    PlayCurrentSong();
    // Called directly, without the window, to give the player codes that a normal run to the end
    // does not produce.
    EndOfSong(mci::MCI_NOTIFY_ABORTED);
    EndOfSong(mci::MCI_NOTIFY_SUPERSEDED);
    EXPECT_EQ(shell::CurrentSong, 6);
    shell::AutoNextSong = 0;
    Play(300); // without auto-next the queue is empty: the song is only closed
    EXPECT_EQ(shell::CurrentSong, 6);
    EXPECT_EQ(gMidiPlayerState.deviceId, kNoMidiDevice);
}

TEST_F(MidiPlayerTest, TemporaryCopiesLiveInAPrivateFolderAndAreDeleted) {
    shell::CurrentSong = 9;
    PlayCurrentSong();
    std::string path = CMidiPlayer::TempPath(58);
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The folder is open to its owner alone. For the file below, only the group and other bits are
    // checked, so the owner's bits may vary.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(folder, std::filesystem::temp_directory_path());
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(size_t(st.st_size), songs[8].size());
    EXPECT_EQ(st.st_mode & 0077, 0u);
    // Stop and close come first, so the device has let go of the file before the folder is
    // deleted.
    gMidiPlayer.Stop(FALSE);
    gMidiPlayer.Close();
    gMidiPlayer.DeleteTempFiles();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(gMidiPlayerState.tempFilesMade, 0u);
}

} // namespace

namespace {

// Song numbers that no row of the built-in table has (from a user list or a damaged preference
// file) start the first song instead of reading past the table.
TEST_F(MidiPlayerTest, AnOutOfRangeSongNumberStartsTheFirstSong) {
    for (int bad : {21, 300, -7}) {
        gMidiPlayer.Stop(FALSE);
        // Equals none of the numbers tried, so the player cannot take the song for the one started
        // last. The cases are one past the end of 20, far past it, and negative.
        shell::LastStartedSong = -1;
        shell::CurrentSong = bad;
        PlayCurrentSong();
        EXPECT_EQ(shell::CurrentSong, 1) << bad;
        EXPECT_EQ(OpenPath(), CMidiPlayer::TempPath(50)) << bad;
        EXPECT_TRUE(Playing()) << bad;
    }
}

} // namespace
