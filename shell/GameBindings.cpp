/*
 * Connects the piece operations, the dispatcher and the network code to the shell's windows,
 * document, picture and sounds. Two environment objects answer the model and the dispatcher, and
 * both reach the floating windows through one shared set of hooks. Calls to DirectPlay look up the
 * current object under DPMutex each time instead of keeping a pointer. Other threads reach the GUI
 * through commands to the view and a queue of message texts, and they can end network waits
 * through two flags and a condition variable. Installing saves the earlier dispatch and operations
 * bindings, and removing puts them back.
 */
#include "shell/GameBindings.h"

#include "audio/sound_effects.h"
#include "model/ModelBinding.h"
#include "model/OperationsBinding.h"
#include "model/PieceModel.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include "net/DeliveryFunctions.h"
#include "net/DispatchEnvironment.h"
#include "net/PieceStateTable.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/ChatAndPlayers.h"
#include "net/session/NetSession.h"
#include "net/session/PictureTransfer.h"
#include "net/session/ReceiveThreads.h"
#include "net/session/SessionWindows.h"
#include "net/session/SyncPieces.h"
#include "net/session/TraceLog.h"
#include "pictures/DDSurface.h"
#include "pictures/MoviePicture.h"
#include "pictures/PixelFormat.h"
#include "platform/win/named_lock.h"
#include "platform/win/native_ui.h"
#include "platform/win/window.h"
#include "shell/CQuilfenDoc.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace shell {
namespace {

// Commands posted to the view.
constexpr win::UINT kIdIncomingMessages = 32844;
constexpr win::UINT kIdCheckCompletion = 1126;

// Zoom is a shift count, not a factor: 0 to 3 stand for 1 to 8 times. Larger stored values are
// held at 3, which keeps the shifts in PlayAreaToViewClient in range.
uint32_t ViewZoom() {
    return gPuzzleState.viewZoom > 3 ? 3 : gPuzzleState.viewZoom;
}

// At zoom 1 the rectangle (10, 20, 30, 50) becomes (20, 40, 60, 100). The size is scaled
// separately and added to the scaled corner, so width and height grow by exactly the zoom factor.
win::RECT PlayAreaToViewClient(const win::RECT& r) {
    const uint32_t z = ViewZoom();
    const int32_t w = r.Width(), h = r.Height();
    win::RECT c;
    c.left = r.left << z;
    c.top = r.top << z;
    c.right = c.left + (w << z);
    c.bottom = c.top + (h << z);
    return c;
}

// Used by both environments below. Members may be unset, so each one is tested before it is
// called.
OperationsWindowHooks g_windowHooks;

class ShellOperationsEnvironment : public GameOperationsEnvironment {
  public:
    bool WindowOpen(FloatingWindow window) const override { return Find(window) != nullptr; }
    win::RECT WindowRect(FloatingWindow window) const override {
        // A closed window, or a missing hook, gives an all-zero rectangle.
        return Find(window) && g_windowHooks.place ? g_windowHooks.place(window) : win::RECT{};
    }
    void InvalidateWindow(FloatingWindow window) override {
        if (win::Window* w = Find(window)) w->Invalidate(FALSE);
    }
    void CloseWindow(FloatingWindow window) override {
        if (Find(window) && g_windowHooks.close) g_windowHooks.close(window);
    }
    void EnableTools() override {
        if (g_windowHooks.enableTools) g_windowHooks.enableTools();
    }
    void RepaintToolPalette() override {
        if (g_windowHooks.repaintToolPalette) g_windowHooks.repaintToolPalette();
    }
    void UpdateBoxCaptions() override {
        if (g_windowHooks.updateBoxCaptions) g_windowHooks.updateBoxCaptions();
    }
    void UpdateBoxScrollBars(int box) override {
        if (g_windowHooks.updateBoxScrollBars) g_windowHooks.updateBoxScrollBars(box);
    }
    void InvalidateView() override {
        if (win::Window* view = ViewWindow()) view->Invalidate(FALSE);
    }
    void SendViewCommand(uint32_t command) override {
        // Sent, not posted, so the view has handled the command by the time this returns.
        if (win::Window* view = ViewWindow()) view->SendMessage(win::WM_COMMAND, command);
    }
    bool ProgressDialogOpen() const override { return CutProgressDialog != nullptr; }
    void StepProgress() override {
        if (CutProgressDialog) CutProgressDialog->StepIt();
    }
    // True means the picture is locked and the caller must finish with EndPictureAccess; false
    // means nothing was left locked. The pixel pointer in out.view is good only until that unlock.
    bool BeginPictureAccess(PictureAccess& out) override {
        if (!PuzzlePicture) return false;
        uint8_t* bits = PuzzlePicture->Lock();
        if (!bits) return false;
        out.view = PixelView{bits, PuzzlePicture->Width(), PuzzlePicture->Height(), PuzzlePicture->Pitch(),
                             PuzzlePicture->BytesPerPixel()};
        out.is555 = PuzzlePicture->Is555() != 0;
        out.palette = nullptr;
        // Only an 8-bit picture has a palette to hand out, and it stays null if the entries can't
        // be read. The pointer leads into this object's own array, which the next access to an
        // 8-bit picture overwrites.
        if (PuzzlePicture->Depth() == 8 && PuzzlePicture->GetPaletteEntries(palette_)) out.palette = palette_;
        return true;
    }
    void EndPictureAccess() override {
        if (PuzzlePicture) PuzzlePicture->Unlock();
    }
    uint32_t GameStartTick() const override { return shell::GameStartTick; }
    // The leading :: is needed: without it the method would call itself without end.
    void RewindMovie() override { ::RewindMovie(); }
    bool ViewHasDocument() const override { return Document != nullptr; }
    void SetDocumentModified(bool modified) override {
        if (Document) Document->SetModifiedFlag(modified);
    }

