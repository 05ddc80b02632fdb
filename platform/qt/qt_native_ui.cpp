/*
 * Implements the window layer's dialogs, message boxes, file and colour pickers, popup menus and
 * tooltips with Qt widgets. A TemplateDialog builds widgets from a dialog template and turns their
 * signals, mouse events and keys into window messages for the owning Dialog; a QtDialogBackend
 * works the other way, reading and changing those widgets by control id. The owner is tested with
 * IsWindow before a message goes to it, since it may be gone while the widgets still live. The
 * blocking calls show a Qt window and then wait in ModalWait, which runs the layer's own modal
 * loop until a Qt signal finishes it. Layer positions are relative to the parent widget and are
 * mapped to and from global ones here.
 */
#include "platform/qt/qt_native_ui.h"

#include <algorithm>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>

#include "platform/win/menu.h"
#include "platform/win/window_system.h"

namespace qtui {

using namespace win;

// ---------------------------------------------------------------------------------------------------------

struct ModalWait::Host : Window {
    // Set in the constructor, so the flag is already in place when ModalWait creates the window.
    Host() { SetNative(true); }
};

// A modal loop belongs to a window of the layer, so each wait makes one for itself, with no title,
// no owner and an empty rectangle. Finish thereby ends the loop of this wait and not that of
// another.
ModalWait::ModalWait() : host_(std::make_unique<Host>()) {
    host_->Create("", WS_POPUP, RECT{}, nullptr);
}
// Defined here, where Host is a complete type, because unique_ptr needs that to delete it.
ModalWait::~ModalWait() = default;

// Returns at once when Finish came first: a signal that fires while the Qt window is being shown
// would otherwise leave a loop with nothing to end it. The answer is read from result_, so both
// ways out give the same value.
int ModalWait::Run() {
    if (done_) return result_;
    host_->RunModalLoop();
    return result_;
}

// The first call wins. Later ones, such as a second signal while the window is being hidden,
// change neither the result nor the loop.
void ModalWait::Finish(int result) {
    if (done_) return;
    done_ = true;
    result_ = result;
    host_->EndModalLoop(result);
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// An owner-drawn control: the dialog draws it through WM_DRAWITEM into a pixel buffer of its size.
class OwnerDrawWidget : public QFrame {
  public:
    // The owner is a plain pointer that this widget does not own; paintEvent tests it before use.
    OwnerDrawWidget(Dialog* owner, int id, QWidget* parent) : QFrame(parent), owner_(owner), id_(id) {}

  protected:
    // Hands the owner a buffer already filled with the dialog's background colour, so whatever it
    // leaves undrawn blends in. When the owner is gone, the plain background is painted.
    void paintEvent(QPaintEvent*) override {
        QImage img(size(), QImage::Format_RGB32);
        img.fill(palette().window().color());
        if (win::IsWindow(owner_)) {
            std::vector<uint32_t> pixels(size_t(img.width()) * img.height());
            // The buffer is packed without gaps between rows and holds colours with a zero top
            // byte: at a width of 10, the pixel at x 3, y 2 has index 2 * 10 + 3 = 23.
            for (int y = 0; y < img.height(); ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
                for (int x = 0; x < img.width(); ++x)
                    pixels[size_t(y) * img.width() + x] = row[x] & 0xFFFFFF;
            }
            PixelBuffer buffer{pixels.data(), img.width(), img.height(), img.width()};
            DRAWITEMSTRUCT dis;
            dis.CtlID = UINT(id_);
            dis.hDC = &buffer;
            dis.rcItem = RECT{0, 0, img.width(), img.height()};
            dis.itemState = isEnabled() ? 0 : 0x0004; // ODS_DISABLED
            // SendMessage returns after the owner has handled the message, so the structure and
            // the pixels it points to can be locals.
            owner_->SendMessage(WM_DRAWITEM, WPARAM(id_), LPARAM(&dis));
            for (int y = 0; y < img.height(); ++y) {
                auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
                // Format_RGB32 wants 0xFF in the top byte, which was masked out above.
                for (int x = 0; x < img.width(); ++x)
                    row[x] = 0xFF000000u | pixels[size_t(y) * img.width() + x];
            }
        }
        QPainter p(this);
        p.drawImage(0, 0, img);
    }

  private:
    Dialog* owner_;
    int id_;
};

constexpr UINT kTrackbarThumbPosition = 4; // TB_THUMBPOSITION
constexpr UINT kTrackbarEndTrack = 8;      // TB_ENDTRACK

// The length is passed on because a string_view need not end in a zero byte. S is the way back,
// also in UTF-8.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), int(s.size()));
}
std::string S(const QString& s) {
    return s.toStdString();
}

// A control whose shown text differs from the layer's keeps the layer's under this property.
constexpr const char* kLayerText = "layerText";
// Set on a multi-line check box, whose text is wrapped at its width.
constexpr const char* kWrapsText = "wrapsText";

// As natively, a static control's single '&' marks a mnemonic and is not shown; "&&" shows one.
void SetStaticText(QLabel* label, std::string_view text) {
    // The full text is kept so that GetText can return it unchanged: "&Name" is shown as "Name"
    // but still reads back as "&Name".
    label->setProperty(kLayerText, Q(text));
    label->setText(Q(win::StripMnemonic(text)));
}

// Words laid into lines no wider than `width` (a word wider than that gets a line of its own).
QString WrapWords(const QString& text, const QFontMetrics& metrics, int width) {
    // Fills each line as far as it goes. With letters of equal width and room for 10, "one two
    // three four" gives "one two" and "three four". Runs of spaces shrink to one, and a text of
    // spaces alone gives an empty string.
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty()) lines << line;
    return lines.join('\n');
}

