/*
 * Takes a path string apart with index searches alone, without touching the disk, apart from
 * Exists, which opens the file. The folder and the file name are cut at the same index, so joined
 * they give the path back.
 */
#include "pictures/PathName.h"

#include <cstdio>

namespace {

// Where the file name starts: after the last separator, else after the last ':', else 0.
size_t NameStart(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    if (separator != std::string::npos) return separator + 1;
    const size_t colon = path.rfind(':');
    return colon != std::string::npos ? colon + 1 : 0;
}

} // namespace

std::string CPathName::GetFileName() const {
    return path_.substr(NameStart(path_));
}

std::string CPathName::GetDirectory() const {
    return path_.substr(0, NameStart(path_));
}

std::string CPathName::GetDrive() const {
    const size_t colon = path_.find(':');
    // A ':' in first place has no character before it, and colon - 1 would be -1.
    if (colon == std::string::npos || colon == 0) return {};
    return path_.substr(colon - 1, 2);
}

std::string CPathName::GetFileTitle() const {
    const std::string name = GetFileName();
    // "a.b.bmp" gives "a.b"; ".bmp" gives an empty title.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

win::BOOL CPathName::Exists() const {
    // c_str() ends at an embedded null character, so fopen would be given a shorter, different
    // name.
    if (path_.empty() || path_.find('\0') != std::string::npos) return FALSE;
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return FALSE;
    std::fclose(f);
    return TRUE;
}