  private:
    // A window counts as open only if the hook returns an object whose window still exists. An
    // object that has outlived its window is treated as closed.
    static win::Window* Find(FloatingWindow window) {
        win::Window* w = g_windowHooks.window ? g_windowHooks.window(window) : nullptr;
        return w && w->IsWindow() ? w : nullptr;
    }
    win::PALETTEENTRY palette_[256] = {};
};

class ShellDispatchEnvironment : public DispatchEnvironment {
    static void InvalidateWindow(FloatingWindow window, bool erase) {
        win::Window* w = g_windowHooks.window ? g_windowHooks.window(window) : nullptr;
        if (w && w->IsWindow()) w->Invalidate(erase);
    }

  public:
    void InvalidateView(const win::RECT& clientRect, bool erase) override {
        if (win::Window* view = ViewWindow()) view->InvalidateRect(&clientRect, erase);
    }
    void InvalidateWholeView(bool erase) override {
        if (win::Window* view = ViewWindow()) view->Invalidate(erase);
    }
    // Pieces on the table and solved pieces are both drawn in the view, so either list repaints
    // all of it. A sorting box's list repaints that box's window. The null test in the loop keeps
    // a null list from matching a box that has no list.
    void InvalidateListWindow(PieceList* list, bool erase) override {
        if (list == TableList || list == SolvedList) InvalidateWholeView(erase);
        for (int box = 0; box < 4; ++box)
            if (list && list == SortingBoxList[box]) InvalidateWindow(SortingBoxWindow(box), erase);
    }
    // The map follows every change of the table, the other players' too.
    void InvalidateOverview(bool erase) override { InvalidateWindow(FloatingWindow::Overview, erase); }
    // All four boxes are repainted without erasing, whichever of them changed; those that are
    // closed are skipped by InvalidateWindow.
    void RefreshSortingBoxes() override {
        for (int box = 0; box < 4; ++box)
            InvalidateWindow(SortingBoxWindow(box), false);
        if (g_windowHooks.updateBoxCaptions) g_windowHooks.updateBoxCaptions();
    }
    win::RECT PlayAreaRectToClient(const win::RECT& r) const override { return PlayAreaToViewClient(r); }
    uint32_t ViewZoomShift() const override { return ViewZoom(); }
    // Posted so that the check runs later from the message queue and not in the middle of the
    // dispatch that asked for it.
    void PostCheckCompletion() override {
        if (win::Window* view = ViewWindow()) view->PostMessage(win::WM_COMMAND, kIdCheckCompletion);
    }
    void PlaySound(SoundId id) override { PlaySoundEffect(id, 1); }
    bool OtherPlayersSoundsOn() const override { return true; }
    void SetPuzzleModified() override {
        // While a network session is open, changes to the pieces leave the document's modified
        // flag alone. SetDocumentModified in the operations environment has no such condition.
        if (Document && !net::TheNetDelivery().SessionOpen()) Document->SetModifiedFlag(true);
    }
    uint32_t GameStartTick() const override { return shell::GameStartTick; }

