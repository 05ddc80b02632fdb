// The live music settings of the run. The preference file carries them (the five scalars in the
// PreferenceBlock, the playlist behind it); between start-up and exit only these are used.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

constexpr size_t kPlaylistEntries = 256;
// An entry is stored with its terminator in at most this many bytes.
constexpr size_t kPlaylistEntryBytes = 256;

extern uint32_t MidiMusicOn;      // 1 at start
extern int32_t CurrentSong;       // 1 at start; 0 none
extern int32_t LastStartedSong;   // -1 at start; not stored
extern uint32_t UserPlaylistMode; // 0 at start: built-in list; 1 the user list
extern int32_t UserSongCount;     // 0 at start: entries of UserPlaylist in use
extern uint32_t AutoNextSong;     // 1 at start
extern std::array<std::string, kPlaylistEntries> UserPlaylist;

// Stores entry i; refuses (false) an index past the table or a path that does not fit an entry
// (kPlaylistEntryBytes with its terminator), leaving the entry as it was.
bool SetPlaylistEntry(size_t i, std::string_view path);

// Back to the values at program start (the playlist emptied).
void ResetMusicSettings();

} // namespace shell
