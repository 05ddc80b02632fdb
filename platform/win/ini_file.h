// Initialisation files ("name.ini" with [Section] and key=value lines). A file named without a
// folder lives in the profile folder, the stand-in for the Windows folder: $XDG_CONFIG_HOME/ostrel
// (~/.config/ostrel when XDG_CONFIG_HOME is unset or not absolute). Writes go through a temporary
// file and a rename, so a reader never sees half a file. Sections and keys match case-insensitively.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace win {

// Paths of this many bytes or more are refused (the Windows path limit).
constexpr size_t kMaxPath = 260;
// Files larger than this are not read, and not rewritten (they are not ours).
constexpr size_t kMaxProfileFileBytes = 1 << 20;

// The profile folder as above; empty when none can be found or it would not fit kMaxPath.
std::string ProfileFolder();
// Replaces the profile folder (tests); empty lets the environment decide again.
void SetProfileFolder(std::string_view folder);

// Where `fileName` lives: a bare name inside ProfileFolder(), a name with a '/' as given. Empty
// when the result would be kMaxPath bytes or more, or the name is empty.
std::string ProfilePath(std::string_view fileName);

// The value of `key` in `section`, or nullopt when the file, section or key is missing, the file
// is unreadable or too large, or the value has `maxChars` characters or more (it would not fit a
// buffer of that size with its terminator; a cut value would name a different thing).
std::optional<std::string> GetPrivateProfileString(std::string_view section, std::string_view key,
                                                   size_t maxChars, std::string_view fileName);

// Sets `key` in `section` to `value`, creating the folder, the file, the section and the key as
// needed and keeping every other line. FALSE, with the file as it was, for an empty section or
// key, a section holding ']', a key holding '=', any text holding a line break or NUL, a path
// refused by ProfilePath, an oversized existing file, or a failed write.
BOOL WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view fileName);

// ---- What the profile files and the registry file have in common.

enum class FileReadResult { Ok, Missing, Refused };

// The whole of the regular file at `path` into `out`: Missing when there is no file, Refused when
// it is not a regular file, cannot be read or holds more than `maxBytes` bytes.
FileReadResult ReadSmallFile(const std::string& path, size_t maxBytes, std::string& out);

// Writes `content` to a temporary file beside `path`, flushes it and renames it over `path`, so a
// reader sees the old file or the new one, never half of one. False, with `path` untouched, on
// any failure.
bool ReplaceFileContents(const std::string& path, std::string_view content);

// The lines of `content` without their '\n'; a final '\n' ends the last line and starts none.
std::vector<std::string_view> SplitLines(std::string_view content);

// Equal but for the case of the ASCII letters.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace win
