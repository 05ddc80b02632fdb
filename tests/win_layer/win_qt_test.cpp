// The native front end under Qt's offscreen platform: dialogs built from templates and addressed by id,
// Enter and Esc, the decorations drawn over the presented screen.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include "platform/win/menu.h"
#include "platform/win/native_ui.h"
#include "tests/support/qt_test_support.h"
#include "tools/windemo/scene.h"

// Drives the Qt front end of a Win32-style window layer by playing the user. Calls such as
// DoModal, MessageBox and TrackPopupMenu block until their window closes, so a test first queues a
// lambda with PostTask; the modal loop runs it, it inspects the live widgets and closes the
// dialog, and the test then checks the returned code. Where nothing blocks, Qt events are sent
// straight to a widget and PumpMessages lets the layer handle what they queued. The WinQt fixture
// starts an 800x600 frontend per test, and layer-wide state such as the quit flag is reset by the
// test that sets it.
extern "C" const char* __lsan_default_suppressions() {
    return QT_TEST_LEAK_SUPPRESSIONS;
}

using namespace win;
using qttest::ControlOf;
using qttest::OpenTopLevel;
using qttest::Press;

namespace {

// The call is made for its effect: the initialiser runs during static initialisation, before the
// tests start.
const auto* g_env = qttest::AddQtEnvironment("test_win_qt");

// The 800x600 size matters beyond this fixture: ScreenWindow() below recognises the frontend's
// window by exactly those dimensions.
class WinQt : public ::testing::Test {
  protected:
    void SetUp() override { frontend = qttest::StartFrontend(800, 600); }
    // The test body's locals are already gone here, so dialogs and windows declared in a test are
    // destroyed while the frontend still exists.
    void TearDown() override { frontend.reset(); }
    std::unique_ptr<qtui::Frontend> frontend;
};

// Shared by three tests, each of which registers id 9600 again, so registering the same id
// repeatedly has to work.
void RegisterNameDialog() {
    DialogTemplate t;
    t.id = 9600;
    t.caption = "Player Name";
    t.cx = 200;
    t.cy = 100;
    // kGroupStart on 1006 opens the radio group that 1007 joins. 1124 is present but hidden, and
    // 1008 differs from the plain edit 1001 by kPassword; both cases are checked on the widgets.
    t.controls = {{1001, ControlKind::Edit, "", 10, 10, 100, 12},
                  {1002, ControlKind::CheckBox, "Remember", 10, 26, 100, 10},
                  {1003, ControlKind::Slider, "", 10, 40, 100, 15},
                  {1004, ControlKind::ComboBox, "", 10, 58, 100, 40},
                  {1006, ControlKind::RadioButton, "&Default Play List", 10, 76, 80, 10, kGroupStart},
                  {1007, ControlKind::RadioButton, "&User Play List", 95, 76, 80, 10},
                  {1124, ControlKind::PushButton, "", 0, 0, 1, 1, kInitiallyHidden},
                  {1008, ControlKind::Edit, "", 10, 88, 100, 10, kPassword},
                  {IDOK, ControlKind::DefPushButton, "OK", 140, 10, 50, 14},
                  {IDCANCEL, ControlKind::PushButton, "Cancel", 140, 28, 50, 14}};
    RegisterDialogTemplate(t);
}

class NameDialog : public Dialog {
  public:
    using Dialog::Dialog;
    // Runs inside DoModal before the queued lambda looks at the widgets, so the values set here
    // are the ones that lambda expects. The slider gets its range 0 to 3 before its position 2, so
    // the position is valid when it is set.
    BOOL OnInitDialog() override {
        SetDlgItemText(1001, "Player");
        CheckDlgButton(1002, 1);
        SetControlRange(1003, 0, 3);
        SetControlPos(1003, 2);
        AddString(1004, "one");
        AddString(1004, "two");
        SetCurSel(1004, 1);
        CheckRadioButton(1006, 1007, 1006);
        return TRUE;
    }
    // The controls are read before Dialog::OnOK ends the dialog. On a cancel this does not run and
    // the members keep their initial values, which is how the Escape test tells the two apart.
    void OnOK() override {
        name = GetDlgItemText(1001);
        checked = IsDlgButtonChecked(1002);
        slider = GetControlPos(1003);
        combo = GetDlgItemText(1004);
        radio = GetCheckedRadioButton(1006, 1007);
        Dialog::OnOK();
    }
    // Notes the control id, the low word of wParam, and then passes the message on, because the
    // base class still has to act on IDOK and IDCANCEL.
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m == WM_COMMAND) commands.push_back(LOWORD(w));
        return Dialog::WindowProc(m, w, l);
    }
    std::string name, combo;
    // -1 is a value none of the controls yields here, so it marks results that OnOK has not filled
    // in.
    int checked = -1, slider = -1, radio = -1;
    std::vector<int> commands;
};

} // namespace

