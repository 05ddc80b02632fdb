/*
 * Shows the progress of fetching the piece positions while a requester does the work. Opening the
 * dialog registers it as the Sync window and starts the requester; other threads then only change
 * the record counter and the locked status text and post commands, and the controls are touched
 * when the window handles those commands. Each way out stops the requester.
 */
#include "net/dialogs/CSyncDlg.h"

#include <algorithm>

#include "net/session/SyncPieces.h"
#include "shell/state/PuzzleState.h"

using win::ControlKind;

void RegisterSyncTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kSyncTemplateId;
        t.caption = "Synchronizing Piece Positions";
        t.cx = 220;
        t.cy = 66;
        t.controls = {
            {kSyncStatusTextId, ControlKind::Static, "Please Wait", 7, 7, 206, 10},
            {kSyncProgressBarId, ControlKind::Progress, "", 7, 21, 206, 12},
            {win::IDCANCEL, ControlKind::PushButton, "Abort", 85, 43, 50, 14},
            {kSyncUpdateButtonId, ControlKind::PushButton, "Update", 7, 43, 50, 14, win::kInitiallyHidden},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CSyncDlg::CSyncDlg(win::Window* parent)
    : Dialog(kSyncTemplateId, parent), statusText_("Requesting Synchronization Info") {
    RegisterSyncTemplate();
}

CSyncDlg::~CSyncDlg() {
    // A dialog that never opened, or whose window was already destroyed, leaves the registry
    // alone, where another window may stand by now.
    if (registered_) net::RegisterSessionWindow(net::SessionWindowKind::Sync, nullptr);
}

win::BOOL CSyncDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    SetControlRange(kSyncProgressBarId, 0, 100);
    // Registered before the requester starts, so that its first commands and counts already find a
    // window.
    net::RegisterSessionWindow(net::SessionWindowKind::Sync, this);
    registered_ = true;
    net::StartSyncRequester();
    SetStatusText("Requesting Synchronization Info");
    SetDlgItemText(kSyncStatusTextId, StatusText());
    return TRUE;
}

void CSyncDlg::OnOK() {
    // Only the requester ends the dialog with OK (Enter does not).
    if (!net::SyncRequesterDone()) return;
    StopRequester();
    EndDialog(win::IDOK);
}

void CSyncDlg::OnCancel() {
    StopRequester();
    EndDialog(win::IDCANCEL);
}

void CSyncDlg::PostCommand(uint32_t id) {
    PostMessage(win::WM_COMMAND, win::MAKEWPARAM(int(id), win::BN_CLICKED), 0);
}

void CSyncDlg::SetStatusText(const std::string& text) {
    std::lock_guard lock(textMutex_);
    statusText_ = text;
}

std::string CSyncDlg::StatusText() const {
    std::lock_guard lock(textMutex_);
    return statusText_;
}

void CSyncDlg::StopRequester() {
    net::AbortSyncRequester();
}

void CSyncDlg::UpdateDisplay() {
    SetDlgItemText(kSyncStatusTextId, StatusText());
    const uint64_t pieces = uint64_t(shell::gPuzzleState.columns) * shell::gPuzzleState.rows;
    // With 20 by 15 pieces, 75 records give 25 percent. Records may arrive more than once per
    // piece, hence the cap at 100; an empty puzzle stays at 0 instead of dividing by zero.
    const double percent =
        pieces ? std::min(100.0, double(std::max(0, receivedRecords.load())) / double(pieces) * 100.0) : 0.0;
    SetControlPos(kSyncProgressBarId, int(percent));
}

win::LRESULT CSyncDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_COMMAND && win::LOWORD(wParam) == kSyncUpdateButtonId) {
        UpdateDisplay();
        return 0;
    }
    if (message == win::WM_DESTROY) {
        // First out of the registry, so that no new caller finds the dying window, then the
        // requester is stopped. OnOK and OnCancel have stopped it before, so stopping has to bear
        // repetition.
        net::RegisterSessionWindow(net::SessionWindowKind::Sync, nullptr);
        registered_ = false;
        StopRequester();
    }
    return Dialog::WindowProc(message, wParam, lParam);
}
