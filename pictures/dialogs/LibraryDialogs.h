// The picture-library dialogs: "Create New Library" asks for a new library's name and password;
// "Remove Library" takes a library off the registry list after its password and a confirmation
// (the file itself stays); the password dialog compares what is typed with a library's password.
// The template "Select an image to use" lays out the window these would be reached from.
#pragma once
#include <string>
#include <vector>

#include "platform/win/dialog.h"

constexpr int kSelectImageTemplateId = 330;
constexpr int kCreateLibraryTemplateId = 331;
constexpr int kRemoveLibraryTemplateId = 335;
constexpr int kLibraryPasswordTemplateId = 336;

constexpr int kLibraryNameEditId = 1149;
constexpr int kLibraryPasswordEditId = 1150;
constexpr int kRemoveLibraryComboId = 1151;
constexpr int kPasswordPromptId = 1152;
constexpr int kPasswordEntryId = 1153;

// Controls of "Select an image to use".
constexpr int kCreateLibraryButtonId = 1134;
constexpr int kAddImageButtonId = 1135;
constexpr int kRemoveImageButtonId = 1136;
constexpr int kLoadImageButtonId = 1137;
constexpr int kLoadLibraryButtonId = 1139;
constexpr int kRemoveLibraryButtonId = 1140;
constexpr int kLibraryComboId = 1150;
constexpr int kNoImagesTextId = 1154;
constexpr int kImagesAreaId = 1155;
constexpr int kImagesScrollBarId = 1157;
constexpr int kSelectLibraryLabelId = 1160;

// An edit whose text is shown masked.
constexpr win::DWORD kPasswordEditStyle = 0x0020; // ES_PASSWORD

constexpr size_t kMaxLibraryNameChars = 128;

// Registers the four templates (once).
void RegisterLibraryDialogTemplates();

// At most maxChars characters of UTF-8 text, never cutting a character (the edits' length limits).
std::string LimitText(const std::string& text, size_t maxChars);

class CCreateLibraryDlg : public win::Dialog {
  public:
    explicit CCreateLibraryDlg(win::Window* parent = nullptr);
    ~CCreateLibraryDlg() override;

    std::string name;
    // Kept to the 30 bytes of a library file's password field.
    std::string password;

    void OnOK() override;
};

class CLibraryPasswordDlg : public win::Dialog {
  public:
    explicit CLibraryPasswordDlg(win::Window* parent = nullptr);
    ~CLibraryPasswordDlg() override;

    std::string prompt;
    std::string enteredPassword;
    std::string caption;
    std::string expectedPassword;

    win::BOOL OnInitDialog() override;
    // IDOK only when the typed text equals the expected password exactly.
    void OnOK() override;
};

// One library of the opener's list: the text of its item and the path that is the item's data.
struct LibraryListItem {
    std::string name;
    std::string path;
};

class CRemoveLibraryDlg : public win::Dialog {
  public:
    explicit CRemoveLibraryDlg(win::Window* parent = nullptr);

    // The opener's list of libraries (null: an empty list), copied into the combo box on opening.
    const std::vector<LibraryListItem>* sourceList = nullptr;

    win::BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    std::vector<std::string> itemPaths_; // the data of combo 1151's items, by index
};
