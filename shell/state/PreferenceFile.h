// The preference file "quilvesk.prf" in the install folder: a 50-byte header text, the u16
// version 111, the 1512-byte PreferenceBlock, then UserSongCount playlist entries (u32 length =
// text length + 1, then the text and its terminator). Read once at start-up, written once at exit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace shell {

constexpr char kPreferenceFileName[] = "quilvesk.prf";
constexpr char kPreferenceHeader[] = "Ostrel Studio's Kelvoria preferences";
constexpr size_t kPreferenceHeaderSize = 50;
constexpr uint16_t kPreferenceVersion = 111;
constexpr size_t kPreferenceFileFixedSize = kPreferenceHeaderSize + 2 + 1512;
static_assert(kPreferenceFileFixedSize == 1564);

// The file's full path in the install folder.
std::string PreferenceFilePath();

// keep 0: every field of gPreferenceBlock to its default first. Then the live music settings go
// into the block and the file is written through a temporary file renamed over the old one, so
// that a failed write leaves the old file whole. FALSE when the file could not be written.
win::BOOL WritePreferences(int keep);

// Reads the file into gPreferenceBlock and UserPlaylist and copies the live music settings out
// of the block. A missing, foreign, outdated, short or damaged file gives the defaults, written
// to a new file at once. A damaged playlist ends at the last good entry.
void ReadPreferences();

// When path can be opened for reading, its folder (with the trailing separator) becomes
// documentFolder. FALSE when the file cannot be opened or the folder does not fit the field.
win::BOOL RememberFileDirectory(std::string_view path);
// The same for libraryFolder.
win::BOOL RememberLibraryDirectory(std::string_view path);

} // namespace shell
