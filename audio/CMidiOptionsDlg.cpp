/*
 * Edits the live music settings in namespace shell and then calls PlayCurrentSong to make the
 * player follow them. A row in the song list equals CurrentSong: row 0 is "None", and user entry i
 * sits at row i + 1. Handlers therefore set the mode and song first and refill the list
 * afterwards, because FillSongList picks its source by UserPlaylistMode. While the dialog is up,
 * gMidiOptionsView points to it so that other code can refresh the list.
 */
#include "audio/CMidiOptionsDlg.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "audio/BuiltinSongs.h"
#include "platform/win/ini_file.h"
#include "shell/state/MusicSettings.h"

using win::ControlKind;

uint32_t PlaylistEmptyToggle = 0;

namespace {

// Changes ASCII letters alone, whatever the locale, so that ".MID" matches ".mid" and other bytes
// stay as they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The folder part of a chosen file's path, with its trailing separator.
std::string FolderOf(const std::string& path) {
    // Accepts both kinds of separator: "music/a.mid" gives "music/". A bare file name gives an
    // empty string, which WriteMidiDir refuses.
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The folder the file dialog starts in: the one kept, else the current folder, else the root.
std::string StartFolder() {
    if (auto kept = ReadMidiDir()) return *kept;
    // The error_code form keeps a failing lookup from throwing; a failure, an empty result or a
    // folder of 256 characters or more falls back to the root.
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    return !ec && !cwd.empty() && cwd.size() < kMidiDirChars ? cwd : std::string("/");
}

} // namespace

std::optional<std::string> ReadMidiDir() {
    auto dir = win::GetPrivateProfileString(kMidiDirSection, kMidiDirKey, kMidiDirChars, kMidiDirFile);
    // An empty stored value counts as none, so StartFolder moves on to its next choice.
    if (!dir || dir->empty()) return std::nullopt;
    return dir;
}

win::BOOL WriteMidiDir(const std::string& folder) {
    // The terminator takes one of the 256 places, so 255 characters are accepted and 256 refused.
    if (folder.empty() || folder.size() >= kMidiDirChars) return FALSE;
    return win::WritePrivateProfileString(kMidiDirSection, kMidiDirKey, folder, kMidiDirFile);
}

void RegisterMidiOptionsTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kMidiOptionsTemplateId;
        t.caption = "MIDI Options...";
        t.cx = 183;
        t.cy = 117;
        t.controls = {
            {0, ControlKind::Static, "&Current MIDI Selection", 10, 8, 120, 10},
            {kMidiSongListId, ControlKind::ComboBox, "", 10, 20, 163, 120},
            {kMidiDefaultListId, ControlKind::RadioButton, "&Default Play List", 10, 42, 80, 10,
             win::kGroupStart},
            {kMidiUserListId, ControlKind::RadioButton, "&User Play List", 10, 56, 80, 10},
            {kMidiNewPlaylistId, ControlKind::PushButton, "&New Play List", 100, 38, 73, 14},
            {kMidiAddToPlaylistId, ControlKind::PushButton, "&Add to Play List", 100, 56, 73, 14},
            {kMidiPlayId, ControlKind::PushButton, "&Play MIDI Music", 10, 76, 78, 14},
            {kMidiStopId, ControlKind::PushButton, "&Stop MIDI Music", 95, 76, 78, 14},
            {win::IDOK, ControlKind::DefPushButton, "&OK", 66, 97, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CMidiOptionsDlg::CMidiOptionsDlg(win::Window* parent) : Dialog(kMidiOptionsTemplateId, parent) {
    RegisterMidiOptionsTemplate();
}

CMidiOptionsDlg::~CMidiOptionsDlg() {
    // Clears the pointer only if it still names this dialog, so one registered later is not
    // dropped.
    if (gMidiOptionsView == this) gMidiOptionsView = nullptr;
}

win::BOOL CMidiOptionsDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    ShowPlaylistMode();
    FillSongList();
    // Registered last, when the controls are already filled and can be refreshed from outside.
    gMidiOptionsView = this;
    return TRUE;
}

void CMidiOptionsDlg::OnOK() {
    // Read the radio buttons before the base class ends the dialog.
    TakePlaylistMode();
    Dialog::OnOK();
}

win::LRESULT CMidiOptionsDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_COMMAND) {
        const int id = win::LOWORD(wParam);
        const win::UINT code = win::HIWORD(wParam);
        if (id == kMidiSongListId && code == win::CBN_SELCHANGE) {
            OnSongPicked();
            return 0;
        }
        // OK arrives as a click too; it takes the default branch and reaches the base class.
        if (code == win::BN_CLICKED) {
            switch (id) {
            case kMidiDefaultListId:
                OnDefaultList();
                return 0;
            case kMidiUserListId:
                OnUserList();
                return 0;
            case kMidiNewPlaylistId:
                LoadPlaylistFiles(TRUE);
                return 0;
            case kMidiAddToPlaylistId:
                LoadPlaylistFiles(FALSE);
                return 0;
            case kMidiPlayId:
                OnPlay();
                return 0;
            case kMidiStopId:
                OnStop();
                return 0;
            default:
                break;
            }
        }
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

// Rebuilds the rows from the list that UserPlaylistMode selects, then restores the selection,
// which emptying the box has dropped. The user's count is clamped to the array's size, so a bad
// stored count cannot index past its end.
void CMidiOptionsDlg::FillSongList() {
    using namespace shell;
    ResetContent(kMidiSongListId);
    if (UserPlaylistMode == 0) {
        for (const BuiltinSong& song : BuiltinSongTable)
            AddString(kMidiSongListId, std::string_view(song.title, strnlen(song.title, sizeof song.title)));
    } else {
        AddString(kMidiSongListId, "None");
        const int32_t count = std::clamp<int32_t>(UserSongCount, 0, int32_t(kPlaylistEntries));
        for (int32_t i = 0; i < count; ++i)
            AddString(kMidiSongListId, UserPlaylist[size_t(i)]);
    }
    SetCurSel(kMidiSongListId, CurrentSong);
    RedrawControl(kMidiSongListId);
}

void CMidiOptionsDlg::SelectCurrentSong() {
    SetCurSel(kMidiSongListId, shell::CurrentSong);
}

void CMidiOptionsDlg::ShowPlaylistMode() {
    // The music treats every non-zero mode as the user list.
    CheckRadioButton(kMidiDefaultListId, kMidiUserListId,
                     shell::UserPlaylistMode ? kMidiUserListId : kMidiDefaultListId);
}

void CMidiOptionsDlg::TakePlaylistMode() {
    // The two ids are consecutive, so the difference is the mode: 1006 gives 0 and 1007 gives 1.
    // With neither button checked the result is 0 and the mode stays.
    if (int radio = GetCheckedRadioButton(kMidiDefaultListId, kMidiUserListId))
        shell::UserPlaylistMode = uint32_t(radio - kMidiDefaultListId);
}

void CMidiOptionsDlg::OnSongPicked() {
    using namespace shell;
    MidiMusicOn = 1;
    const int sel = GetCurSel(kMidiSongListId);
    // A negative index means no row is selected, and the current song is kept. Row 0, "None",
    // switches the music off, and PlayCurrentSong is still called to act on that.
    if (sel >= 0) CurrentSong = sel;
    if (CurrentSong == 0) MidiMusicOn = 0;
    PlayCurrentSong();
}

void CMidiOptionsDlg::OnPlay() {
    if (shell::CurrentSong == 0) return;
    shell::MidiMusicOn = 1;
    PlayCurrentSong();
}

void CMidiOptionsDlg::OnStop() {
    // CurrentSong is left alone, so a later Play takes up the same choice.
    shell::MidiMusicOn = 0;
    PlayCurrentSong();
}

void CMidiOptionsDlg::OnUserList() {
    using namespace shell;
    // Clicking the list already in use must not restart its song.
    if (UserPlaylistMode != 0) return;
    if (UserSongCount > 0) {
        UserPlaylistMode = 1;
        LastStartedSong = 0;
        CurrentSong = 1;
        PlayCurrentSong();
        FillSongList();
        return;
    }
    // The click has already moved the radio button. With no user songs the mode stays 0,
    // ShowPlaylistMode moves the mark back to the default list, and the focus goes to "New Play
    // List".
    UserPlaylistMode = 0;
    GotoDlgCtrl(kMidiNewPlaylistId);
    ShowPlaylistMode();
    // The message appears on every other attempt: the first shows it and sets the toggle, the
    // second just clears it.
    if (PlaylistEmptyToggle == 0) {
        PlaylistEmptyToggle = 1;
        win::MessageBox(this, "Please add MIDI songs to your playlist first", "Playlist Empty", win::MB_OK);
    } else {
        PlaylistEmptyToggle = 0;
    }
}

void CMidiOptionsDlg::OnDefaultList() {
    using namespace shell;
    if (UserPlaylistMode == 0) return;
    LastStartedSong = -1;
    // A user song number above 20 has no built-in row and becomes 1, so 37 turns into 1 while 12
    // stays 12.
    if (CurrentSong > kBuiltinSongCount) CurrentSong = 1;
    // Relies on the click having already checked the default button, and must come before
    // FillSongList, which reads the mode.
    TakePlaylistMode();
    FillSongList();
    PlayCurrentSong();
}

// Answers TRUE only when the list was changed. The player is paused while the file dialog is open;
// both early exits resume it, and the successful path starts a song through PlayCurrentSong
// instead.
win::BOOL CMidiOptionsDlg::LoadPlaylistFiles(win::BOOL newList) {
    using namespace shell;
    gMidiPlayer.Pause();

    win::FileDialogRequest request;
    request.open = true;
    request.title = "Load MIDI File";
    request.defaultExt = "mid";
    request.fileName = "*.mid";
    request.filter = "MIDI files (*.mid) | *.mid ||";
    request.flags =
        win::OFN_EXPLORER | win::OFN_ALLOWMULTISELECT | win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
    // The process's folder stays the install folder: the dialog only starts in this one.
    request.initialDir = StartFolder();
    std::vector<std::string> chosen;
    if (win::GetNativeUi().FileDialog(this, request) == win::IDOK) {
        chosen = std::move(request.fileNames);
        // A single choice may come back in fileName alone, so it is moved into the vector that the
        // rest of the method works on.
        if (chosen.empty() && !request.fileName.empty()) chosen.push_back(request.fileName);
    }
    if (chosen.empty()) {
        gMidiPlayer.Resume();
        return FALSE;
    }

    // With several files request.fileName is taken as their folder; with one, the folder is cut
    // from its path.
    WriteMidiDir(chosen.size() == 1 ? FolderOf(chosen.front()) : request.fileName);

    // A choice that cannot all go into the list changes nothing: the list the user built stays.
    for (const std::string& path : chosen) {
        // A path must fit its entry together with a terminating NUL, and may hold no NUL of its
        // own, which would cut it short.
        std::string problem;
        if (Lower(path).find(".mid") == std::string::npos)
            problem = "Please try again " + path + " does not end with .mid";
        else if (path.size() + 1 > kPlaylistEntryBytes || path.find('\0') != std::string::npos)
            problem = "Please try again " + path + " is too long for the play list";
        if (!problem.empty()) {
            win::MessageBox(this, problem, "Sorry", win::MB_OK);
            FillSongList();
            ShowPlaylistMode();
            gMidiPlayer.Resume();
            return FALSE;
        }
    }

    // Adding 3 files to 10 gives firstNew 10, song 11 and count 13. The files then go to entries
    // 12, 11 and 10, so the last one chosen plays first.
    const int32_t firstNew = newList ? 0 : std::clamp<int32_t>(UserSongCount, 0, int32_t(kPlaylistEntries));
    if (!newList) CurrentSong = firstNew + 1;
    const int32_t count = int32_t(std::min<size_t>(size_t(firstNew) + chosen.size(), size_t(kMaxUserSongs)));
    // The first chosen file goes last: entries from count - 1 down to the first new one.
    size_t stored = 0;
    for (int32_t entry = count - 1; entry >= firstNew && stored < chosen.size(); --entry, ++stored)
        SetPlaylistEntry(size_t(entry), chosen[stored]);
    UserSongCount = count;
    // Files are left over when the list reaches its limit: 300 chosen for a new list fill entries
    // 254 down to 0 with the first 255, and 45 are dropped.
    if (stored < chosen.size())
        win::MessageBox(this, "Only the last 255 songs were selected", "Note",
                        win::MB_OK | win::MB_ICONINFORMATION);

    // Set before the calls below, since FillSongList and ShowPlaylistMode both read the mode.
    UserPlaylistMode = 1;
    LastStartedSong = 0;
    if (newList) CurrentSong = 1;
    PlayCurrentSong();
    FillSongList();
    ShowPlaylistMode();
    return TRUE;
}
