// "Proxy Settings": whether HTTP transfers go through a proxy, and its address. The dialog keeps
// its values in its members only; it reads and writes no setting.
#pragma once
#include <string>

#include "platform/win/dialog.h"

namespace net {

constexpr int kProxyDlgId = 355;
constexpr int kUseProxyCheckId = 1172;
constexpr int kProxyAddressEditId = 1173;

void RegisterProxyDlgTemplate();

class CProxyDlg : public win::Dialog {
  public:
    explicit CProxyDlg(win::Window* parent = nullptr);

    int useProxy = 0;
    std::string address;

    win::BOOL OnInitDialog() override;
    void OnOK() override;
};

} // namespace net
