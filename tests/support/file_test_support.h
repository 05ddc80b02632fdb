// What the tests of files the program writes share: a fresh folder of their own under the
// temporary directory, and a file's contents, a file's permissions and a folder's names as they
// stand on disc.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace filetest {

// A new empty folder named after `prefix` under the temporary directory; empty when none could be
// made.
inline std::string MakeTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// Removes the folder and everything in it, even after a test took away its write permission.
inline void RemoveFolder(const std::string& folder) {
    if (folder.empty()) return;
    ::chmod(folder.c_str(), 0755);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

inline std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The permission bits of the file (through a link, of its target); 0 when there is none.
inline mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The names in the folder, sorted.
inline std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace filetest