TEST_F(WinQt, DialogControlsAreNativeWidgetsAddressedById) {
    RegisterNameDialog();
    NameDialog dlg(9600);
    // A failed ASSERT inside the lambda leaves the lambda and not the test, so this flag, set near
    // its end, shows afterwards that the checks were reached and passed through.
    bool checkedWidgets = false;
    PostTask([&] {
        auto* edit = qobject_cast<QLineEdit*>(ControlOf(dlg, 1001));
        auto* check = qobject_cast<QCheckBox*>(ControlOf(dlg, 1002));
        auto* slider = qobject_cast<QSlider*>(ControlOf(dlg, 1003));
        auto* combo = qobject_cast<QComboBox*>(ControlOf(dlg, 1004));
        auto* radioA = qobject_cast<QRadioButton*>(ControlOf(dlg, 1006));
        auto* radioB = qobject_cast<QRadioButton*>(ControlOf(dlg, 1007));
        ASSERT_TRUE(edit && check && slider && combo && radioA && radioB);
        EXPECT_EQ(edit->objectName(), "1001");
        EXPECT_EQ(edit->text(), "Player");
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        auto* secret = qobject_cast<QLineEdit*>(ControlOf(dlg, 1008));
        ASSERT_TRUE(secret);
        EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(check->isChecked());
        EXPECT_EQ(slider->maximum(), 3);
        EXPECT_EQ(slider->value(), 2);
        EXPECT_EQ(combo->currentText(), "two");
        EXPECT_TRUE(radioA->isChecked());
        // Hidden is not absent: 1124 has a widget and the backend knows it, while 4711, which the
        // template lacks, is reported as missing.
        EXPECT_TRUE(ControlOf(dlg, 1124)->isHidden());
        EXPECT_TRUE(dlg.Backend()->HasControl(1124));
        EXPECT_FALSE(dlg.HasControl(4711));
        // The user types a name, picks the other radio button and presses Enter.
        edit->setText("Ada");
        // Clicking the second button has to clear the first, which shows that the two share one
        // exclusive group.
        radioB->click();
        EXPECT_FALSE(radioA->isChecked());
        checkedWidgets = true;
        // Enter goes to the dialog and not to a button; it has to find the default button, send
        // IDOK and so run OnOK, which copies the edited values out.
        Press(qttest::WidgetOf(dlg), Qt::Key_Return);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(checkedWidgets);
    EXPECT_EQ(dlg.name, "Ada");
    EXPECT_EQ(dlg.checked, 1);
    EXPECT_EQ(dlg.slider, 2);
    EXPECT_EQ(dlg.combo, "two");
    EXPECT_EQ(dlg.radio, 1007);
    // The radio click reached the dialog as a command before Enter's IDOK.
    ASSERT_GE(dlg.commands.size(), 2u);
    // Being first also means that neither the setup in OnInitDialog nor the setText call produced
    // a command of its own; otherwise another id would stand in front of 1007.
    EXPECT_EQ(dlg.commands.front(), 1007);
    EXPECT_EQ(dlg.commands.back(), IDOK);
}

TEST_F(WinQt, EscapeAndTheCloseBoxGiveCancel) {
    RegisterNameDialog();
    // Pass 0 presses Escape and pass 1 closes the widget as its close box would. Each pass has a
    // new dialog, so the name checked at the end cannot come from the pass before.
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how);
        NameDialog dlg(9600);
        PostTask([&] {
            QDialog* w = qttest::WidgetOf(dlg);
            if (how == 0)
                Press(w, Qt::Key_Escape);
            else
                w->close();
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(dlg.name.empty()); // OnOK never ran
    }
}

TEST_F(WinQt, ACommandPostedFromAnotherThreadEndsTheDialog) {
    RegisterNameDialog();
    NameDialog dlg(9600);
    std::thread poster;
    // The thread is started from inside the modal loop, so its message arrives while DoModal is
    // waiting and has to wake it. Nothing else in this test closes the dialog.
    PostTask([&] {
        poster = std::thread([&] { PostMessage(&dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Once DoModal has returned, the queued task has assigned the thread, so it is joinable. The
    // join also has to come before the end of the scope, since destroying a joinable thread
    // terminates the program.
    poster.join();
}

TEST_F(WinQt, ScreenshotShowsCaptionsAndChildrenWhereTheyBelong) {
    auto scene = windemo::BuildScene(800, 600);
    // Qt events and layer messages can each give rise to more of the other, so the two queues are
    // drained in turn over a fixed number of rounds before the picture is taken.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
        PumpMessages();
    }
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("shot.png").toStdString();
    ASSERT_TRUE(frontend->SaveScreenshot(path));
    // RGB32 stores one 32-bit word per pixel, which is what allows the cast to uint32_t in the
    // frame check.
    QImage img = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.width(), 800);
    // CheckFrame takes the row stride in pixels, so the byte count is divided by 4: a row of 3200
    // bytes is a stride of 800.
    const auto problems = windemo::CheckFrame(*scene, reinterpret_cast<const uint32_t*>(img.constBits()),
                                              int(img.bytesPerLine() / 4), img.width(), img.height());
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    // The box moved under the preview (created after it, so above it) stays below it until raised.
    scene->box->MoveWindow(scene->previewRect.left - 10, scene->previewRect.top + 30, 300, 240);
    // Lets a change of position or stacking order reach the screen, then overwrites the same file
    // and loads it again.
    auto shoot = [&] {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            PumpMessages();
        }
        EXPECT_TRUE(frontend->SaveScreenshot(path));
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    };
    // ClientRect is relative to the window itself; ClientToScreen changes pc in place, so the
    // sample point below is in screen coordinates and can index the screenshot.
    RECT pc = scene->preview->ClientRect();
    scene->preview->ClientToScreen(&pc);
    // This point lies where the moved box and the preview overlap, so its colour tells which of
    // the two is on top.
    const int x = pc.left + 30, y = pc.top + 60;
    img = shoot();
    // The mask drops the top byte, which RGB32 fills with 0xFF, leaving the plain colour to
    // compare.
    EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, ToRgb32(windemo::kPreviewColour));
    scene->box->BringWindowToTop();
    img = shoot();
    EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, ToRgb32(windemo::kBoxColour));
    scene.reset();
}

// The same Qt key can give two codes: 4 on the main row is the character '4', while on the keypad
// it is VK_NUMPAD0 + 4, that is 0x60 + 4 = 0x64. Return and the keypad's Enter meet in VK_RETURN,
// and a key without a counterpart gives 0.
TEST(WinQtKeys, QtKeysMapToVirtualKeys) {
    struct Case {
        int key;
        bool keypad;
        unsigned vk;
    } cases[] = {{Qt::Key_A, false, 'A'},
                 {Qt::Key_Z, false, 'Z'},
                 {Qt::Key_4, false, '4'},
                 {Qt::Key_4, true, VK_NUMPAD0 + 4},
                 {Qt::Key_Return, false, VK_RETURN},
                 {Qt::Key_Enter, true, VK_RETURN},
                 {Qt::Key_Backspace, false, VK_BACK},
                 {Qt::Key_Control, false, VK_CONTROL},
                 {Qt::Key_Escape, false, VK_ESCAPE},
                 {Qt::Key_Space, false, VK_SPACE},
                 {Qt::Key_Left, false, VK_LEFT},
                 {Qt::Key_Down, false, VK_DOWN},
                 {Qt::Key_F1, false, VK_F1},
                 {Qt::Key_Plus, true, VK_ADD},
                 {Qt::Key_unknown, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(qtui::VirtualKeyFromQt(c.key, c.keypad), c.vk) << c.key;
}

// The input is a list of label|pattern pairs closed by a double bar. A label that already shows
// its pattern is kept as it is; "Pictures" gets its patterns added in brackets, with the semicolon
// turned into the space Qt expects.
TEST(WinQtFilters, FileFiltersBecomeNameFilters) {
    const QStringList f = qtui::NameFiltersFrom("Kelvoria Puzzles (*.kpz)|*.kpz|Pictures|*.bmp;*.jpg||");
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f[0], "Kelvoria Puzzles (*.kpz)");
    EXPECT_EQ(f[1], "Pictures (*.bmp *.jpg)");
}

TEST(WinQtInstance, ASecondInstanceAsksTheFirstToComeForward) {
    int asked = 0;
    // The process id keeps test runs at the same time from taking each other for the first
    // instance.
    const std::string scope = "test-" + std::to_string(QCoreApplication::applicationPid());
    ASSERT_TRUE(qtui::AcquireSingleInstance([&] { ++asked; }, scope));
    // The refused call is the signal: it returns false here, and the first caller's callback runs
    // later, when events are processed.
    EXPECT_FALSE(qtui::AcquireSingleInstance(nullptr, scope));
    // The wait ends as soon as the callback has run, and after 200 passes at the latest, so a lost
    // request fails the test instead of hanging it.
    for (int i = 0; i < 200 && asked == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(asked, 1);
}

TEST_F(WinQt, IdleRunsBackToBackAndNotInsideAMessageBox) {
    long idle = 0;
    std::vector<long> counts;
    std::function<void()> afterIdle;
    // Returning true asks for another idle pass at once. The first 50 values of n are kept to show
    // that the count rises by one per pass, from 0 to 49. The action at pass 60 comes after that
    // list is full.
    SetIdleHandler([&](long n) {
        ++idle;
        if (counts.size() < 50) counts.push_back(n);
        // Counted passes rather than a time, so a loaded machine cannot cut the run short.
        if (idle == 60 && afterIdle) afterIdle();
        return true;
    });
    int result = 0;
    long idleBefore = -1, idleDuring = -1;
    std::string caption;
    bool postedRan = false;
    // Let the idle handler run a while, then open a message box from a posted message.
    afterIdle = [&] {
        // The outer task records the idle count and then blocks in MessageBox. The inner task is
        // queued before that call, so it is the box's own loop that runs it, and it must find the
        // count unchanged.
        PostTask([&] {
            idleBefore = idle;
            PostTask([&] {
                postedRan = true; // posted messages go on while the box is open
                idleDuring = idle;
                QMessageBox* box = OpenTopLevel<QMessageBox>();
                ASSERT_NE(box, nullptr);
                caption = box->windowTitle().toStdString();
                // This click ends the box, which lets the outer task go on to PostQuitMessage and
                // so ends RunMessageLoop.
                box->button(QMessageBox::Ok)->click();
            });
            result = win::MessageBox(nullptr, "Unable to open the file");
            PostQuitMessage(0);
        });
    };
    RunMessageLoop();
    // The handler refers to locals of this test, so it has to be removed before they go out of
    // scope.
    SetIdleHandler(nullptr);
    // Clears the quit request left by PostQuitMessage, which would otherwise carry over into later
    // message loops.
    ResetQuit();
    ASSERT_EQ(counts.size(), 50u);
    for (long i = 0; i < 50; ++i)
        EXPECT_EQ(counts[size_t(i)], i);
    // The box opens after pass 60, so the count is at least 60 by then, and idle passes really
    // were running before they stopped.
    EXPECT_GT(idleBefore, 50);
    EXPECT_TRUE(postedRan);
    EXPECT_EQ(idleDuring, idleBefore);
    EXPECT_EQ(result, IDOK);
    // No caption was passed to MessageBox, so this is the default one.
    EXPECT_EQ(caption, "Varnacle Vesk");
}

TEST_F(WinQt, FileDialogReturnsTheChosenPath) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("saved.kpz");
    FileDialogRequest req;
    // False selects the save form, in which the file need not exist yet.
    req.open = false;
    req.title = "Save Puzzle";
    req.defaultExt = "kpz";
    req.filter = "Kelvoria Puzzles (*.kpz)|*.kpz||";
    req.initialDir = dir.path().toStdString();
    PostTask([&] {
        auto* dlg = OpenTopLevel<QFileDialog>();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->nameFilters(), QStringList{"Kelvoria Puzzles (*.kpz)"});
        // The user types the name and presses Save.
        auto* edit = dlg->findChild<QLineEdit*>("fileNameEdit");
        // The edit is looked up by the object name it has in Qt's own file dialog, so the lookup
        // depends on the dialog not being the platform's native one.
        ASSERT_NE(edit, nullptr);
        edit->setText(file);
        // accept() is protected in QFileDialog but public in QDialog. The cast gets past the
        // access check, and as the function is virtual the file dialog's version still runs.
        static_cast<QDialog*>(dlg)->accept();
    });
    EXPECT_EQ(GetNativeUi().FileDialog(nullptr, req), IDOK);
    EXPECT_EQ(req.fileName, file.toStdString());
    // The second run backs out, so the same request must now give IDCANCEL.
    PostTask([&] { OpenTopLevel<QFileDialog>()->reject(); });
    EXPECT_EQ(GetNativeUi().FileDialog(nullptr, req), IDCANCEL);
}

TEST_F(WinQt, ColourDialogKeepsSixteenCustomColours) {
    // Entry i gets red i * 10, so the last one, 15, is 150, which fits a byte and differs from its
    // neighbours.
    ColorDialogRequest req;
    req.color = RGB(10, 20, 30);
    for (int i = 0; i < 16; ++i)
        req.custom[size_t(i)] = RGB(uint8_t(i * 10), 0, 0);
    PostTask([&] {
        auto* dlg = OpenTopLevel<QColorDialog>();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->currentColor(), QColor(10, 20, 30));
        // Qt keeps custom colours in static storage and not per dialog, so the request's 16
        // entries have to be copied in before the dialog shows and copied back afterwards.
        EXPECT_EQ(QColorDialog::customColor(15), QColor(150, 0, 0));
        QColorDialog::setCustomColor(3, QColor(1, 2, 3)); // the user edits a custom colour
        dlg->setCurrentColor(QColor(200, 100, 50));
        dlg->accept();
    });
    EXPECT_EQ(GetNativeUi().ColorDialog(nullptr, req), IDOK);
    EXPECT_EQ(req.color, RGB(200, 100, 50));
    // Entry 3 returns with the user's edit and entry 15 as it went in, so the copy back covers
    // changed and unchanged entries alike.
    EXPECT_EQ(req.custom[3], RGB(1, 2, 3));
    EXPECT_EQ(req.custom[15], RGB(150, 0, 0));
}

TEST_F(WinQt, PopupMenuFromATableReturnsTheChosenCommand) {
    // The outer entry is an unnamed popup that just holds the real menu; GetSubMenu(0) steps into
    // it. "Find Pieces" is a further popup inside, with no command of its own.
    RegisterMenuTemplate(9133,
                         {{"",
                           0,
                           MF_POPUP,
                           {{"Near this one", 32802},
                            {"Find Pieces", 0, MF_POPUP, {{"Edges", 32794}, {"With This Color", 32810}}}}}});
    auto menu = LoadMenu(9133);
    Menu* popup = menu->GetSubMenu(0);
    // 32794 sits one level down, under "Find Pieces", so removal by command has to search nested
    // popups and not just the items of this one.
    popup->RemoveMenu(32794, MF_BYCOMMAND);
    QStringList seen;
    PostTask([&] {
        auto* m = OpenTopLevel<QMenu>();
        ASSERT_NE(m, nullptr);
        for (QAction* a : m->actions())
            seen << a->text();
        QMenu* sub = m->actions().at(1)->menu();
        ASSERT_NE(sub, nullptr);
        ASSERT_EQ(sub->actions().size(), 1); // "Edges" was removed
        // The action is triggered before the menu is hidden, since hiding ends the popup and the
        // choice must be known by then.
        sub->actions().at(0)->trigger();
        m->hide();
    });
    // With TPM_RETURNCMD the chosen command comes back as the return value.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 100, 100, nullptr), 32810u);
    EXPECT_EQ(seen, (QStringList{"Near this one", "Find Pieces"}));
}

namespace {
// Finds the frontend's window by visibility and exact size, so a test window of another size is
// not mistaken for it. Gives nullptr if there is none, which callers assert against.
QWidget* ScreenWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->width() == 800 && w->height() == 600) return w;
    return nullptr;
}
// Qt wants the button that changed and the buttons held after the event. A move changes none, so
// it reports NoButton even during a drag; a release names the left button but passes none as held.
// The pump lets the layer act on each event before the next is sent.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
    PumpMessages();
}
} // namespace

