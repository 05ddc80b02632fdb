// A small puzzle played through real windows of the layer: a frame with the puzzle view, sorting
// box windows that act as piece windows, the model's own operations, the network layer's
// requests and dispatcher through the loopback of a game for one player, injected input and an
// injected clock. Sounds, menus and the view commands that the view does not handle yet are
// recorded.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/FindPieces.h"
#include "model/JoinPieces.h"
#include "model/ModelBinding.h"
#include "model/OperationsBinding.h"
#include "model/OperationsEnvironment.h"
#include "model/PieceDraw.h"
#include "model/PieceMask.h"
#include "model/PieceModel.h"
#include "model/PixelView.h"
#include "model/PuzzleCompletion.h"
#include "model/SolveArrange.h"
#include "model/UndoHistory.h"
#include "net/ApplyOperations.h"
#include "net/DispatchEnvironment.h"
#include "net/Dispatcher.h"
#include "net/ModelPieceOperations.h"
#include "net/NetDelivery.h"
#include "net/PieceOperations.h"
#include "net/PieceRequests.h"
#include "net/PieceStateTable.h"
#include "net/SlotTableDirectory.h"
#include "net/players/PieceHolders.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "platform/win/menu.h"
#include "platform/win/screen.h"
#include "platform/win/tick.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shell/CQuilfenView.h"
#include "shell/InputBinding.h"
#include "shell/PieceWindowInput.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace itest {

constexpr int32_t kScreenW = 640, kScreenH = 480;
constexpr int32_t kColumns = 4, kRows = 3, kPieceSize = 40;
// The picture is 160 x 120 pixels, so it fits the 640 x 480 screen with room around it for loose
// pieces and boxes.
constexpr int32_t kPictureW = kColumns * kPieceSize, kPictureH = kRows * kPieceSize;

// Everything that plays a sound, in order, whoever plays it.
struct SoundLog {
    std::vector<SoundId> sounds;
    int Count(SoundId id) const { return int(std::count(sounds.begin(), sounds.end(), id)); }
    void Clear() { sounds.clear(); }
};

// The game's own binding (holders in the piece-state table, the shared puzzle state) with the
// sounds recorded.
class TestOperationsEnvironment : public GameOperationsEnvironment {
  public:
    explicit TestOperationsEnvironment(SoundLog& log) : log_(log) {}
    void PlaySound(SoundId id) override { log_.sounds.push_back(id); }

  private:
    // Held by reference: the log must outlive the environment, which the member order in InputGame
    // ensures.
    SoundLog& log_;
};

// Repaints go to the real view, while a completion check is only counted: PostCheckCompletion
// posts nothing, so it starts no follow-up here.
class TestDispatchEnvironment : public DispatchEnvironment {
  public:
    explicit TestDispatchEnvironment(SoundLog& log) : log_(log) {}
    void InvalidateView(const win::RECT& r, bool erase) override {
        // Without a view, as before CreateView in SetUp, the repaint is dropped.
        if (win::Window* v = shell::ViewWindow()) v->InvalidateRect(&r, erase);
    }
    void InvalidateWholeView(bool erase) override {
        if (win::Window* v = shell::ViewWindow()) v->Invalidate(erase);
    }
    void PlaySound(SoundId id) override { log_.sounds.push_back(id); }
    void PostCheckCompletion() override { ++completionChecks; }
    int completionChecks = 0;

  private:
    SoundLog& log_;
};

