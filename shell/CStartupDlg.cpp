/*
 * Runs a modal screen of six picture buttons and leaves the player's choice behind in one member.
 * The constructor loads the pictures and scales the rectangles, DoModal creates the windows and
 * runs the loop, and a click, Enter or Escape comes back as a WM_COMMAND that sets the choice and
 * ends the loop. All drawing is composed in the shared back buffer and then stretched onto the
 * display. The splash has to be in that buffer before the buttons, because they let it show
 * through around their frames.
 */
#include "shell/CStartupDlg.h"

#include <algorithm>

#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/win/window_system.h"
#include "shell/AppCommands.h"
#include "shell/CMainFrame.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellGlobals.h"
#include "shell/state/InstallFolder.h"

// The position in this table is also the index into rects_, buttons_ and pictures_, so all four
// must keep the same order. Each design rectangle begins at the row where the one before it ends
// (104, 195, 289, 386, 479). drawAt is separate because a frame may start up to two rows above its
// window.
const std::array<StartupButtonLayout, 6> kStartupButtons = {{
    {kStartupContinueId, "Continue the last\nPuzzle", 339, {10, 7, 109, 104}, {10, 7}, kChoiceContinue},
    {kStartupNewPuzzleId, "Begin a new\n     Puzzle", 340, {10, 104, 109, 195}, {10, 102}, kChoiceNewPuzzle},
    {kStartupLoadId, "Load a saved\n      Puzzle", 341, {10, 195, 109, 289}, {10, 195}, kChoiceLoad},
    {kStartupNewNetGameId, "Begin a new\n Net Game", 342, {10, 289, 109, 386}, {10, 287}, kChoiceHostNetGame},
    {kStartupJoinId, "Join a Net\n   Game", 343, {10, 386, 109, 479}, {10, 384}, kChoiceJoinNetGame},
    {kStartupExitId, "Exit Kelvoria", 344, {10, 479, 109, 574}, {10, 478}, kChoiceQuit},
}};

namespace {
constexpr double kDesignWidth = 800.0;
constexpr double kDesignHeight = 600.0;

// The divisor is a double, so a width of 1024 gives 1.28; an integer division would give 1 and
// leave the buttons unscaled.
double ScaleX(int width) {
    return width / kDesignWidth;
}
double ScaleY(int height) {
    return height / kDesignHeight;
}
} // namespace

// At 1024 x 768 the first button {10, 7, 109, 104} becomes {12, 8, 139, 133}. Edges are scaled
// rather than sizes, so the shared edge 104 lands on 133 for both neighbours and leaves neither
// gap nor overlap.
win::RECT ScaleStartupRect(const win::RECT& design, int displayWidth, int displayHeight) {
    const double sx = ScaleX(displayWidth), sy = ScaleY(displayHeight);
    return win::RECT{int(design.left * sx), int(design.top * sy), int(design.right * sx),
                     int(design.bottom * sy)};
}

// Also turns the command ids of clicked buttons into choices. The default takes in the Continue
// button and the 0 that OnOK passes when no button has the focus.
int32_t StartupChoiceForFocus(int focusId) {
    switch (focusId) {
    case kStartupNewPuzzleId:
        return kChoiceNewPuzzle;
    case kStartupLoadId:
        return kChoiceLoad;
    case kStartupNewNetGameId:
        return kChoiceHostNetGame;
    case kStartupJoinId:
        return kChoiceJoinNetGame;
    case kStartupExitId:
        return kChoiceQuit;
    default:
        return kChoiceContinue;
    }
}

// The order of the tests is the priority: a disabled button shows 0 whatever else holds, and one
// that is both focused and pushed shows 3.
int StartupButtonFrame(bool enabled, bool focused, bool pushed) {
    if (!enabled) return 0;
    if (pushed) return 3;
    if (focused) return 2;
    return 1;
}

// ---- CStartupButton

win::BOOL CStartupButton::CreateButton(CStartupDlg* dialog, int id, const std::string& text,
                                       const win::RECT& rect) {
    // Set before Create, since WM_PAINT can draw only through dialog_.
    dialog_ = dialog;
    return Create(text.substr(0, 128), win::WS_CHILD | win::WS_VISIBLE, rect, dialog, win::UINT(id));
}

