// CD audio on a BIN/CUE image made by the test: the cdaudio device's table of contents, positions,
// plays and errors, and CCDAudio's track logic and its "MCI Error" messages.
#include <unistd.h>

#include <fcntl.h>

#include "audio/CdPlayer.h"
#include "music_support.h"
#include "platform/win/native_ui.h"

using namespace mci;
using namespace music_test;

namespace {

// Bytes in one CD audio sector: 588 stereo frames of 16 bits, or 1176 samples. 75 sectors make a
// second, and a sector is the "frame" of the MSF times below.
constexpr int kSector = 2352;
// Three audio tracks: 5 s, 3 min 10 s (sparse, silent), 4 s 30 frames.
constexpr int kTrackSectors[] = {375, 14250, 330};

// Gives each sample a value that can be worked out again from its place: track 3, sector 75, left
// channel is 3000 + 225 + 0 = 3225. The sector part repeats after 100 sectors but stays below 300,
// so tracks can't be confused.
int16_t Sample(int track, int sector, int i) {
    return int16_t(track * 1000 + (sector % 100) * 3 + (i & 1));
}

class CdAudioTest : public MciFixture {
  protected:
    void SetUp() override {
        MciFixture::SetUp();
        std::string bin = dir / "disc.bin";
        int fd = ::open(bin.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        int total = 0;
        for (int s : kTrackSectors)
            total += s;
        // Extends the empty file to 14955 sectors, about 35 MB; what is never written reads as
        // zeros, which is silence.
        ASSERT_EQ(::ftruncate(fd, off_t(total) * kSector), 0);
        // Tracks 1 and 3 carry a pattern that tells track and frame apart; track 2 stays a hole.
        int start = 0;
        for (int t = 0; t < 3; ++t) {
            // t counts from 0, so 1 is track 2.
            if (t != 1) {
                std::vector<int16_t> pcm(size_t(kTrackSectors[t]) * kSector / 2);
                for (int sec = 0; sec < kTrackSectors[t]; ++sec)
                    for (int i = 0; i < kSector / 2; ++i)
                        pcm[size_t(sec) * kSector / 2 + size_t(i)] = Sample(t + 1, sec, i);
                // Written at the track's absolute offset: track 3 begins at sector 375 + 14250 =
                // 14625.
                ASSERT_EQ(::pwrite(fd, pcm.data(), pcm.size() * 2, off_t(start) * kSector),
                          ssize_t(pcm.size() * 2));
            }
            // Also advanced for the skipped track, or track 3 would land in the hole.
            start += kTrackSectors[t];
        }
        ::close(fd);
        std::ofstream cue(dir / "disc.cue");
        // The index times are minutes, seconds and frames from the start of the file, and must
        // agree with kTrackSectors: 375 / 75 is 5 s, 14625 / 75 is 195 s or 3:15.
        cue << "FILE \"disc.bin\" BINARY\n"
               "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    INDEX 01 00:05:00\n"
               "  TRACK 03 AUDIO\n    INDEX 01 03:15:00\n";
        // Closing flushes the text, so the sheet is complete before it is named as the source.
        cue.close();
        SetCdSource(dir / "disc.cue");
        // The player's state is global and outlives a CCDAudio, so each test begins by resetting
        // it.
        ResetCDAudioState();
        SetCdMessageHandler(nullptr);
        // Tests count the boxes, so those of an earlier test must go.
        win::GetHeadlessUi().messageBoxes.clear();
    }
    void TearDown() override {
        ResetCDAudioState();
        MciFixture::TearDown();
        SetCdSource("");
    }
    MCIDEVICEID OpenCd() {
        MCI_OPEN_PARMS p;
        p.lpstrDeviceType = "cdaudio";
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_SHAREABLE | MCI_WAIT, &p), 0u);
        return p.wDeviceID;
    }
    // Hands back the error and the value separately, so a test can check either; out is written on
    // failure too. Callers pass MCI_TRACK in flags when the item concerns the given track.
    MCIERROR Status(MCIDEVICEID id, DWORD item, DWORD* out, DWORD flags = 0, DWORD track = 0) {
        MCI_STATUS_PARMS p;
        p.dwItem = item;
        p.dwTrack = track;
        MCIERROR err = mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT | flags, &p);
        *out = p.dwReturn;
        return err;
    }
    // A failed ASSERT here leaves this helper but not the test that called it.
    void Format(MCIDEVICEID id, DWORD format) {
        MCI_SET_PARMS p;
        p.dwTimeFormat = format;
        ASSERT_EQ(mciSendCommand(id, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &p), 0u);
    }
};