    // Session messages.
    void AppendChatLine(const std::string& name, const std::string& text) override {
        net::AppendChatLine(name, text);
    }
    bool PicturePresent() const override { return net::PicturePresent.load() != 0; }
    void OnBeginGame() override { net::OnBeginGame(); }
    void RefreshPlayerLists() override { net::RefreshPlayerLists(); }
    void OnKicked() override {
        // The kicked mark is set before the cancel is posted, so it is already in place when the
        // window handles the command.
        net::WithSessionWindow(net::SessionWindowKind::WaitStart, [](net::SessionWindow& w) {
            w.SetKicked();
            w.PostCommand(win::IDCANCEL);
        });
    }
    // The picture transfer and the synchronisation of late joiners.
    void OnImageName(const std::string&, uint32_t fileSize) override { net::OnImageName(fileSize); }
    void OnImageBlock(uint32_t index, const uint8_t* data, uint32_t length) override {
        net::OnImageBlock(index, data, length);
    }
    void ServeImageRequest(uint32_t requester, int32_t index) override {
        net::ServeImageRequest(requester, index);
    }
    void OnFinishedReceivingImage(uint32_t requester) override { net::OnFinishedReceivingImage(requester); }
    void OnFinishedSendingImage(uint32_t) override { net::OnFinishedSendingImage(); }
    void StartSyncSender(uint32_t requester) override { net::StartSyncSender(requester); }
    void OnSyncRecordsApplied(uint32_t count) override { net::OnSyncRecordsApplied(count); }
    void OnFinishedSync() override { net::OnFinishedSync(); }
    // The host's own player: this machine's on the host; on a guest the player whose machine
    // hosts the session (after a change of host slot 0 is free or somebody else's). Slot 0 in
    // use stands in when no player says so.
    uint32_t HostPlayerId() const override {
        // 0 means that no host is known.
        if (!net::SessionOpen.load()) return 0;
        // On the host the answer is the local player's id, with no need to take the lock or ask
        // DirectPlay.
        if (net::IsHostOrAlone()) return net::LocalPlayerId.load();
        win::NamedLockGuard dp(win::DPMutex()); // the object is released under it
        if (dplay::DirectPlay* d = net::TheDirectPlay())
            for (const net::PlayerSlot& slot : net::PlayerSlotTable) {
                const uint32_t id = slot.dpid.load();
                dplay::PlayerCaps caps;
                // The order of the tests matters: free slots are passed over without a call, and
                // caps is read only after GetPlayerCaps has succeeded.
                if (slot.flags.load() != 0 && !dplay::Failed(d->GetPlayerCaps(id, 0, caps)) &&
                    (caps.flags & dplay::DPCAPS_ISHOST))
                    return id;
            }
        const net::PlayerSlot& first = net::PlayerSlotTable[0];
        return first.flags.load() != 0 ? first.dpid.load() : 0;
    }
    uint32_t PictureFileSize(const std::string& path) const override {
        // The error_code form reports a missing or unreadable file without throwing. Such a file
        // gives 0, and so does one whose size does not fit in 32 bits, since a plain cast would
        // cut the size down to a wrong value.
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (ec || size > 0xFFFFFFFFull) return 0;
        return uint32_t(size);
    }
};

// The DirectPlay object as the session that dispatch asks (host or not, players' names): always
// the current one, reached under DPMutex so that it cannot go while it is asked.
class CurrentSession : public dplay::Session {
  public:
    dplay::HRESULT GetCaps(uint32_t flags, dplay::Caps& caps) override {
        return Call([&](dplay::DirectPlay& dp) { return dp.GetCaps(flags, caps); });
    }
    dplay::HRESULT CreatePlayer(const std::string& shortName, dplay::ArrivalNotify notify, const void* data,
                                uint32_t size, uint32_t flags, dplay::DPID& id) override {
        return Call(
            [&](dplay::DirectPlay& dp) { return dp.CreatePlayer(shortName, notify, data, size, flags, id); });
    }
    dplay::HRESULT DestroyPlayer(dplay::DPID id) override {
        return Call([&](dplay::DirectPlay& dp) { return dp.DestroyPlayer(id); });
    }
    dplay::HRESULT EnumPlayers(std::vector<dplay::DPID>& players) override {
        return Call([&](dplay::DirectPlay& dp) { return dp.EnumPlayers(players); });
    }
    dplay::HRESULT GetPlayerName(dplay::DPID id, std::string& shortName) override {
        return Call([&](dplay::DirectPlay& dp) { return dp.GetPlayerName(id, shortName); });
    }
    dplay::HRESULT GetPlayerData(dplay::DPID id, std::vector<uint8_t>& data) override {
        return Call([&](dplay::DirectPlay& dp) { return dp.GetPlayerData(id, data); });
    }
    dplay::HRESULT SetPlayerData(dplay::DPID id, const void* data, uint32_t size, uint32_t flags) override {
        return Call([&](dplay::DirectPlay& dp) { return dp.SetPlayerData(id, data, size, flags); });
    }
    dplay::HRESULT GetSessionDesc(dplay::SessionDesc& desc) override {
        return Call([&](dplay::DirectPlay& dp) { return dp.GetSessionDesc(desc); });
    }
    dplay::HRESULT SetSessionDesc(const dplay::SessionDesc& desc) override {
        return Call([&](dplay::DirectPlay& dp) { return dp.SetSessionDesc(desc); });
    }
    dplay::HRESULT Send(dplay::DPID from, dplay::DPID to, uint32_t flags, const void* data,
                        uint32_t size) override {
        return Call([&](dplay::DirectPlay& dp) { return dp.Send(from, to, flags, data, size); });
    }
    dplay::HRESULT Receive(dplay::DPID& from, dplay::DPID& to, uint32_t flags, void* buffer,
                           uint32_t& size) override {
        return Call([&](dplay::DirectPlay& dp) { return dp.Receive(from, to, flags, buffer, size); });
    }
    dplay::HRESULT Close() override {
        return Call([&](dplay::DirectPlay& dp) { return dp.Close(); });
    }

