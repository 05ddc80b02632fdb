// The find dialogs as native widgets under Qt's offscreen platform: a real slider drives the range
// text, and without sorting boxes the box choice cannot be changed.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <functional>
#include <memory>

#include "shell/CFindDlg.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"
#include "tests/support/qt_test_support.h"

// Runs the nearby-pieces dialog on real Qt widgets: a task posted before DoModal inspects the
// controls, drags the slider to its end, waits for the text to follow and presses Return, after
// which the dialog's fields are checked. The leak sanitizer finds this hook by its name, so it
// needs C linkage.
extern "C" const char* __lsan_default_suppressions() {
    return QT_TEST_LEAK_SUPPRESSIONS;
}

namespace {

using qttest::ControlOf;
using qttest::RepeatUntil;

const auto* g_env = qttest::AddQtEnvironment("test_shell_tooldlgs_qt");

TEST(ToolDialogsQt, NearbySliderDrivesTheRangeTextAndTheBoxChoiceIsLockedWithoutBoxes) {
    auto frontend = qttest::StartFrontend(800, 600);
    shell::gPuzzleState.netOptions.sortingBoxes = 0;
    shell::gHitCode = shell::MakeSortingBoxHit(0, 2);

    CFindNearbyDlg dialog;
    bool checked = false;
    // Posted before DoModal because that call does not return until the dialog closes; the task
    // runs inside the modal loop, when the widgets exist.
    win::PostTask([&] {
        auto* slider = qobject_cast<QSlider*>(ControlOf(dialog, kNearbySliderId));
        auto* edit = qobject_cast<QLineEdit*>(ControlOf(dialog, kNearbyRangeEditId));
        ASSERT_TRUE(slider && edit);
        EXPECT_EQ(slider->minimum(), 1);
        EXPECT_EQ(slider->maximum(), 5);
        EXPECT_EQ(edit->text(), "1");
        EXPECT_TRUE(edit->isReadOnly());
        for (int id = kBoxChoiceFirstId; id <= kBoxChoiceLastId; ++id) {
            auto* radio = qobject_cast<QRadioButton*>(ControlOf(dialog, id));
            ASSERT_NE(radio, nullptr);
            EXPECT_FALSE(radio->isEnabled()) << id;
            // The hit names box 0, which gives choice 1, so the second radio is the checked one
            // even while locked.
            EXPECT_EQ(radio->isChecked(), id == kBoxChoiceFirstId + 1) << id;
        }
        slider->triggerAction(QAbstractSlider::SliderToMaximum);
        // The poll may outlive the posted task, so the task's local edit is captured by value;
        // dialog and checked belong to the test body.
        RepeatUntil([&, edit] {
            if (edit->text() != "5") return false;
            checked = true;
            qttest::Press(qttest::WidgetOf(dialog), Qt::Key_Return);
            return true;
        });
    });
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_TRUE(checked);
    EXPECT_EQ(dialog.range, 5);
    EXPECT_EQ(dialog.rangeText, "5");
    EXPECT_EQ(dialog.boxChoice, 1);
    frontend.reset();
}

} // namespace
