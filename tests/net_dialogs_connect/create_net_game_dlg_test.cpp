/*
 * Exercises the dialog that sets up a network game: its controls, the checks made on OK and the
 * round trip to the stored preferences. Values travel from a PreferenceBlock into the dialog's
 * members by SeedCreateNetGameDlg, into the controls when DoModal opens, back into the members on
 * OK, and out again by StoreCreateNetGameChoices; RunCreateNetGameDialog covers the whole path in
 * one call. Scripts act on the controls while DoModal runs, so members must be set before it and
 * results read after it. The settings dialog opens inside the first one and runs the same script.
 */
#include "net/dialogs/CCreateNetGameDlg.h"

#include "net_dialog_fixture.h"
#include "shell/state/PuzzleState.h"

namespace {

using net::CCreateNetGameDlg;

class CreateNetGameDlgTest : public NetDialogTest {
  protected:
    // Mimics the scroll message of an arrow click, with the code in the low word. The last
    // argument carries the arrows' control id, where plain Win32 passes a window handle.
    static void Arrow(win::Dialog& dlg, win::UINT code) {
        dlg.SendMessage(win::WM_VSCROLL, win::MAKEWPARAM(int(code), 0),
                        win::LPARAM(net::kMaxPlayersArrowsId));
    }
    static void Ok(win::Dialog& dlg) { Command(dlg, win::IDOK); }
    static void Cancel(win::Dialog& dlg) { Command(dlg, win::IDCANCEL); }
};

TEST_F(CreateNetGameDlgTest, TheArrowsStepTheMaximumAndHoldItToTwoToSixteen) {
    struct Case {
        std::string start;
        win::UINT code;
        int presses;
        int shown;
    };
    // The step comes before the clamp: 40 down gives 39, which is held to 16, and 0 up gives 1,
    // which is raised to 2. Clamping first would show 15 and 3. SB_TOP adds one rather than
    // jumping to an end, and two SB_PAGEDOWN take 5 to 3. SB_ENDSCROLL changes nothing.
    const Case cases[] = {
        {"15", win::SB_LINEUP, 3, 16},
        {"3", win::SB_LINEDOWN, 3, 2},
        {"16", win::SB_PAGEUP, 1, 16},
        {"2", win::SB_BOTTOM, 1, 2},
        {"5", win::SB_TOP, 1, 6},
        {"5", win::SB_PAGEDOWN, 2, 3},
        {"40", win::SB_LINEDOWN, 1, 16},
        {"0", win::SB_LINEUP, 1, 2},
        // Text that is no number: the value the dialog last had (its start, 9) is stepped.
        {"many", win::SB_LINEUP, 1, 10},
        {"7", win::SB_ENDSCROLL, 4, 7},
    };
    for (const Case& c : cases) {
        std::string shown;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            dlg.SetDlgItemText(net::kMaxPlayersEditId, c.start);
            for (int i = 0; i < c.presses; ++i)
                Arrow(dlg, c.code);
            shown = dlg.GetDlgItemText(net::kMaxPlayersEditId);
            Cancel(dlg);
        };
        CCreateNetGameDlg dlg;
        dlg.maxPlayers = 9;
        EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
        EXPECT_EQ(shown, std::to_string(c.shown)) << c.start << " code " << c.code;
    }
}