// A button's text; a multi-line check box wraps it beside its indicator, as natively.
void SetButtonText(QAbstractButton* button, std::string_view text) {
    // Buttons without the wrap mark show their text as it is. For a marked one the unwrapped text
    // is stored too, so that GetText does not return the line breaks added here. The button must
    // already have its width.
    if (!button->property(kWrapsText).toBool()) {
        button->setText(Q(text));
        return;
    }
    button->setProperty(kLayerText, Q(text));
    QStyle* st = button->style();
    // The room taken by the box and the gap beside it, plus 4 pixels: with 16 + 6 + 4 = 26 in a
    // button 120 wide, lines get 94 pixels. A button narrower than that still wraps, at a width of
    // 1.
    const int indicator = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                          st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button) + 4;
    button->setText(WrapWords(Q(text), button->fontMetrics(), std::max(1, button->width() - indicator)));
}

// A multi-line edit's text as the layer has it ("\r\n" between lines) and as the toolkit does.
QString FromEditText(std::string_view s) {
    QString q = Q(s);
    q.replace("\r\n", "\n");
    return q;
}
// Expects bare "\n" line ends, which is what toPlainText returns; "a\nb" becomes "a\r\nb".
std::string ToEditText(const QString& q) {
    QString out = q;
    out.replace("\n", "\r\n");
    return S(out);
}

// The one formula for both AddString, which sizes the rows, and GetItemHeight, which reports their
// height.
int ListItemHeight(const QListWidget& list) {
    return list.fontMetrics().height() + 2;
}

// Dialog units to pixels by the dialog font's average character width and height.
struct DialogUnits {
    int baseX, baseY;
    explicit DialogUnits(const QFont& font) {
        QFontMetrics fm(font);
        const QString sample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        // The average width of the 52 letters, rounded to the nearest pixel: a sample 364 wide
        // gives (14 + 1) / 2 = 7, one 390 wide gives (15 + 1) / 2 = 8. The lower bound of 1 keeps
        // sizes from collapsing to zero.
        baseX = std::max(1, (fm.horizontalAdvance(sample) / 26 + 1) / 2);
        baseY = std::max(1, fm.height());
    }
    // Multiplies before dividing, so that the fraction is lost just once, at the end: with baseX
    // 7, X(10) is 70 / 4 = 17; with baseY 16, Y(14) is 224 / 8 = 28.
    int X(int dlu) const { return dlu * baseX / 4; }
    int Y(int dlu) const { return dlu * baseY / 8; }
};

} // namespace

