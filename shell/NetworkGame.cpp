/*
 * Starts, builds and ends a network puzzle game, either from dialogs or from a lobby that launched
 * the program. InstallNetworkGame wires these functions into the application's hooks; after that,
 * RunHostSequence or RunJoinSequence goes step by step through connection, session, players,
 * picture and waiting room, then lets OnFileNew build the puzzle, with NetworkBuildBarrier as the
 * meeting point of the players. The steps share state in the net globals (session open, local
 * player data, slots, the DirectPlay object) and in gPuzzleState, so their order matters. Dialogs
 * and threads are reached through g_parts, which has to be set before a sequence can run.
 */
#include "shell/NetworkGame.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "net/DeliveryFunctions.h"
#include "net/Dispatcher.h"
#include "net/NetMessageType.h"
#include "net/PieceStateTable.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/NetSession.h"
#include "net/session/SessionWindows.h"
#include "pictures/DDSurface.h"
#include "pictures/MoviePicture.h"
#include "platform/win/byte_order.h"
#include "platform/win/named_lock.h"
#include "platform/win/native_ui.h"
#include "platform/win/tick.h"
#include "shell/CMainFrame.h"
#include "shell/CQuilfenApp.h"
#include "shell/GameBindings.h"
#include "shell/PuzzleBuilder.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace shell {
namespace {

// Borrowed, not owned: nothing here deletes it, so the object must outlive its use. Null means no
// network parts, and users of the pointer test for that.
NetworkGameParts* g_parts = nullptr;

std::unique_ptr<dplay::Lobby> g_lobby;
// Filled by ProbeLobby, then edited in place by both sequences (player name, and on the host the
// session too) before being handed back to the lobby ahead of Connect.
dplay::LobbySettings g_lobbySettings;
LobbyOpener g_lobbyOpener;

// Holds the movie paused for the life of a scope. The dialogs sit in their own braces so that the
// movie resumes as soon as the dialog returns, before the next step, and also on an early return.
struct MoviePause {
    MoviePause() { PauseMovie(TRUE); }
    ~MoviePause() { ResumeMovie(TRUE); }
};

// Dialogs belong to the view when there is one; before a view exists the main frame takes its
// place.
win::Window* Owner(CQuilfenApp& app) {
    if (win::Window* view = ViewWindow()) return view;
    return app.Frame();
}

std::string PreferencePlayerName() {
    const char* n = gPreferenceBlock.playerName;
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // still read correctly.
    return std::string(n, strnlen(n, sizeof gPreferenceBlock.playerName));
}

void PublishPhase(uint32_t phase) {
    // The phase is stored locally before publishing because code on this machine reads it too:
    // NetworkBuildBarrier and CancelDialogsForLostSession choose their branch by it.
    net::LocalPlayerData.phase = phase;
    net::PublishPlayerData();
}

// Closes an open session (the players stay with it); the object is kept.
void CloseSession() {
    if (dplay::DirectPlay* dp = net::TheDirectPlay(); dp && net::SessionOpen.load()) dp->Close();
    net::SessionOpen = 0;
}

// The local player with the player's name, the local event and the 16-byte data block.
dplay::HRESULT CreateLocalPlayer(dplay::DirectPlay& dp) {
    // Both LocalPlayerData and PlayerName are taken as they stand now, so callers must set them
    // first. LocalPlayerId changes only on success.
    const net::PlayerDataImage image = net::SerializePlayerData(net::LocalPlayerData);
    dplay::DPID id = 0;
    const dplay::HRESULT hr = dp.CreatePlayer(
        net::PlayerName, [] { net::LocalPlayerEvent.Set(); }, image.data(), uint32_t(image.size()), 0, id);
    if (!dplay::Failed(hr)) net::LocalPlayerId = id;
    return hr;
}

// Every player of the session but the server player and spectators, into the slots in order.
void EnumeratePlayersIntoSlots(dplay::DirectPlay& dp) {
    net::ClearPlayerSlots();
    // The gate stays closed while the slots are refilled and is opened at the end even if the
    // enumeration fails; otherwise whoever waits on it would stay blocked.
    net::PlayerListGate.Reset();
    std::vector<dplay::DPID> players;
    if (!dplay::Failed(dp.EnumPlayers(players)))
        for (dplay::DPID id : players) {
            if (id == dplay::DPID_SERVERPLAYER) continue;
            uint32_t flags = 0;
            // A player whose flags can't be read is kept; only a confirmed spectator is skipped.
            if (!dplay::Failed(dp.GetPlayerFlags(id, flags)) && (flags & dplay::DPPLAYER_SPECTATOR)) continue;
            net::AddPlayerToFreeSlot(id);
        }
    net::PlayerListGate.Set();
}

std::string GuidProviderName(const std::vector<uint8_t>& data) {
    // A GUID is exactly 16 bytes. Any other size, like an unknown provider, gives an empty string,
    // so the report simply gains no line.
    if (data.size() != 16) return {};
    dplay::Guid g;
    std::memcpy(g.bytes.data(), data.data(), 16);
    if (g == dplay::DPSPGUID_IPX) return "IPX Service Provider\n";
    if (g == dplay::DPSPGUID_TCPIP || g == dplay::DPSPGUID_UDP) return "TCPIP Service Provider\n";
    return {};
}

} // namespace

