/*
 * Keeps one pointer to the dialog in force and falls back to the headless one while it is null.
 * The headless dialog calls initDialog, then hands a Session to the script. What the script does
 * reaches the program through the hooks, each of which may be unset.
 */
#include "platform/win/preview_file_dialog.h"

namespace win {

namespace {
PreviewFileDialogUi* installed = nullptr;
} // namespace

PreviewFileDialogUi& GetPreviewFileDialogUi() {
    return installed ? *installed : static_cast<PreviewFileDialogUi&>(GetHeadlessPreviewFileDialog());
}

void SetPreviewFileDialogUi(PreviewFileDialogUi* ui) {
    // The pointer is kept without ownership, so the dialog must stay alive for as long as it is
    // installed.
    installed = ui;
}

HeadlessPreviewFileDialog& GetHeadlessPreviewFileDialog() {
    static HeadlessPreviewFileDialog headless;
    return headless;
}

void HeadlessPreviewFileDialog::Session::Select(const std::string& path) {
    selected_ = path;
    if (hooks_.fileNameChange) hooks_.fileNameChange(path);
    Paint();
}

void HeadlessPreviewFileDialog::Session::EnterFolder(const std::string& folder) {
    if (hooks_.folderChange) hooks_.folderChange(folder);
}

std::vector<uint32_t> HeadlessPreviewFileDialog::Session::Paint() {
    std::vector<uint32_t> pixels(size_t(kPreviewPaneSize) * kPreviewPaneSize, 0);
    PixelBuffer pane{pixels.data(), kPreviewPaneSize, kPreviewPaneSize, kPreviewPaneSize};
    if (hooks_.drawPreview) hooks_.drawPreview(pane);
    ++paints_;
    return pixels;
}

int HeadlessPreviewFileDialog::Session::Choose() {
    if (selected_.empty()) return 0;
    // A refusal leaves request_ untouched, so the script can select another file and try again.
    if (hooks_.fileNameOK && !hooks_.fileNameOK(selected_)) return 0;
    request_.fileName = selected_;
    return IDOK;
}

int HeadlessPreviewFileDialog::Run(Window*, FileDialogRequest& request, PreviewFileDialogHooks& hooks) {
    if (hooks.initDialog) hooks.initDialog();
    Session session(request, hooks);
    const int result = script ? script(session) : IDCANCEL;
    // Anything but IDOK counts as a cancel, including the 0 that Choose returns for a refused
    // name.
    return result == IDOK ? IDOK : IDCANCEL;
}

} // namespace win
