// MIDI music: the MCI layer of the songs (CMidiPlayer), the choice of what plays
// (PlayCurrentSong) and the step at the end of a song. Everything runs on the GUI thread; the end
// of a song reaches the notify window as MM_MCINOTIFY, whose handler calls EndOfSong.
//
// Any MCI error disables the player for the rest of the run, without a message.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/mci/mci.h"
#include "platform/win/types.h"

constexpr uint32_t kNoMidiDevice = 65535;
constexpr uint32_t kMidiQueueEntries = 200;

struct MidiQueueEntry {
    std::string path;
    uint32_t repeats = 0;
};

struct MidiPlayerState {
    uint32_t deviceId = kNoMidiDevice;
    uint32_t enabled = 1;
    win::HWND notifyWindow = nullptr;
    uint32_t playing = 0;
    uint32_t paused = 0;
    uint32_t tempFilesMade = 0;
    std::array<MidiQueueEntry, kMidiQueueEntries> queue;
    uint32_t writeIndex = 0;
    uint32_t readIndex = 0;
    uint32_t lastOpened = 0; // queue entry of the song last opened (for repeats)
};
extern MidiPlayerState gMidiPlayerState;

// The open "MIDI Options..." dialog as the music code sees it; null while none is open.
class MidiSongListView {
  public:
    virtual ~MidiSongListView() = default;
    virtual void FillSongList() = 0;
    virtual void SelectCurrentSong() = 0;
};
extern MidiSongListView* gMidiOptionsView;

class CMidiPlayer {
  public:
    ~CMidiPlayer(); // process end: stop, close, delete the temporary copies

    void Pause();
    void Resume();
    void Stop(win::BOOL clearQueue);
    void PlayNext();
    void Open();
    void Close();
    void AddToQueue(const std::string& path, uint32_t repeats);
    // Writes the built-in song `resourceId` to its temporary copy.
    void ExtractSong(int resourceId);
    void QueueSong(int resourceId, uint32_t repeats);
    void DeleteTempFiles();
    // Per-entry repeats; nothing calls them in the game.
    void OnNotify(uint32_t code);
    void Replay();

    // The temporary copy of built-in song `resourceId`: oslvtmp<n>.mid in a private folder made
    // for this run (mode 0700, under $TMPDIR or /tmp); empty when no folder can be made.
    static std::string TempPath(int resourceId);
};
extern CMidiPlayer gMidiPlayer;

// Makes the music match the live MusicSettings.
void PlayCurrentSong();
// The MM_MCINOTIFY handler's work: `code` is the notification's wParam.
void EndOfSong(uint32_t code);

// Back to the state of program start (tests): closes a song, forgets the notify window.
void ResetMidiPlayer();