TEST_F(WinQt, NativeInputDragsACaptionAndReachesTheFocusedWindow) {
    auto scene = windemo::BuildScene(800, 600);
    PumpMessages();
    QWidget* w = ScreenWindow();
    ASSERT_NE(w, nullptr);
    const RECT before = scene->box->WindowRect();
    const QPoint grab(before.left + 40, before.top + 12); // on the caption
    Mouse(w, QEvent::MouseMove, grab, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    // Both moves are measured from the grab point and not from each other: after (30, 20) and (50,
    // 40) the box must have moved by (50, 40), not (80, 60).
    Mouse(w, QEvent::MouseMove, grab + QPoint(30, 20), Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, grab + QPoint(50, 40), Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, grab + QPoint(50, 40), Qt::NoButton);
    const RECT after = scene->box->WindowRect();
    EXPECT_EQ(after.left - before.left, 50);
    EXPECT_EQ(after.top - before.top, 40);
    // An unchanged width shows that the drag moved the window and did not resize it.
    EXPECT_EQ(after.Width(), before.Width());
    // Esc goes to the view once it has the focus; the demo's view quits on it.
    scene->view->SetFocus();
    Press(w, Qt::Key_Escape);
    PumpMessages();
    EXPECT_TRUE(QuitRequested());
    // The quit request is layer-wide and would end the next test's message loop early.
    ResetQuit();
    scene.reset();
}

TEST_F(WinQt, OwnerDrawnControlShowsWhatTheDialogDrew) {
    DialogTemplate t;
    t.id = 9604;
    t.caption = "Waiting to Start";
    t.cx = 120;
    t.cy = 80;
    t.controls = {{1133, ControlKind::OwnerDraw, "", 10, 10, 60, 40},
                  {IDOK, ControlKind::DefPushButton, "OK", 75, 60, 40, 14}};
    RegisterDialogTemplate(t);
    struct Thumb : Dialog {
        using Dialog::Dialog;
        int draws = 0;
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
            // For WM_DRAWITEM wParam is the control's id and lParam points to the drawing data.
            // Other messages, and other controls, go to the base class.
            if (m == WM_DRAWITEM && w == 1133) {
                ++draws;
                auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
                // pitch is the distance between rows in pixels and may exceed the width, so pixel
                // (x, y) is at y * pitch + x. The cast makes the product size_t before it can
                // overflow an int.
                for (int y = 0; y < dis->hDC->height; ++y)
                    for (int x = 0; x < dis->hDC->width; ++x)
                        dis->hDC->pixels[size_t(y) * dis->hDC->pitch + x] = 0x20C040;
                return TRUE;
            }
            return Dialog::WindowProc(m, w, l);
        }
    };
    Thumb dlg(9604);
    QRgb centre = 0;
    PostTask([&] {
        QWidget* control = ControlOf(dlg, 1133);
        ASSERT_NE(control, nullptr);
        // grab() renders the widget into a picture, so what is sampled is what the control paints
        // from the pixels filled above.
        const QImage shot = control->grab().toImage();
        centre = shot.pixel(shot.width() / 2, shot.height() / 2);
        // Ends the dialog directly with this code, without pressing the OK button.
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_GE(dlg.draws, 1);
    EXPECT_EQ(centre & 0xFFFFFF, 0x20C040u);
}

TEST_F(WinQt, DesktopRestoreRestoresTheMinimisedApplicationWindow) {
    auto* frame = new Window;
    ASSERT_TRUE(
        frame->Create("frame", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}, nullptr, 0, WS_EX_APPWINDOW));
    PumpMessages();
    frame->ShowWindow(SW_MINIMIZE); // the program minimises itself: the native window follows
    // Qt counts a minimised window as visible, so the lookup still finds it.
    QWidget* w = ScreenWindow();
    ASSERT_NE(w, nullptr);
    // The desktop brings the window back: the layer's frame is restored.
    QWindowStateChangeEvent change(Qt::WindowMinimized);
    // The event carries the old state and the widget holds the new one, so the widget is changed
    // first; a handler then sees minimised turning into normal.
    w->setWindowState(Qt::WindowNoState);
    QCoreApplication::sendEvent(w, &change);
    PumpMessages();
    EXPECT_FALSE(frame->IsIconic());
    delete frame;
}

// Not a fixture test, because the pointer has to be placed before the frontend starts; the layer
// must pick up that position without any mouse event.
TEST(WinQtPointer, TheLayerKnowsWhereThePointerStandsBeforeItMoves) {
    QCursor::setPos(150, 110);
    auto frontend = qttest::StartFrontend(800, 600);
    PumpMessages();
    QWidget* w = ScreenWindow();
    ASSERT_NE(w, nullptr);
    // The layer's pointer position is relative to the frontend's window, so the global point is
    // mapped before the comparison.
    const QPoint start = w->mapFromGlobal(QPoint(150, 110));
    ASSERT_TRUE(w->rect().contains(start)) << "the window is not where the pointer is";
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p, (POINT{start.x(), start.y()}));
    // The pointer comes back in over the window without a move (a dialog over it closed).
    QEnterEvent enter(QPointF(300, 200), QPointF(300, 200), w->mapToGlobal(QPointF(300, 200)));
    // An enter event alone has to update the position, with no move following it.
    QCoreApplication::sendEvent(w, &enter);
    PumpMessages();
    GetCursorPos(&p);
    EXPECT_EQ(p, (POINT{300, 200}));
    frontend.reset();
}

