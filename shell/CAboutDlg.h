// The About box: the built-in About picture drawn through the display, an OK button over the
// picture and the version line under it. A composed window of the layer, shown modally.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pictures/DDSurface.h"
#include "pictures/TQXImage.h"
#include "platform/win/window.h"

constexpr int kAboutTemplateId = 100;
constexpr int kAboutPictureId = 326;
constexpr int kAboutVersionId = 1021;
constexpr int kAboutPictureWidth = 328;
constexpr int kAboutPictureHeight = 372;
constexpr int kAboutClientHeight = 392;
constexpr win::RECT kAboutOkRect{218, 92, 218 + 62, 92 + 24};
constexpr win::POINT kAboutVersionAt{12, 376};
constexpr const char* kAboutCaption = "About Varnacle Vesk";

// String resource 61205.
constexpr const char* kVersionLine = "Version 1.0 (Linux)";

class CAboutDlg;

// The OK button and the version line: children that paint the dialog's own face.
class CAboutControl : public win::Window {
  public:
    bool Pushed() const { return pushed_; }

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    bool pushed_ = false;
};

class CAboutDlg : public win::Window {
  public:
    explicit CAboutDlg(win::Window* parent = nullptr);
    ~CAboutDlg() override;

    // Shows the box and runs its modal loop until OK, Enter, Esc or the close box: IDOK or IDCANCEL.
    int DoModal();
    win::BOOL DestroyWindow();

    bool PictureReady() const { return picture_ != nullptr; }
    CAboutControl& OkButton() { return ok_; }
    CAboutControl& VersionLine() { return version_; }

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    win::BOOL PreTranslateMessage(win::MSG* msg) override;

  private:
    win::BOOL OnInitDialog();
    void OnPaint();
    void ReleaseSurfaces();
    void EndDialog(int result);

    win::Window* parent_;
    TQXImage image_;
    uint32_t firstPaint_ = 1;
    DDSurface surface8_;
    DDSurface* picture_ = nullptr;
    std::unique_ptr<DDSurface> displaySurface_;
    CAboutControl ok_;
    CAboutControl version_;
};

// The application's About command: the About box over `parent`.
int RunAboutDialog(win::Window* parent);
