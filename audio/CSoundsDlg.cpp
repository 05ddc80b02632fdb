/*
 * Lets the user edit copies of the sound switches and their mode. Position i in boxes_ belongs to
 * row i of kSoundsDlgBoxes, and every loop over the switches relies on that pairing. The
 * constructor copies the settings in, OnInitDialog shows them, OnOK reads the controls back and
 * StoreSwitches writes the result out. RunSoundsDialog runs these steps in order and skips the
 * last one unless the dialog ends with OK.
 */
#include "audio/CSoundsDlg.h"

#include <mutex>

using win::ControlKind;

// In the order of the dialog's fields.
const std::array<SoundsDlgBox, kSoundsDlgBoxCount> kSoundsDlgBoxes = {{
    {1042, SoundId::Arrange, "Arrange"},
    {1043, SoundId::Center, "Center"},
    {1044, SoundId::PuzzleFinished, "Puzzle Finished"},
    {1045, SoundId::PuzzleCut, "Puzzle Cut"},
    {1048, SoundId::DropPiece, "Drop Piece"},
    {1046, SoundId::Exit, "Exit"},
    {1049, SoundId::JoinPieces, "Join Pieces"},
    {1041, SoundId::LockPiece, "Lock Piece"},
    {1050, SoundId::PickupPiece, "Pickup Piece"},
    {1051, SoundId::RotatePiece, "Rotate Piece"},
    {1052, SoundId::SelectPieces, "Select Pieces"},
    {1053, SoundId::SolvePieces, "Solve Pieces"},
    {1047, SoundId::Startup, "Startup"},
    {1054, SoundId::CloseWindow, "Close Window"},
    {1055, SoundId::OpenWindow, "Open Window"},
    {1056, SoundId::ZoomIn, "Zoom In"},
    {1057, SoundId::ZoomOut, "Zoom Out"},
    {1058, SoundId::NewGame, "New Game"},
    {kSoundsMessageBoxId, SoundId::MessageNotification, "Message Notification"},
    {kSoundsOtherPlayersBoxId, SoundId::OtherPlayersSounds, "Other Player's Pickup/Drop Sounds"},
}};

namespace {
// Answers null for an id without a row. The template code uses the result untested, so each id
// from 1041 to 1058 must keep its row in the table.
const SoundsDlgBox* BoxFor(int controlId) {
    for (const SoundsDlgBox& b : kSoundsDlgBoxes)
        if (b.controlId == controlId) return &b;
    return nullptr;
}
} // namespace

void RegisterSoundsTemplate() {
    static std::once_flag once;
    // The template is registered once, however many dialogs are constructed.
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kSoundsTemplateId;
        t.caption = "Enable/Disable Sounds";
        t.cx = 174;
        t.cy = 217;
        // 1041-1049 down the left column, 1050-1058 down the right one.
        for (int id = kSoundsFirstModeBoxId; id <= kSoundsLastModeBoxId; ++id) {
            // Nine rows to a column: 1041 gives row 0 at y 8, 1049 gives row 8 at y 112, and 1050
            // starts again at row 0 with x 92.
            const int row = (id - kSoundsFirstModeBoxId) % 9;
            const int x = id < 1050 ? 10 : 92;
            t.controls.push_back({id, ControlKind::CheckBox, BoxFor(id)->text, x, 8 + row * 13, 74, 10});
        }
        // Placed by hand below the columns, whose last row ends at y 122.
        t.controls.push_back(
            {kSoundsMessageBoxId, ControlKind::CheckBox, "Message Notification", 10, 128, 154, 10});
        t.controls.push_back({kSoundsOtherPlayersBoxId, ControlKind::CheckBox,
                              "Other Player's Pickup/Drop Sounds", 10, 141, 154, 10});
        // Opens the radio group. The three ids have to stay consecutive and in the order of the
        // mode values, because OnOK derives the mode by subtraction.
        t.controls.push_back(
            {kSoundsEnableAllId, ControlKind::RadioButton, "Enable All", 10, 158, 74, 10, win::kGroupStart});
        t.controls.push_back({kSoundsDisableAllId, ControlKind::RadioButton, "Disable All", 10, 170, 74, 10});
        t.controls.push_back(
            {kSoundsUseSelectionsId, ControlKind::RadioButton, "Use Selections", 10, 182, 74, 10});
        t.controls.push_back({win::IDOK, ControlKind::DefPushButton, "OK", 30, 198, 50, 14});
        t.controls.push_back({win::IDCANCEL, ControlKind::PushButton, "Cancel", 94, 198, 50, 14});
        win::RegisterDialogTemplate(std::move(t));
    });
}

