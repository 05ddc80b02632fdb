/*
 * Creates the full-screen main window, hosts one view in it and controls how the program ends.
 * SetViewFactory has to be called before CreateFrame, which creates the window, stores the screen
 * size in gPlayArea, makes the view and fits both to that size. WindowProc handles closing,
 * activation and commands, passing some commands to the view. Closing runs from WM_CLOSE through
 * OnClose and DestroyWindow to PostNcDestroy, which posts the quit message. The frame and view are
 * also published through the shell globals, which are cleared again on the way out.
 */
#include "shell/CMainFrame.h"

#include <chrono>
#include <thread>

#include "audio/sound_effects.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/AppCommands.h"
#include "shell/CQuilfenDoc.h"
#include "shell/CStartupDlg.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"

namespace {
ViewFactory g_viewFactory;
// While this is empty, OnClose really sleeps.
std::function<void(int)> g_sleep;
constexpr int kExitSoundMs = 1808;
} // namespace

void SetViewFactory(ViewFactory factory) {
    g_viewFactory = std::move(factory);
}

void CMainFrame::SetSleepForTests(std::function<void(int ms)> sleep) {
    g_sleep = std::move(sleep);
}

int ExitSoundWaitMs(uint32_t soundEnableMode, uint32_t exitSoundEnabled) {
    // The master switch is not consulted: with effects off but mode 0 the close still waits.
    if (soundEnableMode == kSoundDisableAll) return 0;
    // The effect's own switch counts only in this mode; in any mode but these two the result is
    // 1808 whatever the switch says.
    if (soundEnableMode == kSoundUseSelections && exitSoundEnabled == 0) return 0;
    return kExitSoundMs;
}

CMainFrame::CMainFrame() {
    shell::MainFrame = this;
}

CMainFrame::~CMainFrame() {
    // Destroyed here and not left to the base destructor: by then the object is no longer a
    // CMainFrame, and a virtual call would miss this class's PostNcDestroy.
    if (IsWindow()) DestroyWindow();
    // Another frame may have registered itself since; its pointer must survive.
    if (shell::MainFrame == this) shell::MainFrame = nullptr;
}

win::BOOL CMainFrame::CreateFrame() {
    const int width = win::GetSystemMetrics(win::SM_CXSCREEN);
    const int height = win::GetSystemMetrics(win::SM_CYSCREEN);
    if (!Create("Varnacle Vesk", win::WS_POPUP | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN,
                win::RECT{0, 0, width, height}, nullptr, 0, win::WS_EX_APPWINDOW))
        return FALSE;
    // A missing view is not a failure: without a factory, or with one that returns null, the frame
    // still opens and CreateFrame returns TRUE.
    OnCreateClient();
    return TRUE;
}

void CMainFrame::OnCreateClient() {
    // The size must be known before the factory runs and before FitFrameToPlayArea, which reads
    // it.
    shell::gPlayArea.width = win::GetSystemMetrics(win::SM_CXSCREEN);
    shell::gPlayArea.height = win::GetSystemMetrics(win::SM_CYSCREEN);
    if (g_viewFactory) view_ = g_viewFactory(*this);
    shell::SetViewWindow(view_);
    if (view_) FitFrameToPlayArea();
}

void CMainFrame::FitFrameToPlayArea() {
    // Borders per side, so that the client area starts at the screen's top-left corner.
    const win::RECT window = WindowRect();
    win::RECT client = ClientRect();
    ClientToScreen(&client);
    const int left = client.left - window.left, top = client.top - window.top;
    const int right = window.right - client.right, bottom = window.bottom - client.bottom;
    // With borders of 3 on each side and a play area of 1024 by 768, the frame goes to -3, -3 with
    // a size of 1030 by 774. Without borders it is simply 0, 0 and the play area.
    MoveWindow(-left, -top, shell::gPlayArea.width + left + right, shell::gPlayArea.height + top + bottom,
               FALSE);
    if (view_) view_->MoveWindow(0, 0, shell::gPlayArea.width, shell::gPlayArea.height, FALSE);
}

void CMainFrame::OnClose() {
    // The sound and the wait come before the save prompt, so a close that is then cancelled has
    // already had both. The wait blocks this thread, and no messages are handled meanwhile.
    PlaySoundEffect(SoundId::Exit, 1);
    const shell::PreferenceBlock& prefs = shell::gPreferenceBlock;
    const int wait = ExitSoundWaitMs(prefs.soundEnableMode, prefs.soundEnable[uint32_t(SoundId::Exit)]);
    if (wait > 0) {
        if (g_sleep)
            g_sleep(wait);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    // The framework's closing: a modified puzzle is offered for saving, and Cancel keeps the game.
    if (shell::Document && !shell::Document->SaveModified()) return;
    DestroyWindow();
}

void CMainFrame::PostNcDestroy() {
    // The view is a child window and goes with the frame, so both pointers to it are dropped
    // before the quit message is posted.
    shell::SetViewWindow(nullptr);
    view_ = nullptr;
    // The end of the main window ends the run.
    win::PostQuitMessage(0);
    Window::PostNcDestroy();
}

win::LRESULT CMainFrame::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_CLOSE:
        OnClose();
        return 0;
    case win::WM_COMMANDHELP:
        PlaySoundEffect(SoundId::Help, 1);
        return Default();
    case win::WM_ACTIVATEAPP:
        if (wParam) {
            if (shell::StartupScreen) shell::StartupScreen->ShowWindow(win::SW_SHOW);
        } else if (view_) {
            view_->SendMessage(win::WM_COMMAND, shell::cmd::ID_MINIMIZE);
        }
        return Default();
    case win::WM_SYSCOMMAND: {
        const win::WPARAM command = wParam & 0xFFF0;
        // Other system commands leave this null and show no message box.
        const char* text = command == win::SC_NEXTWINDOW   ? "frmNext Window"
                           : command == win::SC_PREVWINDOW ? "frmPrev Window"
                           : command == win::SC_TASKLIST   ? "frmTask List"
                                                           : nullptr;
        if (text) win::MessageBox(this, text);
        return Default();
    }
    case win::WM_COMMAND: {
        const win::UINT id = win::LOWORD(wParam);
        if (id == shell::cmd::ID_APP_EXIT) {
            // As the framework does: the close runs at once, exit sound and save prompt included.
            SendMessage(win::WM_CLOSE);
            return 0;
        }
        // Swallowed before the forwarding loop, so from here it does not reach the view.
        if (id == shell::cmd::ID_NEW_PUZZLE) return 0;
        for (win::UINT forwarded : shell::cmd::kFrameForwardedCommands)
            if (id == forwarded) {
                // Posted, not sent, so this returns before the view acts. Without a view the
                // command is dropped but still counts as handled.
                if (view_) view_->PostMessage(win::WM_COMMAND, wParam, lParam);
                return 0;
            }
        return Default();
    }
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}
