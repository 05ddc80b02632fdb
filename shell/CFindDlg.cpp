/*
 * Builds and runs three modal search dialogs that collect parameters and leave the search itself
 * to the caller. CBoxChoiceDlg gives them a common row of radio buttons: its constructor registers
 * the templates and takes a starting box from gHitCode, ShowBoxChoice checks the button and
 * ReadBoxChoice turns it back into a number. Each dialog fills its controls in OnInitDialog, and
 * its OnOK reads the box choice back before ending with IDOK. The two dialogs with sliders also
 * update their public members on each WM_HSCROLL, so those can change even if the dialog is then
 * cancelled.
 */
#include "shell/CFindDlg.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

using win::ControlKind;
using win::DialogControl;

namespace {

constexpr const char* kBoxChoiceText =
    "To have all the pieces put immediately in a sorting box, choose one of the boxes below.";

// The explanation and the five radio buttons, from `top` down (dialog units).
void AddBoxChoice(std::vector<DialogControl>& controls, int top, int width) {
    controls.push_back({0, ControlKind::Static, kBoxChoiceText, 7, top, width - 14, 18});
    const char* names[] = {"None", "Box 1", "Box 2", "Box 3", "Box 4"};
    // The five buttons share the width inside the margins of 7: for 240 the step is 226 / 5 = 45,
    // so they start at 7, 52, 97, 142 and 187, each 43 wide.
    const int step = (width - 14) / 5;
    // The ids must run on from kBoxChoiceFirstId in the order of the names, because ShowBoxChoice
    // and ReadBoxChoice convert by plain offset: "Box 3" is 1009 + 3 = 1012. The group opens at
    // "None" and ends where AddOkCancel starts a new one at OK, so that call has to come after
    // this one.
    for (int i = 0; i < 5; ++i)
        controls.push_back({kBoxChoiceFirstId + i, ControlKind::RadioButton, names[i], 7 + i * step, top + 22,
                            step - 2, 12, i == 0 ? win::kGroupStart : 0});
}

void AddOkCancel(std::vector<DialogControl>& controls, int top, int width) {
    // Placed from the right edge: in a width of 240, OK covers 127 to 177 and Cancel 183 to 233,
    // which keeps the margin of 7.
    controls.push_back(
        {win::IDOK, ControlKind::DefPushButton, "OK", width - 113, top, 50, 14, win::kGroupStart});
    controls.push_back({win::IDCANCEL, ControlKind::PushButton, "Cancel", width - 57, top, 50, 14});
}

// The slider position of a WM_HSCROLL: the message's for the thumb, otherwise the slider's own.
int ScrollPosition(win::Dialog& dialog, win::WPARAM wParam, int sliderId) {
    const win::UINT code = win::LOWORD(wParam);
    // The high word is a signed 16-bit position, so 0xFFFF becomes -1 and not 65535. The other
    // scroll codes carry no position there, hence the question to the slider.
    if (code == win::SB_THUMBPOSITION || code == win::SB_THUMBTRACK) return int(int16_t(win::HIWORD(wParam)));
    return dialog.GetControlPos(sliderId);
}

} // namespace

