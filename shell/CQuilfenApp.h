// The application: start-up prepares what lives for the whole run (folders, preferences,
// cursors, main frame and view, display, back buffer, sounds) and hands over to the start of a
// game; the main loop runs idle passes while no message waits; shut-down undoes it in reverse.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win/screen.h"
#include "platform/win/types.h"
#include "shell/CQuilfenDoc.h"

class CMainFrame;
class PieceOperations;

// What start-up needs of the desktop; unset members are skipped.
struct AppPlatform {
    // False when another instance runs (it has been asked to come forward): this one ends.
    std::function<bool()> acquireSingleInstance;
    // Switches the desktop's screen saver off for the run; true when it was on.
    std::function<bool()> switchScreenSaverOff;
    std::function<void()> switchScreenSaverOn;
    // The screen the display is shown on; null runs without presenting (headless tests).
    win::MemoryScreen* screen = nullptr;
    // Makes the sound effects; tests without an audio device leave it false.
    bool soundEffects = true;
    // Starts the current song (held paused until a puzzle is built); the program sets it, tests
    // leave the music off.
    bool music = false;
    // The model's operations behind the dispatcher; null leaves the table unchanged by requests.
    PieceOperations* pieceOperations = nullptr;
    // The profile file of the recent saved puzzles (a bare name lives in the profile folder);
    // empty keeps the list for this run only.
    std::string profileFile;
};

// Test hooks of the program: start straight into a new puzzle of a given picture and grid, and
// take screenshots of the start-up screen and of the cut puzzle. Never set in normal play.
struct AppTestHooks {
    std::string newPuzzlePicture;
    int32_t columns = 0;
    int32_t rows = 0;
    // After this long on the start-up screen (and again on the puzzle), the shot is taken.
    int settleMs = 800;
    std::string startupShot;
    std::string puzzleShot;
    // Exit once the puzzle is shown (and its shot taken).
    bool exitAfterPuzzle = false;
    std::function<bool(const std::string& path)> screenshot;
    // The start-up screen's button the hook presses (0: "Begin a new Puzzle" when a picture is
    // given); for the network buttons, afterNetworkPuzzle runs once their puzzle is built.
    int startupButton = 0;
    std::function<void()> afterNetworkPuzzle;
};

class CQuilfenApp {
  public:
    CQuilfenApp();
    ~CQuilfenApp();

    void SetPlatform(AppPlatform platform) { platform_ = std::move(platform); }
    void SetTestHooks(AppTestHooks hooks) { hooks_ = std::move(hooks); }

    // FALSE ends the program at once (ExitInstance still runs and undoes what was done).
    win::BOOL InitInstance();
    // The main loop with the idle passes; returns ExitInstance's code.
    int Run();
    int ExitInstance();

    // The one place a game begins: mode -1 shows the start-up screen, 0-5 act as its choices.
    // TRUE when a puzzle runs, FALSE when the program is to end (ID_APP_EXIT has been sent).
    win::BOOL StartGame(int32_t mode);
    // A new document (the framework's OnFileNew) with the given chooser, or none.
    void OnFileNew(const NewPuzzleChooser* chooser);

    CMainFrame* Frame() const { return frame_.get(); }
    CQuilfenDoc* Doc() const { return doc_.get(); }

  private:
    void InstallGfxFiles();
    void ArmTestTimer(int ms, std::function<void()> task);

    AppPlatform platform_;
    AppTestHooks hooks_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<CQuilfenDoc> doc_;
    bool writePreferences_ = false;
    bool exited_ = false;
    bool ownsInstance_ = false;
    bool firstPass_ = true;
    struct TimerWindow;
    std::unique_ptr<TimerWindow> timer_;
};

// The application object of the run (null outside InitInstance..ExitInstance).
CQuilfenApp* TheApp();

// What the start and end of a game need of the network game, filled by its library (unset members
// do nothing; without host and join the network choices say that network play is unavailable).
struct GameStartHooks {
    // StartGame's choices 3 and 4; may set mode to 5. True when a puzzle runs.
    std::function<bool(CQuilfenApp& app, int32_t& mode)> host;
    std::function<bool(CQuilfenApp& app, int32_t& mode)> join;
    // After a lobby launch: 3 or 4 as the lobby asks, -1 to keep the mode.
    std::function<int32_t()> lobbyMode;
    // Start-up, once the install folder exists: the files of the network game and the help.
    std::function<void()> installFiles;
    // Start-up: asks for a launching lobby (sets LobbyLaunched).
    std::function<void()> probeLobby;
    // EndGame: the synchronisation tables freed; the players destroyed, the session closed and the
    // DirectPlay object released; the floating windows (players window included) destroyed.
    std::function<void()> freeSyncTables;
    std::function<void()> leaveSession;
    std::function<void()> destroyWindows;
    // Shut-down: every network thread stopped and joined (before the objects they use go), then the
    // lobby released after the session.
    std::function<void()> stopThreads;
    std::function<void()> releaseLobby;
};
void SetGameStartHooks(GameStartHooks hooks);
GameStartHooks& GetGameStartHooks();

// Tears down whatever game runs: synchronisation tables, network session, movie, pieces,
// pictures, floating windows, undo history, piece order, thumbnail.
void EndGame();
// Replaces the document without loading a puzzle, after offering to save a modified one (Cancel
// keeps the document and its serial number).
win::BOOL NewDocumentSilently();
