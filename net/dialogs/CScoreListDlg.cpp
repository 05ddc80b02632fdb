/*
 * Builds the text lines of the session's progress table and shows them in a window that is nothing
 * but a list box. The lines come from the slot table and from the data each player published
 * through DirectPlay, so a change of the local count must be published before the list is
 * refilled. Mouse messages over the window are converted to play area coordinates and given to the
 * view's hooks, then still handled by the dialog itself. ScoreListWindow points to the list from
 * its initialization until its window is gone.
 */
#include "net/dialogs/CScoreListDlg.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/NetSession.h"
#include "platform/win/window_system.h"
#include "shell/state/PuzzleState.h"

namespace net {

using win::ControlKind;

CScoreListDlg* ScoreListWindow = nullptr;

namespace {

// A player's published data; zero when it cannot be read or is not 16 bytes.
PlayerData PublishedData(dplay::DirectPlay& dp, dplay::DPID id) {
    PlayerData data;
    std::vector<uint8_t> bytes;
    if (!dplay::Failed(dp.GetPlayerData(id, bytes))) DeserializePlayerData(bytes, data);
    return data;
}

std::string PlayerLine(dplay::DirectPlay& dp, dplay::DPID id, bool cooperative, uint32_t pieceCount) {
    std::string name;
    dp.GetPlayerName(id, name);
    const PlayerData data = PublishedData(dp, id);
    // 32 bytes beyond the name are enough for either format: a short name is padded to 15, and 2
    // spaces, at most 11 characters of number and the final zero make 29.
    std::vector<char> line(name.size() + 32);
    if (cooperative) {
        std::snprintf(line.data(), line.size(), "%-15s  %-6d", name.c_str(), int(data.piecesPlaced));
    } else {
        // The product is made in 64 bits because a count above 42,949,672 times 100 would overflow
        // 32 bits. The division drops the rest, so 50 of 300 pieces show as 16%; a puzzle without
        // pieces shows 0%.
        const uint64_t percent = pieceCount ? uint64_t(data.piecesPlaced) * 100 / pieceCount : 0;
        std::snprintf(line.data(), line.size(), "%-15s    %-3d%%", name.c_str(),
                      int(std::min<uint64_t>(percent, 999999)));
    }
    return line.data();
}

} // namespace

std::vector<std::string> ScoreListLines() {
    std::vector<std::string> lines;
    dplay::DirectPlay* dp = TheDirectPlay();
    if (!dp || !SessionOpen) return lines;
    const bool cooperative = shell::gPuzzleState.netOptions.gameType == shell::kGameCooperative;
    const uint64_t pieces = uint64_t(shell::gPuzzleState.columns) * shell::gPuzzleState.rows;
    const uint32_t pieceCount = uint32_t(std::min<uint64_t>(pieces, 0xFFFFFFFF));
    if (cooperative) {
        lines.push_back("Player Name      Pieces");
        lines.push_back("---------------  ------");
    } else {
        lines.push_back("Player Name      Complete");
        lines.push_back("---------------    ----");
    }
    // Read once, so that the player listed first and the one skipped in the loop are the same even
    // if the id changes meanwhile.
    const dplay::DPID local = LocalPlayerId;
    lines.push_back(PlayerLine(*dp, local, cooperative, pieceCount));
    for (const PlayerSlot& slot : PlayerSlotTable) {
        if (!slot.flags || slot.dpid == local) continue;
        lines.push_back(PlayerLine(*dp, slot.dpid, cooperative, pieceCount));
    }
    return lines;
}

void RegisterScoreListDlgTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The window is the list; its opening sizes the list and places the window.
        win::DialogTemplate t;
        t.id = kScoreListDlgId;
        t.caption = "";
        t.cx = 120;
        t.cy = 148;
        t.centred = false;
        t.hasCaption = false;
        t.forwardsMouse = true;
        t.controls = {
            {kScoreListId, ControlKind::ListBox, "", 0, 0, 120, 148},
            {win::IDOK, ControlKind::DefPushButton, "OK", 0, 0, 1, 1, win::kInitiallyHidden},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 0, 0, 1, 1, win::kInitiallyHidden},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

// The object deletes itself, so it must be made with new, and its creator must not delete it or
// use it after the window is gone.
CScoreListDlg::CScoreListDlg(win::Window* parent, ScoreListViewHooks hooks)
    : Dialog(kScoreListDlgId, parent), hooks_(std::move(hooks)) {
    RegisterScoreListDlgTemplate();
    SetAutoDelete(true);
}

CScoreListDlg::~CScoreListDlg() {
    // Compared with this first, so that the end of an older list does not clear the pointer to a
    // newer one.
    if (ScoreListWindow == this) ScoreListWindow = nullptr;
}

bool CScoreListDlg::Create() {
    return CreateModeless() != FALSE;
}

win::BOOL CScoreListDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    ScoreListWindow = this;
    // The list: 30 characters wide and 18 rows high, at the client area's origin; the window
    // around it, 30 pixels from the left edge and 30 above the bottom of the screen.
    const win::RECT outer = GetControlRect(kScoreListId);
    const win::RECT inner = GetControlClientRect(kScoreListId);
    const int width = GetTextWidth("123456789012345678901234567890");
    // The difference of the two heights is the list's top and bottom border: with rows of 13
    // pixels and 4 pixels of border the list is 18 * 13 + 4 = 238 high.
    const int height = 18 * GetItemHeight(kScoreListId) + (outer.Height() - inner.Height());
    win::RECT list{0, 0, width, height};
    MoveControl(kScoreListId, list, FALSE);
    // AdjustWindowRectEx moves the edges outwards, so left and top may become negative; only the
    // width and height of the result are used.
    win::RECT frame = list;
    win::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
    const int screenHeight = win::GetScreen() ? win::GetScreen()->Size().cy : frame.Height();
    MoveWindow(30, screenHeight - 30 - frame.Height(), frame.Width(), frame.Height());
    FillList();
    return TRUE;
}