// ---- Parts and hooks.

void SetNetworkGameParts(NetworkGameParts* parts) {
    g_parts = parts;
}

NetworkGameParts* CurrentNetworkGameParts() {
    return g_parts;
}

void InstallNetworkGame() {
    // The lambdas look up g_parts when they are called, not now, so the parts may be installed or
    // replaced after this function has run.
    GameStartHooks& hooks = GetGameStartHooks();
    hooks.host = [](CQuilfenApp& app, int32_t& mode) { return RunHostSequence(app, mode); };
    hooks.join = [](CQuilfenApp& app, int32_t& mode) { return RunJoinSequence(app, mode); };
    hooks.lobbyMode = LobbyStartMode;
    hooks.probeLobby = [] {
        ClearNetworkWaitNotes();
        ProbeLobby();
    };
    hooks.freeSyncTables = [] {
        if (g_parts) g_parts->FreeSyncTables();
    };
    hooks.leaveSession = LeaveNetworkSession;
    hooks.stopThreads = [] {
        // The shutdown is noted before the threads are stopped, and also when there are no parts
        // to stop.
        NoteShutdown();
        if (g_parts) g_parts->StopNetworkThreads();
    };
    hooks.releaseLobby = ReleaseLobby;

    NetworkBuildHooks build;
    build.barrier = NetworkBuildBarrier;
    build.gameStarted = [] {
        if (g_parts) g_parts->ResetFinishingTime();
    };
    build.openPlayersWindow = [] {
        if (g_parts) g_parts->ShowPlayersWindow(true);
    };
    SetNetworkBuildHooks(std::move(build));
}

// ---- Lobby.

void SetLobbyOpener(LobbyOpener opener) {
    g_lobbyOpener = std::move(opener);
}

void ProbeLobby() {
    g_lobby = g_lobbyOpener ? g_lobbyOpener() : dplay::OpenLaunchingLobby();
    if (!g_lobby) return;
    // The settings are read into a local first, so a failed read drops the lobby but leaves
    // g_lobbySettings as it was. LobbyLaunched is set last, once lobby and settings are both in
    // place.
    dplay::LobbySettings settings;
    if (dplay::Failed(g_lobby->GetConnectionSettings(settings))) {
        g_lobby.reset();
        return;
    }
    g_lobbySettings = std::move(settings);
    LobbyLaunched = 1;
}

dplay::Lobby* LaunchingLobby() {
    return g_lobby.get();
}

const dplay::LobbySettings& LobbyConnection() {
    return g_lobbySettings;
}

int32_t LobbyStartMode() {
    if (!LobbyLaunched || !g_lobby) return -1;
    // The create flag is tested first, so it wins if a lobby sets both.
    if (g_lobbySettings.flags & dplay::DPLCONNECTION_CREATESESSION) return 3;
    if (g_lobbySettings.flags & dplay::DPLCONNECTION_JOINSESSION) return 4;
    return -1;
}

