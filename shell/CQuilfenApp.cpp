/*
 * Starts the program, runs the start-up screen until a puzzle is open or the player quits, and
 * takes everything down again. InitInstance prepares the folder, preferences, main window, display
 * and sound in that order and ends in StartGame, whose loop returns to the start-up screen
 * whenever a choice produces no puzzle. Run then handles messages and calls ExitInstance, which
 * undoes the set-up with users released before what they use. Network play is reached through
 * GameStartHooks, a set of optional functions, and EndGame clears the current game for both
 * starting and leaving.
 */
#include "shell/CQuilfenApp.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "audio/MidiPlayer.h"
#include "audio/sound_effects.h"
#include "model/ModelBinding.h"
#include "model/PieceModel.h"
#include "model/UndoHistory.h"
#include "net/DeliveryFunctions.h"
#include "net/players/PlayerSlots.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "pictures/MoviePicture.h"
#include "pictures/TQXImage.h"
#include "platform/ddraw/display_modes.h"
#include "platform/win/atomic_file.h"
#include "platform/win/crt_rand.h"
#include "platform/win/native_ui.h"
#include "platform/win/resources.h"
#include "platform/win/tick.h"
#include "platform/win/window_system.h"
#include "shell/AppCommands.h"
#include "shell/CMainFrame.h"
#include "shell/CStartupDlg.h"
#include "shell/GameBindings.h"
#include "shell/IdleLoop.h"
#include "shell/MovieUserInterface.h"
#include "shell/PuzzleBuilder.h"
#include "shell/SavedPuzzleFile.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/MusicSettings.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PreferenceFile.h"
#include "shell/state/PuzzleState.h"

namespace {
CQuilfenApp* g_app = nullptr;
// Members may be empty. Plain calls go through CallHook, which skips an empty one; those with a
// result are tested where they are used.
GameStartHooks g_startHooks;

void CallHook(const std::function<void()>& hook) {
    if (hook) hook();
}

constexpr const char* kDisplayWarning =
    "Your video card does not support a 16, 24, or 32 bit true-color mode at the current resolution, so you "
    "will be unable to load 24 bit .BMP files or animations.  In order to play with 24 bit files, you must "
    "switch to a resolution that supports true-color modes using the Display Properties control panel.";

void TqxNotice(const std::string& text, const char* caption) {
    // The owner window is looked up at the time of the notice, so the function can be installed
    // before the view exists.
    win::MessageBox(shell::ViewWindow(), text, caption);
}

// A null or empty path counts as unreadable, which is how a player without an earlier puzzle gets
// a disabled Continue button.
bool FileOpensForReading(const char* path) {
    if (!path || !*path) return false;
    std::ifstream f(path, std::ios::binary);
    return f.good();
}
} // namespace

