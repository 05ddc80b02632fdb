/*
 * Moves the user's preferences between a file in the install folder and the running program.
 * gPreferenceBlock is the meeting point: reading fills it and then copies the music fields out to
 * the live variables, while writing gathers those variables into it before serializing. Playlist
 * texts bypass the block and go straight between the file and UserPlaylist. A write that keeps the
 * block saves whatever it holds, so the read must come first. The folder functions change only the
 * block, which reaches the disk with the next such write.
 */
#include "shell/state/PreferenceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/win/atomic_file.h"
#include "platform/win/byte_order.h"
#include "shell/state/FixedText.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/MusicSettings.h"
#include "shell/state/PreferenceBlock.h"

namespace shell {

namespace {

// The text has 36 characters, 37 bytes with its terminator; one too long for the field must stop
// the build, because the field's width fixes every later offset.
static_assert(sizeof(kPreferenceHeader) <= kPreferenceHeaderSize);

// The longest file worth reading: the fixed part and a full playlist of full entries.
constexpr size_t kLongestFile = kPreferenceFileFixedSize + kPlaylistEntries * (4 + kPlaylistEntryBytes);

// Answers true even for an empty or shortened file; the length checks in ReadPreferences decide
// whether the content is enough.
bool ReadUpTo(const std::string& path, size_t limit, std::vector<uint8_t>& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.assign(limit, 0);
    size_t got = 0;
    while (got < limit) {
        // One read may deliver less than asked for, so each round continues at got. An interrupted
        // call is repeated; end of file or another error ends the loop with the bytes so far.
        ssize_t n = ::read(fd, out.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    out.resize(got);
    return true;
}

void CopyLiveSettingsIntoBlock(PreferenceBlock& b) {
    b.midiMusicOn = MidiMusicOn;
    b.autoNextSong = AutoNextSong;
    b.userPlaylistMode = UserPlaylistMode;
    b.currentSong = CurrentSong;
    b.userSongCount = UserSongCount;
}

void CopyLiveSettingsFromBlock(const PreferenceBlock& b) {
    MidiMusicOn = b.midiMusicOn;
    AutoNextSong = b.autoNextSong;
    UserPlaylistMode = b.userPlaylistMode;
    CurrentSong = b.currentSong;
    UserSongCount = b.userSongCount;
}

bool HeaderMatches(std::span<const uint8_t> header) {
    std::string text;
    return le::ReadFixedString(header, text) && text == kPreferenceHeader;
}

// Reads the playlist behind the block into UserPlaylist; answers the number of entries read. A
// count outside the table drops the list; an entry of length 0, longer than an entry holds,
// without its terminator or cut off by the end of the file ends it.
int32_t ReadPlaylist(le::Reader& in, int32_t count) {
    if (count < 0 || size_t(count) > kPlaylistEntries) count = 0;
    int32_t read = 0;
    while (read < count) {
        uint32_t length = in.u32();
        if (!in.ok() || length == 0 || length > kPlaylistEntryBytes) break;
        std::span<const uint8_t> entry = in.span(length);
        if (!in.ok() || entry.back() != 0) break;
        std::string text;
        le::ReadFixedString(entry, text);
        UserPlaylist[size_t(read)] = std::move(text);
        ++read;
    }
    // Slots behind the last good entry are emptied so that no text of an earlier list lingers:
    // after 3 entries, index 3 and up are cleared.
    for (size_t i = size_t(read); i < kPlaylistEntries; ++i)
        UserPlaylist[i].clear();
    return read;
}

} // namespace

std::string PreferenceFilePath() {
    return JoinInstallPath(InstallFolder(), kPreferenceFileName);
}

win::BOOL WritePreferences(int keep) {
    const std::string& folder = InstallFolder();
    bool haveFolder = EnsureFolder(folder);
    // Defaults go in first, because the live music settings copied next must win over them.
    if (keep == 0) SetPreferenceDefaults(gPreferenceBlock);
    CopyLiveSettingsIntoBlock(gPreferenceBlock);

    // Entries that a reader would refuse are never written: the list ends before the first.
    int32_t count = std::clamp<int32_t>(gPreferenceBlock.userSongCount, 0, int32_t(kPlaylistEntries));
    int32_t fitting = 0;
    while (fitting < count && UserPlaylist[size_t(fitting)].size() + 1 <= kPlaylistEntryBytes &&
           UserPlaylist[size_t(fitting)].find('\0') == std::string::npos)
        ++fitting;
    // The stored count must match the entries that follow: with 5 songs and an oversized third, it
    // becomes 2. Setting it before the folder check corrects the block even when nothing is
    // written.
    gPreferenceBlock.userSongCount = fitting;
    if (!haveFolder) return FALSE;

    std::vector<uint8_t> bytes;
    bytes.reserve(kPreferenceFileFixedSize + size_t(fitting) * (4 + kPlaylistEntryBytes));
    le::Writer out(bytes);
    out.fixedString(kPreferenceHeader, kPreferenceHeaderSize);
    out.u16(kPreferenceVersion);
    out.bytes(SerializePreferenceBlock(gPreferenceBlock).data(), kPreferenceBlockSize);
    for (int32_t i = 0; i < fitting; ++i) {
        const std::string& entry = UserPlaylist[size_t(i)];
        // A text of 5 characters is stored as length 6, its 5 bytes and a zero.
        out.u32(uint32_t(entry.size() + 1));
        out.bytes(entry.data(), entry.size());
        out.u8(0);
    }
    return win::ReplaceFileAtomically(PreferenceFilePath(), bytes) ? TRUE : FALSE;
}

void ReadPreferences() {
    std::vector<uint8_t> file;
    if (InstallFolder().empty() || !ReadUpTo(PreferenceFilePath(), kLongestFile, file)) {
        WritePreferences(0);
        CopyLiveSettingsFromBlock(gPreferenceBlock);
        return;
    }
    le::Reader in(file);
    std::span<const uint8_t> header = in.span(kPreferenceHeaderSize);
    if (!in.ok() || !HeaderMatches(header)) {
        WritePreferences(0);
        return;
    }
    uint16_t version = in.u16();
    if (!in.ok() || version != kPreferenceVersion) {
        WritePreferences(0);
        return;
    }
    std::span<const uint8_t> image = in.span(kPreferenceBlockSize);
    PreferenceBlock block;
    // The ok() test must stay first: after a short read, image need not hold a whole block, and
    // the fixed-size span built from it takes the length on trust.
    if (!in.ok() ||
        !DeserializePreferenceBlock(
            std::span<const uint8_t, kPreferenceBlockSize>(image.data(), kPreferenceBlockSize), block)) {
        WritePreferences(0);
        return;
    }
    // The file's count gives way to the number of entries really read before the block goes live,
    // so UserSongCount matches the filled slots.
    block.userSongCount = ReadPlaylist(in, block.userSongCount);
    gPreferenceBlock = block;
    CopyLiveSettingsFromBlock(gPreferenceBlock);
}

namespace {

win::BOOL RememberFolder(std::string_view path, char (&field)[kMaxPathField]) {
    // open would stop at an embedded zero and so test a shorter path than the one whose folder is
    // stored.
    if (path.find('\0') != std::string_view::npos) return FALSE;
    std::string name(path);
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FALSE;
    ::close(fd);
    size_t cut = path.find_last_of("/\\");
    // Either separator counts: "/songs/a.mid" gives "/songs/", and a bare "a.mid" gives an empty
    // folder.
    std::string_view folder = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
    return StoreFixedText(field, folder) ? TRUE : FALSE;
}

} // namespace

win::BOOL RememberFileDirectory(std::string_view path) {
    return RememberFolder(path, gPreferenceBlock.documentFolder);
}

win::BOOL RememberLibraryDirectory(std::string_view path) {
    return RememberFolder(path, gPreferenceBlock.libraryFolder);
}

} // namespace shell
