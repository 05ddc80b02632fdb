/*
 * Settles on one folder for the run and keeps it in folderOfRun, which a setter fills, a reset
 * empties and the first read otherwise fills from the environment. Both sources pass the same
 * length test, so the kept path is either empty or fits a kMaxPathField field.
 */
#include "shell/state/InstallFolder.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

#include "shell/state/FixedText.h"

namespace shell {

namespace {

// Set by SetInstallFolder, or taken from the environment at the first use after a reset.
std::optional<std::string> folderOfRun;

bool Fits(std::string_view path) {
    // The strict comparison leaves a byte for the terminator: 259 bytes pass, 260 do not.
    return !path.empty() && path.size() < kMaxPathField;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

} // namespace

std::optional<std::string> DefaultInstallFolder() {
    std::string folder;
    if (const char* over = std::getenv("QUILFEN_INSTALL_DIR"); over && *over) {
        folder = over;
    } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        folder = JoinInstallPath(data, "ostrel");
    } else {
        std::string home = HomeFolder();
        if (home.empty()) return std::nullopt;
        folder = JoinInstallPath(JoinInstallPath(home, ".local/share"), "ostrel");
    }
    if (!Fits(folder)) return std::nullopt;
    return folder;
}

const std::string& InstallFolder() {
    // A failed lookup is kept as an empty string, so later environment changes go unseen until a
    // reset.
    if (!folderOfRun) folderOfRun = DefaultInstallFolder().value_or(std::string());
    return *folderOfRun;
}

bool SetInstallFolder(std::string_view path) {
    if (!Fits(path) || path.find('\0') != std::string_view::npos) return false;
    folderOfRun = std::string(path);
    return true;
}

void ResetInstallFolder() {
    folderOfRun.reset();
}

std::string JoinInstallPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += name;
    return path;
}

bool EnsureFolder(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::create_directories(folder, ec);
    // Asked again because create_directories also returns false when the folder already exists,
    // for instance when another process has just made it.
    return std::filesystem::is_directory(folder, ec);
}

} // namespace shell
