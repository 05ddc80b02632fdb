/*
 * Gives the shell's shared globals their storage and starting values. Owning pointers, cursors and
 * window pointers start empty and wait for other code to fill them, while ScreenMode starts on the
 * tiled background and the 16-bit format on 5-6-5.
 */
#include "shell/ShellGlobals.h"

#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "pictures/TQXImage.h"

namespace shell {

// Deleting through these pointers needs the complete classes, hence the includes above. At exit
// they are destroyed in reverse order, so the display goes after the surfaces.
std::unique_ptr<DDDisplay> GameDisplay;
std::unique_ptr<DDSurface> BackBuffer;
std::unique_ptr<DDSurface> ZoomBuffer;
std::unique_ptr<DDSurface> PuzzlePicture;
std::unique_ptr<TQXImage> PictureAnimation;
std::unique_ptr<DDSurface> MovieFrame;
std::unique_ptr<DDSurface> PictureThumbnail;

int32_t AnimationFrame = 0;
uint32_t AnimationTick = 0;
uint32_t LastPreviewFrameTick = 0;
uint32_t LastViewFrameTick = 0;

uint32_t SilentNewFlag = 0;
uint32_t NetworkNewFlag = 0;
uint32_t RedoDisplayMode = 0;
uint32_t BlankScreenFlag = 0;
uint32_t Display565 = 1;
uint32_t RestorePending = 0;
uint32_t ScreenMode = kScreenModeTiled;
uint32_t ScreenSaverWasOn = 0;
uint32_t LobbyLaunched = 0;

uint32_t GameStartTick = 0;
uint32_t DocumentSerialCounter = 0;

win::HCURSOR ZoomInCursor = 0;
win::HCURSOR ZoomOutCursor = 0;
win::HCURSOR SolveCursor = 0;
win::HCURSOR ArrangeCursor = 0;
win::HCURSOR FindCursor = 0;

CMainFrame* MainFrame = nullptr;
CQuilfenView* View = nullptr;
CQuilfenDoc* Document = nullptr;
CStartupDlg* StartupScreen = nullptr;
CCutProgressDlg* CutProgressDialog = nullptr;

namespace {
// Separate from View: setting one does not change the other.
win::Window* g_viewWindow = nullptr;
}

win::Window* ViewWindow() {
    return g_viewWindow;
}
void SetViewWindow(win::Window* view) {
    g_viewWindow = view;
}

} // namespace shell