TEST_F(CdAudioTest, TableOfContentsInEveryTimeFormat) {
    MCIDEVICEID id = OpenCd();
    DWORD v = 0;
    ASSERT_EQ(Status(id, MCI_STATUS_MEDIA_PRESENT, &v), 0u);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS, &v), 0u);
    EXPECT_EQ(v, 3u);
    ASSERT_EQ(Status(id, MCI_STATUS_TIME_FORMAT, &v), 0u);
    // MSF is the format of a freshly opened device; no test has set one yet.
    EXPECT_EQ(v, MCI_FORMAT_MSF);
    ASSERT_EQ(Status(id, MCI_STATUS_LENGTH, &v), 0u); // the disc: 14955 frames
    // 14955 = 199 * 75 + 30, thus 3:19 and 30 frames. The length leaves out the two-second lead-in
    // that positions include.
    EXPECT_EQ(v, MCI_MAKE_MSF(3, 19, 30));
    ASSERT_EQ(Status(id, MCI_STATUS_POSITION, &v, MCI_TRACK, 1), 0u); // after the lead-in
    EXPECT_EQ(v, MCI_MAKE_MSF(0, 2, 0));
    ASSERT_EQ(Status(id, MCI_STATUS_POSITION, &v, MCI_TRACK, 3), 0u);
    // 195 s into the file plus the 2 s of lead-in make 3:17.
    EXPECT_EQ(v, MCI_MAKE_MSF(3, 17, 0));

    Format(id, MCI_FORMAT_TMSF);
    struct {
        DWORD track, length;
    } lengths[] = {{1, MCI_MAKE_MSF(0, 5, 0)}, {2, MCI_MAKE_MSF(3, 10, 0)}, {3, MCI_MAKE_MSF(0, 4, 30)}};
    for (auto& l : lengths) {
        // Lengths of tracks still come as MSF under TMSF, as a length has no track number of its
        // own.
        ASSERT_EQ(Status(id, MCI_STATUS_LENGTH, &v, MCI_TRACK, l.track), 0u);
        EXPECT_EQ(v, l.length) << l.track;
    }
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, &v, MCI_TRACK, 4), MCIERR_OUTOFRANGE);
    ASSERT_EQ(Status(id, MCI_STATUS_POSITION, &v, MCI_TRACK, 3), 0u);
    // In TMSF the position counts from the track's own start, without the lead-in.
    EXPECT_EQ(v, MCI_MAKE_TMSF(3, 0, 0, 0));

    Format(id, MCI_FORMAT_MILLISECONDS);
    ASSERT_EQ(Status(id, MCI_STATUS_LENGTH, &v, MCI_TRACK, 2), 0u);
    // 14250 sectors / 75 = 190 s.
    EXPECT_EQ(v, 190000u);
    MCI_SET_PARMS bad;
    bad.dwTimeFormat = 7;
    EXPECT_EQ(mciSendCommand(id, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &bad), MCIERR_BAD_TIME_FORMAT);
    MCI_STATUS_PARMS noItem;
    // Without MCI_STATUS_ITEM the device isn't told what to report.
    EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_WAIT, &noItem), MCIERR_MISSING_PARAMETER);
}

