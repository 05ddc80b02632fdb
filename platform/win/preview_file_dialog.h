// A file-open dialog with a preview pane: the toolkit shows its file list and a 96 x 96 pane, and
// tells the program when the selection or the folder changes, asks it whether a chosen name will do,
// and has it paint the pane. The front end installs its own; the headless one runs a script that
// stands for the user, so tests drive the dialog's selections, paints and choice.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/dialog_template.h"
#include "platform/win/native_ui.h"

namespace win {

constexpr int kPreviewPaneSize = 96;

struct PreviewFileDialogHooks {
    // Once, before the dialog is shown.
    std::function<void()> initDialog;
    // The selected file changed (empty when nothing is selected); the pane is painted again after it.
    std::function<void(const std::string& path)> fileNameChange;
    std::function<void(const std::string& folder)> folderChange;
    // A name was chosen: false keeps the dialog open.
    std::function<bool(const std::string& path)> fileNameOK;
    // Paints the whole pane (0x00RRGGBB pixels, kPreviewPaneSize square).
    std::function<void(PixelBuffer& pane)> drawPreview;
};

class PreviewFileDialogUi {
  public:
    virtual ~PreviewFileDialogUi() = default;
    // IDOK with the chosen path in request.fileName, or IDCANCEL.
    virtual int Run(Window* owner, FileDialogRequest& request, PreviewFileDialogHooks& hooks) = 0;
};

// The installed one, or the headless one.
PreviewFileDialogUi& GetPreviewFileDialogUi();
void SetPreviewFileDialogUi(PreviewFileDialogUi* ui); // null restores the headless one

class HeadlessPreviewFileDialog : public PreviewFileDialogUi {
  public:
    // What the script does in the user's place.
    class Session {
      public:
        Session(FileDialogRequest& request, PreviewFileDialogHooks& hooks)
            : request_(request), hooks_(hooks) {}
        FileDialogRequest& Request() { return request_; }
        // Selects a file: the change is reported and the pane painted again.
        void Select(const std::string& path);
        void EnterFolder(const std::string& folder);
        // Paints the pane and returns its pixels, row by row.
        std::vector<uint32_t> Paint();
        // Chooses the selected file: IDOK when the program takes it (request.fileName is set then),
        // 0 when it keeps the dialog open.
        int Choose();
        const std::string& Selected() const { return selected_; }
        int Paints() const { return paints_; }

      private:
        FileDialogRequest& request_;
        PreviewFileDialogHooks& hooks_;
        std::string selected_;
        int paints_ = 0;
    };

    // Returns the dialog's result; without a script the user cancels.
    std::function<int(Session&)> script;

    int Run(Window* owner, FileDialogRequest& request, PreviewFileDialogHooks& hooks) override;
};
HeadlessPreviewFileDialog& GetHeadlessPreviewFileDialog();

} // namespace win
