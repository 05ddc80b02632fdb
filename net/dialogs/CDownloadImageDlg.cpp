/*
 * Opening the dialog registers it as the session's download window and then starts the downloader.
 * From there control comes back as posted commands: the hidden button's id refreshes the progress,
 * IDOK and IDCANCEL end the dialog. The byte counter is atomic because AddReceived may run on
 * another thread, while the controls are touched only on the window's own thread. Every way out
 * stops the downloader, at the latest in WM_DESTROY.
 */
#include "net/dialogs/CDownloadImageDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "net/session/PictureTransfer.h"
#include "platform/win/native_ui.h"
#include "platform/win/tick.h"
#include "shell/state/PuzzleState.h"

using win::ControlKind;

uint32_t DownloadBytesAtLastUpdate = 0;

namespace {
// The display changes at most once per this many bytes received.
constexpr int64_t kUpdateStepBytes = 2048;
} // namespace

void RegisterDownloadImageTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kDownloadImageTemplateId;
        t.caption = "Downloading Image";
        t.cx = 220;
        t.cy = 78;
        t.controls = {
            {kDownloadStatusTextId, ControlKind::Static, "", 7, 7, 206, 10},
            {kDownloadEstimateTextId, ControlKind::Static, "", 7, 19, 206, 10},
            {kDownloadProgressBarId, ControlKind::Progress, "", 7, 33, 206, 12},
            {win::IDCANCEL, ControlKind::PushButton, "Abort", 85, 55, 50, 14},
            {kDownloadUpdateButtonId, ControlKind::PushButton, "Dummy Button", 7, 55, 50, 14,
             win::kInitiallyHidden},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CDownloadImageDlg::CDownloadImageDlg(win::Window* parent)
    : Dialog(kDownloadImageTemplateId, parent), startTick(win::GetTickCount()), view_(parent) {
    RegisterDownloadImageTemplate();
}

CDownloadImageDlg::~CDownloadImageDlg() {
    // A dialog that was never opened, or that WM_DESTROY already unregistered, must not clear the
    // entry, which may by then belong to another dialog.
    if (registered_) net::RegisterSessionWindow(net::SessionWindowKind::DownloadImage, nullptr);
}

win::BOOL CDownloadImageDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    SetControlRange(kDownloadProgressBarId, 0, 100);
    SetDlgItemText(kDownloadStatusTextId, "");
    SetDlgItemText(kDownloadEstimateTextId, "");
    net::RegisterSessionWindow(net::SessionWindowKind::DownloadImage, this);
    registered_ = true;
    // The downloaded file becomes the puzzle's picture.
    const std::string file = net::DownloadedPictureFile();
    shell::PuzzleState& ps = shell::gPuzzleState;
    // Zeroing first and copying at most size - 1 bytes keeps the path terminated; a longer name is
    // cut.
    std::memset(ps.picturePath, 0, sizeof ps.picturePath);
    std::memcpy(ps.picturePath, file.data(), std::min(file.size(), sizeof ps.picturePath - 1));
    // Started last, so that the downloader finds the window registered. Its commands are queued
    // until this method returns, so the status text set next cannot overwrite a newer one.
    net::StartDownloadImageThread();
    SetDlgItemText(kDownloadStatusTextId, "Requesting Image");
    return TRUE;
}

void CDownloadImageDlg::OnOK() {
    // Only the downloader ends the dialog with OK (Enter does not).
    if (net::LastDownloadOutcome() != net::DownloadOutcome::Written) return;
    StopDownload();
    EndDialog(win::IDOK);
}

void CDownloadImageDlg::OnCancel() {
    // Read before StopDownload, so that the message reflects the outcome that led here.
    const bool writeFailed = net::LastDownloadOutcome() == net::DownloadOutcome::WriteFailed;
    StopDownload();
    if (writeFailed) win::MessageBox(view_, "Failed to write Image to disk");
    EndDialog(win::IDCANCEL);
}

void CDownloadImageDlg::PostCommand(uint32_t id) {
    PostMessage(win::WM_COMMAND, win::MAKEWPARAM(int(id), win::BN_CLICKED), 0);
}

// Runs twice on a normal close, from OnOK or OnCancel and again from WM_DESTROY, so the abort has
// to bear a repeated call.
void CDownloadImageDlg::StopDownload() {
    net::AbortDownloadImageThread();
}

void CDownloadImageDlg::UpdateProgress() {
    const uint32_t received = receivedBytes.load();
    // Signed, because the last count survives from an earlier download: after 50000, a new count
    // of 1000 gives -49000 and still updates, while 10000 to 11000 is skipped.
    const int64_t since = int64_t(received) - int64_t(DownloadBytesAtLastUpdate);
    if (since >= 0 && since < kUpdateStepBytes) return;
    const uint32_t size = net::DownloadFileSize();
    char text[96];
    std::snprintf(text, sizeof text, "Received %u of %u bytes", received, size);
    SetDlgItemText(kDownloadStatusTextId, text);
    const double percent = size ? std::min(100.0, double(received) / double(size) * 100.0) : 100.0;
    SetControlPos(kDownloadProgressBarId, int(percent));
    const uint32_t elapsed = win::TicksBetween(startTick, win::GetTickCount());
    const uint32_t remaining = size > received ? size - received : 0;
    // Bytes per millisecond as a whole number; on a link under 1000 bytes a second that is 0,
    // and the exact rate gives the estimate instead. Without elapsed time there is none.
    const uint32_t wholeRate = elapsed ? received / elapsed : 0;
    // Example: 10000 bytes in 20000 ms give a whole rate of 0 and an exact one of 0.5; 45000 bytes
    // remaining then take 90 s, shown as "1 m 30 s".
    const double rate = wholeRate ? double(wholeRate) : elapsed ? double(received) / double(elapsed) : 0.0;
    if (rate > 0.0 || remaining == 0) {
        const int seconds = rate > 0.0 ? int(std::trunc(double(remaining) / rate / 1000.0)) : 0;
        std::snprintf(text, sizeof text, "Time remaining: %d m %d s", seconds / 60, seconds % 60);
        SetDlgItemText(kDownloadEstimateTextId, text);
    }
    DownloadBytesAtLastUpdate = received;
}

win::LRESULT CDownloadImageDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_COMMAND && win::LOWORD(wParam) == kDownloadUpdateButtonId) {
        UpdateProgress();
        return 0;
    }
    if (message == win::WM_DESTROY) {
        // Whatever ended the dialog: nobody posts to it any more, and no downloader outlives it.
        net::RegisterSessionWindow(net::SessionWindowKind::DownloadImage, nullptr);
        registered_ = false;
        StopDownload();
    }
    return Dialog::WindowProc(message, wParam, lParam);
}
