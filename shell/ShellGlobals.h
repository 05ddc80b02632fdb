// The shell's shared globals: the display and the surfaces every window draws with, the puzzle
// picture and its animation, the flags that the start of a game, the document and the view pass
// between each other, and the pointers to the singleton windows. All of them belong to the GUI
// thread unless a comment says otherwise.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/types.h"
#include "platform/win/window.h"

class DDDisplay;
class DDSurface;
class TQXImage;

class CMainFrame;
class CQuilfenView;
class CQuilfenDoc;
class CStartupDlg;
class CCutProgressDlg;

namespace shell {

// ---- The display and the surfaces.
// The one display (also reachable as TheDisplay() once created); null before start-up and after exit.
extern std::unique_ptr<DDDisplay> GameDisplay;
// The play-area-sized surface in the display's pixel format into which the view paints.
extern std::unique_ptr<DDSurface> BackBuffer;
// Present only while the view is zoomed and hardware stretching is off.
extern std::unique_ptr<DDSurface> ZoomBuffer;
// The puzzle picture (or the current movie frame) in the depth chosen for the display; null while
// there is no puzzle. Its width and height are the picture's.
extern std::unique_ptr<DDSurface> PuzzlePicture;
// The TQX picture in memory while pictureType is 2; null otherwise.
extern std::unique_ptr<TQXImage> PictureAnimation;
// The current frame of a movie picture, wrapping the movie's surface; null without a movie.
extern std::unique_ptr<DDSurface> MovieFrame;
// The picture shrunk to 96 pixels on its longer side (network waiting dialog, open-picture preview).
extern std::unique_ptr<DDSurface> PictureThumbnail;

// ---- Animation and movie frame pacing (tick counts in ms).
extern int32_t AnimationFrame;
extern uint32_t AnimationTick;
extern uint32_t LastPreviewFrameTick;
extern uint32_t LastViewFrameTick;

// ---- Flags shared by the start of a game, the document and the view.
// While 1, a new document is empty and loads nothing.
extern uint32_t SilentNewFlag;
// 1 around the new document of a network game.
extern uint32_t NetworkNewFlag;
// 1: the next paint of the view chooses the display mode and re-creates the back buffer.
extern uint32_t RedoDisplayMode;
// While 1, the view's paint blackens the display and draws no pieces.
extern uint32_t BlankScreenFlag;
// 1 when the display's 16-bit mode is 5-6-5, 0 when it is 5-5-5.
extern uint32_t Display565;
// A restore after Minimize is due.
extern uint32_t RestorePending;

// What the view paints.
enum : uint32_t {
    kScreenModePuzzle = 0,
    kScreenModeTiled = 2,
};
extern uint32_t ScreenMode;

// The screen saver was on at start and has been switched off for the run.
extern uint32_t ScreenSaverWasOn;
// 1 when a lobby launched the program (never on Linux: the launcher is not part of this game).
extern uint32_t LobbyLaunched;

// ---- The puzzle being played.
// Tick count when the puzzle was built.
extern uint32_t GameStartTick;
// The next document's serial number.
extern uint32_t DocumentSerialCounter;

// ---- Cursors of the tool modes (resources 189-193), loaded at start-up.
extern win::HCURSOR ZoomInCursor;
extern win::HCURSOR ZoomOutCursor;
extern win::HCURSOR SolveCursor;
extern win::HCURSOR ArrangeCursor;
extern win::HCURSOR FindCursor;

// ---- Singleton windows: null while they do not exist.
extern CMainFrame* MainFrame;
extern CQuilfenView* View;
extern CQuilfenDoc* Document;
// The start-up screen while it is up.
extern CStartupDlg* StartupScreen;
// The one progress window of long operations while it exists.
extern CCutProgressDlg* CutProgressDialog;

// The view as a window of the layer (null while there is none), for code that only posts or owns
// message boxes and need not know the view's class.
win::Window* ViewWindow();
void SetViewWindow(win::Window* view);

} // namespace shell
