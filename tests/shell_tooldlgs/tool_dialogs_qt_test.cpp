// The find dialogs as native widgets under Qt's offscreen platform: a real slider drives the range
// text, and without sorting boxes the box choice cannot be changed.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <functional>
#include <memory>

#include "platform/qt/frontend.h"
#include "platform/qt/qt_native_ui.h"
#include "platform/win/window_system.h"
#include "shell/CFindDlg.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\n";
}

namespace {

int g_argc = 1;
char g_arg0[] = "test_shell_tooldlgs_qt";
char* g_argv[] = {g_arg0, nullptr};

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(g_argc, g_argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QWidget* ControlOf(win::Dialog& d, int id) {
    auto* backend = dynamic_cast<qtui::QtDialogBackend*>(d.Backend());
    return backend ? backend->Widget()->Control(id) : nullptr;
}

// Runs `step` on the GUI thread until it returns true (at most `tries` times).
void RepeatUntil(std::function<bool()> step, int tries = 200) {
    win::PostTask([step, tries] {
        if (!step() && tries > 1) RepeatUntil(step, tries - 1);
    });
}

TEST(ToolDialogsQt, NearbySliderDrivesTheRangeTextAndTheBoxChoiceIsLockedWithoutBoxes) {
    qtui::FrontendOptions o;
    o.fullScreen = false;
    o.width = 800;
    o.height = 600;
    auto frontend = qtui::Frontend::Start(g_argc, g_argv, o);
    shell::gPuzzleState.netOptions.sortingBoxes = 0;
    shell::gHitCode = shell::MakeSortingBoxHit(0, 2);

    CFindNearbyDlg dialog;
    bool checked = false;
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
            EXPECT_EQ(radio->isChecked(), id == kBoxChoiceFirstId + 1) << id;
        }
        slider->triggerAction(QAbstractSlider::SliderToMaximum);
        RepeatUntil([&, edit] {
            if (edit->text() != "5") return false;
            checked = true;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(dynamic_cast<qtui::QtDialogBackend*>(dialog.Backend())->Widget(),
                                        &enter);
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
