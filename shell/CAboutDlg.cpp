/*
 * Shows a modal box with a picture, a version line and an OK button, and returns how it was
 * closed. DoModal creates the window, disables the owner, lets OnInitDialog load the picture and
 * create the children, paints everything once and then runs the modal loop. A click on OK comes
 * back as a posted WM_COMMAND; that, the keys and WM_CLOSE all end in EndDialog, which stops the
 * loop so that DoModal can clean up. The picture's palette may take over an 8-bit display while
 * the box is open, and WM_DESTROY puts the back buffer's palette back.
 */
#include "shell/CAboutDlg.h"

#include <algorithm>
#include <string_view>

#include "audio/CSoundQueue.h"
#include "pictures/DDDisplay.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellGlobals.h"

// ---- the OK button and the version line

namespace {

// A small 5 x 7 type for the few words of the box: rows top to bottom, bit 4 the left column.
struct Glyph {
    char c;
    uint8_t rows[7];
};
// Holds a limited set of characters; a new text for the button or the version line may need
// entries added here.
constexpr Glyph kGlyphs[] = {
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'e', {0, 0, 14, 17, 31, 16, 14}},
    {'r', {0, 0, 22, 25, 16, 16, 16}},   {'s', {0, 0, 15, 16, 14, 1, 30}},
    {'i', {4, 0, 12, 4, 4, 4, 14}},      {'o', {0, 0, 14, 17, 17, 17, 14}},
    {'n', {0, 0, 22, 25, 17, 17, 17}},   {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'.', {0, 0, 0, 0, 0, 12, 12}},      {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'(', {2, 4, 8, 8, 8, 4, 2}},        {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'u', {0, 0, 17, 17, 17, 19, 13}},   {'x', {0, 0, 17, 10, 4, 10, 17}},
    {')', {8, 4, 2, 2, 2, 4, 8}},        {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'K', {17, 18, 20, 24, 20, 18, 17}},
};
constexpr int kGlyphAdvance = 6;

// Draws text in the small type at (x, y) of the window's client area; characters it lacks stay blank.
void DrawSmallText(win::Window* window, int x, int y, std::string_view text, win::COLORREF color) {
    for (char c : text) {
        for (const Glyph& g : kGlyphs) {
            if (g.c != c) continue;
            for (int row = 0; row < 7; ++row) {
                for (int column = 0; column < 5;) {
                    if (!(g.rows[row] & (16 >> column))) {
                        ++column;
                        continue;
                    }
                    // Neighbouring set pixels are joined into one fill, since each fill is also
                    // presented. A row value of 22 (binary 10110) gives two fills: column 0, then
                    // columns 2 to 3.
                    int end = column;
                    while (end < 5 && (g.rows[row] & (16 >> end)))
                        ++end;
                    win::FillClientRect(window, win::RECT{x + column, y + row, x + end, y + row + 1}, color);
                    column = end;
                }
            }
            break;
        }
        // Moves on for a character without a glyph too, which keeps the drawn width equal to what
        // SmallTextWidth computes from the length alone.
        x += kGlyphAdvance;
    }
}

int SmallTextWidth(std::string_view text) {
    // The last character has no gap after it: "OK" is 2 * 6 - 1 = 11 pixels. Without the test an
    // empty text would measure -1.
    return text.empty() ? 0 : int(text.size()) * kGlyphAdvance - 1;
}

} // namespace

// Serves both children; the control id decides whether it acts as the button or as the passive
// version line.
win::LRESULT CAboutControl::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_ERASEBKGND:
        // Claims the erase as done, because WM_PAINT fills the whole client area anyway; erasing
        // first would just flicker.
        return TRUE;
    case win::WM_PAINT: {
        win::PaintDC dc(this);
        const win::RECT r = ClientRect();
        win::FillClientRect(this, r, win::colors::kButtonFace);
        const std::string text = GetWindowText();
        if (GetDlgCtrlID() == win::UINT(win::IDOK)) {
            // A raised button, sunk while pushed.
            const win::COLORREF light = pushed_ ? win::colors::kButtonShadow : win::RGB(255, 255, 255);
            const win::COLORREF dark = pushed_ ? win::RGB(255, 255, 255) : win::colors::kButtonShadow;
            win::FillClientRect(this, win::RECT{0, 0, r.right, 1}, light);
            win::FillClientRect(this, win::RECT{0, 0, 1, r.bottom}, light);
            win::FillClientRect(this, win::RECT{0, r.bottom - 1, r.right, r.bottom}, dark);
            win::FillClientRect(this, win::RECT{r.right - 1, 0, r.right, r.bottom}, dark);
            const int shift = pushed_ ? 1 : 0;
            // Centres the 7-pixel-high text: in a button 50 wide, "OK" starts at (50 - 11) / 2 =
            // 19, or at 20 while pushed.
            DrawSmallText(this, (r.right - SmallTextWidth(text)) / 2 + shift, (r.bottom - 7) / 2 + shift,
                          text, win::colors::kButtonText);
        } else {
            DrawSmallText(this, 0, 4, text, win::colors::kButtonText);
        }
        return 0;
    }
    case win::WM_LBUTTONDOWN:
        if (GetDlgCtrlID() != win::UINT(win::IDOK)) return 0;
        pushed_ = true;
        // Capture brings the button-up here even when the mouse is released outside the control;
        // otherwise pushed_ would stay set.
        SetCapture();
        Invalidate(FALSE);
        return 0;
    case win::WM_LBUTTONUP: {
        if (!pushed_) return 0;
        pushed_ = false;
        if (win::GetCapture() == this) win::ReleaseCapture();
        Invalidate(FALSE);
        // Releasing outside the button cancels the click. The command is posted, not sent, so this
        // handler has returned before the dialog acts on it and destroys the control.
        if (win::PtInRect(ClientRect(), win::PointFromLParam(lParam)) && GetParent())
            GetParent()->PostMessage(win::WM_COMMAND, win::MAKEWPARAM(int(GetDlgCtrlID()), win::BN_CLICKED),
                                     win::LPARAM(this));
        return 0;
    }
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

