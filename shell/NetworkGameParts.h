// The network game's parts of the program: the real dialogs and threads behind NetworkGameParts.
#pragma once
#include "shell/NetworkGame.h"

namespace shell {

class GameNetworkParts : public NetworkGameParts {
  public:
    int RunConnectionDialog(win::Window* owner) override;
    int RunCreateNetGameDialog(win::Window* owner, std::string& sessionName) override;
    int RunJoinNetGameDialog(win::Window* owner) override;
    int RunWaitStartDialog(win::Window* owner, bool& kicked) override;
    int RunDownloadDialog(win::Window* owner) override;
    int RunSyncDialog(win::Window* owner) override;
    void StartReceiveThreads(bool host) override;
    void StopNetworkThreads() override;
    void FreeSyncTables() override;
    bool ChoosePicture() override;
    bool ChooseGrid() override;
    void ShowPlayersWindow(bool on) override;
    void ResetFinishingTime() override;
};

// The program's one instance.
GameNetworkParts& TheGameNetworkParts();

} // namespace shell
