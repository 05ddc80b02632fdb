/*
 * Lets the player pick a radius on a slider and turns such a radius into a rectangle of the
 * picture. OnInitDialog starts the slider, its label and the radius at 1, and the scroll handler
 * keeps the three in step while the dialog is open. The two free functions do the grid arithmetic:
 * the largest radius on offer and the pixel rectangle around a point.
 */
#include "shell/CSolveDlg.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

using win::ControlKind;

void RegisterSolveDialogTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kSolveAreaTemplateId;
        t.caption = "Solve an area";
        t.cx = 220;
        t.cy = 84;
        t.controls = {
            {0, ControlKind::Static,
             "Move the slider to the radius of the area you want to solve, then hit the \"OK\" button", 7, 7,
             206, 20},
            {kSolveAreaSliderId, ControlKind::Slider, "", 7, 32, 180, 16},
            {kSolveAreaLabelId, ControlKind::Static, "1", 192, 35, 21, 10},
            {win::IDOK, ControlKind::DefPushButton, "OK", 107, 62, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 163, 62, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CSolveAreaDlg::CSolveAreaDlg(win::Window* parent) : Dialog(kSolveAreaTemplateId, parent) {
    RegisterSolveDialogTemplate();
}

win::BOOL CSolveAreaDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    SetDlgItemText(kSolveAreaLabelId, "1");
    radius = 1;
    // The range is read from maximumRadius once, here; a maximum below 1 still gives the valid
    // range 1 to 1.
    SetControlRange(kSolveAreaSliderId, 1, std::max(1, maximumRadius));
    SetControlPos(kSolveAreaSliderId, 1);
    return TRUE;
}

win::LRESULT CSolveAreaDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_HSCROLL) {
        const win::UINT code = win::LOWORD(wParam);
        // The position is a signed 16-bit half of wParam, so without the int16_t cast a negative
        // one would read as a large positive number. Codes other than the two thumb codes carry no
        // position, and the slider is asked instead.
        int position = int(int16_t(win::HIWORD(wParam)));
        if (code != win::SB_THUMBPOSITION && code != win::SB_THUMBTRACK)
            position = GetControlPos(kSolveAreaSliderId);
        // A thumb position from the message is held to the slider's range like the slider's own.
        position = std::clamp(position, 1, std::max(1, int(maximumRadius)));
        radius = position;
        char text[16];
        std::snprintf(text, sizeof text, "%d", position);
        SetDlgItemText(kSolveAreaLabelId, text);
        return 0;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

int32_t SolveAreaMaximumRadius(int32_t columns, int32_t rows) {
    // A grid of 30 by 20 gives 15; a single cell gives 0, which is raised to 1.
    return std::max(1, std::max(columns, rows) / 2);
}

win::RECT SolveAreaRect(int32_t frameX, int32_t frameY, int32_t radius, int32_t columns, int32_t rows,
                        int32_t pictureWidth, int32_t pictureHeight) {
    if (columns <= 0 || rows <= 0 || pictureWidth <= 0 || pictureHeight <= 0 || frameX < 0 || frameY < 0 ||
        frameX >= pictureWidth || frameY >= pictureHeight)
        return win::RECT{};
    // With 10 columns on a picture 400 wide, frameX 130 falls in column 3; radius 2 then reaches
    // one cell each way, columns 2 to 4, which is the pixel span 80 to 200.
    const int64_t column = int64_t(frameX) * columns / pictureWidth;
    const int64_t row = int64_t(frameY) * rows / pictureHeight;
    // The radius counts the cell under the point as 1.
    const int64_t reach = std::max<int64_t>(0, int64_t(radius) - 1);
    const int64_t c0 = std::max<int64_t>(0, column - reach),
                  c1 = std::min<int64_t>(columns, column + reach + 1);
    const int64_t r0 = std::max<int64_t>(0, row - reach), r1 = std::min<int64_t>(rows, row + reach + 1);
    return win::RECT{int32_t(c0 * pictureWidth / columns), int32_t(r0 * pictureHeight / rows),
                     int32_t(c1 * pictureWidth / columns), int32_t(r1 * pictureHeight / rows)};
}