void CScoreListDlg::FillList() {
    ResetContent(kScoreListId);
    for (const std::string& line : ScoreListLines())
        AddString(kScoreListId, line);
}

void CScoreListDlg::SetPiecesPlaced(uint32_t count) {
    // The order matters: FillList reads the count back from DirectPlay and not from
    // LocalPlayerData, so it would show the old number if it ran before the publishing.
    LocalPlayerData.piecesPlaced = count;
    PublishPlayerData();
    FillList();
}

void CScoreListDlg::OnOK() {
    FillList();
}

void CScoreListDlg::OnCancel() {
    // A modeless window is closed with DestroyWindow; EndDialog is for modal ones.
    DestroyWindow();
}

void CScoreListDlg::PostNcDestroy() {
    // Done before the base call, after which the self-deleting object may no longer exist.
    if (ScoreListWindow == this) ScoreListWindow = nullptr;
    Dialog::PostNcDestroy();
}

// Hands one mouse event to the view. screenPoint tells whether point is in screen coordinates
// already or in this window's client coordinates; client and nonclient variants of a message end
// at the same handler.
void CScoreListDlg::ForwardMouse(win::UINT message, win::POINT point, bool screenPoint, uint32_t flags) {
    win::Window* view = hooks_.view;
    if (!view || !view->IsWindow()) return;
    // Only these six messages go on. The choice of the handler below relies on it, since it takes
    // whatever is neither a move nor a left release for a right press.
    switch (message) {
    case win::WM_MOUSEMOVE:
    case win::WM_NCMOUSEMOVE:
    case win::WM_LBUTTONUP:
    case win::WM_NCLBUTTONUP:
    case win::WM_RBUTTONDOWN:
    case win::WM_NCRBUTTONDOWN:
        break;
    default:
        return;
    }
    if (!screenPoint) ClientToScreen(&point);
    // The point passes from the screen to the view's client area and then to the play area, which
    // is what the hit test and the handlers expect.
    view->ScreenToClient(&point);
    if (hooks_.clientToPlayArea) hooks_.clientToPlayArea(point);
    // Runs even when no handler is set, because the hit test also updates the view's current hit
    // code.
    const shell::HitCode hit = hooks_.hitTest ? hooks_.hitTest(point.x, point.y) : 0;
    const ScoreListViewHooks::Handler* handler =
        message == win::WM_MOUSEMOVE || message == win::WM_NCMOUSEMOVE   ? &hooks_.mouseMove
        : message == win::WM_LBUTTONUP || message == win::WM_NCLBUTTONUP ? &hooks_.buttonUp
                                                                         : &hooks_.contextMenu;
    if (*handler) (*handler)(view, hit, flags, point.x, point.y);
}

win::LRESULT CScoreListDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONDOWN:
        ForwardMouse(message, win::PointFromLParam(lParam), false, uint32_t(wParam));
        break;
    case win::WM_CONTROLMOUSE:
        // Over the list: no key flags.
        ForwardMouse(win::LOWORD(wParam), win::PointFromLParam(lParam), true, 0);
        break;
    case win::WM_NCMOUSEMOVE:
    case win::WM_NCLBUTTONUP:
    case win::WM_NCRBUTTONDOWN:
        ForwardMouse(message, win::PointFromLParam(lParam), true, 0);
        break;
    default:
        break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

} // namespace net