// Creates the widgets in template order, on which the grouping of radio buttons and Qt's default
// tab order depend. Each gets its id in decimal as object name, which ControlIdOf and GetFocus
// read back, and an entry in controls_ for lookup by id. Qt deletes the widgets with the dialog;
// the owner is merely pointed to.
TemplateDialog::TemplateDialog(Dialog& owner, const DialogTemplate& tmpl, QWidget* parent)
    : QDialog(parent), owner_(&owner) {
    setWindowTitle(Q(tmpl.caption));
    // Done before the window is first shown, because changing the flags of a visible widget hides
    // it.
    if (!tmpl.hasCaption) setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    const DialogUnits du(font());
    // Without a frame of ours the dialog is its own client area. This and frame_ must be settled
    // before SetWindowSize, which lays out the client area, and before the controls, which become
    // its children.
    client_ = this;
    if (tmpl.sizingBorder && !tmpl.hasCaption) {
        // The frame is ours: a margin around the client area whose top edge sizes the window.
        sizing_ = true;
        frame_ = GetSystemMetrics(SM_CXFRAME);
        client_ = new QWidget(this);
        client_->setObjectName("client");
    }
    SetWindowSize(QSize(du.X(tmpl.cx), du.Y(tmpl.cy)));
    QButtonGroup* group = nullptr;
    ControlKind previous = ControlKind::Static;
    for (const DialogControl& c : tmpl.controls) {
        QWidget* w = nullptr;
        const int id = c.id;
        switch (c.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* b = new QPushButton(Q(c.text), client_);
            // Push buttons in a QDialog are auto-default: the one with the focus would take Enter
            // away from the template's default button.
            b->setAutoDefault(false);
            if (c.kind == ControlKind::DefPushButton) {
                defaultButton_ = id;
                b->setDefault(true);
            }
            connect(b, &QPushButton::clicked, this, [this, id] { Command(id, BN_CLICKED); });
            w = b;
            break;
        }
        case ControlKind::CheckBox: {
            auto* b = new QCheckBox(Q(c.text), client_);
            if (c.style & kMultiLine) b->setProperty(kWrapsText, true);
            // clicked is not emitted by setChecked, so a state set through SetCheck sends no
            // command back to the owner. The same holds for radio buttons.
            connect(b, &QCheckBox::clicked, this, [this, id] { Command(id, BN_CLICKED); });
            w = b;
            break;
        }
        case ControlKind::RadioButton: {
            auto* b = new QRadioButton(Q(c.text), client_);
            // Auto-exclusion would cover all radio buttons with the same parent; the QButtonGroup
            // below limits it to one run of them.
            b->setAutoExclusive(false);
            // A new group begins at the first radio button, after a control of another kind, or
            // where the template marks a start. The order radio, radio, edit, radio therefore
            // makes two groups, of two buttons and one.
            if (!group || previous != ControlKind::RadioButton || (c.style & kGroupStart)) {
                group = new QButtonGroup(this);
                group->setExclusive(true);
            }
            group->addButton(b);
            connect(b, &QRadioButton::clicked, this, [this, id] { Command(id, BN_CLICKED); });
            w = b;
            break;
        }
        case ControlKind::GroupBox:
            w = new QGroupBox(Q(c.text), client_);
            break;
        case ControlKind::Static: {
            auto* l = new QLabel(client_);
            // Texts carry names of files and players: shown as they are, never read as markup.
            l->setTextFormat(Qt::PlainText);
            SetStaticText(l, c.text);
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = l;
            break;
        }
        case ControlKind::Edit:
            if (c.style & kMultiLine) {
                auto* e = new QPlainTextEdit(Q(c.text), client_);
                e->setReadOnly(c.style & kReadOnly);
                // This signal also fires when code changes the text, so SetText and AppendText
                // block it while they write.
                connect(e, &QPlainTextEdit::textChanged, this, [this, id] { Command(id, EN_CHANGE); });
                w = e;
            } else {
                auto* e = new QLineEdit(Q(c.text), client_);
                e->setReadOnly(c.style & kReadOnly);
                if (c.style & kPassword) e->setEchoMode(QLineEdit::Password);
                // textEdited is not emitted by setText, so SetText needs no signal blocker for a
                // single-line edit.
                connect(e, &QLineEdit::textEdited, this, [this, id] { Command(id, EN_CHANGE); });
                w = e;
            }
            break;
        case ControlKind::ListBox: {
            auto* l = new QListWidget(client_);
            if (c.style & kNoSelection) l->setSelectionMode(QAbstractItemView::NoSelection);
            connect(l, &QListWidget::itemSelectionChanged, this, [this, id] { Command(id, LBN_SELCHANGE); });
            connect(l, &QListWidget::itemDoubleClicked, this, [this, id] { Command(id, LBN_DBLCLK); });
            w = l;
            break;
        }
        case ControlKind::ComboBox: {
            auto* cb = new QComboBox(client_);
            // activated reports a choice by the user, even of the item already selected, and is
            // not emitted by setCurrentIndex.
            connect(cb, &QComboBox::activated, this, [this, id] { Command(id, CBN_SELCHANGE); });
            w = cb;
            break;
        }
        case ControlKind::Slider: {
            // The template's shape decides the direction: 10 wide by 80 high is vertical, and
            // equal sides count as horizontal.
            auto* s = new QSlider(c.cy > c.cx ? Qt::Vertical : Qt::Horizontal, client_);
            s->setRange(0, 100);
            // Actions come from the user's keys and mouse; setValue does not trigger them, so
            // SetPos causes no scroll message.
            connect(s, &QSlider::actionTriggered, this, [this, s, id](int) {
                // The action's value is applied after this signal.
                QTimer::singleShot(0, this, [this, s, id] {
                    // With the dialog as context, the callback is dropped if the dialog is deleted
                    // first, and the slider goes with it as its child. The owner can go earlier,
                    // and handling the first message may end it, so it is tested before each send.
                    if (!win::IsWindow(owner_)) return;
                    const UINT msg = s->orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
                    // The code goes in the low word and the position in the high word. lParam
                    // carries the control's id, where a native message would have the control's
                    // window handle.
                    owner_->SendMessage(msg, MAKEWPARAM(int(kTrackbarThumbPosition), s->value()), LPARAM(id));
                    if (win::IsWindow(owner_))
                        owner_->SendMessage(msg, MAKEWPARAM(int(kTrackbarEndTrack), s->value()), LPARAM(id));
                });
            });
            w = s;
            break;
        }
        case ControlKind::Progress: {
            auto* p = new QProgressBar(client_);
            p->setTextVisible(false);
            p->setRange(0, 100);
            w = p;
            break;
        }
        case ControlKind::OwnerDraw:
            w = new OwnerDrawWidget(&owner, id, client_);
            break;
        case ControlKind::ScrollBar: {
            // Only its arrows and page areas matter: the bar stays centred so that every click is
            // a step, never a limit.
            auto* s = new QScrollBar(c.cy > c.cx ? Qt::Vertical : Qt::Horizontal, client_);
            s->setRange(-1000, 1000);
            s->setValue(0);
            connect(s, &QScrollBar::actionTriggered, this, [this, s, id](int action) {
                // The action is translated now, as it is known only inside this signal, and the
                // lambda below keeps the result.
                UINT code = SB_ENDSCROLL;
                switch (action) {
                case QAbstractSlider::SliderSingleStepSub:
                    code = SB_LINEUP;
                    break;
                case QAbstractSlider::SliderSingleStepAdd:
                    code = SB_LINEDOWN;
                    break;
                case QAbstractSlider::SliderPageStepSub:
                    code = SB_PAGEUP;
                    break;
                case QAbstractSlider::SliderPageStepAdd:
                    code = SB_PAGEDOWN;
                    break;
                case QAbstractSlider::SliderToMinimum:
                    code = SB_TOP;
                    break;
                case QAbstractSlider::SliderToMaximum:
                    code = SB_BOTTOM;
                    break;
                // Other actions, such as dragging the thumb, send nothing.
                default:
                    return;
                }
                QTimer::singleShot(0, this, [this, s, id, code] {
                    // Centred again before the message goes out, so that it happens even when the
                    // owner is gone. The slider is not touched after the send, which may lead to
                    // the dialog's end.
                    s->setValue(0);
                    if (!win::IsWindow(owner_)) return;
                    const UINT msg = s->orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
                    owner_->SendMessage(msg, MAKEWPARAM(int(code), 0), LPARAM(id));
                });
            });
            w = s;
            break;
        }
        }
        previous = c.kind;
        w->setObjectName(QString::number(id));
        // A drop-down list's height in the template includes its open list; closed, it is as tall
        // as the toolkit draws one.
        const int height =
            c.kind == ControlKind::ComboBox ? std::min(du.Y(c.cy), w->sizeHint().height()) : du.Y(c.cy);
        // For example, a combo box 80 units high with baseY 16 would take 160 pixels; with a size
        // hint of 26 it gets 26. A template height below the hint is kept.
        w->setGeometry(du.X(c.x), du.Y(c.y), du.X(c.cx), height);
        // Wrapped once its width is known.
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->property(kWrapsText).toBool())
            SetButtonText(b, c.text);
        // A group box may come after the controls it frames, and would then lie over them and take
        // their clicks.
        if (c.kind == ControlKind::GroupBox) w->lower();
        // Hidden explicitly, since children not hidden this way appear together with the dialog.
        if (c.style & kInitiallyHidden) w->hide();
        controls_.emplace(id, w);
    }
    // Runs after all controls exist. findChildren also reaches inner widgets, such as a list's
    // viewport, which receive the mouse events in place of the control itself.
    if (tmpl.forwardsMouse || sizing_) {
        WatchMouse(this);
        for (QWidget* w : findChildren<QWidget*>())
            WatchMouse(w);
    }
}