// ---- CAboutDlg

CAboutDlg::CAboutDlg(win::Window* parent) : parent_(parent) {}

CAboutDlg::~CAboutDlg() {
    // Must happen here and not in the base destructor: WM_DESTROY has to reach this class's
    // WindowProc while its surfaces still exist.
    if (IsWindow()) DestroyWindow();
}

// Returns IDOK or IDCANCEL from EndDialog, or -1 when the box is already open or its window cannot
// be created.
int CAboutDlg::DoModal() {
    if (IsWindow()) return -1;
    win::Window* owner = parent_ && parent_->IsWindow() ? parent_->GetTopLevel() : nullptr;
    // Centred on the screen; OnInitDialog sizes it without moving its top-left corner further.
    const win::SIZE screen = win::GetScreen() ? win::GetScreen()->Size() : win::SIZE{kAboutPictureWidth, 400};
    const int x = std::max(0, (screen.cx - kAboutPictureWidth) / 2);
    const int y = std::max(0, (screen.cy - kAboutClientHeight) / 2);
    if (!Create(kAboutCaption, win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::WS_CLIPCHILDREN,
                win::RECT{x, y, x + kAboutPictureWidth, y + kAboutClientHeight}, owner))
        return -1;
    // Remembered so that an owner that was already disabled is not enabled at the end.
    const bool ownerWasEnabled = owner && owner->IsWindowEnabled();
    if (ownerWasEnabled) owner->EnableWindow(FALSE);
    // Called directly, before the window is shown, so the children and the picture are there for
    // the first paint.
    OnInitDialog();
    ShowWindow(win::SW_SHOW);
    SetActiveWindow();
    SetFocus();
    // The whole box at once: the picture, then the button and the version line over it.
    UpdateWindow();
    for (CAboutControl* child : {&ok_, &version_}) {
        // UpdateWindow paints nothing when no area is invalid, so the child is invalidated first
        // to be drawn again over the picture.
        child->Invalidate(FALSE);
        child->UpdateWindow();
    }
    const int result = RunModalLoop();
    // The owner is enabled before the box goes away, so that it can take the activation; a
    // disabled owner would be passed over. It is checked again because it may have been destroyed
    // during the loop.
    if (ownerWasEnabled && owner->IsWindow()) owner->EnableWindow(TRUE);
    if (IsWindow()) DestroyWindow();
    return result;
}

// A picture that fails to load is not an error: picture_ stays null and the box opens without it.
win::BOOL CAboutDlg::OnInitDialog() {
    if (image_.LoadResource(kAboutPictureId) == 1 && image_.FrameCount() > 0) {
        const win::SIZE size = image_.FrameSize(0);
        if (surface8_.Create(size.cx, size.cy, 8)) {
            image_.Draw(surface8_, 0, 0, 0);
            // Points at a member and owns nothing, which is why ReleaseSurfaces just sets it to
            // null.
            picture_ = &surface8_;
        }
    }
    if (picture_ && shell::GameDisplay) {
        displaySurface_ = std::make_unique<DDSurface>();
        if (!displaySurface_->CreateCompatible(*shell::GameDisplay, picture_->Width(), picture_->Height()))
            displaySurface_.reset();
    }
    const win::RECT at = WindowRect();
    MoveWindow(at.left, at.top, kAboutPictureWidth + 2 * win::GetSystemMetrics(win::SM_CXFRAME),
               kAboutClientHeight + win::GetSystemMetrics(win::SM_CYCAPTION) +
                   2 * win::GetSystemMetrics(win::SM_CYFRAME),
               TRUE);
    ok_.Create("OK", win::WS_CHILD | win::WS_VISIBLE, kAboutOkRect, this, win::UINT(win::IDOK));
    const win::RECT client = ClientRect();
    // Created after MoveWindow because its rectangle depends on the final client size. The height
    // is at least 12, enough for text drawn from row 4 that is 7 rows high.
    version_.Create(kVersionLine, win::WS_CHILD | win::WS_VISIBLE,
                    win::RECT{kAboutVersionAt.x, kAboutVersionAt.y, client.right - kAboutVersionAt.x,
                              std::max(kAboutVersionAt.y + 12, int(client.bottom))},
                    this, win::UINT(kAboutVersionId));
    return TRUE;
}

