/*
 * Plays MIDI songs through MCI, one open file at a time, from a ring of queued paths.
 * PlayCurrentSong picks a song from the settings, writes a built-in one to a temporary file first,
 * queues the path and calls PlayNext, which closes the old song and opens and starts the new one.
 * When a song ends, EndOfSong advances the choice and starts the cycle again. All of this shares
 * gMidiPlayerState, and PlayNext does nothing until a notify window is set there.
 */
#include "audio/MidiPlayer.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio/BuiltinSongs.h"
#include "platform/win/resources.h"
#include "shell/state/MusicSettings.h"

using namespace mci;

// Must stay above gMidiPlayer: globals of one source file are destroyed in reverse order, and the
// player's destructor still uses this state.
MidiPlayerState gMidiPlayerState;
MidiSongListView* gMidiOptionsView = nullptr;
CMidiPlayer gMidiPlayer;

namespace {

MidiPlayerState& S() {
    return gMidiPlayerState;
}

bool SongOpen() {
    return S().deviceId != kNoMidiDevice;
}

// The private folder of the temporary copies. A fixed name in the shared temporary folder could be
// taken over by another user (a link put there first), so the copies live in a folder of our own.
std::string& TempFolder() {
    static std::string& folder = *new std::string; // still there for the player's destructor
    return folder;
}

// Makes the folder on first use and returns the same one afterwards. After a failure the name
// stays empty and the next call tries again.
const std::string& EnsureTempFolder() {
    std::string& folder = TempFolder();
    if (!folder.empty()) return folder;
    const char* base = std::getenv("TMPDIR");
    // TMPDIR counts only as an absolute path. mkdtemp replaces the X characters inside pattern
    // itself and creates the folder.
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/oslv-XXXXXX";
    if (char* made = mkdtemp(pattern.data())) folder = made;
    return folder;
}

// OF_EXIST: the file can be opened for reading.
bool FileExists(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

} // namespace

std::string CMidiPlayer::TempPath(int resourceId) {
    const std::string& folder = EnsureTempFolder();
    if (folder.empty()) return {};
    return folder + "/oslvtmp" + std::to_string(resourceId) + ".mid";
}

CMidiPlayer::~CMidiPlayer() {
    // The song is closed before the copies are deleted, as the open one may be among them.
    if (SongOpen()) {
        Stop(FALSE);
        Close();
    }
    if (S().tempFilesMade) DeleteTempFiles();
}

void CMidiPlayer::Pause() {
    MidiPlayerState& s = S();
    if (s.paused || !SongOpen() || !s.enabled || !s.playing) return;
    MCI_GENERIC_PARMS p;
    if (mciSendCommand(s.deviceId, MCI_PAUSE, MCI_WAIT, &p) == 0) {
        s.paused = 1;
        return;
    }
    // Some devices cannot pause: stop instead (and a later Resume does nothing).
    if (mciSendCommand(s.deviceId, MCI_STOP, MCI_WAIT, &p) != 0)
        s.enabled = 0;
    else
        s.playing = 0;
}

void CMidiPlayer::Resume() {
    MidiPlayerState& s = S();
    if (!s.paused || !s.playing || !SongOpen() || !s.enabled) return;
    MCI_PLAY_PARMS p;
    p.dwCallback = s.notifyWindow;
    // MCI_NOTIFY belongs to the command it is given with, so the resumed play asks for it again;
    // otherwise the end of the song would go unreported.
    if (mciSendCommand(s.deviceId, MCI_PLAY, MCI_NOTIFY, &p) != 0) s.enabled = 0;
    s.paused = 0;
}

void CMidiPlayer::Stop(win::BOOL clearQueue) {
    MidiPlayerState& s = S();
    if (!SongOpen() || !s.enabled || !s.playing) return;
    MCI_GENERIC_PARMS p;
    if (mciSendCommand(s.deviceId, MCI_STOP, MCI_WAIT, &p) != 0) {
        s.enabled = 0;
        return;
    }
    s.playing = 0;
    // Equal indexes mean an empty queue. This is reached only when a playing song was stopped, so
    // a call with nothing playing leaves the queue as it was.
    if (clearQueue) s.writeIndex = s.readIndex = 0;
}

void CMidiPlayer::PlayNext() {
    MidiPlayerState& s = S();
    if (!s.enabled || !s.notifyWindow) return;
    if (SongOpen()) {
        Stop(FALSE);
        Close();
    }
    // With nothing queued the call has only closed the previous song, an effect PlayCurrentSong
    // relies on.
    if (s.readIndex == s.writeIndex) return;
    Open();
    if (!SongOpen()) return;
    MCI_PLAY_PARMS p;
    p.dwCallback = s.notifyWindow;
    if (mciSendCommand(s.deviceId, MCI_PLAY, MCI_NOTIFY, &p) != 0) {
        s.enabled = 0;
        return;
    }
    s.playing = 1;
    s.paused = 0;
}

// Takes the entry at readIndex without checking that one is waiting; PlayNext does that first. The
// index moves on before the MCI call, so an entry that fails to open is used up too.
void CMidiPlayer::Open() {
    MidiPlayerState& s = S();
    if (SongOpen()) return;
    uint32_t entry = s.readIndex;
    s.lastOpened = entry;
    s.readIndex = (s.readIndex + 1) % kMidiQueueEntries;
    MCI_OPEN_PARMS p;
    p.dwCallback = s.notifyWindow;
    p.lpstrElementName = s.queue[entry].path;
    // No device type is named, so MCI chooses the device by the file name's extension; the
    // temporary copies end in .mid for that reason.
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, &p) != 0) {
        s.enabled = 0;
        return;
    }
    s.deviceId = p.wDeviceID;
}