void TemplateDialog::WatchMouse(QWidget* w) {
    // Without tracking, Qt reports moves only while a button is held down.
    w->setMouseTracking(true);
    w->installEventFilter(this);
}

// A fixed size keeps the user from resizing the window through the desktop. With a frame of ours
// the margin is taken from every side: 300 by 200 with a frame of 4 leaves a client area of 292 by
// 192 at (4, 4).
void TemplateDialog::SetWindowSize(QSize size) {
    setFixedSize(size);
    if (client_ != this)
        client_->setGeometry(frame_, frame_, std::max(0, size.width() - 2 * frame_),
                             std::max(0, size.height() - 2 * frame_));
}

// Climbs from an inner widget to the control that contains it, passing names that are not numbers
// and widgets that are not the one entered under their id. Labels and group boxes answer 0, the
// same as the bare dialog.
int TemplateDialog::ControlIdOf(QObject* object) const {
    for (QObject* o = object; o && o != this && o != client_; o = o->parent()) {
        bool ok = false;
        const int id = o->objectName().toInt(&ok);
        if (!ok) continue;
        auto it = controls_.find(id);
        if (it == controls_.end() || it->second != o) continue;
        if (qobject_cast<QLabel*>(o) || qobject_cast<QGroupBox*>(o)) return 0;
        return id;
    }
    return 0;
}

