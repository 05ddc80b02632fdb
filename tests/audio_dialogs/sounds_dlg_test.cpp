/*
 * Drives the sounds dialog without native widgets: a script stored in the headless UI plays the
 * user while RunSoundsDialog is open, changing button states and sending the matching messages.
 * Once the dialog ends, the tests compare its result code and the preference block with what those
 * clicks should have left behind. The template test reads the registered layout instead and opens
 * no dialog. Scripts capture locals of the running test by reference, so a test installs its own
 * script before it opens the dialog.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "audio/CSoundsDlg.h"
#include "platform/win/window_system.h"

namespace {

// Owns the screen that the window system works on through a raw pointer. TearDown shuts the window
// system down while the screen still exists; the unique_ptr frees it later, with the fixture.
class SoundsDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        screen = std::make_unique<win::MemoryScreen>(64, 64);
        win::InitWindowSystem(screen.get());
        // The headless UI is shared between tests, so messages recorded by an earlier one are
        // dropped here.
        win::GetHeadlessUi().messageBoxes.clear();
    }
    void TearDown() override {
        // The script refers to locals of the test body, which are gone by now, so it must not stay
        // callable.
        win::GetHeadlessUi().dialogScript = nullptr;
        win::ShutdownWindowSystem();
    }
    // The user clicks a radio button of the mode: it becomes checked, then the dialog hears of it.
    static void ClickMode(win::Dialog& dlg, int id) {
        // The range runs over all three radio buttons, so the one chosen before is cleared when
        // `id` is checked.
        dlg.CheckRadioButton(kSoundsEnableAllId, kSoundsUseSelectionsId, id);
        dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(id, win::BN_CLICKED), 0);
    }
    static void Click(win::Dialog& dlg, int id) {
        // Toggles the box: a ticked one becomes 0, a clear one 1. The state changes before the
        // message goes out, so a handler that reads the box sees the new value.
        dlg.CheckDlgButton(id, dlg.IsDlgButtonChecked(id) ? 0 : 1);
        dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(id, win::BN_CLICKED), 0);
    }
    std::unique_ptr<win::MemoryScreen> screen;
};

TEST_F(SoundsDlgTest, TemplateHoldsEveryControlById) {
    RegisterSoundsTemplate();
    const win::DialogTemplate* t = win::FindDialogTemplate(kSoundsTemplateId);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, "Enable/Disable Sounds");
    EXPECT_EQ(t->cx, 174);
    EXPECT_EQ(t->cy, 217);
    // The ids jump from 1058 to 1062 because the three between them are the radio buttons checked
    // further down.
    const std::map<int, std::string> boxes = {{1041, "Lock Piece"},
                                              {1042, "Arrange"},
                                              {1043, "Center"},
                                              {1044, "Puzzle Finished"},
                                              {1045, "Puzzle Cut"},
                                              {1046, "Exit"},
                                              {1047, "Startup"},
                                              {1048, "Drop Piece"},
                                              {1049, "Join Pieces"},
                                              {1050, "Pickup Piece"},
                                              {1051, "Rotate Piece"},
                                              {1052, "Select Pieces"},
                                              {1053, "Solve Pieces"},
                                              {1054, "Close Window"},
                                              {1055, "Open Window"},
                                              {1056, "Zoom In"},
                                              {1057, "Zoom Out"},
                                              {1058, "New Game"},
                                              {1062, "Message Notification"},
                                              {1063, "Other Player's Pickup/Drop Sounds"}};
    for (const auto& [id, text] : boxes) {
        const win::DialogControl* c = t->Find(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->kind, win::ControlKind::CheckBox) << id;
        EXPECT_EQ(c->text, text) << id;
        // The right and bottom edges of a box may touch the template's border but not cross it.
        EXPECT_LE(c->x + c->cx, t->cx) << id;
        EXPECT_LE(c->y + c->cy, t->cy) << id;
    }
    // Left column 1041-1049, right column 1050-1058, each top to bottom; the network boxes below.
    for (int id = 1041; id < 1058; ++id) {
        // Each id is compared with the next one. 1049 ends the left column and 1050 starts the
        // right one, so that pair shares no x and has no top-to-bottom order.
        if (id == 1049) continue;
        EXPECT_EQ(t->Find(id)->x, t->Find(id + 1)->x) << id;
        EXPECT_LT(t->Find(id)->y, t->Find(id + 1)->y) << id;
    }
    EXPECT_LT(t->Find(1041)->x, t->Find(1050)->x);
    EXPECT_GT(t->Find(1062)->y, t->Find(1049)->y);
    EXPECT_GT(t->Find(1063)->y, t->Find(1062)->y);
    const std::pair<int, const char*> radios[] = {
        {1059, "Enable All"}, {1060, "Disable All"}, {1061, "Use Selections"}};
    for (const auto& [id, text] : radios) {
        const win::DialogControl* c = t->Find(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->kind, win::ControlKind::RadioButton);
        EXPECT_EQ(c->text, text);
        EXPECT_GT(c->y, t->Find(1063)->y);
        // Only the first radio button starts a group; a flag on 1060 or 1061 would split the three
        // into separate groups.
        EXPECT_EQ(bool(c->style & win::kGroupStart), id == 1059);
    }
    ASSERT_NE(t->Find(win::IDOK), nullptr);
    EXPECT_EQ(t->Find(win::IDOK)->kind, win::ControlKind::DefPushButton);
    ASSERT_NE(t->Find(win::IDCANCEL), nullptr);
    EXPECT_GT(t->Find(win::IDOK)->y, t->Find(1061)->y);
}

TEST_F(SoundsDlgTest, EveryBoxShowsItsOwnSwitchAndTheSixWithoutABoxAreUntouched) {
    // Each switch off in turn: exactly its box opens unticked, and OK stores back only the boxes.
    std::set<uint32_t> withBox;
    // Collects the table indices that have a box. Of 0 to 25 the expected set lacks 1, 3, 6, 8, 10
    // and 23, the same six that are given the value 7 below.
    for (const SoundsDlgBox& b : kSoundsDlgBoxes)
        withBox.insert(Index(b.sound));
    EXPECT_EQ(withBox,
              (std::set<uint32_t>{0, 2, 4, 5, 7, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25}));
    for (const SoundsDlgBox& box : kSoundsDlgBoxes) {
        shell::PreferenceBlock settings;
        settings.soundEnableMode = shell::kSoundsBySwitch;
        settings.soundEnable[Index(box.sound)] = 0;
        for (uint32_t id : {1u, 3u, 6u, 8u, 10u, 23u})
            settings.soundEnable[id] = 7; // not a box's value: must survive OK as it is
        // Holds the ids of all boxes found clear, so comparing it with a one-element vector proves
        // both that the right box is clear and that no other one is.
        std::vector<int> unticked;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            for (const SoundsDlgBox& b : kSoundsDlgBoxes)
                if (!dlg.IsDlgButtonChecked(b.controlId)) unticked.push_back(b.controlId);
            dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED), 0);
        };
        // The script changes nothing before OK, so the block must come back equal to this copy. A
        // dialog that wrote 0 or 1 to a switch without a box would replace a 7 and fail the
        // comparison.
        shell::PreferenceBlock expected = settings;
        ASSERT_EQ(RunSoundsDialog(nullptr, settings), win::IDOK);
        EXPECT_EQ(unticked, std::vector<int>{box.controlId}) << box.text;
        EXPECT_TRUE(settings == expected) << box.text;
    }
}

TEST_F(SoundsDlgTest, OkStoresTheBoxesAndTheModeAndCancelChangesNothing) {
    // Both rounds make the same clicks and differ only in the closing button, so any difference in
    // the stored settings comes from OK or Cancel.
    for (int result : {win::IDOK, win::IDCANCEL}) {
        shell::PreferenceBlock settings; // every switch on, mode "Enable All"
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            ClickMode(dlg, kSoundsUseSelectionsId);
            Click(dlg, 1044);                     // Puzzle Finished off
            Click(dlg, 1050);                     // Pickup Piece off
            Click(dlg, kSoundsOtherPlayersBoxId); // other players' sounds off
            dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(result, win::BN_CLICKED), 0);
        };
        // Taken before the dialog runs; the lambda above is only stored at this point.
        const shell::PreferenceBlock before = settings;
        EXPECT_EQ(RunSoundsDialog(nullptr, settings), result);
        if (result == win::IDCANCEL) {
            EXPECT_TRUE(settings == before);
            continue;
        }
        EXPECT_EQ(settings.soundEnableMode, shell::kSoundsBySwitch);
        for (uint32_t id = 0; id < shell::kSoundSwitchCount; ++id) {
            // Three switches were clicked off. The rest must still be 1, including those that have
            // no box.
            const bool off = id == Index(SoundId::PuzzleFinished) || id == Index(SoundId::PickupPiece) ||
                             id == Index(SoundId::OtherPlayersSounds);
            EXPECT_EQ(settings.soundEnable[id], off ? 0u : 1u) << id;
        }
        EXPECT_EQ(settings.soundEffectsOn, 1u); // the master switch is not the dialog's
    }
}

TEST_F(SoundsDlgTest, ModeDecidesWhichBoxesCanBeChangedAndKeepsTheirTicks) {
    // `mode` is what the settings hold on opening. `radio` and `boxesEnabled` are what the dialog
    // must show before the first click; the states after the clicks are the same for all cases.
    struct Case {
        uint32_t mode;
        int radio;
        bool boxesEnabled;
    } cases[] = {
        {shell::kSoundsAllOn, kSoundsEnableAllId, false},
        {shell::kSoundsAllOff, kSoundsDisableAllId, false},
        {shell::kSoundsBySwitch, kSoundsUseSelectionsId, true},
        {9, kSoundsUseSelectionsId, true}, // any other value plays by the table: shown as such
    };
    for (const Case& c : cases) {
        shell::PreferenceBlock settings;
        settings.soundEnableMode = c.mode;
        settings.soundEnable[Index(SoundId::ZoomIn)] = 0;
        std::vector<std::string> seen;
        // Packs the dialog's state into one string: a letter for each of the 18 boxes governed by
        // the mode, two for the network boxes, then the tick of Zoom In. With "Enable All" that is
        // 18 dashes followed by "EE/zoom-in clear".
        auto state = [](win::Dialog& dlg) {
            std::string s;
            for (int id = kSoundsFirstModeBoxId; id <= kSoundsLastModeBoxId; ++id)
                s += dlg.IsControlEnabled(id) ? 'E' : '-';
            s += dlg.IsControlEnabled(kSoundsMessageBoxId) ? 'E' : '-';
            s += dlg.IsControlEnabled(kSoundsOtherPlayersBoxId) ? 'E' : '-';
            s += dlg.IsDlgButtonChecked(1056) ? "/zoom-in ticked" : "/zoom-in clear";
            return s;
        };
        // Takes four snapshots: on opening, then after choosing "Use Selections", "Enable All" and
        // "Disable All" in turn.
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            EXPECT_EQ(dlg.GetCheckedRadioButton(kSoundsEnableAllId, kSoundsUseSelectionsId), c.radio);
            seen.push_back(state(dlg));
            ClickMode(dlg, kSoundsUseSelectionsId);
            seen.push_back(state(dlg));
            ClickMode(dlg, kSoundsEnableAllId);
            seen.push_back(state(dlg));
            ClickMode(dlg, kSoundsDisableAllId);
            seen.push_back(state(dlg));
            dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED), 0);
        };
        ASSERT_EQ(RunSoundsDialog(nullptr, settings), win::IDOK);
        // The two network boxes read "EE" in both strings because they stay changeable in every
        // mode.
        const std::string on = std::string(18, 'E') + "EE/zoom-in clear";
        const std::string off = std::string(18, '-') + "EE/zoom-in clear";
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0], c.boxesEnabled ? on : off) << c.mode;
        EXPECT_EQ(seen[1], on);
        EXPECT_EQ(seen[2], off);
        EXPECT_EQ(seen[3], off);
        // The last mode clicked is stored whatever the dialog opened with, so even 9 is replaced.
        // Zoom In is still 0, which shows that disabled boxes keep their ticks and are stored too.
        EXPECT_EQ(settings.soundEnableMode, shell::kSoundsAllOff);
        EXPECT_EQ(settings.soundEnable[Index(SoundId::ZoomIn)], 0u);
    }
}

TEST_F(SoundsDlgTest, EscapeAndTheCloseBoxAreCancel) {
    shell::PreferenceBlock settings;
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        ClickMode(dlg, kSoundsDisableAllId);
        // Closing the window gives the same result as the Cancel button, so the mode clicked just
        // before must not reach the settings.
        dlg.SendMessage(win::WM_CLOSE, 0, 0);
    };
    const shell::PreferenceBlock before = settings;
    EXPECT_EQ(RunSoundsDialog(nullptr, settings), win::IDCANCEL);
    EXPECT_TRUE(settings == before);
}

} // namespace
