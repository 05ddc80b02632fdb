// "Choose Server": the servers of the server-list file in the install folder, one to pick.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/dialog.h"

namespace net {

constexpr int kChooseServerDlgId = 356;
constexpr int kServerListId = 1175;
constexpr const char* kServerListFileName = "quilservers.txt";

// The server names of a server-list file: a line beginning with the start marker is skipped, one
// beginning with the end marker ends the reading (markers compared over their length, ignoring
// case); of every other line the text before its first comma, without its line end. Lines are
// cut at 1023 characters; empty names are left out. A file that cannot be opened gives none.
std::vector<std::string> ReadServerList(const std::string& path);
// The server-list file of the install folder.
std::string ServerListPath();

void RegisterChooseServerDlgTemplate();

class CChooseServerDlg : public win::Dialog {
  public:
    explicit CChooseServerDlg(win::Window* parent = nullptr, std::string listPath = ServerListPath());

    int32_t chosen = -1; // the chosen entry's index after IDOK

    win::BOOL OnInitDialog() override;
    void OnOK() override;

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    std::string listPath_;
};

} // namespace net
