#include "platform/qt/frontend.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <atomic>
#include <vector>

#include "platform/qt/qt_native_ui.h"
#include "platform/qt/qt_preview_file_dialog.h"
#include "platform/win/cursor_resource.h"
#include "platform/win/menu.h"
#include "platform/win/native_ui.h"
#include "platform/win/resources.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

namespace qtui {

unsigned VirtualKeyFromQt(int key, bool keypad) {
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return win::VK_NUMPAD0 + unsigned(key - Qt::Key_0);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return unsigned(key);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return unsigned(key); // the same codes as 'A' to 'Z'
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return win::VK_F1 + unsigned(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return win::VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return win::VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return win::VK_RETURN;
    case Qt::Key_Shift:
        return win::VK_SHIFT;
    case Qt::Key_Control:
        return win::VK_CONTROL;
    case Qt::Key_Alt:
        return win::VK_MENU;
    case Qt::Key_Pause:
        return win::VK_PAUSE;
    case Qt::Key_CapsLock:
        return win::VK_CAPITAL;
    case Qt::Key_Escape:
        return win::VK_ESCAPE;
    case Qt::Key_Space:
        return win::VK_SPACE;
    case Qt::Key_PageUp:
        return win::VK_PRIOR;
    case Qt::Key_PageDown:
        return win::VK_NEXT;
    case Qt::Key_End:
        return win::VK_END;
    case Qt::Key_Home:
        return win::VK_HOME;
    case Qt::Key_Left:
        return win::VK_LEFT;
    case Qt::Key_Up:
        return win::VK_UP;
    case Qt::Key_Right:
        return win::VK_RIGHT;
    case Qt::Key_Down:
        return win::VK_DOWN;
    case Qt::Key_Insert:
        return win::VK_INSERT;
    case Qt::Key_Delete:
        return win::VK_DELETE;
    case Qt::Key_NumLock:
        return win::VK_NUMLOCK;
    case Qt::Key_Asterisk:
        return keypad ? win::VK_MULTIPLY : 0;
    case Qt::Key_Plus:
        return keypad ? win::VK_ADD : 0xBB;
    case Qt::Key_Minus:
        return keypad ? win::VK_SUBTRACT : 0xBD;
    case Qt::Key_Slash:
        return keypad ? win::VK_DIVIDE : 0xBF;
    case Qt::Key_Period:
        return keypad ? win::VK_DECIMAL : 0xBE;
    case Qt::Key_Comma:
        return 0xBC;
    default:
        return 0;
    }
}

namespace {

Qt::CursorShape ShapeOf(win::HCURSOR c) {
    switch (int(c)) {
    case win::IDC_IBEAM:
        return Qt::IBeamCursor;
    case win::IDC_WAIT:
        return Qt::WaitCursor;
    case win::IDC_CROSS:
        return Qt::CrossCursor;
    case win::IDC_SIZENWSE:
        return Qt::SizeFDiagCursor;
    case win::IDC_SIZENESW:
        return Qt::SizeBDiagCursor;
    case win::IDC_SIZEWE:
        return Qt::SizeHorCursor;
    case win::IDC_SIZENS:
        return Qt::SizeVerCursor;
    case win::IDC_SIZEALL:
        return Qt::SizeAllCursor;
    case win::IDC_NO:
        return Qt::ForbiddenCursor;
    case win::IDC_HAND:
        return Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QRect ToQ(const win::RECT& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

QRegion ToRegion(const win::Region& region) {
    QRegion out;
    for (const win::RECT& r : region.Rects())
        out += ToQ(r);
    return out;
}

// The native window: the screen as an image, the decorations drawn over it in the native style.
class ScreenWidget : public QWidget, public win::PresentSink {
  public:
    ScreenWidget(int w, int h) : image_(w, h, QImage::Format_RGB32) {
        image_.fill(Qt::black);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        resize(w, h);
    }

    // Until the pointer moves the layer would take it to stand at (0, 0), and the table's edge
    // scrolling would run towards that corner: it starts where the pointer really is.
    void TellPointerPosition() {
        const QPoint at = mapFromGlobal(QCursor::pos());
        if (rect().contains(at)) win::InjectMouseMove(win::POINT{at.x(), at.y()});
    }

    void Present(const win::RECT& rect, const uint32_t* pixels, int pitch) override {
        for (int y = 0; y < rect.Height(); ++y) {
            auto* dst = reinterpret_cast<uint32_t*>(image_.scanLine(rect.top + y)) + rect.left;
            const uint32_t* src = pixels + size_t(y) * pitch;
            for (int x = 0; x < rect.Width(); ++x)
                dst[x] = 0xFF000000u | src[x];
        }
        update(ToQ(rect));
    }

    QImage& Image() { return image_; }
    // Brings the minimised window back and the game with it.
    std::function<void()> restore;
    // The desktop asks the program to close.
    std::function<void()> closeRequested;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.drawImage(event->rect(), image_, event->rect());
        if (!win::WindowSystemRunning()) return;
        for (const win::NonClientPart& part : win::GetNonClientParts()) {
            if (!event->rect().intersects(ToQ(part.windowRect))) continue;
            QRegion clip = ToRegion(part.visible);
            QRegion nc = QRegion(ToQ(part.windowRect)) - QRegion(ToQ(part.clientRect));
            clip &= nc;
            clip &= event->region();
            if (clip.isEmpty()) continue;
            p.save();
            p.setClipRegion(clip);
            DrawDecorations(p, part);
            p.restore();
        }
    }

    void DrawDecorations(QPainter& p, const win::NonClientPart& part) {
        QStyle* st = style();
        if (part.border > 0) {
            QStyleOptionFrame frame;
            frame.initFrom(this);
            frame.rect = ToQ(part.windowRect);
            frame.lineWidth = part.border;
            frame.midLineWidth = 0;
            frame.state |= part.active ? QStyle::State_Active : QStyle::State_None;
            p.fillRect(frame.rect, palette().window());
            st->drawPrimitive(QStyle::PE_FrameWindow, &frame, &p, this);
        }
        if (part.hasCaption) {
            QStyleOptionTitleBar bar;
            bar.initFrom(this);
            bar.rect = ToQ(part.caption);
            bar.text = QString::fromStdString(part.text);
            bar.subControls = QStyle::SC_TitleBarLabel;
            bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint;
            // The styles read the active state from titleBarState and the palette's colour group.
            if (part.active) {
                bar.state |= QStyle::State_Active;
                bar.titleBarState = int(QStyle::State_Active);
                bar.palette.setCurrentColorGroup(QPalette::Active);
            } else {
                bar.state &= ~QStyle::State_Active;
                bar.titleBarState = int(QStyle::State_None);
                bar.palette.setCurrentColorGroup(QPalette::Inactive);
            }
            st->drawComplexControl(QStyle::CC_TitleBar, &bar, &p, this);
            if (part.hasCloseBox) {
                QStyleOptionButton button;
                button.initFrom(this);
                button.rect = ToQ(part.closeBox);
                button.state |= part.closePressed ? QStyle::State_Sunken : QStyle::State_Raised;
                st->drawPrimitive(QStyle::PE_PanelButtonTool, &button, &p, this);
                const QIcon icon = st->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this);
                const int s = std::min(button.rect.width(), button.rect.height()) - 2;
                icon.paint(&p,
                           QRect(button.rect.center().x() - s / 2, button.rect.center().y() - s / 2, s, s));
            }
        }
        if (part.hasMenu) {
            QStyleOptionMenuItem empty;
            empty.initFrom(this);
            empty.rect = ToQ(part.menuStrip);
            empty.menuItemType = QStyleOptionMenuItem::EmptyArea;
            st->drawControl(QStyle::CE_MenuBarEmptyArea, &empty, &p, this);
            for (const win::MenuStripItem& item : part.menuItems) {
                QStyleOptionMenuItem mi;
                mi.initFrom(this);
                // A strip narrower than its items (the palette's) gets a smaller font rather than cut texts.
                QFont font = mi.font;
                const QString label = QString::fromStdString(win::StripMnemonic(item.text));
                while (font.pointSizeF() > 6 &&
                       QFontMetrics(font).horizontalAdvance(label) > item.rect.Width() - 4)
                    font.setPointSizeF(font.pointSizeF() - 0.5);
                mi.font = font;
                p.setFont(font);
                mi.rect = ToQ(item.rect);
                mi.text = QString::fromStdString(item.text);
                mi.menuItemType = QStyleOptionMenuItem::Normal;
                mi.menuRect = ToQ(part.menuStrip);
                st->drawControl(QStyle::CE_MenuBarItem, &mi, &p, this);
            }
        }
        for (const win::ScrollBarPart* sb : {&part.vscroll, &part.hscroll}) {
            if (!sb->shown) continue;
            QStyleOptionSlider s;
            s.initFrom(this);
            // Drawn apart and copied, because some styles set their own clip while drawing a scroll bar.
            const QRect target = ToQ(sb->rect);
            QPixmap pm(target.size());
            pm.fill(palette().window().color());
            QPainter pp(&pm);
            s.rect = QRect(QPoint(0, 0), target.size());
            s.orientation = sb == &part.vscroll ? Qt::Vertical : Qt::Horizontal;
            if (s.orientation == Qt::Horizontal) s.state |= QStyle::State_Horizontal;
            s.minimum = sb->minPos;
            s.maximum = std::max(sb->minPos, sb->maxPos - std::max(int(sb->page) - 1, 0));
            s.pageStep = std::max(1, int(sb->page));
            s.singleStep = 1;
            s.sliderPosition = s.sliderValue = sb->pos;
            s.subControls = QStyle::SC_All;
            st->drawComplexControl(QStyle::CC_ScrollBar, &s, &pp, this);
            pp.end();
            p.drawPixmap(target.topLeft(), pm);
        }
        if (part.vscroll.shown && part.hscroll.shown)
            p.fillRect(QRect(part.vscroll.rect.left, part.hscroll.rect.top, part.vscroll.rect.Width(),
                             part.hscroll.rect.Height()),
                       palette().window());
    }

    static win::MouseButton ButtonOf(Qt::MouseButton b) {
        if (b == Qt::RightButton) return win::MouseButton::Right;
        if (b == Qt::MiddleButton) return win::MouseButton::Middle;
        return win::MouseButton::Left;
    }
    static win::POINT At(const QPointF& p) { return win::POINT{int(p.x()), int(p.y())}; }

    void mouseMoveEvent(QMouseEvent* e) override { win::InjectMouseMove(At(e->position())); }
    // The pointer comes (back) in without moving, as when a dialog over the window closes: the
    // layer learns where it stands, or it would act on the last place it saw.
    void enterEvent(QEnterEvent* e) override { win::InjectMouseMove(At(e->position())); }
    void mousePressEvent(QMouseEvent* e) override {
        if (RestoredByInput()) return;
        win::InjectMouseButton(ButtonOf(e->button()), true, At(e->position()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // The layer finds double clicks itself from the presses and their times.
        win::InjectMouseButton(ButtonOf(e->button()), true, At(e->position()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        win::InjectMouseButton(ButtonOf(e->button()), false, At(e->position()));
    }
    void wheelEvent(QWheelEvent* e) override {
        win::InjectMouseWheel(e->angleDelta().y(), At(e->position()));
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (RestoredByInput()) return;
        const unsigned vk = VirtualKeyFromQt(e->key(), e->modifiers() & Qt::KeypadModifier);
        if (vk) win::InjectKey(vk, true, e->isAutoRepeat());
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (e->isAutoRepeat()) return; // a held key sends no releases between its repeats
        const unsigned vk = VirtualKeyFromQt(e->key(), e->modifiers() & Qt::KeypadModifier);
        if (vk) win::InjectKey(vk, false);
    }
    void focusOutEvent(QFocusEvent*) override {
        // Keys held while the window lost the keyboard would stay down for ever.
        for (unsigned vk : {win::VK_SHIFT, win::VK_CONTROL, win::VK_MENU})
            if (win::GetAsyncKeyState(int(vk)) & 0x8000) win::InjectKey(vk, false);
    }
    bool focusNextPrevChild(bool) override { return false; } // Tab is a key of the game
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange || !win::WindowSystemRunning()) return;
        // The desktop minimised or restored the window (taskbar, window manager): the layer's
        // application windows follow, so the program sees its own minimise and restore.
        const bool minimized = isMinimized();
        win::PostTask([minimized] {
            for (win::HWND top : win::TopLevelWindows()) {
                if (!win::IsWindow(top) || !(top->GetStyle() & win::WS_VISIBLE)) continue;
                if (minimized && !top->IsIconic() && (top->GetExStyle() & win::WS_EX_APPWINDOW))
                    top->ShowWindow(win::SW_MINIMIZE);
                else if (!minimized && top->IsIconic())
                    top->ShowWindow(win::SW_RESTORE);
            }
        });
    }

    // The desktop's close (its close button, its Alt+F4, the end of the session) would hide the only
    // window and leave the game running unseen, its puzzle unsaved: the program closes itself instead.
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (closeRequested) closeRequested();
    }

  private:
    // Input that reaches the window while it is minimised means it is still on the screen, as it stays
    // without a window manager: the player wants the game back rather than a click on a blank screen.
    bool RestoredByInput() {
        if (!isMinimized() || !restore) return false;
        restore();
        return true;
    }

    QImage image_;
};

} // namespace

// A dialog of the game that was hidden while it had the keyboard can keep it: the toolkit still
// delivers the keys to its window, and the game would not see them. Keys that reach a hidden
// window go to the game's window instead.
class KeyRescue : public QObject {
  public:
    explicit KeyRescue(QWidget* screen) : screen_(screen) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !screen_ || w->window() == screen_ || w->window()->isVisible() || !screen_->isVisible())
            return false;
        QCoreApplication::sendEvent(screen_, event);
        return true;
    }

