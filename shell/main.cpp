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
//   --test-hook-host PICTURE COLUMNSxROWS         host a network game of this picture and grid on
//                                                 the TCP/IP connection, without dialogs before the
//                                                 waiting room; start once another player is ready
//   --test-hook-join HOST                         join the first game found at HOST (a host name or
//                                                 address, empty for this machine) on TCP/IP
//   --test-hook-report FILE                       once the network puzzle is built: the picture, the
//                                                 piece order and every piece's cut, place and turn
//                                                 into FILE (a joining player also keeps the
//                                                 downloaded file as FILE.picture); then exit, the
//                                                 host once it is alone in the session
//   --test-hook-players N                         the host stays until N players (itself too)
//                                                 have been in the game (default 2)
// While any hook is given, message boxes are written to standard error and answered OK (questions
// No), so that an unexpected message cannot stall a check.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/PieceModel.h"
#include "model/SolveArrange.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/NetSession.h"
#include "net/session/SessionWindows.h"
#include "pictures/DDSurface.h"
#include "shell/AppCommands.h"
#include "shell/CStartupDlg.h"
#include "shell/state/InstallFolder.h"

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
#include "shell/OperationsWindows.h"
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
    int MessageBox(win::Window*, const std::string& text, const std::string& caption,
                   win::UINT type) override {
        std::fprintf(stderr, "quilvesk: message box \"%s\": %s\n", caption.c_str(), text.c_str());
        // A question is answered No (a save prompt lets the run go on without writing anything).
        const win::UINT buttons = type & 0x0F;
        return buttons == win::MB_YESNO || buttons == win::MB_YESNOCANCEL ? win::IDNO : win::IDOK;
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
    shell::FillToolPaletteCommandHooks(shell::GetToolPaletteHooks());
    shell::InstallOperationsWindows();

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
    // Open, Save, Save As and the recent files are the saved-puzzle file's; About goes on to the view.
    shell::GetToolPaletteHooks().fileCommand = [](win::UINT id) {
        if (shell::RunSavedPuzzleCommand(id)) return;
        if (win::Window* view = shell::ViewWindow()) view->PostMessage(win::WM_COMMAND, id);
    };
    shell::GetToolPaletteHooks().recentFiles = shell::RecentFileList;
}

// The network game's parts for the test hooks: the connection, the rules, the picture and the
// session's choice made without dialogs; the waiting room, the download and the synchronisation
// are the program's own. The host starts the game once every other player is ready.
class HookedNetworkParts : public shell::GameNetworkParts {
  public:
    std::string picture;
    int32_t columns = 0, rows = 0;
    std::string report;
    // The host leaves once this many players (itself too) have been in the game and all the others
    // have gone again.
    int expectedPlayers = 2;

