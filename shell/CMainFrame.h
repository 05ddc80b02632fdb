// The main frame: a borderless popup exactly as large as the screen whose only client is the
// puzzle view. It fixes the PlayArea size, reacts to the game losing and regaining the
// foreground, plays the exit sound on close and passes a few commands on to the view.
#pragma once
#include <functional>

#include "platform/win/window.h"

class CMainFrame;

// Makes the view as a child of the frame filling its client area; null when it cannot.
using ViewFactory = std::function<win::Window*(CMainFrame& frame)>;
void SetViewFactory(ViewFactory factory);

// How long the close waits for the exit sound, by the effect switches: 0 or 1808 ms.
int ExitSoundWaitMs(uint32_t soundEnableMode, uint32_t exitSoundEnabled);

class CMainFrame : public win::Window {
  public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the frame over the whole screen, then the view (OnCreateClient); FALSE on failure.
    win::BOOL CreateFrame();
    win::Window* ViewWindow() const { return view_; }
    // Sizes frame and view so the view's client area is exactly the PlayArea.
    void FitFrameToPlayArea();

    // The sleep of the close; tests shorten it.
    static void SetSleepForTests(std::function<void(int ms)> sleep);

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    void PostNcDestroy() override;

  private:
    void OnCreateClient();
    void OnClose();

    win::Window* view_ = nullptr;
};