void CMidiPlayer::Close() {
    MidiPlayerState& s = S();
    if (!SongOpen() || !s.enabled) return;
    MCI_GENERIC_PARMS p;
    if (mciSendCommand(s.deviceId, MCI_CLOSE, MCI_WAIT, &p) != 0) {
        s.enabled = 0;
        return;
    }
    s.deviceId = kNoMidiDevice;
}

void CMidiPlayer::AddToQueue(const std::string& path, uint32_t repeats) {
    MidiPlayerState& s = S();
    s.queue[s.writeIndex] = {path, repeats};
    // Wraps from 199 to 0. As equal indexes mean empty, at most 199 of the 200 entries can be
    // waiting at once.
    s.writeIndex = (s.writeIndex + 1) % kMidiQueueEntries;
}

// Must run before the song is opened, since QueueSong only queues the path. Failures are not
// reported to the caller. An existing copy is emptied and written afresh.
void CMidiPlayer::ExtractSong(int resourceId) {
    std::string path = TempPath(resourceId);
    if (path.empty()) return;
    std::optional<win::ResourceData> data = win::FindResource("MIDI", resourceId);
    if (!data) return;
    // O_NOFOLLOW: never write through a link, even inside our own folder.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    size_t done = 0;
    // write may accept only part of the data, so the loop goes on from where it stopped and gives
    // up on an error.
    while (done < data->size()) {
        ssize_t n = ::write(fd, data->data() + done, data->size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    // Set even after a short write, because the file exists by now and has to be deleted later.
    S().tempFilesMade = 1;
}

void CMidiPlayer::QueueSong(int resourceId, uint32_t repeats) {
    AddToQueue(TempPath(resourceId), repeats);
}

void CMidiPlayer::DeleteTempFiles() {
    std::string& folder = TempFolder();
    if (folder.empty()) return;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            // The prefix has 7 characters and the ending 4, so a length above 11 demands something
            // between them, as in oslvtmp5.mid. Other names are left alone, and rmdir then fails
            // on a folder that is not empty.
            if (name.size() > 11 && name.compare(0, 7, "oslvtmp") == 0 &&
                name.compare(name.size() - 4, 4, ".mid") == 0)
                ::unlink((folder + "/" + name).c_str());
        }
        closedir(dir);
    }
    ::rmdir(folder.c_str());
    // An empty name makes the next TempPath call create a new folder.
    folder.clear();
    S().tempFilesMade = 0;
}

void CMidiPlayer::OnNotify(uint32_t code) {
    MidiPlayerState& s = S();
    if (code == MCI_NOTIFY_ABORTED || code == MCI_NOTIFY_FAILURE) return;
    MidiQueueEntry& e = s.queue[s.lastOpened];
    if (e.repeats != 0) {
        // The count is read as signed: 3 gives two replays and then moves on, 1 moves on at once,
        // and a negative value is never lowered and so repeats without end.
        if (int32_t(e.repeats) > 0) --e.repeats;
        if (e.repeats != 0) {
            Replay();
            return;
        }
    }
    if (s.readIndex != s.writeIndex) PlayNext();
}