// The game's binding with the sounds recorded, menus captured instead of tracked, and the view
// commands recorded (the Center command is carried out here as the view would).
class TestInputEnvironment : public shell::GameInputEnvironment {
  public:
    explicit TestInputEnvironment(SoundLog& log) : log_(log) {}
    void PlaySound(SoundId id) override { log_.sounds.push_back(id); }
    bool PictureLoaded() const override { return pictureLoaded; }
    bool RequestPickUp(PieceList* list, int32_t piece) override {
        // The flag is tested first, so a refused pick-up never reaches the game's binding and
        // sends no request.
        return !refusePickUps && GameInputEnvironment::RequestPickUp(list, piece);
    }
    // Returns at once where a tracked menu would wait for a choice. The items are copied into
    // strings, so tests can compare them after the menu itself is gone.
    void TrackPopup(win::Menu* menu, uint32_t flags, int32_t x, int32_t y) override {
        ++menusShown;
        menuAt = {x, y};
        menuItems = Flatten(menu);
        // 0 means that no zoom item is checked; if several were, the last id in the list would
        // win.
        checkedZoom = 0;
        for (uint32_t id : {32787u, 32788u, 32790u, 32791u})
            if (menu->GetMenuState(id, win::MF_BYCOMMAND) & win::MF_CHECKED) checkedZoom = id;
    }
    void SendViewCommand(uint32_t id) override {
        // Recorded before it is carried out, so the order in commands is the order of sending.
        commands.push_back(id);
        if (id == 32818) { // Center: the picture frame centred in the visible area
            // Each zoom step halves the visible area: at zoom 1 it is 320 x 240, so cx is 160 and
            // cy 120. At zoom 0 both are 0, and the pan goes back to zero, as from -80 in the
            // Enter test.
            const uint32_t z = shell::gPuzzleState.viewZoom;
            const int32_t cx = (kScreenW - (kScreenW >> z)) / 2, cy = (kScreenH - (kScreenH >> z)) / 2;
            PlaySound(SoundId::Center);
            PanPlayArea(shell::gPuzzleState.panOffsetX + cx, shell::gPuzzleState.panOffsetY + cy);
        }
    }
    void SendMovePiece(PieceList* list, int32_t piece, int32_t x, int32_t y) override {
        // The binding may hold a notice back, so the tick is noted only if the incoming queue grew
        // during the call. noticeTicks thus lists the notices queued, not the calls made.
        const auto before = DispatchDelivery().UsedEntries(net::kIncomingQueue);
        GameInputEnvironment::SendMovePiece(list, piece, x, y);
        if (DispatchDelivery().UsedEntries(net::kIncomingQueue) > before)
            noticeTicks.push_back(win::GetTickCount());
    }

    // "text=id" for commands, "text>" before a popup's items and "<" after, "-" for separators.
    static std::vector<std::string> Flatten(win::Menu* menu) {
        // Popups recurse in place, so a Zoom popup holding only x1 gives "Zoom>", "x1=32787", "<".
        // Tests can then compare a whole menu tree as one flat list.
        std::vector<std::string> out;
        for (const win::MenuItem& item : menu->Items()) {
            if (item.flags & win::MF_SEPARATOR) {
                out.push_back("-");
            } else if (item.popup) {
                out.push_back(item.text + ">");
                for (const std::string& s : Flatten(item.popup.get()))
                    out.push_back(s);
                out.push_back("<");
            } else {
                out.push_back(item.text + "=" + std::to_string(item.id));
            }
        }
        return out;
    }

    bool pictureLoaded = true;
    bool refusePickUps = false;
    int menusShown = 0;
    win::POINT menuAt{};
    std::vector<std::string> menuItems;
    uint32_t checkedZoom = 0;
    std::vector<uint32_t> commands;
    std::vector<uint32_t> noticeTicks;

  private:
    SoundLog& log_;
};

