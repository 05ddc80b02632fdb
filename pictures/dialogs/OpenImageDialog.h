// OpenImageDialog: the file-open dialog with a 96 x 96 preview of the selected BMP or JPEG picture.
// The preview is made when the pane is painted and dropped when the selection changes; a file that
// is not a picture, is missing or fails to load shows the built-in "no preview" bitmap 329.
#pragma once
#include <memory>
#include <string>

#include "pictures/DDSurface.h"
#include "platform/win/dialog_template.h"
#include "platform/win/native_ui.h"
#include "platform/win/preview_file_dialog.h"

// The child template of the file dialog that carries the preview, and its controls.
constexpr int kOpenImageTemplateId = 323;
constexpr int kStandardControlsPlaceholderId = 1119; // where the file dialog's own controls go
constexpr int kPreviewControlId = 1133;
constexpr int kPreviewFallbackBitmapId = 329;
// The template's style: WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK | DS_CONTROL | DS_SETFONT.
constexpr win::DWORD kOpenImageTemplateStyle =
    0x40000000 | 0x10000000 | 0x04000000 | 0x0004 | 0x0400 | 0x0040;

// Registers template 323 and the bitmap resource 329 (once).
void RegisterOpenImageDialogResources();

class OpenImageDialog {
  public:
    static constexpr const char* kRuntimeClass = "OpenImageDialog";

    // The arguments go to the file dialog unchanged (null texts: none).
    OpenImageDialog(win::BOOL openFileDialog, const char* defaultExtension = nullptr,
                    const char* fileName = nullptr, win::DWORD flags = win::OFN_HIDEREADONLY,
                    const char* filter = nullptr, win::Window* parent = nullptr);
    virtual ~OpenImageDialog();

    // IDOK with the chosen path (GetPathName), or IDCANCEL.
    virtual int DoModal();
    std::string GetPathName() const { return request_.fileName; }
    win::FileDialogRequest& Request() { return request_; }

    // Where the preview picture is held: the dialog's own surface unless the opener points it at the
    // shared picture thumbnail, which the dialog then replaces.
    std::unique_ptr<DDSurface>* previewSlot;

  protected:
    virtual win::BOOL OnInitDialog();
    // Paints control kPreviewControlId.
    virtual void OnDrawItem(int controlId, win::PixelBuffer& pane);
    virtual void OnFileNameChange();
    virtual void OnFolderChange() {}
    // FALSE when the chosen name will do (nonzero keeps the dialog open), as the file dialog's own.
    virtual win::BOOL OnFileNameOK() { return FALSE; }

    // The preview from the selected file, as the next paint makes it.
    void MakePreview();
    const std::string& SelectedFile() const { return selected_; }

  private:
    win::FileDialogRequest request_;
    win::Window* parent_;
    std::string selected_;
    std::unique_ptr<DDSurface> ownPreview_;
};
