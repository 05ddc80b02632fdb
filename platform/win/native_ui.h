// What the native toolkit shows for the layer: message boxes, file and colour dialogs, popup menus, the
// native dialogs built from templates, tooltips and the mouse cursor. The front end installs its own; the
// headless one answers from scripts that tests set, so nothing waits for a user that is not there.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/window_defs.h"

namespace win {

class Window;
class Menu;
class Dialog;
struct DialogTemplate;

// One live native dialog: the controls of its template by id. Every operation on a missing id does nothing
// (and reads give empty values).
class DialogBackend {
  public:
    virtual ~DialogBackend() = default;
    // A modal dialog blocks input to the program's other windows; a modeless one does not.
    virtual void Show(bool modal = true) = 0;
    virtual void Close() = 0;
    virtual bool HasControl(int id) const = 0;
    virtual void SetTitle(std::string_view text) = 0;
    virtual void SetText(int id, std::string_view text) = 0;
    virtual std::string GetText(int id) const = 0;
    virtual void SetCheck(int id, int state) = 0;
    virtual int GetCheck(int id) const = 0;
    virtual void SetRange(int id, int minPos, int maxPos) = 0;
    // How far a slider moves for a click beside its thumb or Page Up/Down.
    virtual void SetPageSize(int id, int page) {}
    virtual void SetPos(int id, int pos) = 0;
    virtual int GetPos(int id) const = 0;
    virtual int AddString(int id, std::string_view text) = 0;
    virtual void ResetContent(int id) = 0;
    virtual int GetCount(int id) const = 0;
    virtual int GetCurSel(int id) const = 0;
    virtual void SetCurSel(int id, int index) = 0;
    virtual std::string GetItemText(int id, int index) const = 0;
    virtual void Enable(int id, bool on) = 0;
    virtual bool IsEnabled(int id) const = 0;
    virtual void ShowControl(int id, bool on) = 0;
    virtual bool IsVisible(int id) const = 0;
    virtual void SetFocus(int id) = 0;
    // The id of the control that has the keyboard focus, 0 when none of them has it.
    virtual int GetFocus() const { return 0; }
    // Repaints an owner-drawn control (WM_DRAWITEM to the dialog).
    virtual void Redraw(int id) = 0;

    // Geometry in pixels. The dialog's window rectangle in screen coordinates (a dialog whose
    // template is not centred follows the layer window's rectangle).
    virtual void SetGeometry(const RECT& window) {}
    // A control's rectangle in the dialog's client coordinates; empty for a missing id.
    virtual RECT GetControlRect(int id) const { return RECT{}; }
    virtual void MoveControl(int id, const RECT& rect, bool repaint) {}
    // The control's client area in its own coordinates (its rectangle less its borders).
    virtual RECT GetControlClientRect(int id) const {
        const RECT r = GetControlRect(id);
        return RECT{0, 0, r.Width(), r.Height()};
    }
    // The height of one item of a list box (0 for other controls).
    virtual int GetItemHeight(int id) const { return 0; }
    // The width of a text in the dialog's font.
    virtual int GetTextWidth(std::string_view text) const { return 0; }
    // A multi-line edit: the caret to the end, the text inserted there, the caret to the end.
    virtual void AppendText(int id, std::string_view text) { SetText(id, GetText(id) + std::string(text)); }
    // The visible control under a point of the client area, 0 when none.
    virtual int ControlAt(POINT client) const { return 0; }
    // The size of the client area as the toolkit shows it; 0 x 0 when the layer's is the one.
    virtual SIZE GetClientSize() const { return SIZE{0, 0}; }
};

// Flags of FileDialogRequest.
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

struct FileDialogRequest {
    bool open = true;
    std::string title;
    std::string defaultExt;
    std::string fileName; // initial name in, chosen path out
    std::string filter;   // "Description|*.ext;*.ext2|Other|*.x||"
    std::string initialDir;
    DWORD flags = 0;
    // With OFN_ALLOWMULTISELECT: every chosen path in the order chosen; fileName is then the one
    // chosen path, or with several the folder that holds them.
    std::vector<std::string> fileNames;
};

struct ColorDialogRequest {
    COLORREF color = 0;                // initial in, chosen out
    std::array<COLORREF, 16> custom{}; // the 16 custom colours, kept by the caller between calls
    DWORD flags = 0;
};

class NativeUi {
  public:
    virtual ~NativeUi() = default;
    virtual int MessageBox(Window* owner, const std::string& text, const std::string& caption, UINT type) = 0;
    virtual int FileDialog(Window* owner, FileDialogRequest& request) = 0;   // IDOK or IDCANCEL
    virtual int ColorDialog(Window* owner, ColorDialogRequest& request) = 0; // IDOK or IDCANCEL
    // The chosen command id, 0 for none.
    virtual UINT TrackPopupMenu(const Menu& menu, UINT flags, POINT screen, Window* owner) = 0;
    virtual std::unique_ptr<DialogBackend> CreateDialogBackend(Dialog& dialog,
                                                               const DialogTemplate& tmpl) = 0;
    virtual void ShowToolTip(const std::string& text, POINT screen) = 0;
    virtual void HideToolTip() = 0;
};

// The installed front end, or the headless one.
NativeUi& GetNativeUi();
void SetNativeUi(NativeUi* ui); // null restores the headless one

// The headless front end. Each script may be set by a test; without one the user "cancels".
class HeadlessUi : public NativeUi {
  public:
    struct MessageBoxCall {
        std::string text;
        std::string caption;
        UINT type = 0;
    };
    std::function<int(const MessageBoxCall&)> messageBoxScript; // default: IDOK (IDCANCEL for MB_OKCANCEL...)
    std::function<int(FileDialogRequest&)> fileDialogScript;    // default: IDCANCEL
    std::function<int(ColorDialogRequest&)> colorDialogScript;  // default: IDCANCEL
    std::function<UINT(const Menu&, POINT)> popupMenuScript;    // default: 0
    // Runs inside the dialog's modal loop once it is shown; without a script the dialog is cancelled.
    std::function<void(Dialog&)> dialogScript;

    std::vector<MessageBoxCall> messageBoxes; // every message box shown
    std::string toolTip;                      // the tooltip shown now, empty when none
    POINT toolTipAt{};

    int MessageBox(Window* owner, const std::string& text, const std::string& caption, UINT type) override;
    int FileDialog(Window* owner, FileDialogRequest& request) override;
    int ColorDialog(Window* owner, ColorDialogRequest& request) override;
    UINT TrackPopupMenu(const Menu& menu, UINT flags, POINT screen, Window* owner) override;
    std::unique_ptr<DialogBackend> CreateDialogBackend(Dialog& dialog, const DialogTemplate& tmpl) override;
    void ShowToolTip(const std::string& text, POINT screen) override {
        toolTip = text;
        toolTipAt = screen;
    }
    void HideToolTip() override { toolTip.clear(); }
};
HeadlessUi& GetHeadlessUi();

// The application's title: the caption of its message boxes.
constexpr std::string_view kAppTitle = "Varnacle Vesk";

// A message box owned by `owner` (may be null). A null caption gives the application's title.
int MessageBox(Window* owner, std::string_view text, const char* caption = nullptr, UINT type = MB_OK);

} // namespace win