// Watches mouse events without consuming them: first it handles dragging by the top frame, then it
// forwards moves and some button events to the owner. Double clicks have an event type of their
// own and are not forwarded.
bool TemplateDialog::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPosition().toPoint();
    // The layer's screen is the parent window's area.
    const QPoint layer = parentWidget() ? parentWidget()->mapFromGlobal(global) : global;
    const POINT screen{layer.x(), layer.y()};
    if (sizing_ && watched == this) {
        const bool onTop = me->position().toPoint().y() < frame_;
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton && onTop &&
            win::IsWindow(owner_)) {
            dragging_ = true;
            // Measured in global coordinates, because the dialog itself moves under the mouse
            // while its top edge is dragged.
            dragStartY_ = global.y();
            dragStartRect_ = owner_->WindowRect();
        } else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
            dragging_ = false;
        } else if (type == QEvent::MouseMove) {
            if (dragging_ && (me->buttons() & Qt::LeftButton) && win::IsWindow(owner_)) {
                // Computed from the rectangle at the press and the whole distance since, so errors
                // do not add up from step to step. With top 100 and bottom 400, dragging up by 30
                // proposes 70; dragging down by 350 stops at 400, which keeps the height from
                // going negative.
                RECT proposed = dragStartRect_;
                proposed.top = std::min(proposed.bottom, proposed.top + (global.y() - dragStartY_));
                owner_->SizeFromEdge(WMSZ_TOP, proposed);
            }
            if (onTop || dragging_)
                setCursor(Qt::SizeVerCursor);
            else
                unsetCursor();
        }
    }
    // Stays 0 for left presses and right releases, which are not forwarded.
    UINT message = 0;
    if (type == QEvent::MouseMove)
        message = WM_MOUSEMOVE;
    else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton)
        message = WM_LBUTTONUP;
    else if (type == QEvent::MouseButtonPress && me->button() == Qt::RightButton)
        message = WM_RBUTTONDOWN;
    if (!message || !win::IsWindow(owner_)) return false;
    // An event that a control leaves to its parent comes by again (as a copy): forward it once.
    const quint64 stamp = me->timestamp();
    // The innermost widget sees an event first, so the id sent along is that of the control under
    // the mouse; the copies on the way up match in kind, time, place and buttons and are dropped.
    if (message == lastMessage_ && stamp == lastTimestamp_ && global == lastGlobal_ &&
        me->buttons() == lastButtons_)
        return false;
    lastMessage_ = message;
    lastTimestamp_ = stamp;
    lastGlobal_ = global;
    lastButtons_ = me->buttons();
    WPARAM keys = 0;
    // buttons() describes the state after the event, so a left release carries no MK_LBUTTON while
    // a right press does carry MK_RBUTTON, as in native messages.
    if (me->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
    if (me->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
    if (me->buttons() & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (me->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (me->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    owner_->DeliverMouse(message, screen, keys, ControlIdOf(watched));
    return false; // the event takes its usual path
}

// Null for an unknown id. The backend relies on that: qobject_cast of null is null, so its methods
// then do nothing or return a default.
QWidget* TemplateDialog::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Handling the command can end the dialog, so callers do this last and touch nothing afterwards.
void TemplateDialog::Command(int id, unsigned notification) {
    if (win::IsWindow(owner_)) owner_->SendMessage(WM_COMMAND, MAKEWPARAM(id, int(notification)), 0);
}

// Gets the keys that the focused control leaves over; a multi-line edit, for one, uses Enter
// itself. Both keys become commands, so QDialog's own handling does not close the window, and
// Escape sends IDCANCEL even when the template has no such button.
void TemplateDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Command(defaultButton_, BN_CLICKED);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        Command(IDCANCEL, BN_CLICKED);
        return;
    }
    QDialog::keyPressEvent(e);
}

void TemplateDialog::closeEvent(QCloseEvent* e) {
    // The dialog's own code decides whether it ends.
    e->ignore();
    Command(IDCANCEL, BN_CLICKED);
}

// Together with accept, keeps Qt from hiding the dialog by itself: both become commands, and the
// window goes away when the backend hides it.
void TemplateDialog::reject() {
    Command(IDCANCEL, BN_CLICKED);
}
void TemplateDialog::accept() {
    Command(IDOK, BN_CLICKED);
}

// ---------------------------------------------------------------------------------------------------------

QtDialogBackend::QtDialogBackend(Dialog& dialog, const DialogTemplate& tmpl, QWidget* parent)
    : dialog_(new TemplateDialog(dialog, tmpl, parent)), centred_(tmpl.centred) {}

// The backend may be destroyed from inside a signal of one of the dialog's own widgets, so the
// widgets are deleted later, when control is back in the event loop.
QtDialogBackend::~QtDialogBackend() {
    dialog_->hide();
    dialog_->deleteLater();
}

void QtDialogBackend::Show(bool modal) {
    // Must precede show(), as a change of modality has no effect on a visible window.
    dialog_->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    QWidget* p = dialog_->parentWidget();
    // With the parent's 800 by 600 area at global (100, 50) and a dialog of 300 by 200, the
    // centres are (499, 349) and (149, 99), so the dialog goes to (350, 250).
    if (p && centred_) dialog_->move(p->mapToGlobal(p->rect().center()) - dialog_->rect().center());
    dialog_->show();
    dialog_->raise();
    // A modeless window that places itself stays beside the game without taking its keys.
    if (modal || centred_) dialog_->activateWindow();
}

// Only hides the window: its controls can still be read until the backend is destroyed.
void QtDialogBackend::Close() {
    dialog_->hide();
}

bool QtDialogBackend::HasControl(int id) const {
    return dialog_->Control(id) != nullptr;
}

void QtDialogBackend::SetTitle(std::string_view text) {
    dialog_->setWindowTitle(Q(text));
}

void QtDialogBackend::SetText(int id, std::string_view text) {
    QWidget* w = dialog_->Control(id);
    if (auto* x = qobject_cast<QLineEdit*>(w)) {
        x->setText(Q(text));
    } else if (auto* x = qobject_cast<QPlainTextEdit*>(w)) {
        // Keeps textChanged from sending EN_CHANGE for a change the owner made itself.
        QSignalBlocker block(x);
        x->setPlainText(FromEditText(text));
    } else if (auto* x = qobject_cast<QLabel*>(w)) {
        SetStaticText(x, text);
    } else if (auto* x = qobject_cast<QAbstractButton*>(w)) {
        SetButtonText(x, text);
    } else if (auto* x = qobject_cast<QGroupBox*>(w)) {
        x->setTitle(Q(text));
    } else if (auto* x = qobject_cast<QComboBox*>(w)) {
        // Selects the item with exactly this text; an unknown text leaves the selection as it was
        // and adds nothing.
        const int i = x->findText(Q(text));
        if (i >= 0) x->setCurrentIndex(i);
    }
}

std::string QtDialogBackend::GetText(int id) const {
    QWidget* w = dialog_->Control(id);
    // Comes first, because for labels and wrapped check boxes the shown text differs from the one
    // that was set.
    if (w && w->property(kLayerText).isValid()) return S(w->property(kLayerText).toString());
    if (auto* x = qobject_cast<QLineEdit*>(w)) return S(x->text());
    if (auto* x = qobject_cast<QPlainTextEdit*>(w)) return ToEditText(x->toPlainText());
    if (auto* x = qobject_cast<QLabel*>(w)) return S(x->text());
    if (auto* x = qobject_cast<QAbstractButton*>(w)) return S(x->text());
    if (auto* x = qobject_cast<QGroupBox*>(w)) return S(x->title());
    if (auto* x = qobject_cast<QComboBox*>(w)) return S(x->currentText());
    if (auto* x = qobject_cast<QListWidget*>(w))
        return x->currentItem() ? S(x->currentItem()->text()) : std::string();
    return {};
}

// Any nonzero state checks the button, and GetCheck answers just 0 or 1. Checking a grouped radio
// button unchecks the others in its group.
void QtDialogBackend::SetCheck(int id, int state) {
    if (auto* b = qobject_cast<QAbstractButton*>(dialog_->Control(id))) {
        if (auto* g = b->group(); g && !state && b->isChecked()) {
            // An exclusive group cannot uncheck its checked button by itself.
            g->setExclusive(false);
            b->setChecked(false);
            g->setExclusive(true);
            return;
        }
        b->setChecked(state != 0);
    }
}

int QtDialogBackend::GetCheck(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(dialog_->Control(id));
    return b && b->isChecked() ? 1 : 0;
}

// A reversed range shrinks to its lower end: 10 to 5 becomes 10 to 10.
void QtDialogBackend::SetRange(int id, int minPos, int maxPos) {
    QWidget* w = dialog_->Control(id);
    if (auto* s = qobject_cast<QSlider*>(w)) {
        QSignalBlocker block(s);
        s->setRange(minPos, std::max(minPos, maxPos));
    } else if (auto* p = qobject_cast<QProgressBar*>(w)) {
        p->setRange(minPos, std::max(minPos, maxPos));
    }
}

void QtDialogBackend::SetPageSize(int id, int page) {
    if (auto* s = qobject_cast<QSlider*>(dialog_->Control(id))) s->setPageStep(std::max(1, page));
}

void QtDialogBackend::SetPos(int id, int pos) {
    QWidget* w = dialog_->Control(id);
    if (auto* s = qobject_cast<QSlider*>(w)) {
        QSignalBlocker block(s);
        s->setValue(pos);
    } else if (auto* p = qobject_cast<QProgressBar*>(w)) {
        // QProgressBar ignores values outside its range, so they are clamped first: 120 in a range
        // of 0 to 100 shows as 100. QSlider clamps by itself.
        p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
    }
}

int QtDialogBackend::GetPos(int id) const {
    QWidget* w = dialog_->Control(id);
    if (auto* s = qobject_cast<QSlider*>(w)) return s->value();
    if (auto* p = qobject_cast<QProgressBar*>(w)) return p->value();
    return 0;
}

// Returns the index of the new item, or -1 when the id names neither a combo box nor a list.
int QtDialogBackend::AddString(int id, std::string_view text) {
    QWidget* w = dialog_->Control(id);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QSignalBlocker block(c);
        c->addItem(Q(text));
        // Qt selects the first item added to an empty combo box; this undoes it, so that nothing
        // is selected until SetCurSel or the user chooses.
        if (c->count() == 1) c->setCurrentIndex(-1);
        return c->count() - 1;
    }
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        QSignalBlocker block(l);
        auto* item = new QListWidgetItem(Q(text));
        // Every row the height that GetItemHeight answers, so that layouts in rows fit.
        item->setSizeHint(QSize(l->fontMetrics().horizontalAdvance(item->text()) + 4, ListItemHeight(*l)));
        l->addItem(item);
        return l->count() - 1;
    }
    return -1;
}

