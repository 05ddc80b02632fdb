/*
 * Holds the run's music settings as plain globals; the reset repeats their initial values, so a
 * changed default must be changed in both places.
 */
#include "shell/state/MusicSettings.h"

namespace shell {

uint32_t MidiMusicOn = 1;
int32_t CurrentSong = 1;
int32_t LastStartedSong = -1;
uint32_t UserPlaylistMode = 0;
int32_t UserSongCount = 0;
uint32_t AutoNextSong = 1;
std::array<std::string, kPlaylistEntries> UserPlaylist;

bool SetPlaylistEntry(size_t i, std::string_view path) {
    // The added one counts the terminator: a path of 255 bytes fits, one of 256 is refused.
    if (i >= kPlaylistEntries || path.size() + 1 > kPlaylistEntryBytes ||
        path.find('\0') != std::string_view::npos)
        return false;
    UserPlaylist[i] = std::string(path);
    return true;
}

void ResetMusicSettings() {
    MidiMusicOn = 1;
    CurrentSong = 1;
    LastStartedSong = -1;
    UserPlaylistMode = 0;
    UserSongCount = 0;
    AutoNextSong = 1;
    for (std::string& entry : UserPlaylist)
        entry.clear();
}

} // namespace shell