namespace {
// A window of the layer that keeps the keys it is sent.
class KeyRecorder : public Window {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Key releases are not recorded, so one press and release leaves one entry.
        if (message == WM_KEYDOWN) keys.push_back(UINT(wParam));
        return Window::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> keys;
};
} // namespace

TEST_F(WinQt, KeysDeliveredToAHiddenWindowReachTheGame) {
    KeyRecorder recorder;
    ASSERT_TRUE(recorder.Create("Keys", WS_POPUP | WS_VISIBLE, RECT{10, 10, 200, 200}, nullptr));
    recorder.SetFocus();
    PumpMessages();
    // A window of the program that had the keyboard and was hidden (a dialog that closed) while the
    // toolkit still hands it the keys.
    QWidget closed;
    // Showing the widget first and then hiding it gives it the history of a closed dialog, rather
    // than of one that never appeared.
    closed.show();
    closed.hide();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&closed, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&closed, &release);
    PumpMessages();
    // Comparing the whole list also catches a key that is delivered twice.
    EXPECT_EQ(recorder.keys, (std::vector<UINT>{VK_RIGHT}));
    recorder.DestroyWindow();
}

namespace {
// The program's main window: it counts the closes it is asked for and stays.
class CloseRecorder : public Window {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CLOSE) {
            ++closes;
            // The message is not passed on to the base class, so the window is still there after
            // the request.
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
    int closes = 0;
};
} // namespace

