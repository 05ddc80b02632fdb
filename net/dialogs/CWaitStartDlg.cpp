/*
 * Runs the waiting room before a network game: names, ready boxes, the game's rules, chat and a
 * thumbnail of the picture, until the game starts or the player leaves. Commands from other
 * threads are posted with a mark, by which WindowProc tells an order of the session from the
 * player's own click and passes this on to StartGame and ExitGame. Ready states travel in the
 * published player data: a click publishes the local flag, and UpdatePlayerList reads all of them
 * back. Row and box numbers both follow the used slots in table order. Once closing_ is set, list
 * updates and further starts are ignored.
 */
#include "net/dialogs/CWaitStartDlg.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "net/DeliveryFunctions.h"
#include "net/NetMessageType.h"
#include "net/PieceStateTable.h"
#include "net/dialogs/NetPlayersCommon.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/ChatAndPlayers.h"
#include "pictures/DDSurface.h"
#include "pictures/StandardPalette.h"
#include "platform/ddraw/palette.h"
#include "platform/ddraw/presenter.h"
#include "platform/dplay/directplay.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PuzzleState.h"

namespace net {

using win::ControlKind;

namespace {

// The dialog's own command: this machine became the host, "Start Game" is enabled.
constexpr int kEnableStartCommand = 0x7F31;
// lParam of the commands that other threads post, so that a posted IDOK is never taken for the
// Enter key in the chat input.
constexpr win::LPARAM kPostedCommand = 0x51A7;
constexpr int kThumbnailSize = 96;

} // namespace

void RegisterWaitStartDialogTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kWaitStartTemplateId;
        t.caption = "Waiting to Start";
        t.cx = 390;
        t.cy = 262;
        const win::DWORD hidden = win::kInitiallyHidden;
        t.controls = {
            {kWaitPreviewLabelId, ControlKind::Static, "Image Preview", 282, 112, 96, 8},
            {kWaitTeamRightId, ControlKind::ListBox, "", 322, 18, 40, 88},
            {kWaitTeamLeftId, ControlKind::ListBox, "", 140, 18, 40, 88},
            {kWaitNames2Id, ControlKind::ListBox, "", 190, 18, 100, 88},
            {kWaitNames1Id, ControlKind::ListBox, "", 7, 18, 100, 88},
            {kWaitChatInputId, ControlKind::Edit, "", 7, 208, 262, 12},
        };
        // The boxes have consecutive ids, so the box of list position k is kWaitFirstReadyId + k;
        // the list update and the click handling depend on that. The first eight stand beside the
        // left list, the others beside the right one: i = 10 lies at x 295, y 40.
        for (int i = 0; i < 16; ++i) {
            const int x = i < 8 ? 112 : 295;
            t.controls.push_back(
                {kWaitFirstReadyId + i, ControlKind::CheckBox, "", x, 20 + (i % 8) * 10, 12, 10});
        }
        const std::vector<win::DialogControl> rest = {
            {kWaitSortingBoxesId, ControlKind::Static, "", 7, 226, 130, 8},
            {kWaitCheatsId, ControlKind::Static, "", 140, 226, 240, 16},
            {kWaitTeamHeaderLeftId, ControlKind::Static, "", 140, 7, 40, 8},
            {kWaitTeamHeaderRightId, ControlKind::Static, "", 322, 7, 40, 8},
            {kWaitRotatedId, ControlKind::Static, "", 7, 236, 130, 8},
            {kWaitReadyHeaderLeftId, ControlKind::Static, "", 108, 7, 30, 8},
            {kWaitReadyHeaderRightId, ControlKind::Static, "", 291, 7, 30, 8},
            {kWaitChatLogId, ControlKind::Edit, "", 7, 112, 262, 92, win::kMultiLine | win::kReadOnly},
            {kWaitThumbnailId, ControlKind::OwnerDraw, "", 282, 122, 96, 96},
            {win::IDOK, ControlKind::DefPushButton, "Start Game", 262, 244, 60, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Exit", 326, 244, 56, 14},
            {0, ControlKind::Static, "Player Name", 7, 7, 100, 8},
            {0, ControlKind::Static, "Player Name", 190, 7, 100, 8},
            {kWaitUpdatePlayerListId, ControlKind::PushButton, "UpdatePlayerList", 0, 0, 1, 1, hidden},
        };
        t.controls.insert(t.controls.end(), rest.begin(), rest.end());
        win::RegisterDialogTemplate(std::move(t));
    });
}

