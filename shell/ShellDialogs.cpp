/*
 * Defines the templates and the behaviour of the shell's piece count, progress and video options
 * dialogs. Each constructor registers the templates, so a dialog finds its own when it is shown.
 * The two option dialogs take their starting values from gPreferenceBlock and leave the result in
 * public fields for the caller. The progress window lives on the heap behind
 * shell::CutProgressDialog instead: OpenCutProgress creates it and hooks it to the progress
 * handler, and CloseCutProgress unhooks and deletes it.
 */
#include "shell/ShellDialogs.h"

#include <mutex>

#include "model/ModelBinding.h"
#include "shell/PuzzleBuilder.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PreferenceBlock.h"

using win::ControlKind;
using win::DialogControl;
using win::DialogTemplate;

void RegisterShellDialogTemplates() {
    // All three dialog constructors come through here; the flag keeps each id registered a single
    // time, even when two threads arrive together.
    static std::once_flag once;
    std::call_once(once, [] {
        DialogTemplate count;
        count.id = kPieceCountTemplateId;
        count.caption = "Enter Number of Pieces";
        count.cx = 260;
        count.cy = 130;
        count.controls = {
            {0, ControlKind::Static,
             "Move the slider to the desired puzzle size, or press one of the preset buttons, then click the "
             "\"OK\" button.",
             7, 7, 246, 20},
            {1139, ControlKind::PushButton, "Simple", 7, 30, 58, 14},
            {1140, ControlKind::PushButton, "Easy", 69, 30, 58, 14},
            {1141, ControlKind::PushButton, "Moderate", 131, 30, 58, 14},
            {1142, ControlKind::PushButton, "Difficult", 193, 30, 58, 14},
            {1143, ControlKind::PushButton, "Hard", 7, 48, 58, 14},
            {1144, ControlKind::PushButton, "Really Hard", 69, 48, 58, 14},
            {1145, ControlKind::PushButton, "Insane", 131, 48, 58, 14},
            {1146, ControlKind::PushButton, "Impossible", 193, 48, 58, 14},
            {kPieceSliderId, ControlKind::Slider, "", 7, 68, 246, 16},
            {kPieceLabelId, ControlKind::Static, "4 pieces", 7, 88, 120, 10},
            {kRotatedPiecesCheckId, ControlKind::CheckBox, "Rotated Pieces", 7, 106, 100, 12},
            {win::IDOK, ControlKind::DefPushButton, "OK", 203, 106, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(count));

        DialogTemplate progress;
        progress.id = kCutProgressTemplateId;
        progress.caption = "";
        progress.hasCaption = false;
        progress.cx = 180;
        progress.cy = 40;
        progress.controls = {
            {kProgressTextId, ControlKind::Static, "Creating Template", 7, 5, 166, 10},
            {kProgressBarId, ControlKind::Progress, "", 7, 20, 166, 12},
        };
        win::RegisterDialogTemplate(std::move(progress));

        DialogTemplate video;
        video.id = kVideoOptionsTemplateId;
        video.caption = "Video Options";
        video.cx = 220;
        video.cy = 70;
        video.controls = {
            {kHardwareStretchingCheckId, ControlKind::CheckBox,
             "Hardware Stretching : If you are having problems with Quilfen locking up or crashing, try "
             "turning "
             "this off.",
             7, 7, 206, 30, win::kMultiLine},
            {win::IDOK, ControlKind::DefPushButton, "OK", 107, 48, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 163, 48, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(video));
    });
}

// ---- CPieceCountDlg

CPieceCountDlg::CPieceCountDlg(win::Window* parent) : Dialog(kPieceCountTemplateId, parent) {
    RegisterShellDialogTemplates();
    // A starting value only: the caller may overwrite it before DoModal, and OnInitDialog puts it
    // into the check box.
    rotatedPieces = shell::gPreferenceBlock.rotatedPieces;
}

namespace {
// Whether any grid the slider offers can be built: a picture with cells, but too small for its
// pieces to be scattered off the frame, would only be refused after the choice.
bool SomeGridBuilds(int32_t width, int32_t height) {
    shell::PieceCountGrid grid(width, height);
    if (!grid.Valid()) return false;
    // Both ends belong to the range, and one fitting position is enough, so the search stops at
    // the first.
    for (int position = grid.SliderMin(); position <= grid.SliderMax(); ++position) {
        grid.SetSliderPosition(position);
        if (shell::GridFitsPicture(width, height, grid.Columns(), grid.Rows())) return true;
    }
    return false;
}
} // namespace

win::INT_PTR CPieceCountDlg::DoModal() {
    if (!SomeGridBuilds(pictureWidth, pictureHeight)) {
        shell::ShowGameMessage(shell::kMsgGridTooFine);
        return win::IDCANCEL;
    }
    return Dialog::DoModal();
}

win::BOOL CPieceCountDlg::OnInitDialog() {
    // Made here and not in the constructor, because the caller fills in the picture's size between
    // the two.
    grid_ = std::make_unique<shell::PieceCountGrid>(pictureWidth, pictureHeight);
    if (grid_->Valid()) {
        // The range comes before the position: ShowGrid, called below, moves the slider to a place
        // that has to lie within it.
        SetControlRange(kPieceSliderId, grid_->SliderMin(), grid_->SliderMax());
        SetControlPageSize(kPieceSliderId, shell::PieceCountGrid::kSliderPage);
        // StartFrom also receives the negative values that WindowProc stores for the preset
        // buttons.
        grid_->StartFrom(shell::gPreferenceBlock.pieceCount);
    }
    CheckDlgButton(kRotatedPiecesCheckId, rotatedPieces ? 1 : 0);
    ShowGrid();
    return TRUE;
}

// Brings the public columns and rows, the slider and the label in line with grid_, which holds the
// current choice. Each method that changes the grid calls this afterwards, so they cannot drift
// apart.
void CPieceCountDlg::ShowGrid() {
    if (!grid_ || !grid_->Valid()) return;
    columns = grid_->Columns();
    rows = grid_->Rows();
    SetControlPos(kPieceSliderId, grid_->SliderPosition());
    char label[32];
    shell::FormatPieceLabel(grid_->Pieces(), label);
    SetDlgItemText(kPieceLabelId, label);
}

// Leaves the preference alone; WindowProc stores it for the preset buttons, in a form of its own.
void CPieceCountDlg::SetPieceCount(int pieces) {
    if (!grid_ || !grid_->Valid()) return;
    grid_->SetPieceCount(pieces);
    ShowGrid();
}

void CPieceCountDlg::OnHScroll(win::UINT code, int position) {
    if (!grid_ || !grid_->Valid()) return;
    // Just the two thumb codes carry a position in the message. For line, page and end codes the
    // slider itself is asked where it now stands.
    if (code != win::SB_THUMBPOSITION && code != win::SB_THUMBTRACK) position = GetControlPos(kPieceSliderId);
    grid_->SetSliderPosition(position);
    ShowGrid();
    // Moving the slider stores the piece count itself and so replaces a preset remembered as a
    // negative number.
    shell::gPreferenceBlock.pieceCount = grid_->Pieces();
}

void CPieceCountDlg::OnOK() {
    // The check box is read only here, so after Cancel rotatedPieces still has the value it had
    // when the dialog opened.
    rotatedPieces = IsDlgButtonChecked(kRotatedPiecesCheckId) ? 1 : 0;
    if (grid_ && grid_->Valid()) {
        columns = grid_->Columns();
        rows = grid_->Rows();
    }
    EndDialog(win::IDOK);
}

win::LRESULT CPieceCountDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_HSCROLL) {
        // The cast through int16_t keeps the sign of the 16-bit position: 0xFFFF reads as -1, not
        // 65535.
        OnHScroll(win::LOWORD(wParam), int(int16_t(win::HIWORD(wParam))));
        return 0;
    }
    if (message == win::WM_COMMAND) {
        const int id = win::LOWORD(wParam);
        // The preset ids must stay consecutive and in the order of kPresetPieces. The third
        // button, for example, has index 2: it sets kPresetPieces[2] pieces and is remembered as
        // -(2 + 1) = -3.
        if (id >= shell::kFirstPresetButtonId && id < shell::kFirstPresetButtonId + 8) {
            const int index = id - shell::kFirstPresetButtonId;
            SetPieceCount(shell::kPresetPieces[index]);
            // The 1 is added so that the first button gives -1; a plain 0 would have no sign to
            // tell it from a count.
            shell::gPreferenceBlock.pieceCount = -(index + 1);
            return 0;
        }
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

// ---- CCutProgressDlg

namespace {
// The progress handler is a plain function, so it finds the window through the global; while there
// is none, the call has no effect.
void ForwardCutProgress(int position) {
    if (shell::CutProgressDialog) shell::CutProgressDialog->SetPos(position);
}
} // namespace

CCutProgressDlg::CCutProgressDlg(win::Window* parent) : Dialog(kCutProgressTemplateId, parent) {
    RegisterShellDialogTemplates();
}

CCutProgressDlg::~CCutProgressDlg() {
    // The window goes while this object is still a whole CCutProgressDlg, before the base class's
    // destructor runs.
    Destroy();
}

win::BOOL CCutProgressDlg::Open() {
    return CreateModeless();
}

win::BOOL CCutProgressDlg::OnInitDialog() {
    SetControlRange(kProgressBarId, 0, 100);
    // Text and position come from the fields, so values given before the window existed show as
    // soon as it opens.
    SetDlgItemText(kProgressTextId, text_);
    SetControlPos(kProgressBarId, position_);
    return TRUE;
}

void CCutProgressDlg::Destroy() {
    // The check lets the destructor call this again after an earlier Destroy.
    if (IsWindow()) DestroyWindow();
}

void CCutProgressDlg::SetText(const std::string& text) {
    text_ = text;
    SetDlgItemText(kProgressTextId, text);
}

void CCutProgressDlg::SetPos(int position) {
    // Keeps position_ within the range that OnInitDialog gives the bar: -5 becomes 0 and 130
    // becomes 100.
    position_ = position < 0 ? 0 : position > 100 ? 100 : position;
    SetControlPos(kProgressBarId, position_);
}

void CCutProgressDlg::StepIt() {
    // From 95 the step asks for 105, which SetPos cuts to 100; the step after that starts again at
    // 0.
    SetPos(position_ >= 100 ? 0 : position_ + 10);
}

void OpenCutProgress(win::Window* parent, const std::string& text) {
    // The global holds a single pointer, so overwriting it without closing the earlier window
    // would leak that dialog.
    CloseCutProgress();
    auto* dialog = new CCutProgressDlg(parent);
    shell::CutProgressDialog = dialog;
    dialog->Open();
    dialog->SetText(text);
    dialog->SetPos(0);
    SetCutProgressHandler(&ForwardCutProgress);
}

void SetCutProgressText(const std::string& text) {
    if (shell::CutProgressDialog) shell::CutProgressDialog->SetText(text);
}

void SetCutProgressPos(int position) {
    if (shell::CutProgressDialog) shell::CutProgressDialog->SetPos(position);
}

void CloseCutProgress() {
    // The order matters: first progress calls stop coming in, then the global is cleared, and only
    // then is the dialog deleted, so nothing reaches a half-destroyed window through either. With
    // no window open the delete gets null and does nothing.
    SetCutProgressHandler(nullptr);
    CCutProgressDlg* dialog = shell::CutProgressDialog;
    shell::CutProgressDialog = nullptr;
    delete dialog;
}

// ---- CVideoOptionsDlg

CVideoOptionsDlg::CVideoOptionsDlg(win::Window* parent) : Dialog(kVideoOptionsTemplateId, parent) {
    RegisterShellDialogTemplates();
    hardwareStretching = shell::gPreferenceBlock.hardwareStretching;
}

win::BOOL CVideoOptionsDlg::OnInitDialog() {
    CheckDlgButton(kHardwareStretchingCheckId, hardwareStretching ? 1 : 0);
    return TRUE;
}

void CVideoOptionsDlg::OnOK() {
    // Only the field changes here; RunVideoOptionsCommand copies it into the preferences after
    // IDOK.
    hardwareStretching = IsDlgButtonChecked(kHardwareStretchingCheckId) ? 1 : 0;
    EndDialog(win::IDOK);
}
