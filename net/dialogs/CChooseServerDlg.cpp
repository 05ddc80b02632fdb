/*
 * Reads server names from a text file and lets the player pick one. The constructor keeps the
 * path, OnInitDialog fills the list box from ReadServerList, and OnOK stores the selected row in
 * chosen. A double click is turned into a press of OK, so both routes go through the same
 * selection check.
 */
#include "net/dialogs/CChooseServerDlg.h"

#include <fstream>
#include <mutex>
#include <string_view>

#include "shell/state/InstallFolder.h"

namespace net {

using win::ControlKind;

namespace {

constexpr std::string_view kStartMarker = "<Quilfen Vesk Server List>";
constexpr std::string_view kEndMarker = "<End Quilfen Vesk Server List>";
constexpr size_t kLineChars = 1023;

// Text after the marker is ignored, and a line shorter than the marker cannot match. Only A to Z
// are folded, whatever the locale.
bool BeginsWithIgnoringCase(std::string_view line, std::string_view marker) {
    if (line.size() < marker.size()) return false;
    for (size_t i = 0; i < marker.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); };
        if (lower(line[i]) != lower(marker[i])) return false;
    }
    return true;
}

} // namespace

std::vector<std::string> ReadServerList(const std::string& path) {
    std::vector<std::string> names;
    // Binary mode hands over line ends unchanged on every platform; the '\r' of a CRLF file is
    // removed by hand below.
    std::ifstream file(path, std::ios::binary);
    if (!file) return names;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The cut comes before the marker and comma tests, so a comma beyond it is not seen.
        if (line.size() > kLineChars) line.resize(kLineChars);
        // The start marker is skipped but not required: names standing before it are read too.
        if (BeginsWithIgnoringCase(line, kStartMarker)) continue;
        if (BeginsWithIgnoringCase(line, kEndMarker)) break;
        // Without a comma, find gives npos and substr takes the whole line. "alpha,1" gives
        // "alpha", while ",1" gives an empty name, which is dropped.
        std::string name = line.substr(0, line.find(','));
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::string ServerListPath() {
    return shell::JoinInstallPath(shell::InstallFolder(), kServerListFileName);
}

void RegisterChooseServerDlgTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kChooseServerDlgId;
        t.caption = "Choose Server";
        t.cx = 186;
        t.cy = 150;
        t.controls = {
            {0, ControlKind::Static, "Please choose a server to search for games on", 7, 7, 172, 10},
            {kServerListId, ControlKind::ListBox, "", 7, 20, 172, 102},
            {win::IDOK, ControlKind::DefPushButton, "OK", 73, 129, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 129, 129, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CChooseServerDlg::CChooseServerDlg(win::Window* parent, std::string listPath)
    : Dialog(kChooseServerDlgId, parent), listPath_(std::move(listPath)) {
    RegisterChooseServerDlgTemplate();
}

win::BOOL CChooseServerDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    for (const std::string& name : ReadServerList(listPath_))
        AddString(kServerListId, name);
    return TRUE;
}

void CChooseServerDlg::OnOK() {
    const int sel = GetCurSel(kServerListId);
    // With nothing selected the dialog stays open and chosen keeps its value, -1 unless the caller
    // changed it.
    if (sel < 0) {
        win::MessageBox(this, "Please select a server");
        return;
    }
    chosen = sel;
    EndDialog(win::IDOK);
}

win::LRESULT CChooseServerDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_COMMAND && win::LOWORD(wParam) == kServerListId &&
        win::HIWORD(wParam) == win::LBN_DBLCLK) {
        // Posted rather than calling OnOK directly, so that the list box's notification is
        // finished before the dialog closes.
        PostMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED), 0);
        return 0;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

} // namespace net
