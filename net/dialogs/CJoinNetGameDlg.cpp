/*
 * Sessions found by the DirectPlay search go into a list box and, in the same order, into
 * SessionTable, so a list index is enough to describe or join one. A timer repeats the search
 * while the dialog is open and puts the selection back by name. Join looks the chosen session up
 * once more by its instance GUID, opens it, creates the local player and then fills the player
 * slots. The result is left in shared session state (SessionOpen, LocalPlayerId and the slot
 * table), and a failed step shows a message and leaves the dialog open for another try.
 */
#include "net/dialogs/CJoinNetGameDlg.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/NetSession.h"

namespace net {

using win::ControlKind;

namespace {

constexpr win::UINT kListSelCancel = 3; // LBN_SELCANCEL

// SessionOptionFlags bits of the session description's third user value.
constexpr uint32_t kOptionSortingBoxes = 0x01;
constexpr uint32_t kOptionArrange = 0x02;
constexpr uint32_t kOptionSolve = 0x04;
constexpr uint32_t kOptionFindNearby = 0x08;
constexpr uint32_t kOptionFindEdges = 0x10;
constexpr uint32_t kOptionFindByColor = 0x20;
constexpr uint32_t kOptionRotatedPieces = 0x40;
constexpr uint32_t kOptionPuzzleOutline = 0x80;
// The mask is 0xBE. Sorting boxes and rotated pieces are left out because they have their own info
// lines and do not count as cheats.
constexpr uint32_t kOptionAllFunctions = kOptionArrange | kOptionSolve | kOptionFindNearby |
                                         kOptionFindEdges | kOptionFindByColor | kOptionPuzzleOutline;

// A player count without the server player.
int WithoutServerPlayer(uint32_t count) {
    // Widening to 64 bits before subtracting keeps a count of 0 from wrapping round: it becomes -1
    // and is held to 0, while 17 becomes 16. The upper bound keeps the result inside int.
    return int(std::clamp<int64_t>(int64_t(count) - 1, 0, 0x7FFFFFFF));
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has. Only A to Z are folded; other bytes must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](unsigned char c) {
                   return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
               };
               return lower(x) == lower(y);
           });
}

dplay::SessionDesc2 SearchFilter() {
    dplay::SessionDesc2 filter;
    filter.guidApplication = NetApplicationGuid;
    return filter;
}

// In DirectPlay, the asynchronous flag lets the call answer with the sessions known so far instead
// of blocking for the whole search time, which suits a search repeated from a timer on the
// window's thread.
constexpr uint32_t kSearchFlags = dplay::DPENUMSESSIONS_AVAILABLE | dplay::DPENUMSESSIONS_ASYNC;

} // namespace

