/*
 * Collects the settings for hosting a net game and carries them to and from the saved preferences.
 * RunCreateNetGameDialog seeds the dialog from a PreferenceBlock, shows it modally and stores the
 * choices only on OK. While it is open, ShowFields copies the members to the controls and
 * ReadFields copies the controls to the members. Permissions are held twice, as an overall
 * cheatsChoice and as the single switches in allowed, which a nested CAllowedFunctionsDlg edits;
 * the two are combined only when stored.
 */
#include "net/dialogs/CCreateNetGameDlg.h"

#include <algorithm>
#include <mutex>

#include "net/session/NetSession.h"
#include "shell/state/PuzzleState.h"

namespace net {

using win::ControlKind;

void RegisterCreateNetGameDlgTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kCreateNetGameDlgId;
        t.caption = "Create Net Game";
        t.cx = 256;
        t.cy = 206;
        // The first button of each radio set carries kGroupStart. The code treats a set's ids as a
        // range from first to last, so a button added to a set needs an id inside that range.
        t.controls = {
            {0, ControlKind::Static, "Session Name", 7, 9, 50, 10},
            {kSessionNameEditId, ControlKind::Edit, "", 62, 7, 187, 12},
            {0, ControlKind::Static, "Max Players", 7, 27, 50, 10},
            {kMaxPlayersEditId, ControlKind::Edit, "", 62, 25, 30, 12, win::kNumberOnly},
            {kMaxPlayersArrowsId, ControlKind::ScrollBar, "", 92, 25, 10, 12},
            {0, ControlKind::GroupBox, "Game Type", 7, 42, 242, 26},
            {kCooperativeRadioId, ControlKind::RadioButton, "Cooperative", 15, 53, 80, 10, win::kGroupStart},
            {kCompetitiveRadioId, ControlKind::RadioButton, "Competitive", 110, 53, 80, 10},
            {0, ControlKind::Static,
             "Allow Sorting Boxes?\n(NOTE: You will not be able to see pieces\nthat are in other people's "
             "sorting boxes)",
             7, 75, 165, 34},
            {kSortingBoxesYesId, ControlKind::RadioButton, "Yes", 180, 80, 30, 10, win::kGroupStart},
            {kSortingBoxesNoId, ControlKind::RadioButton, "No", 215, 80, 30, 10},
            {0, ControlKind::Static,
             "Allow Cheats?\n(Includes Arrange, Solve, and Find)\n(To choose specific cheats to "
             "allow,\nclick "
             "on the \"Settings\" button)",
             7, 115, 165, 42},
            {kCheatsYesId, ControlKind::RadioButton, "Yes", 180, 118, 30, 10, win::kGroupStart},
            {kCheatsNoId, ControlKind::RadioButton, "No", 215, 118, 30, 10},
            {kCheatsAdvancedId, ControlKind::RadioButton, "Advanced", 180, 131, 60, 10},
            {kSettingsButtonId, ControlKind::PushButton, "Settings", 180, 145, 50, 14},
            {win::IDOK, ControlKind::DefPushButton, "OK", 143, 185, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 199, 185, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CCreateNetGameDlg::CCreateNetGameDlg(win::Window* parent) : Dialog(kCreateNetGameDlgId, parent) {
    RegisterCreateNetGameDlgTemplate();
    // The player's name is the suggestion. A player still called "Player" gets the placeholder
    // instead, which OnOK refuses, so a name has to be typed.
    sessionName = PlayerName != "Player" ? PlayerName : kUnnamedSession;
}

void CCreateNetGameDlg::ShowFields() {
    // A value that matches no button gives id 0, which lies outside the set and leaves it
    // unchecked. A stored gameType of 2 is shown that way, and ReadFields keeps the 2 until a
    // button is clicked.
    CheckRadioButton(kCooperativeRadioId, kCompetitiveRadioId,
                     gameType == 0   ? kCooperativeRadioId
                     : gameType == 1 ? kCompetitiveRadioId
                                     : 0);
    SetDlgItemInt(kMaxPlayersEditId, maxPlayers);
    SetDlgItemText(kSessionNameEditId, sessionName);
    CheckRadioButton(kSortingBoxesYesId, kSortingBoxesNoId,
                     sortingBoxesChoice == 0   ? kSortingBoxesYesId
                     : sortingBoxesChoice == 1 ? kSortingBoxesNoId
                                               : 0);
    const int cheats = cheatsChoice == kCheatsAll      ? kCheatsYesId
                       : cheatsChoice == kCheatsNone   ? kCheatsNoId
                       : cheatsChoice == kCheatsChosen ? kCheatsAdvancedId
                                                       : 0;
    CheckRadioButton(kCheatsYesId, kCheatsAdvancedId, cheats);
}

// With validate set, a bad player count shows a message, moves the focus and returns false before
// the later fields are read. Without it the method is silent and returns true, as the arrows need.
bool CCreateNetGameDlg::ReadFields(bool validate) {
    // A group with no button checked keeps the value it had.
    if (int id = GetCheckedRadioButton(kCooperativeRadioId, kCompetitiveRadioId))
        gameType = id == kCooperativeRadioId ? 0 : 1;
    win::BOOL translated = FALSE;
    const int players = GetDlgItemInt(kMaxPlayersEditId, &translated);
    // Text that is not a number leaves maxPlayers at its previous value.
    if (!translated) {
        if (validate) {
            win::MessageBox(this, "Please enter an integer.");
            GotoDlgCtrl(kMaxPlayersEditId);
            return false;
        }
    } else if (players < kMinNetPlayers || players > kMaxNetPlayers) {
        if (validate) {
            win::MessageBox(this, "Please enter an integer between 2 and 16.");
            GotoDlgCtrl(kMaxPlayersEditId);
            return false;
        }
        // Reached only without validation: the out-of-range number is kept for now, and
        // StepMaxPlayers clamps it after adding its step.
        maxPlayers = players;
    } else {
        maxPlayers = players;
    }
    sessionName = GetDlgItemText(kSessionNameEditId);
    if (int id = GetCheckedRadioButton(kSortingBoxesYesId, kSortingBoxesNoId))
        sortingBoxesChoice = id == kSortingBoxesYesId ? 0 : 1;
    if (int id = GetCheckedRadioButton(kCheatsYesId, kCheatsAdvancedId))
        cheatsChoice = id == kCheatsYesId ? kCheatsAll : id == kCheatsNoId ? kCheatsNone : kCheatsChosen;
    return true;
}

win::BOOL CCreateNetGameDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    ShowFields();
    EnableControl(kSettingsButtonId, true);
    return TRUE;
}

void CCreateNetGameDlg::OnOK() {
    // ReadFields has already told the player what is wrong when it returns false.
    if (!ReadFields(true)) return;
    if (sessionName.empty() || sessionName == kUnnamedSession) {
        win::MessageBox(this, "You must enter a session name");
        GotoDlgCtrl(kSessionNameEditId);
        return;
    }
    EndDialog(win::IDOK);
}

// The nested dialog works on a copy, so cancelling it leaves allowed as it was. cheatsChoice is
// not touched here; it follows the radio buttons alone.
void CCreateNetGameDlg::OpenSettings() {
    CAllowedFunctionsDlg settings(this);
    settings.allowed = allowed;
    if (settings.DoModal() == win::IDOK) allowed = settings.allowed;
}

void CCreateNetGameDlg::StepMaxPlayers(int delta) {
    // The field is read first so that the step starts from the number typed, not from the last one
    // stored. With limits of 2 and 16, a typed 40 and a step down give 39, clamped to 16.
    ReadFields(false);
    maxPlayers = std::clamp(maxPlayers + delta, kMinNetPlayers, kMaxNetPlayers);
    SetDlgItemInt(kMaxPlayersEditId, maxPlayers);
}

win::LRESULT CCreateNetGameDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // lParam is compared with the control's id here, not with a window handle.
    if (message == win::WM_VSCROLL && int(lParam) == kMaxPlayersArrowsId) {
        // The upward codes raise the number and the downward ones lower it, by one in each case,
        // page and end codes included. Other scroll codes change nothing.
        switch (win::LOWORD(wParam)) {
        case win::SB_LINEUP:
        case win::SB_PAGEUP:
        case win::SB_TOP:
            StepMaxPlayers(+1);
            break;
        case win::SB_LINEDOWN:
        case win::SB_PAGEDOWN:
        case win::SB_BOTTOM:
            StepMaxPlayers(-1);
            break;
        default:
            break;
        }
        return 0;
    }
    // The clicks handled here return 0 and do not reach the base class; all others, OK and Cancel
    // among them, fall through to Dialog::WindowProc.
    if (message == win::WM_COMMAND && win::HIWORD(wParam) == win::BN_CLICKED) {
        switch (win::LOWORD(wParam)) {
        case kCheatsYesId:
        case kCheatsNoId:
            EnableControl(kSettingsButtonId, false);
            return 0;
        // Choosing Advanced opens the settings at once; the button opens them again later.
        case kCheatsAdvancedId:
            EnableControl(kSettingsButtonId, true);
            OpenSettings();
            return 0;
        case kSettingsButtonId:
            OpenSettings();
            return 0;
        default:
            break;
        }
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void SeedCreateNetGameDlg(CCreateNetGameDlg& dlg, const shell::PreferenceBlock& prefs) {
    // The upper limit is applied while the value is still unsigned. A stored 0xFFFFFFFF thus
    // becomes the maximum; cast first, it would be -1 and end up as the minimum.
    dlg.maxPlayers = std::clamp(int(std::min<uint32_t>(prefs.netMaxPlayers, kMaxNetPlayers)), kMinNetPlayers,
                                kMaxNetPlayers);
    // Capped at the largest int so that the cast cannot turn negative. Unknown types are kept, not
    // replaced.
    dlg.gameType = int(std::min<uint32_t>(prefs.netGameType, 0x7FFFFFFF));
    // The senses are opposite: the preference holds 1 for allowed, while the choice is 0 for Yes
    // and 1 for No. StoreCreateNetGameChoices reverses this.
    dlg.sortingBoxesChoice = prefs.netSortingBoxes != 0 ? 0 : 1;
    const uint32_t* p = prefs.netPermissions;
    dlg.allowed.arrange = p[shell::kPermitArrange] ? 1 : 0;
    dlg.allowed.solve = p[shell::kPermitSolve] ? 1 : 0;
    dlg.allowed.findNearby = p[shell::kPermitFindNearby] ? 1 : 0;
    dlg.allowed.findEdges = p[shell::kPermitFindEdges] ? 1 : 0;
    dlg.allowed.findByColor = p[shell::kPermitFindByColor] ? 1 : 0;
    dlg.allowed.puzzleOutline = p[shell::kPermitPuzzleOutline] ? 1 : 0;
    // The overall choice is not saved but worked out from the switches: all non-zero means Yes,
    // all zero means No, and a mixture such as 1, 0, 1 means Advanced. An Advanced choice with
    // everything ticked therefore comes back as Yes.
    bool all = true, none = true;
    for (size_t i = 0; i < shell::kPreferencePermissionCount; ++i) {
        all = all && p[i] != 0;
        none = none && p[i] == 0;
    }
    dlg.cheatsChoice = all ? kCheatsAll : none ? kCheatsNone : kCheatsChosen;
}

void StoreCreateNetGameChoices(const CCreateNetGameDlg& dlg, shell::PreferenceBlock& prefs) {
    // Clamped again because the member is public and may have been set without passing ReadFields.
    prefs.netMaxPlayers = uint32_t(std::clamp(dlg.maxPlayers, kMinNetPlayers, kMaxNetPlayers));
    prefs.netGameType = uint32_t(std::max(0, dlg.gameType));
    prefs.netSortingBoxes = dlg.sortingBoxesChoice == 0 ? 1 : 0;
    uint32_t* p = prefs.netPermissions;
    // Yes and No overwrite every permission and ignore allowed, so switches ticked in the settings
    // count only under Advanced.
    if (dlg.cheatsChoice == kCheatsAll || dlg.cheatsChoice == kCheatsNone) {
        const uint32_t v = dlg.cheatsChoice == kCheatsAll ? 1 : 0;
        for (size_t i = 0; i < shell::kPreferencePermissionCount; ++i)
            p[i] = v;
        return;
    }
    p[shell::kPermitArrange] = dlg.allowed.arrange ? 1 : 0;
    p[shell::kPermitSolve] = dlg.allowed.solve ? 1 : 0;
    p[shell::kPermitFindNearby] = dlg.allowed.findNearby ? 1 : 0;
    p[shell::kPermitFindEdges] = dlg.allowed.findEdges ? 1 : 0;
    p[shell::kPermitFindByColor] = dlg.allowed.findByColor ? 1 : 0;
    p[shell::kPermitPuzzleOutline] = dlg.allowed.puzzleOutline ? 1 : 0;
}

win::INT_PTR RunCreateNetGameDialog(win::Window* owner, std::string& sessionName,
                                    shell::PreferenceBlock& prefs) {
    CCreateNetGameDlg dlg(owner);
    SeedCreateNetGameDlg(dlg, prefs);
    const win::INT_PTR result = dlg.DoModal();
    // On any other result prefs and sessionName stay as the caller passed them.
    if (result == win::IDOK) {
        StoreCreateNetGameChoices(dlg, prefs);
        sessionName = dlg.sessionName;
    }
    return result;
}

} // namespace net
