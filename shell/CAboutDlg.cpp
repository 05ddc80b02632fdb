#include "shell/CAboutDlg.h"

#include <algorithm>

#include "audio/CSoundQueue.h"
#include "pictures/DDDisplay.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellGlobals.h"

// ---- the OK button and the version line

win::LRESULT CAboutControl::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_ERASEBKGND:
        return TRUE;
    case win::WM_PAINT: {
        win::PaintDC dc(this);
        win::FillClientRect(this, ClientRect(),
                            pushed_ ? win::colors::kButtonShadow : win::colors::kButtonFace);
        return 0;
    }
    case win::WM_LBUTTONDOWN:
        if (GetDlgCtrlID() != win::UINT(win::IDOK)) return 0;
        pushed_ = true;
        SetCapture();
        Invalidate(FALSE);
        return 0;
    case win::WM_LBUTTONUP: {
        if (!pushed_) return 0;
        pushed_ = false;
        if (win::GetCapture() == this) win::ReleaseCapture();
        Invalidate(FALSE);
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
    if (IsWindow()) DestroyWindow();
}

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
    const bool ownerWasEnabled = owner && owner->IsWindowEnabled();
    if (ownerWasEnabled) owner->EnableWindow(FALSE);
    OnInitDialog();
    ShowWindow(win::SW_SHOW);
    SetActiveWindow();
    SetFocus();
    UpdateWindow();
    const int result = RunModalLoop();
    if (ownerWasEnabled && owner->IsWindow()) owner->EnableWindow(TRUE);
    if (IsWindow()) DestroyWindow();
    return result;
}

win::BOOL CAboutDlg::OnInitDialog() {
    if (image_.LoadResource(kAboutPictureId) == 1 && image_.FrameCount() > 0) {
        const win::SIZE size = image_.FrameSize(0);
        if (surface8_.Create(size.cx, size.cy, 8)) {
            image_.Draw(surface8_, 0, 0, 0);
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
    version_.Create(kVersionLine, win::WS_CHILD | win::WS_VISIBLE,
                    win::RECT{kAboutVersionAt.x, kAboutVersionAt.y, client.right - kAboutVersionAt.x,
                              std::max(kAboutVersionAt.y + 12, int(client.bottom))},
                    this, win::UINT(kAboutVersionId));
    return TRUE;
}

void CAboutDlg::OnPaint() {
    win::PaintDC dc(this);
    DDDisplay* display = shell::GameDisplay.get();
    if (!display) return;
    if (!(shell::MainFrame && shell::MainFrame->IsIconic())) RestorePrimarySurface();
    const win::RECT clip = dc.GetClipBox();
    const int pictureWidth = picture_ ? picture_->Width() : 0,
              pictureHeight = picture_ ? picture_->Height() : 0;
    if (picture_ && displaySurface_) {
        if (display->Clipper()) display->Clipper()->SetHWnd(0, this);
        if (firstPaint_) {
            firstPaint_ = 0;
            const std::span<const uint8_t> palette = image_.Palette();
            if (palette.size() >= 768) {
                picture_->SetPaletteFromTQX(std::span<const uint8_t, 768>(palette.data(), 768), FALSE);
                if (display->Depth() == 8) display->CopyPaletteFrom(*picture_, FALSE);
            }
        }
        const win::RECT part{clip.left, clip.top, std::min(int(clip.right), pictureWidth),
                             std::min(int(clip.bottom), pictureHeight)};
        if (part.right > part.left && part.bottom > part.top) {
            displaySurface_->BlitRect(*picture_, part, part);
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
    if (InModalLoop()) EndModalLoop(result);
}

win::BOOL CAboutDlg::PreTranslateMessage(win::MSG* msg) {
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
        EndDialog(win::IDCANCEL);
        return 0;
    case win::WM_DESTROY:
        ReleaseSurfaces();
        TheSoundQueue().Clear();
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