// The desktop's close (its close button, its Alt+F4, the end of the session) is the program's own
// close: the window stays until the program has asked what it must and closed itself.
TEST_F(WinQt, TheDesktopsCloseGoesToTheProgramsMainWindow) {
    CloseRecorder frame;
    ASSERT_TRUE(
        frame.Create("frame", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}, nullptr, 0, WS_EX_APPWINDOW));
    Window tool;
    // Owned by the frame, so its survival further down shows that the close did not take the owned
    // windows with it.
    ASSERT_TRUE(tool.Create("tool", WS_POPUP | WS_VISIBLE, RECT{10, 10, 60, 60}, &frame));
    PumpMessages();
    QWidget* w = ScreenWindow();
    ASSERT_NE(w, nullptr);
    QCloseEvent close;
    QCoreApplication::sendEvent(w, &close);
    // A QCloseEvent starts out accepted, so this shows that the frontend refused it and Qt leaves
    // the window open.
    EXPECT_FALSE(close.isAccepted());
    PumpMessages();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(frame.closes, 1);
    EXPECT_TRUE(tool.IsWindow());

    // While a modal dialog of the program disables its main window, the dialog is closed first.
    CloseRecorder dialog;
    ASSERT_TRUE(dialog.Create("dialog", WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 200}, &frame));
    // Disabling the owner and activating the dialog reproduces the state during a modal dialog
    // without entering a modal loop, so the test can go on sending events.
    frame.EnableWindow(FALSE);
    dialog.SetActiveWindow();
    PumpMessages();
    QCloseEvent blocked;
    QCoreApplication::sendEvent(w, &blocked);
    EXPECT_FALSE(blocked.isAccepted());
    PumpMessages();
    EXPECT_EQ(dialog.closes, 1);
    // Still 1 from the first half: the second close went to the dialog alone.
    EXPECT_EQ(frame.closes, 1);
    EXPECT_TRUE(w->isVisible());
    // The owned windows go before the frame that owns them.
    dialog.DestroyWindow();
    tool.DestroyWindow();
    frame.DestroyWindow();
}