    int RunConnectionDialog(win::Window*) override {
        std::unique_ptr<dplay::DirectPlay> dp = dplay::CreateDirectPlay();
        if (!dp) return win::IDCANCEL;
        std::vector<uint8_t> address;
        dp->EnumConnections(
            &net::NetApplicationGuid,
            [&](const dplay::Connection& c) {
                if (c.serviceProvider != dplay::DPSPGUID_TCPIP) return true;
                address = c.address;
                return false;
            },
            dplay::DPCONNECTION_DIRECTPLAY);
        if (address.empty() || dplay::Failed(dp->InitializeConnection(address, 0))) return win::IDCANCEL;
        net::ConnectionAddress = address;
        net::AdoptDirectPlayObject(std::move(dp));
        net::ConnectionReady = 1;
        return win::IDOK;
    }
    int RunCreateNetGameDialog(win::Window*, std::string& sessionName) override {
        sessionName = "Test Session";
        return win::IDOK;
    }
    // The first session found; the local player created and the slots filled as the Join dialog does.
    int RunJoinNetGameDialog(win::Window*) override {
        dplay::DirectPlay* dp = net::TheDirectPlay();
        if (!dp) return win::IDCANCEL;
        dplay::SessionDesc2 filter;
        filter.guidApplication = net::NetApplicationGuid;
        std::vector<dplay::SessionDesc2> found;
        for (int attempt = 0; attempt < 40 && found.empty(); ++attempt)
            dp->EnumSessions(
                filter, 250,
                [&](const dplay::SessionDesc2* d, uint32_t&, uint32_t) {
                    if (!d) return false;
                    found.push_back(*d);
                    return true;
                },
                dplay::DPENUMSESSIONS_AVAILABLE);
        if (found.empty() || dplay::Failed(dp->Open(found[0], dplay::DPOPEN_JOIN))) return win::IDCANCEL;
        net::SessionOpen = 1;
        const net::PlayerDataImage image{};
        dplay::DPID id = 0;
        if (dplay::Failed(dp->CreatePlayer(
                net::PlayerName, [] { net::LocalPlayerEvent.Set(); }, image.data(), uint32_t(image.size()), 0,
                id)))
            return win::IDCANCEL;
        net::LocalPlayerId = id;
        net::ClearPlayerSlots();
        net::PlayerListGate.Reset();
        std::vector<dplay::DPID> players;
        dp->EnumPlayers(players);
        for (dplay::DPID p : players)
            if (p != dplay::DPID_SERVERPLAYER) net::AddPlayerToFreeSlot(p);
        net::PlayerListGate.Set();
        return win::IDOK;
    }
    int RunWaitStartDialog(win::Window* owner, bool& kicked) override {
        if (IsHost()) StartWhenOthersAreReady();
        return GameNetworkParts::RunWaitStartDialog(owner, kicked);
    }
    int RunDownloadDialog(win::Window* owner) override {
        const int result = GameNetworkParts::RunDownloadDialog(owner);
        if (result == win::IDOK && !report.empty()) {
            std::error_code ec;
            std::filesystem::copy_file(shell::DownloadedPicturePath(), report + ".picture",
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
        return result;
    }
    bool ChoosePicture() override {
        std::snprintf(shell::gPuzzleState.picturePath, sizeof shell::gPuzzleState.picturePath, "%s",
                      picture.c_str());
        return true;
    }
    bool ChooseGrid() override {
        shell::gPuzzleState.columns = uint32_t(columns);
        shell::gPuzzleState.rows = uint32_t(rows);
        shell::gPuzzleState.rotatedPieces = 1;
        return true;
    }

    bool IsHost() const { return !picture.empty(); }

    // Polls the session every 200 ms on the GUI thread and presses "Start Game" once another
    // player is in it and every player has published his ready flag.
    void StartWhenOthersAreReady() {
        EnsureTimer();
        timer_->task = [this] {
            dplay::DirectPlay* dp = net::TheDirectPlay();
            int players = 0, ready = 0;
            for (const net::PlayerSlot& slot : net::PlayerSlotTable) {
                if (!slot.flags.load()) continue;
                ++players;
                std::vector<uint8_t> bytes;
                net::PlayerData d;
                if (dp && !dplay::Failed(dp->GetPlayerData(slot.dpid.load(), bytes)) &&
                    net::DeserializePlayerData(bytes, d) && d.ready && d.phase == net::kPhaseWaiting)
                    ++ready;
            }
            if (players >= 2 && ready == players) {
                net::WithSessionWindow(net::SessionWindowKind::WaitStart,
                                       [](net::SessionWindow& w) { w.PostCommand(win::IDOK); });
                return false;
            }
            return true;
        };
        timer_->SetTimer(1, 200);
    }

    // After the puzzle: the report, then the exit (the host once the others have left).
    void ReportAndExit() {
        WriteReport();
        EnsureTimer();
        const bool host = IsHost();
        timer_->task = [this, host] {
            const int players = net::CountSessionPlayers();
            seenPlayers_ = std::max(seenPlayers_, players);
            if (host && (players > 1 || seenPlayers_ < expectedPlayers)) return true;
            if (shell::MainFrame) shell::MainFrame->PostMessage(win::WM_COMMAND, shell::cmd::ID_APP_EXIT);
            return false;
        };
        timer_->SetTimer(1, host ? 200 : 1500);
    }

  private:
    struct TimerWindow : win::Window {
        std::function<bool()> task; // true: again at the next tick
        win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
            if (message != win::WM_TIMER) return Window::WindowProc(message, wParam, lParam);
            if (!task || !task()) KillTimer(wParam);
            return 0;
        }
    };
    void EnsureTimer() {
        if (timer_) return;
        timer_ = std::make_unique<TimerWindow>();
        timer_->Create("", win::WS_POPUP, win::RECT{0, 0, 1, 1}, nullptr);
    }

    void WriteReport() const {
        if (report.empty()) return;
        std::ofstream out(report, std::ios::trunc);
        DDSurface* picture = shell::PuzzlePicture.get();
        uint32_t hash = 2166136261u;
        if (picture && picture->Lock()) {
            const uint8_t* p = picture->Lock();
            for (int y = 0; y < picture->Height(); ++y)
                for (int x = 0; x < picture->Width() * picture->BytesPerPixel(); ++x)
                    hash = (hash ^ p[size_t(y) * size_t(picture->Pitch()) + size_t(x)]) * 16777619u;
            picture->Unlock();
            picture->Unlock();
        }
        out << "picture " << (picture ? picture->Width() : 0) << "x" << (picture ? picture->Height() : 0)
            << " " << hash << "\n";
        out << "seed " << shell::gPuzzleState.netOptions.seed << "\n";
        out << "order";
        for (int32_t i : ::PieceOrderTable)
            out << " " << i;
        out << "\n";
        const win::POINT frame = shell::PictureFrameOrigin();
        const int32_t count = PieceArray ? PieceArray->count : 0;
        out << "pieces " << count << "\n";
        for (int32_t i = 0; i < count; ++i) {
            const PieceRecord& r = PieceArray->records[size_t(i)];
            uint32_t mask = 2166136261u;
            for (uint8_t b : r.mask)
                mask = (mask ^ b) * 16777619u;
            out << "piece " << i << " at " << r.x - frame.x << "," << r.y - frame.y << " turn " << r.rotation
                << " box " << r.srcX << "," << r.srcY << "," << r.width << "," << r.height << " mask " << mask
                << "\n";
        }
        out << "phase " << net::LocalPlayerData.phase << "\n";
    }

    std::unique_ptr<TimerWindow> timer_;
    int seenPlayers_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    AppTestHooks hooks;
    qtui::FrontendOptions options;
    bool anyHook = false, sound = true, networkHook = false;
    HookedNetworkParts hookedParts;
    std::string joinHost;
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
        } else if (!std::strcmp(argv[i], "--test-hook-host") && i + 2 < argc) {
            hookedParts.picture = argv[++i];
            if (!ParseSize(argv[++i], &hookedParts.columns, &hookedParts.rows)) {
                std::fprintf(stderr, "quilvesk: the grid must read COLUMNSxROWS\n");
                return 2;
            }
            hooks.startupButton = kStartupNewNetGameId;
            networkHook = true;
        } else if (!std::strcmp(argv[i], "--test-hook-join") && i + 1 < argc) {
            joinHost = argv[++i];
            hooks.startupButton = kStartupJoinId;
            networkHook = true;
        } else if (!std::strcmp(argv[i], "--test-hook-players") && i + 1 < argc) {
            hookedParts.expectedPlayers = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--test-hook-report") && i + 1 < argc) {
            hookedParts.report = argv[++i];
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
    // The recent saved puzzles live in the profile named after the program.
    platform.profileFile = "quilvesk.ini";
    // The network hooks run a host and its guests side by side as one user.
    if (!networkHook)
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
    if (networkHook) {
        shell::SetNetworkGameParts(&hookedParts);
        dplay::SetAddressPrompt([joinHost](std::string& hostAndPort) {
            hostAndPort = joinHost;
            return true;
        });
        hooks.afterNetworkPuzzle = [&hookedParts] { hookedParts.ReportAndExit(); };
    }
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
