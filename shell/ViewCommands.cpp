/*
 * Carries out the view's commands: option dialogs, recutting, minimising, exit and new puzzle, the
 * desktop wallpaper and the help. The two Fill functions at the end hand many of them to the view
 * and the tool palette as hooks, and three more are reached through CGameView's message map. Much
 * of the work keeps sound and movie in step: MoviePause holds the movie during a dialog, and
 * Minimize keeps the CD player it paused in g_pausedCd until the restore. Wallpaper and help go
 * through launchers that can be replaced.
 */
#include "shell/ViewCommands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "audio/CDOptionsDlg.h"
#include "audio/CMidiOptionsDlg.h"
#include "audio/CSoundsDlg.h"
#include "audio/CdPlayer.h"
#include "audio/MidiPlayer.h"
#include "model/PieceModel.h"
#include "model/PuzzleCompletion.h"
#include "model/SurfaceDraw.h"
#include "net/DeliveryFunctions.h"
#include "net/PieceStateTable.h"
#include "net/players/PlayerSlots.h"
#include "pictures/DDSurface.h"
#include "pictures/MoviePicture.h"
#include "platform/win/atomic_file.h"
#include "platform/win/native_ui.h"
#include "platform/win/resources.h"
#include "shell/AppCommands.h"
#include "shell/CAboutDlg.h"
#include "shell/COverviewWnd.h"
#include "shell/CPreviewWnd.h"
#include "shell/CQuilfenApp.h"
#include "shell/CQuilfenDoc.h"
#include "shell/CSortingBoxWnd.h"
#include "shell/CToolPalette.h"
#include "shell/CWebLinkWnd.h"
#include "shell/NetworkGame.h"
#include "shell/PieceWindowInput.h"
#include "shell/PuzzleBuilder.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/ToolDialogCommands.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/MusicSettings.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace shell {
namespace {

// These must equal the ids that the view passes to RunColourCommand and RunToolDialogCommand.
constexpr win::UINT ID_RESTORE_COLOURS = 32834;
constexpr win::UINT ID_FIND_EDGES = 32794;
constexpr win::UINT ID_FIND_NEAR = 32802;
constexpr win::UINT ID_SOLVE_PIECE = 32804;
constexpr win::UINT ID_FIND_COLOR = 32810;

// Holds the movie still while a modal dialog runs; the palette is made again afterwards, as the
// dialog may have covered it.
struct MoviePause {
    // Tying the pair to a scope resumes the movie on each way out of it. Code that needs the movie
    // running again before its next step has to close the scope first.
    MoviePause() { PauseMovie(TRUE); }
    ~MoviePause() { ResumeMovie(TRUE); }
};

} // namespace

void RunColourCommand(win::UINT id) {
    if (id == ID_RESTORE_COLOURS)
        RestoreDefaultColours();
    else
        ChooseColour(id);
}

void RunAboutCommand(win::Window* view) {
    CCDAudio cd;
    cd.RefreshStatus();
    // Only a CD that was playing is paused, and the same flag decides about the resume below, so a
    // silent disc is not started by the About box.
    const bool cdPaused = cd.IsReady() && gCDAudioState.playing;
    if (cdPaused) cd.Pause();
    // Music that a movie's own sound holds paused stays paused afterwards.
    const bool midi = MidiMusicOn != 0;
    if (midi) gMidiPlayer.Pause();
    {
        // The inner scope ends before the music is resumed, so the movie is going again by the
        // time hasAudio is looked at.
        MoviePause pause;
        RunAboutDialog(view);
    }
    if (midi && !MoviePlayer.hasAudio) gMidiPlayer.Resume();
    if (cdPaused) cd.Resume();
}

void RunSoundOptionsCommand(win::Window* view) {
    MoviePause pause;
    RunSoundsDialog(view);
}

void RunMidiOptionsCommand(win::Window* view) {
    {
        // The CD object serves the question alone; its block destroys it before the dialog opens.
        // Answering No leaves the CD playing and still leads to the dialog.
        CCDAudio cd;
        cd.RefreshStatus();
        if (cd.IsReady() && gCDAudioState.playing &&
            win::MessageBox(view, "Stop CD Music?", "CD is playing", win::MB_YESNO) == win::IDYES)
            cd.Stop();
    }
    MoviePause pause;
    CMidiOptionsDlg dialog(view);
    dialog.DoModal();
}

