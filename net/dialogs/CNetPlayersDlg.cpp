/*
 * A modeless window along the bottom of the screen shows the players' progress beside a chat log,
 * with a chat input below. The list is rebuilt from the data the players publish, so the local
 * piece count goes out through DirectPlay before it is shown; other threads ask for a rebuild by
 * posting a marked IDOK. Its height follows whole list rows, and each new layout also tells the
 * play area how much room is left above it. Mouse events over it are converted to play area
 * coordinates and handed to the view's handlers, so a piece can be moved across it.
 */
#include "net/dialogs/CNetPlayersDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>

#include "model/PieceModel.h"
#include "net/DeliveryFunctions.h"
#include "net/dialogs/NetPlayersCommon.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/ChatAndPlayers.h"
#include "pictures/DDSurface.h"
#include "platform/win/tick.h"
#include "platform/win/window_system.h"
#include "shell/CQuilfenView.h"
#include "shell/PieceWindowInput.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace net {

using win::ControlKind;

// Negative until the local player has finished. It lives outside the dialog, so a window opened
// again neither measures nor announces the time anew; it has to be reset before another game.
int32_t OwnFinishingTimeMs = -1;

void ResetOwnFinishingTime() {
    OwnFinishingTimeMs = -1;
}

namespace {

// lParam of the commands that other threads post, so that a posted refresh is never taken for
// the Enter key in the chat input.
constexpr win::LPARAM kPostedCommand = 0x51A8;
// The list's width: thirty characters of the window's font.
constexpr const char* kListWidthText = "123456789012345678901234567890";
constexpr const char* kAnnouncer = "Varnacle";

// Set in OnInitDialog and cleared when the window goes. It does not own the dialog.
CNetPlayersDlg* g_players = nullptr;

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up its argument list, so the second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        // The extra byte takes the terminator that vsnprintf writes and is cut off again below. An
        // empty result or a format error gives an empty string.
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(size_t(n));
    }
    va_end(again);
    return out;
}

} // namespace

std::string FormatFinishingTime(uint32_t ms) {
    // Whole seconds, rounded down: 3725999 ms is 1 h, 2 min and 5 s, shown as "01:02:05".
    const unsigned h = ms / 3600000u, m = (ms % 3600000u) / 60000u, s = (ms % 60000u) / 1000u;
    return Format("%02u:%02u:%02u", h, m, s);
}

void RegisterPlayersDialogTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kPlayersTemplateId;
        t.caption = "";
        t.cx = 400;
        t.cy = 80;
        t.centred = false;
        t.hasCaption = false;
        t.sizingBorder = true;
        t.forwardsMouse = true;
        const win::DWORD hidden = win::kInitiallyHidden;
        // The two hidden buttons exist so that Enter and Esc reach the dialog as IDOK and
        // IDCANCEL. The visible controls get their real places in LayOutRows.
        t.controls = {
            {kPlayersListId, ControlKind::ListBox, "", 2, 0, 160, 60, win::kNoSelection},
            {kPlayersChatLogId, ControlKind::Edit, "", 166, 0, 230, 60, win::kMultiLine | win::kReadOnly},
            {kPlayersChatInputId, ControlKind::Edit, "", 2, 64, 394, 12},
            {win::IDOK, ControlKind::DefPushButton, "OK", 0, 0, 1, 1, hidden},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 0, 0, 1, 1, hidden},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CNetPlayersDlg::CNetPlayersDlg(win::Window* view) : Dialog(kPlayersTemplateId, view), view_(view) {
    RegisterPlayersDialogTemplate();
    finishingTimes_.fill(-1);
}

CNetPlayersDlg::~CNetPlayersDlg() {
    // Done while the object is still a CNetPlayersDlg; once this destructor has finished, its
    // WindowProc and PostNcDestroy would no longer be called.
    if (IsWindow()) DestroyWindow();
    RegisterSessionWindow(SessionWindowKind::Players, nullptr);
    if (g_players == this) g_players = nullptr;
}

win::BOOL CNetPlayersDlg::Create() {
    return CreateModeless();
}

void CNetPlayersDlg::PostCommand(uint32_t id) {
    win::PostMessage(this, win::WM_COMMAND, win::MAKEWPARAM(int(id), int(win::BN_CLICKED)), kPostedCommand);
}

std::string CNetPlayersDlg::ChatLog() const {
    return GetDlgItemText(kPlayersChatLogId);
}

void CNetPlayersDlg::SetChatLog(const std::string& text) {
    SetChatLogText(*this, kPlayersChatLogId, text);
}