  private:
    QWidget* screen_;
};

// Without a window manager nobody hands the keyboard back when one of our dialogs closes: the X
// server drops it on the root window and the toolkit takes the application for inactive, and the
// game minimises itself with no desktop left to restore it. Whenever a dialog of ours goes away
// while it held the activation, the activation goes to the next modal window of ours, else to the
// game's window. A window manager does the same, so nothing changes there.
class ActivationKeeper : public QObject {
  public:
    explicit ActivationKeeper(QWidget* screen) : screen_(screen) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow() || w == screen_) return false;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Dialog && type != Qt::Window && type != Qt::Sheet) return false;
        QWidget* active = QApplication::activeWindow();
        if (active && active != w && active->isVisible()) return false; // another window of ours has it
        closedAt_.start();
        QWidget* next = QApplication::activeModalWidget();
        if (!next || next == w || !next->isVisible()) next = screen_;
        if (next == screen_ && (!screen_->isVisible() || screen_->isMinimized())) return false;
        next->activateWindow();
        return false;
    }
    // True shortly after one of our dialogs gave the activation back: a deactivation then is the
    // gap while the keyboard moves, not another application taking it.
    bool JustHandedBack() const { return closedAt_.isValid() && closedAt_.elapsed() < 1000; }

  private:
    QWidget* screen_;
    QElapsedTimer closedAt_;
};