TEST_F(CdAudioTest, PlayFromToReadsTheTrackAndNotifiesAtItsEnd) {
    MCIDEVICEID id = OpenCd();
    Format(id, MCI_FORMAT_TMSF);
    MCI_PLAY_PARMS play;
    play.dwCallback = window;
    // From sector 75 to sector 160 of track 3 (1 s, and 2 s 10 frames): 85 sectors to play.
    play.dwFrom = MCI_MAKE_TMSF(3, 0, 1, 0);
    play.dwTo = MCI_MAKE_TMSF(3, 0, 2, 10);
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM | MCI_TO | MCI_NOTIFY, &play), 0u);
    DWORD v = 0;
    ASSERT_EQ(Status(id, MCI_STATUS_MODE, &v), 0u);
    EXPECT_EQ(v, MCI_MODE_PLAY);
    std::vector<int16_t> pcm;
    // The test moves the disc on by hand, and the call returns the number of sectors played, so no
    // real time passes.
    EXPECT_EQ(AdvanceCdAudio(50, &pcm), 50u);
    ASSERT_EQ(pcm.size(), 50u * kSector / 2);
    EXPECT_EQ(pcm[0], Sample(3, 75, 0));
    // The last of 50 sectors is 75 + 49 = 124, and an odd index is the right channel: 3000 + 24 *
    // 3 + 1 = 3073.
    EXPECT_EQ(pcm[pcm.size() - 1], Sample(3, 124, 1));
    ASSERT_EQ(Status(id, MCI_STATUS_POSITION, &v), 0u);
    // Sector 75 + 50 = 125 is 1 s and 50 frames.
    EXPECT_EQ(v, MCI_MAKE_TMSF(3, 0, 1, 50));
    ASSERT_EQ(Status(id, MCI_STATUS_CURRENT_TRACK, &v), 0u);
    EXPECT_EQ(v, 3u);
    // 85 - 50 = 35 sectors remain, however many are asked for.
    EXPECT_EQ(AdvanceCdAudio(1000), 35u); // up to the end point, not beyond
    // The notification arrives as a window message, so the notes are filled once messages are
    // pumped.
    win::PumpMessages();
    ASSERT_EQ(window->notes.size(), 1u);
    EXPECT_EQ(window->notes[0].first, MCI_NOTIFY_SUCCESSFUL);
    ASSERT_EQ(Status(id, MCI_STATUS_MODE, &v), 0u);
    EXPECT_EQ(v, MCI_MODE_STOP);

    // Out of the disc.
    MCI_SEEK_PARMS seek;
    // The disc ends with track 3; the next seek names a track that exists but a time beyond its 4
    // s 30 frames.
    seek.dwTo = MCI_MAKE_TMSF(4, 0, 0, 0);
    EXPECT_EQ(mciSendCommand(id, MCI_SEEK, MCI_TO | MCI_WAIT, &seek), MCIERR_OUTOFRANGE);
    seek.dwTo = MCI_MAKE_TMSF(3, 9, 0, 0);
    EXPECT_EQ(mciSendCommand(id, MCI_SEEK, MCI_TO | MCI_WAIT, &seek), MCIERR_OUTOFRANGE);
    // Both points lie on the disc, but the end comes before the start.
    play.dwFrom = MCI_MAKE_TMSF(3, 0, 3, 0);
    play.dwTo = MCI_MAKE_TMSF(3, 0, 1, 0);
    EXPECT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM | MCI_TO, &play), MCIERR_OUTOFRANGE);
}

TEST_F(CdAudioTest, PauseHoldsSeekStopsAndTheDoorTakesTheDiscAway) {
    MCIDEVICEID id = OpenCd();
    Format(id, MCI_FORMAT_TMSF);
    MCI_PLAY_PARMS play;
    // Without MCI_FROM the play starts where the disc stands, here the start of track 1.
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, 0, &play), 0u);
    AdvanceCdAudio(20);
    MCI_GENERIC_PARMS g;
    ASSERT_EQ(mciSendCommand(id, MCI_PAUSE, MCI_WAIT, &g), 0u);
    // A paused disc plays no sectors and keeps its position at frame 20.
    EXPECT_EQ(AdvanceCdAudio(20), 0u);
    DWORD v = 0;
    ASSERT_EQ(Status(id, MCI_STATUS_POSITION, &v), 0u);
    EXPECT_EQ(v, MCI_MAKE_TMSF(1, 0, 0, 20));
    ASSERT_EQ(Status(id, MCI_STATUS_MODE, &v), 0u);
    EXPECT_EQ(v, MCI_MODE_PAUSE);
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, 0, &play), 0u);
    MCI_SEEK_PARMS seek;
    seek.dwTo = MCI_MAKE_TMSF(2, 1, 0, 0);
    ASSERT_EQ(mciSendCommand(id, MCI_SEEK, MCI_TO | MCI_WAIT, &seek), 0u);
    ASSERT_EQ(Status(id, MCI_STATUS_MODE, &v), 0u);
    // The seek came during a play and leaves the device stopped at the new place, not playing on
    // from there.
    EXPECT_EQ(v, MCI_MODE_STOP);
    ASSERT_EQ(Status(id, MCI_STATUS_CURRENT_TRACK, &v), 0u);
    EXPECT_EQ(v, 2u);

    MCI_SET_PARMS door;
    ASSERT_EQ(mciSendCommand(id, MCI_SET, MCI_SET_DOOR_OPEN | MCI_WAIT, &door), 0u);
    ASSERT_EQ(Status(id, MCI_STATUS_MEDIA_PRESENT, &v), 0u);
    EXPECT_EQ(v, 0u);
    ASSERT_EQ(Status(id, MCI_STATUS_MODE, &v), 0u);
    EXPECT_EQ(v, MCI_MODE_OPEN);
    // With the door open the device still answers for its mode and for the missing disc, but
    // refuses what needs a disc.
    EXPECT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS, &v), MCIERR_DEVICE_NOT_READY);
    EXPECT_EQ(mciSendCommand(id, MCI_PLAY, 0, &play), MCIERR_DEVICE_NOT_READY);
    ASSERT_EQ(mciSendCommand(id, MCI_SET, MCI_SET_DOOR_CLOSED | MCI_WAIT, &door), 0u);
    ASSERT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS, &v), 0u);
    // Closing the door brings the table of contents back without opening the device again.
    EXPECT_EQ(v, 3u);
}

