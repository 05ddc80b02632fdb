// The players window (template 320): during a network game a modeless window without a caption
// across the bottom of the screen, owned by the view, with the session's players and their
// progress, the chat log and a line for typing chat. Its top edge sizes it in whole list rows;
// Escape hides it. It lies over the play area, so it hands the mouse on to the view, and a piece
// dragged across it keeps moving and can be dropped there. Other threads reach it only through
// the session-window registry (kind Players), where it stands while its window exists.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "net/session/SessionWindows.h"
#include "platform/win/dialog.h"

namespace net {

constexpr int kPlayersTemplateId = 320;
constexpr int kPlayersListId = 1118;
constexpr int kPlayersChatLogId = 1129;
constexpr int kPlayersChatInputId = 1116;
// The rows of the list when the window opens.
constexpr int kPlayersInitialRows = 7;
// The most characters a chat line takes from the input.
constexpr size_t kPlayersChatInputChars = 249;

// The local player's finishing time in ms, -1 until the own puzzle is complete. GUI thread.
extern int32_t OwnFinishingTimeMs;
// The building of a puzzle forgets it (-1).
void ResetOwnFinishingTime();

// Registers template 320 (once; every constructor calls it).
void RegisterPlayersDialogTemplate();

// "%02d:%02d:%02d" of a time in ms (hours, minutes, seconds; the rest is dropped).
std::string FormatFinishingTime(uint32_t ms);

class CNetPlayersDlg : public win::Dialog, public SessionWindow {
  public:
    explicit CNetPlayersDlg(win::Window* view);
    ~CNetPlayersDlg() override;

    // Creates the window modeless from template 320 and lays it out with seven rows.
    win::BOOL Create();

    // The list at `rows` rows, the window across the bottom of the screen around it, the chat log
    // beside it, the chat input under them; the list is filled and the pan limits recomputed.
    void LayOutRows(int rows);
    // The list's lines from the slot table and DirectPlay; announces players who finished.
    void FillPlayerList();
    // The local player's pieces-placed word := count, published and the list refreshed.
    void SetPiecesPlaced(uint32_t count);

    int32_t FinishingTime(int slot) const {
        return slot >= 0 && slot < 16 ? finishingTimes_[size_t(slot)] : -1;
    }
    bool LaidOut() const { return laidOut_; }

    // SessionWindow (PostCommand: any thread; the rest: GUI thread).
    void PostCommand(uint32_t id) override;
    std::string ChatLog() const override;
    void SetChatLog(const std::string& text) override;

    win::BOOL OnInitDialog() override;
    // IDOK refreshes the list; Cancel (Escape) hides the window and clears playersWindowShown.
    void OnOK() override;
    void OnCancel() override;

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    void PostNcDestroy() override;

  private:
    // Sizes that the layout and the sizing snap share (pixels).
    int ItemHeight() const;
    int ListBorders() const; // the list's top and bottom border widths together
    int InputHeight() const;
    int FrameHeights() const; // the window's top and bottom frame widths together
    void OnSizing(win::RECT& proposed);
    void OnSize();
    void ForwardMouse(win::UINT message, win::POINT point, bool clientPoint, uint32_t keys);
    void SendChatFromInput();
    void Announce(const std::string& text);

    win::Window* view_;
    bool laidOut_ = false;
    bool inSize_ = false; // inside OnSize's own layout
    std::array<int32_t, 16> finishingTimes_{};
};

// The players window now, or null.
CNetPlayersDlg* NetPlayersWindow();
// The view's players command and the building of a network puzzle: on destroys any players
// window and creates a new one with the view (shell::View) as parent; off destroys it.
void ShowNetPlayersWindow(bool on);
void DestroyNetPlayersWindow();

} // namespace net