win::LRESULT CStartupButton::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_ERASEBKGND:
        return TRUE;
    case win::WM_PAINT: {
        win::PaintDC dc(this);
        if (dialog_) dialog_->DrawButton(*this);
        return 0;
    }
    case win::WM_MOUSEMOVE:
        // The focus, and with it the focused picture, follows the mouse.
        if (IsWindowEnabled() && win::GetFocus() != this) {
            // The focus change sends WM_KILLFOCUS to the old button and WM_SETFOCUS to this one;
            // both invalidate, so both pictures are redrawn.
            SetActiveWindow();
            SetFocus();
        }
        return Default();
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
    case win::WM_ENABLE:
        Invalidate(FALSE);
        return Default();
    case win::WM_LBUTTONDOWN:
        if (!IsWindowEnabled()) return 0;
        pushed_ = true;
        // With the capture the release arrives here even when the mouse has left the button, so
        // pushed_ cannot stay set.
        SetCapture();
        Invalidate(FALSE);
        return 0;
    case win::WM_LBUTTONUP: {
        // A release whose press began elsewhere is no click.
        if (!pushed_) return 0;
        pushed_ = false;
        if (win::GetCapture() == this) win::ReleaseCapture();
        Invalidate(FALSE);
        const win::POINT p = win::PointFromLParam(lParam);
        const win::RECT client = ClientRect();
        // Right and bottom edges are outside: in a button 99 wide, x = 98 clicks and x = 99 does
        // not. Letting go outside thus takes the press back. The command is posted, so this
        // handler has returned before the dialog acts on it.
        if (p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom &&
            GetParent())
            GetParent()->PostMessage(win::WM_COMMAND, win::MAKEWPARAM(int(GetDlgCtrlID()), win::BN_CLICKED),
                                     win::LPARAM(this));
        return 0;
    }
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

// ---- CStartupDlg

CStartupDlg::CStartupDlg(win::Window* parent, int displayWidth, int displayHeight)
    : parent_(parent), displayWidth_(displayWidth), displayHeight_(displayHeight) {
    for (size_t i = 0; i < kStartupButtons.size(); ++i) {
        pictures_[i].LoadResource(kStartupButtons[i].pictureId);
        rects_[i] = ScaleStartupRect(kStartupButtons[i].design, displayWidth, displayHeight);
    }
}

// DoModal normally has destroyed the window already; this covers a dialog that goes away with its
// window still there.
CStartupDlg::~CStartupDlg() {
    if (shell::StartupScreen == this) shell::StartupScreen = nullptr;
    if (IsWindow()) DestroyWindow();
}

int CStartupDlg::IndexOfId(int id) const {
    for (size_t i = 0; i < kStartupButtons.size(); ++i)
        if (kStartupButtons[i].id == id) return int(i);
    return -1;
}

int CStartupDlg::DoModal() {
    startupChoice_ = kChoiceContinue;
    // Without a window there is nothing to choose from, so a failed Create counts as quitting.
    if (!Create("", win::WS_POPUP | win::WS_CLIPCHILDREN, win::RECT{0, 0, displayWidth_, displayHeight_},
                parent_)) {
        startupChoice_ = kChoiceQuit;
        return win::IDCANCEL;
    }
    OnInitDialog();
    ShowWindow(win::SW_SHOW);
    UpdateWindow();
    const int result = RunModalLoop();
    if (shell::StartupScreen == this) shell::StartupScreen = nullptr;
    DestroyWindow();
    return result;
}

void CStartupDlg::OnInitDialog() {
    shell::StartupScreen = this;
    // The client area covers the whole display.
    MoveWindow(0, 0, displayWidth_, displayHeight_, TRUE);
    for (size_t i = 0; i < kStartupButtons.size(); ++i)
        buttons_[i].CreateButton(this, kStartupButtons[i].id, kStartupButtons[i].text, rects_[i]);
    // Disabled before the focus is given out. The focus starts on the new-puzzle button, so Enter
    // without any mouse movement begins a new puzzle.
    if (!continueEnabled_) buttons_[size_t(IndexOfId(kStartupContinueId))].EnableWindow(FALSE);
    CStartupButton& start = buttons_[size_t(IndexOfId(kStartupNewPuzzleId))];
    start.SetActiveWindow();
    start.SetFocus();
}