// Names of files and players reach texts and messages: what looks like markup is shown as typed.
TEST_F(WinQt, TextsThatLookLikeMarkupAreShownAsTyped) {
    DialogTemplate t;
    t.id = 9602;
    t.caption = "Names";
    t.cx = 200;
    t.cy = 60;
    t.controls = {{1011, ControlKind::Static, "<b>Joiner</b>", 10, 8, 120, 10},
                  {IDOK, ControlKind::DefPushButton, "OK", 140, 40, 50, 14}};
    RegisterDialogTemplate(t);
    Dialog dlg(9602);
    bool checked = false;
    PostTask([&] {
        auto* name = qobject_cast<QLabel*>(ControlOf(dlg, 1011));
        ASSERT_NE(name, nullptr);
        // A QLabel left on automatic format would treat the tags as rich text and show a bold
        // "Joiner" without them.
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
        dlg.SetDlgItemText(1011, "<h1>Another</h1>");
        // Checked again because the text was replaced while the dialog was open, and the new text
        // must not switch the format back.
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
        EXPECT_EQ(name->text(), "<h1>Another</h1>");
        checked = true;
        Press(qttest::WidgetOf(dlg), Qt::Key_Return);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(checked);

    bool boxChecked = false;
    PostTask([&] {
        QMessageBox* box = OpenTopLevel<QMessageBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), "Save changes to <b>big</b>.kpz?");
        boxChecked = true;
        box->button(QMessageBox::Cancel)->click();
    });
    // The Cancel button clicked in the task comes back as IDCANCEL.
    EXPECT_EQ(win::MessageBox(nullptr, "Save changes to <b>big</b>.kpz?", "Varnacle Vesk", MB_YESNOCANCEL),
              IDCANCEL);
    EXPECT_TRUE(boxChecked);
}

