// The library dialogs driven headless: the create dialog's checks and limits, the password
// dialog's exact comparison, and the removal with its password, confirmation and registry change.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../pictures_lookup/lookup_fixtures.h"
#include "pictures/ImageLibraries.h"
#include "pictures/dialogs/LibraryDialogs.h"
#include "platform/win/dialog.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "tests/support/headless_dialog_support.h"

namespace {

// Plays a user against the library dialogs without a screen. A test gives Script a function that
// fills in controls and presses buttons, then calls DoModal, which runs it and returns the closing
// button's id. Message boxes raised on the way collect in the shared headless UI, and the
// registered libraries are read back afterwards, so each test compares what the user was told with
// what really changed. The removal tests add three registered libraries and one script that
// answers both the removal dialog and the password dialog opened from it.
class LibraryDialogs : public headlesstest::HeadlessDialogTest {
  protected:
    // Returned by reference so that a test running several dialogs can clear the list between
    // them.
    static std::vector<win::HeadlessUi::MessageBoxCall>& Boxes() { return win::GetHeadlessUi().messageBoxes; }
    static std::vector<std::string> Registered() { return RegisteredImageLibraries(); }

    lookuptest::ScratchFolder scratch_;
};

TEST_F(LibraryDialogs, CreateRefusesAnEmptyNameAndKeepsTheLengthLimits) {
    CCreateLibraryDlg dialog;
    EXPECT_EQ(dialog.name, "");
    EXPECT_EQ(dialog.password, "");
    // Counted after each press, so the check after DoModal proves that the script ran to its end
    // and that the first press left the dialog open.
    int presses = 0;
    Script([&](win::Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Create New Library");
        Press(d, win::IDOK); // empty name: the message, and the dialog stays
        ++presses;
        // Two characters over the 128 that the name is expected to keep, so the cut shows in the
        // result.
        d.SetDlgItemText(kLibraryNameEditId, std::string(130, 'n'));
        // 31 characters, the last two of them two bytes each.
        d.SetDlgItemText(kLibraryPasswordEditId, std::string(29, 'p') + "\xc3\xa9\xc3\xa9");
        Press(d, win::IDOK);
        ++presses;
    });
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_EQ(presses, 2);
    // An assertion rather than an expectation, because the next lines index the first box.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Please Enter a name for this library");
    EXPECT_EQ(Boxes()[0].caption, "Varnacle Vesk");
    EXPECT_EQ(dialog.name, std::string(128, 'n'));
    // 30 characters would be 31 bytes: the field's 30 bytes hold one fewer, never half a character.
    EXPECT_EQ(dialog.password, std::string(29, 'p'));

    // The name is filled in here, so nothing but the Cancel button decides the result.
    CCreateLibraryDlg cancelled;
    Script([&](win::Dialog& d) {
        d.SetDlgItemText(kLibraryNameEditId, "x");
        Press(d, win::IDCANCEL);
    });
    EXPECT_EQ(cancelled.DoModal(), win::IDCANCEL);
}

TEST_F(LibraryDialogs, TheDialogTemplatesHoldTheirIdsAndTexts) {
    // The templates are looked up directly, with no dialog constructed first, so the test
    // registers them itself.
    RegisterLibraryDialogTemplates();
    const win::DialogTemplate* select = win::FindDialogTemplate(kSelectImageTemplateId);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->caption, "Select an image to use");
    EXPECT_EQ(select->cx, 306);
    EXPECT_EQ(select->cy, 224);
    // The ampersand in "&Remove Image" marks the access key in Windows control texts and is part
    // of the stored string.
    const std::pair<int, const char*> texts[] = {
        {win::IDOK, "OK"},         {win::IDCANCEL, "Cancel"},
        {1134, "Create Library"},  {1135, "Add Image"},
        {1136, "&Remove Image"},   {1137, "Load Image"},
        {1160, "Select Library:"}, {1139, "Load Library"},
        {1140, "Remove Library"},  {1154, "This library contains no images"}};
    // The id is streamed into each check so that a failure names its control; a control that is
    // not found ends the test before its text is read.
    for (const auto& [id, text] : texts) {
        ASSERT_NE(select->Find(id), nullptr) << id;
        EXPECT_EQ(select->Find(id)->text, text) << id;
    }
    // Control ids are unique only within one template: 1150 is a combo box here and a password
    // edit in template 331.
    EXPECT_EQ(select->Find(1150)->kind, win::ControlKind::ComboBox);
    EXPECT_EQ(select->Find(1155)->kind, win::ControlKind::Static);
    EXPECT_EQ(select->Find(1157)->kind, win::ControlKind::ScrollBar);
    // The password edits are masked.
    EXPECT_EQ(win::FindDialogTemplate(331)->Find(1150)->style & kPasswordEditStyle, kPasswordEditStyle);
    // Masking before comparing demands all bits of the password style while letting the edit carry
    // other style bits as well.
    EXPECT_EQ(win::FindDialogTemplate(336)->Find(1153)->style & kPasswordEditStyle, kPasswordEditStyle);
    EXPECT_EQ(win::FindDialogTemplate(335)->caption, "Remove Library");
    EXPECT_EQ(win::FindDialogTemplate(336)->caption, "Dialog");
}