void RegisterFindDialogTemplates() {
    static std::once_flag once;
    std::call_once(once, [] {
        {
            win::DialogTemplate t;
            t.id = kColorMatchTemplateId;
            t.caption = "Color Match";
            t.cx = 240;
            t.cy = 150;
            t.controls = {
                {0, ControlKind::Static, "Color Range", 7, 7, 110, 10},
                {kColorRangeSliderId, ControlKind::Slider, "", 7, 18, 110, 16},
                {0, ControlKind::Static, "Threshhold", 123, 7, 110, 10},
                {kThresholdSliderId, ControlKind::Slider, "", 123, 18, 110, 16},
                {0, ControlKind::Static,
                 "The color range determines how close to the desired color a piece must be.", 7, 38, 226,
                 18},
                {0, ControlKind::Static,
                 "The threshhold determines how much of the piece must match the desired color.", 7, 58, 226,
                 18},
            };
            // The box choice takes 34 units from its top, here 80 to 114, so the OK row at 128
            // stays clear of it. Keep this in mind when moving either number.
            AddBoxChoice(t.controls, 80, t.cx);
            AddOkCancel(t.controls, 128, t.cx);
            win::RegisterDialogTemplate(std::move(t));
        }
        {
            win::DialogTemplate t;
            t.id = kFindEdgesTemplateId;
            t.caption = "Find Edges";
            t.cx = 220;
            t.cy = 128;
            t.controls = {
                {0, ControlKind::Static, "Check the boxes next to the edges you would like to find.", 7, 7,
                 206, 18},
                {kEdgeTopCheckId, ControlKind::CheckBox, "Top", 90, 28, 50, 12},
                {kEdgeLeftCheckId, ControlKind::CheckBox, "Left", 30, 42, 50, 12},
                {kEdgeRightCheckId, ControlKind::CheckBox, "Right", 150, 42, 50, 12},
                {kEdgeBottomCheckId, ControlKind::CheckBox, "Bottom", 90, 56, 50, 12},
            };
            AddBoxChoice(t.controls, 72, t.cx);
            AddOkCancel(t.controls, 108, t.cx);
            win::RegisterDialogTemplate(std::move(t));
        }
        {
            win::DialogTemplate t;
            t.id = kFindNearbyTemplateId;
            t.caption = "Find Nearby Pieces";
            t.cx = 220;
            t.cy = 122;
            t.controls = {
                {0, ControlKind::Static,
                 "Move the slider to the range you want to find pieces in, then hit the \"OK\" button", 7, 7,
                 206, 20},
                {kNearbySliderId, ControlKind::Slider, "", 7, 32, 170, 16},
                {kNearbyRangeEditId, ControlKind::Edit, "", 182, 33, 31, 13, win::kReadOnly},
            };
            AddBoxChoice(t.controls, 54, t.cx);
            AddOkCancel(t.controls, 102, t.cx);
            win::RegisterDialogTemplate(std::move(t));
        }
    });
}

// Turns the zero-based box index into a choice where 0 means none: index 2 gives 3. An index of 4
// or more has no radio button and also gives 0.
int32_t DefaultBoxChoice() {
    if (shell::HitIsSortingBox(shell::gHitCode)) {
        const uint32_t box = shell::HitBoxIndex(shell::gHitCode);
        if (box < 4) return int32_t(box) + 1;
    }
    return 0;
}

// ---- the box choice

CBoxChoiceDlg::CBoxChoiceDlg(int templateId, win::Window* parent) : Dialog(templateId, parent) {
    // The base constructor has only been given the id at this point; the template has to be
    // registered before the dialog is run.
    RegisterFindDialogTemplates();
    // Taken when the object is made, not when it is shown, so a caller may still set another box
    // before DoModal.
    boxChoice = DefaultBoxChoice();
}

void CBoxChoiceDlg::ShowBoxChoice() {
    // A value outside 0 to 4 checks nothing; 5 would otherwise address id 1014, past the end of
    // the group.
    if (boxChoice >= 0 && boxChoice <= kBoxChoiceLastId - kBoxChoiceFirstId)
        CheckRadioButton(kBoxChoiceFirstId, kBoxChoiceLastId, kBoxChoiceFirstId + boxChoice);
}

void CBoxChoiceDlg::ReadBoxChoice() {
    const int checked = GetCheckedRadioButton(kBoxChoiceFirstId, kBoxChoiceLastId);
    // GetCheckedRadioButton returns 0 when nothing is checked; subtracting the first id from that
    // would give -1009.
    boxChoice = checked ? checked - kBoxChoiceFirstId : 0;
}

void CBoxChoiceDlg::LockBoxChoiceWithoutSortingBoxes() {
    // Only the buttons are disabled. boxChoice keeps its value, so a box taken from the cursor is
    // not reset here.
    if (shell::gPuzzleState.netOptions.sortingBoxes) return;
    for (int id = kBoxChoiceFirstId; id <= kBoxChoiceLastId; ++id)
        EnableControl(id, false);
}

// ---- CColorMatchDlg

CColorMatchDlg::CColorMatchDlg(win::Window* parent) : CBoxChoiceDlg(kColorMatchTemplateId, parent) {}

win::BOOL CColorMatchDlg::OnInitDialog() {
    ShowBoxChoice();
    // Both values are reset each time the dialog opens, so anything a caller stored in them before
    // DoModal is lost.
    colourRange = 1;
    threshold = 5;
    // Ranges come before positions, so that the positions are set on the 1 to 100 scale.
    SetControlRange(kColorRangeSliderId, kColorSliderMin, kColorSliderMax);
    SetControlRange(kThresholdSliderId, kColorSliderMin, kColorSliderMax);
    SetControlPos(kColorRangeSliderId, colourRange);
    SetControlPos(kThresholdSliderId, threshold);
    LockBoxChoiceWithoutSortingBoxes();
    return TRUE;
}

