/*
 * Checks a typed computer name or address, and asks for one on behalf of DirectPlay.
 * InstallAddressPrompt stores the GUI thread's id and registers a callback; called on that thread,
 * the callback runs the dialog modally, seeds it from the provider's string and copies the entry
 * back on OK. OnOK trims the text, checks its form and then tries to resolve it, so the slower
 * name lookup is spent only on well-formed entries.
 */
#include "net/dialogs/CAddressPromptDlg.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/dplay/directplay.h"
#include "platform/win/window_system.h"

namespace net {

using win::ControlKind;

namespace {

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}
// The dot admits addresses with an IPv4 tail, such as ::ffff:1.2.3.4. Only the characters are
// tested here, not their grouping.
bool IsV6Char(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}
// At most five digits get through, so v cannot exceed 99999 and cannot overflow before the range
// test: "65536" and "0" are refused, "00080" passes as 80.
bool IsPort(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    return v >= 1 && v <= 65535;
}
// An empty text passes, so callers test for emptiness themselves.
template <class Pred> bool AllOf(std::string_view text, Pred pred) {
    for (char c : text)
        if (!pred(c)) return false;
    return true;
}

// Text of blanks alone gives an empty view, which the dialog accepts as the local search.
std::string_view Trim(std::string_view text) {
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// The computer's name in a valid entry as typed: without the port and the brackets.
std::string_view HostPart(std::string_view text) {
    // Needs a non-empty text that IsValidHostAndPort has accepted, since front() and the search
    // for ']' rely on it. "[::1]:2300" gives "::1", "pc:2300" gives "pc", and "fe80::1" comes back
    // whole because it has more than one colon.
    if (text.front() == '[') return text.substr(1, text.find(']') - 1);
    if (std::count(text.begin(), text.end(), ':') == 1) return text.substr(0, text.find(':'));
    return text;
}

// Atomic because the prompt callback may read it on a thread other than the one that stored it.
std::atomic<std::thread::id> g_guiThread{};

} // namespace

bool IsValidHostAndPort(std::string_view text) {
    if (text.empty()) return true;
    // 261 leaves room for a host of 253 characters, two brackets, a colon and five port digits.
    if (text.size() > 261) return false;
    std::string_view host = text, port;
    // Brackets keep the address's own colons apart from the one before the port. After ']' there
    // may be nothing or ":port", so "[::1]x" fails.
    if (text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (!IsPort(port)) return false;
        }
        return !host.empty() && AllOf(host, IsV6Char);
    }
    const size_t colons = size_t(std::count(text.begin(), text.end(), ':'));
    // Without brackets a port could not be told from the last group, so "fe80::1:80" is read as an
    // address throughout.
    if (colons > 1) return AllOf(text, IsV6Char); // a bare IPv6 address, no port
    if (colons == 1) {
        const size_t at = text.find(':');
        host = text.substr(0, at);
        port = text.substr(at + 1);
        if (!IsPort(port)) return false;
    }
    return !host.empty() && host.size() <= 253 && AllOf(host, IsHostChar);
}

void RegisterAddressPromptDlgTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kAddressPromptDlgId;
        t.caption = "Find Games";
        t.cx = 206;
        t.cy = 86;
        // Room for four lines: each sentence may wrap once in the native font.
        t.controls = {
            {0, ControlKind::Static,
             "Computer to look for games on (name or address, optionally :port).\nLeave it empty to look on "
             "this computer and the local network.",
             7, 7, 192, 36},
            {kAddressEditId, ControlKind::Edit, "", 7, 46, 192, 12},
            {win::IDOK, ControlKind::DefPushButton, "OK", 93, 65, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 149, 65, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CAddressPromptDlg::CAddressPromptDlg(win::Window* parent) : Dialog(kAddressPromptDlgId, parent) {
    RegisterAddressPromptDlgTemplate();
}

win::BOOL CAddressPromptDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    SetDlgItemText(kAddressEditId, address);
    GotoDlgCtrl(kAddressEditId);
    return TRUE;
}

void CAddressPromptDlg::OnOK() {
    // Trim returns a view, so the text is copied into a string of its own before its source can go
    // away.
    const std::string text(Trim(GetDlgItemText(kAddressEditId)));
    if (!IsValidHostAndPort(text)) {
        win::MessageBox(this,
                        "Please enter a computer's name or address, optionally followed by a colon and a "
                        "port number from 1 to 65535, or leave the field empty.");
        GotoDlgCtrl(kAddressEditId);
        return;
    }
    // The search would fail on a name that does not resolve; the player is told here why.
    if (!text.empty() && !dplay::CanResolveHost(text)) {
        win::MessageBox(this, "The computer " + std::string(HostPart(text)) +
                                  " could not be found. Please check its name or address, or leave the "
                                  "field empty.");
        GotoDlgCtrl(kAddressEditId);
        return;
    }
    // Set only once both checks have passed; a cancelled dialog leaves the address it was given.
    address = text;
    EndDialog(win::IDOK);
}

void InstallAddressPrompt() {
    g_guiThread = std::this_thread::get_id();
    dplay::SetAddressPrompt([](std::string& hostAndPort) {
        // Dialogs belong to the GUI thread; a provider asking from elsewhere searches locally.
        if (std::this_thread::get_id() != g_guiThread.load() || !win::WindowSystemRunning()) {
            hostAndPort.clear();
            return true;
        }
        CAddressPromptDlg dlg;
        dlg.address = hostAndPort;
        // False reports a cancelled prompt, which differs from true with an empty string, the
        // request for a local search.
        if (dlg.DoModal() != win::IDOK) return false;
        hostAndPort = dlg.address;
        return true;
    });
}

} // namespace net