  private:
    // Every method of this class goes through here. The pointer is fetched after the lock is taken
    // and the lock is held until the forwarded call returns, so a long call delays other threads
    // that want DPMutex. With no object the caller gets DPERR_NOSESSION, as a normal failure code.
    template <typename F> dplay::HRESULT Call(F&& f) {
        std::lock_guard lock(win::DPMutex());
        dplay::DirectPlay* dp = net::TheDirectPlay();
        return dp ? f(*dp) : dplay::DPERR_NOSESSION;
    }
};

// Publishes player data through the current DirectPlay object.
class CurrentObjectPublisher : public net::PlayerDataPublisher {
  public:
    // False covers both cases, no DirectPlay object and a failed call. DPSET_GUARANTEED asks for
    // the data to be delivered reliably to the other machines.
    bool SetPlayerData(uint32_t dpid, std::span<const uint8_t, net::kPlayerDataSize> data) override {
        std::lock_guard lock(win::DPMutex());
        dplay::DirectPlay* dp = net::TheDirectPlay();
        return dp && !dplay::Failed(dp->SetPlayerData(dpid, data.data(), uint32_t(data.size()),
                                                      dplay::DPSET_GUARANTEED));
    }
};

// Message boxes that other threads ask for: queued and shown on the GUI thread, owned by the view.
class ThreadMessageWindow : public win::Window {
  public:
    static constexpr win::UINT kShowQueued = win::WM_USER + 41;
    void Queue(const std::string& text) {
        {
            std::lock_guard lock(mutex_);
            texts_.push_back(text);
        }
        // Posted after the text is in the queue and the lock is released, so the handler finds the
        // text and does not have to wait for this thread.
        PostMessage(kShowQueued, 0, 0);
    }
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message != kShowQueued) return Window::WindowProc(message, wParam, lParam);
        // One message empties the whole queue. If two texts are queued before the first message is
        // handled, that message shows both, and the second message finds the queue empty and ends
        // at once.
        for (;;) {
            std::string text;
            {
                std::lock_guard lock(mutex_);
                if (texts_.empty()) break;
                text = std::move(texts_.front());
                texts_.pop_front();
            }
            // The lock is already released here. A message box stays up until it is answered, and
            // holding mutex_ that long would block every thread calling Queue. The box also runs
            // its own message loop, so a text queued meanwhile can appear before this one is
            // closed.
            win::MessageBox(ViewWindow(), text);
        }
        return 0;
    }

  private:
    std::mutex mutex_;
    std::deque<std::string> texts_;
};

