// A picture window with a link strip along its bottom: a click there opens a web page in the
// system's browser. Nothing in the game opens it yet (RunWebLinkWindow makes one).
#pragma once
#include <string>
#include <sys/types.h>

#include "platform/win/window.h"

class DDSurface;

constexpr int kWebLinkOkId = 2000;
constexpr int kWebLinkCursorId = 311;
constexpr int kWebLinkStripTop = 387; // client y where the link strip begins
constexpr const char* kWebLinkAddress = "https://www.ostrel.example/kelvoria/";
// The program that hands an address to the desktop's browser.
constexpr const char* kWebBrowserLauncher = "xdg-open";

// Starts `program` with the address as its one argument, without a shell, and does not wait for
// it. A program without a '/' is looked up in PATH. Returns 0, or the errno of what failed (the
// program not found or not executable, the process not started).
int LaunchWebBrowser(const std::string& program, const std::string& address);

class CWebLinkWnd;
// The one web-link window, null while none is open.
extern CWebLinkWnd* WebLinkWindow;

class CWebLinkButton : public win::Window {
  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    bool pushed_ = false;
};

class CWebLinkWnd : public win::Window {
  public:
    // picture: drawn whole on every paint; the window owns it from now on.
    explicit CWebLinkWnd(DDSurface* picture);
    ~CWebLinkWnd() override;

    // A visible child of parent at rect, with its "OK" button.
    win::BOOL CreateLinkWindow(win::Window* parent, const win::RECT& rect, win::UINT id = 0);
    win::BOOL DestroyWindow();

    // The program that opens the address (tests give their own).
    std::string launcher = kWebBrowserLauncher;
    std::string address = kWebLinkAddress;

    DDSurface* Picture() const { return picture_; }
    CWebLinkButton& OkButton() { return button_; }

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    bool OverLink(win::POINT client) const;
    void OpenLink();
    void DeletePicture();

    DDSurface* picture_;
    CWebLinkButton button_;
    win::HCURSOR linkCursor_;
};

// Opens the web-link window over `parent` as WebLinkWindow, owning `picture` (an open one is
// brought to the top instead and the picture deleted); null when it cannot.
CWebLinkWnd* RunWebLinkWindow(win::Window* parent, DDSurface* picture);
