// Modal dialogs built from dialog templates: the dialog is a window of the layer that receives its
// messages (WM_INITDIALOG, WM_COMMAND from its controls and from other threads), while the native
// toolkit shows its controls. Dialog code addresses the controls by their ids.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/dialog_template.h"
#include "platform/win/native_ui.h"
#include "platform/win/window.h"

namespace win {

class Dialog : public Window {
  public:
    explicit Dialog(int templateId, Window* parent = nullptr);
    ~Dialog() override;

    // Shows the dialog and runs a modal loop (without the idle handler) until EndDialog; returns its
    // result, or -1 when the template is missing. Enter gives IDOK, Esc and the close box IDCANCEL.
    virtual INT_PTR DoModal();
    // Shows the dialog without a modal loop (WM_INITDIALOG first); DestroyWindow closes it.
    BOOL CreateModeless();
    void EndDialog(int result);
    int TemplateId() const { return templateId_; }
    const DialogTemplate* Template() const { return FindDialogTemplate(templateId_); }
    // The native controls while the dialog is shown, null otherwise.
    DialogBackend* Backend() const { return backend_.get(); }

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    // Controls by id. Reads of a missing control give empty values.
    bool HasControl(int id) const;
    void SetDlgItemText(int id, std::string_view text);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, int value);
    int GetDlgItemInt(int id, BOOL* translated = nullptr) const;
    void CheckDlgButton(int id, int state);
    int IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int first, int last, int check);
    int GetCheckedRadioButton(int first, int last) const;
    void SetControlRange(int id, int minPos, int maxPos);
    // A slider's page size (at least 1).
    void SetControlPageSize(int id, int page);
    void SetControlPos(int id, int pos);
    int GetControlPos(int id) const;
    int AddString(int id, std::string_view text);
    void ResetContent(int id);
    int GetCount(int id) const;
    int GetCurSel(int id) const;
    void SetCurSel(int id, int index);
    std::string GetLBText(int id, int index) const;
    void EnableControl(int id, bool on);
    bool IsControlEnabled(int id) const;
    void ShowControl(int id, bool on);
    void GotoDlgCtrl(int id);
    // The control with the keyboard focus (0: none).
    int GetFocusControl() const;
    void RedrawControl(int id);

    // Pixels. Control rectangles are in the dialog's client coordinates.
    RECT GetControlRect(int id) const;
    void MoveControl(int id, const RECT& rect, BOOL repaint = TRUE);
    RECT GetControlClientRect(int id) const;
    int GetItemHeight(int id) const;
    int GetTextWidth(std::string_view text) const;
    // The client area's size in pixels as it is shown.
    SIZE GetDialogClientSize() const;
    // A multi-line edit: the text appended at the end, the caret after it.
    void AppendText(int id, std::string_view text);

    // A modeless dialog shown or hidden (it stays a window either way).
    void ShowDialog(bool show);
    bool IsDialogShown() const { return backend_ && shownModeless_; }

    // What the native toolkit calls with the mouse over a dialog whose template forwards the
    // mouse: message is WM_MOUSEMOVE, WM_LBUTTONUP or WM_RBUTTONDOWN (others are ignored), the
    // point in screen coordinates, keys the MK_ flags. control: the control under the point (0:
    // none), or -1 to look it up. A control gets WM_CONTROLMOUSE, the client area the message
    // itself with client coordinates and the keys, the frame the WM_NC... message with the hit
    // code and the screen point.
    void DeliverMouse(UINT message, POINT screen, WPARAM keys, int control = -1);
    // What the native toolkit calls while an edge of a sizing frame is dragged: WM_SIZING with the
    // proposed window rectangle (screen coordinates), which the dialog may rewrite, then the
    // window takes it (WM_SIZE follows a change of the client area).
    void SizeFromEdge(WPARAM edge, RECT proposed);

  protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    int templateId_;
    Window* parentWnd_;
    std::unique_ptr<DialogBackend> backend_;
    bool ended_ = false;
    bool modeless_ = false;
    bool shownModeless_ = false;
    int result_ = IDCANCEL;
};

// The layer style of a dialog's window for its template.
DWORD DialogWindowStyle(const DialogTemplate& tmpl);

// The controls of a template held in memory: the headless backend, and a model for tests.
class MemoryDialogBackend : public DialogBackend {
  public:
    explicit MemoryDialogBackend(const DialogTemplate& tmpl);
    void Show(bool modal = true) override {
        shown = true;
        modalShown = modal;
    }
    void Close() override { shown = false; }
    bool HasControl(int id) const override { return Find(id) != nullptr; }
    void SetTitle(std::string_view text) override { title = std::string(text); }
    void SetText(int id, std::string_view text) override;
    std::string GetText(int id) const override;
    void SetCheck(int id, int state) override;
    int GetCheck(int id) const override;
    void SetRange(int id, int minPos, int maxPos) override;
    void SetPageSize(int id, int page) override;
    void SetPos(int id, int pos) override;
    int GetPos(int id) const override;
    // What a user's step of a slider does: SB_LINEUP/SB_LINEDOWN move it by 1, SB_PAGEUP/
    // SB_PAGEDOWN by its page size, SB_TOP/SB_BOTTOM to an end; then the owner gets WM_HSCROLL
    // (WM_VSCROLL for an upright slider) with the code and the slider's id, and one with
    // SB_ENDSCROLL.
    void StepSlider(int id, UINT code);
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
    void SetFocus(int id) override { focus = id; }
    int GetFocus() const override { return focus; }
    // Owner-drawn controls are drawn at once into a buffer of their size.
    void Redraw(int id) override;
    // Headless metrics: a dialog unit is a pixel, list items are kItemHeight high, every
    // character is kCharWidth wide, list boxes, edits and combo boxes have kControlBorder on
    // every side.
    static constexpr int kItemHeight = 16;
    static constexpr int kCharWidth = 8;
    static constexpr int kControlBorder = 2;
    void SetGeometry(const RECT& window) override { placed = window; }
    RECT GetControlRect(int id) const override;
    void MoveControl(int id, const RECT& rect, bool repaint) override;
    RECT GetControlClientRect(int id) const override;
    int GetItemHeight(int id) const override;
    int GetTextWidth(std::string_view text) const override { return int(text.size()) * kCharWidth; }
    void AppendText(int id, std::string_view text) override;
    int ControlAt(POINT client) const override;
    explicit MemoryDialogBackend(const DialogTemplate& tmpl, Dialog* owner) : MemoryDialogBackend(tmpl) {
        owner_ = owner;
    }

    struct Control {
        DialogControl def;
        std::string text;
        int check = 0;
        int minPos = 0, maxPos = 100, pos = 0;
        int page = 10; // sliders: the step of a page
        std::vector<std::string> items;
        int sel = -1;
        bool enabled = true;
        bool visible = true;
        std::vector<uint32_t> drawn; // what WM_DRAWITEM drew last, rect's size
        RECT rect{};                 // pixels in the dialog's client area
        size_t caret = 0;            // edits: where the caret stands
    };
    std::vector<Control> controls;
    std::string title;
    bool shown = false;
    bool modalShown = false;
    int focus = 0;
    RECT placed{}; // the window rectangle last given by SetGeometry

  private:
    Control* Find(int id);
    const Control* Find(int id) const;
    Dialog* owner_ = nullptr;
};

} // namespace win
