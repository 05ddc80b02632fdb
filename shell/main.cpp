// quilvesk: the game. Starts the native front end full screen at the desktop's size, runs the
// application's start-up, the main loop and the shut-down.
//
// Test hooks (for the end-to-end checks only; normal play uses none of them):
//   --test-hook-new-puzzle PICTURE COLUMNSxROWS   leave the start-up screen at once for a new
//                                                 puzzle of this picture and grid, without dialogs
//   --test-hook-startup-shot FILE                 PNG of the start-up screen before it is left
//   --test-hook-puzzle-shot FILE                  PNG of the cut puzzle; then the program exits
//   --test-hook-size WIDTHxHEIGHT                 a window of this size instead of full screen
//   --test-hook-no-sound                          no sound effects (machines without audio)
// While any hook is given, message boxes are written to standard error and answered OK, so that
// an unexpected message cannot stall a check.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/qt/frontend.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/CQuilfenApp.h"
#include "shell/IdleLoop.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

#include "net/ModelPieceOperations.h"
#include "net/dialogs/CAddressPromptDlg.h"
#include "shell/COverviewWnd.h"
#include "shell/CPreviewWnd.h"
#include "shell/CQuilfenView.h"
#include "shell/CSortingBoxWnd.h"
#include "shell/CToolPalette.h"
#include "shell/FloatingWindow.h"
#include "shell/InputBinding.h"
#include "shell/NetworkGame.h"
#include "shell/NetworkGameParts.h"
#include "shell/PieceWindowInput.h"
#include "shell/PuzzleBuilder.h"
#include "shell/SavedPuzzleFile.h"
#include "shell/ViewCommands.h"

// Leak reports of sanitizer builds leave out what the desktop's libraries keep until exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\nleak:"
           "libQt6XcbQpa.so\nleak:libopenal.so\n";
}

namespace {

bool ParseSize(const char* text, int* a, int* b) {
    return std::sscanf(text, "%dx%d", a, b) == 2 && *a > 0 && *b > 0;
}

// The native front end with message boxes answered at once (test hooks only).
class LoggingUi : public win::NativeUi {
  public:
    explicit LoggingUi(win::NativeUi& inner) : inner_(inner) {}
    int MessageBox(win::Window*, const std::string& text, const std::string& caption, win::UINT) override {
        std::fprintf(stderr, "quilvesk: message box \"%s\": %s\n", caption.c_str(), text.c_str());
        return win::IDOK;
    }
    int FileDialog(win::Window* owner, win::FileDialogRequest& request) override {
        return inner_.FileDialog(owner, request);
    }
    int ColorDialog(win::Window* owner, win::ColorDialogRequest& request) override {
        return inner_.ColorDialog(owner, request);
    }
    win::UINT TrackPopupMenu(const win::Menu& menu, win::UINT flags, win::POINT screen,
                             win::Window* owner) override {
        return inner_.TrackPopupMenu(menu, flags, screen, owner);
    }
    std::unique_ptr<win::DialogBackend> CreateDialogBackend(win::Dialog& dialog,
                                                            const win::DialogTemplate& tmpl) override {
        return inner_.CreateDialogBackend(dialog, tmpl);
    }
    void ShowToolTip(const std::string& text, win::POINT screen) override {
        inner_.ShowToolTip(text, screen);
    }
    void HideToolTip() override { inner_.HideToolTip(); }