// A sorting box as a piece window: an owned pop-up with a caption that shows the play area under
// its client area at its own zoom and hands its mouse to the shared handlers.
class TestBoxWindow : public win::Window, public SortingBoxView {
  public:
    explicit TestBoxWindow(uint32_t box) : box_(box) {}
    // The registry holds a plain pointer to this object, so it is cleared here as well as on
    // WM_DESTROY, whichever comes first.
    ~TestBoxWindow() override { SetSortingBoxView(box_, nullptr); }
    bool Open(win::Window* owner, const win::RECT& rect) {
        if (!Create("Box", win::WS_POPUP | win::WS_CAPTION | win::WS_VISIBLE, rect, owner)) return false;
        // Registered here and not in the constructor: when OpenBox replaces a box, the old
        // object's destructor runs after the new constructor and clears the slot, which would wipe
        // out an earlier registration.
        SetSortingBoxView(box_, this);
        return true;
    }
    win::Window* BoxWindow() override { return this; }
    void UpdateScrollBars() override { ++scrollBarUpdates; }
    int scrollBarUpdates = 0;
    // The client corner in the view's client pixels, which the conversions below take as play-area
    // units. It is worked out on each call, so it follows the box when it moves; without a view it
    // stays in screen coordinates.
    win::POINT Origin() {
        win::POINT o{0, 0};
        ClientToScreen(&o);
        if (win::Window* v = shell::ViewWindow()) v->ScreenToClient(&o);
        return o;
    }
    uint32_t BoxZoomShift() override { return shell::gPuzzleState.boxZoom[box_]; }
    // With the origin at (300, 40) and zoom 1, client point (60, 60) becomes (330, 70): only the
    // offset inside the box is scaled, not the origin.
    void ClientToPlayArea(win::POINT& p) override {
        const win::POINT o = Origin();
        p = {o.x + (p.x >> BoxZoomShift()), o.y + (p.y >> BoxZoomShift())};
    }
    void ClientRectToPlayArea(win::RECT& r) override {
        const win::POINT o = Origin();
        // The size is taken first because left and top are overwritten before right and bottom are
        // derived from them. Scaling the size by itself keeps it independent of position: 41
        // pixels at zoom 1 give 20 wherever the rectangle lies.
        const int32_t w = r.Width(), h = r.Height();
        r.left = o.x + (r.left >> BoxZoomShift());
        r.top = o.y + (r.top >> BoxZoomShift());
        r.right = r.left + (w >> BoxZoomShift());
        r.bottom = r.top + (h >> BoxZoomShift());
    }
    // The inverse of ClientToPlayArea, except for the bits its right shift dropped: at zoom 1
    // client x 61 goes to origin + 30 and comes back as 60.
    void PlayAreaToClient(win::POINT& p) override {
        const win::POINT o = Origin();
        p = {(p.x - o.x) << BoxZoomShift(), (p.y - o.y) << BoxZoomShift()};
    }
    void PlayAreaRectToClient(win::RECT& r) override {
        const win::POINT o = Origin();
        const int32_t w = r.Width(), h = r.Height();
        r.left = (r.left - o.x) << BoxZoomShift();
        r.top = (r.top - o.y) << BoxZoomShift();
        r.right = r.left + (w << BoxZoomShift());
        r.bottom = r.top + (h << BoxZoomShift());
    }

    // Does for a box what the view does for the table: a mouse message is turned into play-area
    // coordinates, tested against this box's own list and passed to the shared handlers, which
    // know the window only by the pointer and the hit code.
    win::LRESULT WindowProc(win::UINT message, win::WPARAM w, win::LPARAM l) override {
        switch (message) {
        case win::WM_DESTROY:
            // Unregistered before the base class deals with the message, so that a lookup during
            // destruction no longer finds this box.
            SetSortingBoxView(box_, nullptr);
            return Window::WindowProc(message, w, l);
        case win::WM_LBUTTONDOWN:
        case win::WM_LBUTTONUP:
        case win::WM_MOUSEMOVE:
        case win::WM_LBUTTONDBLCLK:
        case win::WM_RBUTTONDOWN: {
            win::POINT p = win::PointFromLParam(l);
            ClientToPlayArea(p);
            const int32_t piece = HitTestList(SortingBoxList[box_], p.x, p.y);
            // A miss still carries the box number, so the handlers can tell an empty spot in this
            // box from one on the table.
            const shell::HitCode hit =
                shell::MakeSortingBoxHit(box_, piece < 0 ? shell::kHitNoPiece : uint32_t(piece));
            // The shared hit code is set before the handler runs, so code that reads the global
            // sees the same hit as the argument.
            shell::gHitCode = hit;
            const uint32_t flags = uint32_t(w);
            if (message == win::WM_LBUTTONDOWN)
                shell::HandleButtonDown(this, hit, flags, p.x, p.y);
            else if (message == win::WM_LBUTTONUP)
                shell::HandleButtonUp(this, hit, flags, p.x, p.y);
            else if (message == win::WM_MOUSEMOVE)
                shell::HandleMouseMove(this, hit, flags, p.x, p.y);
            else if (message == win::WM_LBUTTONDBLCLK)
                shell::HandleDoubleClick(this, hit, flags, p.x, p.y);
            else
                shell::HandleContextMenu(this, hit, flags, p.x, p.y);
            return 0;
        }
        default:
            return Window::WindowProc(message, w, l);
        }
    }

  private:
    uint32_t box_;
};

