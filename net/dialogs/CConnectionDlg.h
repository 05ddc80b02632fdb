// "Connection": the host picks the DirectPlay service provider. Opening it drops any earlier
// DirectPlay object and makes a new one (net::AdoptDirectPlayObject); OK initialises the chosen
// connection, keeps its address in ConnectionAddress and sets ConnectionReady.
#pragma once
#include <string>
#include <vector>

#include "platform/dplay/directplay.h"
#include "platform/win/dialog.h"

namespace net {

constexpr int kConnectionDlgId = 312;
constexpr int kConnectionListId = 1061; // drop-down list, unsorted

void RegisterConnectionDlgTemplate();

// The order the dialog lists the connections in: DirectPlay's, but an IPX provider at the top.
std::vector<std::string> OrderConnectionNames(const std::vector<dplay::Connection>& connections);

class CConnectionDlg : public win::Dialog {
  public:
    explicit CConnectionDlg(win::Window* parent = nullptr);

    win::BOOL OnInitDialog() override;
    void OnOK() override;
};

} // namespace net
