// The "Waiting to Start" dialog (template 316): every player of a network game waits in it before
// the game begins. It lists the session's players in two columns of eight with their Ready boxes,
// shows the session's settings and the picture's thumbnail, carries the chat, lets the host remove
// a player and start the game. Other threads reach it only through the session-window registry
// (kind WaitStart), where it stands while its window exists.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "net/session/SessionWindows.h"
#include "platform/win/dialog.h"

namespace net {

constexpr int kWaitStartTemplateId = 316;

// Controls of template 316.
constexpr int kWaitNames1Id = 1082;     // players 1 to 8
constexpr int kWaitFirstReadyId = 1083; // ready box of the list's i-th player: 1083 + i
constexpr int kWaitLastReadyId = 1098;
constexpr int kWaitTeamLeftId = 1099;
constexpr int kWaitNames2Id = 1100; // players 9 to 16
constexpr int kWaitTeamRightId = 1101;
constexpr int kWaitSortingBoxesId = 1102; // "Sorting Boxes: " On/Off
constexpr int kWaitCheatsId = 1103;       // "Cheats Allowed: " ...
constexpr int kWaitChatInputId = 1105;
constexpr int kWaitRotatedId = 1106; // "Rotated Pieces: " On/Off
constexpr int kWaitTeamHeaderLeftId = 1109;
constexpr int kWaitTeamHeaderRightId = 1110;
constexpr int kWaitPreviewLabelId = 1111; // "Image Preview"
constexpr int kWaitThumbnailId = 1112;    // owner-drawn 96 x 96 square
constexpr int kWaitReadyHeaderLeftId = 1119;
constexpr int kWaitReadyHeaderRightId = 1120;
constexpr int kWaitUpdatePlayerListId = 1128; // hidden "UpdatePlayerList": refresh the lists
constexpr int kWaitChatLogId = 1131;

// The most characters a chat line takes from the input.
constexpr size_t kChatInputChars = 249;

// Registers template 316 (once; every constructor calls it).
void RegisterWaitStartDialogTemplate();

// The settings lines, from gPuzzleState.
std::string SortingBoxesText();  // "Sorting Boxes: On" / "... Off"
std::string RotatedPiecesText(); // "Rotated Pieces: On" / "... Off"
std::string CheatsAllowedText(); // "Cheats Allowed: All" / "None" / the allowed ones joined by ", "

class CWaitStartDlg : public win::Dialog, public SessionWindow {
  public:
    explicit CWaitStartDlg(win::Window* parent = nullptr);
    ~CWaitStartDlg() override;

    // IDOK: the game begins (the caller builds the puzzle). IDCANCEL: this player leaves; with
    // Kicked() the caller closes the session and tells "The host has kicked you out of the game."
    // (caption "Das Boot").
    using win::Dialog::DoModal;
    bool Kicked() const { return kicked_.load(); }
    bool Closing() const { return closing_.load(); }

    // Refills both name lists and the ready boxes from the slot table and DirectPlay (command
    // 1128); nothing once the closing flag is set.
    void UpdatePlayerList();

    // SessionWindow (PostCommand, SetKicked, EnableStart: any thread; the rest: GUI thread).
    void PostCommand(uint32_t id) override;
    bool IsClosing() const override { return closing_.load(); }
    std::string ChatLog() const override;
    void SetChatLog(const std::string& text) override;
    void SetKicked() override { kicked_.store(true); }
    void EnableStart() override;

    win::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  private:
    void PlaceThumbnail();
    void DrawThumbnail(const win::DRAWITEMSTRUCT& dis);
    void OnReadyClicked(int k);
    void OnNameDoubleClicked();
    void SendChatFromInput();
    int LocalListPosition() const;
    // posted: the command came from another thread (BEGINGAME, a kick, a lost session...).
    void StartGame(bool posted);
    void ExitGame(bool posted);

    std::atomic<bool> closing_{false};
    std::atomic<bool> kicked_{false};
    int readyFlags_[16] = {};
};

} // namespace net
