// The question a DirectPlay provider asks at the first search of a connection that names no
// host: "host" or "host:port", or nothing to search this machine and the local network. OK keeps
// the dialog open, with a message, on a malformed entry or a computer whose name does not resolve.
#pragma once
#include <string>
#include <string_view>

#include "platform/win/dialog.h"

namespace net {

constexpr int kAddressPromptDlgId = 390;
constexpr int kAddressEditId = 1001;

void RegisterAddressPromptDlgTemplate();

// An empty text, a host name or address ([...] for IPv6), optionally ":port" with a port of
// 1 to 65535; no spaces or control characters.
bool IsValidHostAndPort(std::string_view text);

class CAddressPromptDlg : public win::Dialog {
  public:
    explicit CAddressPromptDlg(win::Window* parent = nullptr);

    std::string address; // in: shown at opening; out after IDOK (trimmed)

    win::BOOL OnInitDialog() override;
    void OnOK() override;
};

// Installs the dialog as DirectPlay's address prompt (dplay::SetAddressPrompt). Call once at
// start-up on the GUI thread; a provider that asks from another thread gets the local search.
void InstallAddressPrompt();

} // namespace net