std::string SortingBoxesText() {
    return std::string("Sorting Boxes: ") + (shell::gPuzzleState.netOptions.sortingBoxes ? "On" : "Off");
}

std::string RotatedPiecesText() {
    return std::string("Rotated Pieces: ") + (shell::gPuzzleState.rotatedPieces ? "On" : "Off");
}

// Names the permitted helps in the order of kOrder, whatever their index in the permissions array.
// With only Solve and Find Edges set the text is "Cheats Allowed: Solve, Find Edges". "All" means
// all entries of kOrder, so a new permission has to be added there to be shown or counted.
std::string CheatsAllowedText() {
    const uint32_t* p = shell::gPuzzleState.netOptions.permissions;
    struct Named {
        shell::NetPermission permission;
        const char* name;
    };
    static constexpr Named kOrder[] = {
        {shell::kPermitArrange, "Arrange"},
        {shell::kPermitSolve, "Solve"},
        {shell::kPermitFindByColor, "Find by Color"},
        {shell::kPermitFindEdges, "Find Edges"},
        {shell::kPermitFindNearby, "Find Nearby Pieces"},
        {shell::kPermitPuzzleOutline, "Puzzle Outline"},
    };
    int set = 0;
    for (const Named& n : kOrder)
        if (p[n.permission]) ++set;
    std::string text = "Cheats Allowed: ";
    if (set == int(std::size(kOrder))) return text + "All";
    if (set == 0) return text + "None";
    bool first = true;
    for (const Named& n : kOrder) {
        if (!p[n.permission]) continue;
        if (!first) text += ", ";
        text += n.name;
        first = false;
    }
    return text;
}

CWaitStartDlg::CWaitStartDlg(win::Window* parent) : Dialog(kWaitStartTemplateId, parent) {
    RegisterWaitStartDialogTemplate();
}

CWaitStartDlg::~CWaitStartDlg() {
    // Destroyed here and not left to the base destructor, because by then virtual calls no longer
    // reach this class and its WindowProc would miss WM_DESTROY.
    if (IsWindow()) DestroyWindow();
    RegisterSessionWindow(SessionWindowKind::WaitStart, nullptr);
}

void CWaitStartDlg::PostCommand(uint32_t id) {
    // Posting returns at once, so the calling thread does not wait for the GUI, and the command
    // runs in the window's own thread.
    win::PostMessage(this, win::WM_COMMAND, win::MAKEWPARAM(int(id), int(win::BN_CLICKED)), kPostedCommand);
}

std::string CWaitStartDlg::ChatLog() const {
    return GetDlgItemText(kWaitChatLogId);
}

void CWaitStartDlg::SetChatLog(const std::string& text) {
    SetChatLogText(*this, kWaitChatLogId, text);
}

// Goes through the message queue like PostCommand, so that the button is changed only in the
// window's thread.
void CWaitStartDlg::EnableStart() {
    win::PostMessage(this, win::WM_COMMAND, win::MAKEWPARAM(kEnableStartCommand, int(win::BN_CLICKED)),
                     kPostedCommand);
}

