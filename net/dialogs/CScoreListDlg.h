// The score list: a modeless window listing every player of the session with his progress. It
// passes the mouse on to the view, like the players window, through hooks the shell fills.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "shell/state/PlayArea.h"

namespace net {

constexpr int kScoreListDlgId = 319;
constexpr int kScoreListId = 1118;

// How the score list reaches the view: its window (for its client coordinates), the conversion to
// the play area, the hit test (which also makes the answer the view's current hit code) and the
// shared handlers of the piece windows, called with the view as their window.
struct ScoreListViewHooks {
    win::Window* view = nullptr;
    std::function<void(win::POINT& clientToPlayArea)> clientToPlayArea;
    std::function<shell::HitCode(int32_t x, int32_t y)> hitTest;
    using Handler =
        std::function<void(win::Window* view, shell::HitCode hit, uint32_t flags, int32_t x, int32_t y)>;
    Handler mouseMove;   // a mouse move
    Handler buttonUp;    // the left button's release
    Handler contextMenu; // the right button's press
};

// The lines of the list for the open session: the heading, the local player, then every other
// used slot in slot order. Empty without a session.
std::vector<std::string> ScoreListLines();

void RegisterScoreListDlgTemplate();

class CScoreListDlg : public win::Dialog {
  public:
    CScoreListDlg(win::Window* parent, ScoreListViewHooks hooks);
    ~CScoreListDlg() override;

    // Creates the window; the object deletes itself once the window is gone.
    bool Create();

    void FillList();
    // The local player's pieces placed: stored, published and shown.
    void SetPiecesPlaced(uint32_t count);

    win::BOOL OnInitDialog() override;
    void OnOK() override;     // refreshes the list
    void OnCancel() override; // closes the window

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    void PostNcDestroy() override;

  private:
    void ForwardMouse(win::UINT message, win::POINT point, bool screenPoint, uint32_t flags);
    ScoreListViewHooks hooks_;
};

// The open score list, null when none.
extern CScoreListDlg* ScoreListWindow;

} // namespace net