void ReleaseLobby() {
    g_lobby.reset();
    g_lobbySettings = dplay::LobbySettings{};
    LobbyLaunched = 0;
}

std::string NoSessionsReport(dplay::HRESULT error, const std::vector<uint8_t>& address) {
    char line[160];
    std::snprintf(line, sizeof line, "Unable to join the session: error %lx\n",
                  static_cast<unsigned long>(uint32_t(error)));
    std::string text = line;
    text += "Session info:\n";
    // An address that runs past its end is walked only as far as it is whole.
    std::vector<dplay::AddressElement> elements;
    size_t pos = 0;
    // An element is a 16-byte id, a 4-byte little-endian size and then that many data bytes. For a
    // 30-byte address whose first element holds 4 bytes, pos goes 0, 20, 24; since 24 + 20 exceeds
    // 30 the walk ends with one element.
    while (pos + 20 <= address.size()) {
        dplay::AddressElement e;
        std::memcpy(e.id.bytes.data(), address.data() + pos, 16);
        const uint32_t size = le::Get32(address.data() + pos + 16);
        pos += 20;
        // Written as a subtraction because pos never exceeds the address size here, whereas adding
        // a huge size to pos could wrap on a 32-bit build.
        if (size > address.size() - pos) break;
        e.data.assign(address.begin() + std::ptrdiff_t(pos), address.begin() + std::ptrdiff_t(pos + size));
        pos += size;
        elements.push_back(std::move(e));
    }
    // The walk begins at an address that opens with its total size.
    if (elements.empty() || elements[0].id != dplay::DPAID_TotalSize || elements[0].data.size() < 4)
        return text;
    std::snprintf(line, sizeof line, "DPADDRESS totalsize: %d\n", int(le::Get32(elements[0].data.data())));
    text += line;
    // Element 0 is the total size, already reported. Unknown ids and ports shorter than 2 bytes
    // are passed over without a line.
    for (size_t i = 1; i < elements.size(); ++i) {
        const dplay::AddressElement& e = elements[i];
        if (e.id == dplay::DPAID_ServiceProvider) {
            text += GuidProviderName(e.data);
        } else if (e.id == dplay::DPAID_INet) {
            std::string host(e.data.begin(), e.data.end());
            // The data may carry a terminating zero; cutting there keeps it out of the report, and
            // text without one is kept whole.
            host.resize(strnlen(host.c_str(), host.size()));
            text += "INet address: " + host + "\n";
        } else if (e.id == dplay::DPAID_LobbyProvider) {
            text += "Got a lobby provider chunk\n";
        } else if (e.id == dplay::DPAID_INetPort && e.data.size() >= 2) {
            std::snprintf(line, sizeof line, "INet Port: %d\n", int(le::Get16(e.data.data())));
            text += line;
        }
    }
    return text;
}

// ---- Pieces of the sequences.

uint32_t SessionOptionBits() {
    const PuzzleNetOptions& o = gPuzzleState.netOptions;
    // The bit positions are part of what is sent to other machines in the session description, so
    // they must not be renumbered. Sorting boxes plus rotated pieces, for example, gives 0x01 |
    // 0x40 = 0x41.
    uint32_t bits = 0;
    if (o.sortingBoxes) bits |= 0x01;
    if (o.permissions[kPermitArrange]) bits |= 0x02;
    if (o.permissions[kPermitSolve]) bits |= 0x04;
    if (o.permissions[kPermitFindNearby]) bits |= 0x08;
    if (o.permissions[kPermitFindEdges]) bits |= 0x10;
    if (o.permissions[kPermitFindByColor]) bits |= 0x20;
    if (gPuzzleState.rotatedPieces) bits |= 0x40;
    if (o.permissions[kPermitPuzzleOutline]) bits |= 0x80;
    return bits;
}

