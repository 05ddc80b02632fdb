/*
 * Builds the picture-library dialogs and handles their OK buttons. Each constructor has the shared
 * templates registered; the opener then sets the public members a dialog needs before DoModal.
 * Removal chains the pieces: the combo index picks a path, the file at that path yields a header,
 * a password found there must be matched in a nested dialog, and a Yes to the last question
 * deletes the registry value. Password members are overwritten before they take new text and when
 * their dialog is destroyed.
 */
#include "pictures/dialogs/LibraryDialogs.h"

#include <cstdio>
#include <mutex>

#include "pictures/ImageLibraries.h"
#include "platform/win/native_ui.h"
#include "platform/win/registry.h"

using win::ControlKind;

namespace {

// A comparison whose time does not tell how much of the text matched.
bool SamePassword(const std::string& typed, const std::string& expected) {
    // Bits are only ORed in, so a difference once found stays. The length flag is what rejects
    // "abcd" against "abc", since the loop stops at the end of the expected text; a shorter entry
    // is padded with zeros.
    unsigned char diff = typed.size() == expected.size() ? 0 : 1;
    const size_t n = expected.size();
    for (size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>((i < typed.size() ? typed[i] : 0) ^ expected[i]);
    return diff == 0;
}

// Overwrites a secret before its memory is given back.
void Wipe(std::string& secret) {
    // Through a volatile pointer the writes count as visible effects, so they are not dropped as
    // dead stores. The clear comes last because the loop is bounded by size().
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

// At most maxBytes bytes, never cutting a character.
std::string LimitBytes(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte left out; while it is a UTF-8 continuation byte the cut would
    // split a character. With a limit of 30 and a two-byte character at bytes 29 and 30, the end
    // moves back to 29.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

std::string LimitText(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes are not counted, so the cut falls on the first byte of the character
        // after the last one kept. "aéb" limited to 2 is cut at byte 3, which leaves "aé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == maxChars) return text.substr(0, i);
        ++chars;
    }
    return text;
}

void RegisterLibraryDialogTemplates() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate select;
        select.id = kSelectImageTemplateId;
        select.caption = "Select an image to use";
        select.cx = 306;
        select.cy = 224;
        // The "no images" text lies inside the images area, centred on it. The combo's id 1150 is
        // also the password edit's in the next template; the two never share a dialog.
        select.controls = {
            {kSelectLibraryLabelId, ControlKind::Static, "Select Library:", 7, 9, 52, 10},
            {kLibraryComboId, ControlKind::ComboBox, "", 60, 7, 158, 100},
            {kLoadLibraryButtonId, ControlKind::PushButton, "Load Library", 226, 7, 73, 14},
            {kCreateLibraryButtonId, ControlKind::PushButton, "Create Library", 226, 24, 73, 14},
            {kRemoveLibraryButtonId, ControlKind::PushButton, "Remove Library", 226, 41, 73, 14},
            {kImagesAreaId, ControlKind::Static, "", 7, 26, 211, 150},
            {kNoImagesTextId, ControlKind::Static, "This library contains no images", 52, 96, 120, 10},
            {kImagesScrollBarId, ControlKind::ScrollBar, "", 7, 178, 211, 10},
            {kAddImageButtonId, ControlKind::PushButton, "Add Image", 226, 82, 73, 14},
            {kRemoveImageButtonId, ControlKind::PushButton, "&Remove Image", 226, 99, 73, 14},
            {kLoadImageButtonId, ControlKind::PushButton, "Load Image", 226, 116, 73, 14},
            {win::IDOK, ControlKind::DefPushButton, "OK", 188, 203, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 249, 203, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(select));

        win::DialogTemplate create;
        create.id = kCreateLibraryTemplateId;
        create.caption = "Create New Library";
        create.cx = 186;
        create.cy = 82;
        // Labels that no code addresses have id 0.
        create.controls = {
            {0, ControlKind::Static, "Library Name", 7, 9, 50, 10},
            {kLibraryNameEditId, ControlKind::Edit, "", 60, 7, 119, 13},
            {0, ControlKind::Static, "Password", 7, 29, 50, 10},
            {kLibraryPasswordEditId, ControlKind::Edit, "", 60, 27, 119, 13, kPasswordEditStyle},
            {win::IDOK, ControlKind::DefPushButton, "OK", 73, 61, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 129, 61, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(create));

        win::DialogTemplate remove;
        remove.id = kRemoveLibraryTemplateId;
        remove.caption = "Remove Library";
        remove.cx = 186;
        remove.cy = 70;
        remove.controls = {
            {0, ControlKind::Static, "Select the library to remove", 7, 7, 172, 10},
            {kRemoveLibraryComboId, ControlKind::ComboBox, "", 7, 20, 172, 100},
            {win::IDOK, ControlKind::DefPushButton, "OK", 73, 49, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 129, 49, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(remove));

        win::DialogTemplate password;
        password.id = kLibraryPasswordTemplateId;
        // A placeholder: OnInitDialog replaces it with the caption member.
        password.caption = "Dialog";
        password.cx = 186;
        password.cy = 70;
        password.controls = {
            {kPasswordPromptId, ControlKind::Static, "", 7, 7, 172, 18},
            {kPasswordEntryId, ControlKind::Edit, "", 7, 28, 172, 13, kPasswordEditStyle},
            {win::IDOK, ControlKind::DefPushButton, "OK", 73, 49, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 129, 49, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(password));
    });
}

// ---- Create New Library

CCreateLibraryDlg::CCreateLibraryDlg(win::Window* parent) : Dialog(kCreateLibraryTemplateId, parent) {
    RegisterLibraryDialogTemplates();
}

CCreateLibraryDlg::~CCreateLibraryDlg() {
    Wipe(password);
}

void CCreateLibraryDlg::OnOK() {
    name = LimitText(GetDlgItemText(kLibraryNameEditId), kMaxLibraryNameChars);
    std::string typed = GetDlgItemText(kLibraryPasswordEditId);
    // OK can be pressed again after the empty-name message, so an earlier password may still be
    // here.
    Wipe(password);
    // Both limits are needed: 20 two-byte characters pass a limit of 30 characters but take 40
    // bytes, and the second cut leaves 15 of them.
    password = LimitBytes(LimitText(typed, kMaxLibraryPasswordChars), kMaxLibraryPasswordChars);
    Wipe(typed);
    // An empty name keeps the dialog open. An empty password is accepted, and CRemoveLibraryDlg
    // asks for none when the header's password is empty.
    if (name.empty()) {
        win::MessageBox(this, "Please Enter a name for this library");
        return;
    }
    EndDialog(win::IDOK);
}

// ---- Library password

CLibraryPasswordDlg::CLibraryPasswordDlg(win::Window* parent) : Dialog(kLibraryPasswordTemplateId, parent) {
    RegisterLibraryDialogTemplates();
}

CLibraryPasswordDlg::~CLibraryPasswordDlg() {
    Wipe(enteredPassword);
    Wipe(expectedPassword);
}

win::BOOL CLibraryPasswordDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // Caption and prompt are read here, so the opener has to set them before DoModal.
    SetWindowText(caption);
    if (Backend()) Backend()->SetTitle(caption);
    SetDlgItemText(kPasswordPromptId, prompt);
    return TRUE;
}

void CLibraryPasswordDlg::OnOK() {
    Wipe(enteredPassword);
    enteredPassword = GetDlgItemText(kPasswordEntryId);
    // A wrong entry leaves the dialog open for another try; there is no limit on the number of
    // tries.
    if (SamePassword(enteredPassword, expectedPassword)) {
        EndDialog(win::IDOK);
        return;
    }
    win::MessageBox(this, "The password you entered was incorrect.  Please try again.");
}

// ---- Remove Library

CRemoveLibraryDlg::CRemoveLibraryDlg(win::Window* parent) : Dialog(kRemoveLibraryTemplateId, parent) {
    RegisterLibraryDialogTemplates();
}

win::BOOL CRemoveLibraryDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    itemPaths_.clear();
    if (sourceList) {
        for (const LibraryListItem& item : *sourceList) {
            const int index = AddString(kRemoveLibraryComboId, item.name);
            if (index < 0) continue;
            // Paths are stored under the index the combo returned, not the position in sourceList,
            // so an item that could not be added shifts nothing. An item must keep its index
            // afterwards, or a selection would lead to another library's path.
            if (itemPaths_.size() <= size_t(index)) itemPaths_.resize(size_t(index) + 1);
            itemPaths_[size_t(index)] = item.path;
        }
        SetCurSel(kRemoveLibraryComboId, 0);
    }
    return TRUE;
}

void CRemoveLibraryDlg::OnOK() {
    const int selected = GetCurSel(kRemoveLibraryComboId);
    // With no usable selection, as with an empty list, the dialog closes and nothing is removed.
    if (selected < 0 || size_t(selected) >= itemPaths_.size()) {
        EndDialog(win::IDOK);
        return;
    }
    const std::string path = itemPaths_[size_t(selected)];
    bool proceed = true;
    ImageLibraryHeader header;
    // A library file that cannot be read is taken off the list without a password.
    if (ReadImageLibraryHeaderFile(path, header) && !header.password.empty()) {
        // The nested dialog lives only in this block, so its destructor overwrites its copies of
        // the password before the confirmation is asked.
        CLibraryPasswordDlg ask(this);
        ask.caption = "Enter Library Password";
        ask.prompt = "Please enter the password for this library";
        ask.expectedPassword = header.password;
        if (ask.DoModal() != win::IDOK) {
            proceed = false;
            char text[1024];
            std::snprintf(
                text, sizeof text,
                "If you have forgotten the password to this library and still wish to delete it, you "
                "may do so by using Windows Explorer to delete the following file:\n%s",
                path.c_str());
            win::MessageBox(this, text, nullptr, win::MB_OK | win::MB_ICONINFORMATION);
        }
    }
    // Done on every path that read a header, and before the question below, so the password is not
    // held while that box is open.
    Wipe(header.password);
    if (proceed && win::MessageBox(this, "Are you sure you want to delete this library?", "Are you sure?",
                                   win::MB_YESNO) == win::IDYES) {
        win::HKEY key = nullptr;
        if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kQuilfenorLibrariesKey, 0, kQuilfenorLibrariesAccess,
                              &key) == win::ERROR_SUCCESS) {
            // The registry value's name is the library's path. The opener's sourceList is only
            // read here, so it still holds the entry afterwards.
            win::RegDeleteValue(key, path.c_str());
            win::RegFlushKey(key);
            win::RegCloseKey(key);
        }
    }
    EndDialog(win::IDOK);
}