void CColorMatchDlg::OnOK() {
    threshold = GetControlPos(kThresholdSliderId);
    colourRange = GetControlPos(kColorRangeSliderId);
    ReadBoxChoice();
    EndDialog(win::IDOK);
}

win::LRESULT CColorMatchDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_HSCROLL) {
        // lParam is compared with control ids here, not used as a window handle as in plain Win32.
        const int slider = int(lParam);
        if (slider == kColorRangeSliderId || slider == kThresholdSliderId)
            SetControlPos(slider, ScrollPosition(*this, wParam, slider));
        // Both members are read again whichever slider moved, which keeps them equal to the
        // controls.
        threshold = GetControlPos(kThresholdSliderId);
        colourRange = GetControlPos(kColorRangeSliderId);
        return 0;
    }
    return CBoxChoiceDlg::WindowProc(message, wParam, lParam);
}

// ---- CFindEdgesDlg

CFindEdgesDlg::CFindEdgesDlg(win::Window* parent) : CBoxChoiceDlg(kFindEdgesTemplateId, parent) {}

uint32_t CFindEdgesDlg::EdgeBits() const {
    // Any nonzero member counts as set: top and left alone give 1 | 4 = 5, and the initial state
    // with all four gives 15.
    return (top ? 1u : 0u) | (bottom ? 2u : 0u) | (left ? 4u : 0u) | (right ? 8u : 0u);
}

win::BOOL CFindEdgesDlg::OnInitDialog() {
    // The members are shown as they stand, so a caller can preset the edges before DoModal.
    CheckDlgButton(kEdgeBottomCheckId, bottom ? 1 : 0);
    CheckDlgButton(kEdgeLeftCheckId, left ? 1 : 0);
    CheckDlgButton(kEdgeRightCheckId, right ? 1 : 0);
    CheckDlgButton(kEdgeTopCheckId, top ? 1 : 0);
    ShowBoxChoice();
    return TRUE;
}

void CFindEdgesDlg::OnOK() {
    // Each check box is stored as exactly 0 or 1. Clearing all four is accepted too: the dialog
    // still ends with IDOK and EdgeBits then gives 0.
    bottom = IsDlgButtonChecked(kEdgeBottomCheckId) ? 1 : 0;
    left = IsDlgButtonChecked(kEdgeLeftCheckId) ? 1 : 0;
    right = IsDlgButtonChecked(kEdgeRightCheckId) ? 1 : 0;
    top = IsDlgButtonChecked(kEdgeTopCheckId) ? 1 : 0;
    ReadBoxChoice();
    EndDialog(win::IDOK);
}

// ---- CFindNearbyDlg

CFindNearbyDlg::CFindNearbyDlg(win::Window* parent) : CBoxChoiceDlg(kFindNearbyTemplateId, parent) {}

win::BOOL CFindNearbyDlg::OnInitDialog() {
    ShowBoxChoice();
    // Text, slider and range all start at 1 and must agree, since range is not derived from the
    // text later.
    rangeText = "1";
    SetDlgItemText(kNearbyRangeEditId, rangeText);
    SetControlRange(kNearbySliderId, 1, kNearbyMaxRange);
    SetControlPos(kNearbySliderId, 1);
    range = 1;
    LockBoxChoiceWithoutSortingBoxes();
    return TRUE;
}

void CFindNearbyDlg::OnOK() {
    // range is not read here; it already holds the last scrolled position, or 1 if the slider
    // never moved.
    rangeText = GetDlgItemText(kNearbyRangeEditId);
    ReadBoxChoice();
    EndDialog(win::IDOK);
}

win::LRESULT CFindNearbyDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // The sender is not checked, as this dialog has a single slider.
    if (message == win::WM_HSCROLL) {
        // A thumb position from the message is held to the slider's range like the slider's own.
        int position = ScrollPosition(*this, wParam, kNearbySliderId);
        // For example 7 becomes 5 and -2 becomes 1.
        position = position < 1 ? 1 : position > kNearbyMaxRange ? kNearbyMaxRange : position;
        range = position;
        // Sixteen bytes hold any 32-bit number with its sign and terminator, twelve at most.
        char text[16];
        std::snprintf(text, sizeof text, "%d", position);
        rangeText = text;
        SetDlgItemText(kNearbyRangeEditId, rangeText);
        return 0;
    }
    return CBoxChoiceDlg::WindowProc(message, wParam, lParam);
}