  private:
    win::NativeUi& inner_;
};

// The view and the floating windows, tied to the input handlers, the idle loop and each other.
void InstallView() {
    SetViewFactory([](CMainFrame& frame) -> win::Window* {
        auto* view = new shell::CGameView();
        view->SetAutoDelete(true);
        if (!view->CreateView(&frame, frame.ClientRect())) {
            delete view;
            return nullptr;
        }
        return view;
    });
    shell::IdleHooks hooks;
    hooks.edgeMouseMove = [](win::POINT screen) {
        win::Window* view = shell::ViewWindow();
        if (!view) return;
        win::POINT p = screen;
        view->ScreenToClient(&p);
        CQuilfenView::ClientToPlayArea(p);
        const shell::HitCode hit = CQuilfenView::HitTest(p.x, p.y);
        shell::HandleMouseMove(view, hit, 0, p.x, p.y);
    };
    shell::FillMapWindowHooks(hooks);
    hooks.repaintSortingBoxes = shell::RepaintSortingBoxes;
    shell::SetIdleHooks(std::move(hooks));
    shell::GameInputEnvironment& input = shell::InstallGameInputEnvironment();
    shell::FillMapWindowHooks(input.hooks);
    shell::InstallSortingBoxHooks(input);
    shell::InstallToolPalette(input);
    shell::FillMapWindowHooks(shell::GetViewHooks());
    shell::GetViewHooks().paletteCommand = [] {
        if (win::Window* view = shell::ViewWindow()) shell::ToggleToolPalette(view);
    };
    shell::FillViewCommandHooks(shell::GetViewHooks());

    shell::FloatingWindowHooks floating;
    floating.destroyAll = [] {
        shell::DestroyPreview();
        shell::DestroyOverview();
        shell::DestroyToolPalette();
        shell::CloseAllSortingBoxes();
        if (shell::NetworkGameParts* parts = shell::CurrentNetworkGameParts())
            parts->ShowPlayersWindow(false);
    };
    // The end of a game closes the same windows.
    GetGameStartHooks().destroyWindows = floating.destroyAll;
    floating.openShown = [] {
        shell::PuzzleState& s = shell::gPuzzleState;
        if (s.previewShown) shell::CreatePreviewWindow();
        if (s.overviewShown && shell::CreateOverviewWindow() && shell::OverviewWindow) {
            const win::RECT r = shell::OverviewWindow->WindowRect();
            s.paletteX = r.right + 5;
            s.paletteY = r.top;
        }
        if (!s.paletteShown) {
            s.paletteX = s.paletteY = 0;
        } else if (win::Window* palette = shell::CreateToolPalette(shell::ViewWindow())) {
            const win::RECT r = palette->WindowRect();
            s.paletteX = r.left;
            s.paletteY = r.top;
        }
    };
    shell::SetFloatingWindowHooks(std::move(floating));

    shell::SavedPuzzleWindowHooks saved;
    saved.reopenSaved = [] {
        const shell::PuzzleState& s = shell::gPuzzleState;
        if (s.previewShown) shell::CreatePreviewWindow();
        shell::ReopenSortingBoxes();
        if (s.overviewShown) shell::CreateOverviewWindow();
        if (s.paletteShown) shell::CreateToolPalette(shell::ViewWindow());
    };
    shell::SetSavedPuzzleWindowHooks(std::move(saved));
    // Open, Save and Save As are the saved-puzzle file's; About and the recent files go on to the view.
    shell::GetToolPaletteHooks().fileCommand = [](win::UINT id) {
        if (shell::RunSavedPuzzleCommand(id)) return;
        if (win::Window* view = shell::ViewWindow()) view->PostMessage(win::WM_COMMAND, id);
    };
}

} // namespace

int main(int argc, char** argv) {
    AppTestHooks hooks;
    qtui::FrontendOptions options;
    bool anyHook = false, sound = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--test-hook-new-puzzle") && i + 2 < argc) {
            hooks.newPuzzlePicture = argv[++i];
            if (!ParseSize(argv[++i], &hooks.columns, &hooks.rows)) {
                std::fprintf(stderr, "quilvesk: the grid must read COLUMNSxROWS\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--test-hook-startup-shot") && i + 1 < argc) {
            hooks.startupShot = argv[++i];
        } else if (!std::strcmp(argv[i], "--test-hook-puzzle-shot") && i + 1 < argc) {
            hooks.puzzleShot = argv[++i];
            hooks.exitAfterPuzzle = true;
        } else if (!std::strcmp(argv[i], "--test-hook-size") && i + 1 < argc) {
            if (!ParseSize(argv[++i], &options.width, &options.height)) return 2;
            options.fullScreen = false;
        } else if (!std::strcmp(argv[i], "--test-hook-no-sound")) {
            sound = false;
        } else {
            continue;
        }
        anyHook = true;
    }

    auto frontend = qtui::Frontend::Start(argc, argv, options);
    qtui::Frontend* raw = frontend.get();
    std::unique_ptr<qtui::ScreenSaverInhibitor> inhibitor;

    std::unique_ptr<LoggingUi> loggingUi;
    if (anyHook) {
        loggingUi = std::make_unique<LoggingUi>(win::GetNativeUi());
        win::SetNativeUi(loggingUi.get());
    }

    AppPlatform platform;
    platform.screen = &frontend->Screen();
    platform.soundEffects = sound;
    platform.music = sound;
    platform.pieceOperations = &TheModelPieceOperations();
    platform.acquireSingleInstance = [raw] {
        return qtui::AcquireSingleInstance([raw] { raw->BringToFront(); });
    };
    platform.switchScreenSaverOff = [&inhibitor] {
        inhibitor = std::make_unique<qtui::ScreenSaverInhibitor>();
        return inhibitor->Active();
    };
    platform.switchScreenSaverOn = [&inhibitor] { inhibitor.reset(); };
    hooks.screenshot = [raw](const std::string& path) {
        const bool ok = raw->SaveScreenshot(path);
        if (!ok) std::fprintf(stderr, "quilvesk: cannot write %s\n", path.c_str());
        return ok;
    };

    InstallView();
    shell::InstallNetworkGame();
    shell::SetNetworkGameParts(&shell::TheGameNetworkParts());
    // A connection that names no host asks for one in a dialog.
    net::InstallAddressPrompt();
    GetGameStartHooks().installFiles = shell::InstallHelpFile;
    int code = 0;
    {
        CQuilfenApp app;
        app.SetPlatform(std::move(platform));
        app.SetTestHooks(std::move(hooks));
        if (app.InitInstance())
            code = app.Run();
        else
            code = app.ExitInstance();
    }
    SetViewFactory(nullptr);
    shell::SetNetworkGameParts(nullptr);
    inhibitor.reset();
    if (loggingUi) win::SetNativeUi(nullptr);
    frontend.reset();
    loggingUi.reset();
    return code;
}