win::BOOL CNetPlayersDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    g_players = this;
    RegisterSessionWindow(SessionWindowKind::Players, this);
    // Must come before LayOutRows, which already fills the player list and reads these times.
    finishingTimes_.fill(-1);
    LayOutRows(kPlayersInitialRows);
    // The greeting goes where the caret stands when the log is new: at its start.
    SetChatLogText(*this, kPlayersChatLogId, "Welcome To Varnacle" + GetDlgItemText(kPlayersChatLogId));
    return TRUE;
}

int CNetPlayersDlg::ItemHeight() const {
    // At least 1, because OnSizing and OnSize divide by it.
    return std::max(1, GetItemHeight(kPlayersListId));
}

int CNetPlayersDlg::ListBorders() const {
    return GetControlRect(kPlayersListId).Height() - GetControlClientRect(kPlayersListId).Height();
}

int CNetPlayersDlg::InputHeight() const {
    return GetControlRect(kPlayersChatInputId).Height();
}

int CNetPlayersDlg::FrameHeights() const {
    return WindowRect().Height() - ClientRect().Height();
}

void CNetPlayersDlg::LayOutRows(int rows) {
    rows = std::max(1, rows);
    // From now on OnSize reacts. Sizes that arrive before the first layout are ignored.
    laidOut_ = true;
    const int itemHeight = ItemHeight();
    const int borders = ListBorders();
    const int listWidth = GetTextWidth(kListWidthText);
    const win::RECT list{2, 0, listWidth, rows * itemHeight + borders};
    // Moved before the window, so that the WM_SIZE caused by MoveWindow finds the list already at
    // the right number of rows and does not start another layout.
    MoveControl(kPlayersListId, list, FALSE);

    // The client area spans the screen's width and ends at its bottom; the frame lies outside.
    const int inputHeight = InputHeight();
    // OnSizing and OnSize count the same parts as input + 6 + borders. Example: an input of 20,
    // borders of 4 and 4 rows of 16 give a list of 68 and a client height of 94, which is also 30
    // + 64.
    const int height = inputHeight + 2 + list.Height() + 4;
    const int screenW = shell::gPlayArea.width, screenH = shell::gPlayArea.height;
    win::RECT window{0, screenH - height, screenW, screenH};
    // Grows the client rectangle outwards by the frame, so the borders end up beyond the screen's
    // edges.
    win::AdjustWindowRectEx(&window, GetStyle(), FALSE, GetExStyle());
    MoveWindow(window, TRUE);
    // Moving the window sends messages whose handlers may destroy it, so its existence is checked
    // before the controls are touched again.
    if (!IsWindow()) return;

    FillPlayerList();
    if (!IsWindow()) return;

    MoveControl(kPlayersChatLogId, win::RECT{list.right + 4, list.top, screenW, list.bottom}, TRUE);
    const win::RECT client = ClientRect();
    MoveControl(kPlayersChatInputId,
                win::RECT{client.left + 2, client.bottom - inputHeight, client.right, client.bottom}, TRUE);

    Invalidate();
    // The window covers the bottom of the play area: the frame may be pushed up above it.
    std::optional<win::SIZE> picture;
    if (shell::PuzzlePicture)
        picture = win::SIZE{shell::PuzzlePicture->Width(), shell::PuzzlePicture->Height()};
    shell::ComputePanLimits(picture, WindowRect().top);
}

void CNetPlayersDlg::OnSizing(win::RECT& proposed) {
    const int itemHeight = ItemHeight();
    const int fixed = InputHeight() + 6 + ListBorders();
    const int frame = FrameHeights();
    // Rounds down to whole rows while dragging. Example: height 140, frame 8, fixed part 30 and
    // rows of 16 leave 102, which is 6 rows; the height becomes 134. Only the top edge moves, so
    // the window stays on the screen's bottom.
    const int rows = std::max(1, (proposed.Height() - frame - fixed) / itemHeight);
    proposed.top = proposed.bottom - (fixed + rows * itemHeight + frame);
}

void CNetPlayersDlg::OnSize() {
    // The layout moves the window, which sizes it again: once is enough, or a toolkit that
    // measures the list's rows a little differently would lay out for ever.
    if (!laidOut_ || inSize_) return;
    inSize_ = true;
    // Clears the flag on every way out of this method, an exception included.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inSize_};
    const int itemHeight = ItemHeight();
    const int fixed = InputHeight() + 6 + ListBorders();
    const int clientHeight = ClientRect().Height();
    // Rounds to the nearest row, unlike OnSizing: with a fixed part of 30 and rows of 16, a client
    // height of 100 gives 4 rows and 103 gives 5.
    const int rows = std::max(1, int(std::trunc(double(clientHeight - fixed) / itemHeight + 0.5)));
    if (GetControlClientRect(kPlayersListId).Height() != rows * itemHeight) LayOutRows(rows);
}