dplay::SessionDesc2 HostSessionDesc(bool lobby) {
    // Everything comes from gPuzzleState.netOptions and rotatedPieces, so RunHostSequence must
    // fill the options before calling this.
    const PuzzleNetOptions& o = gPuzzleState.netOptions;
    dplay::SessionDesc2 desc;
    desc.flags = dplay::DPSESSION_MIGRATEHOST | dplay::DPSESSION_KEEPALIVE;
    // A session opened from the dialogs starts closed to joiners at the DirectPlay level;
    // NetworkBuildBarrier clears the flag once the game runs, unless it is competitive.
    if (!lobby) desc.flags |= dplay::DPSESSION_JOINDISABLED;
    desc.guidApplication = net::NetApplicationGuid;
    // With 4 players allowed, the session is opened for 5.
    desc.maxPlayers = o.maxPlayers + 1; // the server player counts
    desc.sessionName.assign(o.sessionName, strnlen(o.sessionName, sizeof o.sessionName));
    desc.user[0] = o.gameType;
    desc.user[1] = o.seed;
    desc.user[2] = SessionOptionBits();
    return desc;
}

win::SIZE ThumbnailSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return {1, 1};
    // 800 x 600 gives 96 x 72 and 600 x 800 gives 72 x 96. For 2000 x 10 the division yields 0,
    // which is raised to 1. The 64-bit product keeps large sizes from overflowing.
    if (width > height) return {96, std::max<int32_t>(1, int32_t(int64_t(height) * 96 / width))};
    return {std::max<int32_t>(1, int32_t(int64_t(width) * 96 / height)), 96};
}

bool MakePictureThumbnail() {
    const std::string path(gPuzzleState.picturePath,
                           strnlen(gPuzzleState.picturePath, sizeof gPuzzleState.picturePath));
    DDSurface source;
    win::BOOL loaded = FALSE;
    if (gPuzzleState.pictureType == kPictureJpeg) {
        loaded = source.LoadJpegFile(path.c_str(), 24);
    } else if (gPuzzleState.pictureType == kPictureBmp) {
        loaded = source.LoadBitmapFile(path.c_str());
        // A bitmap of another depth ends without a message: it did load, it just gets no
        // thumbnail.
        if (loaded && source.Depth() != 24) return false;
    } else {
        return false;
    }
    if (!loaded) {
        if (source.LastLoadError() == SurfaceLoadCannotOpen)
            ShowGameMessage(kMsgImageNotFound);
        else if (source.LastLoadError() == SurfaceLoadCannotCreate)
            ShowGameMessage(kMsgNoSurface);
        return false;
    }
    auto thumbnail = std::make_unique<DDSurface>();
    // Only the longer side is given as 96, the other as -1. A square picture counts as not wide
    // and is sized by its height, the same choice ThumbnailSize makes.
    const bool wide = source.Width() > source.Height();
    if (!thumbnail->MakeScaled8Bit(source, wide ? 96 : -1, wide ? -1 : 96)) return false;
    // Replaced only after scaling has succeeded, so a failure leaves the previous thumbnail in
    // place.
    PictureThumbnail = std::move(thumbnail);
    return true;
}

std::string DownloadedPicturePath() {
    // Inside the install folder: the bare name after the folder's would land beside it.
    return JoinInstallPath(InstallFolder(), kDownloadFileName);
}

void DeleteDownloadedPicture() {
    if (InstallFolder().empty()) return;
    // The error code overload keeps a missing or locked file from throwing; the result is ignored
    // on purpose, since callers are already cleaning up.
    std::error_code ec;
    std::filesystem::remove(DownloadedPicturePath(), ec);
}

void LeaveNetworkSession() {
    if (dplay::DirectPlay* dp = net::TheDirectPlay()) {
        if (net::SessionOpen.load()) {
            // The players are destroyed while the session is still open, then it is closed, and
            // only then is the object released. dp must not be used after that release.
            dp->DestroyPlayer(dplay::DPID_SERVERPLAYER);
            dp->DestroyPlayer(net::LocalPlayerId.load());
            dp->Close();
            net::SessionOpen = 0;
        }
        net::ReleaseDirectPlayObject();
    }
    net::SessionOpen = 0;
    net::PicturePresent = 0;
    DeleteDownloadedPicture();
}

// ---- The host.

