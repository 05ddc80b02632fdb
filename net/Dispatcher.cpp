/*
 * Takes received messages from the incoming queue and carries out what they ask.
 * DispatchIncomingMessages claims entries and hands a copy of each to DispatchMessage, which
 * clears the sequence bits, checks layout and sender, and only then branches: piece operations go
 * to DispatchPieceMessage, the rest to the switch in HandleSessionMessage. Requests are answered
 * out of gPuzzleState, and the matching announcements write the same fields back. ApplySyncData
 * holds PieceMutex while it brings lists, groups and holders into line with the records.
 */
#include "net/Dispatcher.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "net/ApplyOperations.h"
#include "net/DeliveryFunctions.h"
#include "net/DispatchEnvironment.h"
#include "net/DispatchPieces.h"
#include "net/SenderChecks.h"
#include "net/players/PieceHolders.h"
#include "net/players/PlayerSlots.h"
#include "platform/win/named_lock.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace net {
namespace {

using Guard = std::lock_guard<win::NamedMutex>;

// Answers in the role the message was addressed to, by swapping its two ids. An empty encoding
// sends nothing. An unguaranteed answer may be lost; a RequestAndWait with retry then asks again.
void Reply(const QueuedMessage& q, const Bytes& m, bool guaranteed) {
    if (m.empty()) return;
    DispatchDelivery().SendNetMessage(q.to, q.from, guaranteed ? dplay::DPSEND_GUARANTEED : 0, m.data(),
                                      uint32_t(m.size()));
}

NetOptions ToWire(const shell::PuzzleNetOptions& o) {
    NetOptions n;
    // strnlen stops at the end of the array, so a name that fills it without a terminator is not
    // read past its end.
    n.sessionName.assign(o.sessionName, strnlen(o.sessionName, sizeof o.sessionName));
    if (n.sessionName.size() > 127) n.sessionName.resize(127);
    n.maxPlayers = o.maxPlayers;
    n.gameType = o.gameType;
    n.sortingBoxes = o.sortingBoxes;
    for (size_t i = 0; i < n.permissions.size(); ++i)
        n.permissions[i] = o.permissions[i];
    n.seed = o.seed;
    return n;
}

// The reverse of ToWire. The array is zeroed first and its last byte is never written, so the
// stored name stays terminated however long the received one is.
void FromWire(const NetOptions& n, shell::PuzzleNetOptions& o) {
    std::memset(o.sessionName, 0, sizeof o.sessionName);
    std::memcpy(o.sessionName, n.sessionName.data(),
                std::min(n.sessionName.size(), sizeof o.sessionName - 1));
    o.maxPlayers = n.maxPlayers;
    o.gameType = n.gameType;
    o.sortingBoxes = n.sortingBoxes;
    for (size_t i = 0; i < n.permissions.size(); ++i)
        o.permissions[i] = n.permissions[i];
    o.seed = n.seed;
}

std::string PicturePath() {
    const char* p = shell::gPuzzleState.picturePath;
    return std::string(p, strnlen(p, sizeof shell::gPuzzleState.picturePath));
}

bool HandleSessionMessage(uint16_t type, const QueuedMessage& q, ByteView data, const DecodeLimits& limits) {
    const bool toServer = q.to == kServerPlayerId;
    shell::PuzzleState& ps = shell::gPuzzleState;
    switch (type) {
    case REQUEST_IMAGENAME: {
        ImageNameMessage m;
        m.name = PicturePath();
        // Cut before the file size is asked for, so name and size in the answer belong to the same
        // string.
        if (m.name.size() > 127) m.name.resize(127);
        m.fileSize = DispatchEnv().PictureFileSize(m.name);
        Reply(q, EncodeImageName(m), false);
        return true;
    }
    case REQUEST_NETOPTIONS:
        Reply(q, EncodeNetOptions(ToWire(ps.netOptions)), false);
        return true;
    case REQUEST_GAMEDATA: {
        GameDataMessage m;
        // The numbering is shifted by one: reserved1 carries reserved0, and reserved2 carries
        // reserved1. The GAMEDATA case must undo the same shift.
        m.reserved1 = ps.reserved0;
        m.reserved2 = ps.reserved1;
        m.pictureKind = ps.pictureType;
        m.snapTolerance = uint32_t(ps.snapTolerance);
        m.gameState = ps.gameState;
        m.rotatedPieces = ps.rotatedPieces;
        m.columns = ps.columns;
        m.rows = ps.rows;
        m.pictureWidth = uint32_t(ps.pictureWidth);
        m.pictureHeight = uint32_t(ps.pictureHeight);
        Reply(q, EncodeGameData(m), false);
        return true;
    }
    case IMAGENAME: {
        ImageNameMessage m;
        if (!DecodeImageName(data, m)) return false;
        std::memset(ps.picturePath, 0, sizeof ps.picturePath);
        std::memcpy(ps.picturePath, m.name.data(), std::min(m.name.size(), sizeof ps.picturePath - 1));
        DispatchEnv().OnImageName(m.name, m.fileSize);
        return true;
    }
    case NETOPTIONS: {
        NetOptions m;
        if (!DecodeNetOptions(data, m)) return false;
        FromWire(m, ps.netOptions);
        return true;
    }
    case GAMEDATA: {
        GameDataMessage m;
        if (!DecodeGameData(data, m)) return false;
        ps.reserved0 = m.reserved1;
        ps.reserved1 = m.reserved2;
        ps.pictureType = m.pictureKind;
        ps.snapTolerance = int32_t(m.snapTolerance);
        ps.gameState = m.gameState;
        ps.rotatedPieces = m.rotatedPieces;
        ps.columns = m.columns;
        ps.rows = m.rows;
        ps.pictureWidth = int32_t(m.pictureWidth);
        ps.pictureHeight = int32_t(m.pictureHeight);
        return true;
    }
    case CHATMESSAGE: {
        // Chat takes effect only in the player role; a copy addressed to the server player is
        // refused here.
        if (toServer) return false;
        ChatMessage m;
        if (!DecodeChat(data, m)) return false;
        std::string name;
        if (dplay::Session* s = CurrentDispatchBinding().session) {
            s->GetPlayerName(q.from, name);
        } else {
            // The game's own object; it is released under DPMutex.
            win::NamedLockGuard dp(win::DPMutex());
            if (dplay::Session* own = net::DirectPlayObject()) own->GetPlayerName(q.from, name);
        }
        DispatchEnv().AppendChatLine(name, m.text);
        return true;
    }
    case BEGINGAME:
        // Refused while no picture is present, so OnBeginGame runs only with one.
        if (!DispatchEnv().PicturePresent()) return false;
        DispatchEnv().OnBeginGame();
        return true;
    case IMAGEBLOCK: {
        ImageBlockMessage m;
        if (!DecodeImageBlock(data, m)) return false;
        DispatchEnv().OnImageBlock(m.index, m.data.data(), m.length);
        return true;
    }
    case REQUESTIMAGEBLOCK: {
        ImageBlockRequest m;
        if (!DecodeImageBlockRequest(data, m)) return false;
        DispatchEnv().ServeImageRequest(q.from, m.index);
        return true;
    }
    case FINISHEDRECEIVINGIMAGE:
        // The acknowledgement is sent before the hook runs, so it does not wait for the hook's
        // work.
        Reply(q, EncodeBareMessage({FINISHEDRECEIVINGIMAGE_ACK}), true);
        DispatchEnv().OnFinishedReceivingImage(q.from);
        return true;
    case FINISHEDSENDINGIMAGE:
        Reply(q, EncodeBareMessage({FINISHEDSENDINGIMAGE_ACK}), true);
        DispatchEnv().OnFinishedSendingImage(q.from);
        return true;
    case REQUESTSYNC:
        if (!toServer) return false;
        DispatchEnv().StartSyncSender(q.from);
        return true;
    case SYNCDATA: {
        SyncDataMessage m;
        if (!DecodeSyncData(data, limits, m)) return false;
        ApplySyncData(m);
        DispatchEnv().OnSyncRecordsApplied(m.count);
        return true;
    }
    case FINISHEDSYNC:
        // Also awaited; handled here so that one arriving before the wait begins still counts.
        if (toServer) return false;
        DispatchEnv().OnFinishedSync();
        return true;
    case NEWHOST:
        DispatchEnv().RefreshPlayerLists();
        return true;
    case KICKPLAYER:
        DispatchEnv().OnKicked();
        return true;
    default:
        // 13 and 14 are only awaited; 32 was dealt with on receipt.
        return false;
    }
}

// Finds the list with a non-empty group of this id, or null. Groups with a count of 0 are passed
// over, so a merge is never aimed at one. It walks the live lists, so the caller holds PieceMutex.
PieceList* ListHoldingGroupId(uint32_t id) {
    for (PieceList* l : {TableList, SolvedList, NetworkPieceList})
        for (PieceGroup* g = l ? l->head : nullptr; g; g = g->next)
            if (g->id == id && g->count > 0) return l;
    return nullptr;
}

} // namespace

