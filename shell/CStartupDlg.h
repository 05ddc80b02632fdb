// The start-up screen: the splash picture over the whole display and six picture buttons at its
// left edge (continue, new puzzle, load, new net game, join, exit). Its only result is the
// player's StartupChoice. It is a composed window of the layer, shown modally.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "pictures/TQXImage.h"
#include "platform/win/window.h"

// Ids of the six buttons.
constexpr int kStartupContinueId = 1; // IDOK
constexpr int kStartupNewPuzzleId = 1020;
constexpr int kStartupLoadId = 1021;
constexpr int kStartupNewNetGameId = 1022;
constexpr int kStartupJoinId = 1023;
constexpr int kStartupExitId = 2; // IDCANCEL

// Choices: the start-up screen's result and the mode of StartGame (-1 shows the screen).
enum StartupChoiceValue : int32_t {
    kChoiceShowStartup = -1,
    kChoiceNewPuzzle = 0,
    kChoiceLoad = 1,
    kChoiceContinue = 2,
    kChoiceHostNetGame = 3,
    kChoiceJoinNetGame = 4,
    kChoiceQuit = 5,
};

struct StartupButtonLayout {
    int id;
    const char* text;
    int pictureId;    // TQX resource: frames 0 disabled, 1 normal, 2 focused, 3 pushed
    win::RECT design; // the window's rectangle on the 800 x 600 design screen
    win::POINT drawAt;
    int32_t choice;
};
extern const std::array<StartupButtonLayout, 6> kStartupButtons;

// A design rectangle scaled to the display: left and right by width / 800, top and bottom by
// height / 600, each truncated.
win::RECT ScaleStartupRect(const win::RECT& design, int displayWidth, int displayHeight);
// The choice that Enter (or the Continue button) makes with the keyboard focus on the button of
// this id; any other window gives Continue.
int32_t StartupChoiceForFocus(int focusId);
// The picture frame a button shows.
int StartupButtonFrame(bool enabled, bool focused, bool pushed);

class CStartupDlg;

class CStartupButton : public win::Window {
  public:
    // Creates the button as a child of the dialog, with the item's text and id, at rect.
    win::BOOL CreateButton(CStartupDlg* dialog, int id, const std::string& text, const win::RECT& rect);
    bool Pushed() const { return pushed_; }

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    CStartupDlg* dialog_ = nullptr;
    bool pushed_ = false;
};

class CStartupDlg : public win::Window {
  public:
    // parent: the main frame. The display's size scales the buttons.
    CStartupDlg(win::Window* parent, int displayWidth, int displayHeight);
    ~CStartupDlg() override;

    // Shows the screen and runs its modal loop; IDOK for the choices 0-4, IDCANCEL for 5.
    int DoModal();
    int32_t Choice() const { return startupChoice_; }
    void SetContinueEnabled(bool on) { continueEnabled_ = on ? 1 : 0; }

    const win::RECT& ButtonRect(int index) const { return rects_[size_t(index)]; }
    CStartupButton& Button(int index) { return buttons_[size_t(index)]; }

    void OnOK();
    void OnCancel();
    // Draws a button's frame for its state through the back buffer onto the display.
    void DrawButton(CStartupButton& button);
    win::BOOL PreTranslateMessage(win::MSG* msg) override;

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    void OnInitDialog();
    void PaintSplash();
    void EndDialog(int result);
    int IndexOfId(int id) const;

    win::Window* parent_;
    int displayWidth_;
    int displayHeight_;
    std::array<win::RECT, 6> rects_{};
    std::array<CStartupButton, 6> buttons_;
    std::array<TQXImage, 6> pictures_;
    int32_t startupChoice_ = kChoiceContinue;
    uint32_t continueEnabled_ = 1;
};
