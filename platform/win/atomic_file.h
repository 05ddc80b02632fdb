// Replacing a file whole, so that a crash, a full disc or a refused write leaves either the old
// file or the new one under the name, never half of one.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace win {

// Writes `data` to a temporary file beside the file `path` names (beside the file a symbolic link
// leads to, so that the link stays a link), flushes it to the disc, gives it the old file's
// permission bits (a new file gets `newFileMode` less the umask), renames it over the old file
// and flushes the folder. True once the new contents and the name are on the disc. On a failure
// before the rename the temporary is removed and the old file is left as it was; errno tells why.
bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> data, mode_t newFileMode = 0666);

} // namespace win
