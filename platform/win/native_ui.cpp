/*
 * Routes message boxes, dialogs and popup menus to the installed front end, or to a headless one
 * when none is installed. The headless one answers from scripts, or as a user who cancels, and
 * drives modal dialogs by posting a task that runs once their loop is going.
 */
#include "platform/win/native_ui.h"

#include <atomic>

#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/window_system.h"

namespace win {

namespace {
// Not owned: whoever installs a front end must keep it alive until another one, or null, is set.
std::atomic<NativeUi*> g_installed{nullptr};
} // namespace

HeadlessUi& GetHeadlessUi() {
    static HeadlessUi ui;
    return ui;
}

NativeUi& GetNativeUi() {
    NativeUi* ui = g_installed.load();
    return ui ? *ui : GetHeadlessUi();
}

void SetNativeUi(NativeUi* ui) {
    g_installed.store(ui);
}

int HeadlessUi::MessageBox(Window*, const std::string& text, const std::string& caption, UINT type) {
    MessageBoxCall call{text, caption, type};
    // Recorded before the script runs, so the script already finds its own call in the list.
    messageBoxes.push_back(call);
    if (messageBoxScript) return messageBoxScript(call);
    // The low four bits select the buttons; icon and other bits don't affect the answer.
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    case MB_YESNOCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

int HeadlessUi::FileDialog(Window*, FileDialogRequest& request) {
    return fileDialogScript ? fileDialogScript(request) : IDCANCEL;
}

int HeadlessUi::ColorDialog(Window*, ColorDialogRequest& request) {
    return colorDialogScript ? colorDialogScript(request) : IDCANCEL;
}

UINT HeadlessUi::TrackPopupMenu(const Menu& menu, UINT, POINT screen, Window*) {
    return popupMenuScript ? popupMenuScript(menu, screen) : 0;
}

namespace {
// An in-memory dialog whose modal Show queues the script, or a Cancel command, to play the user.
class ScriptedBackend : public MemoryDialogBackend {
  public:
    ScriptedBackend(Dialog& dialog, const DialogTemplate& tmpl, std::function<void(Dialog&)> script)
        : MemoryDialogBackend(tmpl, &dialog), dialog_(&dialog), script_(std::move(script)) {}
    void Show(bool modal) override {
        MemoryDialogBackend::Show(modal);
        if (!modal) return; // a modeless dialog waits for nobody
        Dialog* d = dialog_;
        // Dialog pointer and script are copied so that the task does not depend on this backend
        // still existing when it runs.
        auto script = script_;
        // The script acts as the user, from inside the modal loop; with none the user cancels.
        PostTask([d, script] {
            // The dialog may have closed before the task's turn, so it is checked before use.
            if (!IsWindow(d)) return;
            if (script)
                script(*d);
            else
                d->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
    }

  private:
    Dialog* dialog_;
    std::function<void(Dialog&)> script_;
};
} // namespace

// The script is copied at creation, so setting another one affects only dialogs created later.
std::unique_ptr<DialogBackend> HeadlessUi::CreateDialogBackend(Dialog& dialog, const DialogTemplate& tmpl) {
    return std::make_unique<ScriptedBackend>(dialog, tmpl, dialogScript);
}

// Only a null caption gives the title; an empty string stays empty.
int MessageBox(Window* owner, std::string_view text, const char* caption, UINT type) {
    return GetNativeUi().MessageBox(owner, std::string(text),
                                    caption ? std::string(caption) : std::string(kAppTitle), type);
}

} // namespace win
