/*
 * Runs a modal dialog whose template is built in code. The constructor registers the template,
 * OnInitDialog puts tape and entry into their edit controls, and CloseAsOk copies the texts back
 * before ending with IDOK. WindowProc calls CloseAsOk in two cases, the Tab key and the maximize
 * command, and leaves other messages to Dialog.
 */
#include "shell/CCalculatorDlg.h"

#include <mutex>

using win::ControlKind;

void RegisterCalculatorDialogTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kCalculatorTemplateId;
        t.caption = "Ostrel Calculator";
        t.cx = 150;
        t.cy = 190;
        t.controls = {
            {kCalculatorTapeId, ControlKind::Edit, "", 7, 7, 136, 50, win::kReadOnly | win::kMultiLine},
            {kCalculatorEntryId, ControlKind::Edit, "", 7, 61, 136, 13, win::kReadOnly},
        };
        // Keys: text, id, column, row.
        struct Key {
            const char* text;
            int id, column, row;
        };
        const Key keys[] = {
            {"7", 1028, 0, 0},
            {"8", 1029, 1, 0},
            {"9", 1030, 2, 0},
            {"/", 1043, 3, 0},
            {"4", 1031, 0, 1},
            {"5", 1032, 1, 1},
            {"6", 1033, 2, 1},
            {"*", 1042, 3, 1},
            {"1", 1034, 0, 2},
            {"2", 1035, 1, 2},
            {"3", 1036, 2, 2},
            {"-", 1041, 3, 2},
            {"0", 1039, 0, 3},
            {".", 1038, 1, 3},
            {"C", 1046, 2, 3},
            {"+", 1040, 3, 3},
            {"Enter", kCalculatorEnterId, 0, 4},
        };
        // Keys are 31 wide on a 35 by 20 grid, so "6" in column 2, row 1 lands at 77, 100. The
        // Enter key's 136 spans four keys and the three gaps of 4.
        for (const Key& k : keys)
            t.controls.push_back({k.id, ControlKind::PushButton, k.text, 7 + k.column * 35, 80 + k.row * 20,
                                  k.id == kCalculatorEnterId ? 136 : 31, 16});
        // These two must start hidden: at 170 they would overlap the Enter key, which covers 160
        // to 176.
        t.controls.push_back(
            {win::IDOK, ControlKind::PushButton, "OK", 7, 170, 40, 14, win::kInitiallyHidden});
        t.controls.push_back(
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 51, 170, 40, 14, win::kInitiallyHidden});
        win::RegisterDialogTemplate(std::move(t));
    });
}

CCalculatorDlg::CCalculatorDlg(win::Window* parent) : Dialog(kCalculatorTemplateId, parent) {
    RegisterCalculatorDialogTemplate();
}

win::BOOL CCalculatorDlg::OnInitDialog() {
    SetDlgItemText(kCalculatorTapeId, tape);
    SetDlgItemText(kCalculatorEntryId, entry);
    return TRUE;
}

void CCalculatorDlg::CloseAsOk() {
    tape = GetDlgItemText(kCalculatorTapeId);
    entry = GetDlgItemText(kCalculatorEntryId);
    EndDialog(win::IDOK);
}

win::LRESULT CCalculatorDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_KEYDOWN && wParam == win::VK_TAB) {
        CloseAsOk();
        return 0;
    }
    // Windows uses the low four bits of a system command itself; without the mask 0xF032 would not
    // match SC_MAXIMIZE, 0xF030.
    if (message == win::WM_SYSCOMMAND && (wParam & 0xFFF0) == win::SC_MAXIMIZE) {
        CloseAsOk();
        return 0;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

win::INT_PTR RunCalculatorDialog(win::Window* parent) {
    // The dialog is local, so the caller gets the result code but not the texts.
    CCalculatorDlg dialog(parent);
    return dialog.DoModal();
}
