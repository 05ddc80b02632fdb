/*
 * Controls the CD drive by sending MCI commands and keeps the outcome in one shared record.
 * Opening selects the TMSF time format (track, minute, second, frame) and reads the play mode,
 * track count and current track. The usable flag then gates most operations, and several failed
 * commands clear it. The two length queries switch the device to MSF for their answer and back to
 * TMSF afterwards, because seeking and positions are packed as TMSF.
 */
#include "audio/CdPlayer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/win/native_ui.h"

using namespace mci;

CDAudioState gCDAudioState;

namespace {

CDAudioState& S() {
    return gCDAudioState;
}

CdMessageHandler& Handler() {
    static CdMessageHandler handler;
    return handler;
}

// The answer lands in the shared statusParms.dwReturn and lasts only until the next Status call.
// IsReady goes through here as well, so a caller must read or save its value before asking for
// readiness again.
MCIERROR Status(DWORD item, DWORD flags, DWORD track = 0) {
    CDAudioState& s = S();
    s.statusParms = {};
    s.statusParms.dwItem = item;
    s.statusParms.dwTrack = track;
    return mciSendCommand(s.deviceId, MCI_STATUS, flags, &s.statusParms);
}

MCIERROR SetFormat(DWORD format, DWORD flags) {
    CDAudioState& s = S();
    s.setParms = {};
    s.setParms.dwTimeFormat = format;
    return mciSendCommand(s.deviceId, MCI_SET, MCI_SET_TIME_FORMAT | flags, &s.setParms);
}

void CloseDevice() {
    MCI_GENERIC_PARMS p;
    mciSendCommand(S().deviceId, MCI_CLOSE, MCI_WAIT, &p);
}

} // namespace

void SetCdMessageHandler(CdMessageHandler handler) {
    Handler() = std::move(handler);
}

void CCDAudio::ShowMciError(MCIERROR error) {
    char text[256];
    // A code that MCI cannot put into words, or an empty text, still gets a message.
    if (!mciGetErrorString(error, text, sizeof text) || !text[0])
        std::snprintf(text, sizeof text, "Unknown error");
    if (Handler())
        Handler()(text, "MCI Error");
    else
        win::MessageBox(nullptr, text, "MCI Error", win::MB_OK);
}

CCDAudio::CCDAudio() {
    // Open refuses to work while an id is held, so an id left by another object is forgotten
    // first.
    S().deviceId = 0;
    if (!Open()) {
        // Open can fail after it has obtained an id, for instance when no disc is in the drive;
        // that id is given back here.
        CloseDevice();
        S().deviceId = 0;
    }
}

CCDAudio::~CCDAudio() {
    CloseDevice();
}

win::BOOL CCDAudio::Open() {
    CDAudioState& s = S();
    if (s.deviceId != 0) return FALSE;
    s.openParms = {};
    s.openParms.lpstrDeviceType = "cdaudio";
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_SHAREABLE | MCI_WAIT, &s.openParms) != 0) {
        s.usable = 0;
        return FALSE;
    }
    s.deviceId = s.openParms.wDeviceID;
    if (Status(MCI_STATUS_MEDIA_PRESENT, MCI_STATUS_ITEM | MCI_WAIT) != 0 || s.statusParms.dwReturn == 0) {
        s.usable = 0; // no disc: no message
        return FALSE;
    }
    if (SetFormat(MCI_FORMAT_TMSF, MCI_WAIT) != 0) {
        s.usable = 0;
        return FALSE;
    }
    RefreshStatus();
    s.usable = 1;
    return TRUE;
}

uint32_t CCDAudio::IsReady() {
    if (Status(MCI_STATUS_READY, MCI_STATUS_ITEM | MCI_WAIT) != 0) return 0;
    return S().statusParms.dwReturn;
}

void CCDAudio::RefreshStatus() {
    CDAudioState& s = S();
    if (!IsReady()) return;
    if (Status(MCI_STATUS_MODE, MCI_STATUS_ITEM | MCI_WAIT) != 0) return;
    s.playing = s.statusParms.dwReturn == MCI_MODE_PLAY;
    s.trackCount = uint32_t(std::max(0, GetTrackCount())); // a failed count (-1) is no tracks
    // Readiness is asked again because a failed track count closes the device.
    if (IsReady()) {
        s.currentTrack =
            Status(MCI_STATUS_CURRENT_TRACK, MCI_STATUS_ITEM | MCI_WAIT) == 0 ? s.statusParms.dwReturn : 1;
        if (s.currentTrack > s.trackCount) s.currentTrack = 1;
    }
}

int CCDAudio::GetTrackCount() {
    CDAudioState& s = S();
    if (!IsReady() || !s.usable) return 0;
    MCIERROR err = Status(MCI_STATUS_NUMBER_OF_TRACKS, MCI_STATUS_ITEM);
    if (err) {
        CloseDevice();
        ShowMciError(err);
        return -1;
    }
    return int(s.statusParms.dwReturn);
}

void CCDAudio::Play() {
    CDAudioState& s = S();
    if (!IsReady() || !s.usable) return;
    MCI_PLAY_PARMS p;
    // Without a start or end position MCI plays on from where the disc stands, which is why Resume
    // can simply call Play. Without MCI_WAIT the call does not wait for the music to end.
    MCIERROR err = mciSendCommand(s.deviceId, MCI_PLAY, 0, &p);
    if (err) {
        s.usable = 0;
        ShowMciError(err);
        return;
    }
    s.playing = 1;
    s.paused = 0;
}