// Runs a task once after a delay, through the layer's timers (test hooks only).
struct CQuilfenApp::TimerWindow : win::Window {
    std::function<void()> task;
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::WM_TIMER) {
            // A timer repeats until it is killed, so this comes first to make the task run once,
            // even if the task opens a message loop of its own.
            KillTimer(wParam);
            // Moved out before the call because the task may arm the timer again; assigning to the
            // member while it runs would destroy the function being executed.
            auto run = std::move(task);
            task = nullptr;
            if (run) run();
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

CQuilfenApp* TheApp() {
    return g_app;
}

void SetGameStartHooks(GameStartHooks hooks) {
    g_startHooks = std::move(hooks);
}

GameStartHooks& GetGameStartHooks() {
    return g_startHooks;
}

CQuilfenApp::CQuilfenApp() {
    // Lets free functions such as NewDocumentSilently reach the application through TheApp.
    g_app = this;
}

CQuilfenApp::~CQuilfenApp() {
    // Covers runs that never reached Run, such as a failed InitInstance. After a normal end
    // exited_ is already set.
    if (!exited_) ExitInstance();
    if (g_app == this) g_app = nullptr;
}

void CQuilfenApp::ArmTestTimer(int ms, std::function<void()> task) {
    // One window and one timer id serve all tasks, so arming again replaces both the waiting task
    // and its delay.
    if (!timer_) {
        timer_ = std::make_unique<TimerWindow>();
        timer_->Create("", win::WS_POPUP, win::RECT{0, 0, 1, 1}, nullptr);
    }
    timer_->task = std::move(task);
    timer_->SetTimer(1, win::UINT(ms));
}

void CQuilfenApp::InstallGfxFiles() {
    const std::string gfx = shell::JoinInstallPath(shell::InstallFolder(), "gfx");
    if (!shell::EnsureFolder(gfx)) return;
    for (const char* name : {"splash.tqx", "tile.bmp"}) {
        const std::string path = shell::JoinInstallPath(gfx, name);
        std::error_code ec;
        // A file already there is kept, even if it differs from the built-in one. The error code
        // form does not throw; a failed check counts as absent.
        if (std::filesystem::exists(path, ec)) continue;
        const auto data = win::FindResource("GFXFILE", name);
        if (!data) continue;
        // Whole or not at all: an interrupted write leaves no half file behind.
        win::ReplaceFileAtomically(path, *data);
    }
}

void CQuilfenApp::OnFileNew(const NewPuzzleChooser* chooser) {
    // A modified puzzle is offered for saving first; Cancel keeps the document as it is.
    if (doc_ && !doc_->SaveModified()) return;
    if (!frame_) {
        frame_ = std::make_unique<CMainFrame>();
        // A frame that fails is dropped again, and InitInstance recognises the failure by the
        // empty frame_, since OnFileNew returns nothing.
        if (!frame_->CreateFrame()) {
            frame_.reset();
            return;
        }
    }
    if (!doc_) doc_ = std::make_unique<CQuilfenDoc>();
    // The document holds the chooser only during OnNewDocument. StartGame passes objects from its
    // own stack, so the pointer must not stay behind.
    doc_->SetChooser(chooser);
    doc_->OnNewDocument();
    doc_->SetChooser(nullptr);
}

win::BOOL CQuilfenApp::InitInstance() {
    // One instance per user; a second one brings the first forward and touches nothing.
    if (platform_.acquireSingleInstance && !platform_.acquireSingleInstance()) return FALSE;
    // From here the run owns the install folder's shared files, and its shut-down may undo them.
    ownsInstance_ = true;
    // Remembered so that ExitInstance switches the screen saver back on only if it was on before.
    if (platform_.switchScreenSaverOff && platform_.switchScreenSaverOff()) shell::ScreenSaverWasOn = 1;

    const std::string& folder = shell::InstallFolder();
    if (folder.empty() || !shell::EnsureFolder(folder)) {
        win::MessageBox(nullptr, "Unable to create the game's data folder.");
        return FALSE;
    }
    // The install folder is the current folder for the whole run.
    if (::chdir(folder.c_str()) != 0) {
        win::MessageBox(nullptr, "Unable to open the game's data folder.");
        return FALSE;
    }
    win::SeedRandom(win::GetTickCount());
    shell::EnsureFolder(shell::JoinInstallPath(folder, "downloads"));
    InstallGfxFiles();
    // The folder is in place and current by now, and the preferences are not read yet.
    CallHook(g_startHooks.installFiles);

    shell::ReadPreferences();
    shell::LoadRecentFileList(platform_.profileFile);

    shell::ZoomInCursor = win::LoadCursor(189);
    shell::ZoomOutCursor = win::LoadCursor(190);
    shell::ArrangeCursor = win::LoadCursor(192);
    shell::SolveCursor = win::LoadCursor(191);
    shell::FindCursor = win::LoadCursor(193);

    CallHook(g_startHooks.probeLobby);
    SetTQXLoadFailureNotice(&TqxNotice);
    shell::InstallMovieUserInterface();
    SetSoundMessageHandler([](std::string_view text) { shell::ShowGameMessage(text); });
    shell::InstallGameBindings(platform_.pieceOperations);
    RegisterShellDialogTemplates();
    if (platform_.screen) shell::AttachDisplayToScreen(platform_.screen);

    // Creates the frame and an empty document while the silent flag is up. This has to precede the
    // display set-up, which needs the frame's window.
    shell::SilentNewFlag = 1;
    OnFileNew(nullptr);
    shell::SilentNewFlag = 0;
    if (!frame_) {
        win::MessageBox(nullptr, "Unable to create the main window.");
        return FALSE;
    }
    frame_->FitFrameToPlayArea();
    frame_->ShowWindow(win::SW_SHOW);

    shell::ScreenMode = shell::kScreenModeTiled;
    shell::RedoDisplayMode = 1;
    shell::gPuzzleState.gameState = shell::kGameNoPuzzle;

    if (!shell::GameDisplay) {
        const int width = shell::gPlayArea.width, height = shell::gPlayArea.height;
        // The display offers its modes at the desktop's size, which is the screen's.
        ddraw::ConfigureScreen(ddraw::DWORD(width), ddraw::DWORD(height));
        shell::GameDisplay = std::make_unique<DDDisplay>();
        DDDisplay& display = *shell::GameDisplay;
        // Saved before the first Create, which may change the display mode; ExitInstance restores
        // the mode later.
        display.SaveSystemPalette(frame_.get());
        // First at 16 bits to learn the display's 16-bit form, then at 8 bits for the start.
        if (display.Create(frame_.get(), width, height, 16, TRUE, TRUE))
            shell::Display565 = display.Is555() ? 0 : 1;
        if (!display.Create(frame_.get(), width, height, 8, TRUE, TRUE)) {
            win::MessageBox(nullptr,
                            "Unable to create a DirectDraw surface.  Please see the troubleshooting section "
                            "of your documentation.");
            return FALSE;
        }
        // A display without a true-colour mode gets a warning and the start goes on.
        if (FindBestDepth(width, height, 24) < 16) shell::ShowGameMessage(kDisplayWarning);
        shell::BackBuffer = std::make_unique<DDSurface>();
        // As large as the display, so that windows can draw into it at their screen coordinates.
        shell::BackBuffer->CreateCompatible(display, display.Width(), display.Height());
        if (platform_.soundEffects) InitSoundEffects(frame_.get());
    }
    shell::RepaintViewNow();
    PlaySoundEffect(SoundId::Startup, 1);
    if (platform_.music) {
        if (!gMidiPlayerState.notifyWindow) gMidiPlayerState.notifyWindow = shell::ViewWindow();
        // Started and paused at once, so that the song does not play on under the start-up screen.
        PlayCurrentSong();
        if (gMidiPlayerState.deviceId != kNoMidiDevice) gMidiPlayer.Pause();
    }
    net::ClearQueue(net::kIncomingQueue);
    // Installed late, because idle work can run as soon as a message loop does, and the start-up
    // screen below opens one.
    win::SetIdleHandler([](long count) { return shell::OnIdle(count) != 0; });
    // From here on the run is the player's: its settings are written back at exit. A start-up
    // that fails earlier leaves the preference file as it was.
    writePreferences_ = true;
    return StartGame(kChoiceShowStartup);
}

// Ends the current game and starts another. kChoiceShowStartup asks the player; another mode is
// carried out directly on the first pass. TRUE means that a puzzle is open, FALSE that the program
// is on its way out.
win::BOOL CQuilfenApp::StartGame(int32_t mode) {
    EndGame();
    if (mode != kChoiceQuit) {
        shell::ScreenMode = shell::kScreenModeTiled;
        // Raised for this single repaint, which wipes the old puzzle from the view at once, and
        // lowered before anything else can draw.
        shell::BlankScreenFlag = 1;
        shell::RepaintViewNow();
        // The puzzle has been freed by EndGame, so there is nothing left to offer for saving.
        if (doc_) doc_->SetModifiedFlag(false);
        shell::BlankScreenFlag = 0;
    }
    if (shell::LobbyLaunched && g_startHooks.lobbyMode) {
        const int32_t lobbyMode = g_startHooks.lobbyMode();
        // A negative answer leaves the requested mode in force.
        if (lobbyMode >= 0) mode = lobbyMode;
    }
    const bool hooked = !hooks_.newPuzzlePicture.empty() || hooks_.startupButton != 0;
    // A picture given without a button stands for pressing New Puzzle.
    const int hookButton = hooks_.startupButton ? hooks_.startupButton : kStartupNewPuzzleId;
    NewPuzzleChooser hookChooser;
    if (hooked) {
        // The two functions take the place of the dialogs and return true as if the player had
        // confirmed. They capture this, and hookChooser lives until StartGame returns.
        hookChooser.choosePicture = [this](std::string* path) {
            *path = hooks_.newPuzzlePicture;
            return true;
        };
        hookChooser.chooseGrid = [this](int32_t, int32_t) {
            shell::gPuzzleState.columns = uint32_t(hooks_.columns);
            shell::gPuzzleState.rows = uint32_t(hooks_.rows);
            shell::gPuzzleState.rotatedPieces = shell::gPreferenceBlock.rotatedPieces;
            return true;
        };
    }
    const NewPuzzleChooser interactive = InteractiveNewPuzzleChooser();

    // A pass ends with a return or falls through to another one. The state is reset at the top
    // each time, so leftovers of a failed attempt, such as queued network messages or player
    // slots, do not reach the next.
    for (;;) {
        if (shell::MidiMusicOn && gMidiPlayerState.deviceId != kNoMidiDevice) gMidiPlayer.Pause();
        if (doc_) doc_->SetModifiedFlag(false);
        net::ClearPlayerSlots();
        net::LocalPlayerId = 0;
        net::ClearQueue(net::kIncomingQueue);
        net::ClearQueue(net::kOutgoingQueue);
        shell::ScreenMode = shell::kScreenModeTiled;

        int result = win::IDOK;
        int32_t choice = mode;
        // firstPass_ is a member and is cleared below, so the test hooks act once per run and
        // later games are the player's.
        const bool useHook = hooked && firstPass_;
        if (mode == kChoiceShowStartup) {
            const int width = shell::GameDisplay ? shell::GameDisplay->Width() : shell::gPlayArea.width;
            const int height = shell::GameDisplay ? shell::GameDisplay->Height() : shell::gPlayArea.height;
            CStartupDlg dialog(frame_.get(), width, height);
            dialog.SetContinueEnabled(FileOpensForReading(shell::gPreferenceBlock.lastPuzzlePath));
            if (useHook)
                ArmTestTimer(hooks_.settleMs, [this, &dialog, hookButton] {
                    if (!hooks_.startupShot.empty() && hooks_.screenshot)
                        hooks_.screenshot(hooks_.startupShot);
                    // Posted, not sent, so the timer task has returned before the dialog handles
                    // the button and closes.
                    dialog.PostMessage(win::WM_COMMAND, win::MAKEWPARAM(hookButton, win::BN_CLICKED));
                });
            PauseMovie(FALSE);
            result = dialog.DoModal();
            choice = dialog.Choice();
            // The hook's task points at this screen: it must not outlive it.
            if (timer_) {
                timer_->KillTimer(1);
                timer_->task = nullptr;
            }
        }
        firstPass_ = false;
        if (result == win::IDCANCEL || choice == kChoiceQuit) {
            // With a window the normal exit command is used, so closing runs the same way as from
            // the menu. Without one the message loop is told to end directly.
            if (frame_ && frame_->IsWindow())
                frame_->SendMessage(win::WM_COMMAND, shell::cmd::ID_APP_EXIT);
            else
                win::PostQuitMessage(0);
            return FALSE;
        }
        if (result != win::IDOK) continue;
        shell::ScreenMode = shell::kScreenModeTiled;
        if (win::Window* view = shell::ViewWindow()) view->Invalidate(TRUE);

        switch (choice) {
        case kChoiceNewPuzzle:
            // Gives no result; whether a puzzle came about is read from PuzzlePicture. A cancelled
            // choice leads back to the start-up screen.
            OnFileNew(useHook ? &hookChooser : &interactive);
            if (shell::PuzzlePicture) {
                if (useHook && (!hooks_.puzzleShot.empty() || hooks_.exitAfterPuzzle))
                    ArmTestTimer(hooks_.settleMs, [this] {
                        if (!hooks_.puzzleShot.empty() && hooks_.screenshot)
                            hooks_.screenshot(hooks_.puzzleShot);
                        if (hooks_.exitAfterPuzzle && frame_) {
                            // The hook's puzzle is not the player's: no save prompt.
                            if (doc_) doc_->SetModifiedFlag(false);
                            // Posted so that the task finishes first and the exit is handled from
                            // the message loop.
                            frame_->PostMessage(win::WM_COMMAND, shell::cmd::ID_APP_EXIT);
                        }
                    });
                return TRUE;
            }
            break;
        case kChoiceLoad:
        case kChoiceContinue:
            // The argument separates going on with the last puzzle from choosing a file. A failure
            // leads to another pass.
            if (shell::OpenSavedPuzzleAtStartup(choice == kChoiceContinue)) return TRUE;
            break;
        case kChoiceHostNetGame:
        case kChoiceJoinNetGame: {
            const auto& sequence = choice == kChoiceHostNetGame ? g_startHooks.host : g_startHooks.join;
            if (!sequence) {
                shell::ShowGameMessage("Network games are not available in this version.");
                break;
            }
            // A sequence that fails sets mode 5, and the next pass ends the program.
            if (sequence(*this, mode)) {
                if (useHook && hooks_.afterNetworkPuzzle) hooks_.afterNetworkPuzzle();
                return TRUE;
            }
            // Goes straight to the next pass, past the reset of mode below, which would overwrite
            // the value the sequence has set.
            continue;
        }
        default:
            break;
        }
        // A direct start that failed falls back to the start-up screen. Without this the same mode
        // would be tried again without end.
        if (mode != kChoiceShowStartup) mode = kChoiceShowStartup;
    }
}

int CQuilfenApp::Run() {
    const int code = win::RunMessageLoop();
    const int exitCode = ExitInstance();
    // A nonzero code from the shut-down takes precedence over the one the message loop ended with.
    return exitCode ? exitCode : code;
}

int CQuilfenApp::ExitInstance() {
    if (exited_) return 0;
    // Set before the work begins, so that a nested call or the destructor finds it done.
    exited_ = true;
    // A second instance did nothing: the files and settings it would tear down are the first's.
    if (!ownsInstance_) return 0;
    // Idle work goes first, since it could otherwise run against a movie or picture that is being
    // freed.
    win::SetIdleHandler(nullptr);
    CloseMovie();
    if (platform_.music) gMidiPlayer.Close();
    if (writePreferences_) shell::WritePreferences(1);
    // The network threads use the DirectPlay object and the windows they post to: they go first.
    CallHook(g_startHooks.stopThreads);
    // After the downloader has stopped, so that it cannot write the picture again.
    if (!shell::InstallFolder().empty()) {
        std::error_code ec;
        // The file is often absent, and the error code form lets that pass without an exception.
        std::filesystem::remove(shell::JoinInstallPath(shell::InstallFolder(), "gamedata.tmp"), ec);
    }
    // The puzzle goes while the display still exists.
    EndGame();
    CallHook(g_startHooks.releaseLobby);
    timer_.reset();
    // Threads first, then the objects they use.
    ShutdownSoundEffects();
    // The screen mode is restored while the display object is intact. The buffers are then freed
    // before the display they were made for.
    if (shell::GameDisplay) shell::GameDisplay->RestoreScreenMode();
    shell::BackBuffer.reset();
    shell::ZoomBuffer.reset();
    if (shell::GameDisplay) {
        shell::GameDisplay->Shutdown();
        shell::GameDisplay.reset();
    }
    doc_.reset();
    // The window is destroyed while its C++ object is alive to handle the closing messages; the
    // object follows.
    if (frame_ && frame_->IsWindow()) frame_->DestroyWindow();
    frame_.reset();
    shell::DetachDisplayFromScreen();
    shell::RemoveGameBindings();
    SetTQXLoadFailureNotice(nullptr);
    SetSoundMessageHandler(nullptr);
    if (shell::ScreenSaverWasOn && platform_.switchScreenSaverOn) platform_.switchScreenSaverOn();
    shell::ScreenSaverWasOn = 0;
    return 0;
}

// Leaves the network session and closes the game's windows before the puzzle they show is freed.
// It also runs when no game is open, at the first StartGame and at exit, so each step has to cope
// with nothing to release.
void EndGame() {
    CallHook(g_startHooks.freeSyncTables);
    CallHook(g_startHooks.leaveSession);
    CallHook(g_startHooks.destroyWindows);
    shell::FreePuzzle();
    ClearUndo();
    shell::PictureThumbnail.reset();
    shell::ZoomBuffer.reset();
    CloseCutProgress();
}

win::BOOL NewDocumentSilently() {
    // The flag covers just this call and is lowered afterwards, so later new puzzles are not
    // silent. The result is TRUE even without an application object.
    shell::SilentNewFlag = 1;
    if (CQuilfenApp* app = TheApp()) app->OnFileNew(nullptr);
    shell::SilentNewFlag = 0;
    return TRUE;
}