win::BOOL CWaitStartDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // Must be false before the first UpdatePlayerList below, which does nothing while the dialog
    // is closing.
    closing_ = false;
    kicked_ = false;
    std::fill(std::begin(readyFlags_), std::end(readyFlags_), 0);
    RegisterSessionWindow(SessionWindowKind::WaitStart, this);

    SetDlgItemText(kWaitChatLogId, "Welcome To Varnacle");
    PlaceThumbnail();

    const uint32_t type = shell::gPuzzleState.netOptions.gameType;
    SetDlgItemText(kWaitSortingBoxesId, SortingBoxesText());
    SetDlgItemText(kWaitCheatsId, CheatsAllowedText());
    SetDlgItemText(kWaitRotatedId, RotatedPiecesText());
    const char* team = type == shell::kGameTeamCompetitive ? "Team #" : "";
    SetDlgItemText(kWaitTeamHeaderLeftId, team);
    SetDlgItemText(kWaitTeamHeaderRightId, team);
    const char* ready = type == shell::kGameCooperative ? "" : "Ready";
    SetDlgItemText(kWaitReadyHeaderLeftId, ready);
    SetDlgItemText(kWaitReadyHeaderRightId, ready);

    UpdatePlayerList();

    if (type != shell::kGameTeamCompetitive) {
        ShowControl(kWaitTeamLeftId, false);
        ShowControl(kWaitTeamRightId, false);
    }
    if (type == shell::kGameCooperative)
        for (int id = kWaitFirstReadyId; id <= kWaitLastReadyId; ++id) {
            EnableControl(id, false);
            ShowControl(id, false);
        }
    const bool host = IsHostOrAlone() != FALSE;
    // A guest's button stays disabled until EnableStart reports that this machine has become the
    // host.
    if (!host) EnableControl(win::IDOK, false);
    // A cooperative game has no boxes to click, so opening this dialog is what makes a player
    // ready there; without it the host's check in StartGame would wait forever. The host counts as
    // ready in every type of game, while a guest in a competitive one has to click his box.
    if (type == shell::kGameCooperative || host) {
        LocalPlayerData.ready = 1;
        PublishPlayerData();
        // The session tells the other machines of the change, not this one: the own box shows
        // it now.
        UpdatePlayerList();
    }
    // Players may join while the dialog is open.
    if (dplay::Session* dp = DirectPlayObject()) {
        dplay::SessionDesc desc;
        if (!dplay::Failed(dp->GetSessionDesc(desc))) {
            // The description is fetched first so that its other fields go back unchanged.
            // StartGame sets the flag again.
            desc.flags &= ~dplay::DPSESSION_JOINDISABLED;
            dp->SetSessionDesc(desc);
        }
    }
    return TRUE;
}

void CWaitStartDlg::PlaceThumbnail() {
    // Centred between the chat log's right edge and the dialog's, under the "Image Preview" label
    // (client coordinates; the dialog's right edge is its client width and its frame beyond).
    win::POINT origin{0, 0};
    ClientToScreen(&origin);
    // The window's right edge in client coordinates less the client width is the frame's width: an
    // edge at 805, a client origin at 203 and a width of 599 leave 3.
    const int rightFrame = WindowRect().right - origin.x - ClientRect().Width();
    const int dialogRight = GetDialogClientSize().cx + rightFrame;
    const win::RECT log = GetControlRect(kWaitChatLogId);
    const win::RECT label = GetControlRect(kWaitPreviewLabelId);
    const int centre = (log.right + dialogRight) / 2;
    // With the log ending at 400 and the dialog at 600 the centre is 500 and the thumbnail starts
    // at 452.
    const int left = centre - kThumbnailSize / 2;
    const int top = label.bottom + 2;
    MoveControl(kWaitThumbnailId, win::RECT{left, top, left + kThumbnailSize, top + kThumbnailSize}, FALSE);
}