void RunToolDialogCommand(win::Window* view, win::UINT id) {
    switch (id) {
    case ID_SOLVE_PIECE:
        RunSolveAreaDialog(view, DragState.origin);
        break;
    case ID_FIND_EDGES:
        RunFindEdgesDialog(view);
        break;
    case ID_FIND_NEAR:
        // A hit without a piece opens no dialog.
        if (HitHasPiece(gHitCode)) RunFindNearbyDialog(view, int32_t(HitPiece(gHitCode)));
        break;
    case ID_FIND_COLOR: {
        if (!PuzzlePicture) break;
        uint32_t samples[kColourSamples] = {};
        // Sampled before the dialog opens, while the hit code and the drag origin still describe
        // the user's click.
        ColourSamplesAround(DragState.origin.x, DragState.origin.y, int32_t(HitPiece(gHitCode)),
                            *PuzzlePicture, samples);
        RunColorMatchDialog(view, samples);
        break;
    }
    default:
        break;
    }
}

void RunRecutCommand(win::Window*) {
    if (!PuzzlePicture) return;
    CPieceCountDlg dialog(nullptr);
    dialog.pictureWidth = PuzzlePicture->Width();
    dialog.pictureHeight = PuzzlePicture->Height();
    // The max keeps a picture of height 0 from causing a division by zero.
    dialog.aspect = double(dialog.pictureWidth) / double(std::max(1, dialog.pictureHeight));
    dialog.rotatedPieces = gPreferenceBlock.rotatedPieces;
    win::INT_PTR result;
    {
        MoviePause pause;
        result = dialog.DoModal();
    }
    if (result != win::IDOK) return;
    // The pieces go only when the new grid can be cut: otherwise the puzzle stays as it is.
    if (dialog.columns <= 0 || dialog.rows <= 0) return;
    // DoModal has only made sure that some grid fits, not that the chosen one does, so the choice
    // is tested before anything is thrown away.
    if (!GridFitsPicture(dialog.pictureWidth, dialog.pictureHeight, dialog.columns, dialog.rows)) {
        ShowGameMessage(kMsgGridTooFine); // as a new puzzle of that grid is refused
        return;
    }
    // BuildPuzzle takes no arguments, so the new grid has to stand in gPuzzleState before it runs.
    gPuzzleState.columns = uint32_t(dialog.columns);
    gPuzzleState.rows = uint32_t(dialog.rows);
    gPuzzleState.rotatedPieces = dialog.rotatedPieces;
    gPreferenceBlock.rotatedPieces = dialog.rotatedPieces;
    // The old pieces and the windows that go with them are removed before the new ones are cut.
    // The state table, the sorting boxes and the captions follow BuildPuzzle, because they have to
    // describe the new pieces.
    FreePieces();
    DestroyPreview();
    DestroyOverview();
    DestroyToolPalette();
    gPuzzleState.gameState = kGamePlaying;
    BuildPuzzle();
    net::BuildPieceStateTable(0);
    RepaintSortingBoxes();
    UpdateBoxCaptions();
    SetPuzzleModified(TRUE);
}

namespace {
std::unique_ptr<CCDAudio> g_pausedCd; // the CD player that Minimize paused
} // namespace

void RunMinimizeCommand() {
    PauseMovie(TRUE);
    // A player left from an earlier Minimize is not replaced, as its disc is still paused and
    // waits for the restore.
    if (!g_pausedCd) {
        auto cd = std::make_unique<CCDAudio>();
        cd->RefreshStatus();
        if (cd->IsReady() && gCDAudioState.playing) {
            cd->Pause();
            // Kept only when this call paused the disc, so the restore does not start a CD that
            // was silent before.
            g_pausedCd = std::move(cd);
        }
    }
    gMidiPlayer.Pause();
}

// Undoes RunMinimizeCommand. A CD player held in g_pausedCd is resumed and let go, the MIDI music
// stays paused if the movie brings its own sound, and the movie is set running last.
void RunRestoreAfterMinimize() {
    if (g_pausedCd) {
        g_pausedCd->Resume();
        g_pausedCd.reset();
    }
    if (!MoviePlayer.hasAudio) gMidiPlayer.Resume();
    RunMovie();
}