// The pointer is cleared only while it names this dialog, and a second call after the loop has
// ended does nothing.
void CStartupDlg::EndDialog(int result) {
    if (shell::StartupScreen == this) shell::StartupScreen = nullptr;
    if (InModalLoop()) EndModalLoop(result);
}

void CStartupDlg::OnOK() {
    startupChoice_ = kChoiceContinue;
    if (shell::StartupScreen == this) shell::StartupScreen = nullptr;
    win::HWND focus = win::GetFocus();
    // The focus counts only when it lies on a direct child of this dialog; otherwise 0 selects
    // Continue. With the focus on the load button, Enter gives 1021 and so kChoiceLoad.
    const int focusId = focus && focus->GetParent() == this ? int(focus->GetDlgCtrlID()) : 0;
    startupChoice_ = StartupChoiceForFocus(focusId);
    // Exit goes through OnCancel so that DoModal returns IDCANCEL with kChoiceQuit, as it does for
    // Escape and WM_CLOSE.
    if (startupChoice_ == kChoiceQuit) {
        OnCancel();
        return;
    }
    EndDialog(win::IDOK);
}

void CStartupDlg::OnCancel() {
    startupChoice_ = kChoiceQuit;
    EndDialog(win::IDCANCEL);
}

win::BOOL CStartupDlg::PreTranslateMessage(win::MSG* msg) {
    // IDOK has the value of kStartupContinueId and IDCANCEL that of kStartupExitId, so the posted
    // commands take the same cases in WindowProc as clicks on those buttons.
    if (msg->message == win::WM_KEYDOWN && msg->wParam == win::VK_RETURN) {
        // Enter picks the button under the mouse, which has the focus.
        PostMessage(win::WM_COMMAND, win::IDOK);
        return FALSE;
    }
    if (msg->message == win::WM_KEYDOWN && msg->wParam == win::VK_ESCAPE) {
        PostMessage(win::WM_COMMAND, win::IDCANCEL);
        return TRUE;
    }
    if (msg->message == win::WM_KEYDOWN && msg->wParam == win::VK_F1) {
        if (win::Window* view = shell::ViewWindow()) view->SendMessage(win::WM_COMMAND, shell::cmd::ID_HELP);
        return FALSE;
    }
    return FALSE;
}

win::LRESULT CStartupDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_ERASEBKGND:
        return TRUE;
    case win::WM_PAINT: {
        win::PaintDC dc(this);
        PaintSplash();
        return 0;
    }
    case win::WM_CLOSE:
        OnCancel();
        return 0;
    case win::WM_COMMAND: {
        // Only the id is looked at, not the notification code, so posted key commands and button
        // clicks are treated alike.
        const int id = win::LOWORD(wParam);
        switch (id) {
        case kStartupNewPuzzleId:
        case kStartupLoadId:
        case kStartupNewNetGameId:
        case kStartupJoinId:
            startupChoice_ = StartupChoiceForFocus(id);
            EndDialog(win::IDOK);
            return 0;
        case kStartupContinueId:
            OnOK();
            return 0;
        case kStartupExitId:
            OnCancel();
            return 0;
        default:
            return 0;
        }
    }
    // On return to the application a pending restore reactivates the display before the screen is
    // shown again. On leaving, the view is told to minimize and this full-display window hides
    // itself.
    case win::WM_ACTIVATEAPP:
        if (wParam) {
            if (shell::RestorePending && shell::GameDisplay) shell::GameDisplay->Reactivate();
            shell::RestorePending = 0;
            ShowWindow(win::SW_SHOW);
        } else {
            if (win::Window* view = shell::ViewWindow())
                view->SendMessage(win::WM_COMMAND, shell::cmd::ID_MINIMIZE);
            ShowWindow(win::SW_HIDE);
        }
        return Default();
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

