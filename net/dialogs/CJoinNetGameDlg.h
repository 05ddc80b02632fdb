// "Join Net Game": lists the running sessions of this game on the initialised connection (refreshed
// every 100 ms), shows the rules of the selected one, and on Join opens it, creates the local
// player and fills the player slots. IDOK: SessionOpen is set, LocalPlayerId exists and
// PlayerSlotTable holds every player of the session but the server player.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dplay/directplay.h"
#include "platform/win/dialog.h"

namespace net {

constexpr int kJoinNetGameDlgId = 317;
constexpr int kSessionListId = 1106;
constexpr int kMaxPlayersTextId = 1107;
constexpr int kCurrentPlayersTextId = 1108;
constexpr int kGameTypeTextId = 1109;
constexpr int kSortingBoxesTextId = 1110;
constexpr int kCheatsAllowedTextId = 1111;
constexpr int kRotatedPiecesTextId = 1112;
constexpr win::UINT_PTR kSessionRefreshTimerId = 976;
constexpr win::UINT kSessionRefreshMs = 100;

// The six info texts of a session.
struct SessionInfoTexts {
    std::string cheatsAllowed = "Cheats Allowed:";
    std::string currentPlayers = "Current Players:";
    std::string gameType = "Game Type:";
    std::string maxPlayers = "Max Players:";
    std::string rotatedPieces = "Rotated Pieces:";
    std::string sortingBoxes = "Sorting Boxes:";

    friend bool operator==(const SessionInfoTexts&, const SessionInfoTexts&) = default;
};
// The texts for a session's description (the player counts without the server player).
SessionInfoTexts DescribeSession(const dplay::SessionDesc2& desc);
// "All", "None" or the allowed functions' names joined by ", ", from SessionOptionFlags.
std::string AllowedCheatsText(uint32_t optionFlags);

void RegisterJoinNetGameDlgTemplate();

class CJoinNetGameDlg : public win::Dialog {
  public:
    // discardThumbnail deletes a picture thumbnail left from an earlier game (may be empty).
    explicit CJoinNetGameDlg(win::Window* parent = nullptr, std::function<void()> discardThumbnail = {});

    SessionInfoTexts info;                          // what the statics show
    win::UINT_PTR refreshTimer = win::UINT_PTR(-1); // -1 while none runs

    win::BOOL OnInitDialog() override;
    // Join.
    void OnOK() override;

    // Lists the sessions again, keeping the selection by its text (ignoring case).
    void RefreshSessionList();
    // The info texts of the selected session, or the bare labels without a selection.
    void ShowSessionInfo();

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    void ListSessions();
    bool JoinSelected(int index);
    std::function<void()> discardThumbnail_;
    bool refreshing_ = false;
};

} // namespace net