bool HoldsPausedCdPlayer() {
    return g_pausedCd != nullptr;
}

void RunVideoOptionsCommand(win::Window* view) {
    CVideoOptionsDlg dialog(view);
    // The dialog changes only its own copy, so after Cancel the preference stays as it was.
    if (dialog.DoModal() == win::IDOK) gPreferenceBlock.hardwareStretching = dialog.hardwareStretching;
}

void RunCdOptionsCommand(win::Window* view) {
    // Yes stops the music and clears both the current flag and the preference; after No the dialog
    // opens with the music still on.
    if (MidiMusicOn &&
        win::MessageBox(view, "Stop Midi Music?", "Midi is playing", win::MB_YESNO) == win::IDYES) {
        gMidiPlayer.Stop(FALSE);
        MidiMusicOn = 0;
        gPreferenceBlock.midiMusicOn = 0;
    }
    MoviePause pause;
    CCDOptionsDlg dialog(view);
    dialog.DoModal();
}

// The address alone would not identify a document, since a new one can sit in the same object or
// the same memory; the serial number tells the two apart. Without an application or a document the
// pair is null and 0.
std::pair<const void*, uint32_t> ExitPath::CurrentDocument() {
    CQuilfenApp* app = TheApp();
    CQuilfenDoc* doc = app ? app->Doc() : nullptr;
    return {doc, doc ? doc->SerialNumber() : 0};
}

// Forwards to the global function of the same name; the leading :: keeps the method from calling
// itself.
void ExitPath::NewDocumentSilently() {
    ::NewDocumentSilently();
}

void ExitPath::StartGame(int32_t mode) {
    if (CQuilfenApp* app = TheApp()) app->StartGame(mode);
}

void RunExitCommand(ExitPath& path) {
    // Has to be read before NewDocumentSilently, which may replace the document. If there was none
    // to begin with, the comparison below cannot report a cancel and the exit goes on.
    const auto before = path.CurrentDocument();
    path.NewDocumentSilently();
    // The same document with the same serial number: the save prompt was cancelled. The game
    // goes on, and so does the movie that the palette's Exit stopped.
    if (before.first && path.CurrentDocument() == before) {
        ResumeMovie(FALSE);
        return;
    }
    LeaveNetworkSession();
    LobbyLaunched = 0;
    path.StartGame(5); // the start-up choice "quit"
}

void RunNewPuzzleCommand(ExitPath& path) {
    const auto before = path.CurrentDocument();
    path.NewDocumentSilently();
    // The same test for a cancelled save prompt as in RunExitCommand.
    if (before.first && path.CurrentDocument() == before) return;
    LeaveNetworkSession();
    LobbyLaunched = 0;
    path.StartGame(0); // the start-up choice "begin a new puzzle"
}

// ---- Desktop commands.