TEST_F(WinQt, StaticTextsHideTheirMnemonicMarkAndLongCheckBoxesWrap) {
    DialogTemplate t;
    t.id = 9601;
    t.caption = "Texts";
    t.cx = 200;
    t.cy = 90;
    t.controls = {
        {0, ControlKind::Static, "&Current MIDI Selection", 10, 8, 120, 10},
        {1011, ControlKind::Static, "Fish && Chips", 10, 20, 120, 10},
        {1012, ControlKind::CheckBox,
         "Hardware Stretching : If you are having problems with the display locking up or crashing, "
         "try turning this off.",
         10, 32, 120, 36, kMultiLine},
        {IDOK, ControlKind::DefPushButton, "OK", 140, 70, 50, 14}};
    RegisterDialogTemplate(t);
    Dialog dlg(9601);
    bool checked = false;
    PostTask([&] {
        // Id 0 is looked up like the others, so a caption without an id of its own can be reached.
        auto* title = qobject_cast<QLabel*>(ControlOf(dlg, 0));
        auto* food = qobject_cast<QLabel*>(ControlOf(dlg, 1011));
        auto* box = qobject_cast<QCheckBox*>(ControlOf(dlg, 1012));
        ASSERT_TRUE(title && food && box);
        // A single & marks a shortcut letter and is dropped from the label, while a doubled one
        // stands for a real &: "Fish && Chips" is shown as "Fish & Chips".
        EXPECT_EQ(title->text(), "Current MIDI Selection");
        EXPECT_EQ(food->text(), "Fish & Chips");
        // The layer's own texts stay as given.
        EXPECT_EQ(dlg.GetDlgItemText(1011), "Fish && Chips");
        // Every line of the check box fits beside its indicator.
        const QStringList lines = box->text().split('\n');
        // The template's text has no line break, so two or more lines mean that the layer wrapped
        // it.
        EXPECT_GE(lines.size(), 2);
        // The width is measured in the box's own font, so the check holds whichever font the
        // platform supplies.
        for (const QString& line : lines)
            EXPECT_LE(box->fontMetrics().horizontalAdvance(line), box->width()) << line.toStdString();
        // Joining the lines with spaces has to give back the original, so wrapping may turn spaces
        // into breaks but not lose or split a word.
        EXPECT_EQ(lines.join(' ').toStdString(), dlg.GetDlgItemText(1012));
        checked = true;
        Press(qttest::WidgetOf(dlg), Qt::Key_Return);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(checked);
}
