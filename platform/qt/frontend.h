// The native front end: one full-screen native window that shows the layer's screen, draws the
// decorations of the layer's windows in the native style over it, and feeds native input, wake-ups and
// cursor changes into the layer. This header includes no toolkit headers, so the program's own code
// can start the front end without knowing the toolkit.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/win/screen.h"

namespace qtui {

struct FrontendOptions {
    bool fullScreen = true;
    // The screen's size; 0 takes the desktop's.
    int width = 0;
    int height = 0;
    std::string title = "Varnacle Vesk";
};

class Frontend {
  public:
    // Creates the toolkit's application object when there is none (argc and argv must outlive it),
    // the screen and the native window, and starts the window layer on the calling thread with the
    // front end's native dialogs, menus, tooltips and cursors.
    static std::unique_ptr<Frontend> Start(int& argc, char** argv, const FrontendOptions& options = {});
    ~Frontend(); // stops the window layer and closes the native window

    win::MemoryScreen& Screen();
    // Brings the native window forward (a second instance asked for it).
    void BringToFront();
    // Writes what the native window shows (the screen with its decorations) as a PNG file.
    bool SaveScreenshot(const std::string& path);

    struct Impl;

  private:
    explicit Frontend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The virtual-key code of a toolkit key (0 when it has none): `keypad` marks keys of the numeric keypad.
unsigned VirtualKeyFromQt(int qtKey, bool keypad);

// Makes this process the only instance for the user. False when another instance runs: it has been asked
// to come forward and this one should end. `onAsked` runs in the first instance on the GUI thread when a
// later one starts. `scope` tells apart groups of instances that may run side by side (tests, a second
// install folder); empty for the usual one. Needs the toolkit's application object.
bool AcquireSingleInstance(std::function<void()> onAsked, const std::string& scope = {});

// Keeps the desktop's screen saver off while it lives, where the desktop offers that (the freedesktop
// screen-saver service on the session bus).
class ScreenSaverInhibitor {
  public:
    explicit ScreenSaverInhibitor(const std::string& reason = "Playing a puzzle");
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;
    bool Active() const { return cookie_ != 0; }

  private:
    unsigned cookie_ = 0;
};

} // namespace qtui
