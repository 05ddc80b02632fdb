// The network game's parts as the program has them: the dialogs of the network library, its
// receive, transfer and synchronisation threads, and the interactive choice of picture and grid.
#include "shell/NetworkGameParts.h"

#include <cstdio>

#include "net/dialogs/CConnectionDlg.h"
#include "net/dialogs/CCreateNetGameDlg.h"
#include "net/dialogs/CDownloadImageDlg.h"
#include "net/dialogs/CJoinNetGameDlg.h"
#include "net/dialogs/CNetPlayersDlg.h"
#include "net/dialogs/CSyncDlg.h"
#include "net/dialogs/CWaitStartDlg.h"
#include "net/session/PictureTransfer.h"
#include "net/session/ReceiveThreads.h"
#include "net/session/SyncPieces.h"
#include "pictures/DDSurface.h"
#include "shell/CQuilfenDoc.h"
#include "shell/PuzzleBuilder.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PuzzleState.h"

namespace shell {

int GameNetworkParts::RunConnectionDialog(win::Window* owner) {
    net::CConnectionDlg dialog(owner);
    return int(dialog.DoModal());
}

int GameNetworkParts::RunCreateNetGameDialog(win::Window* owner, std::string& sessionName) {
    return int(net::RunCreateNetGameDialog(owner, sessionName));
}

int GameNetworkParts::RunJoinNetGameDialog(win::Window* owner) {
    net::CJoinNetGameDlg dialog(owner, [] { PictureThumbnail.reset(); });
    return int(dialog.DoModal());
}

int GameNetworkParts::RunWaitStartDialog(win::Window* owner, bool& kicked) {
    net::CWaitStartDlg dialog(owner);
    const int result = int(dialog.DoModal());
    kicked = dialog.Kicked();
    return result;
}

int GameNetworkParts::RunDownloadDialog(win::Window* owner) {
    CDownloadImageDlg dialog(owner);
    return int(dialog.DoModal());
}

int GameNetworkParts::RunSyncDialog(win::Window* owner) {
    CSyncDlg dialog(owner);
    return int(dialog.DoModal());
}

void GameNetworkParts::StartReceiveThreads(bool host) {
    net::StartLocalReceiveThread();
    if (host) net::StartServerReceiveThread();
}

void GameNetworkParts::StopNetworkThreads() {
    // The receive threads go first: the server's dispatches start picture and synchronisation
    // senders, and one started after the transfers had stopped would never be joined. The
    // transfers' waits end on their own stop flags, without the receive threads.
    net::StopReceiveThreads();
    net::StopTransferThreads();
}

void GameNetworkParts::FreeSyncTables() {
    net::FreeSyncTables();
}

bool GameNetworkParts::ChoosePicture() {
    const NewPuzzleChooser chooser = InteractiveNewPuzzleChooser();
    std::string path;
    if (!chooser.choosePicture || !chooser.choosePicture(&path)) return false;
    // A path that does not fit the record would name another file.
    if (path.size() >= sizeof gPuzzleState.picturePath) {
        ShowGameMessage(kMsgImageNotFound);
        return false;
    }
    std::snprintf(gPuzzleState.picturePath, sizeof gPuzzleState.picturePath, "%s", path.c_str());
    return true;
}

bool GameNetworkParts::ChooseGrid() {
    const NewPuzzleChooser chooser = InteractiveNewPuzzleChooser();
    return chooser.chooseGrid && chooser.chooseGrid(gPuzzleState.pictureWidth, gPuzzleState.pictureHeight);
}

void GameNetworkParts::ShowPlayersWindow(bool on) {
    net::ShowNetPlayersWindow(on);
}

void GameNetworkParts::ResetFinishingTime() {
    net::ResetOwnFinishingTime();
}

GameNetworkParts& TheGameNetworkParts() {
    static GameNetworkParts parts;
    return parts;
}

} // namespace shell