TEST_F(CreateNetGameDlgTest, TheSessionNameMustBeGivenAndNotTheDefault) {
    struct Case {
        std::string name;
        bool accepted;
    };
    // The comparison with the default is exact, case included, so "unnamed session" passes.
    // "Player" passes too: it is replaced when the dialog picks its starting name, not when OK is
    // pressed.
    const Case cases[] = {{"", false},
                          {"Unnamed Session", false},
                          {"Player", true},
                          {"unnamed session", true},
                          {"Friday puzzles", true}};
    for (const Case& c : cases) {
        win::GetHeadlessUi().messageBoxes.clear();
        int focusAfterRefusal = 0;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            dlg.SetDlgItemText(net::kSessionNameEditId, c.name);
            // Focus is moved off the name first, so finding it there afterwards proves that the
            // refusal put it back.
            dlg.GotoDlgCtrl(net::kMaxPlayersEditId);
            Ok(dlg);
            // Still open when refused: the Cancel below then ends it.
            focusAfterRefusal = dlg.GetFocusControl();
            CancelIfStillOpen(dlg);
        };
        CCreateNetGameDlg dlg;
        const auto result = dlg.DoModal();
        if (c.accepted) {
            EXPECT_EQ(result, win::IDOK) << c.name;
            EXPECT_EQ(dlg.sessionName, c.name);
            EXPECT_TRUE(Messages().empty()) << c.name;
        } else {
            // Comes from the Cancel sent after the refusal; an accepted OK would have ended the
            // dialog with IDOK.
            EXPECT_EQ(result, win::IDCANCEL) << c.name;
            EXPECT_EQ(Messages(), std::vector<std::string>{"You must enter a session name"}) << c.name;
            EXPECT_EQ(focusAfterRefusal, net::kSessionNameEditId) << c.name;
        }
    }
}

TEST_F(CreateNetGameDlgTest, TheMaximumMustBeAnIntegerFromTwoToSixteen) {
    struct Case {
        std::string text;
        const char* message; // null: accepted
    };
    // Two separate refusals: text that gives no number, empty included, and a number outside the
    // range. 1 and 17 sit just outside it, 2 and 16 on its ends, so an off-by-one in either bound
    // fails here.
    const Case cases[] = {{"abc", "Please enter an integer."},
                          {"", "Please enter an integer."},
                          {"1", "Please enter an integer between 2 and 16."},
                          {"17", "Please enter an integer between 2 and 16."},
                          {"2", nullptr},
                          {"16", nullptr}};
    for (const Case& c : cases) {
        win::GetHeadlessUi().messageBoxes.clear();
        int focus = 0;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            dlg.SetDlgItemText(net::kSessionNameEditId, "Evening");
            dlg.SetDlgItemText(net::kMaxPlayersEditId, c.text);
            Ok(dlg);
            focus = dlg.GetFocusControl();
            CancelIfStillOpen(dlg);
        };
        CCreateNetGameDlg dlg;
        const auto result = dlg.DoModal();
        if (!c.message) {
            EXPECT_EQ(result, win::IDOK) << c.text;
            EXPECT_EQ(dlg.maxPlayers, std::stoi(c.text));
            EXPECT_TRUE(Messages().empty());
        } else {
            EXPECT_EQ(result, win::IDCANCEL) << c.text;
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << c.text;
            EXPECT_EQ(focus, net::kMaxPlayersEditId);
        }
    }
}

TEST_F(CreateNetGameDlgTest, TheNameStartsAsThePlayersUnlessThatIsTheDefault) {
    // Player name, then the session name expected from it. The default "Player" is swapped for the
    // placeholder; an empty player name stays empty, and OK would then refuse it.
    const std::pair<std::string, std::string> cases[] = {
        {"Player", "Unnamed Session"}, {"Mirela", "Mirela"}, {"", ""}};
    for (const auto& [player, name] : cases) {
        net::PlayerName = player;
        CCreateNetGameDlg dlg;
        EXPECT_EQ(dlg.sessionName, name) << player;
    }
    // An unseeded dialog: cooperative, up to 16 players, no sorting boxes (choice 1 is No, the
    // second radio button), and cheats by individual flags.
    CCreateNetGameDlg dlg;
    EXPECT_EQ(dlg.gameType, 0);
    EXPECT_EQ(dlg.maxPlayers, 16);
    EXPECT_EQ(dlg.sortingBoxesChoice, 1);
    EXPECT_EQ(dlg.cheatsChoice, net::kCheatsChosen);
    EXPECT_EQ(dlg.allowed, net::AllowedFunctions{});
}

