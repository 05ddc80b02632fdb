// Dialogs placed in pixels on the toolkit's backend (offscreen): the native window follows the
// layer's rectangle, controls move in pixels, list rows have the height the layer is told, the
// mouse over the dialog and its controls reaches the dialog once, and the top edge sizes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "tests/support/qt_test_support.h"

// LeakSanitizer finds this function by its plain C name, hence extern "C", and reads the returned
// text as its suppression list.
extern "C" const char* __lsan_default_suppressions() {
    return QT_TEST_LEAK_SUPPRESSIONS;
}

using namespace win;

namespace {

// Initialisation at namespace scope makes this call before main starts the tests; the pointer
// itself is not read afterwards.
const auto* g_env = qttest::AddQtEnvironment("test_net_dialogs_wait_qt");

constexpr int kTemplate = 9620;
constexpr int kList = 1001, kLog = 1002, kLabel = 1003;

struct Seen {
    UINT message;
    WPARAM wParam;
    POINT point;
};

// Keeps the mouse messages it is sent, then hands them to Dialog::WindowProc so the layer's own
// handling still runs. WM_SIZING is counted and answered here without reaching the base, and its
// rectangle is left as proposed.
class Placed : public Dialog {
  public:
    Placed() : Dialog(kTemplate) {}
    std::vector<Seen> seen;
    int sizing = 0;
    BOOL OnInitDialog() override {
        // The numbers in the tests rest on this placement: the window covers x 10 to 310 and y 300
        // to 420, and inside the 4-pixel frame the client area begins at (14, 304).
        MoveWindow(10, 300, 300, 120, FALSE);
        return TRUE;
    }
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        switch (m) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_NCMOUSEMOVE:
        case WM_NCLBUTTONUP:
        case WM_NCRBUTTONDOWN:
        case WM_CONTROLMOUSE:
            // What the point is measured from depends on the message: the client area for client
            // messages, the screen for frame and control messages.
            seen.push_back({m, w, PointFromLParam(l)});
            break;
        case WM_SIZING:
            ++sizing;
            return TRUE;
        default:
            break;
        }
        return Dialog::WindowProc(m, w, l);
    }
};

class DialogLayerQt : public ::testing::Test {
  protected:
    // The frontend is started before the dialog gets its window, and the template is registered
    // before CreateModeless, because Placed hands its base nothing but the template's id.
    void SetUp() override {
        frontend = qttest::StartFrontend(800, 600);
        DialogTemplate t;
        t.id = kTemplate;
        t.cx = 200;
        t.cy = 100;
        t.centred = false;
        t.hasCaption = false;
        t.sizingBorder = true;
        t.forwardsMouse = true;
        t.controls = {{kList, ControlKind::ListBox, "", 2, 0, 80, 50, kNoSelection},
                      {kLog, ControlKind::Edit, "", 90, 0, 100, 50, kMultiLine | kReadOnly},
                      {kLabel, ControlKind::Static, "Label", 2, 60, 80, 10}};
        RegisterDialogTemplate(t);
        ASSERT_TRUE(dlg.CreateModeless());
        // The cast gives null for any other kind of backend, and the ASSERT then stops before the
        // widget is read through it.
        backend = dynamic_cast<qtui::QtDialogBackend*>(dlg.Backend());
        ASSERT_NE(backend, nullptr);
        widget = backend->Widget();
        host = widget->parentWidget();
        ASSERT_NE(host, nullptr);
        // Lets Qt handle what creation left in its queue before a test reads positions or sizes.
        QApplication::processEvents();
    }
    void TearDown() override {
        // dlg is a member and outlives this function, so its window is closed here while the
        // frontend still exists; pending Qt events run before the frontend goes.
        if (dlg.IsWindow()) dlg.DestroyWindow();
        QApplication::processEvents();
        frontend.reset();
    }
    QWidget* Control(int id) { return widget->Control(id); }
    QPoint Global(POINT layer) { return host->mapToGlobal(QPoint(layer.x, layer.y)); }
    // The event goes straight to target and is handled before the call returns. Qt does no hit
    // testing on this path, so the caller must name the widget that lies under the point. button
    // is the one that changed, NoButton for a move; buttons are those held after the event.
    void SendMouse(QWidget* target, QEvent::Type type, POINT layer, Qt::MouseButton button,
                   Qt::MouseButtons buttons) {
        const QPoint global = Global(layer);
        QMouseEvent e(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }

    std::unique_ptr<qtui::Frontend> frontend;
    Placed dlg;
    qtui::QtDialogBackend* backend = nullptr;
    qtui::TemplateDialog* widget = nullptr;
    QWidget* host = nullptr;
};

TEST_F(DialogLayerQt, TheNativeWindowFollowsTheLayersRectangle) {
    EXPECT_EQ(widget->pos(), host->mapToGlobal(QPoint(10, 300)));
    EXPECT_EQ(widget->size(), QSize(300, 120));
    EXPECT_EQ(widget->ClientArea()->geometry(), QRect(4, 4, 292, 112)) << "inside the 4-pixel frame";
    EXPECT_EQ(dlg.GetDialogClientSize().cx, 292);
    EXPECT_EQ(dlg.GetDialogClientSize().cy, 112);
    // The frame falls outside an 800 by 600 layer on three sides: the client area runs from -4 + 4
    // = 0 to 804 - 4 = 800 and ends at 604 - 4 = 600.
    dlg.MoveWindow(-4, 480, 808, 124, TRUE);
    EXPECT_EQ(widget->pos(), host->mapToGlobal(QPoint(-4, 480)));
    EXPECT_EQ(widget->size(), QSize(808, 124));

    dlg.MoveControl(kList, RECT{2, 0, 240, 70}, FALSE);
    EXPECT_EQ(dlg.GetControlRect(kList), (RECT{2, 0, 240, 70}));
    // A RECT has an exclusive right edge while QRect takes a width, so 2 to 240 becomes 240 - 2 =
    // 238.
    EXPECT_EQ(Control(kList)->geometry(), QRect(2, 0, 238, 70));
    EXPECT_LT(dlg.GetControlClientRect(kList).Height(), 70) << "the list's frame";
    // Text widths depend on the font, so the two are compared with each other and not with fixed
    // numbers.
    EXPECT_GT(dlg.GetTextWidth("123456789012345678901234567890"), dlg.GetTextWidth("123"));

    dlg.AddString(kList, "Ann");
    dlg.AddString(kList, "Bob");
    auto* list = qobject_cast<QListWidget*>(Control(kList));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::NoSelection);
    const int rowHeight = dlg.GetItemHeight(kList);
    EXPECT_GT(rowHeight, 0);
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), rowHeight);
    EXPECT_EQ(list->visualItemRect(list->item(1)).top(),
              list->visualItemRect(list->item(0)).top() + rowHeight);
}