void CWaitStartDlg::DrawThumbnail(const win::DRAWITEMSTRUCT& dis) {
    const DDSurface* thumb = shell::PictureThumbnail.get();
    win::PixelBuffer* out = dis.hDC;
    if (!thumb || !out || !out->pixels || !thumb->DirectDrawSurface()) return;
    // Colour 7 of the palette behind the picture, then the picture centred in the square.
    win::PALETTEENTRY entries[256];
    GetStandardPaletteEntries(entries);
    // The picture's own colours replace the standard ones, which serve only for a picture without
    // a palette. This must precede the choice of the fill colour.
    if (const ddraw::Palette* own = thumb->DirectDrawPalette())
        std::copy(own->Entries().begin(), own->Entries().end(), entries);
    const win::PALETTEENTRY& seven = entries[7];
    // Packed as 0x00RRGGBB, the layout of the target pixels: red 255, green 128, blue 0 becomes
    // 0xFF8000.
    const uint32_t fill = uint32_t(seven.peRed) << 16 | uint32_t(seven.peGreen) << 8 | seven.peBlue;
    for (int y = 0; y < out->height; ++y)
        std::fill_n(out->pixels + size_t(y) * size_t(out->pitch), out->width, fill);
    // The picture is never scaled: one of 64 by 96 is placed at x 16, y 0, and of a larger one
    // only the upper left 96 by 96 pixels are drawn.
    const int w = std::min(thumb->Width(), kThumbnailSize), h = std::min(thumb->Height(), kThumbnailSize);
    const int x0 = (kThumbnailSize - w) / 2, y0 = (kThumbnailSize - h) / 2;
    // Only what lies inside the buffer.
    const int cw = std::min(w, out->width - x0), ch = std::min(h, out->height - y0);
    if (cw <= 0 || ch <= 0 || x0 < 0 || y0 < 0) return;
    // The pitch is counted in pixels and not in bytes here, since it is added to a pixel pointer.
    ddraw::ConvertToXRGB(*thumb->DirectDrawSurface(), win::RECT{0, 0, cw, ch}, entries,
                         out->pixels + size_t(y0) * size_t(out->pitch) + size_t(x0), size_t(out->pitch));
}

// Rebuilds both name lists and all boxes from the slot table. The n-th used slot gets row n and
// box n: for the tenth player n is 9, which is row 1 of the second list and the tenth box. Without
// an open session the lists end up empty and the boxes keep their state.
void CWaitStartDlg::UpdatePlayerList() {
    if (closing_) return;
    ResetContent(kWaitNames1Id);
    ResetContent(kWaitNames2Id);
    dplay::Session* dp = DirectPlayObject();
    if (!dp || !SessionOpen.load()) return;
    const bool cooperative = shell::gPuzzleState.netOptions.gameType == shell::kGameCooperative;
    int n = 0;
    for (const PlayerSlot& slot : PlayerSlotTable) {
        if (!slot.flags.load()) continue;
        const uint32_t dpid = slot.dpid.load();
        std::string name;
        dp->GetPlayerName(dpid, name);
        AddString(n < 8 ? kWaitNames1Id : kWaitNames2Id, name);
        const int box = kWaitFirstReadyId + n;
        CheckDlgButton(box, PublishedData(*dp, dpid).ready ? 1 : 0);
        // A cooperative game's boxes stay hidden and disabled.
        EnableControl(box, dpid == LocalPlayerId.load() && !cooperative);
        ++n;
    }
    // When a player leaves, those after him move up one place, so the boxes past the last player
    // must lose their old checks.
    for (int box = kWaitFirstReadyId + n; box <= kWaitLastReadyId; ++box) {
        EnableControl(box, false);
        CheckDlgButton(box, 0);
    }
}

int CWaitStartDlg::LocalListPosition() const {
    // The local player's place in the lists, counted as the lists are filled: by DPID, so that a
    // player who shares his name with another still finds his own line.
    int n = 0;
    const uint32_t me = LocalPlayerId.load();
    for (const PlayerSlot& slot : PlayerSlotTable) {
        if (!slot.flags.load()) continue;
        if (slot.dpid.load() == me) return n;
        ++n;
    }
    // Not in the table. No box number equals -1, so OnReadyClicked then ignores each click.
    return -1;
}

