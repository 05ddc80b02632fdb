// DDDisplay: the DDSurface that holds the primary surface. It sets the cooperative level and the
// display mode, keeps the clipper the windows draw through and, in 8-bit modes, the display palette;
// it saves the system palette when first created and gives it back at exit.
#pragma once
#include <functional>

#include "pictures/DDSurface.h"
#include "platform/win/types.h"

// What the display needs of the window layer in windowed state. Unset members are skipped (the game
// itself always runs full screen).
struct DisplayWindowHooks {
    // The screen position of the window's client-area origin.
    std::function<win::POINT(win::HWND)> clientOrigin;
    std::function<win::RECT(win::HWND)> windowRect;
    // The window rectangle for a client rectangle, with a caption and the application-window style.
    std::function<win::RECT(const win::RECT& client)> adjustForFrame;
    // Moves the window to the rectangle, shows and updates it.
    std::function<void(win::HWND, const win::RECT&)> moveShowUpdate;
};
void SetDisplayWindowHooks(DisplayWindowHooks hooks);

// Cooperative level of the full-screen display: full screen, allow reboot, no window changes, exclusive.
constexpr ddraw::DWORD FullScreenCooperativeLevel = 0x17;

class DDDisplay : public DDSurface {
  public:
    DDDisplay();
    // Releases its DirectDraw objects and then the shared DirectDraw object.
    ~DDDisplay() override;

    win::BOOL Create(win::HWND window, int width, int height, int depth, win::BOOL fullScreen,
                     win::BOOL attachClipper);
    // -1 keeps the current depth or state.
    win::BOOL ChangeMode(int width, int height, int depth, int fullScreen);
    win::BOOL ToggleFullScreen();
    void RestoreScreenMode();
    void Reactivate();
    void SaveSystemPalette(win::HWND window);
    void RestoreSystemPalette(win::HWND window);
    void Shutdown();
    void BlitWhole(DDSurface& source);
    void SetDrawOffset(int x, int y);

    // -1 not created yet, 0 windowed, 1 full screen.
    int FullScreenState() const { return fullScreenState_; }
    win::BOOL SystemPaletteSaved() const { return systemPaletteSaved_; }
    const win::PALETTEENTRY* SavedSystemPalette() const { return savedPalette_; }

  private:
    void FitWindow(int width, int height);

    int32_t fullScreenState_ = -1;
    win::BOOL systemPaletteSaved_ = FALSE;
    win::PALETTEENTRY savedPalette_[256] = {};
};

// The one display, null while none exists.
DDDisplay* TheDisplay();

// Restores the display's primary surface when DirectDraw reports it lost: TRUE then, else FALSE.
win::BOOL RestorePrimarySurface();
// The largest bit count (at most 24; a maximum of 32 counts as 24) of a mode at least width x height;
// -1 when there is none.
int FindBestDepth(int width, int height, int maximum);
// Whether a 16-bit mode has red mask 0xF800. A TRUE answer is remembered.
win::BOOL Has565Mode();
// Forgets the remembered Has565Mode answer (after the screen was configured again).
void ForgetHas565Mode();
// Makes plain 16-bit off-screen surfaces follow Has565Mode and installs the primary-surface hooks.
void InstallDisplayQueries();