bool RunHostSequence(CQuilfenApp& app, int32_t& mode) {
    // A false return has two meanings. With mode set to 5 the program is to quit; with mode
    // untouched, as when the choice of picture or grid is cancelled, StartGame keeps its present
    // mode.
    NetworkGameParts* parts = g_parts;
    if (!parts) {
        ShowGameMessage("Network games are not available in this version.");
        return false;
    }
    win::Window* owner = Owner(app);
    const bool lobby = LobbyLaunched && g_lobby;

    // 1. The connection.
    if (lobby) {
        net::PlayerName = PreferencePlayerName();
        g_lobbySettings.playerShortName = net::PlayerName;
        // Any earlier session and object go now, because the lobby's Connect in step 5 supplies a
        // new object to adopt.
        LeaveNetworkSession();
    } else {
        int result;
        {
            MoviePause pause;
            result = parts->RunConnectionDialog(owner);
        }
        if (result == win::IDCANCEL) mode = 5;
        if (result != win::IDOK) return false;
    }

    // 2. The rules, stored back into the preferences by the dialog's part.
    std::string sessionName;
    {
        int result;
        {
            MoviePause pause;
            result = parts->RunCreateNetGameDialog(owner, sessionName);
        }
        if (result == win::IDCANCEL) mode = 5;
        if (result != win::IDOK) return false;
    }

    // 3. The picture and its grid; a failed load goes back to the dialogs.
    if (!parts->ChoosePicture()) return false;
    // The picture must be loaded before the grid is chosen, since the grid chooser works from its
    // width and height. If the grid is then cancelled, FreePuzzle undoes the load.
    if (!LoadPuzzlePicture()) return false;
    if (!parts->ChooseGrid()) {
        FreePuzzle();
        return false;
    }

    // 4. The session's options.
    PuzzleNetOptions& o = gPuzzleState.netOptions;
    // The dialog has just stored its choices in the preferences; they are copied from there into
    // the options that HostSessionDesc reads.
    const PreferenceBlock& prefs = gPreferenceBlock;
    o.maxPlayers = prefs.netMaxPlayers;
    o.gameType = prefs.netGameType;
    o.sortingBoxes = prefs.netSortingBoxes;
    for (size_t i = 0; i < kNetPermissionCount; ++i)
        o.permissions[i] = prefs.netPermissions[i];
    // Clearing the field and copying at most one byte less than its size guarantees a terminating
    // zero, however long the name is.
    std::memset(o.sessionName, 0, sizeof o.sessionName);
    std::memcpy(o.sessionName, sessionName.data(), std::min(sessionName.size(), sizeof o.sessionName - 1));
    o.seed = win::GetTickCount();

    // 5. The session. A lobby's session can be joined as soon as it is open: the gate holds the
    // join handler back until this machine has slot 0 (opened on every way out).
    const dplay::SessionDesc2 desc = HostSessionDesc(lobby);
    // Starts as a failure so that having no DirectPlay object at all ends in the same message as a
    // failed open.
    dplay::HRESULT hr = dplay::DPERR_NOCONNECTION;
    ClearSessionLost();
    struct GateOpener {
        ~GateOpener() { net::PlayerListGate.Set(); }
    } gateOpener;
    net::PlayerListGate.Reset();
    if (lobby) {
        dplay::SessionDesc2& s = g_lobbySettings.session;
        // Only these fields are overwritten; the rest of the lobby's session description stays,
        // and its application GUID is replaced only when null.
        s.flags = desc.flags;
        s.maxPlayers = desc.maxPlayers;
        s.sessionName = desc.sessionName;
        for (int i = 0; i < 3; ++i)
            s.user[i] = desc.user[i];
        if (s.guidApplication.IsNull()) s.guidApplication = net::NetApplicationGuid;
        g_lobby->SetConnectionSettings(g_lobbySettings);
        net::SessionOpen = 1;
        std::unique_ptr<dplay::DirectPlay> object;
        hr = g_lobby->Connect(object);
        // A success that delivers no object is turned into an error, because the steps below need
        // one.
        if (!dplay::Failed(hr) && object)
            net::AdoptDirectPlayObject(std::move(object));
        else if (!dplay::Failed(hr))
            hr = dplay::DPERR_GENERIC;
    } else if (dplay::DirectPlay* dp = net::TheDirectPlay()) {
        net::SessionOpen = 1;
        hr = dp->Open(desc, dplay::DPOPEN_CREATE);
    }
    // Fetched again because in the lobby case the object was adopted only a moment ago.
    dplay::DirectPlay* dp = net::TheDirectPlay();
    if (dplay::Failed(hr) || !dp) {
        net::SessionOpen = 0;
        ShowGameMessage(kMsgNoSession);
        mode = 5;
        return false;
    }

    // 6. The receive threads (once; later games reuse them).
    parts->StartReceiveThreads(true);

    // 7. The server player (its data given with size 0: nothing published yet), then the local one.
    net::ServerPlayerData = net::PlayerData{};
    net::ServerPlayerData.phase = net::kPhaseJoined;
    const net::PlayerDataImage serverImage = net::SerializePlayerData(net::ServerPlayerData);
    dplay::DPID serverId = 0;
    hr = dp->CreatePlayer(
        kServerPlayerName, [] { net::ServerPlayerEvent.Set(); }, serverImage.data(), 0,
        dplay::DPPLAYER_SERVERPLAYER, serverId);
    net::LocalPlayerData = net::PlayerData{};
    net::LocalPlayerData.phase = net::kPhaseJoined;
    net::PlayerName = PreferencePlayerName();
    // If the server player failed, the local one is not attempted; one message covers both.
    // PlayerName has to be set above, as CreateLocalPlayer reads it.
    if (dplay::Failed(hr) || dplay::Failed(CreateLocalPlayer(*dp))) {
        ShowGameMessage(kMsgNoPlayer);
        CloseSession();
        mode = 5;
        return false;
    }

    // 8. This machine is slot 0 (before any joiner's) and holds the picture.
    net::ClearPlayerSlots();
    net::OccupySlot(0, net::LocalPlayerId.load());
    net::PlayerListGate.Set();
    net::SessionOpen = 1;
    net::PicturePresent = 1;

    // 9. The waiting room's thumbnail.
    MakePictureThumbnail();

    // 10. The waiting room.
    PublishPhase(net::kPhaseWaiting);
    int result;
    bool kicked = false;
    {
        MoviePause pause;
        result = parts->RunWaitStartDialog(owner, kicked);
    }

    // 11. The game.
    if (result == win::IDOK) {
        // The flag is raised only around OnFileNew to mark this new puzzle as a network one.
        // Success is judged afterwards by whether PuzzlePicture exists.
        NetworkNewFlag = 1;
        app.OnFileNew(nullptr);
        NetworkNewFlag = 0;
        if (PuzzlePicture) return true;
    }
    CloseSession();
    mode = 5;
    return false;
}