void CCDAudio::Pause() {
    CDAudioState& s = S();
    if (!IsReady() || !s.usable) return;
    MCI_GENERIC_PARMS p;
    if (mciSendCommand(s.deviceId, MCI_PAUSE, MCI_WAIT, &p) != 0) s.usable = 0;
    // The playing flag is left set, so a paused disc has both flags set until Play clears this
    // one.
    s.paused = 1;
}

void CCDAudio::Stop() {
    CDAudioState& s = S();
    if (!s.usable) return;
    MCI_GENERIC_PARMS p;
    MCIERROR err = mciSendCommand(s.deviceId, MCI_STOP, MCI_WAIT, &p);
    // The seek must come before usable is cleared, because SeekTrack refuses an unusable device.
    // It puts the disc back at the start for the next Play.
    SeekTrack(1, 0);
    s.currentTrack = 1;
    if (err) s.usable = 0;
    s.playing = 0;
    s.paused = 0;
}

void CCDAudio::NextTrack() {
    CDAudioState& s = S();
    // Both flags are saved first because Pause changes them. A disc that was neither playing nor
    // paused only moves to the new track and stays silent.
    bool wasPlaying = s.playing, wasPaused = s.paused;
    if (s.playing) Pause();
    // Wraps at the end: on a disc of 12 tracks, 12 is followed by 1.
    s.currentTrack = s.currentTrack + 1 > s.trackCount ? 1 : s.currentTrack + 1;
    SeekTrack(s.currentTrack, 0);
    if (wasPlaying || wasPaused) Play();
}

void CCDAudio::PreviousTrack() {
    CDAudioState& s = S();
    bool wasPlaying = s.playing, wasPaused = s.paused;
    if (s.playing) Pause();
    s.currentTrack = s.currentTrack <= 1 ? s.trackCount : s.currentTrack - 1;
    SeekTrack(s.currentTrack, 0);
    if (wasPlaying || wasPaused) Play();
}

win::BOOL CCDAudio::SeekTrack(uint32_t track, uint32_t ms) {
    CDAudioState& s = S();
    if (!IsReady() || !s.usable || ms >= 3600000) return FALSE;
    // Splits the offset into whole minutes and seconds: 125500 ms becomes 2 minutes and 5 seconds,
    // and the remaining 500 ms are dropped. The limit of one hour above keeps minutes at 59 or
    // less.
    uint32_t minutes = ms / 60000, seconds = ms % 60000 / 1000;
    s.seekParms = {};
    s.seekParms.dwTo = MCI_MAKE_TMSF(track, minutes, seconds, 0);
    MCIERROR err = mciSendCommand(s.deviceId, MCI_SEEK, MCI_TO | MCI_WAIT, &s.seekParms);
    if (err) {
        ShowMciError(err);
        return FALSE;
    }
    s.currentTrack = track;
    return TRUE;
}

uint32_t CCDAudio::GetPosition() {
    CDAudioState& s = S();
    if (!IsReady() || !s.usable) return 0;
    // Set again before reading, since a value delivered as MSF would be unpacked wrongly below.
    // The result is in whole seconds, as frames are ignored, and 0 can also mean failure.
    MCIERROR err = SetFormat(MCI_FORMAT_TMSF, MCI_WAIT);
    if (err) {
        s.usable = 0;
        ShowMciError(err);
        return 0;
    }
    if (Status(MCI_STATUS_POSITION, MCI_STATUS_ITEM | MCI_WAIT) != 0) return 0;
    DWORD v = s.statusParms.dwReturn;
    return MCI_TMSF_MINUTE(v) * 60000 + MCI_TMSF_SECOND(v) * 1000;
}

uint32_t CCDAudio::GetDiscLength() {
    CDAudioState& s = S();
    if (!s.usable || s.trackCount == 0 || !IsReady()) return 0;
    // A failed command yields 0: an error number is no length.
    if (SetFormat(MCI_FORMAT_MSF, 0) != 0) {
        CloseDevice();
        return 0;
    }
    if (Status(MCI_STATUS_LENGTH, MCI_STATUS_ITEM | MCI_WAIT) != 0) return 0;
    // Saved now, because the IsReady call below overwrites statusParms.
    DWORD v = s.statusParms.dwReturn;
    if (!IsReady()) return 0;
    if (SetFormat(MCI_FORMAT_TMSF, 0) != 0) {
        CloseDevice();
        return 0;
    }
    return MCI_MSF_MINUTE(v) * 60000 + MCI_MSF_SECOND(v) * 1000;
}

void CCDAudio::SetAudioOn() {
    CDAudioState& s = S();
    s.setParms = {};
    s.setParms.dwAudio = MCI_SET_AUDIO_ALL;
    MCIERROR err = mciSendCommand(s.deviceId, MCI_SET, MCI_SET_AUDIO | MCI_SET_ON | MCI_WAIT, &s.setParms);
    if (err) {
        ShowMciError(err);
        s.usable = 0;
    }
}

int32_t CCDAudio::GetTrackLength() {
    CDAudioState& s = S();
    if (SetFormat(MCI_FORMAT_MSF, MCI_WAIT) != 0) return -1;
    // MCI_TRACK limits the length to the track given; without it the answer would be for the whole
    // disc.
    MCIERROR err = Status(MCI_STATUS_LENGTH, MCI_STATUS_ITEM | MCI_TRACK | MCI_WAIT, s.currentTrack);
    DWORD v = s.statusParms.dwReturn;
    // Restored before the error is looked at, so a failed query also goes back to TMSF.
    SetFormat(MCI_FORMAT_TMSF, MCI_WAIT);
    if (err) return -1;
    return int32_t(MCI_MSF_MINUTE(v) * 60000 + MCI_MSF_SECOND(v) * 1000);
}

void ResetCDAudioState() {
    if (S().deviceId) CloseDevice();
    S() = CDAudioState{};
}