ShellOperationsEnvironment g_operations;
ShellDispatchEnvironment g_dispatch;
CurrentSession g_currentSession;
CurrentObjectPublisher g_publisher;
std::unique_ptr<ThreadMessageWindow> g_threadMessages;
// Guards the pointer g_threadMessages, which other threads use through the messageBox hook while
// the GUI side creates or destroys the window. The texts have their own mutex inside the window
// object.
std::mutex g_threadMessagesMutex;
bool g_installed = false;
DispatchBinding g_previousBinding;
// What was bound before InstallGameBindings, kept so that RemoveGameBindings can put it back.
OperationsEnvironment* g_previousOperations = nullptr;

} // namespace

void SetOperationsWindowHooks(OperationsWindowHooks hooks) {
    // Replaces the whole set: a member left empty in the new hooks is unset from then on.
    g_windowHooks = std::move(hooks);
}

void InstallGameBindings(PieceOperations* ops) {
    // A second install first undoes the earlier one. Otherwise the saved previous bindings would
    // be this file's own objects, and removing would put those back.
    if (g_installed) RemoveGameBindings();
    InstallGameModelEnvironment();
    g_previousOperations = SetOperationsEnvironment(&g_operations);
    g_previousBinding =
        SetDispatchBinding(DispatchBinding{&net::TheNetDelivery(), &g_currentSession, &g_dispatch, ops});
    net::SetPlayerDataPublisher(&g_publisher);
    net::InstallSyncHooks();
    // The message trace log stays off unless switched on; delivery reports to it from the start.
    net::InstallDeliveryTrace();
    InstallReceiveHooks();
    // The first two hooks raise the same command in different ways: the posted one returns at
    // once, the sent one returns after the view has handled it. The third gives the number of
    // pieces, 0 while there is no piece array.
    net::SetDeliveryHooks(
        [] {
            if (win::Window* view = ViewWindow()) view->PostMessage(win::WM_COMMAND, kIdIncomingMessages);
        },
        [] {
            if (win::Window* view = ViewWindow()) view->SendMessage(win::WM_COMMAND, kIdIncomingMessages);
        },
        [] { return PieceArray ? uint32_t(PieceArray->count) : 0u; });
    g_installed = true;
}

namespace {
std::mutex g_waitMutex;
std::condition_variable g_waitWake;
// Both flags are written under g_waitMutex but are atomic so that NetworkWaitAborted can read them
// without it. That function also runs as the wait's predicate with the mutex already held, where
// locking it again would deadlock.
std::atomic<bool> g_sessionLost{false};
std::atomic<bool> g_shutdown{false};
} // namespace