// ---- The joining player.

namespace {

// Step 12: the downloaded file deleted, an open session closed, the program to end.
bool JoinCleanUp(int32_t& mode) {
    DeleteDownloadedPicture();
    CloseSession();
    mode = 5;
    return false;
}

} // namespace

bool RunJoinSequence(CQuilfenApp& app, int32_t& mode) {
    NetworkGameParts* parts = g_parts;
    if (!parts) {
        ShowGameMessage("Network games are not available in this version.");
        return false;
    }
    win::Window* owner = Owner(app);
    const bool lobby = LobbyLaunched && g_lobby;

    // 1-3.
    CloseSession();
    ClearSessionLost();
    if (lobby) {
        net::PlayerName = PreferencePlayerName();
        g_lobbySettings.playerShortName = net::PlayerName;
        net::ReleaseDirectPlayObject();
    }
    // A guest passes false: the server player's receive thread belongs to the host.
    parts->StartReceiveThreads(false);

    // 4. Into the session.
    int result = win::IDCANCEL;
    // Reset before the local player is created, since its data block is serialised from here.
    net::LocalPlayerData = net::PlayerData{};
    if (lobby) {
        net::SessionOpen = 1;
        std::unique_ptr<dplay::DirectPlay> object;
        g_lobby->SetConnectionSettings(g_lobbySettings);
        dplay::HRESULT hr = g_lobby->Connect(object);
        if (!dplay::Failed(hr) && !object) hr = dplay::DPERR_GENERIC;
        if (!dplay::Failed(hr)) {
            net::AdoptDirectPlayObject(std::move(object));
            dplay::DirectPlay* dp = net::TheDirectPlay();
            if (dplay::Failed(CreateLocalPlayer(*dp))) {
                ShowGameMessage(kMsgNoPlayer);
                mode = 5;
            } else {
                // The local player is created first so that the enumeration can include it in the
                // slots.
                EnumeratePlayersIntoSlots(*dp);
                result = win::IDOK;
            }
        } else {
            net::SessionOpen = 0;
            ShowGameMessage(kMsgNoSession);
            mode = 5;
            if (hr == dplay::DPERR_NOSESSIONS) ShowGameMessage(NoSessionsReport(hr, g_lobbySettings.address));
        }
    } else {
        // The Join dialog lists the sessions of an initialised connection: the player picks the
        // connection first, as the host does.
        MoviePause pause;
        result = parts->RunConnectionDialog(owner);
        if (result == win::IDOK) result = parts->RunJoinNetGameDialog(owner);
    }

    // 5.
    net::LocalPlayerData.phase = net::kPhaseJoined;
    if (net::TheDirectPlay() && net::SessionOpen.load()) net::PublishPlayerData();
    if (result == win::IDCANCEL) mode = 5;
    if (result != win::IDOK) return JoinCleanUp(mode);
    dplay::DirectPlay* dp = net::TheDirectPlay();
    if (!dp) return JoinCleanUp(mode);

    // 6.
    gPuzzleState = PuzzleState{};

    // 7. The host's server player may not have reached this machine yet.
    for (;;) {
        uint32_t flags = 0;
        const dplay::HRESULT hr = dp->GetPlayerFlags(dplay::DPID_SERVERPLAYER, flags);
        // Only DPERR_INVALIDPLAYER means "not here yet" and leads to another try after 500 ms.
        // Success goes on, and any other error or an aborted sleep ends the join.
        if (hr != dplay::DPERR_INVALIDPLAYER) {
            if (dplay::Failed(hr)) return JoinCleanUp(mode);
            break;
        }
        if (!SleepUnlessAborted(500)) return JoinCleanUp(mode);
    }

    // 8. The host's data, in this order; one dispatch stores the replies.
    if (!net::RequestAndWait(net::kServerPlayerId, net::REQUEST_GAMEDATA, net::GAMEDATA, true) ||
        !net::RequestAndWait(net::kServerPlayerId, net::REQUEST_NETOPTIONS, net::NETOPTIONS, true) ||
        !net::RequestAndWait(net::kServerPlayerId, net::REQUEST_IMAGENAME, net::IMAGENAME, true))
        return JoinCleanUp(mode);
    net::DispatchIncomingMessages(0);

    // 9. The picture.
    net::PicturePresent = 0;
    // Published before the dialog opens, because CancelDialogsForLostSession finds the download
    // dialog by this phase.
    PublishPhase(net::kPhaseDownloading);
    {
        MoviePause pause;
        result = parts->RunDownloadDialog(owner);
    }
    if (result != win::IDOK) return JoinCleanUp(mode);
    net::PicturePresent = 1;

    // 10. The thumbnail; a running game is joined at once, otherwise the waiting room.
    MakePictureThumbnail();
    PublishPhase(net::kPhaseWaiting);
    net::PlayerData server;
    std::vector<uint8_t> serverData;
    if (!dplay::Failed(dp->GetPlayerData(dplay::DPID_SERVERPLAYER, serverData)) &&
        net::DeserializePlayerData(serverData, server) && server.phase == net::kPhasePlaying) {
        // This phase makes NetworkBuildBarrier synchronise with the running game instead of
        // waiting for the players. If the server player's data can't be read, the waiting room is
        // used.
        PublishPhase(net::kPhaseSynchronising);
        result = win::IDOK;
    } else {
        bool kicked = false;
        {
            MoviePause pause;
            result = parts->RunWaitStartDialog(owner, kicked);
        }
        if (result == win::IDCANCEL && kicked) {
            CloseSession();
            win::MessageBox(ViewWindow(), kMsgKicked, kKickedCaption);
        }
    }

    // 11.
    if (result != win::IDOK) {
        DeleteDownloadedPicture();
        mode = 5;
        return false;
    }
    NetworkNewFlag = 1;
    app.OnFileNew(nullptr);
    NetworkNewFlag = 0;
    // The built puzzle keeps the download: should this machine become the host, it sends the
    // picture from it to the players who join later. Leaving the session deletes it.
    if (PuzzlePicture) return true;
    return JoinCleanUp(mode);
}