void CWaitStartDlg::OnReadyClicked(int k) {
    // k counts from 0 across both lists. A click on another player's box publishes nothing.
    if (k != LocalListPosition()) return;
    LocalPlayerData.ready = IsDlgButtonChecked(kWaitFirstReadyId + k) ? 1 : 0;
    PublishPlayerData();
}

// Lets the host remove the player whose name was double-clicked in the first list, after a
// question. The list holds names only, so the player's id has to be found again in the slot table.
void CWaitStartDlg::OnNameDoubleClicked() {
    if (!IsHostOrAlone()) return;
    const int sel = GetCurSel(kWaitNames1Id);
    if (sel <= 0) return; // nobody, or the host himself
    const std::string name = GetLBText(kWaitNames1Id, sel);
    char question[320];
    // A very long name is cut to the buffer, but only in the question; the search below compares
    // the full name.
    std::snprintf(question, sizeof question, "Kick %s from the game?", name.c_str());
    if (win::MessageBox(this, question, "Das Boot", win::MB_YESNO) != win::IDYES) return;
    // Messages are still handled while the question is open, so the dialog may have been closed
    // meanwhile. For the same reason the session is looked up only after the answer.
    if (!IsWindow()) return;
    // Of several players with one name, the selected one: the k-th of that name in the list.
    int k = 0;
    for (int i = 0; i <= sel; ++i)
        if (SameName(GetLBText(kWaitNames1Id, i), name)) ++k;
    dplay::Session* dp = DirectPlayObject();
    if (!dp || !SessionOpen.load()) return;
    for (const PlayerSlot& slot : PlayerSlotTable) {
        if (!slot.flags.load()) continue;
        const uint32_t dpid = slot.dpid.load();
        std::string other;
        if (dplay::Failed(dp->GetPlayerName(dpid, other)) || !SameName(other, name)) continue;
        if (--k == 0) {
            // Goes to this one player only, in the name of the server player.
            SendBareMessage(kServerPlayerId, dpid, KICKPLAYER);
            return;
        }
    }
}

void CWaitStartDlg::SendChatFromInput() {
    const std::string text = ChatInputText(GetDlgItemText(kWaitChatInputId), kChatInputChars);
    SendChatMessage(text);
    // The window may be gone once the sending returns, and then there is no input left to clear.
    if (!IsWindow()) return;
    SetDlgItemText(kWaitChatInputId, "");
}

void CWaitStartDlg::OnOK() {
    // The Enter key in the chat input sends the line and goes no further.
    if (GetFocusControl() == kWaitChatInputId) {
        SendChatFromInput();
        return;
    }
    // "Start Game" is the host's; a disabled button presses nothing.
    if (!IsControlEnabled(win::IDOK)) return;
    StartGame(false);
}