TEST_F(CdAudioTest, NoDriveOrNoDiscLeavesThePlayerUnusableWithoutAMessage) {
    SetCdSource(dir / "nothing-here.cue");
    MCI_OPEN_PARMS p;
    p.lpstrDeviceType = "cdaudio";
    EXPECT_NE(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, &p), 0u);
    {
        CCDAudio cd;
        EXPECT_EQ(gCDAudioState.usable, 0u);
        EXPECT_EQ(gCDAudioState.deviceId, 0u);
        // On an unusable player these calls must leave the state alone and report 0, without
        // showing an error box.
        cd.Play();
        cd.NextTrack();
        EXPECT_EQ(cd.GetPosition(), 0u);
        EXPECT_EQ(cd.GetDiscLength(), 0u);
        EXPECT_EQ(gCDAudioState.playing, 0u);
    }
    p.lpstrDeviceType = "videodisc";
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, &p), MCIERR_INVALID_DEVICE_NAME);
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());
}

TEST_F(CdAudioTest, NextAndPreviousWrapAndNextWhilePausedPlays) {
    CCDAudio cd;
    ASSERT_EQ(gCDAudioState.usable, 1u);
    EXPECT_EQ(gCDAudioState.trackCount, 3u);
    EXPECT_EQ(cd.GetCurrentTrack(), 1u);
    cd.PreviousTrack();
    // Back from track 1 wraps to the last track, and forward from 3 to 1 again.
    EXPECT_EQ(cd.GetCurrentTrack(), 3u);
    EXPECT_EQ(gCDAudioState.playing, 0u); // it was stopped: it stays so
    cd.NextTrack();
    EXPECT_EQ(cd.GetCurrentTrack(), 1u);
    cd.NextTrack();
    EXPECT_EQ(cd.GetCurrentTrack(), 2u);

    cd.Play();
    AdvanceCdAudio(10);
    cd.Pause();
    EXPECT_EQ(gCDAudioState.paused, 1u);
    cd.NextTrack();
    EXPECT_EQ(cd.GetCurrentTrack(), 3u);
    // Next on a paused player starts the new track, unlike on a stopped one, where it just moves.
    EXPECT_EQ(gCDAudioState.playing, 1u);
    EXPECT_EQ(gCDAudioState.paused, 0u);
    std::vector<int16_t> pcm;
    AdvanceCdAudio(1, &pcm);
    ASSERT_FALSE(pcm.empty());
    // Sound from the first sector of track 3 proves that the disc itself moved, not just the
    // state.
    EXPECT_EQ(pcm[0], Sample(3, 0, 0));
    cd.RefreshStatus();
    EXPECT_EQ(gCDAudioState.playing, 1u);
    EXPECT_EQ(cd.GetCurrentTrack(), 3u);
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());
}

TEST_F(CdAudioTest, PositionLengthAndStopBackToTrackOne) {
    CCDAudio cd;
    ASSERT_TRUE(cd.SeekTrack(2, 187000));
    cd.Play();
    AdvanceCdAudio(40);                   // 3:07 and 40 frames into track 2
    // 40 frames would add 533 ms, but the position is given in whole seconds; likewise the disc's
    // 30 odd frames are missing from 199000.
    EXPECT_EQ(cd.GetPosition(), 187000u); // frames are not counted
    EXPECT_EQ(cd.GetDiscLength(), 199000u);
    EXPECT_EQ(cd.GetTrackLength(), 190000);
    cd.Stop();
    EXPECT_EQ(cd.GetCurrentTrack(), 1u);
    EXPECT_EQ(cd.GetPosition(), 0u);
    EXPECT_EQ(gCDAudioState.playing, 0u);
    // An hour lies far outside the five seconds of track 1.
    EXPECT_FALSE(cd.SeekTrack(1, 3600000));
}