TEST_F(CreateNetGameDlgTest, AdvancedOpensSettingsCancelKeepsTheFlagsAndYesAllowsAllSix) {
    shell::PreferenceBlock prefs;
    prefs.netPermissions[shell::kPermitArrange] = 0;
    prefs.netPermissions[shell::kPermitFindEdges] = 1; // neither all nor none: "Advanced"
    std::vector<int> opened;
    // Start values are the opposite of what is expected, so the checks fail if the script does not
    // reach the assignments.
    bool settingsEnabledAtOpening = false, settingsEnabledAfterYes = true;
    bool boxesAsSeeded = false;
    // Called twice, the second time from within the first: clicking Advanced opens the settings
    // dialog, whose own modal run enters this lambda again. The template id tells the two apart,
    // and the inner call returns early so that the code below it sees the create dialog alone.
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        opened.push_back(dlg.TemplateId());
        if (dlg.TemplateId() == net::kAllowedFunctionsDlgId) {
            boxesAsSeeded = !dlg.IsDlgButtonChecked(net::kAllowArrangeId) &&
                            dlg.IsDlgButtonChecked(net::kAllowFindByColorId) == 0 &&
                            dlg.IsDlgButtonChecked(net::kAllowFindEdgesId) == 1;
            // Every box ticked, then cancelled.
            for (int id = net::kAllowArrangeId; id <= net::kAllowPuzzleOutlineId; ++id)
                dlg.CheckDlgButton(id, 1);
            Cancel(dlg);
            return;
        }
        settingsEnabledAtOpening = dlg.IsControlEnabled(net::kSettingsButtonId);
        EXPECT_EQ(dlg.GetCheckedRadioButton(net::kCheatsYesId, net::kCheatsAdvancedId),
                  net::kCheatsAdvancedId);
        // Advanced is already selected; clicking it again still opens the settings. By the time
        // this returns, the inner dialog has been cancelled.
        ClickRadio(dlg, net::kCheatsYesId, net::kCheatsAdvancedId, net::kCheatsAdvancedId);
        auto* create = static_cast<CCreateNetGameDlg*>(&dlg);
        EXPECT_EQ(create->allowed.arrange, 0);
        EXPECT_EQ(create->allowed.findEdges, 1);
        EXPECT_EQ(create->allowed.solve, 0);
        ClickRadio(dlg, net::kCheatsYesId, net::kCheatsAdvancedId, net::kCheatsYesId);
        settingsEnabledAfterYes = dlg.IsControlEnabled(net::kSettingsButtonId);
        dlg.SetDlgItemText(net::kSessionNameEditId, "Evening");
        Ok(dlg);
    };
    CCreateNetGameDlg dlg;
    net::SeedCreateNetGameDlg(dlg, prefs);
    ASSERT_EQ(dlg.DoModal(), win::IDOK);
    EXPECT_EQ(opened, (std::vector<int>{net::kCreateNetGameDlgId, net::kAllowedFunctionsDlgId}));
    EXPECT_TRUE(boxesAsSeeded);
    EXPECT_TRUE(settingsEnabledAtOpening);
    EXPECT_FALSE(settingsEnabledAfterYes);
    EXPECT_EQ(dlg.cheatsChoice, net::kCheatsAll);
    net::StoreCreateNetGameChoices(dlg, prefs);
    for (uint32_t p : prefs.netPermissions)
        EXPECT_EQ(p, 1u);
}

TEST_F(CreateNetGameDlgTest, SettingsOkCopiesTheSixFlagsBackByName) {
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        if (dlg.TemplateId() == net::kAllowedFunctionsDlgId) {
            // Nearby and edges are left alone, so they must come back with their defaults, while
            // the four set here must each land in the member of the same name.
            dlg.CheckDlgButton(net::kAllowArrangeId, 0);
            dlg.CheckDlgButton(net::kAllowFindByColorId, 0);
            dlg.CheckDlgButton(net::kAllowSolveId, 1);
            dlg.CheckDlgButton(net::kAllowPuzzleOutlineId, 1);
            Ok(dlg);
            return;
        }
        Command(dlg, net::kSettingsButtonId);
        dlg.SetDlgItemText(net::kSessionNameEditId, "Evening");
        Ok(dlg);
    };
    CCreateNetGameDlg dlg;
    ASSERT_EQ(dlg.DoModal(), win::IDOK);
    net::AllowedFunctions expected;
    expected.arrange = 0;
    expected.findByColor = 0;
    expected.solve = 1;
    expected.puzzleOutline = 1;
    EXPECT_EQ(dlg.allowed, expected);
    shell::PreferenceBlock prefs;
    net::StoreCreateNetGameChoices(dlg, prefs);
    const uint32_t stored[] = {0, 1, 0, 0, 0, 1}; // Arrange, Solve, Nearby, Edges, Colour, Outline
    for (size_t i = 0; i < shell::kPreferencePermissionCount; ++i)
        EXPECT_EQ(prefs.netPermissions[i], stored[i]) << i;
}

