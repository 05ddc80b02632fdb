/*
 * Lets the host tick which helper functions the players may use. The caller fills allowed before
 * DoModal, OnInitDialog copies it to the check boxes, and OnOK reads the boxes back before ending
 * the dialog. Cancelling does not pass through OnOK, so allowed then keeps the values it was
 * given.
 */
#include "net/dialogs/CAllowedFunctionsDlg.h"

#include <mutex>

namespace net {

using win::ControlKind;

void RegisterAllowedFunctionsDlgTemplate() {
    static std::once_flag once;
    // Each construction calls this function, but the template is built and registered only the
    // first time.
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kAllowedFunctionsDlgId;
        t.caption = "Dialog";
        t.cx = 186;
        t.cy = 142;
        // The boxes do not follow the order of their ids: Solve is 1071 but stands fifth. Match
        // them by id, not by position.
        t.controls = {
            {0, ControlKind::Static, "Put Checkmarks in the functions you wish to allow everybody to use.", 7,
             7, 172, 18},
            {kAllowArrangeId, ControlKind::CheckBox, "Arrange", 14, 30, 120, 10},
            {kAllowFindByColorId, ControlKind::CheckBox, "Find by Color", 14, 44, 120, 10},
            {kAllowFindEdgesId, ControlKind::CheckBox, "Find Edges", 14, 58, 120, 10},
            {kAllowFindNearbyId, ControlKind::CheckBox, "Find Nearby Pieces", 14, 72, 120, 10},
            {kAllowSolveId, ControlKind::CheckBox, "Solve", 14, 86, 120, 10},
            {kAllowPuzzleOutlineId, ControlKind::CheckBox, "Puzzle Outline", 14, 100, 120, 10},
            {win::IDOK, ControlKind::DefPushButton, "OK", 73, 121, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 129, 121, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CAllowedFunctionsDlg::CAllowedFunctionsDlg(win::Window* parent) : Dialog(kAllowedFunctionsDlgId, parent) {
    RegisterAllowedFunctionsDlgTemplate();
}

win::BOOL CAllowedFunctionsDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    CheckDlgButton(kAllowArrangeId, allowed.arrange ? 1 : 0);
    CheckDlgButton(kAllowFindByColorId, allowed.findByColor ? 1 : 0);
    CheckDlgButton(kAllowFindEdgesId, allowed.findEdges ? 1 : 0);
    CheckDlgButton(kAllowFindNearbyId, allowed.findNearby ? 1 : 0);
    CheckDlgButton(kAllowSolveId, allowed.solve ? 1 : 0);
    CheckDlgButton(kAllowPuzzleOutlineId, allowed.puzzleOutline ? 1 : 0);
    return TRUE;
}

void CAllowedFunctionsDlg::OnOK() {
    // Each box is stored as exactly 0 or 1, because AllowedFunctions compares its fields by value
    // and another non-zero number would make equal choices look different.
    allowed.arrange = IsDlgButtonChecked(kAllowArrangeId) ? 1 : 0;
    allowed.findByColor = IsDlgButtonChecked(kAllowFindByColorId) ? 1 : 0;
    allowed.findEdges = IsDlgButtonChecked(kAllowFindEdgesId) ? 1 : 0;
    allowed.findNearby = IsDlgButtonChecked(kAllowFindNearbyId) ? 1 : 0;
    allowed.solve = IsDlgButtonChecked(kAllowSolveId) ? 1 : 0;
    allowed.puzzleOutline = IsDlgButtonChecked(kAllowPuzzleOutlineId) ? 1 : 0;
    EndDialog(win::IDOK);
}

} // namespace net
