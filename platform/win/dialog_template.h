// Dialog templates kept as data: the controls of each dialog with their ids, kinds, texts and rectangles in
// dialog units, so that dialog code addresses its controls by id and the native toolkit builds them.
#pragma once
#include <string>
#include <vector>

#include "platform/win/window_defs.h"

namespace win {

enum class ControlKind {
    PushButton,
    DefPushButton, // the button Enter presses
    CheckBox,
    RadioButton, // a group starts at a radio button with kGroupStart
    GroupBox,
    Static,
    Edit,
    ListBox,
    ComboBox, // a drop-down list
    Slider,
    Progress,
    OwnerDraw, // an area the dialog draws itself (WM_DRAWITEM)
    ScrollBar, // arrows only: WM_VSCROLL/WM_HSCROLL with SB_LINEUP, SB_LINEDOWN... and the id as lParam
};

constexpr DWORD kGroupStart = 0x00020000;  // WS_GROUP
constexpr DWORD kReadOnly = 0x00000800;    // ES_READONLY
constexpr DWORD kNumberOnly = 0x00002000;  // ES_NUMBER
constexpr DWORD kMultiLine = 0x00000004;   // ES_MULTILINE
constexpr DWORD kPassword = 0x00000020;    // ES_PASSWORD: the text shows as bullets
constexpr DWORD kNoSelection = 0x00004000; // LBS_NOSEL: a list that shows, never selects
constexpr DWORD kInitiallyHidden = 0x0001; // a control that starts hidden (a hidden button of the program)

struct DialogControl {
    int id = 0;
    ControlKind kind = ControlKind::Static;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    DWORD style = 0;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int cx = 0, cy = 0;  // dialog units
    bool centred = true; // false: the dialog's code places it (MoveWindow, in screen pixels)
    bool hasCaption = true;
    // A sizing frame (WS_THICKFRAME): dragging its top edge sends WM_SIZING, then WM_SIZE.
    bool sizingBorder = false;
    // Mouse moves, left-button releases and right-button presses over the dialog and its controls
    // reach the dialog's window procedure (client area: WM_MOUSEMOVE...; frame: WM_NCMOUSEMOVE...;
    // a control: WM_CONTROLMOUSE).
    bool forwardsMouse = false;
    std::vector<DialogControl> controls;

    const DialogControl* Find(int controlId) const {
        for (const DialogControl& c : controls)
            if (c.id == controlId) return &c;
        return nullptr;
    }
};

// The drawing surface handed to WM_DRAWITEM for an owner-drawn control of a native dialog: 0x00RRGGBB
// pixels of the control's size, which the dialog fills and the toolkit then shows.
struct PixelBuffer {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0; // pixels per row
};

// A mouse message over a control of a dialog whose template forwards the mouse: wParam is
// MAKEWPARAM(the mouse message, the control id), lParam the point in screen coordinates.
constexpr UINT WM_CONTROLMOUSE = WM_APP + 0x3F00;

constexpr UINT ODT_STATIC = 6;
constexpr UINT ODA_DRAWENTIRE = 1;

// lParam of WM_DRAWITEM (wParam is the control id).
struct DRAWITEMSTRUCT {
    UINT CtlType = ODT_STATIC;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    PixelBuffer* hDC = nullptr;
    RECT rcItem{};
};

void RegisterDialogTemplate(DialogTemplate tmpl);
// Null when no template has that id.
const DialogTemplate* FindDialogTemplate(int id);

} // namespace win