namespace {

constexpr const char* kWallpaperName = "Kelvoria Background.bmp";
constexpr const char* kHelpName = "quilfen.hlp";
constexpr const char* kHelpViewerName = "quilfen.html";

DesktopLaunchers g_launchers;

// The program's path found along $PATH (an absolute name as given); empty when none is executable.
std::string FindProgram(const char* name) {
    const char* env = std::getenv("PATH");
    // An unset or empty PATH falls back to the usual system folders.
    std::string_view dirs = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        // Empty and relative entries are skipped, as they would depend on the current folder. With
        // PATH set to bin::/usr/bin, only /usr/bin is tried.
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate(dir);
            candidate += '/';
            candidate += name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        // The last entry has no colon after it. Without this break npos + 1 would wrap to 0,
        // remove_prefix would take nothing off, and the loop would not end.
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return {};
}

// Runs the program with these arguments (no shell) and waits for it: 0 when it exited with 0,
// ENOENT when it cannot be found or started, ECHILD for any other ending. With `output`, what it
// writes to its standard output (at most 4 KiB) is kept there. The output goes through an unnamed
// file rather than a pipe, so that a helper the program leaves running cannot hold up the wait.
int RunProgram(const char* name, std::vector<std::string> args, std::string* output = nullptr) {
    const std::string path = FindProgram(name);
    if (path.empty()) return ENOENT;
    std::vector<char*> argv;
    // execv wants writable char pointers. They point into program and args, which this call owns,
    // so they stay valid up to the execv. The vector is filled before the fork, so the child need
    // not allocate memory, which could hang if another thread held the allocator's lock at that
    // moment.
    std::string program = path;
    argv.push_back(program.data());
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out = -1;
    if (output) {
        output->clear();
        out = ::memfd_create("quilfen-output", MFD_CLOEXEC);
        if (out < 0) return errno;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        if (out >= 0) ::close(out);
        return error;
    }
    // The child keeps to plain system calls. If execv returns at all it has failed, and _exit ends
    // the copy without running the parent's exit handlers or flushing its buffers; the parent
    // reads the code 127 as ENOENT.
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // Comes after the /dev/null lines so that it wins for descriptor 1. The copy made by dup2
        // does not carry the close-on-exec flag, so the program keeps it, while the original
        // descriptor closes by itself at execv.
        if (out >= 0) ::dup2(out, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    int waited;
    // A signal can interrupt the wait while the child still runs, so EINTR is tried again; any
    // other error ends the loop with waited below 0.
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (out >= 0) {
        char buffer[4096];
        // The child shares this file's offset and leaves it behind what it wrote, so a plain read
        // would find nothing; pread starts at 0 whatever the offset is.
        const ssize_t n = ::pread(out, buffer, sizeof buffer, 0);
        if (n > 0) output->assign(buffer, size_t(n));
        ::close(out);
    }
    if (waited < 0) return ECHILD;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? ENOENT : ECHILD;
}

// A file: URI of an absolute path, every byte outside the unreserved set and '/' escaped.
std::string FileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The unsigned type matters: as a signed char, a byte above 127 would give a negative index
    // into hex.
    for (unsigned char c : path) {
        // ASCII letters and digits only, whatever the locale says of other bytes.
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += char(c);
        } else {
            // Two hex digits, the high half first: a space, 0x20, becomes %20 and the byte 0xC3
            // becomes %C3.
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

int SetGnomeWallpaper(const std::string& path) {
    const std::string uri = FileUri(path);
    int result = RunProgram("gsettings", {"set", "org.gnome.desktop.background", "picture-uri", uri});
    if (result) return result;
    // gsettings ends with 0 even when the desktop's settings store could not take the value (no
    // session bus, say): only reading it back tells that the background changed. The URI holds
    // no quote or backslash, so it reads back quoted as it is.
    std::string stored;
    result = RunProgram("gsettings", {"get", "org.gnome.desktop.background", "picture-uri"}, &stored);
    if (result) return result;
    // The value is printed with a line break after it, which has to go before the comparison.
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r'))
        stored.pop_back();
    // The set command reported success but the value did not stick. EIO, like any result other
    // than 0, makes RunSaveWallpaperCommand show its message.
    if (stored != "'" + uri + "'") return EIO;
    // Desktops with a dark style keep a second picture; older ones have no such key.
    RunProgram("gsettings", {"set", "org.gnome.desktop.background", "picture-uri-dark", uri});
    // The result for the dark key is ignored on purpose: the main picture is known to be set by
    // now.
    return 0;
}

// Fills in whichever launcher is missing at the time of use, so SetDesktopLaunchers may be given
// just one of the two, or none, and the defaults serve for the rest.
DesktopLaunchers& Launchers() {
    if (!g_launchers.setWallpaper || !g_launchers.openHelp) {
        DesktopLaunchers d = DefaultDesktopLaunchers();
        if (!g_launchers.setWallpaper) g_launchers.setWallpaper = d.setWallpaper;
        if (!g_launchers.openHelp) g_launchers.openHelp = d.openHelp;
    }
    return g_launchers;
}

} // namespace

void SetDesktopLaunchers(DesktopLaunchers launchers) {
    g_launchers = std::move(launchers);
}

DesktopLaunchers DefaultDesktopLaunchers() {
    DesktopLaunchers d;
    d.setWallpaper = SetGnomeWallpaper;
    d.openHelp = [](const std::string& path) { return LaunchWebBrowser(kWebBrowserLauncher, path); };
    return d;
}

// XDG_DATA_HOME counts only as an absolute path; otherwise the folder lies below .local/share in
// HOME. With neither usable the result is empty, WallpaperPath passes that on, and the save
// command reports that it could not save.
std::string WallpaperFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return JoinInstallPath(data, "backgrounds");
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return JoinInstallPath(JoinInstallPath(home, ".local/share"), "backgrounds");
    return {};
}

std::string WallpaperPath() {
    const std::string folder = WallpaperFolder();
    return folder.empty() ? std::string() : JoinInstallPath(folder, kWallpaperName);
}

// Draws the background, the frame's outline and the table's pieces afresh on a surface of its own,
// in the back buffer's format, and then transfers the result to a 24-bit surface for the file.
// Pieces in the sorting boxes are not drawn, as only TableList is used.
void RunSaveWallpaperCommand(win::Window* view) {
    if (!BackBuffer || !PuzzlePicture) return;
    const int width = BackBuffer->Width(), height = BackBuffer->Height();
    DDSurface table;
    if (!table.CreateCompatible(*BackBuffer, width, height)) return;
    // At 8 bits a pixel is an index into a palette, so the new surface needs the back buffer's
    // palette for its colours to mean the same.
    if (table.Depth() == 8) table.CopyPaletteFrom(*BackBuffer, FALSE);
    table.Fill(0, nullptr);
    win::RECT area{0, 0, gPlayArea.width, gPlayArea.height};
    // Calls that take the rectangle by pointer get a copy, so area itself stays as it is for the
    // next one.
    win::RECT fill = area;
    table.Fill(gPuzzleState.backgroundColour, &fill);
    // The picture frame's outline as the view draws it.
    const win::POINT frame = PictureFrameOrigin();
    // These are the last column and row inside the frame, while the fill rectangles end before
    // their right and bottom, hence the + 1 below. A frame at x = 10 around a picture 100 wide
    // gives right = 109, and the right edge fills from 109 to 110.
    const int right = frame.x + gPuzzleState.pictureWidth - 1,
              bottom = frame.y + gPuzzleState.pictureHeight - 1;
    const uint32_t outline = gPuzzleState.puzzleOutlineColour;
    table.FillRectCoords(frame.x, frame.y, right + 1, frame.y + 1, outline);
    table.FillRectCoords(frame.x, bottom, right + 1, bottom + 1, outline);
    table.FillRectCoords(frame.x, frame.y, frame.x + 1, bottom + 1, outline);
    table.FillRectCoords(right, frame.y, right + 1, bottom + 1, outline);
    // Both surfaces stay locked while RedrawList works with them and are released before table is
    // used as the source of the blit.
    table.Lock();
    PuzzlePicture->LockForReading();
    win::RECT drawn = area;
    RedrawList(TableList, &drawn, table, PuzzlePicture.get());
    PuzzlePicture->Unlock();
    table.Unlock();

    const std::string folder = WallpaperFolder();
    const std::string path = WallpaperPath();
    DDSurface file;
    // The chain stops at the first step that fails, so the file is not written after a failed
    // step. The comma expression counts the blit as done whatever it returns.
    const bool written = !path.empty() && EnsureFolder(folder) && file.Create(width, height, 24) &&
                         file.Fill(0, nullptr) && (file.Blit(table, 0, 0), true) &&
                         file.SaveBitmapFile(path.c_str());
    if (!written) {
        win::MessageBox(view, "The puzzle could not be saved as a background picture.");
        return;
    }
    // A refusal by the desktop does not undo the save: the picture stays in its folder, and the
    // message names it for choosing by hand.
    if (Launchers().setWallpaper(path) != 0)
        win::MessageBox(view, "The puzzle was saved as \"" + path +
                                  "\", but the desktop background could not be changed.  Please choose "
                                  "the picture as the background in the desktop's settings.");
}

void RunPlayersWindowCommand() {
    // The choice flips and is remembered even without a network game; the window follows only when
    // the parts of one exist.
    gPuzzleState.playersWindowShown = gPuzzleState.playersWindowShown ? 0 : 1;
    if (NetworkGameParts* parts = CurrentNetworkGameParts())
        parts->ShowPlayersWindow(gPuzzleState.playersWindowShown != 0);
}

std::string HelpFilePath() {
    return JoinInstallPath(InstallFolder(), kHelpName);
}

std::string HelpViewerPath() {
    return JoinInstallPath(InstallFolder(), kHelpViewerName);
}

void InstallHelpFile() {
    if (InstallFolder().empty()) return;
    const auto data = win::FindResource("HELPFILE", kHelpName);
    if (!data) return;
    // The same bytes are meant for both names, so one string serves to compare with either file.
    const std::string content(reinterpret_cast<const char*>(data->data()), data->size());
    for (const std::string& path : {HelpFilePath(), HelpViewerPath()}) {
        {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream old;
            old << in.rdbuf();
            // A file that cannot be opened leaves the stream in a failed state, so it counts as
            // different and gets written; one that is already equal is left alone. The inner scope
            // closes the stream before the replacement.
            if (in && old.str() == content) continue;
        }
        // Whole or not at all: an interrupted write leaves no half file behind.
        win::ReplaceFileAtomically(path, *data);
    }
}

void RunHelpCommand(win::Window* view) {
    // SendMessage returns only when the command has been handled, so the game minimises before the
    // viewer is started.
    if (view) view->SendMessage(win::WM_COMMAND, cmd::ID_MINIMIZE);
    const std::string path = HelpFilePath();
    bool shown = false;
    // A missing help file and a failed launch end in the same message. The viewer's copy is not
    // tried when the help file itself is absent.
    if (std::ifstream(path, std::ios::binary).good()) {
        // The viewer is given the copy whose name tells its kind; without it the help file itself.
        const std::string viewed = std::ifstream(HelpViewerPath()).good() ? HelpViewerPath() : path;
        shown = Launchers().openHelp(viewed) == 0;
    }
    if (!shown)
        win::MessageBox(view, "Error starting help file " + path, "WinHelp Error", win::MB_ICONINFORMATION);
}

// The handlers only pass the view on to the Run functions above, which need no more than a plain
// window, or nothing at all.
WIN_BEGIN_MESSAGE_MAP(CGameView, CQuilfenView)
    .OnCommand(32778, &CGameView::OnSaveWallpaper)
    .OnCommand(32842, &CGameView::OnPlayersWindow)
    .OnCommand(cmd::ID_HELP, &CGameView::OnHelpTopics) WIN_END_MESSAGE_MAP()

