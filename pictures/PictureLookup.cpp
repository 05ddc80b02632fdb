#include "pictures/PictureLookup.h"

#include <cstdio>

#include "pictures/ImageLibraries.h"
#include "pictures/ImageProbe.h"
#include "pictures/PathName.h"
#include "shell/state/FixedText.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool EndsWithSeparator(std::string_view folder) {
    return !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
}

// The name joined to a folder, or empty when there is no folder or the result would not fit a
// 260-byte path field (a cut path would name another file).
std::string InFolder(std::string_view folder, std::string_view name) {
    if (folder.empty()) return {};
    std::string path(folder);
    if (!EndsWithSeparator(path)) path += '/';
    path += name;
    return path.size() < shell::kMaxPathField ? path : std::string();
}

// A file in the library file at `library` with this name and size: its path into `found`.
bool FindInLibrary(const std::string& library, const std::string& name, int32_t width, int32_t height,
                   std::string& found) {
    std::FILE* f = std::fopen(library.c_str(), "rb");
    if (!f) return false;
    ImageLibraryHeader header;
    bool matched = false;
    if (ReadImageLibraryHeader(f, header) && header.version == kImageLibraryVersion) {
        ImageLibraryEntry entry;
        // A file shorter than its count says simply ends the reading.
        for (int32_t i = 0; i < header.count && !matched && ReadImageLibraryEntry(f, entry); ++i) {
            if (!entry.pathValid || int64_t(entry.width) != width || int64_t(entry.height) != height)
                continue;
            if (CPathName(entry.picturePath).GetFileName() != name) continue;
            found = entry.picturePath;
            matched = true;
        }
    }
    std::fclose(f);
    return matched;
}

} // namespace

win::BOOL IsExpectedPicture(std::string_view path, int32_t width, int32_t height) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return FALSE;
    const std::string lower = Lower(path);
    for (const char* movie : {".avi", ".mpg", ".mpeg"})
        if (lower.find(movie) != std::string::npos) return FALSE;
    // The size the picture loads at, as the puzzle recorded it: a BMP's width is not rounded here.
    int32_t fileWidth = 0, fileHeight = 0;
    const std::string file(path);
    if (ProbePictureSize(file.c_str(), &fileWidth, &fileHeight) & kProbeCannotOpen) return FALSE;
    return fileWidth == width && fileHeight == height ? TRUE : FALSE;
}

win::BOOL FindPictureFileIn(const PictureSearchPlaces& places, std::string_view path, int32_t width,
                            int32_t height, std::string& found) {
    const std::string name = CPathName(path).GetFileName();
    found = std::string(path);
    if (IsExpectedPicture(found, width, height)) return TRUE;

    // The name comes from a stored record: it holds no separator by construction; "." and ".."
    // would name a folder, not a picture in it.
    const bool plainName = !name.empty() && name != "." && name != "..";
    if (plainName) {
        if (std::string candidate = InFolder(places.libraryFolder, name); !candidate.empty()) {
            found = candidate;
            if (IsExpectedPicture(found, width, height)) return TRUE;
        }
        if (!places.installFolder.empty()) {
            std::string downloads = places.installFolder;
            if (!EndsWithSeparator(downloads)) downloads += '/';
            downloads += "downloads/";
            if (std::string candidate = InFolder(downloads, name); !candidate.empty()) {
                found = candidate;
                if (IsExpectedPicture(found, width, height)) return TRUE;
            }
        }
        for (const std::string& library : RegisteredImageLibraries())
            if (FindInLibrary(library, name, width, height, found)) return TRUE;
    }
    found = name;
    return FALSE;
}

win::BOOL FindPictureFile(std::string_view path, std::string& found) {
    PictureSearchPlaces places;
    places.libraryFolder = std::string(shell::FixedText(shell::gPreferenceBlock.libraryFolder));
    places.installFolder = shell::InstallFolder();
    return FindPictureFileIn(places, path, shell::gPuzzleState.pictureWidth,
                             shell::gPuzzleState.pictureHeight, found);
}