TEST_F(CdAudioTest, TheDiscPlaysOnAfterThePlayerIsDeleted) {
    {
        CCDAudio cd;
        cd.Play();
    }
    // With the first player gone, 75 sectors go by, one second; the new player must find the disc
    // playing at 1000 ms.
    AdvanceCdAudio(75);
    CCDAudio again;
    EXPECT_EQ(gCDAudioState.playing, 1u);
    EXPECT_EQ(again.GetPosition(), 1000u);
}

TEST_F(CdAudioTest, ErrorsOfSeekAndPlayAreShownCaptionedMciError) {
    CCDAudio cd;
    EXPECT_FALSE(cd.SeekTrack(9, 0));
    auto& boxes = win::GetHeadlessUi().messageBoxes;
    // One failed seek gives exactly one box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "MCI Error");
    char text[256];
    ASSERT_TRUE(mciGetErrorString(MCIERR_OUTOFRANGE, text, sizeof text));
    // Compared with the text the device itself supplies, so the wording isn't fixed here.
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].type, win::MB_OK);

    // Through the handler the shell may install, an unknown error still has a text.
    std::vector<std::pair<std::string, std::string>> shown;
    // With a handler set, messages go to it and not to a box. It holds a reference to the local
    // list, so it is removed before the test ends.
    SetCdMessageHandler([&](std::string_view t, std::string_view c) { shown.emplace_back(t, c); });
    CCDAudio::ShowMciError(9999);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Unknown error");
    EXPECT_EQ(shown[0].second, "MCI Error");
    SetCdMessageHandler(nullptr);
}

} // namespace

#include "audio/CDOptionsDlg.h"

namespace {

TEST_F(CdAudioTest, OptionsDialogShowsTimesAndDrivesTheDisc) {
    std::vector<std::string> seen;
    // The script runs inside DoModal in the user's place; its EndDialog call is what lets DoModal
    // return.
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        seen.push_back(dlg.GetDlgItemText(kCDDiscLengthId) + "|" + dlg.GetDlgItemText(kCDTrackId) + "|" +
                       dlg.GetDlgItemText(kCDTimeId));
        // The disc is stopped, so Next moves to track 2 without a sound and Play starts it there.
        dlg.SendMessage(win::WM_COMMAND, kCDNextId);
        dlg.SendMessage(win::WM_COMMAND, kCDPlayId);
        // 265 sectors; the shown time drops the 40 odd frames and reads 00 : 03.
        AdvanceCdAudio(75 * 3 + 40); // 3 s 40 frames
        // The refresh tick is sent by hand, so the texts are up to date without waiting for a real
        // timer.
        dlg.SendMessage(win::WM_TIMER, kCDRefreshTimer);
        seen.push_back(dlg.GetDlgItemText(kCDDiscLengthId) + "|" + dlg.GetDlgItemText(kCDTrackId) + "|" +
                       dlg.GetDlgItemText(kCDTimeId));
        dlg.SendMessage(win::WM_COMMAND, kCDStopId);
        dlg.SendMessage(win::WM_TIMER, kCDRefreshTimer);
        seen.push_back(dlg.GetDlgItemText(kCDTrackId) + "|" + dlg.GetDlgItemText(kCDTimeId));
        dlg.EndDialog(win::IDOK);
    };
    {
        CCDOptionsDlg dlg(nullptr);
        EXPECT_EQ(dlg.DoModal(), win::IDOK);
    }
    // The script refers to locals of this test and must not outlive them.
    win::GetHeadlessUi().dialogScript = nullptr;
    ASSERT_EQ(seen.size(), 3u);
    // Disc length, track and time within the track: 3:19 in all, at the start of track 1.
    EXPECT_EQ(seen[0], "03 : 19|1|00 : 00");
    EXPECT_EQ(seen[1], "03 : 19|2|00 : 03");
    EXPECT_EQ(seen[2], "1|00 : 00");
    EXPECT_EQ(gCDAudioState.playing, 0u);
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());
}

TEST_F(CdAudioTest, OptionsDialogWithoutADiscWarnsAndNeverShows) {
    SetCdSource(dir / "empty-drive.cue");
    bool shown = false;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        shown = true;
        dlg.EndDialog(win::IDOK);
    };
    {
        CCDOptionsDlg dlg(nullptr);
        // 0 and not IDOK: the dialog gives up before the script could run, so shown stays false.
        EXPECT_EQ(dlg.DoModal(), 0);
    }
    win::GetHeadlessUi().dialogScript = nullptr;
    EXPECT_FALSE(shown);
    auto& boxes = win::GetHeadlessUi().messageBoxes;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "CD Interface Warning");
    EXPECT_EQ(boxes[0].text, "Another program is using the CD player,or CD not ready, please retry");
}

} // namespace