// The wrong attempts differ from "Tiger7" in case, by a missing last character, by an extra one
// and by being empty. Each must raise one message and leave the dialog open for the next, so four
// boxes are expected and the right password adds none.
TEST_F(LibraryDialogs, PasswordMustMatchExactlyAndTheCaptionReplacesTheTemplateTitle) {
    CLibraryPasswordDlg dialog;
    dialog.caption = "Enter Library Password";
    dialog.prompt = "Please enter the password for this library";
    dialog.expectedPassword = "Tiger7";
    std::vector<std::string> tried;
    Script([&](win::Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Enter Library Password");
        // The caption must reach the backend's title too, not just the dialog's own text. The cast
        // is unchecked and relies on the headless run using the in-memory backend.
        EXPECT_EQ(static_cast<win::MemoryDialogBackend*>(d.Backend())->title, "Enter Library Password");
        EXPECT_EQ(d.GetDlgItemText(kPasswordPromptId), "Please enter the password for this library");
        for (const char* attempt : {"tiger7", "Tiger", "Tiger77", ""}) {
            d.SetDlgItemText(kPasswordEntryId, attempt);
            Press(d, win::IDOK);
            tried.push_back(attempt);
        }
        d.SetDlgItemText(kPasswordEntryId, "Tiger7");
        Press(d, win::IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    ASSERT_EQ(Boxes().size(), tried.size());
    for (const auto& box : Boxes()) {
        EXPECT_EQ(box.text, "The password you entered was incorrect.  Please try again.");
        EXPECT_EQ(box.caption, "Varnacle Vesk");
    }
    CLibraryPasswordDlg cancelled;
    cancelled.expectedPassword = "x";
    Script([&](win::Dialog& d) { Press(d, win::IDCANCEL); });
    EXPECT_EQ(cancelled.DoModal(), win::IDCANCEL);
}

// Covers the three situations a removal can meet: a library that asks for its password, one that
// does not, and one that is registered although its file does not exist.
class RemoveLibrary : public LibraryDialogs {
  protected:
    void SetUp() override {
        LibraryDialogs::SetUp();
        guarded_ = scratch_.Path("libs/guarded.lib");
        open_ = scratch_.Path("libs/open.lib");
        // This path is registered below but no file is written to it.
        gone_ = scratch_.Path("libs/gone.lib");
        lookuptest::WriteFile(guarded_, lookuptest::LibraryBytes(100, "Tiger7", 0, {}));
        lookuptest::WriteFile(open_, lookuptest::LibraryBytes(100, "", 0, {}));
        // The tests compare the registered paths as an ordered list, so the order here is the
        // order they expect.
        for (const std::string& p : {guarded_, open_, gone_})
            lookuptest::RegisterLibrary(p);
        // Positions in this list are the `pick` values: 0 is Guarded, 1 is Open and 2 is Gone.
        list_ = {{"Guarded", guarded_}, {"Open", open_}, {"Gone", gone_}};
    }
    // Runs the dialog choosing item `pick`; the password dialog, when it opens, gets `password`
    // (null: cancelled); the confirmation answers `confirm`.
    int Run(int pick, const char* password, int confirm) {
        CRemoveLibraryDlg dialog;
        dialog.sourceList = &list_;
        // One script serves both dialogs and tells them apart by template id. For a guarded
        // library it is entered a second time, for the password dialog, while the outer call is
        // still inside its press of OK.
        Script([&](win::Dialog& d) {
            if (d.TemplateId() == kLibraryPasswordTemplateId) {
                ++passwordAsked_;
                EXPECT_EQ(d.GetWindowText(), "Enter Library Password");
                if (!password) return Press(d, win::IDCANCEL);
                d.SetDlgItemText(kPasswordEntryId, password);
                return Press(d, win::IDOK);
            }
            EXPECT_EQ(d.GetCount(kRemoveLibraryComboId), 3);
            EXPECT_EQ(d.GetLBText(kRemoveLibraryComboId, 0), "Guarded");
            EXPECT_EQ(d.GetLBText(kRemoveLibraryComboId, 2), "Gone");
            EXPECT_EQ(d.GetCurSel(kRemoveLibraryComboId), 0);
            d.SetCurSel(kRemoveLibraryComboId, pick);
            Press(d, win::IDOK);
        });
        // Only the yes/no question gets `confirm`; a plain notice is answered with OK. The value
        // is captured by copy because the function stays in the shared UI after Run returns.
        win::GetHeadlessUi().messageBoxScript = [confirm](const win::HeadlessUi::MessageBoxCall& call) {
            return call.type == win::MB_YESNO ? confirm : win::IDOK;
        };
        return int(dialog.DoModal());
    }
    std::string guarded_, open_, gone_;
    std::vector<LibraryListItem> list_;
    int passwordAsked_ = 0;
};

TEST_F(RemoveLibrary, TheRightPasswordAndYesRemoveOnlyTheRegistryValue) {
    EXPECT_EQ(Run(0, "Tiger7", win::IDYES), win::IDOK);
    EXPECT_EQ(passwordAsked_, 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Are you sure you want to delete this library?");
    EXPECT_EQ(Boxes()[0].caption, "Are you sure?");
    EXPECT_EQ(Registered(), (std::vector<std::string>{open_, gone_}));
    EXPECT_TRUE(std::filesystem::exists(guarded_)); // the file itself stays
}

// Cancelling the password dialog does not cancel the removal dialog, which still ends with OK. The
// confirmation would be answered with Yes, so if it were asked the registry check would show the
// loss.
TEST_F(RemoveLibrary, ACancelledPasswordShowsWhereTheFileIsAndRemovesNothing) {
    EXPECT_EQ(Run(0, nullptr, win::IDYES), win::IDOK);
    ASSERT_EQ(Boxes().size(), 1u); // no confirmation asked
    EXPECT_EQ(Boxes()[0].text,
              "If you have forgotten the password to this library and still wish to delete it, you "
              "may do so by using Windows Explorer to delete the following file:\n" +
                  guarded_);
    EXPECT_EQ(Registered(), (std::vector<std::string>{guarded_, open_, gone_}));
}

TEST_F(RemoveLibrary, NoPasswordIsAskedForAnOpenOrMissingLibraryAndNoKeepsIt) {
    // The cases build on one another, so their order matters: No keeps all three, then Gone is
    // removed, then Open, which leaves Guarded alone.
    struct Case {
        int pick;
        int confirm;
        std::vector<std::string> left;
    } cases[] = {
        {1, win::IDNO, {guarded_, open_, gone_}},
        {2, win::IDYES, {guarded_, open_}}, // its file no longer exists: only the value goes
        {1, win::IDYES, {guarded_}},
    };
    for (const Case& c : cases) {
        // Boxes pile up over the runs within a test, and the checks below count those of one run.
        Boxes().clear();
        EXPECT_EQ(Run(c.pick, "unused", c.confirm), win::IDOK);
        EXPECT_EQ(passwordAsked_, 0);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].caption, "Are you sure?");
        EXPECT_EQ(Registered(), c.left) << c.pick;
    }
}

// The source list is left unset, so the combo box is empty and has no selection. The three
// libraries registered by the fixture must still be there afterwards.
TEST_F(RemoveLibrary, WithoutAListOrASelectionTheDialogJustCloses) {
    CRemoveLibraryDlg dialog;
    Script([&](win::Dialog& d) {
        EXPECT_EQ(d.GetCount(kRemoveLibraryComboId), 0);
        EXPECT_EQ(d.GetCurSel(kRemoveLibraryComboId), -1);
        Press(d, win::IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Registered().size(), 3u);
}

} // namespace