// Starts the game for the host once everybody is ready, or for a guest when posted tells that the
// order came from the session. A refused start returns before closing_ is set, so the dialog stays
// usable and the host can try again.
void CWaitStartDlg::StartGame(bool posted) {
    if (closing_) return;
    for (int i = 0; i < 16; ++i)
        readyFlags_[i] = IsDlgButtonChecked(kWaitFirstReadyId + i);
    const int players = CountSessionPlayers();
    const bool host = IsHostOrAlone() != FALSE;
    if (host) {
        if (shell::gPuzzleState.netOptions.gameType != shell::kGameCooperative)
            for (int i = 0; i < std::min(players, 16); ++i)
                if (!readyFlags_[i]) {
                    win::MessageBox(this, "You must wait for everybody to check their Ready box");
                    return;
                }
        // This looks at the published flags and not at the boxes, so it holds for cooperative
        // games as well, where no boxes are shown.
        if (dplay::Session* dp = DirectPlayObject())
            for (const PlayerSlot& slot : PlayerSlotTable)
                if (slot.flags.load() && PublishedData(*dp, slot.dpid.load()).ready == 0) {
                    win::MessageBox(this, "Please wait for everybody to finish downloading the image");
                    return;
                }
    } else if (!posted) {
        return; // a guest starts only when the host's BEGINGAME says so
    }
    // Set before anything is sent, so that a list update or a second start arriving from here on
    // has no effect.
    closing_ = true;
    if (host) {
        if (dplay::Session* dp = DirectPlayObject()) {
            dplay::SessionDesc desc;
            if (!dplay::Failed(dp->GetSessionDesc(desc))) {
                // Joining is shut before BEGINGAME goes out, so that nobody enters between the
                // start message and the game.
                desc.flags |= dplay::DPSESSION_JOINDISABLED;
                dp->SetSessionDesc(desc);
            }
        }
        // Id 0 addresses all players in DirectPlay.
        SendBareMessage(kServerPlayerId, 0, BEGINGAME);
        ServerPlayerData.phase = kPhasePlaying;
        PublishServerPlayerData();
    }
    // Taken back and published, so that this round's answer does not count as ready in a later
    // waiting dialog.
    LocalPlayerData.ready = 0;
    PublishPlayerData();
    EndDialog(win::IDOK);
}

void CWaitStartDlg::OnCancel() {
    ExitGame(false);
}

// Leaves the waiting room with IDCANCEL. Only the host's own click can be held back, while some
// player's published phase is still downloading; a guest's click closes the dialog without that
// check.
void CWaitStartDlg::ExitGame(bool posted) {
    // The player's own Exit waits for the downloads; the host removing us, a failed download or a
    // lost session close the dialog at once.
    if (!posted && IsHostOrAlone())
        if (dplay::Session* dp = DirectPlayObject())
            for (const PlayerSlot& slot : PlayerSlotTable)
                if (slot.flags.load() && PublishedData(*dp, slot.dpid.load()).phase == kPhaseDownloading) {
                    win::MessageBox(this, "Please wait for everybody to finish downloading the image");
                    return;
                }
    closing_ = true;
    EndDialog(win::IDCANCEL);
}

win::LRESULT CWaitStartDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_COMMAND: {
        const int id = win::LOWORD(wParam);
        const win::UINT code = win::HIWORD(wParam);
        // Marked commands are taken first. A posted IDOK thus goes straight to StartGame and not
        // through OnOK, which would send the chat line whenever the focus is in the input. Other
        // marked ids fall through to the ordinary handling below.
        if (lParam == kPostedCommand) {
            switch (id) {
            case win::IDOK:
                StartGame(true);
                return 0;
            case win::IDCANCEL:
                ExitGame(true);
                return 0;
            case kWaitUpdatePlayerListId:
                UpdatePlayerList();
                return 0;
            case kEnableStartCommand:
                EnableControl(win::IDOK, true);
                return 0;
            default:
                break;
            }
        }
        if (id >= kWaitFirstReadyId && id <= kWaitLastReadyId && code == win::BN_CLICKED) {
            OnReadyClicked(id - kWaitFirstReadyId);
            return 0;
        }
        if (id == kWaitNames1Id && code == win::LBN_DBLCLK) {
            OnNameDoubleClicked();
            return 0;
        }
        if (id == kWaitUpdatePlayerListId && code == win::BN_CLICKED) {
            UpdatePlayerList();
            return 0;
        }
        break;
    }
    case win::WM_DRAWITEM:
        // For WM_DRAWITEM wParam is the control's id, and lParam points to a structure that is
        // valid only during this message. TRUE reports that the drawing is done.
        if (wParam == win::WPARAM(kWaitThumbnailId) && lParam) {
            DrawThumbnail(*reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case win::WM_DESTROY:
        // From here on other threads no longer get this window from the registry; the base class
        // still handles the message.
        RegisterSessionWindow(SessionWindowKind::WaitStart, nullptr);
        break;
    default:
        break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

} // namespace net
