// The toolkit's side of the layer's native UI: message boxes, file and colour dialogs, popup menus,
// dialogs built from templates, tooltips. Every one of them runs inside a modal loop of the layer, so
// posted messages and paints go on while it is open and the idle handler does not run.
#pragma once
#include <QDialog>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/win/dialog.h"
#include "platform/win/native_ui.h"

class QButtonGroup;

namespace qtui {

// Runs a layer modal loop until `finished` is called; the loop also serves the toolkit's events.
class ModalWait {
  public:
    ModalWait();
    ~ModalWait();
    int Run();
    void Finish(int result);

  private:
    struct Host;
    std::unique_ptr<Host> host_;
    bool done_ = false;
    int result_ = 0;
};

// A dialog of the toolkit that hands Enter, Esc and its close box to the layer's dialog as commands.
class TemplateDialog : public QDialog {
  public:
    TemplateDialog(win::Dialog& owner, const win::DialogTemplate& tmpl, QWidget* parent);
    QWidget* Control(int id) const;
    int DefaultButton() const { return defaultButton_; }
    // The widget that holds the controls: the dialog itself, or the area inside a sizing frame.
    QWidget* ClientArea() const { return client_; }
    int FrameWidth() const { return frame_; }
    // The control's id of a widget (or of the control it belongs to); 0 for none, for statics and
    // group boxes, which let the mouse through.
    int ControlIdOf(QObject* object) const;
    // Sizes the dialog to `size` with the client area inside its frame.
    void SetWindowSize(QSize size);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Command(int id, unsigned notification);
    void WatchMouse(QWidget* w);
    win::Dialog* owner_;
    QWidget* client_ = nullptr;
    int frame_ = 0;
    bool sizing_ = false;
    std::map<int, QWidget*> controls_;
    int defaultButton_ = win::IDOK;
    // The top edge being dragged: the global y where it began and the window rectangle then.
    bool dragging_ = false;
    int dragStartY_ = 0;
    win::RECT dragStartRect_{};
    // The last mouse event forwarded: one that propagates to the parent comes again as a copy.
    unsigned lastMessage_ = 0;
    quint64 lastTimestamp_ = 0;
    QPoint lastGlobal_;
    Qt::MouseButtons lastButtons_;
};

class QtDialogBackend : public win::DialogBackend {
  public:
    QtDialogBackend(win::Dialog& dialog, const win::DialogTemplate& tmpl, QWidget* parent);
    ~QtDialogBackend() override;
    TemplateDialog* Widget() const { return dialog_; }

    void Show(bool modal) override;
    void Close() override;
    bool HasControl(int id) const override;
    void SetTitle(std::string_view text) override;
    void SetText(int id, std::string_view text) override;
    std::string GetText(int id) const override;
    void SetCheck(int id, int state) override;
    int GetCheck(int id) const override;
    void SetRange(int id, int minPos, int maxPos) override;
    void SetPageSize(int id, int page) override;
    void SetPos(int id, int pos) override;
    int GetPos(int id) const override;
    int AddString(int id, std::string_view text) override;
    void ResetContent(int id) override;
    int GetCount(int id) const override;
    int GetCurSel(int id) const override;
    void SetCurSel(int id, int index) override;
    std::string GetItemText(int id, int index) const override;
    void Enable(int id, bool on) override;
    bool IsEnabled(int id) const override;
    void ShowControl(int id, bool on) override;
    bool IsVisible(int id) const override;
    void SetFocus(int id) override;
    int GetFocus() const override;
    void Redraw(int id) override;
    void SetGeometry(const win::RECT& window) override;
    win::RECT GetControlRect(int id) const override;
    void MoveControl(int id, const win::RECT& rect, bool repaint) override;
    win::RECT GetControlClientRect(int id) const override;
    int GetItemHeight(int id) const override;
    int GetTextWidth(std::string_view text) const override;
    void AppendText(int id, std::string_view text) override;
    int ControlAt(win::POINT client) const override;
    win::SIZE GetClientSize() const override;

  private:
    TemplateDialog* dialog_;
    bool centred_ = true;
};

class QtNativeUi : public win::NativeUi {
  public:
    explicit QtNativeUi(QWidget* window) : window_(window) {}
    int MessageBox(win::Window* owner, const std::string& text, const std::string& caption,
                   win::UINT type) override;
    int FileDialog(win::Window* owner, win::FileDialogRequest& request) override;
    int ColorDialog(win::Window* owner, win::ColorDialogRequest& request) override;
    win::UINT TrackPopupMenu(const win::Menu& menu, win::UINT flags, win::POINT screen,
                             win::Window* owner) override;
    std::unique_ptr<win::DialogBackend> CreateDialogBackend(win::Dialog& dialog,
                                                            const win::DialogTemplate& tmpl) override;
    void ShowToolTip(const std::string& text, win::POINT screen) override;
    void HideToolTip() override;

  private:
    QWidget* window_;
};

// "Description|*.a;*.b|Other|*.x||" as the toolkit's name filters.
QStringList NameFiltersFrom(const std::string& filter);

} // namespace qtui