// ---- Building.

bool NetworkBuildBarrier() {
    // Without an open session there is nobody to wait for, so the build goes on.
    if (!net::SessionOpen.load()) return true;
    dplay::DirectPlay* dp = net::TheDirectPlay();
    if (!dp) return false;
    // Published before either branch, so the other machines can count this player while it waits.
    net::LocalPlayerData.ready = 1;
    net::PublishPlayerData();
    if (net::LocalPlayerData.phase == net::kPhaseSynchronising) {
        if (!g_parts) return false;
        if (g_parts->RunSyncDialog(ViewWindow()) == win::IDCANCEL) return false;
    } else {
        OpenCutProgress(ViewWindow(), "Waiting For Other Players");
        SetCutProgressPos(0);
        PublishPhase(net::kPhaseBuilding);
        for (;;) {
            int total = 0, ready = 0;
            // The slots are read afresh on each pass, so a player whose slot is emptied no longer
            // holds up the rest. One whose data can't be read counts as not ready.
            for (const net::PlayerSlot& slot : net::PlayerSlotTable) {
                if (!slot.flags.load()) continue;
                ++total;
                std::vector<uint8_t> bytes;
                net::PlayerData data;
                if (!dplay::Failed(dp->GetPlayerData(slot.dpid.load(), bytes)) &&
                    net::DeserializePlayerData(bytes, data) && data.ready)
                    ++ready;
            }
            // With 2 of 3 players ready the bar shows 200 / 3 = 66. With no occupied slot it shows
            // 100 and the loop ends at once.
            SetCutProgressPos(total ? ready * 100 / total : 100);
            if (ready >= total) break;
            if (!SleepUnlessAborted(100)) {
                CloseCutProgress();
                return false;
            }
        }
    }
    // Once the host's server player reports this phase, later joiners take the synchronising path.
    // It is set only after the wait has succeeded.
    PublishPhase(net::kPhasePlaying);
    CloseCutProgress();
    // Only a competitive game (type 1) stays closed: its players must all start together.
    if (net::IsHostOrAlone() && gPuzzleState.netOptions.gameType != kGameCompetitive) {
        dplay::SessionDesc desc;
        if (!dplay::Failed(dp->GetSessionDesc(desc))) {
            // The current description is read, changed in one flag and written back, so its other
            // fields keep their values.
            desc.flags &= ~dplay::DPSESSION_JOINDISABLED;
            dp->SetSessionDesc(desc);
        }
    }
    return true;
}

// ---- The lost session.

void CancelDialogsForLostSession() {
    // The loss stays noted until the next sequence calls ClearSessionLost.
    NoteSessionLost();
    net::WithSessionWindow(net::SessionWindowKind::WaitStart, [](net::SessionWindow& w) {
        if (!w.IsClosing()) w.PostCommand(win::IDCANCEL);
    });
    // RunJoinSequence sets these two phases just before the matching dialog can appear. The
    // commands are posted, so the dialogs end through their own message loop and the sequence sees
    // an ordinary IDCANCEL.
    switch (net::LocalPlayerData.phase) {
    case net::kPhaseSynchronising:
        net::WithSessionWindow(net::SessionWindowKind::Sync,
                               [](net::SessionWindow& w) { w.PostCommand(win::IDCANCEL); });
        break;
    case net::kPhaseDownloading:
        net::WithSessionWindow(net::SessionWindowKind::DownloadImage,
                               [](net::SessionWindow& w) { w.PostCommand(win::IDCANCEL); });
        break;
    default:
        break;
    }
}

} // namespace shell
