// "MIDI Options...": the default (built-in) or the user's play list, the song, play and stop, and
// the user play list built from MIDI files chosen in a file dialog. It works on the live
// MusicSettings at once; there is nothing to copy back.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "audio/MidiPlayer.h"
#include "platform/win/dialog.h"

constexpr int kMidiOptionsTemplateId = 196;
constexpr int kMidiSongListId = 1005;
constexpr int kMidiDefaultListId = 1006; // starts the radio group
constexpr int kMidiUserListId = 1007;
constexpr int kMidiNewPlaylistId = 1008;
constexpr int kMidiAddToPlaylistId = 1009;
constexpr int kMidiPlayId = 1010;
constexpr int kMidiStopId = 1011;

// Where the play-list file dialog's folder is kept.
constexpr const char* kMidiDirFile = "ostrel.ini";
constexpr const char* kMidiDirSection = "Quilfen";
constexpr const char* kMidiDirKey = "midiDir";
// A stored folder is used only when it fits this many characters with its terminator.
constexpr size_t kMidiDirChars = 256;
// The play list's capacity as the dialog fills it.
constexpr int32_t kMaxUserSongs = 255;

// Alternates each time the user picks the user play list while it is empty (0 at start).
extern uint32_t PlaylistEmptyToggle;

class CMidiOptionsDlg : public win::Dialog, public MidiSongListView {
  public:
    explicit CMidiOptionsDlg(win::Window* parent);
    ~CMidiOptionsDlg() override;

    win::BOOL OnInitDialog() override;
    void OnOK() override;
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

    void FillSongList() override;
    void SelectCurrentSong() override;
    // The file dialog behind "New Play List" (TRUE) and "Add to Play List" (FALSE).
    win::BOOL LoadPlaylistFiles(win::BOOL newList);

  private:
    void OnSongPicked();
    void OnPlay();
    void OnStop();
    void OnUserList();
    void OnDefaultList();
    void ShowPlaylistMode();
    void TakePlaylistMode();
};

void RegisterMidiOptionsTemplate();

// The folder last used in the play-list file dialog, when one is stored and fits.
std::optional<std::string> ReadMidiDir();
// Keeps `folder` as that folder; FALSE when it would not be read back whole or cannot be written.
win::BOOL WriteMidiDir(const std::string& folder);
