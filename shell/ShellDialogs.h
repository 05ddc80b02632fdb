// Three small dialogs of the shell: the piece count of a new or recut puzzle, the caption-less
// progress window of long operations, and the video options.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/dialog.h"
#include "shell/PieceCountGrid.h"

constexpr int kPieceCountTemplateId = 143;
constexpr int kCutProgressTemplateId = 171;
constexpr int kVideoOptionsTemplateId = 353;

constexpr int kPieceSliderId = 1010;
constexpr int kPieceLabelId = 1011;
constexpr int kRotatedPiecesCheckId = 1148;
constexpr int kProgressBarId = 1012;
constexpr int kProgressTextId = 1013;
constexpr int kHardwareStretchingCheckId = 1171;

// Registers the templates of the three dialogs (once; later calls do nothing).
void RegisterShellDialogTemplates();

class CPieceCountDlg : public win::Dialog {
  public:
    explicit CPieceCountDlg(win::Window* parent = nullptr);

    // Filled by the caller before DoModal.
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    double aspect = 1.0;
    // Read by the caller after IDOK.
    int32_t columns = 0;
    int32_t rows = 0;
    uint32_t rotatedPieces = 0;

    // A picture with no grid that can be built (too small for two pieces along its longer side,
    // or for its pieces to be scattered off the frame) is refused with a message before the dialog
    // opens: IDCANCEL, columns and rows stay 0.
    win::INT_PTR DoModal() override;
    win::BOOL OnInitDialog() override;
    void OnOK() override;
    void SetPieceCount(int pieces);

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    void OnHScroll(win::UINT code, int position);
    void ShowGrid();

    std::unique_ptr<shell::PieceCountGrid> grid_;
};

// The progress window: a text (1013) and a bar (1012, 0 to 100), shown modelessly while an
// operation runs; it is reached through shell::CutProgressDialog.
class CCutProgressDlg : public win::Dialog {
  public:
    explicit CCutProgressDlg(win::Window* parent = nullptr);
    ~CCutProgressDlg() override;

    // Shows the window without a modal loop, with its template text "Creating Template" at 0;
    // FALSE when it cannot.
    win::BOOL Open();
    void Destroy();
    win::BOOL OnInitDialog() override;
    void SetText(const std::string& text);
    void SetPos(int position);
    // Steps by 10, starting again from 0 after 100.
    void StepIt();
    int Pos() const { return position_; }
    const std::string& Text() const { return text_; }

    // Work in progress is not cancelled from here.
    void OnOK() override {}
    void OnCancel() override {}

  private:
    std::string text_ = "Creating Template";
    int position_ = 0;
};

// Opens the progress window as shell::CutProgressDialog with a text, and closes it.
void OpenCutProgress(win::Window* parent, const std::string& text);
void SetCutProgressText(const std::string& text);
void SetCutProgressPos(int position);
void CloseCutProgress();

class CVideoOptionsDlg : public win::Dialog {
  public:
    explicit CVideoOptionsDlg(win::Window* parent = nullptr);
    uint32_t hardwareStretching = 1;
    win::BOOL OnInitDialog() override;
    void OnOK() override;
};