// Rests on the numeric order of the message types: a type numbered inside either range counts as a
// piece operation and goes to DispatchPieceMessage.
bool IsPieceOperationType(uint32_t type) {
    return (type >= MOVEPIECE && type <= SOLVESELECTED) || (type >= INTOSORTINGBOX && type <= ROTATEINBOX) ||
           type == SOLVEINBOX;
}

// Brings each recorded piece into line in a fixed order: holder, group, list, rotation, position.
// Without an operations table, merging and moving are skipped, but holders, lists and rotations
// are still set.
void ApplySyncData(const SyncDataMessage& m) {
    PieceOperations* ops = DispatchOps();
    Guard lock(win::PieceMutex());
    const uint32_t pieces = PieceArray ? uint32_t(PieceArray->count) : 0;
    for (uint32_t i = 0; i < m.count && i < kSyncDataRecords; ++i) {
        const PieceStateRecord& r = m.records[i];
        // With 1000 pieces, index 999 is the last one applied and 1000 is skipped. Without a
        // PieceArray the count is 0, so every record is skipped.
        if (r.piece >= pieces) continue;
        const int32_t p = int32_t(r.piece);
        int h = kNoSlot;
        if (r.holder != kNoPlayer) {
            const int s = SlotOfPlayer(r.holder);
            // A holder who has no slot here leaves the piece unheld.
            h = s < 0 ? kNoSlot : s;
        }
        PieceList* current = nullptr;
        PieceGroup* group = nullptr;
        for (PieceList* l : {TableList, SolvedList, NetworkPieceList})
            if ((group = FindGroup(l, p))) {
                current = l;
                break;
            }
        // A piece found in none of the three lists is left as it is.
        if (!current) continue;
        SetPieceOwner(r.piece, h);
        const uint32_t g = r.GroupId();
        if (group->id != g && ops) {
            // Read before the move and the merge, after which the group pointer is not used again.
            const int32_t oldId = int32_t(group->id);
            if (PieceList* holder = ListHoldingGroupId(g)) {
                // MergeGroups works within one list, so the piece first joins the list that holds
                // the target group. Say it is in group 7 on TableList and the record names group
                // 3, held by SolvedList: the piece moves to SolvedList, then 7 is merged into 3.
                // If no list holds group 3, the piece keeps its group.
                if (holder != current) {
                    MovePieceToList(holder, current, p);
                    current = holder;
                }
                ops->MergeGroups(current, int32_t(g), oldId);
            }
        }
        // Any kind other than table or solved means NetworkPieceList. The comparison below uses
        // current as the merge step left it.
        PieceList* target = r.ListKind() == kKindTable    ? TableList
                            : r.ListKind() == kKindSolved ? SolvedList
                                                          : NetworkPieceList;
        if (target != current) MovePieceToList(target, current, p);
        SetPieceRotation(p, int32_t(r.Rotation()));
        win::POINT at{r.x, r.y};
        shell::PictureToPlayArea(at);
        if (ops) ops->MovePieceAlone(p, at);
        // Set again after the list, group and position calls, so that the record's holder is what
        // stands whatever they did to it.
        SetPieceOwner(r.piece, h);
    }
}