void CStartupDlg::PaintSplash() {
    DDDisplay* display = shell::GameDisplay.get();
    DDSurface* back = shell::BackBuffer.get();
    if (!display || !back) return;
    // The primary surface is left alone while the main frame is minimized.
    if (!(shell::MainFrame && shell::MainFrame->IsIconic())) RestorePrimarySurface();
    if (display->Clipper()) display->Clipper()->SetHWnd(0, this);
    // If the picture can't be loaded, this fill is what reaches the display, since `source` still
    // spans the whole back buffer.
    back->Fill(0, nullptr);

    const std::string path = shell::JoinInstallPath(shell::InstallFolder(), "gfx/splash.tqx");
    TQXImage splash;
    const bool loaded = splash.LoadFile(path.c_str()) == 1 && splash.FrameCount() > 0;
    win::RECT source{0, 0, back->Width(), back->Height()};
    if (loaded) {
        const win::SIZE size = splash.FrameSize(0);
        // At 8 bits the picture is drawn at its own size and the final BlitRect stretches it,
        // hence the narrower `source`. At other depths it goes through an 8-bit surface with the
        // picture's palette and is stretched to fill the back buffer here.
        if (display->Depth() == 8) {
            splash.Draw(*back, 0, 0, 0);
            source = win::RECT{0, 0, size.cx, size.cy};
        } else {
            DDSurface temp;
            if (temp.Create(size.cx, size.cy, 8)) {
                temp.SetPaletteFromTQX(std::span<const uint8_t, 768>(splash.Palette().data(), 768), FALSE);
                splash.Draw(temp, 0, 0, 0);
                back->Blit(temp, 0, 0, 0, 0, size.cx, size.cy, back->Width(), back->Height());
            }
        }
        // The palette is handed on before the blit below, so the splash appears in its own
        // colours.
        if (splash.Palette().size() >= 768) {
            back->SetPaletteFromTQX(std::span<const uint8_t, 768>(splash.Palette().data(), 768), FALSE);
            if (display->Depth() == 8) display->CopyPaletteFrom(*back, FALSE);
        }
    }
    display->BlitRect(*back, win::RECT{0, 0, display->Width(), display->Height()}, source);
    shell::PresentDisplay();
}

void CStartupDlg::DrawButton(CStartupButton& button) {
    DDDisplay* display = shell::GameDisplay.get();
    DDSurface* back = shell::BackBuffer.get();
    const int index = IndexOfId(int(button.GetDlgCtrlID()));
    if (!display || !back || index < 0) return;
    TQXImage& picture = pictures_[size_t(index)];
    if (!picture.IsLoaded() || picture.FrameCount() < 4) return;
    const int frame =
        StartupButtonFrame(button.IsWindowEnabled(), win::GetFocus() == &button, button.Pushed());
    const win::SIZE size = picture.FrameSize(frame);
    const win::POINT at = kStartupButtons[size_t(index)].drawAt;
    const double sx = ScaleX(displayWidth_), sy = ScaleY(displayHeight_);
    const int left = int(at.x * sx), top = int(at.y * sy);
    const win::RECT destination{left, top, left + int(size.cx * sx), top + int(size.cy * sy)};
    // Drawn unscaled at its design position; the blit below does the scaling. On a 1024 x 768
    // display a frame at {10, 7} lands at {12, 8}.
    picture.Draw(*back, frame, at.x, at.y);
    // The layer's visible region of the dialog leaves out its children, so the button clips itself.
    if (display->Clipper()) display->Clipper()->SetHWnd(0, &button);
    win::RECT screenDest = destination;
    display->BlitRect(*back, screenDest, win::RECT{at.x, at.y, at.x + size.cx, at.y + size.cy});
    // The splash leaves the button windows out, so a window taller than its frame (the Exit
    // button's) would keep stale pixels below it: those rows take the splash from the back buffer,
    // as the transparent corners do.
    const win::RECT& window = rects_[size_t(index)];
    // Rounding alone can cause this too: a 97-row frame at y = 7 scaled by 1.28 ends at 8 + 124 =
    // 132, while the window ends at 133. The source would then be empty (104 to 104), so sourceTop
    // + 1 supplies one row. If even that lies below the back buffer, the strip is skipped.
    if (window.bottom > destination.bottom) {
        const win::RECT& design = kStartupButtons[size_t(index)].design;
        const int sourceTop = at.y + size.cy;
        const int sourceBottom = std::min(std::max(design.bottom, sourceTop + 1), back->Height());
        win::RECT strip{destination.left, destination.bottom, destination.right, window.bottom};
        if (sourceBottom > sourceTop)
            display->BlitRect(*back, strip, win::RECT{at.x, sourceTop, at.x + size.cx, sourceBottom});
    }
    // The clipper is shared, so it goes back to the dialog before anything else is drawn.
    if (display->Clipper()) display->Clipper()->SetHWnd(0, this);
    shell::PresentDisplay();
}
