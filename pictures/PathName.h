// A path name taken apart by its separators. Paths from stored records may be Windows paths, so
// both '\' and '/' separate folders; a drive ("c:") ends at the first ':'.
#pragma once
#include <string>
#include <string_view>

#include "platform/win/types.h"

class CPathName {
  public:
    CPathName() = default;
    explicit CPathName(std::string_view path) : path_(path) {}
    virtual ~CPathName() = default;

    const std::string& Path() const { return path_; }
    void SetPath(std::string_view path) { path_ = std::string(path); }

    // The text after the last separator; without one, after the last ':'; else the whole path.
    std::string GetFileName() const;
    // The text up to and including the last separator (or, without one, the last ':'); else empty.
    std::string GetDirectory() const;
    // The character before the first ':' and the ':' itself when the ':' is not the first character.
    std::string GetDrive() const;
    // The file name up to its last '.'; empty when the name has no '.'.
    std::string GetFileTitle() const;
    // TRUE when the file can be opened for reading.
    win::BOOL Exists() const;

  private:
    std::string path_;
};