void CNetPlayersDlg::Announce(const std::string& text) {
    AppendChatLine(kAnnouncer, text);
}

void CNetPlayersDlg::FillPlayerList() {
    ResetContent(kPlayersListId);
    dplay::Session* dp = DirectPlayObject();
    if (!dp || !SessionOpen.load()) return;
    const uint32_t type = shell::gPuzzleState.netOptions.gameType;
    // Without a puzzle this is 0, which below means 0 percent and never complete.
    const int64_t pieces = PieceArray ? PieceArray->count : 0;
    const uint32_t me = LocalPlayerId.load();

    auto line = [&](uint32_t dpid, int slot) {
        const std::string name = PublishedName(*dp, dpid);
        const PlayerData data = PublishedData(*dp, dpid);
        if (type == shell::kGameCooperative) {
            AddString(kPlayersListId, Format("%-15s  %-6d", name.c_str(), int(data.piecesPlaced)));
            return;
        }
        const bool complete = pieces > 0 && int64_t(data.piecesPlaced) >= pieces;
        if (!complete) {
            // Computed in 64 bits so that the product cannot overflow. The division rounds down:
            // 999 of 1000 pieces show 99%.
            int64_t percent = pieces > 0 ? int64_t(data.piecesPlaced) * 100 / pieces : 0;
            if (percent >= 100) percent = 99; // not every piece is placed yet
            AddString(kPlayersListId, Format("%-15s    %-3d%%", name.c_str(), int(percent)));
            return;
        }
        int32_t finished = -1;
        if (dpid == me) {
            // The first rebuild that finds the puzzle complete takes the time; later ones reuse
            // it, so the announcement comes once. The cap at INT32_MAX keeps a long time from
            // turning negative, which would mean "not finished".
            if (OwnFinishingTimeMs < 0) {
                OwnFinishingTimeMs = int32_t(std::min<uint32_t>(
                    win::TicksBetween(shell::GameStartTick, win::GetTickCount()), INT32_MAX));
                Announce("You finished the game in " + FormatFinishingTime(uint32_t(OwnFinishingTimeMs)));
            }
            finished = OwnFinishingTimeMs;
        } else if (slot >= 0 && slot < kPlayerSlots) {
            // Another player's time comes from that player's own published data, not from this
            // machine's clock, and is kept from the first time it is seen.
            int32_t& known = finishingTimes_[size_t(slot)];
            if (known < 0) {
                known = int32_t(std::min<uint32_t>(data.elapsedMs, INT32_MAX));
                Announce(name + " finished the game in " + FormatFinishingTime(uint32_t(known)));
            }
            finished = known;
        }
        AddString(kPlayersListId, Format("%-15s    %s", name.c_str(),
                                         FormatFinishingTime(uint32_t(std::max(0, finished))).c_str()));
    };

    // The local player heads the list even without a slot; the loop below skips the same id so
    // that it is not listed twice.
    line(me, SlotOfPlayer(me));
    for (int slot = 0; slot < kPlayerSlots && IsWindow(); ++slot) {
        const PlayerSlot& s = PlayerSlotTable[size_t(slot)];
        if (!s.flags.load() || s.dpid.load() == me) continue;
        line(s.dpid.load(), slot);
    }
}

void CNetPlayersDlg::SetPiecesPlaced(uint32_t count) {
    // The order matters: FillPlayerList reads the published data back, so filling before
    // publishing would show the old count.
    LocalPlayerData.piecesPlaced = count;
    PublishPlayerData();
    FillPlayerList();
}

void CNetPlayersDlg::SendChatFromInput() {
    const std::string text = ChatInputText(GetDlgItemText(kPlayersChatInputId), kPlayersChatInputChars);
    SendChatMessage(text);
    // Sending may run code that closes this window; the input is cleared only if it still exists.
    if (!IsWindow()) return;
    SetDlgItemText(kPlayersChatInputId, "");
}

void CNetPlayersDlg::OnOK() {
    // Enter sends chat only while the caret is in the input; otherwise IDOK just refreshes the
    // list.
    if (GetFocusControl() == kPlayersChatInputId) {
        SendChatFromInput();
        return;
    }
    FillPlayerList();
}

void CNetPlayersDlg::OnCancel() {
    // Esc hides the window without destroying it, so the chat log is still there when it is shown
    // again. The flag records the choice in the puzzle state.
    shell::gPuzzleState.playersWindowShown = 0;
    ShowDialog(false);
}

