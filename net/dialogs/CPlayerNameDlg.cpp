/*
 * Asks for a player's name and stores the answer. The member name fills the edit field when the
 * window opens, so a caller sets it beforehand. On OK the field's text goes to both name and the
 * global PlayerName, but only after the length check; a longer text leaves both unchanged and
 * keeps the dialog open with the focus back in the field.
 */
#include "net/dialogs/CPlayerNameDlg.h"

#include <mutex>

#include "net/session/NetSession.h"

namespace net {

using win::ControlKind;

namespace {
// Characters of UTF-8 text (continuation bytes are not counted).
size_t CharacterCount(const std::string& text) {
    // The limit counts characters, not bytes: "é" is the two bytes C3 A9, of which only C3 counts,
    // so 64 such letters pass at 128 bytes.
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}
} // namespace

void RegisterPlayerNameDlgTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kPlayerNameDlgId;
        t.caption = "Enter Player Name";
        t.cx = 186;
        t.cy = 62;
        t.controls = {
            {0, ControlKind::Static, "Enter your name", 7, 7, 172, 10},
            {kPlayerNameEditId, ControlKind::Edit, "", 7, 20, 172, 12},
            {win::IDOK, ControlKind::DefPushButton, "OK", 73, 41, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 129, 41, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CPlayerNameDlg::CPlayerNameDlg(win::Window* parent) : Dialog(kPlayerNameDlgId, parent) {
    RegisterPlayerNameDlgTemplate();
}

win::BOOL CPlayerNameDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    SetDlgItemText(kPlayerNameEditId, name);
    return TRUE;
}

void CPlayerNameDlg::OnOK() {
    const std::string text = GetDlgItemText(kPlayerNameEditId);
    if (CharacterCount(text) > kPlayerNameMaxChars) {
        win::MessageBox(this, "Please enter no more than 64 characters.");
        GotoDlgCtrl(kPlayerNameEditId);
        return;
    }
    name = text;
    PlayerName = name;
    EndDialog(win::IDOK);
}

} // namespace net