struct Frontend::Impl {
    std::unique_ptr<QApplication> ownApp;
    std::unique_ptr<win::MemoryScreen> screen;
    std::unique_ptr<ScreenWidget> widget;
    std::unique_ptr<QtNativeUi> ui;
    std::atomic<bool> wakePending{false};
    bool fullScreen = true;
    QMetaObject::Connection stateConnection;
    std::unique_ptr<KeyRescue> keyRescue;
    std::unique_ptr<ActivationKeeper> activationKeeper;
    // A deactivation that waits to be confirmed; the game has not been told of it.
    bool deactivationPending = false;

    static void ReportActivation(bool active) {
        if (win::WindowSystemRunning()) win::NotifyAppActivation(active);
    }
    void OnStateChanged(Qt::ApplicationState s) {
        const bool active = s == Qt::ApplicationActive;
        if (active) {
            // Activated while minimised, which only a missing window manager lets happen: the
            // desktop's restore will not come, so the game comes back with the activation.
            if (widget->isMinimized()) RestoreWindow();
            // The game never heard of the deactivation this ends.
            if (deactivationPending)
                deactivationPending = false;
            else
                ReportActivation(true);
            return;
        }
        if (!activationKeeper || !activationKeeper->JustHandedBack() || !widget->isVisible() ||
            widget->isMinimized()) {
            ReportActivation(false);
            return;
        }
        // Our own dialog just closed: the keyboard is on its way back to the game's window. Only
        // when it has not arrived a moment later has another application taken it.
        if (deactivationPending) return;
        deactivationPending = true;
        widget->activateWindow();
        QTimer::singleShot(500, widget.get(), [this] {
            if (!deactivationPending) return;
            deactivationPending = false;
            if (QGuiApplication::applicationState() != Qt::ApplicationActive) ReportActivation(false);
        });
    }
    // The close goes to the program's main window (the bottom-most one on the task bar) as Alt+F4
    // sends it, so that it asks what it must before it goes. While a modal dialog of ours disables
    // that window the dialog is closed first, as its own close box would close it.
    static void RequestProgramClose() {
        if (!win::WindowSystemRunning()) return;
        const std::vector<win::HWND> tops = win::TopLevelWindows();
        win::HWND main = nullptr;
        for (win::HWND w : tops)
            if (w->IsWindow() && (w->GetExStyle() & win::WS_EX_APPWINDOW)) main = w;
        if (!main && !tops.empty()) main = tops.back();
        if (!main) return;
        win::HWND target = main;
        if (!main->IsWindowEnabled()) {
            win::HWND active = win::GetActiveWindow();
            if (!active || active == main || !active->IsWindow() || !active->IsWindowEnabled()) return;
            target = active;
        }
        target->PostMessage(win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
    }
    void RestoreWindow() {
        if (fullScreen)
            widget->showFullScreen();
        else
            widget->showNormal();
        widget->raise();
        widget->activateWindow();
    }
};

Frontend::Frontend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Frontend> Frontend::Start(int& argc, char** argv, const FrontendOptions& options) {
    auto impl = std::make_unique<Impl>();
    if (!QCoreApplication::instance()) impl->ownApp = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(options.title));
    int w = options.width, h = options.height;
    if (w <= 0 || h <= 0) {
        QScreen* s = QGuiApplication::primaryScreen();
        const QSize size = s ? s->size() : QSize(1024, 768);
        w = size.width();
        h = size.height();
    }
    impl->fullScreen = options.fullScreen;
    impl->screen = std::make_unique<win::MemoryScreen>(w, h);
    impl->widget = std::make_unique<ScreenWidget>(w, h);
    impl->widget->setWindowTitle(QString::fromStdString(options.title));
    impl->screen->SetSink(impl->widget.get());
    impl->ui = std::make_unique<QtNativeUi>(impl->widget.get());
    win::SetNativeUi(impl->ui.get());
    InstallPreviewFileDialog();
    win::InitWindowSystem(impl->screen.get());