void NoteSessionLost() {
    {
        // The lock is needed although the flag is atomic. Without it the flag could change and the
        // notification pass between a waiter's test of the flag and its going to sleep, and the
        // waiter would then sleep out its full time.
        std::lock_guard lock(g_waitMutex);
        g_sessionLost = true;
    }
    g_waitWake.notify_all();
}

void NoteShutdown() {
    {
        std::lock_guard lock(g_waitMutex);
        // Stays set across new sessions, because ClearSessionLost leaves it alone; only
        // ClearNetworkWaitNotes resets it.
        g_shutdown = true;
    }
    g_waitWake.notify_all();
}

void ClearSessionLost() {
    // Nobody is woken, since clearing a note can't end a wait.
    std::lock_guard lock(g_waitMutex);
    g_sessionLost = false;
}

void ClearNetworkWaitNotes() {
    std::lock_guard lock(g_waitMutex);
    g_sessionLost = false;
    g_shutdown = false;
}

bool NetworkWaitAborted() {
    return g_sessionLost.load() || g_shutdown.load();
}

bool SleepUnlessAborted(uint32_t ms) {
    std::unique_lock lock(g_waitMutex);
    // wait_for returns the predicate's last value, so the result is negated. With ms = 500 and a
    // loss noted after 120 ms it returns false at about 120 ms; with no note it returns true after
    // 500. A note made before the call returns false without sleeping, and a spurious wake-up just
    // goes on waiting.
    return !g_waitWake.wait_for(lock, std::chrono::milliseconds(ms), [] { return NetworkWaitAborted(); });
}

void InstallReceiveHooks() {
    {
        std::lock_guard lock(g_threadMessagesMutex);
        // The window is created once and kept if the hooks are installed again. Its messages run
        // on the thread that creates it, so this must be called on the GUI thread.
        if (!g_threadMessages) {
            auto window = std::make_unique<ThreadMessageWindow>();
            // The window has no WS_VISIBLE style and serves only to receive posted messages. If it
            // can't be created the pointer stays null, and the messageBox hook then drops its
            // texts.
            if (window->Create("", win::WS_POPUP, win::RECT{0, 0, 1, 1}, nullptr))
                g_threadMessages = std::move(window);
        }
    }
    net::ReceiveHooks hooks;
    hooks.viewExists = [] { return ViewWindow() != nullptr; };
    hooks.postViewCommand = [](uint32_t id) {
        // A wait of the start of a game that does not pump messages learns of the loss at once.
        if (id == net::kIdSessionLost) NoteSessionLost();
        if (win::Window* view = ViewWindow()) view->PostMessage(win::WM_COMMAND, id);
    };
    hooks.messageBox = [](const std::string& text) {
        // Held during Queue so that RemoveGameBindings can't destroy the window in between. Queue
        // only stores the text and posts, so the lock is short.
        std::lock_guard lock(g_threadMessagesMutex);
        if (g_threadMessages) g_threadMessages->Queue(text);
    };
    net::SetReceiveHooks(std::move(hooks));
}

void RemoveGameBindings() {
    if (!g_installed) return;
    // The hooks go first, so that receive threads get no new way to the message window before it
    // is destroyed below.
    net::SetReceiveHooks({});
    net::SetPlayerDataPublisher(nullptr);
    {
        std::lock_guard lock(g_threadMessagesMutex);
        // Windows lets only the thread that created a window destroy it, so this too belongs on
        // the GUI thread. Texts still in the queue are lost with the object.
        if (g_threadMessages && g_threadMessages->IsWindow()) g_threadMessages->DestroyWindow();
        g_threadMessages.reset();
    }
    SetDispatchBinding(g_previousBinding);
    SetOperationsEnvironment(g_previousOperations);
    SetModelEnvironment(nullptr);
    g_installed = false;
}

} // namespace shell