TEST_F(CreateNetGameDlgTest, SeedingAndStoringFollowTheNetworkPreferences) {
    struct Case {
        uint32_t maxPlayers, gameType, sortingBoxes;
        uint32_t permissions[6];
        int seededMax, seededSorting, seededCheats;
    };
    // The maximum is clamped both ways, 0 to 2 and 300 to 16. Sorting boxes turn over: a nonzero
    // preference, 5 included, becomes choice 0 (Yes) and zero becomes choice 1 (No). Cheats come
    // from the six permissions together: six ones give the Yes choice, six zeros give No, and a
    // mixture, even five ones and a zero, gives the individual flags.
    const Case cases[] = {
        {8, 1, 1, {1, 1, 1, 1, 1, 1}, 8, 0, net::kCheatsAll},
        {16, 0, 0, {0, 0, 0, 0, 0, 0}, 16, 1, net::kCheatsNone},
        {4, 0, 0, {1, 0, 0, 0, 0, 0}, 4, 1, net::kCheatsChosen},
        {0, 0, 0, {0, 1, 0, 0, 0, 0}, 2, 1, net::kCheatsChosen},
        {300, 0, 5, {1, 1, 1, 1, 1, 0}, 16, 0, net::kCheatsChosen},
    };
    for (const Case& c : cases) {
        shell::PreferenceBlock prefs;
        prefs.netMaxPlayers = c.maxPlayers;
        prefs.netGameType = c.gameType;
        prefs.netSortingBoxes = c.sortingBoxes;
        std::copy(std::begin(c.permissions), std::end(c.permissions), prefs.netPermissions);
        CCreateNetGameDlg dlg;
        net::SeedCreateNetGameDlg(dlg, prefs);
        EXPECT_EQ(dlg.maxPlayers, c.seededMax);
        EXPECT_EQ(dlg.gameType, int(c.gameType));
        EXPECT_EQ(dlg.sortingBoxesChoice, c.seededSorting);
        EXPECT_EQ(dlg.cheatsChoice, c.seededCheats);
        // The six flags by name.
        EXPECT_EQ(dlg.allowed.arrange, int(c.permissions[shell::kPermitArrange]));
        EXPECT_EQ(dlg.allowed.solve, int(c.permissions[shell::kPermitSolve]));
        EXPECT_EQ(dlg.allowed.findNearby, int(c.permissions[shell::kPermitFindNearby]));
        EXPECT_EQ(dlg.allowed.findEdges, int(c.permissions[shell::kPermitFindEdges]));
        EXPECT_EQ(dlg.allowed.findByColor, int(c.permissions[shell::kPermitFindByColor]));
        EXPECT_EQ(dlg.allowed.puzzleOutline, int(c.permissions[shell::kPermitPuzzleOutline]));

        // Stored back unchanged, but for the clamped maximum and the sorting boxes as 0 or 1.
        shell::PreferenceBlock back;
        // Stored into a fresh block, so a field that is not written cannot pass on a value left
        // from prefs.
        net::StoreCreateNetGameChoices(dlg, back);
        EXPECT_EQ(back.netMaxPlayers, uint32_t(c.seededMax));
        EXPECT_EQ(back.netGameType, c.gameType);
        EXPECT_EQ(back.netSortingBoxes, c.sortingBoxes ? 1u : 0u);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(back.netPermissions[i], c.permissions[i]) << i;
    }
    // Choice "No" stores all six as 0 whatever the flags.
    CCreateNetGameDlg dlg;
    dlg.cheatsChoice = net::kCheatsNone;
    dlg.allowed = {1, 1, 1, 1, 1, 1};
    shell::PreferenceBlock prefs;
    net::StoreCreateNetGameChoices(dlg, prefs);
    for (uint32_t p : prefs.netPermissions)
        EXPECT_EQ(p, 0u);
}