void QtDialogBackend::ResetContent(int id) {
    QWidget* w = dialog_->Control(id);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QSignalBlocker block(c);
        c->clear();
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        // Clearing drops the selection, which would otherwise send LBN_SELCHANGE to the owner.
        QSignalBlocker block(l);
        l->clear();
    }
}

int QtDialogBackend::GetCount(int id) const {
    QWidget* w = dialog_->Control(id);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->count();
    if (auto* l = qobject_cast<QListWidget*>(w)) return l->count();
    return 0;
}

int QtDialogBackend::GetCurSel(int id) const {
    QWidget* w = dialog_->Control(id);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
    if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentRow();
    return -1;
}

void QtDialogBackend::SetCurSel(int id, int index) {
    QWidget* w = dialog_->Control(id);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QSignalBlocker block(c);
        // Any index out of range, -1 included, clears the selection.
        c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        QSignalBlocker block(l);
        l->setCurrentRow(index >= 0 && index < l->count() ? index : -1);
    }
}

std::string QtDialogBackend::GetItemText(int id, int index) const {
    QWidget* w = dialog_->Control(id);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return index >= 0 && index < c->count() ? S(c->itemText(index)) : "";
    if (auto* l = qobject_cast<QListWidget*>(w))
        return index >= 0 && index < l->count() ? S(l->item(index)->text()) : "";
    return {};
}

void QtDialogBackend::Enable(int id, bool on) {
    if (QWidget* w = dialog_->Control(id)) w->setEnabled(on);
}
bool QtDialogBackend::IsEnabled(int id) const {
    QWidget* w = dialog_->Control(id);
    return w && w->isEnabled();
}
void QtDialogBackend::ShowControl(int id, bool on) {
    if (QWidget* w = dialog_->Control(id)) w->setVisible(on);
}
bool QtDialogBackend::IsVisible(int id) const {
    QWidget* w = dialog_->Control(id);
    // Asks whether the control itself is hidden: isVisible() would answer false for every control
    // while the dialog is not shown.
    return w && !w->isHidden();
}
int QtDialogBackend::GetFocus() const {
    // The dialog remembers its focus widget even while its window is inactive. The focus may sit
    // on an inner part, so the search climbs to the nearest widget whose name is a number; 0 means
    // none.
    QWidget* focused = dialog_->focusWidget();
    for (QWidget* w = focused; w && w != dialog_; w = w->parentWidget()) {
        bool ok = false;
        const int id = w->objectName().toInt(&ok);
        if (ok) return id;
    }
    return 0;
}