void CMidiPlayer::Replay() {
    MidiPlayerState& s = S();
    if (!SongOpen() || !s.enabled) return;
    MCI_SEEK_PARMS seek;
    if (mciSendCommand(s.deviceId, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, &seek) != 0) {
        s.enabled = 0;
        return;
    }
    MCI_PLAY_PARMS p;
    p.dwCallback = s.notifyWindow;
    if (mciSendCommand(s.deviceId, MCI_PLAY, MCI_NOTIFY, &p) != 0) s.enabled = 0;
}

void PlayCurrentSong() {
    using namespace shell;
    MidiPlayerState& s = S();
    if (!MidiMusicOn) {
        gMidiPlayer.Stop(FALSE);
        return;
    }
    // Keeps a song that is already playing from starting over when the settings are applied again.
    if (LastStartedSong == CurrentSong && s.playing) return;
    gMidiPlayer.Stop(FALSE);
    if (UserPlaylistMode == 0) {
        // A song number from a user list or a damaged preference file has no row: the first song.
        if (CurrentSong < 0 || CurrentSong > kBuiltinSongCount) CurrentSong = 1;
        // Song 0 stands for no song and switches the music off.
        if (CurrentSong == 0) {
            MidiMusicOn = 0;
            gMidiPlayer.PlayNext(); // nothing queued: only closes the open song
            return;
        }
        // The built-in table is indexed by the song number itself, while UserPlaylist uses the
        // number less one.
        int id = BuiltinSongTable[size_t(CurrentSong)].resourceId;
        gMidiPlayer.ExtractSong(id);
        gMidiPlayer.QueueSong(id, 1);
        LastStartedSong = CurrentSong;
        gMidiPlayer.PlayNext();
        return;
    }
    int count = std::min<int>(UserSongCount, int(kPlaylistEntries) - 1);
    auto exists = [&] {
        return CurrentSong >= 1 && CurrentSong <= count && FileExists(UserPlaylist[size_t(CurrentSong - 1)]);
    };
    int misses = 0;
    // Looks for a playable file, wrapping at the end of the list. With three songs and the second
    // missing, it tries 3 and then 1, and switches the music off if those are missing too. An
    // empty list ends at the first miss.
    while (!exists()) {
        ++misses;
        if (misses >= count) {
            MidiMusicOn = 0;
            return;
        }
        CurrentSong = CurrentSong + 1 > count || CurrentSong < 1 ? 1 : CurrentSong + 1;
    }
    if (misses > 0 && gMidiOptionsView) gMidiOptionsView->FillSongList();
    gMidiPlayer.AddToQueue(UserPlaylist[size_t(CurrentSong - 1)], 1);
    gMidiPlayer.PlayNext();
}

void EndOfSong(uint32_t code) {
    using namespace shell;
    // Stopping a song can also send a notification, with another code; acting on it would skip to
    // the next song whenever one is stopped.
    if (code != MCI_NOTIFY_SUCCESSFUL) return;
    if (AutoNextSong) {
        if (UserPlaylistMode) {
            if (CurrentSong >= UserSongCount) {
                CurrentSong = 1;
                // The playing flag is still set after a natural end, so with an unchanged number
                // PlayCurrentSong would take the song as still running and return.
                if (UserSongCount == 1) LastStartedSong = 0; // the one song starts again
            } else {
                CurrentSong = CurrentSong + 1;
            }
        } else {
            CurrentSong = CurrentSong >= kBuiltinSongCount ? 1 : CurrentSong + 1;
        }
        PlayCurrentSong();
    } else {
        gMidiPlayer.PlayNext();
    }
    // Comes last because PlayCurrentSong may itself have moved CurrentSong past missing files.
    if (gMidiOptionsView) gMidiOptionsView->SelectCurrentSong();
}

void ResetMidiPlayer() {
    MidiPlayerState& s = S();
    if (s.deviceId != kNoMidiDevice) {
        MCI_GENERIC_PARMS p;
        // Sent to MCI directly, since Stop and Close do nothing once an error has cleared enabled.
        mciSendCommand(s.deviceId, MCI_STOP, MCI_WAIT, &p);
        mciSendCommand(s.deviceId, MCI_CLOSE, MCI_WAIT, &p);
    }
    if (s.tempFilesMade) gMidiPlayer.DeleteTempFiles();
    s = MidiPlayerState{};
}
