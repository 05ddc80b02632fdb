// "Enter Player Name": OK copies the name (at most 64 characters) into PlayerName.
#pragma once
#include <string>

#include "platform/win/dialog.h"

namespace net {

constexpr int kPlayerNameDlgId = 315;
constexpr int kPlayerNameEditId = 1078;
constexpr size_t kPlayerNameMaxChars = 64;

void RegisterPlayerNameDlgTemplate();

class CPlayerNameDlg : public win::Dialog {
  public:
    explicit CPlayerNameDlg(win::Window* parent = nullptr);

    std::string name;

    win::BOOL OnInitDialog() override;
    void OnOK() override;
};

} // namespace net