void CAboutDlg::OnPaint() {
    win::PaintDC dc(this);
    DDDisplay* display = shell::GameDisplay.get();
    // The PaintDC already exists at this point, so leaving early still counts as a paint and the
    // message does not keep coming back.
    if (!display) return;
    if (!(shell::MainFrame && shell::MainFrame->IsIconic())) RestorePrimarySurface();
    const win::RECT clip = dc.GetClipBox();
    // With no picture both sizes are 0, and the two fills at the end then cover the whole clip
    // box.
    const int pictureWidth = picture_ ? picture_->Width() : 0,
              pictureHeight = picture_ ? picture_->Height() : 0;
    if (picture_ && displaySurface_) {
        if (display->Clipper()) display->Clipper()->SetHWnd(0, this);
        if (firstPaint_) {
            firstPaint_ = 0;
            const std::span<const uint8_t> palette = image_.Palette();
            // 256 colours of 3 bytes each. The fixed-size span below requires that many bytes to
            // be present.
            if (palette.size() >= 768) {
                picture_->SetPaletteFromTQX(std::span<const uint8_t, 768>(palette.data(), 768), FALSE);
                if (display->Depth() == 8) {
                    display->CopyPaletteFrom(*picture_, FALSE);
                    // The new palette shows the whole display again, over the children too.
                    ok_.Invalidate(FALSE);
                    version_.Invalidate(FALSE);
                }
            }
        }
        // The clip box cut to the picture: clip {0,100,400,300} with a 320 x 200 picture gives
        // {0,100,320,200}. The fills below then take {0,200,400,300} and {320,100,400,300}. A clip
        // wholly outside the picture gives an inverted rectangle, which the next test drops.
        const win::RECT part{clip.left, clip.top, std::min(int(clip.right), pictureWidth),
                             std::min(int(clip.bottom), pictureHeight)};
        if (part.right > part.left && part.bottom > part.top) {
            displaySurface_->BlitRect(*picture_, part, part);
            // Only the destination on the display is in screen coordinates; the source stays in
            // the picture's own, which match the client area.
            win::RECT onScreen = part;
            ClientToScreen(&onScreen);
            display->BlitRect(*displaySurface_, onScreen, part);
        }
        shell::PresentDisplay();
    }
    // What lies beyond the picture (the strip of the version line) is the dialog's own face; it is
    // filled after the display has shown its part, since a palette change shows the whole display.
    if (clip.bottom > pictureHeight)
        win::FillClientRect(
            this, win::RECT{clip.left, std::max(int(clip.top), pictureHeight), clip.right, clip.bottom},
            win::colors::kButtonFace);
    if (clip.right > pictureWidth)
        win::FillClientRect(
            this, win::RECT{std::max(int(clip.left), pictureWidth), clip.top, clip.right, clip.bottom},
            win::colors::kButtonFace);
}

void CAboutDlg::ReleaseSurfaces() {
    picture_ = nullptr;
    displaySurface_.reset();
}

win::BOOL CAboutDlg::DestroyWindow() {
    // WM_DESTROY gives the game its colours back.
    return Window::DestroyWindow();
}

void CAboutDlg::EndDialog(int result) {
    // Ends the loop without destroying the window; DoModal does that once the owner is enabled
    // again.
    if (InModalLoop()) EndModalLoop(result);
}

win::BOOL CAboutDlg::PreTranslateMessage(win::MSG* msg) {
    // Caught before dispatch, so the keys work whichever child has the focus.
    if (msg->message == win::WM_KEYDOWN && (msg->wParam == win::VK_RETURN || msg->wParam == win::VK_ESCAPE)) {
        EndDialog(msg->wParam == win::VK_RETURN ? win::IDOK : win::IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

win::LRESULT CAboutDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_ERASEBKGND:
        return TRUE;
    case win::WM_PAINT:
        OnPaint();
        return 0;
    case win::WM_COMMAND:
        if (win::LOWORD(wParam) == win::IDOK) EndDialog(win::IDOK);
        if (win::LOWORD(wParam) == win::IDCANCEL) EndDialog(win::IDCANCEL);
        return 0;
    case win::WM_CLOSE:
        // Does not go on to the base class, whose usual answer to WM_CLOSE is to destroy the
        // window; DoModal must enable the owner first.
        EndDialog(win::IDCANCEL);
        return 0;
    case win::WM_DESTROY:
        ReleaseSurfaces();
        TheSoundQueue().Clear();
        // Needed for 8-bit surfaces alone, where OnPaint may have given the display the picture's
        // palette.
        if (shell::BackBuffer && shell::BackBuffer->Depth() == 8 && shell::GameDisplay)
            shell::GameDisplay->CopyPaletteFrom(*shell::BackBuffer, FALSE);
        return Default();
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

int RunAboutDialog(win::Window* parent) {
    CAboutDlg dialog(parent);
    return dialog.DoModal();
}
