// The view commands whose work lies in libraries that themselves build on the view: the colour
// menu, the About box, the sound and music options and the tool dialogs. They reach the view as
// ViewHooks, which FillViewCommandHooks fills (the program at start-up, tests their own).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/win/types.h"
#include "platform/win/window.h"
#include "shell/CQuilfenView.h"

namespace shell {

// 32815-32817, 32835: the colour dialog for that colour; 32834: the default colours.
void RunColourCommand(win::UINT id);
// The About box, with the CD, the MIDI music and the movie paused around it.
void RunAboutCommand(win::Window* view);
// "Sound Options": the sounds dialog with the movie paused around it; OK stores its switches.
void RunSoundOptionsCommand(win::Window* view);
// "Midi Music Options": a playing CD may be stopped first (asked), then the MIDI options dialog
// with the movie paused around it.
void RunMidiOptionsCommand(win::Window* view);
// The tool dialogs of the context and find menus: 32804 "Solve This Space", 32794 "Edges",
// 32802 "Near this one", 32810 "With This Color".
void RunToolDialogCommand(win::Window* view, win::UINT id);

// "Recut Puzzle": the piece-count dialog for the puzzle picture; with OK the same picture is cut
// again into the chosen grid.
void RunRecutCommand(win::Window* view);

// Minimize: the movie stopped, a playing CD paused and held (once: a second Minimize before the
// restore makes no second player), the MIDI music paused.
void RunMinimizeCommand();
// The first paint after Minimize: the held CD resumed and let go, the MIDI music resumed unless
// the movie's own sound holds it, a stopped movie set running.
void RunRestoreAfterMinimize();
// Whether Minimize holds a paused CD player now.
bool HoldsPausedCdPlayer();

// "Video Options": the video options dialog (the movie runs on); OK stores its hardware stretching.
void RunVideoOptionsCommand(win::Window* view);
// "CD Music Options": playing MIDI music may be stopped first (asked), then the CD options dialog
// with the movie paused around it.
void RunCdOptionsCommand(win::Window* view);

// What Exit needs of the application; the default acts on the running application.
class ExitPath {
  public:
    virtual ~ExitPath() = default;
    // The document now (null when none) and its serial number.
    virtual std::pair<const void*, uint32_t> CurrentDocument();
    // Replaces the document, offering to save a modified puzzle (cancelling keeps it).
    virtual void NewDocumentSilently();
    virtual void StartGame(int32_t mode);
};
// Exit: the document replaced (saving offered); unless that was cancelled, the network session
// left and the DirectPlay object forgotten, then the program quits through StartGame (5).
void RunExitCommand(ExitPath& path);
// New (the palette's button and its menu item): the document replaced as for Exit; unless the
// save prompt was cancelled, the network session left and a new puzzle begun as the start-up
// screen's "Begin a new Puzzle" begins it (StartGame (0)).
void RunNewPuzzleCommand(ExitPath& path);

// What the desktop commands start outside the game; tests replace them. Each answers 0 on
// success or an errno value.
struct DesktopLaunchers {
    // Makes the BMP file at `path` the desktop's background.
    std::function<int(const std::string& path)> setWallpaper;
    // Shows the help file at `path` in the desktop's viewer (without waiting for it).
    std::function<int(const std::string& path)> openHelp;
};
void SetDesktopLaunchers(DesktopLaunchers launchers);
// The launchers of the desktop: gsettings for the background of GNOME-like desktops, xdg-open for
// the help, both run by fork and exec with fixed arguments.
DesktopLaunchers DefaultDesktopLaunchers();

// "Save Puzzle as Wallpaper": the table as it lies now (placed and loose pieces, no sorting boxes)
// written as "Kelvoria Background.bmp" into the desktop's background folder, then made the
// desktop's background. Nothing without the back buffer and a puzzle picture.
void RunSaveWallpaperCommand(win::Window* view);
// The folder of that file: $XDG_DATA_HOME/backgrounds, else ~/.local/share/backgrounds (empty
// when neither can be told), and the file's path in it.
std::string WallpaperFolder();
std::string WallpaperPath();
// The players window on or off (playersWindowShown flipped).
void RunPlayersWindowCommand();
// "Help Topics": the game minimised, then the help file of the install folder shown.
void RunHelpCommand(win::Window* view);
std::string HelpFilePath();
// The help file's copy that the desktop's viewer is given: viewers choose by the name's ending.
std::string HelpViewerPath();
// Writes the built-in help file into the install folder (both names) when missing or changed.
void InstallHelpFile();

// The view of the running game: the puzzle view with the commands whose work lies in the network
// game and on the desktop (32778 wallpaper, 32842 players window, 57670 help).
class CGameView : public CQuilfenView {
  public:
    void OnSaveWallpaper();
    void OnPlayersWindow();
    void OnHelpTopics();

    WIN_DECLARE_MESSAGE_MAP()
};

// Sets the members of `hooks` that the functions above answer.
void FillViewCommandHooks(ViewHooks& hooks);
// The palette's New: RunNewPuzzleCommand once the palette's own message is over, since the old
// game's end takes the palette with it.
struct ToolPaletteHooks;
void FillToolPaletteCommandHooks(ToolPaletteHooks& hooks);

} // namespace shell
