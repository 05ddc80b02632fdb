// CD audio over the MCI "cdaudio" device. Every CCDAudio object works on the one shared record,
// so every object drives the same device; each opens it anew when made and closes its id when
// destroyed (the disc plays on). Errors of play, seek, track count and position are shown in a
// message box captioned "MCI Error"; errors of pause and stop are silent.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/mci/mci.h"
#include "platform/win/types.h"

struct CDAudioState {
    uint32_t deviceId = 0; // 0 when none is held
    uint32_t usable = 1;
    uint32_t playing = 0;
    uint32_t paused = 0;
    uint32_t trackCount = 0;
    uint32_t currentTrack = 1;
    mci::MCI_OPEN_PARMS openParms;
    mci::MCI_SET_PARMS setParms;
    mci::MCI_STATUS_PARMS statusParms;
    mci::MCI_SEEK_PARMS seekParms;
};
extern CDAudioState gCDAudioState;

// Shows what the user must know about the CD; by default an OK message box without owner. Tests
// and the shell may put their own in place (null restores the default).
using CdMessageHandler = std::function<void(std::string_view text, std::string_view caption)>;
void SetCdMessageHandler(CdMessageHandler handler);

class CCDAudio {
  public:
    CCDAudio();
    ~CCDAudio();
    CCDAudio(const CCDAudio&) = delete;
    CCDAudio& operator=(const CCDAudio&) = delete;

    win::BOOL Open();
    void Play();
    void Resume() { Play(); }
    void Pause();
    void Stop();
    void NextTrack();
    void PreviousTrack();
    win::BOOL SeekTrack(uint32_t track, uint32_t ms);
    int GetTrackCount();
    uint32_t GetPosition(); // milliseconds within the current track
    uint32_t GetCurrentTrack() const { return gCDAudioState.currentTrack; }
    uint32_t GetDiscLength(); // milliseconds
    void RefreshStatus();
    uint32_t IsReady();
    // Not called by the game.
    void SetAudioOn();
    int32_t GetTrackLength(); // milliseconds of the current track, -1 on failure

    static void ShowMciError(mci::MCIERROR error);
};

// Back to the record of program start (tests); closes a held device id.
void ResetCDAudioState();
