/*
 * Reads and writes single values in text files made of [section] headers and key=value lines.
 * Nothing is cached: each call resolves the path, reads the whole file and parses it into lines,
 * and a write then changes or adds lines and replaces the file as a whole. Lines that are not
 * understood are carried through a write unchanged. One mutex covers the folder setting and the
 * file work, so a path has to be resolved before the mutex is taken.
 */
#include "platform/win/ini_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/win/atomic_file.h"

namespace win {

namespace {

// Not recursive. ProfileFolder takes it, and ProfilePath may call that, so neither may be called
// while it is held.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

// The result is a view into the same characters. '\r' is dropped only at the end, where splitting
// a CRLF file at '\n' leaves it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// One line of the file as read (without its '\n'), with what it means.
struct Line {
    std::string text;
    enum Kind { Other, Section, Entry } kind = Other;
    // Both views point into this object's own text, so copying or moving a Line can leave them
    // pointing at the old characters.
    std::string_view name;  // section or key, inside text
    std::string_view value; // entries only
};

std::vector<Line> Parse(const std::string& content) {
    std::vector<Line> lines;
    for (std::string_view text : SplitLines(content)) {
        Line line;
        line.text = std::string(text);
        lines.push_back(std::move(line));
    }
    // The views are set in a second pass, once the vector has stopped growing: growth moves the
    // lines, and a short string's characters move with its object.
    for (Line& l : lines) {
        std::string_view t = Trim(l.text);
        // Blank lines, comments and a '[' without a ']' keep the kind Other, so lookups pass over
        // them and writes keep them.
        if (t.empty() || t.front() == ';') continue;
        if (t.front() == '[') {
            size_t close = t.find(']');
            if (close == std::string_view::npos) continue;
            l.kind = Line::Section;
            // Anything after the ']' is ignored: "[ Video ] x" gives the name "Video".
            l.name = Trim(t.substr(1, close - 1));
        } else if (size_t eq = t.find('='); eq != std::string_view::npos) {
            // The first '=' divides the line, so "a = b=c" has the key "a" and the value "b=c".
            l.kind = Line::Entry;
            l.name = Trim(t.substr(0, eq));
            l.value = Trim(t.substr(eq + 1));
        }
    }
    return lines;
}

bool HasLineBreakOrNul(std::string_view s) {
    // The length is given because the set contains a NUL, at which a plain literal would end.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

FileReadResult ReadSmallFile(const std::string& path, size_t maxBytes, std::string& out) {
    std::error_code ec;
    // A clean "not there" is told apart from a failed check, since a writer may create a missing
    // file but must not replace one it could not examine.
    if (!std::filesystem::exists(path, ec)) return ec ? FileReadResult::Refused : FileReadResult::Missing;
    if (!std::filesystem::is_regular_file(path, ec)) return FileReadResult::Refused;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > maxBytes) return FileReadResult::Refused;
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileReadResult::Refused;
    out.assign(static_cast<size_t>(size), '\0');
    in.read(out.data(), std::streamsize(size));
    // A file that shrank after it was measured gives fewer bytes, and the buffer is cut to those.
    // That short read is not a failure; only bad() is.
    out.resize(static_cast<size_t>(in.gcount()));
    return in.bad() ? FileReadResult::Refused : FileReadResult::Ok;
}

bool ReplaceFileContents(const std::string& path, std::string_view content) {
    return ReplaceFileAtomically(path, {reinterpret_cast<const uint8_t*>(content.data()), content.size()});
}

// The views point into content, which must outlive them. "a\n\nb\n" gives "a", "" and "b": a final
// '\n' adds no empty line, and empty content gives no lines.
std::vector<std::string_view> SplitLines(std::string_view content) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string_view::npos) end = content.size();
        lines.push_back(content.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Folds only the letters A to Z, whatever the locale; other bytes, such as those of UTF-8 letters,
// must match exactly.
bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The folder that was set wins and is used as given; then XDG_CONFIG_HOME, then HOME, each only if
// it is an absolute path. The result is empty when none serves or the path is too long.
std::string ProfileFolder() {
    std::string folder;
    {
        std::lock_guard lock(Lock());
        folder = FolderOverride();
    }
    if (folder.empty()) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        if (config && config[0] == '/') {
            folder = std::string(config) + "/ostrel";
        } else {
            const char* home = std::getenv("HOME");
            if (!home || home[0] != '/') return {};
            folder = std::string(home) + "/.config/ostrel";
        }
    }
    return folder.size() < kMaxPath ? folder : std::string();
}

// An empty folder brings back the choice from the environment.
void SetProfileFolder(std::string_view folder) {
    std::lock_guard lock(Lock());
    FolderOverride() = std::string(folder);
}

std::string ProfilePath(std::string_view fileName) {
    if (fileName.empty() || fileName.find('\0') != std::string_view::npos) return {};
    std::string path;
    // A name with a slash is taken as a path of its own and bypasses the profile folder; a bare
    // name goes inside it.
    if (fileName.find('/') != std::string_view::npos) {
        path = std::string(fileName);
    } else {
        std::string folder = ProfileFolder();
        if (folder.empty()) return {};
        path = folder + (folder.back() == '/' ? "" : "/") + std::string(fileName);
    }
    return path.size() < kMaxPath ? path : std::string();
}

std::optional<std::string> GetPrivateProfileString(std::string_view section, std::string_view key,
                                                   size_t maxChars, std::string_view fileName) {
    // Resolved before locking, because ProfileFolder takes the same mutex.
    const std::string path = ProfilePath(fileName);
    if (path.empty() || section.empty() || key.empty()) return std::nullopt;
    std::lock_guard lock(Lock());
    std::string content;
    if (ReadSmallFile(path, kMaxProfileFileBytes, content) != FileReadResult::Ok) return std::nullopt;
    bool inSection = false;
    for (const Line& l : Parse(content)) {
        // Each header switches the state again, so a section that appears twice is searched in
        // both places and the first matching key wins.
        if (l.kind == Line::Section)
            inSection = SameTextIgnoringCase(l.name, section);
        else if (inSection && l.kind == Line::Entry && SameTextIgnoringCase(l.name, key)) {
            // The limit leaves room for a terminator: a value of 5 characters needs maxChars of at
            // least 6. A longer one gives no result rather than a shortened one.
            if (l.value.size() >= maxChars) return std::nullopt;
            return std::string(l.value);
        }
    }
    return std::nullopt;
}

BOOL WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view fileName) {
    if (Trim(section).empty() || Trim(key).empty()) return FALSE;
    // These characters would end the name early when the file is parsed again, and a line break
    // would start another line, so such input is refused before the file is touched.
    if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos) return FALSE;
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) return FALSE;
    const std::string path = ProfilePath(fileName);
    if (path.empty()) return FALSE;
    section = Trim(section);
    key = Trim(key);

    std::lock_guard lock(Lock());
    std::string content;
    switch (ReadSmallFile(path, kMaxProfileFileBytes, content)) {
    case FileReadResult::Refused:
        // Going on with empty content would replace an existing file that merely could not be
        // read.
        return FALSE;
    case FileReadResult::Missing: {
        std::error_code ec;
        // The error is not examined here; the result comes from the write at the end.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        break;
    }
    case FileReadResult::Ok:
        break;
    }

    std::vector<Line> lines = Parse(content);
    const std::string entry = std::string(key) + "=" + std::string(value);
    // lines.size() means "not found" for both sectionAt and keyAt.
    size_t sectionAt = lines.size(); // the section's header line
    size_t lastInSection = 0;        // its last non-blank line
    size_t keyAt = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (l.kind == Line::Section) {
            // Only the first section of that name is searched. A key added there also comes first
            // for the reader, ahead of one in a later section of the same name.
            if (sectionAt != lines.size()) break; // past the section we want
            if (SameTextIgnoringCase(l.name, section)) sectionAt = lastInSection = i;
            continue;
        }
        if (sectionAt == lines.size()) continue;
        if (!Trim(l.text).empty()) lastInSection = i;
        if (l.kind == Line::Entry && SameTextIgnoringCase(l.name, key)) {
            keyAt = i;
            break;
        }
    }
    std::vector<std::string> out;
    out.reserve(lines.size() + 3);
    for (const Line& l : lines)
        out.push_back(l.text);
    // A file that ended with '\n' parsed without a last empty line; keep it so.
    if (keyAt != lines.size()) {
        // The whole line is replaced, with its old spacing and any '\r'. The other lines keep
        // theirs.
        out[keyAt] = entry;
    } else if (sectionAt != lines.size()) {
        // Goes before the blank lines that end the section: for "[A]", "x=1", "", "[B]" a new key
        // of A is inserted at index 2, right after "x=1".
        out.insert(out.begin() + std::ptrdiff_t(lastInSection + 1), entry);
    } else {
        out.push_back("[" + std::string(section) + "]");
        out.push_back(entry);
    }
    std::string text;
    for (const std::string& l : out) {
        text += l;
        text += '\n';
    }
    // The same limit as for reading, since a larger file would be refused by the next read.
    if (text.size() > kMaxProfileFileBytes) return FALSE;
    return ReplaceFileContents(path, text) ? TRUE : FALSE;
}

} // namespace win