void CNetPlayersDlg::ForwardMouse(win::UINT message, win::POINT point, bool clientPoint, uint32_t keys) {
    win::Window* view = view_ && view_->IsWindow() ? view_ : nullptr;
    if (!view) return;
    // The point goes from this window's client area (if it is not a screen point already) to the
    // screen, to the view and to the play area. HitTest needs the last form.
    if (clientPoint) ClientToScreen(&point);
    view->ScreenToClient(&point);
    CQuilfenView::ClientToPlayArea(point);
    const shell::HitCode hit = CQuilfenView::HitTest(point.x, point.y);
    shell::gHitCode = hit;
    switch (message) {
    case win::WM_MOUSEMOVE:
        shell::HandleMouseMove(view, hit, keys, point.x, point.y);
        break;
    case win::WM_LBUTTONUP:
        shell::HandleButtonUp(view, hit, keys, point.x, point.y);
        break;
    case win::WM_RBUTTONDOWN:
        shell::HandleContextMenu(view, hit, keys, point.x, point.y);
        break;
    default:
        break;
    }
}

win::LRESULT CNetPlayersDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_COMMAND:
        // The mark in lParam is what separates a refresh from Enter; without it, a posted IDOK
        // would send whatever half-typed text has the focus.
        if (lParam == kPostedCommand && win::LOWORD(wParam) == win::IDOK) {
            FillPlayerList(); // a refresh, whatever has the focus
            return 0;
        }
        break;
    case win::WM_SIZING:
        // Dragging another edge leaves the proposed rectangle untouched.
        if (lParam &&
            (wParam == win::WMSZ_TOP || wParam == win::WMSZ_TOPLEFT || wParam == win::WMSZ_TOPRIGHT))
            OnSizing(*reinterpret_cast<win::RECT*>(lParam));
        return TRUE;
    case win::WM_SIZE: {
        // The base class handles the new size first; the window may be gone afterwards.
        const win::LRESULT r = Dialog::WindowProc(message, wParam, lParam);
        if (IsWindow()) OnSize();
        return r;
    }
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONDOWN:
        ForwardMouse(message, win::PointFromLParam(lParam), true, uint32_t(wParam));
        if (!IsWindow()) return 0;
        // Moving the mouse over the window brings the focus back to the chat input, so that typing
        // and Enter go there.
        if (message == win::WM_MOUSEMOVE) GotoDlgCtrl(kPlayersChatInputId);
        break;
    case win::WM_NCMOUSEMOVE:
    case win::WM_NCLBUTTONUP:
    case win::WM_NCRBUTTONDOWN: {
        const win::UINT base = message == win::WM_NCMOUSEMOVE   ? win::WM_MOUSEMOVE
                               : message == win::WM_NCLBUTTONUP ? win::WM_LBUTTONUP
                                                                : win::WM_RBUTTONDOWN;
        // Non-client messages carry screen coordinates, and their wParam is a hit-test code, so no
        // key state is passed on.
        ForwardMouse(base, win::PointFromLParam(lParam), false, 0);
        if (!IsWindow()) return 0;
        if (base == win::WM_MOUSEMOVE) GotoDlgCtrl(kPlayersChatInputId);
        break;
    }
    // The original mouse message is in the low word of wParam and the point is taken as a screen
    // point. Unlike the cases above, this one is not passed to the base class.
    case win::WM_CONTROLMOUSE: {
        const win::UINT base = win::LOWORD(wParam);
        ForwardMouse(base, win::PointFromLParam(lParam), false, 0);
        if (!IsWindow()) return 0;
        if (base == win::WM_MOUSEMOVE) GotoDlgCtrl(kPlayersChatInputId);
        return 0;
    }
    case win::WM_DESTROY:
        RegisterSessionWindow(SessionWindowKind::Players, nullptr);
        break;
    default:
        break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void CNetPlayersDlg::PostNcDestroy() {
    // Cleared before the base class runs, since that may delete an auto-deleted dialog and no
    // member may be touched afterwards.
    if (g_players == this) g_players = nullptr;
    Dialog::PostNcDestroy();
}

CNetPlayersDlg* NetPlayersWindow() {
    return g_players;
}

void DestroyNetPlayersWindow() {
    // Destroying the window deletes a window that ShowNetPlayersWindow made.
    if (CNetPlayersDlg* w = g_players; w && w->IsWindow()) w->DestroyWindow();
    g_players = nullptr;
}

void ShowNetPlayersWindow(bool on) {
    // Any existing window goes first, so showing it again starts with a fresh dialog and an empty
    // log.
    DestroyNetPlayersWindow();
    if (!on) return;
    auto* w = new CNetPlayersDlg(shell::View);
    if (!w->Create()) {
        // OnInitDialog may already have stored the pointer before Create failed.
        if (g_players == w) g_players = nullptr;
        if (!w->IsWindow()) delete w;
        return;
    }
    // Switched on only after Create has succeeded; until then this function owns the dialog, and
    // the failure path above can delete it without a second delete.
    w->SetAutoDelete(true);
}

} // namespace net