TEST_F(CreateNetGameDlgTest, OkReadsEveryField) {
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        // DoModal has already put the members into the controls when the script starts, so 6 and
        // the default No are visible here.
        EXPECT_EQ(dlg.GetDlgItemText(net::kMaxPlayersEditId), "6");
        EXPECT_EQ(dlg.GetCheckedRadioButton(net::kSortingBoxesYesId, net::kSortingBoxesNoId),
                  net::kSortingBoxesNoId);
        ClickRadio(dlg, net::kCooperativeRadioId, net::kCompetitiveRadioId, net::kCompetitiveRadioId);
        ClickRadio(dlg, net::kSortingBoxesYesId, net::kSortingBoxesNoId, net::kSortingBoxesYesId);
        ClickRadio(dlg, net::kCheatsYesId, net::kCheatsAdvancedId, net::kCheatsNoId);
        Arrow(dlg, win::SB_LINEUP);
        dlg.SetDlgItemText(net::kSessionNameEditId, "Tuesday");
        Ok(dlg);
    };
    CCreateNetGameDlg dlg;
    dlg.maxPlayers = 6;
    ASSERT_EQ(dlg.DoModal(), win::IDOK);
    // Radio choices are held as positions within their group, counted from 0: competitive is the
    // second of its pair, hence 1, and sorting boxes Yes is the first of its pair, hence 0.
    EXPECT_EQ(dlg.gameType, 1);
    EXPECT_EQ(dlg.maxPlayers, 7);
    EXPECT_EQ(dlg.sortingBoxesChoice, 0);
    EXPECT_EQ(dlg.cheatsChoice, net::kCheatsNone);
    EXPECT_EQ(dlg.sessionName, "Tuesday");
}

TEST_F(CreateNetGameDlgTest, RunSeedsShowsAndStoresBackOnlyOnOk) {
    // The two rounds make the same edits and differ just in the closing button, so a difference
    // afterwards is due to OK or Cancel alone.
    for (int result : {win::IDOK, win::IDCANCEL}) {
        shell::PreferenceBlock prefs;
        prefs.netMaxPlayers = 5;
        prefs.netGameType = 1;
        prefs.netSortingBoxes = 1;
        // Six zeros seed the No choice, which the script then changes to Yes; kPermitSolve going
        // from 0 to 1 shows whether that was stored.
        std::fill(std::begin(prefs.netPermissions), std::end(prefs.netPermissions), 0u);
        std::string shownMax;
        int shownType = 0, shownSorting = 0, shownCheats = 0;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            shownMax = dlg.GetDlgItemText(net::kMaxPlayersEditId);
            shownType = dlg.GetCheckedRadioButton(net::kCooperativeRadioId, net::kCompetitiveRadioId);
            shownSorting = dlg.GetCheckedRadioButton(net::kSortingBoxesYesId, net::kSortingBoxesNoId);
            shownCheats = dlg.GetCheckedRadioButton(net::kCheatsYesId, net::kCheatsAdvancedId);
            Arrow(dlg, win::SB_LINEUP);
            ClickRadio(dlg, net::kCheatsYesId, net::kCheatsAdvancedId, net::kCheatsYesId);
            dlg.SetDlgItemText(net::kSessionNameEditId, "Saturday");
            Command(dlg, result);
        };
        std::string name = "before";
        EXPECT_EQ(net::RunCreateNetGameDialog(nullptr, name, prefs), result);
        EXPECT_EQ(shownMax, "5");
        EXPECT_EQ(shownType, net::kCompetitiveRadioId);
        EXPECT_EQ(shownSorting, net::kSortingBoxesYesId);
        EXPECT_EQ(shownCheats, net::kCheatsNoId);
        // Cancel leaves both the name and the preferences as they were, though the edits were made
        // on screen: the maximum stays 5 instead of becoming 6.
        EXPECT_EQ(name, result == win::IDOK ? "Saturday" : "before");
        EXPECT_EQ(prefs.netMaxPlayers, result == win::IDOK ? 6u : 5u);
        EXPECT_EQ(prefs.netPermissions[shell::kPermitSolve], result == win::IDOK ? 1u : 0u);
    }
}

} // namespace
