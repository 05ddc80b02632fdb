// What the tests that drive the toolkit's front end under Qt's offscreen platform share: one
// QApplication for the program, a small windowed front end, the native widgets behind a dialog,
// and ways to act from inside a modal loop.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "platform/qt/frontend.h"
#include "platform/qt/qt_native_ui.h"
#include "platform/win/dialog.h"
#include "platform/win/window_system.h"

// Qt's own libraries keep caches for the life of the process; a test program hands this (with
// anything more it needs) to the leak checker from its __lsan_default_suppressions.
#define QT_TEST_LEAK_SUPPRESSIONS                                                                            \
    "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\n"

namespace qttest {

// The command line QApplication and the front end are given; both keep references to it.
struct ProgramArguments {
    int argc = 1;
    std::string arg0;
    char* argv[2] = {nullptr, nullptr};
};
inline ProgramArguments& Arguments() {
    static ProgramArguments arguments;
    return arguments;
}

// One QApplication on the offscreen platform for the whole program.
class QtEnvironment : public ::testing::Environment {
  public:
    explicit QtEnvironment(const char* programName) {
        ProgramArguments& a = Arguments();
        a.arg0 = programName;
        a.argv[0] = a.arg0.data();
    }
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(Arguments().argc, Arguments().argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};

// Registers the environment; call once per program, at namespace scope.
inline ::testing::Environment* AddQtEnvironment(const char* programName) {
    return ::testing::AddGlobalTestEnvironment(new QtEnvironment(programName));
}

// The front end in a window of the given size (not full screen).
inline std::unique_ptr<qtui::Frontend> StartFrontend(int width, int height) {
    qtui::FrontendOptions o;
    o.fullScreen = false;
    o.width = width;
    o.height = height;
    return qtui::Frontend::Start(Arguments().argc, Arguments().argv, o);
}

// The native widget of a dialog, or null when the dialog is not on the Qt backend.
inline qtui::TemplateDialog* WidgetOf(win::Dialog& d) {
    auto* backend = dynamic_cast<qtui::QtDialogBackend*>(d.Backend());
    return backend ? backend->Widget() : nullptr;
}

// The native widget of a dialog's control, or null.
inline QWidget* ControlOf(win::Dialog& d, int id) {
    qtui::TemplateDialog* widget = WidgetOf(d);
    return widget ? widget->Control(id) : nullptr;
}

// A key press (no modifiers) sent straight to `target`.
inline void Press(QWidget* target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
}

// The visible top-level widget of type T, or null.
template <class T> T* OpenTopLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Runs `step` on the GUI thread until it returns true (at most `tries` times).
inline void RepeatUntil(std::function<bool()> step, int tries = 200) {
    win::PostTask([step, tries] {
        if (!step() && tries > 1) RepeatUntil(step, tries - 1);
    });
}

// Runs a dialog with `user` acting on its widgets from inside the modal loop.
template <class Base> class Scripted : public Base {
  public:
    using Base::Base;
    std::function<void(win::Dialog&)> user;
    win::BOOL OnInitDialog() override {
        win::BOOL r = Base::OnInitDialog();
        win::PostTask([this] { user(*this); });
        return r;
    }
};

} // namespace qttest
