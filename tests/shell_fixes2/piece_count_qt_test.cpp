// The piece-count dialog as native widgets under Qt's offscreen platform: its slider pages by three.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QLabel>
#include <QSlider>

#include <memory>

#include "shell/ShellDialogs.h"
#include "shell/state/PreferenceBlock.h"
#include "tests/support/qt_test_support.h"

extern "C" const char* __lsan_default_suppressions() {
    return QT_TEST_LEAK_SUPPRESSIONS;
}

namespace {

using qttest::ControlOf;
using qttest::RepeatUntil;

const auto* g_env = qttest::AddQtEnvironment("test_shell_fixes2_qt");

TEST(PieceCountQt, TheSliderPagesByThree) {
    auto frontend = qttest::StartFrontend(800, 600);
    shell::gPreferenceBlock.pieceCount = -3; // 11 x 9
    CPieceCountDlg dialog;
    dialog.pictureWidth = 640;
    dialog.pictureHeight = 480;
    dialog.aspect = 640.0 / 480.0;
    int pageStep = 0;
    bool paged = false;
    int tries = 0;
    // Queued before DoModal so that it runs inside the modal loop, when the controls exist. The
    // locals captured by reference outlive it because DoModal returns before the test ends.
    win::PostTask([&] {
        auto* slider = qobject_cast<QSlider*>(ControlOf(dialog, kPieceSliderId));
        ASSERT_NE(slider, nullptr);
        pageStep = slider->pageStep();
        // The slider stands at the column count, so one page of 3 takes it from 11 to 14, and 14 x
        // 11 makes the 154 pieces awaited below.
        EXPECT_EQ(slider->value(), 11);
        slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // Waits for 14 x 11 a while, then closes the dialog either way.
        RepeatUntil([&] {
            paged = dialog.GetDlgItemText(kPieceLabelId) == "154 Pieces";
            // False asks for another round. At the hundredth try Return is pressed regardless, so
            // a label that never changes fails the paged check instead of leaving DoModal waiting.
            if (!paged && ++tries < 100) return false;
            qttest::Press(qttest::WidgetOf(dialog), Qt::Key_Return);
            return true;
        });
    });
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_EQ(pageStep, 3);
    EXPECT_TRUE(paged);
    EXPECT_EQ(dialog.columns, 14);
    EXPECT_EQ(dialog.rows, 11);
    frontend.reset();
}

} // namespace
