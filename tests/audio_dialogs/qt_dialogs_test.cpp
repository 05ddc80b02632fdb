// The sound dialogs as the player meets them: native widgets built from their templates, and the
// file dialog choosing several MIDI files at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "audio/CSoundsDlg.h"
#include "platform/win/native_ui.h"
#include "tests/support/qt_test_support.h"

// LeakSanitizer looks this hook up by its exact C name, so it needs external linkage and has to
// stay outside the anonymous namespace below.
extern "C" const char* __lsan_default_suppressions() {
    return QT_TEST_LEAK_SUPPRESSIONS;
}

namespace {

using qttest::ControlOf;
using qttest::OpenTopLevel;

// The pointer exists so that its initialiser runs the call during static initialisation, before
// the tests start.
const auto* g_env = qttest::AddQtEnvironment("audio_dialogs_qt_test");

class SoundDialogsQt : public ::testing::Test {
  protected:
    void SetUp() override { frontend = qttest::StartFrontend(640, 480); }
    void TearDown() override { frontend.reset(); }
    std::unique_ptr<qtui::Frontend> frontend;
};

// Runs the sounds dialog with `user` acting on its widgets from inside the modal loop.
using ScriptedSoundsDlg = qttest::Scripted<CSoundsDlg>;

TEST_F(SoundDialogsQt, ClicksOnTheNativeWidgetsReachTheSwitches) {
    shell::PreferenceBlock settings; // "Enable All", every switch on
    ScriptedSoundsDlg dlg(nullptr, settings);
    bool acted = false;
    // Called from inside DoModal, so the locals captured by reference are still alive. A failed
    // ASSERT in here leaves only the lambda.
    dlg.user = [&](win::Dialog& d) {
        auto* lock = qobject_cast<QCheckBox*>(ControlOf(d, 1041));
        auto* finished = qobject_cast<QCheckBox*>(ControlOf(d, 1044));
        auto* other = qobject_cast<QCheckBox*>(ControlOf(d, kSoundsOtherPlayersBoxId));
        auto* selections = qobject_cast<QRadioButton*>(ControlOf(d, kSoundsUseSelectionsId));
        auto* ok = qobject_cast<QPushButton*>(ControlOf(d, win::IDOK));
        // qobject_cast yields null for a missing control as well as for a widget of another type,
        // so one check covers both.
        ASSERT_TRUE(lock && finished && other && selections && ok);
        EXPECT_EQ(lock->text(), "Lock Piece");
        EXPECT_TRUE(lock->isChecked());
        EXPECT_FALSE(lock->isEnabled());
        EXPECT_TRUE(other->isEnabled());
        // This click has to come first: QAbstractButton::click() does nothing on a disabled
        // button, and the piece sounds are disabled while "Enable All" is chosen. It acts
        // synchronously, so the next line already sees the change.
        selections->click();
        EXPECT_TRUE(lock->isEnabled());
        finished->click();
        other->click();
        // Set before the OK click, because that click ends the dialog.
        acted = true;
        ok->click();
    };
    ASSERT_EQ(dlg.DoModal(), win::IDOK);
    EXPECT_TRUE(acted);
    dlg.StoreSwitches(settings);
    EXPECT_EQ(settings.soundEnableMode, shell::kSoundsBySwitch);
    EXPECT_EQ(settings.soundEnable[Index(SoundId::PuzzleFinished)], 0u);
    EXPECT_EQ(settings.soundEnable[Index(SoundId::OtherPlayersSounds)], 0u);
    EXPECT_EQ(settings.soundEnable[Index(SoundId::LockPiece)], 1u);
}

TEST_F(SoundDialogsQt, FileDialogChoosesSeveralFilesInOneGo) {
    QTemporaryDir dir;
    for (const char* name : {"one.mid", "two.mid"}) {
        QFile f(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    win::FileDialogRequest req;
    req.title = "Load MIDI File";
    req.fileName = "*.mid";
    req.filter = "MIDI files (*.mid) | *.mid ||";
    req.initialDir = dir.path().toStdString();
    req.flags =
        win::OFN_EXPLORER | win::OFN_ALLOWMULTISELECT | win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
    // The shape of the answer depends on the count. Two files give their full paths in fileNames
    // and the folder alone in fileName; one file gives the same full path in both.
    for (int files : {2, 1}) {
        // The dialog lists its folder in the background; the user picks once the files show.
        std::function<void()> pick = [&] {
            auto* dlg = OpenTopLevel<QFileDialog>();
            auto* list = dlg ? dlg->findChild<QListView*>("listView") : nullptr;
            // Fewer than two rows means the listing is not complete yet, so the function schedules
            // itself again in 20 ms and returns to the event loop that fills the model.
            if (!list || list->model()->rowCount(list->rootIndex()) < 2) {
                QTimer::singleShot(20, pick);
                return;
            }
            EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFiles);
            auto* edit = dlg->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            // Several names are typed as quoted strings with a space between them; a single name
            // needs no quotes.
            edit->setText(files == 2 ? "\"one.mid\" \"two.mid\"" : "two.mid");
            // accept() is public in QDialog but protected in QFileDialog. The cast makes the call
            // compile, and virtual dispatch still runs the file dialog's own version.
            static_cast<QDialog*>(dlg)->accept();
        };
        // Posted before the call below blocks, so it runs from the dialog's modal loop.
        win::PostTask(pick);
        // The request carries both input and result, so the second round must drop the paths of
        // the first and put the pattern back where the folder was left.
        req.fileNames.clear();
        req.fileName = "*.mid";
        ASSERT_EQ(win::GetNativeUi().FileDialog(nullptr, req), win::IDOK);
        const std::string folder = QDir(dir.path()).absolutePath().toStdString();
        if (files == 2) {
            EXPECT_EQ(req.fileNames, (std::vector<std::string>{folder + "/one.mid", folder + "/two.mid"}));
            EXPECT_EQ(req.fileName, folder);
        } else {
            EXPECT_EQ(req.fileNames, std::vector<std::string>{folder + "/two.mid"});
            EXPECT_EQ(req.fileName, folder + "/two.mid");
        }
    }
}

} // namespace