// The rectangle is relative to the parent widget, or global when there is none. It covers the
// whole window, including the frame of a sizing dialog, and negative sizes become 0.
void QtDialogBackend::SetGeometry(const RECT& window) {
    QWidget* p = dialog_->parentWidget();
    const QPoint at = p ? p->mapToGlobal(QPoint(window.left, window.top)) : QPoint(window.left, window.top);
    dialog_->SetWindowSize(QSize(std::max(0, window.Width()), std::max(0, window.Height())));
    dialog_->move(at);
}

RECT QtDialogBackend::GetControlRect(int id) const {
    QWidget* w = dialog_->Control(id);
    if (!w) return RECT{};
    const QRect g = w->geometry();
    // QRect's own right() and bottom() are one less than the layer's edges: left 10 and width 50
    // must give right 60, not 59.
    return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void QtDialogBackend::MoveControl(int id, const RECT& rect, bool repaint) {
    QWidget* w = dialog_->Control(id);
    if (!w) return;
    w->setGeometry(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
    if (repaint) w->update();
}

RECT QtDialogBackend::GetControlClientRect(int id) const {
    QWidget* w = dialog_->Control(id);
    if (!w) return RECT{};
    QRect inner = w->rect();
    // Tested before QFrame, since a scroll area is a QFrame too. Its viewport leaves out the
    // scroll bars as well as the frame.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        inner = area->viewport()->rect();
    else if (auto* f = qobject_cast<QFrame*>(w))
        inner = f->contentsRect();
    return RECT{0, 0, inner.width(), inner.height()};
}

int QtDialogBackend::GetItemHeight(int id) const {
    QWidget* w = dialog_->Control(id);
    if (auto* l = qobject_cast<QListWidget*>(w)) return ListItemHeight(*l);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->fontMetrics().height() + 2;
    return 0;
}

// Measures in the dialog's font, without regard to a font set on a single control.
int QtDialogBackend::GetTextWidth(std::string_view text) const {
    return QFontMetrics(dialog_->font()).horizontalAdvance(Q(text));
}

void QtDialogBackend::AppendText(int id, std::string_view text) {
    QWidget* w = dialog_->Control(id);
    if (auto* x = qobject_cast<QPlainTextEdit*>(w)) {
        QSignalBlocker block(x);
        // insertPlainText writes at the cursor and replaces a selection. Moving to the end first
        // drops the selection and puts the text last; the second move makes the view follow it.
        x->moveCursor(QTextCursor::End);
        x->insertPlainText(FromEditText(text));
        x->moveCursor(QTextCursor::End);
        x->ensureCursorVisible();
    } else if (auto* x = qobject_cast<QLineEdit*>(w)) {
        // Passing false drops the selection, which insert would otherwise replace.
        x->end(false);
        x->insert(Q(text));
    }
}

SIZE QtDialogBackend::GetClientSize() const {
    const QSize s = dialog_->ClientArea()->size();
    return SIZE{s.width(), s.height()};
}

// childAt may find an inner part of a control, which ControlIdOf traces back to its id. Empty
// space, labels and group boxes give 0.
int QtDialogBackend::ControlAt(POINT client) const {
    QWidget* area = dialog_->ClientArea();
    QWidget* w = area->childAt(client.x, client.y);
    return w ? dialog_->ControlIdOf(w) : 0;
}

void QtDialogBackend::SetFocus(int id) {
    QWidget* w = dialog_->Control(id);
    if (!w) return;
    // Focus given to a control brings its window forward, as it does natively.
    if (dialog_->isVisible() && !dialog_->isActiveWindow()) dialog_->activateWindow();
    w->setFocus();
}
void QtDialogBackend::Redraw(int id) {
    if (QWidget* w = dialog_->Control(id)) w->update();
}

// ---------------------------------------------------------------------------------------------------------

int QtNativeUi::MessageBox(Window*, const std::string& text, const std::string& caption, UINT type) {
    QMessageBox::StandardButtons buttons;
    // The low four bits of the type choose the buttons and the next four the icon: MB_YESNO |
    // MB_ICONQUESTION is 0x24, split here into 0x04 and 0x20. Unlisted button values give a lone
    // OK.
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case 2:
        buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        break;
    case MB_YESNOCANCEL:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case MB_YESNO:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case 5:
        buttons = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    default:
        buttons = QMessageBox::Ok;
        break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & 0xF0) {
    case MB_ICONSTOP:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONEXCLAMATION:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QMessageBox box(icon, Q(caption), Q(text), buttons, window_);
    // Messages carry names of files and players: shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // Used with show() in place of exec(), so that the waiting happens in the layer's modal loop.
    // The result passed to Finish is not used; the answer comes from the clicked button
    // afterwards.
    ModalWait wait;
    QObject::connect(&box, &QMessageBox::finished, &box, [&](int) { wait.Finish(0); });
    box.show();
    wait.Run();
    box.hide();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    default:
        // Reached when no known button was clicked: the mildest answer the box offers is taken, so
        // a Yes/No box gives IDNO and one with OK alone gives IDOK.
        return (buttons & QMessageBox::Cancel) ? IDCANCEL : (buttons & QMessageBox::No) ? IDNO : IDOK;
    }
}

// Turns pairs of description and patterns into Qt's form: "Puzzles|*.puz;*.jig|All|*.*|" gives
// "Puzzles (*.puz *.jig)" and "All (*.*)". A last part without a partner is ignored and an empty
// pair ends the list. A description that already ends up containing its patterns in brackets, such
// as "Images (*.png)", is not extended.
QStringList NameFiltersFrom(const std::string& filter) {
    QStringList parts = Q(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (desc.isEmpty() && patterns.isEmpty()) break;
        patterns.replace(';', ' ');
        out << (desc.contains("(" + patterns + ")") ? desc : desc + " (" + patterns + ")");
    }
    return out;
}

int QtNativeUi::FileDialog(Window*, FileDialogRequest& request) {
    QFileDialog dlg(window_, Q(request.title), Q(request.initialDir));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The multi-select flag counts only when opening; a save dialog ignores it.
    const bool several = request.open && (request.flags & OFN_ALLOWMULTISELECT);
    dlg.setFileMode(several        ? QFileDialog::ExistingFiles
                    : request.open ? QFileDialog::ExistingFile
                                   : QFileDialog::AnyFile);
    const QStringList filters = NameFiltersFrom(request.filter);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    if (!request.defaultExt.empty()) dlg.setDefaultSuffix(Q(request.defaultExt));
    if (!request.fileName.empty()) dlg.selectFile(Q(request.fileName));
    dlg.setWindowModality(Qt::ApplicationModal);
    ModalWait wait;
    QObject::connect(&dlg, &QDialog::finished, &dlg, [&](int r) { wait.Finish(r); });
    dlg.show();
    const int r = wait.Run();
    dlg.hide();
    // Cancelling leaves the request untouched.
    if (r != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return IDCANCEL;
    const QStringList chosen = dlg.selectedFiles();
    request.fileName = S(chosen.front());
    request.fileNames.clear();
    if (several) {
        for (const QString& f : chosen)
            request.fileNames.push_back(S(f));
        // With several files chosen, fileName becomes their directory and fileNames holds the full
        // paths. With one, fileName is the file itself; fileNames then has that entry in a
        // multi-select dialog and is empty in others.
        if (chosen.size() > 1) request.fileName = S(dlg.directory().absolutePath());
    }
    return IDOK;
}

int QtNativeUi::ColorDialog(Window*, ColorDialogRequest& request) {
    // Qt keeps one set of custom colours for all its colour dialogs, so the request's 16 are
    // loaded before this one is made and read back after it closes.
    for (int i = 0; i < 16; ++i) {
        const COLORREF c = request.custom[size_t(i)];
        QColorDialog::setCustomColor(i, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
    QColorDialog dlg(QColor(GetRValue(request.color), GetGValue(request.color), GetBValue(request.color)),
                     window_);
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    dlg.setWindowModality(Qt::ApplicationModal);
    ModalWait wait;
    QObject::connect(&dlg, &QDialog::finished, &dlg, [&](int r) { wait.Finish(r); });
    dlg.show();
    const int r = wait.Run();
    dlg.hide();
    // The custom colours are kept whether or not the choice is taken, as the user edited them.
    for (int i = 0; i < 16; ++i) {
        const QColor c = QColorDialog::customColor(i);
        request.custom[size_t(i)] = RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    }
    if (r != QDialog::Accepted) return IDCANCEL;
    const QColor c = dlg.selectedColor();
    request.color = RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    return IDOK;
}

namespace {
// Builds submenus by recursion. A submenu entry carries no id; the other items keep theirs in the
// action's data, where TrackPopupMenu finds it.
void FillMenu(QMenu& q, const Menu& m) {
    for (const MenuItem& it : m.Items()) {
        if (it.flags & MF_SEPARATOR) {
            q.addSeparator();
            continue;
        }
        if (it.popup) {
            QMenu* sub = q.addMenu(Q(it.text));
            sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            FillMenu(*sub, *it.popup);
            continue;
        }
        QAction* a = q.addAction(Q(it.text));
        a->setData(QVariant(uint(it.id)));
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        // Only checked items are made checkable. Qt flips the mark on a click, but that has no
        // effect on the layer's menu, since a new QMenu is filled for each popup.
        if (it.flags & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
}
} // namespace

// Returns the chosen item's id, or 0 when the menu is dismissed; no command message is sent from
// here.
UINT QtNativeUi::TrackPopupMenu(const Menu& menu, UINT, POINT screen, Window*) {
    QMenu q(window_);
    FillMenu(q, menu);
    UINT chosen = 0;
    ModalWait wait;
    // The top menu emits this for actions in its submenus too, so one connection is enough.
    QObject::connect(&q, &QMenu::triggered, &q, [&](QAction* a) { chosen = a->data().toUInt(); });
    // The triggered action is reported after the menu hides; end the wait after that.
    QObject::connect(&q, &QMenu::aboutToHide, &q,
                     [&] { QTimer::singleShot(0, &q, [&] { wait.Finish(0); }); });
    // popup() returns at once; the wait below lasts until the menu has hidden.
    q.popup(window_->mapToGlobal(QPoint(screen.x, screen.y)));
    wait.Run();
    return chosen;
}

// The native window becomes the dialog's parent, which makes it the origin for SetGeometry and for
// the mouse positions sent to the owner.
std::unique_ptr<DialogBackend> QtNativeUi::CreateDialogBackend(Dialog& dialog, const DialogTemplate& tmpl) {
    return std::make_unique<QtDialogBackend>(dialog, tmpl, window_);
}

void QtNativeUi::ShowToolTip(const std::string& text, POINT screen) {
    QToolTip::showText(window_->mapToGlobal(QPoint(screen.x, screen.y)), Q(text), window_);
}

void QtNativeUi::HideToolTip() {
    QToolTip::hideText();
}

} // namespace qtui