// Works on its own copy of the bytes, so the queued message keeps its data as received. The size
// test must come first, since bytes 2 and 3 are written next: a first word of 0x00050012 is stored
// as 12 00 05 00 and becomes 12 00 00 00, leaving type 0x12.
bool DispatchMessage(const QueuedMessage& message) {
    Bytes data = message.data;
    if (data.size() < 4) return false;
    data[2] = data[3] = 0; // the delivery's sequence bits
    const uint16_t type = PeekMessageType(data);
    DecodeLimits limits{};
    {
        // The GUI thread may free the pieces between the test and the read.
        Guard lock(win::PieceMutex());
        // Without a puzzle the limit is 0. The count is a snapshot, as the lock is released before
        // validation.
        limits.pieceCount = PieceArray ? uint32_t(PieceArray->count) : 0;
    }
    if (!ValidateNetMessage(data, limits)) return false;
    // The host's player is asked for only where it counts: the picture transfer's messages that
    // do not come from the server player.
    const bool fromHostPlayer =
        (type == IMAGEBLOCK || type == FINISHEDSENDINGIMAGE) && message.from != kServerPlayerId;
    const uint32_t hostPlayer = fromHostPlayer ? DispatchEnv().HostPlayerId() : 0;
    if (!IsAcceptableSender(type, message.from, message.to, hostPlayer)) return false;
    if (IsPieceOperationType(type)) return DispatchPieceMessage(type, message, data);
    return HandleSessionMessage(type, message, data, limits);
}

// Goes through a snapshot of the used entries. ClaimIncoming turns down an entry that was freed or
// is being handled by another thread, so two callers do not handle the same one.
void DispatchIncomingMessages(uint32_t serverOnly) {
    NetDelivery& d = DispatchDelivery();
    for (int i : d.IncomingInArrivalOrder()) {
        QueuedMessage copy;
        if (!d.ClaimIncoming(i, serverOnly != 0, copy)) continue;
        DispatchMessage(copy);
        // Freed whatever DispatchMessage answered, so a refused message is not tried again.
        d.FinishIncoming(i);
    }
}

} // namespace net