    Impl* raw = impl.get();
    win::PlatformHooks hooks;
    hooks.processEvents = [raw](bool wait, int timeoutMs) {
        if (!wait) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return;
        }
        std::unique_ptr<QTimer> timer;
        if (timeoutMs >= 0) {
            timer = std::make_unique<QTimer>();
            timer->setSingleShot(true);
            timer->start(timeoutMs);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    };
    hooks.wake = [raw] {
        // One wake-up event at a time is enough: the loop drains the whole queue once it runs.
        if (raw->wakePending.exchange(true)) return;
        QMetaObject::invokeMethod(
            qApp, [raw] { raw->wakePending.store(false); }, Qt::QueuedConnection);
    };
    hooks.minimized = [raw](win::HWND, bool minimized) {
        if (minimized) {
            if (!raw->widget->isMinimized()) raw->widget->showMinimized();
        } else if (raw->widget->isMinimized()) {
            if (raw->fullScreen)
                raw->widget->showFullScreen();
            else
                raw->widget->showNormal();
        }
    };
    hooks.cursorChanged = [raw](win::HCURSOR c) {
        if (c >= 32512) {
            raw->widget->setCursor(QCursor(ShapeOf(c)));
            return;
        }
        // A cursor resource of the program: RGBA pixels with their hot spot.
        if (auto data = win::FindResource("CURSOR", int(c))) {
            if (auto cursor = win::DecodeCursorResource(*data)) {
                QImage img(cursor->rgba.data(), cursor->width, cursor->height, cursor->width * 4,
                           QImage::Format_RGBA8888);
                raw->widget->setCursor(QCursor(QPixmap::fromImage(img.copy()), cursor->hotX, cursor->hotY));
                return;
            }
        }
        raw->widget->setCursor(Qt::ArrowCursor);
    };
    win::SetPlatformHooks(std::move(hooks));
    impl->stateConnection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                                             [raw](Qt::ApplicationState s) { raw->OnStateChanged(s); });
    if (options.fullScreen)
        impl->widget->showFullScreen();
    else
        impl->widget->show();
    impl->widget->setFocus();
    impl->widget->TellPointerPosition();
    impl->keyRescue = std::make_unique<KeyRescue>(impl->widget.get());
    qApp->installEventFilter(impl->keyRescue.get());
    impl->widget->restore = [raw] { raw->RestoreWindow(); };
    impl->widget->closeRequested = [] { Impl::RequestProgramClose(); };
    impl->activationKeeper = std::make_unique<ActivationKeeper>(impl->widget.get());
    qApp->installEventFilter(impl->activationKeeper.get());
    return std::unique_ptr<Frontend>(new Frontend(std::move(impl)));
}

Frontend::~Frontend() {
    QObject::disconnect(impl_->stateConnection);
    if (impl_->keyRescue) qApp->removeEventFilter(impl_->keyRescue.get());
    impl_->keyRescue.reset();
    if (impl_->activationKeeper) qApp->removeEventFilter(impl_->activationKeeper.get());
    impl_->activationKeeper.reset();
    win::ShutdownWindowSystem();
    win::SetNativeUi(nullptr);
    impl_->screen->SetSink(nullptr);
    impl_->widget->hide();
    impl_->widget.reset();
    impl_->ui.reset();
    QCoreApplication::processEvents();
}

win::MemoryScreen& Frontend::Screen() {
    return *impl_->screen;
}

void Frontend::BringToFront() {
    QWidget* w = impl_->widget.get();
    if (w->isMinimized()) {
        impl_->RestoreWindow();
        return;
    }
    w->raise();
    w->activateWindow();
}

bool Frontend::SaveScreenshot(const std::string& path) {
    QCoreApplication::processEvents();
    return impl_->widget->grab().save(QString::fromStdString(path), "PNG");
}

} // namespace qtui
