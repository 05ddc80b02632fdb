// The install folder: where the preference file, the downloads folder and the downloaded picture
// live. On Linux it is $XDG_DATA_HOME/ostrel (~/.local/share/ostrel when XDG_DATA_HOME is unset
// or not absolute); QUILFEN_INSTALL_DIR overrides it, so that tests and several instances on one
// machine keep apart.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The folder from the environment, as above; nullopt when none can be made or it would not fit
// a 260-byte path field.
std::optional<std::string> DefaultInstallFolder();

// The install folder of the run: the one SetInstallFolder stored, else DefaultInstallFolder() as
// it stood at the first call (empty when there is none). Set it up on the GUI thread at start-up;
// afterwards every thread may read it.
const std::string& InstallFolder();

// Replaces the install folder; refuses (false, unchanged) an empty path or one of 260 bytes or more.
bool SetInstallFolder(std::string_view path);

// Forgets the folder: the environment decides again at the next call (tests).
void ResetInstallFolder();

// folder + a separator unless it is empty or already ends with one ('/' or '\\') + name.
std::string JoinInstallPath(std::string_view folder, std::string_view name);

// Creates the folder (and its parents) when missing; true when it exists afterwards.
bool EnsureFolder(const std::string& folder);

} // namespace shell
