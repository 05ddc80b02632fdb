// The start and end of a network game: the host's sequence (connection, rules, picture, session,
// players, thumbnail, waiting room), the joining player's (connection, session, the host's data,
// the picture download, the waiting room or the synchronisation of a running game), the same
// through a lobby that launched the program, and the session's end. Everything here runs on the
// GUI thread; the dialogs and threads of the network parts are reached through NetworkGameParts,
// which the program fills with the real ones and tests with their own.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dplay/directplay.h"
#include "platform/win/types.h"
#include "platform/win/window.h"

class CQuilfenApp;
class DDSurface;

namespace shell {

// Messages of the start of a network game.
inline constexpr const char* kMsgNoSession = "Unable to create a DirectPlay Session";
inline constexpr const char* kMsgNoPlayer = "Unable to create a DirectPlay Player";
inline constexpr const char* kMsgKicked = "The host has kicked you out of the game.";
inline constexpr const char* kKickedCaption = "Das Boot";

// The server player's short name and the file a guest downloads the picture into (in the
// install folder).
inline constexpr const char* kServerPlayerName = "OstrelQuilfenServerPlayer";
inline constexpr const char* kDownloadFileName = "gamedata.tmp";

// What the sequences need of the network dialogs, threads and tables. Each dialog runs modally
// with the movie paused around it (the caller pauses) and answers IDOK or IDCANCEL.
class NetworkGameParts {
  public:
    virtual ~NetworkGameParts() = default;
    // "Connection": a new DirectPlay object, adopted, with an initialised connection on IDOK.
    virtual int RunConnectionDialog(win::Window* owner) = 0;
    // "Create Net Game", seeded from the network preferences; IDOK stores the choices back and
    // gives the session's name.
    virtual int RunCreateNetGameDialog(win::Window* owner, std::string& sessionName) = 0;
    // "Join Net Game": IDOK leaves the session open, the local player created and the slots filled.
    virtual int RunJoinNetGameDialog(win::Window* owner) = 0;
    // "Waiting to Start"; kicked tells an IDCANCEL because the host removed this player.
    virtual int RunWaitStartDialog(win::Window* owner, bool& kicked) = 0;
    // "Downloading Image" into the install folder's download file; IDOK once the picture is whole.
    virtual int RunDownloadDialog(win::Window* owner) = 0;
    // The synchronisation of a game already running (inside the building of the puzzle).
    virtual int RunSyncDialog(win::Window* owner) = 0;
    // The receive threads: the local one always, the server player's one on the host. Each is
    // started once and reused by later games.
    virtual void StartReceiveThreads(bool host) = 0;
    // Stops and joins every network thread (receive, transfer, synchronisation).
    virtual void StopNetworkThreads() = 0;
    virtual void FreeSyncTables() = 0;
    // The host's choice of picture (path into gPuzzleState.picturePath) and, once it is loaded,
    // of the grid. False cancels.
    virtual bool ChoosePicture() = 0;
    virtual bool ChooseGrid() = 0;
    // The players window: on destroys any and makes a new one over the view, off destroys it.
    virtual void ShowPlayersWindow(bool on) = 0;
    // A new game: the players window forgets the finishing time it remembered.
    virtual void ResetFinishingTime() = 0;
};

// The parts in use (null: none installed; the program ends every network start with a message).
void SetNetworkGameParts(NetworkGameParts* parts);
NetworkGameParts* CurrentNetworkGameParts();

// Fills the application's network hooks with the functions below; the program calls it once.
void InstallNetworkGame();

// ---- The sequences (StartGame's choices 3 and 4). `mode` is StartGame's mode, which a failure
// sets to 5 (quit). True when a puzzle runs.
bool RunHostSequence(CQuilfenApp& app, int32_t& mode);
bool RunJoinSequence(CQuilfenApp& app, int32_t& mode);

// ---- Lobby launches.
// Asks for the lobby that launched the program; sets LobbyLaunched when it hands over settings.
void ProbeLobby();
// Where ProbeLobby asks (tests hand in their own lobby; empty: dplay::OpenLaunchingLobby).
using LobbyOpener = std::function<std::unique_ptr<dplay::Lobby>()>;
void SetLobbyOpener(LobbyOpener opener);
// The launching lobby (null without one) and the settings it handed over.
dplay::Lobby* LaunchingLobby();
const dplay::LobbySettings& LobbyConnection();
// 3 when the lobby asks to create a session, 4 to join one, else -1 (mode unchanged).
int32_t LobbyStartMode();
void ReleaseLobby();
// The second message after a lobby join found no session: the error and the address walked
// element by element.
std::string NoSessionsReport(dplay::HRESULT error, const std::vector<uint8_t>& address);

// ---- Pieces of the sequences, for their tests.
// The option bits of user value 3 from netOptions and rotatedPieces.
uint32_t SessionOptionBits();
// The session description the host opens (JOINDISABLED unless a lobby launched the program).
dplay::SessionDesc2 HostSessionDesc(bool lobby);
// Replaces PictureThumbnail from the session picture (JPEG decoded again at 24 bits, BMP kept
// only at 24 bits, nothing for other kinds); a failed load shows its message. True when one was made.
bool MakePictureThumbnail();
// The thumbnail's size for a W x H picture: 96 on the longer side (the width when wider than
// high), the other in proportion, at least 1.
win::SIZE ThumbnailSize(int32_t width, int32_t height);
// "gamedata.tmp" in the install folder.
std::string DownloadedPicturePath();
void DeleteDownloadedPicture();

// ---- The session's end (EndGame, Exit, shut-down).
// Destroys the server player and the local player, closes an open session, releases the object.
void LeaveNetworkSession();

// ---- Building a network puzzle (hooks of the puzzle builder).
// The barrier after the scatter: ready published; a player joining a running game synchronises,
// the others wait for every player to be ready; then phase 4 and, on a cooperative host, joining
// enabled. False when the synchronisation was cancelled.
bool NetworkBuildBarrier();

// ---- View commands that reach the network parts.
// The session-lost handling of the network dialogs: IDCANCEL to the waiting dialog (unless it is
// closing), and by the local phase to the synchronisation or the download dialog.
void CancelDialogsForLostSession();

} // namespace shell