CSoundsDlg::CSoundsDlg(win::Window* parent, const shell::PreferenceBlock& settings)
    : Dialog(kSoundsTemplateId, parent), mode_(settings.soundEnableMode) {
    RegisterSoundsTemplate();
    for (size_t i = 0; i < kSoundsDlgBoxCount; ++i)
        boxes_[i] = settings.soundEnable[Index(kSoundsDlgBoxes[i].sound)];
}

win::BOOL CSoundsDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // Any non-zero switch shows as ticked.
    for (size_t i = 0; i < kSoundsDlgBoxCount; ++i)
        CheckDlgButton(kSoundsDlgBoxes[i].controlId, boxes_[i] ? 1 : 0);
    // Playing treats every mode but 0 and 1 as "by selections"; show it so.
    const int radio = mode_ == shell::kSoundsAllOn    ? kSoundsEnableAllId
                      : mode_ == shell::kSoundsAllOff ? kSoundsDisableAllId
                                                      : kSoundsUseSelectionsId;
    CheckRadioButton(kSoundsEnableAllId, kSoundsUseSelectionsId, radio);
    // Decided by the button chosen, not by mode_, so an unusual mode such as 7 enables the boxes
    // as well.
    EnableModeBoxes(radio == kSoundsUseSelectionsId);
    return TRUE;
}

// Reads every box, including disabled ones, so ticks made under "Use Selections" are kept when
// another mode is chosen. Switches become exactly 0 or 1. The mode is the distance from the first
// radio id, 1061 giving 2, and stays as it was if no button is checked. All this comes before the
// base class ends the dialog.
void CSoundsDlg::OnOK() {
    for (size_t i = 0; i < kSoundsDlgBoxCount; ++i)
        boxes_[i] = IsDlgButtonChecked(kSoundsDlgBoxes[i].controlId) ? 1 : 0;
    if (int radio = GetCheckedRadioButton(kSoundsEnableAllId, kSoundsUseSelectionsId))
        mode_ = uint32_t(radio - kSoundsEnableAllId);
    Dialog::OnOK();
}

win::LRESULT CSoundsDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // Clicks on the boxes, OK and Cancel match no case and go on to the base class.
    if (message == win::WM_COMMAND && win::HIWORD(wParam) == win::BN_CLICKED) {
        switch (win::LOWORD(wParam)) {
        case kSoundsEnableAllId:
        case kSoundsDisableAllId:
            EnableModeBoxes(false); // the ticks stay for a later "Use Selections"
            return 0;
        case kSoundsUseSelectionsId:
            EnableModeBoxes(true);
            return 0;
        default:
            break;
        }
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void CSoundsDlg::EnableModeBoxes(bool on) {
    // The range stops at 1058, which leaves out the message and other-players boxes, 1062 and
    // 1063.
    for (int id = kSoundsFirstModeBoxId; id <= kSoundsLastModeBoxId; ++id)
        EnableControl(id, on);
}

void CSoundsDlg::StoreSwitches(shell::PreferenceBlock& settings) const {
    // Writes only the entries that have a box; the others in soundEnable keep their values.
    for (size_t i = 0; i < kSoundsDlgBoxCount; ++i)
        settings.soundEnable[Index(kSoundsDlgBoxes[i].sound)] = boxes_[i];
    settings.soundEnableMode = mode_;
}

win::INT_PTR RunSoundsDialog(win::Window* parent, shell::PreferenceBlock& settings) {
    CSoundsDlg dlg(parent, settings);
    const win::INT_PTR result = dlg.DoModal();
    // The dialog object outlives its window, so the copies taken in OnOK can still be read here.
    // With any other result `settings` is untouched.
    if (result == win::IDOK) dlg.StoreSwitches(settings);
    return result;
}
