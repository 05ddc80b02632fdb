// What the dispatcher and the piece requests need from the windows, dialogs, sounds and the
// other network parts, behind one small interface: repainting, the completion check, sounds,
// chat, the start of the game, the picture transfer and synchronisation senders. The shell
// installs its binding; tests install fakes. Also the binding of the process's delivery, session
// and piece operations that dispatch uses (tests of several machines in one process swap it).
#pragma once
#include <cstdint>
#include <string>

#include "audio/SoundId.h"
#include "net/NetDelivery.h"
#include "net/PieceOperations.h"
#include "platform/dplay/dplay.h"
#include "platform/win/types.h"

class DispatchEnvironment {
  public:
    virtual ~DispatchEnvironment() = default;
    // Invalidates a rectangle of the view's client area.
    virtual void InvalidateView(const win::RECT& clientRect, bool erase) {}
    // Invalidates the whole view (a SOLVEINBOX lays hidden pieces at home).
    virtual void InvalidateWholeView(bool erase) {}
    // Invalidates the Overview window when it exists.
    virtual void InvalidateOverview(bool erase) {}
    // Invalidates the window that shows the list (the view or a sorting box), when open.
    virtual void InvalidateListWindow(PieceList* list, bool erase) {}
    // Invalidates every open sorting box and refreshes their captions.
    virtual void RefreshSortingBoxes() {}
    // A play-area rectangle in the view's client coordinates, and the view's ZoomShift.
    virtual win::RECT PlayAreaRectToClient(const win::RECT& r) const { return r; }
    virtual uint32_t ViewZoomShift() const { return 0; }
    // A play-area rectangle of a sorting box's list in that box's client coordinates.
    virtual win::RECT BoxRectToClient(PieceList* list, const win::RECT& r) const { return r; }
    // Posts ID_CHECK_COMPLETION to the view.
    virtual void PostCheckCompletion() {}
    virtual void PlaySound(SoundId id) {}
    // The "Other Player's Pickup/Drop Sounds" switch.
    virtual bool OtherPlayersSoundsOn() const { return true; }
    // SetPuzzleModified(TRUE): no effect in a session.
    virtual void SetPuzzleModified() {}
    // The tick count at the start of the game.
    virtual uint32_t GameStartTick() const { return 0; }

    // Session messages handled by other parts of the game.
    virtual void AppendChatLine(const std::string& name, const std::string& text) {}
    virtual bool PicturePresent() const { return false; }
    virtual void OnBeginGame() {}
    virtual void RefreshPlayerLists() {}
    virtual void OnKicked() {}
    // Picture transfer: the host's picture name arrived; a block arrived; a whole picture or one
    // block was asked for; the receiver finished.
    virtual void OnImageName(const std::string& name, uint32_t fileSize) {}
    virtual void OnImageBlock(uint32_t index, const uint8_t* data, uint32_t length) {}
    virtual void ServeImageRequest(uint32_t requester, int32_t index) {}
    virtual void OnFinishedReceivingImage(uint32_t requester) {}
    // The host's sender has sent every block (FINISHEDSENDINGIMAGE, after its acknowledgement).
    virtual void OnFinishedSendingImage(uint32_t sender) {}
    // Synchronisation: start a sender for the requester; records of a SYNCDATA were applied.
    virtual void StartSyncSender(uint32_t requester) {}
    virtual void OnSyncRecordsApplied(uint32_t count) {}
    // The host has sent every piece's record (FINISHEDSYNC).
    virtual void OnFinishedSync() {}
    // The host's own player, which also sends the blocks of a whole-picture transfer (0: unknown).
    virtual uint32_t HostPlayerId() const { return 0; }
    // The size of the picture file the host offers (0 when it cannot be opened).
    virtual uint32_t PictureFileSize(const std::string& path) const { return 0; }
};

// What dispatch works through. Every pointer may be null: no environment means the silent
// default one, no delivery means the process's own, no operations means nothing is changed.
struct DispatchBinding {
    net::NetDelivery* delivery = nullptr;
    dplay::Session* session = nullptr; // for IsHostOrAlone
    DispatchEnvironment* environment = nullptr;
    PieceOperations* operations = nullptr;
};

// Replaces the binding; returns the previous one.
DispatchBinding SetDispatchBinding(const DispatchBinding& binding);
const DispatchBinding& CurrentDispatchBinding();

net::NetDelivery& DispatchDelivery();
DispatchEnvironment& DispatchEnv();
// Null until the model's operations are installed.
PieceOperations* DispatchOps();
