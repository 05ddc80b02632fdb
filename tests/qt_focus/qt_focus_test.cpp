// The front end on an X server without a window manager: closing one of our dialogs leaves the game
// active, a real loss of activation still reaches the game, and a minimised game that is still on the
// screen comes back when clicked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <vector>

#if QT_FOCUS_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "platform/win/native_ui.h"
#include "tests/support/qt_test_support.h"

extern "C" const char* __lsan_default_suppressions() {
    return QT_TEST_LEAK_SUPPRESSIONS "leak:libxcb.so\nleak:libX11.so\nleak:libQt6XcbQpa.so\n";
}

using namespace win;

namespace {

// The toolkit on the X server the test runs on (xvfb-run gives one with no window manager).
class XcbEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        qttest::ProgramArguments& a = qttest::Arguments();
        a.arg0 = "test_qt_focus";
        a.argv[0] = a.arg0.data();
        qputenv("QT_QPA_PLATFORM", "xcb");
        app_ = std::make_unique<QApplication>(a.argc, a.argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new XcbEnvironment);

// The game's frame: it records what it is told about the activation.
struct Frame : Window {
    std::vector<WPARAM> activations;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ACTIVATEAPP) activations.push_back(wParam);
        return Window::WindowProc(message, wParam, lParam);
    }
};

// Serves both the toolkit and the layer for `ms` milliseconds, or until `done` holds.
bool Serve(int ms, const std::function<bool()>& done = {}) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        PumpMessages();
        if (done && done()) return true;
    }
    return !done;
}

// Runs `step` every few milliseconds, from inside whatever modal loop is running, until it returns true.
void EveryFewMs(std::function<bool()> step) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (step()) timer->deleteLater(), timer->stop();
    });
    timer->start(20);
}

QWidget* ScreenWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->width() == 800 && w->height() == 600) return w;
    return nullptr;
}

class QtFocus : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        frontend = qttest::StartFrontend(800, 600);
        frame = new Frame;
        ASSERT_TRUE(
            frame->Create("frame", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}, nullptr, 0, WS_EX_APPWINDOW));
        screen = ScreenWindow();
        ASSERT_NE(screen, nullptr);
        screen->activateWindow();
        ASSERT_TRUE(Serve(3000, [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
        Serve(200);
        frame->activations.clear();
    }
    void TearDown() override {
        if (IsWindow(frame)) delete frame;
        frontend.reset();
    }
    // What holds once the activation has settled after a dialog closed (longer than the toolkit waits
    // for the keyboard to arrive elsewhere).
    void ExpectStillActive() {
        Serve(1500);
        EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
        EXPECT_EQ(QApplication::activeWindow(), screen);
        EXPECT_FALSE(screen->isMinimized());
        EXPECT_FALSE(frame->IsIconic());
        for (WPARAM a : frame->activations)
            EXPECT_NE(a, 0u) << "the game was told it lost the activation";
    }
    std::unique_ptr<qtui::Frontend> frontend;
    Frame* frame = nullptr;
    QWidget* screen = nullptr;
};

TEST_F(QtFocus, ClosingAMessageBoxLeavesTheGameActive) {
    bool sawBoxActive = false;
    EveryFewMs([&] {
        QMessageBox* box = qttest::OpenTopLevel<QMessageBox>();
        if (!box || !box->isActiveWindow()) return false;
        sawBoxActive = true;
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    EXPECT_EQ(win::MessageBox(nullptr, "Unable to open the file"), IDOK);
    EXPECT_TRUE(sawBoxActive);
    ExpectStillActive();
}

TEST_F(QtFocus, ClosingAFileDialogLeavesTheGameActive) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    bool sawDialogActive = false;
    EveryFewMs([&] {
        QFileDialog* d = qttest::OpenTopLevel<QFileDialog>();
        if (!d || !d->isActiveWindow()) return false;
        sawDialogActive = true;
        d->reject();
        return true;
    });
    FileDialogRequest request;
    request.open = true;
    request.title = "Open Picture";
    request.initialDir = dir.path().toStdString();
    EXPECT_EQ(GetNativeUi().FileDialog(nullptr, request), IDCANCEL);
    EXPECT_TRUE(sawDialogActive);
    ExpectStillActive();
}

TEST_F(QtFocus, ARealLossOfActivationStillReachesTheGame) {
    // Another application takes the keyboard, with no dialog of ours closing.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    Serve(200);
    ASSERT_FALSE(frame->activations.empty());
    EXPECT_EQ(frame->activations.back(), 0u);
}

#if QT_FOCUS_HAVE_XCB
// Another X client: a window of its own that takes the keyboard, as another application does.
class OtherApplication {
  public:
    OtherApplication() : c_(xcb_connect(nullptr, nullptr)) {}
    ~OtherApplication() { xcb_disconnect(c_); }
    bool TakeTheKeyboard() {
        if (xcb_connection_has_error(c_)) return false;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c_, w);
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
        xcb_generic_error_t* error = nullptr;
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), &error));
        const bool ok = !error;
        free(error);
        return ok;
    }

  private:
    xcb_connection_t* c_;
};

TEST_F(QtFocus, AnotherApplicationTakingTheKeyboardRightAfterADialogClosedStillReachesTheGame) {
    EveryFewMs([&] {
        QMessageBox* box = qttest::OpenTopLevel<QMessageBox>();
        if (!box || !box->isActiveWindow()) return false;
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    EXPECT_EQ(win::MessageBox(nullptr, "The puzzle has been saved"), IDOK);
    Serve(50);
    OtherApplication other;
    ASSERT_TRUE(other.TakeTheKeyboard());
    Serve(1500);
    EXPECT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive) << "the keyboard was taken back";
    ASSERT_FALSE(frame->activations.empty());
    EXPECT_EQ(frame->activations.back(), 0u);
}
#endif

TEST_F(QtFocus, AMinimisedGameStillOnTheScreenComesBackWhenClicked) {
    frame->ShowWindow(SW_MINIMIZE); // the game minimises itself; no window manager hides the window
    Serve(300);
    ASSERT_TRUE(frame->IsIconic());
    ASSERT_TRUE(screen->isMinimized());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(400, 300), screen->mapToGlobal(QPointF(400, 300)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen, &press);
    Serve(1000, [&] { return !frame->IsIconic(); });
    EXPECT_FALSE(screen->isMinimized());
    EXPECT_FALSE(frame->IsIconic());
}

} // namespace
