// "Ostrel Calculator": a tape and an entry line with a keypad whose keys do nothing yet. Nothing
// in the game shows it (RunCalculatorDialog does).
#pragma once
#include <string>

#include "platform/win/dialog.h"

constexpr int kCalculatorTemplateId = 181;
constexpr int kCalculatorTapeId = 1026;
constexpr int kCalculatorEntryId = 1027;
// The wide key under the keypad.
constexpr int kCalculatorEnterId = 1044;

void RegisterCalculatorDialogTemplate();

class CCalculatorDlg : public win::Dialog {
  public:
    explicit CCalculatorDlg(win::Window* parent = nullptr);

    std::string tape;
    std::string entry;

    win::BOOL OnInitDialog() override;
    // Enter does not close it.
    void OnOK() override {}

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    // Data exchange, then IDOK.
    void CloseAsOk();
};

win::INT_PTR RunCalculatorDialog(win::Window* parent);
