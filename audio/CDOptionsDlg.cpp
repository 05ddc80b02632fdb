/*
 * Drives the disc through one CCDAudio object and mirrors its state in three text fields.
 * OnInitDialog opens the device and starts a one-second timer. After that WM_TIMER polls time,
 * track and length, while the buttons act at once. The shared gCDAudioState.usable flag decides
 * whether the fields are refreshed or the dialog gives up.
 */
#include "audio/CDOptionsDlg.h"

#include <cstdio>
#include <mutex>

using win::ControlKind;

void RegisterCDOptionsTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kCDOptionsTemplateId;
        t.caption = "CD Options...";
        t.cx = 183;
        t.cy = 111;
        t.controls = {
            {0, ControlKind::Static, "Total Time:", 10, 10, 60, 10},
            {kCDDiscLengthId, ControlKind::Static, "", 80, 10, 60, 10},
            {0, ControlKind::Static, "Current Track:", 10, 24, 60, 10},
            {kCDTrackId, ControlKind::Static, "", 80, 24, 60, 10},
            {0, ControlKind::Static, "Current Time:", 10, 38, 60, 10},
            {kCDTimeId, ControlKind::Static, "", 80, 38, 60, 10},
            {kCDStopId, ControlKind::PushButton, "&Stop", 10, 56, 50, 14},
            {kCDPlayId, ControlKind::PushButton, "&Play", 66, 56, 50, 14},
            {kCDPreviousId, ControlKind::PushButton, "Pre&vious", 122, 56, 50, 14},
            {kCDResumeId, ControlKind::PushButton, "&Resume", 10, 74, 50, 14},
            {kCDNextId, ControlKind::PushButton, "&Next", 66, 74, 50, 14},
            {kCDPauseId, ControlKind::PushButton, "P&ause", 122, 74, 50, 14},
            {win::IDOK, ControlKind::DefPushButton, "&OK", 122, 92, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CCDOptionsDlg::CCDOptionsDlg(win::Window* parent) : Dialog(kCDOptionsTemplateId, parent) {
    // The base takes just the template's id, so the template can be registered here, after the
    // base is built but before the dialog is run.
    RegisterCDOptionsTemplate();
}

win::BOOL CCDOptionsDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // Open reports through the shared state, not a result used here, so the flag is tested a
    // second time below.
    if (!gCDAudioState.usable) cd_.Open();
    if (gCDAudioState.usable) {
        cd_.RefreshStatus();
        ShowDiscLength();
        timer_ = SetTimer(kCDRefreshTimer, 1000);
        ShowTime();
        ShowTrack();
    } else {
        win::MessageBox(this, "Another program is using the CD player,or CD not ready, please retry",
                        "CD Interface Warning", win::MB_OK);
        EndDialog(0);
    }
    return TRUE;
}

win::LRESULT CCDOptionsDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_TIMER:
        if (wParam == kCDRefreshTimer) {
            if (!gCDAudioState.usable) cd_.Open(); // does nothing while a device id is held
            // A drive that is not ready ends the tick here, and the fields keep their last text.
            if (!cd_.IsReady()) return 0;
            cd_.RefreshStatus();
            if (gCDAudioState.usable) {
                ShowTime();
                ShowTrack();
                ShowDiscLength();
            }
        }
        break;
    case win::WM_CLOSE:
        // The break leads on to the base class, which still has to handle the close itself.
        KillTimer(kCDRefreshTimer);
        break;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam)) {
        case kCDStopId:
            cd_.Stop();
            // Shows the new track at once instead of up to a second later at the next tick.
            ShowTrack();
            return 0;
        case kCDPlayId:
            cd_.Play();
            return 0;
        case kCDPreviousId:
            cd_.PreviousTrack();
            ShowTrack();
            return 0;
        case kCDResumeId:
            cd_.Resume();
            return 0;
        case kCDNextId:
            cd_.NextTrack();
            ShowTrack();
            return 0;
        case kCDPauseId:
            cd_.Pause();
            return 0;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void CCDOptionsDlg::ShowTrack() {
    // Signed so that it compares with the initial -1, which stands for "nothing shown yet"; an
    // unchanged track leaves the control alone.
    int32_t track = int32_t(cd_.GetCurrentTrack());
    if (track == lastTrackShown_) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", track);
    SetDlgItemText(kCDTrackId, text);
    lastTrackShown_ = track;
}

void CCDOptionsDlg::ShowTime() {
    // The position is in milliseconds: 185000 gives 185 seconds, shown as "03 : 05".
    uint32_t s = cd_.GetPosition() / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02u : %02u", s / 60, s % 60);
    SetDlgItemText(kCDTimeId, text);
}

void CCDOptionsDlg::ShowDiscLength() {
    int32_t length = int32_t(cd_.GetDiscLength());
    // Compared in milliseconds, before rounding. Minutes are not carried into hours: 3725000 shows
    // as "62 : 05".
    if (length == lastDiscLengthShown_) return;
    uint32_t s = uint32_t(length) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02u : %02u", s / 60, s % 60);
    SetDlgItemText(kCDDiscLengthId, text);
    lastDiscLengthShown_ = length;
}