// Plays the game for one player in process. Input passes through the window layer to the view or a
// box, the handlers put requests into the delivery queue, and the hooks send the view a command to
// dispatch them into the model. Much of this state is global, so SetUp resets it and TearDown puts
// the former bindings back.
class InputGame : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before any window exists, so that ticks come from the manual clock, which stands
        // still until a test advances it.
        win::SetTickSource(clock.Source());
        win::InitWindowSystem(&screen);
        shell::gPlayArea = shell::PlayArea{kScreenW, kScreenH};
        // Must come before MakePuzzle, which fills in this state; a reset after it would lose the
        // picture size and the grid.
        shell::gPuzzleState = shell::PuzzleState{};
        shell::ResetPieceWindowInput();
        net::ClearPlayerSlots();
        net::SessionOpen = 0;
        net::LocalPlayerId = 0;
        net::LocalPlayerData = net::PlayerData{};

        InstallGameModelEnvironment();
        // The former environment is kept because opsEnv dies with the fixture and must not stay
        // installed.
        previousOps = SetOperationsEnvironment(&opsEnv);
        MakePuzzle();

        // A pop-up without a caption at the screen's corner, with the view filling it, makes view
        // client points equal to screen points. The tests rely on this when they inject input at
        // piece positions.
        frame.Create("", win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, kScreenW, kScreenH}, nullptr);
        view = std::make_unique<CQuilfenView>();
        view->CreateView(&frame, win::RECT{0, 0, kScreenW, kScreenH});

        net::DeliveryHooks hooks;
        // Posted, so the queued messages are handled at the next PumpMessages. dispatchNow sends
        // instead, and they are handled before it returns.
        hooks.postIncoming = [] {
            if (win::Window* v = shell::ViewWindow())
                v->PostMessage(win::WM_COMMAND, ID_INCOMING_MESSAGES, 0);
        };
        hooks.dispatchNow = [] {
            if (win::Window* v = shell::ViewWindow())
                v->SendMessage(win::WM_COMMAND, ID_INCOMING_MESSAGES, 0);
        };
        hooks.pieceCount = [] { return PieceArray ? uint32_t(PieceArray->count) : 0u; };
        delivery = std::make_unique<net::NetDelivery>(directory, hooks);
        // No session behind the delivery: requests take the loopback and are answered here.
        delivery->SetSession(nullptr, false, 0);
        previousBinding = SetDispatchBinding(DispatchBinding{delivery.get(), nullptr, &dispatchEnv, &ops});
        net::BuildPieceStateTable(0);
        net::ResetViewRepaint();
        net::ResetMoveNotices();
        ClearUndo();

        shell::SetInputEnvironment(&inputEnv);
        // The cursor away from the edges, where a key's follow-up move would scroll the view.
        win::InjectMouseMove({kScreenW / 2, kScreenH / 2 - 20});
        win::PumpMessages();
        // Sounds made while setting up must not count in a test.
        sounds.Clear();
    }

    void TearDown() override {
        shell::SetInputEnvironment(nullptr);
        // The windows go first, while the window system and the bindings that their handlers use
        // are still there.
        for (auto& b : boxes)
            b.reset();
        view.reset();
        win::ShutdownWindowSystem();
        SetDispatchBinding(previousBinding);
        SetOperationsEnvironment(previousOps);
        SetModelEnvironment(nullptr);
        ClearUndo();
        ::PieceOrderTable.clear();
        FreePieceLists();
        FreePieces();
        net::PieceStateTable.Free();
        shell::ResetPieceWindowInput();
        // The clock is a member and is about to be destroyed, so the window layer must let go of
        // its source.
        win::SetTickSource({});
    }

    // 4 x 3 square pieces of 40 pixels, scattered in two rows below the picture frame, within the
    // part of the table that pieces may lie in (three picture sizes around the picture).
    void MakePuzzle() {
        FreePieces();
        PieceArray = std::make_unique<PieceArrayData>();
        PieceArray->count = kColumns * kRows;
        PieceArray->rows = kRows;
        PieceArray->columns = kColumns;
        PieceArray->records.resize(size_t(PieceArray->count));
        // One mask image serves for all pieces, as they are plain squares of the same size.
        PixelImage full(kPieceSize, kPieceSize, 1, 1);
        for (int32_t k = 0; k < PieceArray->count; ++k) {
            PieceRecord& r = PieceArray->records[size_t(k)];
            r.srcX = (k % kColumns) * kPieceSize;
            r.srcY = (k / kColumns) * kPieceSize;
            r.width = r.height = kPieceSize;
            // The box corners are inclusive: 0 to 39 covers the 40 pixels.
            r.maskLen = EncodePieceMask(full.View(), CutBox{0, 0, kPieceSize - 1, kPieceSize - 1}, 1, r.mask);
            // Piece 7 lies in column 1 of the second row, at (165, 370). The steps of 75 and 50
            // leave gaps of 35 and 10 pixels, so no two pieces overlap and a point hits at most
            // one.
            r.x = 90 + (k % 6) * 75;
            r.y = 320 + (k / 6) * 50;
        }
        CreatePieceLists(PieceArray->count);
        ::PieceOrderTable.clear();
        for (int32_t k = 0; k < PieceArray->count; ++k)
            ::PieceOrderTable.push_back(k);
        shell::gPuzzleState.gameState = shell::kGamePlaying;
        shell::gPuzzleState.columns = kColumns;
        shell::gPuzzleState.rows = kRows;
        shell::gPuzzleState.pictureWidth = kPictureW;
        shell::gPuzzleState.pictureHeight = kPictureH;
        shell::gPuzzleState.rotatedPieces = 1;
        shell::gPuzzleState.panLimits = win::RECT{-300, -300, 300, 300};
        // The tolerance is kept in a global and in the puzzle state; both must be set to the same
        // value.
        SnapTolerance = ComputeSnapTolerance(kPictureW, kPictureH, kColumns, kRows);
        shell::gPuzzleState.snapTolerance = SnapTolerance;
    }

    // The box number indexes boxes and so must be 0 to 3. Opening a number again destroys the
    // former window, and references to it with it.
    TestBoxWindow& OpenBox(uint32_t box, const win::RECT& rect) {
        boxes[box] = std::make_unique<TestBoxWindow>(box);
        EXPECT_TRUE(boxes[box]->Open(&frame, rect));
        win::PumpMessages();
        return *boxes[box];
    }

    // Input at screen points, each step followed by what the messages bring.
    void Down(win::POINT p) { Mouse(true, p); }
    void Up(win::POINT p) { Mouse(false, p); }
    void Mouse(bool down, win::POINT p) {
        // The cursor is moved first so that it is already at the point when the button changes.
        // One pump then handles both, with the requests they cause.
        win::InjectMouseMove(p);
        win::InjectMouseButton(win::MouseButton::Left, down, p);
        win::PumpMessages();
    }
    void Move(win::POINT p) {
        win::InjectMouseMove(p);
        win::PumpMessages();
    }
    void Key(win::UINT vk) {
        win::InjectKey(vk, true);
        win::InjectKey(vk, false);
        win::PumpMessages();
    }
    // Far enough in time from the last click that the next one is not a double click.
    void Pause() { clock.Advance(win::kDoubleClickTime + 100); }

    static win::POINT Pos(int32_t piece) {
        win::POINT p{};
        GetPiecePosition(piece, &p);
        return p;
    }
    // In play-area coordinates. They serve as screen points only while the view's zoom is 0.
    static win::POINT Centre(int32_t piece) {
        const win::POINT p = Pos(piece);
        return {p.x + kPieceSize / 2, p.y + kPieceSize / 2};
    }
    // Where the piece belongs at the current pan, so the result changes when the table is panned.
    static win::POINT Home(int32_t piece) {
        win::POINT h{};
        GetHomePosition(piece, &h, shell::gPuzzleState.panOffsetX, shell::gPuzzleState.panOffsetY);
        return h;
    }
    static bool InList(PieceList* list, int32_t piece) { return FindGroup(list, piece) != nullptr; }

    // Members are built in this order and destroyed in reverse: the log must stay above the three
    // environments that refer to it.
    win::ManualTickClock clock{100000};
    win::MemoryScreen screen{kScreenW, kScreenH};
    win::Window frame;
    std::unique_ptr<CQuilfenView> view;
    std::unique_ptr<TestBoxWindow> boxes[4];
    SoundLog sounds;
    TestOperationsEnvironment opsEnv{sounds};
    TestDispatchEnvironment dispatchEnv{sounds};
    TestInputEnvironment inputEnv{sounds};
    ModelPieceOperations ops;
    net::SlotTableDirectory directory;
    std::unique_ptr<net::NetDelivery> delivery;
    DispatchBinding previousBinding;
    OperationsEnvironment* previousOps = nullptr;
};

} // namespace itest