        void CGameView::OnSaveWallpaper() {
    RunSaveWallpaperCommand(this);
}

void CGameView::OnPlayersWindow() {
    RunPlayersWindowCommand();
}

void CGameView::OnHelpTopics() {
    RunHelpCommand(this);
}

// Functions whose signature matches a hook are assigned as they are. Exit needs a lambda, because
// RunExitCommand works on an ExitPath object that has to live for the length of the call.
void FillViewCommandHooks(ViewHooks& hooks) {
    hooks.sessionLostDialogs = CancelDialogsForLostSession;
    hooks.videoOptionsCommand = RunVideoOptionsCommand;
    hooks.cdOptionsCommand = RunCdOptionsCommand;
    hooks.exitCommand = [] {
        ExitPath path;
        RunExitCommand(path);
    };
    hooks.minimizeCommand = RunMinimizeCommand;
    hooks.restoreAfterMinimize = RunRestoreAfterMinimize;
    hooks.recutCommand = RunRecutCommand;
    hooks.colourCommand = RunColourCommand;
    hooks.aboutCommand = RunAboutCommand;
    hooks.soundOptionsCommand = RunSoundOptionsCommand;
    hooks.midiOptionsCommand = RunMidiOptionsCommand;
    hooks.toolDialogCommand = RunToolDialogCommand;
}

void FillToolPaletteCommandHooks(ToolPaletteHooks& hooks) {
    hooks.newPuzzle = [] {
        // Posted rather than run inside the palette's own call, so the palette's handler can
        // finish first. The ExitPath is made inside the task, because a local of the outer lambda
        // would be gone by the time the task runs.
        win::PostTask([] {
            ExitPath path;
            RunNewPuzzleCommand(path);
        });
    };
}

} // namespace shell
