// The toolkit's file-open dialog with a preview pane (see platform/win/preview_file_dialog.h).
#pragma once
#include "platform/win/preview_file_dialog.h"

namespace qtui {

class QtPreviewFileDialog : public win::PreviewFileDialogUi {
  public:
    // Without the toolkit's application object it answers as the headless one.
    int Run(win::Window* owner, win::FileDialogRequest& request, win::PreviewFileDialogHooks& hooks) override;
};

// Makes the toolkit's dialog the one the program uses (for the whole run).
void InstallPreviewFileDialog();

// The object name of the preview pane widget (tests find it by it).
constexpr const char* kPreviewPaneObjectName = "previewPane";

} // namespace qtui
