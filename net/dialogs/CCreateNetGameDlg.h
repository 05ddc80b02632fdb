// "Create Net Game": the name and rules of the session the host is about to open. The caller seeds
// the dialog from the network preferences and stores the choices back after IDOK.
#pragma once
#include <string>

#include "net/dialogs/CAllowedFunctionsDlg.h"
#include "platform/win/dialog.h"
#include "shell/state/PreferenceBlock.h"

namespace net {

constexpr int kCreateNetGameDlgId = 313;
constexpr int kSessionNameEditId = 1063;
constexpr int kMaxPlayersEditId = 1064;
constexpr int kCooperativeRadioId = 1065;
constexpr int kCompetitiveRadioId = 1066;
constexpr int kMaxPlayersArrowsId = 1068;
constexpr int kSortingBoxesYesId = 1069;
constexpr int kSortingBoxesNoId = 1070;
constexpr int kCheatsYesId = 1071;
constexpr int kCheatsNoId = 1072;
constexpr int kCheatsAdvancedId = 1073;
constexpr int kSettingsButtonId = 1076;

constexpr int kMinNetPlayers = 2;
constexpr int kMaxNetPlayers = 16;
constexpr const char* kUnnamedSession = "Unnamed Session";

// Cheats choice values.
enum CheatsChoice : int { kCheatsAll = 0, kCheatsNone = 1, kCheatsChosen = 2 };

void RegisterCreateNetGameDlgTemplate();

class CCreateNetGameDlg : public win::Dialog {
  public:
    // The name starts as PlayerName unless that is "Player", else "Unnamed Session".
    explicit CCreateNetGameDlg(win::Window* parent = nullptr);

    int gameType = 0; // 0 Cooperative, 1 Competitive
    int maxPlayers = kMaxNetPlayers;
    std::string sessionName;
    int sortingBoxesChoice = 1; // 0 allowed, 1 not allowed
    int cheatsChoice = kCheatsChosen;
    AllowedFunctions allowed; // the six flags, for cheats choice 2

    win::BOOL OnInitDialog() override;
    void OnOK() override;

    // "Settings": the allowed-functions dialog over these six flags; IDCANCEL keeps them.
    void OpenSettings();

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    void ShowFields();
    // Reads the fields into the members; false (with its message, the focus on the field) when
    // the number field holds no integer between 2 and 16.
    bool ReadFields(bool validate);
    void StepMaxPlayers(int delta);
};

// Seeds the dialog from the network preferences: most players (held to 2..16), game type, the
// sorting boxes choice (0 for a stored non-zero, 1 for 0), the six flags by name and the cheats
// choice (0 when all six are 1, 1 when all are 0, otherwise 2).
void SeedCreateNetGameDlg(CCreateNetGameDlg& dlg,
                          const shell::PreferenceBlock& prefs = shell::gPreferenceBlock);
// After IDOK: most players, game type, sorting boxes (choice 0) and the six permissions (all 1 for
// cheats choice 0, all 0 for 1, the dialog's six flags for 2). The session name stays with the
// dialog (the caller puts it into netOptions).
void StoreCreateNetGameChoices(const CCreateNetGameDlg& dlg,
                               shell::PreferenceBlock& prefs = shell::gPreferenceBlock);

// The whole exchange: the dialog seeded from prefs and run; on IDOK the choices are stored back
// and sessionName receives the name. Answers the dialog's result.
win::INT_PTR RunCreateNetGameDialog(win::Window* owner, std::string& sessionName,
                                    shell::PreferenceBlock& prefs = shell::gPreferenceBlock);

} // namespace net