// Bits outside the mask are dropped first, so 0x41 (sorting boxes and rotated pieces) reads
// "None". 0x22 gives "Arrange, Find by Color": the order is that of the table below, not of the
// bits.
std::string AllowedCheatsText(uint32_t optionFlags) {
    const uint32_t set = optionFlags & kOptionAllFunctions;
    if (set == kOptionAllFunctions) return "All";
    if (set == 0) return "None";
    static const std::pair<uint32_t, const char*> kNames[] = {
        {kOptionArrange, "Arrange"},
        {kOptionSolve, "Solve"},
        {kOptionFindByColor, "Find by Color"},
        {kOptionFindEdges, "Find Edges"},
        {kOptionFindNearby, "Find Nearby Pieces"},
        {kOptionPuzzleOutline, "Puzzle Outline"},
    };
    std::string text;
    for (const auto& [bit, name] : kNames) {
        if (!(set & bit)) continue;
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

SessionInfoTexts DescribeSession(const dplay::SessionDesc2& desc) {
    SessionInfoTexts t;
    char line[64];
    std::snprintf(line, sizeof line, "Max Players: %d", WithoutServerPlayer(desc.maxPlayers));
    t.maxPlayers = line;
    std::snprintf(line, sizeof line, "Current Players: %d", WithoutServerPlayer(desc.currentPlayers));
    t.currentPlayers = line;
    // The first user value is the game type; an unknown one leaves the default label that
    // SessionInfoTexts starts with.
    switch (desc.user[0]) {
    case 0:
        t.gameType = "Game Type: Cooperative";
        break;
    case 1:
        t.gameType = "Game Type: Competitive";
        break;
    case 2:
        t.gameType = "Game Type: Team Competitive";
        break;
    default:
        break; // a type this game does not know: the bare label
    }
    const uint32_t options = desc.user[2];
    t.sortingBoxes = std::string("Sorting Boxes: ") + (options & kOptionSortingBoxes ? "On" : "Off");
    t.rotatedPieces = std::string("Rotated Pieces: ") + (options & kOptionRotatedPieces ? "On" : "Off");
    t.cheatsAllowed = "Cheats Allowed: " + AllowedCheatsText(options);
    return t;
}

void RegisterJoinNetGameDlgTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kJoinNetGameDlgId;
        t.caption = "Join Net Game";
        t.cx = 280;
        t.cy = 170;
        t.controls = {
            {0, ControlKind::Static, "Select a game to join", 7, 7, 140, 10},
            {kSessionListId, ControlKind::ListBox, "", 7, 19, 140, 124},
            {kMaxPlayersTextId, ControlKind::Static, "Max Players:", 155, 19, 118, 10},
            {kCurrentPlayersTextId, ControlKind::Static, "Current Players:", 155, 32, 118, 10},
            {kGameTypeTextId, ControlKind::Static, "Game Type:", 155, 45, 118, 10},
            {kSortingBoxesTextId, ControlKind::Static, "Sorting Boxes:", 155, 58, 118, 10},
            {kRotatedPiecesTextId, ControlKind::Static, "Rotated Pieces:", 155, 71, 118, 10},
            {kCheatsAllowedTextId, ControlKind::Static, "Cheats Allowed:", 155, 84, 118, 50},
            {win::IDOK, ControlKind::DefPushButton, "Join", 167, 149, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 223, 149, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

CJoinNetGameDlg::CJoinNetGameDlg(win::Window* parent, std::function<void()> discardThumbnail)
    : Dialog(kJoinNetGameDlgId, parent), discardThumbnail_(std::move(discardThumbnail)) {
    RegisterJoinNetGameDlgTemplate();
}

win::BOOL CJoinNetGameDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // Done before the connection is checked, so the old thumbnail goes even when the dialog closes
    // at once.
    if (discardThumbnail_) discardThumbnail_();
    if (!TheDirectPlay()) {
        win::MessageBox(this, "DirectPlay was not initialized");
        EndDialog(win::IDCANCEL);
        return TRUE;
    }
    // The flag covers the first listing too: selection notices from the list box are ignored while
    // it is being filled.
    refreshing_ = true;
    ListSessions();
    refreshing_ = false;
    // If no timer can be had, refreshTimer stays -1 and WM_DESTROY has nothing to kill; the list
    // then keeps its first contents.
    if (SetTimer(kSessionRefreshTimerId, kSessionRefreshMs) != 0) refreshTimer = kSessionRefreshTimerId;
    return TRUE;
}

void CJoinNetGameDlg::ListSessions() {
    // The list box and the table are rebuilt together, so that list index i is table entry i.
    SessionCount = 0;
    SessionTable.clear();
    ResetContent(kSessionListId);
    dplay::DirectPlay* dp = TheDirectPlay();
    if (!dp) return;
    // AddEnumeratedSession: sessions beyond the table's room are left out.
    dp->EnumSessions(
        SearchFilter(), 0,
        [this](const dplay::SessionDesc2* desc, uint32_t&, uint32_t) {
            // DirectPlay passes a null description when the search time has run out; false ends
            // the search there, where true would ask for more time.
            if (!desc) return false;
            // True lets the search run on to its end, but the entry goes neither into the list nor
            // into the table, so their indexes still agree.
            if (SessionCount >= kSessionTableEntries) return true;
            AddString(kSessionListId, desc->sessionName);
            SessionTable.push_back(*desc);
            ++SessionCount;
            return true;
        },
        kSearchFlags);
}

void CJoinNetGameDlg::RefreshSessionList() {
    // A provider may ask for an address during the search; the timer must not start another one.
    if (refreshing_) return;
    refreshing_ = true;
    // The index means nothing after the rebuild, so the name is saved before ListSessions empties
    // the list. If several sessions share the name, the first one gets the selection; if none has
    // it any more, nothing is selected.
    const int sel = GetCurSel(kSessionListId);
    const bool hadSelection = sel >= 0;
    const std::string remembered = hadSelection ? GetLBText(kSessionListId, sel) : std::string();
    ListSessions();
    if (hadSelection) {
        const int count = GetCount(kSessionListId);
        for (int i = 0; i < count; ++i) {
            if (SameTextIgnoringCase(GetLBText(kSessionListId, i), remembered)) {
                SetCurSel(kSessionListId, i);
                break;
            }
        }
    }
    refreshing_ = false;
}

void CJoinNetGameDlg::ShowSessionInfo() {
    const int sel = GetCurSel(kSessionListId);
    // The index is checked against the count and the table before use; no selection is negative
    // and is caught first.
    if (sel < 0 || uint32_t(sel) >= SessionCount || size_t(sel) >= SessionTable.size())
        info = SessionInfoTexts{};
    else
        info = DescribeSession(SessionTable[size_t(sel)]);
    SetDlgItemText(kCheatsAllowedTextId, info.cheatsAllowed);
    SetDlgItemText(kCurrentPlayersTextId, info.currentPlayers);
    SetDlgItemText(kGameTypeTextId, info.gameType);
    SetDlgItemText(kMaxPlayersTextId, info.maxPlayers);
    SetDlgItemText(kRotatedPiecesTextId, info.rotatedPieces);
    SetDlgItemText(kSortingBoxesTextId, info.sortingBoxes);
}

void CJoinNetGameDlg::OnOK() {
    const int sel = GetCurSel(kSessionListId);
    if (sel < 0) {
        win::MessageBox(this, "You must select a game first");
        return;
    }
    // After a failed join the dialog stays open, with the message already shown by JoinSelected.
    if (JoinSelected(sel)) EndDialog(win::IDOK);
}

bool CJoinNetGameDlg::JoinSelected(int index) {
    dplay::DirectPlay* dp = TheDirectPlay();
    const bool known = dp && uint32_t(index) < SessionCount && size_t(index) < SessionTable.size();
    if (known) {
        // A copy, not a reference: the search below may let other code run, and a refresh rebuilds
        // SessionTable.
        const dplay::Guid wanted = SessionTable[size_t(index)].guidInstance;
        // JoinSessionCallback: a session still open is closed first; the session is opened once the
        // search has answered, so that the provider is not re-entered from its own lister.
        if (SessionOpen) {
            dp->Close();
            SessionOpen = 0;
        }
        // The listed entry may be out of date, so the session is searched for again and opened
        // only if it still answers.
        bool found = false;
        dp->EnumSessions(
            SearchFilter(), 0,
            [&](const dplay::SessionDesc2* desc, uint32_t&, uint32_t) {
                if (!desc) return false;
                // True goes on to the next session; the match below returns false to end the
                // search early.
                if (desc->guidInstance != wanted) return true;
                found = true;
                return false;
            },
            kSearchFlags);
        if (found) {
            // Set before Open and taken back on failure, so code that runs during Open already
            // sees the session as open.
            SessionOpen = 1;
            dplay::SessionDesc2 open;
            open.guidInstance = wanted;
            if (dplay::Failed(dp->Open(open, dplay::DPOPEN_JOIN))) SessionOpen = 0;
        }
    }
    if (!SessionOpen) {
        win::MessageBox(this, "Unable to Join game");
        return false;
    }

    // The local player, with zeroed data and the event its receive thread waits on.
    LocalPlayerData = PlayerData{};
    const PlayerDataImage data = SerializePlayerData(LocalPlayerData);
    dplay::DPID id = 0;
    if (dplay::Failed(dp->CreatePlayer(
            PlayerName, [] { LocalPlayerEvent.Set(); }, data.data(), uint32_t(data.size()), 0, id))) {
        // Without its player the session is of no use: leave it, so that another try starts clean.
        win::MessageBox(this, "Unable to create a DirectPlay Player");
        dp->Close();
        SessionOpen = 0;
        return false;
    }
    // Stored only once the player exists; the failure path above leaves the id as it was.
    LocalPlayerId = id;

    // AddEnumeratedPlayer: every player but the server player and spectators, in DirectPlay's
    // order, the local one among them. The gate holds back the join and leave handlers meanwhile.
    ClearPlayerSlots();
    // From here to Set there must be no early return, or the handlers waiting at the gate would
    // stay blocked. A failed enumeration therefore just leaves the slots empty.
    PlayerListGate.Reset();
    std::vector<dplay::DPID> players;
    if (!dplay::Failed(dp->EnumPlayers(players))) {
        // Counts the slots filled, not the players seen, so skipped players leave no gaps. Players
        // beyond the last slot are left out.
        int next = 0;
        for (dplay::DPID player : players) {
            if (player == kServerPlayerId) continue;
            uint32_t flags = 0;
            if (dplay::Failed(dp->GetPlayerFlags(player, flags))) continue; // gone meanwhile
            if (flags & dplay::DPPLAYER_SPECTATOR) continue;
            if (next >= kPlayerSlots) break;
            OccupySlot(next++, player);
        }
    }
    PlayerListGate.Set();
    // Read again rather than assumed, so a session lost during the listing does not count as
    // joined.
    return SessionOpen != 0;
}

win::LRESULT CJoinNetGameDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_TIMER:
        if (wParam == kSessionRefreshTimerId) {
            RefreshSessionList();
            return 0;
        }
        break;
    case win::WM_COMMAND:
        if (win::LOWORD(wParam) == kSessionListId) {
            const win::UINT code = win::HIWORD(wParam);
            if ((code == win::LBN_SELCHANGE || code == kListSelCancel) && !refreshing_) ShowSessionInfo();
            // A double click acts as Join on the entry it has just selected.
            if (code == win::LBN_DBLCLK) OnOK();
            return 0;
        }
        break;
    case win::WM_DESTROY:
        // Resetting the id to -1 makes a second WM_DESTROY harmless to a timer that is no longer
        // this dialog's.
        if (refreshTimer != win::UINT_PTR(-1)) {
            KillTimer(refreshTimer);
            refreshTimer = win::UINT_PTR(-1);
        }
        break;
    default:
        break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

} // namespace net
