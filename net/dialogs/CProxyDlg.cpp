/*
 * Shows a check box and an address field and copies their values between the controls and the
 * members useProxy and address. The caller fills the members before the dialog opens and reads
 * them after it ended with IDOK; they change in OnOK only, and the address is taken as typed,
 * without any check.
 */
#include "net/dialogs/CProxyDlg.h"

#include <mutex>

namespace net {

using win::ControlKind;

void RegisterProxyDlgTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kProxyDlgId;
        t.caption = "Proxy Settings";
        t.cx = 206;
        t.cy = 70;
        t.controls = {
            {kUseProxyCheckId, ControlKind::CheckBox, "Use a proxy server for HTTP transfers", 7, 7, 192, 10},
            {0, ControlKind::Static, "Address", 7, 25, 30, 10},
            {kProxyAddressEditId, ControlKind::Edit, "", 40, 23, 159, 12},
            {win::IDOK, ControlKind::DefPushButton, "OK", 93, 49, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 149, 49, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CProxyDlg::CProxyDlg(win::Window* parent) : Dialog(kProxyDlgId, parent) {
    RegisterProxyDlgTemplate();
}

win::BOOL CProxyDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    CheckDlgButton(kUseProxyCheckId, useProxy ? 1 : 0);
    SetDlgItemText(kProxyAddressEditId, address);
    return TRUE;
}

void CProxyDlg::OnOK() {
    // Stored as exactly 0 or 1, and the address is kept even when the box is off, so it is still
    // there when the dialog is shown again.
    useProxy = IsDlgButtonChecked(kUseProxyCheckId) ? 1 : 0;
    address = GetDlgItemText(kProxyAddressEditId);
    EndDialog(win::IDOK);
}

} // namespace net