TEST_F(DialogLayerQt, AMultiLineEditKeepsItsLineEndsAndAppendsAtTheEnd) {
    dlg.SetDlgItemText(kLog, "Welcome");
    dlg.AppendText(kLog, "\r\n<Ann> hi");
    EXPECT_EQ(dlg.GetDlgItemText(kLog), "Welcome\r\n<Ann> hi");
    auto* edit = qobject_cast<QPlainTextEdit*>(Control(kLog));
    ASSERT_NE(edit, nullptr);
    // Qt separates lines with a single \n and the dialog gives \r\n back, so the same text is 17
    // characters there and 16 in the widget, with the caret at 16.
    EXPECT_EQ(edit->toPlainText(), "Welcome\n<Ann> hi");
    EXPECT_EQ(edit->textCursor().position(), edit->toPlainText().size());
}

TEST_F(DialogLayerQt, TheMouseOverTheDialogReachesItOnce) {
    // Over the list (its viewport takes the event): the control's message.
    auto* list = qobject_cast<QListWidget*>(Control(kList));
    ASSERT_NE(list, nullptr);
    SendMouse(list->viewport(), QEvent::MouseMove, POINT{40, 320}, Qt::NoButton, Qt::NoButton);
    // Qt passes an ignored mouse event on from the viewport to its parents; a single entry shows
    // that the dialog was not told again on that way.
    ASSERT_EQ(dlg.seen.size(), 1u);
    EXPECT_EQ(dlg.seen[0].message, UINT(WM_CONTROLMOUSE));
    EXPECT_EQ(dlg.seen[0].wParam, MAKEWPARAM(int(WM_MOUSEMOVE), kList));
    EXPECT_EQ(dlg.seen[0].point.x, 40);
    EXPECT_EQ(dlg.seen[0].point.y, 320);

    // Over the label, which leaves the mouse to the dialog: one client message.
    dlg.seen.clear();
    QWidget* label = Control(kLabel);
    ASSERT_TRUE(qobject_cast<QLabel*>(label));
    // The label's place is read from the widget as laid out. Adding the window's corner (10, 300)
    // gives the layer point, and taking off the 4-pixel frame gives the client point expected
    // below.
    const QPoint labelAt = label->mapTo(widget, QPoint(5, 5));
    const POINT layer{10 + labelAt.x(), 300 + labelAt.y()};
    SendMouse(label, QEvent::MouseButtonPress, layer, Qt::RightButton, Qt::RightButton);
    ASSERT_EQ(dlg.seen.size(), 1u);
    EXPECT_EQ(dlg.seen[0].message, UINT(WM_RBUTTONDOWN));
    EXPECT_EQ(dlg.seen[0].wParam, WPARAM(MK_RBUTTON));
    EXPECT_EQ(dlg.seen[0].point.x, labelAt.x() - 4);
    EXPECT_EQ(dlg.seen[0].point.y, labelAt.y() - 4);
}

TEST_F(DialogLayerQt, DraggingTheTopEdgeSizesTheWindow) {
    const RECT before = dlg.WindowRect();
    // The press at y 301 is one pixel below the window's top at 300, so it lands in the frame.
    // Moving to 271 is 30 pixels up: the top goes to 270, the bottom stays at 420 and the height
    // becomes 150.
    SendMouse(widget, QEvent::MouseButtonPress, POINT{100, 301}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, POINT{100, 271}, Qt::NoButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, POINT{100, 271}, Qt::LeftButton, Qt::NoButton);
    // The number of WM_SIZING messages in one drag is left open; at least one must come.
    EXPECT_GE(dlg.sizing, 1);
    EXPECT_EQ(dlg.WindowRect(), (RECT{before.left, before.top - 30, before.right, before.bottom}));
    EXPECT_EQ(widget->pos(), host->mapToGlobal(QPoint(10, 270)));
    EXPECT_EQ(widget->height(), 150);
    // The frame's moves and the release reached the dialog as frame messages.
    bool nonClient = false;
    for (const Seen& s : dlg.seen)
        if (s.message == WM_NCMOUSEMOVE && s.wParam == WPARAM(HTTOP)) nonClient = true;
    EXPECT_TRUE(nonClient);
}

} // namespace
