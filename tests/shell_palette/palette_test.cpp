// The tool palette through real windows of the layer, headless: a stand-in view records the commands
// it is sent, the input handlers' environment records sounds, undo, the movie and menus, and input and
// time are injected.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pictures/MoviePicture.h"
#include "platform/win/menu.h"
#include "platform/win/native_ui.h"
#include "platform/win/screen.h"
#include "platform/win/tick.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shell/CToolPalette.h"
#include "shell/InputBinding.h"
#include "shell/PieceWindowInput.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace {

using namespace shell;
using namespace shell::palette;

constexpr int kW = 640, kH = 480;

// The puzzle view's place: a full-screen window that keeps the commands it receives.
class StandInView : public win::Window {
  public:
    std::vector<win::UINT> commands;
    // A command whose handler ends with a modal dialog (which re-creates the palette).
    win::UINT modalCommand = 0;
    // Commands are swallowed here and everything else gets the default handling. The low word of
    // wParam is the command id.
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::WM_COMMAND) {
            commands.push_back(win::LOWORD(wParam));
            // The command is recorded before the dialog's end is imitated, so it is in the list
            // although the palette that sent it is replaced during this call. A modalCommand of 0
            // switches this off.
            if (modalCommand && win::LOWORD(wParam) == modalCommand) ResumeMovie(TRUE);
            return 0;
        }
        return win::Window::WindowProc(message, wParam, lParam);
    }
};

// Stands between the input handlers and the game. Requests are turned into counters and lists, and
// questions get fixed answers: no piece is ever under the pointer and the preview and overview
// always report closed. Only the session answer can be switched by a test.
class RecordingEnvironment : public GameInputEnvironment {
  public:
    win::Window* view = nullptr;
    std::vector<SoundId> sounds;
    std::vector<win::POINT> hitTests;
    std::vector<uint32_t> viewCommands;
    int modified = 0, undos = 0, movieStops = 0, movieRuns = 0;
    int previewCreates = 0, previewDestroys = 0, overviewCreates = 0, overviewDestroys = 0;
    std::vector<int> boxOpens, boxCloses;
    bool session = false;
    int menusShown = 0;
    win::POINT menuAt{};
    std::vector<win::UINT> menuIds;

    win::Window* ViewWindow() const override { return view; }
    // Just the view counts as a place of play, the table. The palette and its buttons are no
    // location of their own.
    uint32_t WindowToLocation(win::Window* window) const override {
        return window == view ? kLocationTable : kLocationNone;
    }
    win::Window* LocationToWindow(uint32_t) const override { return nullptr; }
    // Both conversions leave the point alone, which is right here because the view's origin is the
    // screen's origin.
    void PointToPlayArea(win::Window*, win::POINT&) const override {}
    void PointToClient(win::Window*, win::POINT&) const override {}
    // Keeps the asked point and, besides returning the hit, stores it in the global gHitCode, so
    // that both ways of reading the result agree.
    HitCode ViewHitTest(int32_t x, int32_t y) override {
        hitTests.push_back({x, y});
        return gHitCode = MakeViewHit(kHitNoPiece);
    }
    int PanPlayArea(int32_t, int32_t) override { return 0; }
    void SendViewCommand(uint32_t id) override { viewCommands.push_back(id); }
    void PlaySound(SoundId id) override { sounds.push_back(id); }
    void SetPuzzleModified() override { ++modified; }
    int32_t UndoLastMove() override {
        ++undos;
        return 1;
    }
    bool SessionOpen() const override { return session; }
    void StopMovie() override { ++movieStops; }
    void RunMovie() override { ++movieRuns; }
    bool PreviewOpen() const override { return false; }
    void CreatePreview() override { ++previewCreates; }
    void DestroyPreview() override { ++previewDestroys; }
    bool OverviewOpen() const override { return false; }
    void CreateOverviewWindow() override { ++overviewCreates; }
    void DestroyOverview() override { ++overviewDestroys; }
    void OpenSortingBox(int box) override { boxOpens.push_back(box); }
    void CloseSortingBox(int box) override { boxCloses.push_back(box); }
    // Copies position and item ids during the call, so a test can compare them without holding the
    // menu. The ids are cleared first, so they describe the last menu shown.
    void TrackPopup(win::Menu* menu, uint32_t, int32_t x, int32_t y) override {
        ++menusShown;
        menuAt = {x, y};
        menuIds.clear();
        for (int i = 0; i < menu->GetMenuItemCount(); ++i)
            menuIds.push_back(menu->GetMenuItemID(i));
    }
    int Count(SoundId id) const { return int(std::count(sounds.begin(), sounds.end(), id)); }
};

class PaletteTest : public ::testing::Test {
  protected:
    // The palette's state lives in globals that outlast a test, so each one used here is set to a
    // known value before a window exists. The environment is installed before the view is created,
    // and the final pump leaves an empty queue for the test.
    void SetUp() override {
        // Time comes from the manual clock, so timers advance only when a test calls Advance.
        win::SetTickSource(clock.Source());
        screen = std::make_unique<win::MemoryScreen>(kW, kH);
        win::InitWindowSystem(screen.get());
        gPlayArea = {kW, kH};
        gPuzzleState = {};
        gPuzzleState.gameState = kGamePlaying;
        gPuzzleState.paletteShown = 1;
        gPuzzleState.paletteX = 5;
        gPuzzleState.paletteY = 5;
        DragState = {};
        // Plain distinct numbers serve as cursor handles, so a test can tell which cursor was set:
        // 189 is the zoom tool, 190 the zoom tool with Ctrl held.
        ZoomInCursor = 189;
        ZoomOutCursor = 190;
        SolveCursor = 191;
        ArrangeCursor = 192;
        FindCursor = 193;
        PaletteSoundsFlag = 1;
        PaletteCloseRequested = 0;
        SetToolPaletteHooks({});
        // The former environment is kept, because TearDown has to put it back before env is
        // destroyed with the fixture.
        previous = SetInputEnvironment(&env);
        InstallToolPalette(env);
        ASSERT_TRUE(view.Create("", win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, kW, kH}, nullptr));
        env.view = &view;
        win::PumpMessages();
    }
    // Undoes SetUp from the windows outwards: palette, view, pending messages, then the
    // environment and the window system. The screen is a member and so outlives the window system
    // that was given its pointer.
    void TearDown() override {
        DestroyToolPalette();
        // A test may have destroyed the view already, as the one about closing the view does.
        if (view.IsWindow()) view.DestroyWindow();
        win::PumpMessages();
        SetInputEnvironment(previous);
        SetToolPaletteRecreator(nullptr);
        // The hooks of several tests capture local variables by reference, so they must not stay
        // installed after the test has returned.
        SetToolPaletteHooks({});
        win::ShutdownWindowSystem();
        win::SetTickSource(nullptr);
    }

    // Creates the palette at the place stored in gPuzzleState and handles the messages this
    // queued. Anything a test wants to influence at opening, such as game state or hooks, has to
    // be set before the call.
    CToolPaletteDlg* Open() {
        CToolPaletteDlg* p = CreateToolPalette(&view);
        win::PumpMessages();
        return p;
    }
    // Needs an open palette, since the button is found through the global pointer.
    win::POINT CentreOf(win::UINT id) {
        const win::RECT r = ToolPalette->Button(id)->WindowRect();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The pointer is moved to the spot before the button goes down, as with a real mouse. All
    // three events are queued first and handled by the one pump, so the effects of the click are
    // complete on return.
    void Click(win::POINT at) {
        win::InjectMouseMove(at);
        win::InjectMouseButton(win::MouseButton::Left, true, at);
        win::InjectMouseButton(win::MouseButton::Left, false, at);
        win::PumpMessages();
    }
    void Click(win::UINT id) { Click(CentreOf(id)); }
    // The window stands above the view in the z-order of the top-level windows.
    bool AboveView(win::Window* w) {
        // The list runs from the topmost window downwards, so the earlier place is the higher
        // window. A window missing from the list gives false rather than a comparison with the
        // end.
        const std::vector<win::HWND> order = win::TopLevelWindows();
        const auto a = std::find(order.begin(), order.end(), w),
                   v = std::find(order.begin(), order.end(), &view);
        return a != order.end() && v != order.end() && a < v;
    }
    // The top-left pixel of a button on the screen: white on an up face, grey on a pushed one.
    uint32_t Corner(win::UINT id) {
        const win::RECT r = ToolPalette->Button(id)->WindowRect();
        return screen->Pixel(r.left, r.top);
    }

    // Members are destroyed in reverse order, so the view goes before the environment and the
    // screen that it uses.
    win::ManualTickClock clock;
    std::unique_ptr<win::MemoryScreen> screen;
    RecordingEnvironment env;
    InputEnvironment* previous = nullptr;
    StandInView view;
};

TEST_F(PaletteTest, OpensAboveTheViewWithEighteenButtonsInTheGrid) {
    CToolPaletteDlg* p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ToolPalette, p);
    EXPECT_EQ(env.Count(SoundId::OpenWindow), 1);
    EXPECT_EQ(p->GetOwner(), &view);
    EXPECT_TRUE(AboveView(p));
    const win::RECT client = p->ClientRect();
    EXPECT_EQ(client.Width(), kPaletteClientWidth);
    EXPECT_EQ(client.Height(), kPaletteClientHeight);
    ASSERT_NE(p->GetMenu(), nullptr);
    // The mnemonic mark is stripped from the title, so the comparison is with the plain word.
    EXPECT_EQ(win::StripMnemonic(p->GetMenu()->GetMenuString(0, win::MF_BYPOSITION)), "Menu");
    const win::RECT frame = p->WindowRect();
    EXPECT_EQ(frame.left, 5);
    EXPECT_EQ(frame.top, 5);
    // Buttons fill the grid row by row, two to a row, in 32-pixel cells. Index 5, for example, is
    // in column 5 % 2 = 1 and row 5 / 2 = 2, so its corner is at 64 down and 32 across.
    for (size_t i = 0; i < kPaletteButtons.size(); ++i) {
        CPaletteButton* b = p->Button(kPaletteButtons[i].id);
        ASSERT_NE(b, nullptr) << kPaletteButtons[i].text;
        const win::RECT r = b->RectInParent();
        EXPECT_EQ(r.left, int(i % 2) * 32) << kPaletteButtons[i].text;
        EXPECT_EQ(r.top, int(i / 2) * 32) << kPaletteButtons[i].text;
        EXPECT_EQ(r.Width(), 32);
        EXPECT_EQ(b->GetWindowText(), kPaletteButtons[i].text);
    }
    EXPECT_EQ(env.modified, 0) << "opening at the stored place changes nothing";
}

TEST_F(PaletteTest, EachToolButtonSetsToolModeAndCursorAndDrawsPushed) {
    Open();
    struct Case {
        win::UINT id;
        uint32_t tool;
        win::HCURSOR cursor;
    };
    // The arrow comes last, so that it is chosen while another tool is active and its click has a
    // visible effect.
    const Case cases[] = {{IDC_ZOOM_TOOL, kToolZoom, 189},
                          {IDC_ARRANGE_TOOL, kToolArrange, 192},
                          {IDC_SOLVE_TOOL, kToolSolve, 191},
                          {ID_FIND_TOOL, kToolFind, 193},
                          {IDC_ARROW_TOOL, kToolArrow, win::IDC_ARROW}};
    for (const Case& c : cases) {
        Click(c.id);
        EXPECT_EQ(gPuzzleState.toolMode, c.tool) << c.id;
        EXPECT_EQ(win::GetCursor(), c.cursor) << c.id;
        // All five buttons are checked after each click, which also proves that the tool chosen
        // before has popped up again. The state and the pixel on the screen are compared
        // separately, so a button that changes state without being redrawn fails.
        for (const Case& other : cases) {
            EXPECT_EQ(ToolPalette->Button(other.id)->FaceState(), other.id == c.id ? 1 : 0);
            EXPECT_EQ(Corner(other.id), other.id == c.id ? 0x808080u : 0xFFFFFFu)
                << c.id << " / " << other.id;
        }
    }
    // The choice of a tool must show up neither among the commands of the input handlers nor among
    // those received by the view window.
    EXPECT_TRUE(env.viewCommands.empty());
    EXPECT_TRUE(view.commands.empty()) << "tools are the palette's own";
}

TEST_F(PaletteTest, CursorOverThePaletteFollowsTheTool) {
    Open();
    // The tool is set directly, without a click, so the cursor seen below can come only from the
    // palette's answer to WM_SETCURSOR.
    gPuzzleState.toolMode = kToolSolve;
    win::InjectMouseMove(CentreOf(IDC_HIDE));
    win::PumpMessages();
    ToolPalette->SendMessage(win::WM_SETCURSOR, 0, win::HTCLIENT);
    EXPECT_EQ(win::GetCursor(), 191);
    gPuzzleState.toolMode = kToolZoom;
    // TRUE tells the window system that the cursor has been set and that no default is to replace
    // it.
    EXPECT_EQ(ToolPalette->SendMessage(win::WM_SETCURSOR, 0, win::HTCLIENT), TRUE);
    EXPECT_EQ(win::GetCursor(), 189);
    // Ctrl turns the zoom cursor from 189 to 190 while the tool mode stays the same.
    win::InjectKey(win::VK_CONTROL, true);
    ToolPalette->SendMessage(win::WM_SETCURSOR, 0, win::HTCLIENT);
    EXPECT_EQ(win::GetCursor(), 190);
    win::InjectKey(win::VK_CONTROL, false);
    // Handles the key release, so Ctrl does not remain down beyond this test.
    win::PumpMessages();
}

TEST_F(PaletteTest, ToggleButtonsPostTheirCommandToTheView) {
    Open();
    const win::UINT ids[] = {
        ID_PUZZLE_OUTLINE, ID_PIECE_OUTLINES, ID_VIEW_OVERVIEW, ID_VIEW_PREVIEW, 32781, 32782, 32783, 32784};
    for (win::UINT id : ids) {
        // The list is emptied for each button, so the comparison demands exactly one command: a
        // double post would give the id twice.
        view.commands.clear();
        Click(id);
        EXPECT_EQ(view.commands, std::vector<win::UINT>{id}) << id;
    }
    EXPECT_EQ(env.undos, 0);
}

TEST_F(PaletteTest, UndoIsThePalettesOwnAndNeverReachesTheViewAsZoom) {
    Open();
    Click(ID_UNDO);
    // The click goes straight to UndoLastMove of the environment, once, and leaves nothing for the
    // view.
    EXPECT_EQ(env.undos, 1);
    EXPECT_TRUE(view.commands.empty());
}

TEST_F(PaletteTest, HideClosesTheSideWindowsAndBringsThemBack) {
    Open();
    // Shown flags are set by hand because the environment opens no real windows. They are what
    // Hide later reads to know which windows to bring back.
    gPuzzleState.previewShown = 1;
    gPuzzleState.overviewShown = 1;
    gPuzzleState.boxOpen[1] = 1;
    Click(IDC_HIDE);
    EXPECT_TRUE(gPuzzleState.gameState & kGameWindowsHidden);
    EXPECT_EQ(env.previewDestroys, 1);
    EXPECT_EQ(env.overviewDestroys, 1);
    // Hiding closes all four boxes whether open or not. Coming back is selective: only box 1 has
    // its flag set, so only 1 is opened below.
    EXPECT_EQ(env.boxCloses, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(gPuzzleState.previewShown, 1u) << "the flags stay for the way back";
    EXPECT_EQ(gPuzzleState.boxOpen[1], 1u);
    ASSERT_NE(ToolPalette, nullptr) << "Hide leaves the palette itself";
    // The second click works because the first left the flags alone and set only the hidden bit.
    Click(IDC_HIDE);
    EXPECT_FALSE(gPuzzleState.gameState & kGameWindowsHidden);
    EXPECT_EQ(env.previewCreates, 1);
    EXPECT_EQ(env.overviewCreates, 1);
    EXPECT_EQ(env.boxOpens, std::vector<int>{1});
}

TEST_F(PaletteTest, SolvedPuzzleLeavesOnlyFiveButtonsAndTheArrow) {
    // A tool and the solved state are in place before the palette opens, because it is the opening
    // that has to fall back to the arrow.
    gPuzzleState.toolMode = kToolSolve;
    gPuzzleState.gameState = kGameSolved;
    Open();
    EXPECT_EQ(gPuzzleState.toolMode, uint32_t(kToolArrow));
    for (const PaletteButtonInfo& b : kPaletteButtons) {
        const bool open = b.id == ID_NEW_PUZZLE || b.id == ID_EXIT || b.id == IDC_ARROW_TOOL ||
                          b.id == IDC_COLORS || b.id == IDC_ZOOM_TOOL;
        EXPECT_EQ(ToolPalette->Button(b.id)->IsWindowEnabled(), open) << b.text;
    }
    // Face 2 is the disabled look, as against 0 for up and 1 for pushed.
    EXPECT_EQ(ToolPalette->Button(IDC_SOLVE_TOOL)->FaceState(), 2);
    Click(IDC_SOLVE_TOOL);
    EXPECT_EQ(gPuzzleState.toolMode, uint32_t(kToolArrow)) << "a disabled tool cannot be chosen";
}

TEST_F(PaletteTest, SessionPermissionsDisableArrangeAndPuzzleOutline) {
    env.session = true;
    // Everything is permitted first, so a disabled button can be traced to the one permission
    // withdrawn next.
    for (uint32_t& p : gPuzzleState.netOptions.permissions)
        p = 1;
    gPuzzleState.netOptions.permissions[kPermitArrange] = 0;
    Open();
    EXPECT_FALSE(ToolPalette->Button(IDC_ARRANGE_TOOL)->IsWindowEnabled());
    EXPECT_TRUE(ToolPalette->Button(ID_PUZZLE_OUTLINE)->IsWindowEnabled());
    gPuzzleState.netOptions.permissions[kPermitArrange] = 1;
    gPuzzleState.netOptions.permissions[kPermitPuzzleOutline] = 0;
    // Changing a permission does not touch the buttons by itself here; EnableTools reads the
    // permissions again and must enable as well as disable.
    ToolPalette->EnableTools();
    EXPECT_TRUE(ToolPalette->Button(IDC_ARRANGE_TOOL)->IsWindowEnabled());
    EXPECT_FALSE(ToolPalette->Button(ID_PUZZLE_OUTLINE)->IsWindowEnabled());
    // The outline permission is still 0 at this point, so the button can be enabled only because
    // permissions are not applied outside a session.
    env.session = false;
    ToolPalette->EnableTools();
    EXPECT_TRUE(ToolPalette->Button(ID_PUZZLE_OUTLINE)->IsWindowEnabled())
        << "outside a session all is allowed";
}

TEST_F(PaletteTest, MovingThePaletteSavesItsPlace) {
    Open();
    // The size is passed on unchanged, so this is a pure move, and one move counts as one
    // modification.
    ToolPalette->MoveWindow(100, 120, ToolPalette->WindowRect().Width(), ToolPalette->WindowRect().Height());
    EXPECT_EQ(gPuzzleState.paletteX, 100);
    EXPECT_EQ(gPuzzleState.paletteY, 120);
    EXPECT_EQ(env.modified, 1);
    // Closed and opened again: at the same place.
    ToolPalette->DestroyWindow();
    win::PumpMessages();
    Open();
    // ToolPalette now points to the second window, which took its place from the stored
    // coordinates.
    EXPECT_EQ(ToolPalette->WindowRect().left, 100);
    EXPECT_EQ(ToolPalette->WindowRect().top, 120);
}

TEST_F(PaletteTest, APlaceOffTheScreenIsBroughtBackOntoIt) {
    // One coordinate lies past the right edge and the other above the top, so both directions of
    // clamping are tried at once. The palette ends flush with the right edge, at 640, and with the
    // top, at 0.
    gPuzzleState.paletteX = 5000;
    gPuzzleState.paletteY = -300;
    Open();
    const win::RECT r = ToolPalette->WindowRect();
    EXPECT_EQ(r.right, kW);
    EXPECT_EQ(r.top, 0);
    // The corrected place is stored too, so the next opening starts from a valid one.
    EXPECT_EQ(gPuzzleState.paletteX, r.left);
}

TEST_F(PaletteTest, RecreationAfterAModalDialogIsSilentAndKeepsToolAndPlace) {
    Open();
    Click(IDC_ARRANGE_TOOL);
    ToolPalette->MoveWindow(40, 50, ToolPalette->WindowRect().Width(), ToolPalette->WindowRect().Height());
    // Kept only to compare addresses. After ResumeMovie the old window must not be used through
    // it.
    CToolPaletteDlg* before = ToolPalette;
    env.sounds.clear();
    ResumeMovie(TRUE); // what every modal dialog of the game ends with
    win::PumpMessages();
    ASSERT_NE(ToolPalette, nullptr);
    EXPECT_NE(ToolPalette, before);
    EXPECT_TRUE(env.sounds.empty()) << "no window sounds";
    // The flag has to read 1 again afterwards, so that the silence covers the re-creation alone
    // and later opening and closing is heard.
    EXPECT_EQ(PaletteSoundsFlag, 1u);
    EXPECT_TRUE(AboveView(ToolPalette));
    EXPECT_EQ(ToolPalette->GetOwner(), &view);
    EXPECT_EQ(ToolPalette->WindowRect().left, 40);
    EXPECT_EQ(ToolPalette->WindowRect().top, 50);
    // The new window has to take the pushed button from the tool mode, as nobody clicked in it.
    EXPECT_EQ(ToolPalette->Button(IDC_ARRANGE_TOOL)->FaceState(), 1);
    EXPECT_EQ(Corner(IDC_ARRANGE_TOOL), 0x808080u);
    // Without a palette nothing is made.
    ToolPalette->DestroyWindow();
    win::PumpMessages();
    ResumeMovie(TRUE);
    EXPECT_EQ(ToolPalette, nullptr);
}

TEST_F(PaletteTest, AMenuCommandWhoseDialogRecreatesThePaletteLeavesOneSoundPalette) {
    CToolPaletteDlg* old = Open();
    // Makes the view end this command with ResumeMovie, which replaces the palette while the old
    // one is still inside its own message handler.
    view.modalCommand = ID_SOUND_OPTIONS;
    env.sounds.clear();
    old->SendMessage(win::WM_COMMAND, ID_SOUND_OPTIONS); // the palette is replaced inside its own command
    win::PumpMessages();
    ASSERT_NE(ToolPalette, nullptr);
    EXPECT_NE(ToolPalette, old);
    EXPECT_TRUE(ToolPalette->IsWindow());
    EXPECT_TRUE(env.sounds.empty());
    // One entry shows that the command was passed on once and not repeated by the new palette.
    EXPECT_EQ(view.commands, std::vector<win::UINT>{ID_SOUND_OPTIONS});
}

TEST_F(PaletteTest, CloseBoxClearsShownAndPointerAndToolbarBringsItBack) {
    Open();
    ToolPalette->MoveWindow(70, 80, ToolPalette->WindowRect().Width(), ToolPalette->WindowRect().Height());
    env.sounds.clear();
    // WM_CLOSE is the close box's route: it clears the shown flag, makes one close sound and
    // leaves no palette.
    ToolPalette->SendMessage(win::WM_CLOSE);
    win::PumpMessages();
    EXPECT_EQ(ToolPalette, nullptr);
    EXPECT_EQ(gPuzzleState.paletteShown, 0u);
    EXPECT_EQ(env.Count(SoundId::CloseWindow), 1);
    // With the shown flag at 0 the toggle opens, and the place saved by the earlier move is used
    // again.
    ToggleToolPalette(&view);
    win::PumpMessages();
    ASSERT_NE(ToolPalette, nullptr);
    EXPECT_EQ(gPuzzleState.paletteShown, 1u);
    EXPECT_EQ(ToolPalette->WindowRect().left, 70);
    EXPECT_EQ(ToolPalette->WindowRect().top, 80);
}

TEST_F(PaletteTest, CancelWithoutTheCloseBoxLeavesItOpen) {
    Open();
    // A bare IDCANCEL is what a dialog gets from the Esc key. Without a preceding WM_CLOSE it must
    // change neither the window nor the shown flag.
    ToolPalette->SendMessage(win::WM_COMMAND, win::IDCANCEL);
    win::PumpMessages();
    ASSERT_NE(ToolPalette, nullptr);
    EXPECT_EQ(gPuzzleState.paletteShown, 1u);
}

TEST_F(PaletteTest, APaletteClosedAfterItsSuccessorLeavesTheSuccessorInPlace) {
    // Shown flag clear while a palette stands: the toolbar command makes a new one and tells the old
    // one to close by a posted IDOK.
    CToolPaletteDlg* old = Open();
    gPuzzleState.paletteShown = 0;
    ToggleToolPalette(&view);
    CToolPaletteDlg* successor = ToolPalette;
    ASSERT_NE(successor, old);
    // The posted IDOK reaches the old palette only here, when the global already points to the
    // successor. Closing the old one therefore must not clear a pointer that is no longer its own.
    win::PumpMessages();
    EXPECT_EQ(ToolPalette, successor);
    EXPECT_TRUE(successor->IsWindow());
    EXPECT_TRUE(AboveView(successor));
    // And the toolbar command off closes it.
    ToggleToolPalette(&view);
    win::PumpMessages();
    EXPECT_EQ(ToolPalette, nullptr);
    // Two toggle commands were given, and the total is two.
    EXPECT_EQ(env.modified, 2);
}

TEST_F(PaletteTest, ClosingTheViewTakesThePaletteAndClearsThePointer) {
    Open();
    // The palette is owned by the view, and an owned window is destroyed with its owner. The
    // global must follow, or it would point to a destroyed window.
    view.DestroyWindow();
    win::PumpMessages();
    EXPECT_EQ(ToolPalette, nullptr);
    DestroyToolPalette(); // nothing left to destroy
}

TEST_F(PaletteTest, GameKeysOverThePaletteGoToTheHandlersOnce) {
    Open();
    ToolPalette->SetFocus();
    // A key carries no position, so the handlers take the cursor's, and the origin checked below
    // has to be this point.
    win::SetCursorPos(300, 200);
    win::InjectKey('P', true);
    win::InjectKey('P', false);
    win::PumpMessages();
    // A single entry shows that the key was not handled a second time on its way through the
    // dialog.
    EXPECT_EQ(env.viewCommands, std::vector<uint32_t>{ID_VIEW_PREVIEW});
    EXPECT_EQ(DragState.origin.x, 300);
    EXPECT_EQ(DragState.origin.y, 200);

    gPuzzleState.toolMode = kToolFind;
    // This time a button has the focus and not the palette itself; the key has to reach the game
    // handlers all the same.
    ToolPalette->Button(IDC_COLORS)->SetFocus();
    win::InjectKey(win::VK_ESCAPE, true);
    win::InjectKey(win::VK_ESCAPE, false);
    win::PumpMessages();
    EXPECT_EQ(gPuzzleState.toolMode, uint32_t(kToolArrow));
    EXPECT_NE(ToolPalette, nullptr) << "Esc does not close the palette";
}

TEST_F(PaletteTest, MouseOverThePaletteReachesTheHandlersInViewCoordinates) {
    Open();
    // Opening the palette may already have caused hit tests, so only those after the move are
    // kept.
    env.hitTests.clear();
    const win::POINT at = CentreOf(IDC_HIDE);
    win::InjectMouseMove(at);
    win::PumpMessages();
    ASSERT_FALSE(env.hitTests.empty());
    EXPECT_EQ(env.hitTests.back().x, at.x);
    EXPECT_EQ(env.hitTests.back().y, at.y);
    // Moving over a button also gives it the keyboard focus, without a click.
    EXPECT_EQ(win::GetFocus(), ToolPalette->Button(IDC_HIDE));
}

TEST_F(PaletteTest, ColoursMenuOpensAtTheButtonAndEndsADragFirst) {
    Open();
    // Sets up a rubber band by hand, so that the command finds a drag in progress.
    DragState.rubberBand = 1;
    DragState.startLocation = kLocationSolved; // a band elsewhere: its end only forgets it
    env.hitTests.clear();
    // The command while the band is still drawn (a click's release would have ended it already).
    ToolPalette->SendMessage(win::WM_COMMAND, IDC_COLORS);
    EXPECT_TRUE(DragState.Idle());
    const win::RECT r = ToolPalette->Button(IDC_COLORS)->WindowRect();
    EXPECT_EQ(env.menusShown, 1);
    EXPECT_EQ(env.menuAt.x, r.left);
    EXPECT_EQ(env.menuAt.y, r.top);
    EXPECT_EQ(env.menuIds,
              (std::vector<win::UINT>{ID_COLOR_BACKGROUND, ID_COLOR_PIECE_OUTLINE, ID_COLOR_PUZZLE_OUTLINE,
                                      ID_COLOR_SELECTION, ID_COLOR_DEFAULT}));
    // The movie is stopped once and started once for the menu, so the calls are balanced.
    EXPECT_EQ(env.movieStops, 1);
    EXPECT_EQ(env.movieRuns, 1);
    // Looks for a hit test at the button's top-left corner. That is the menu's anchor, so the drag
    // was ended there and not at the pointer's place.
    bool endedAtAnchor = false;
    for (const win::POINT& p : env.hitTests)
        endedAtAnchor |= p.x == r.left && p.y == r.top;
    EXPECT_TRUE(endedAtAnchor);
}

TEST_F(PaletteTest, MenuShowsRecentFilesWithFullPathsAndHidesThemInASession) {
    ToolPaletteHooks hooks;
    hooks.recentFiles = [] {
        return std::vector<std::string>{"/home/p/puzzles/one.qpz", "/home/p/two.qpz", ""};
    };
    // Hooks are set before the palette is opened. The list itself is asked for through the
    // function, so it can be supplied afresh.
    SetToolPaletteHooks(hooks);
    gPuzzleState.rotatedPieces = 1;
    Open();
    win::Menu* file = ToolPalette->GetMenu()->GetSubMenu(0);
    for (int pass = 0; pass < 2; ++pass) { // the second pass finds the list put in already
        // WM_INITMENU is sent as a menu is about to open; the recent files replace their
        // placeholder and the check marks are set by then.
        ToolPalette->SendMessage(win::WM_INITMENU);
        EXPECT_EQ(file->FindPosition(ID_FILE_MRU_PLACEHOLDER), -1);
        EXPECT_EQ(file->GetMenuString(ID_FILE_MRU_FILE1, win::MF_BYCOMMAND), "/home/p/puzzles/one.qpz");
        EXPECT_EQ(file->GetMenuString(ID_FILE_MRU_FILE1 + 1, win::MF_BYCOMMAND), "/home/p/two.qpz");
        EXPECT_EQ(file->FindPosition(ID_FILE_MRU_FILE1 + 1), file->FindPosition(ID_FILE_MRU_FILE1) + 1);
        EXPECT_EQ(file->FindPosition(ID_FILE_MRU_FILE1 + 2), -1);
    }
    EXPECT_TRUE(file->GetMenuState(ID_ROTATED_PIECES, win::MF_BYCOMMAND) & win::MF_CHECKED);

    ToolPalette->DestroyWindow();
    win::PumpMessages();
    env.session = true;
    Open();
    // The menu has to be fetched again, since it belongs to the new palette.
    file = ToolPalette->GetMenu()->GetSubMenu(0);
    ToolPalette->SendMessage(win::WM_INITMENU);
    EXPECT_GE(file->FindPosition(ID_FILE_MRU_PLACEHOLDER), 0) << "no recent files in a session";
    // In a session the recut command is missing altogether, while the commands in the loop below
    // stay visible but grey.
    EXPECT_EQ(file->FindPosition(ID_RECUT_PUZZLE), -1);
    for (win::UINT id : {ID_NEW_PUZZLE, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_ROTATED_PIECES})
        EXPECT_TRUE(file->GetMenuState(id, win::MF_BYCOMMAND) & win::MF_GRAYED) << id;
}

TEST_F(PaletteTest, MenuCommandsGoToTheViewOrTheApplication) {
    std::vector<win::UINT> fileCommands;
    ToolPaletteHooks hooks;
    hooks.fileCommand = [&](win::UINT id) { fileCommands.push_back(id); };
    SetToolPaletteHooks(hooks);
    Open();
    for (win::UINT id : {ID_CENTER, ID_RECUT_PUZZLE, ID_SOUND_OPTIONS, ID_HELP})
        ToolPalette->SendMessage(win::WM_COMMAND, id);
    for (win::UINT id : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_APP_ABOUT, ID_FILE_MRU_FILE1 + 2})
        ToolPalette->SendMessage(win::WM_COMMAND, id);
    // Both lists are compared whole and in order, so a command that went to the wrong side, or to
    // both, fails the test.
    EXPECT_EQ(view.commands, (std::vector<win::UINT>{ID_CENTER, ID_RECUT_PUZZLE, ID_SOUND_OPTIONS, ID_HELP}));
    EXPECT_EQ(fileCommands, (std::vector<win::UINT>{ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_APP_ABOUT,
                                                    ID_FILE_MRU_FILE1 + 2}));
}

TEST_F(PaletteTest, ExitEndsTheGameOnlyWhenNotCancelled) {
    bool allow = false;
    int exits = 0;
    ToolPaletteHooks hooks;
    // Captures allow by reference, so the same hook first answers like a cancelled save prompt and
    // later like an agreed exit.
    hooks.exitGame = [&] {
        ++exits;
        return allow;
    };
    SetToolPaletteHooks(hooks);
    Open();
    Click(ID_EXIT);
    EXPECT_EQ(exits, 1);
    ASSERT_NE(ToolPalette, nullptr) << "a cancelled save prompt keeps the game";
    allow = true;
    Click(ID_EXIT);
    EXPECT_EQ(exits, 2);
    // Once the hook returns true the palette itself is gone by the end of the click.
    EXPECT_EQ(ToolPalette, nullptr);
}

TEST_F(PaletteTest, ExitWaitsForPlayersStillJoining) {
    int exits = 0;
    ToolPaletteHooks hooks;
    hooks.exitGame = [&] {
        ++exits;
        return true;
    };
    hooks.playersStillJoining = [] { return true; };
    SetToolPaletteHooks(hooks);
    env.session = true;
    // The list of message boxes belongs to the shared headless interface, so it is emptied before
    // counting.
    win::GetHeadlessUi().messageBoxes.clear();
    Open();
    Click(ID_EXIT);
    // The hook that ends the game must not even be asked while players are joining; the message
    // takes its place.
    EXPECT_EQ(exits, 0);
    ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 1u);
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].text,
              "There are players joining that do not have all the synchronization info yet.  Please wait for "
              "them to finish, and try to exit again.");
    EXPECT_NE(ToolPalette, nullptr);
}

TEST_F(PaletteTest, TooltipShowsOnceThePointerRestsOverAButton) {
    Open();
    win::InjectMouseMove(CentreOf(IDC_SOLVE_TOOL));
    win::PumpMessages();
    // Ten steps of 100 make a full second of manual time. Pumping after each step lets a timer
    // that has come due fire while the pointer rests.
    for (int i = 0; i < 10; ++i) {
        clock.Advance(100);
        win::PumpMessages();
    }
    EXPECT_EQ(win::GetHeadlessUi().toolTip, "Solve Tool (S)");
}

TEST_F(PaletteTest, ColourChosenInTheDialogGoesToBothRecordsAndTheCustomColoursAreKept) {
    Open();
    gPreferenceBlock = {};
    // Entry 3 is a marker on its way into the dialog and entry 5, set by the script, one on its
    // way out.
    gPreferenceBlock.customColours[3] = 0x123456;
    env.sounds.clear();
    // Starts at a value other than black, so the later check for 0 proves that the script really
    // ran and read the request.
    win::COLORREF startedAt = 0xFFFFFFFF;
    win::COLORREF customSeen = 0;
    win::GetHeadlessUi().colorDialogScript = [&](win::ColorDialogRequest& r) {
        startedAt = r.color;
        customSeen = r.custom[3];
        r.custom[5] = 0x00ABCDEF;
        // A COLORREF has red in its lowest byte, so this is 0x302010. The records hold the bytes
        // the other way round, 0x102030, which is what the loop expects.
        r.color = win::RGB(0x10, 0x20, 0x30);
        return win::IDOK;
    };
    struct Case {
        win::UINT id;
        uint32_t* state;
        uint32_t* prefs;
    };
    const Case cases[] = {
        {ID_COLOR_BACKGROUND, &gPuzzleState.backgroundColour, &gPreferenceBlock.backgroundColour},
        {ID_COLOR_PIECE_OUTLINE, &gPuzzleState.pieceOutlineColour, &gPreferenceBlock.pieceOutlineColour},
        {ID_COLOR_PUZZLE_OUTLINE, &gPuzzleState.puzzleOutlineColour, &gPreferenceBlock.puzzleOutlineColour},
        {ID_COLOR_SELECTION, &gPuzzleState.selectionColour, &gPreferenceBlock.selectionColour}};
    int modified = env.modified;
    for (const Case& c : cases) {
        EXPECT_TRUE(ChooseColour(c.id)) << c.id;
        EXPECT_EQ(*c.state, 0x102030u) << "blue in the lowest byte";
        EXPECT_EQ(*c.prefs, 0x102030u);
        // Each chosen colour marks the puzzle modified exactly once.
        EXPECT_EQ(env.modified, ++modified);
    }
    EXPECT_EQ(startedAt, 0u) << "the dialog starts at black";
    EXPECT_EQ(customSeen, 0x123456u);
    EXPECT_EQ(gPreferenceBlock.customColours[5], 0x00ABCDEFu);
    ASSERT_NE(ToolPalette, nullptr) << "the palette comes back after the dialog";
    EXPECT_TRUE(env.sounds.empty());

    // Cancel changes no colour.
    win::GetHeadlessUi().colorDialogScript = [](win::ColorDialogRequest& r) {
        // A colour is filled in before cancelling, so the test shows that the return value decides
        // and not the content of the request.
        r.color = win::RGB(1, 2, 3);
        return win::IDCANCEL;
    };
    EXPECT_FALSE(ChooseColour(ID_COLOR_BACKGROUND));
    EXPECT_EQ(gPuzzleState.backgroundColour, 0x102030u);
    EXPECT_FALSE(ChooseColour(ID_UNDO)) << "not a colour command";

    RestoreDefaultColours();
    for (const Case& c : cases) {
        // The defaults differ: the background becomes 0 and the three line colours 0xFFFFFFFF, in
        // the state and in the preferences alike.
        const uint32_t expected = c.id == ID_COLOR_BACKGROUND ? 0u : 0xFFFFFFFFu;
        EXPECT_EQ(*c.state, expected) << c.id;
        EXPECT_EQ(*c.prefs, expected) << c.id;
    }
    // The headless interface is shared, so the script is taken out again and cannot answer a
    // dialog in a later test.
    win::GetHeadlessUi().colorDialogScript = nullptr;
}

TEST(PaletteFaces, EveryButtonHasDistinctUpDownAndDisabledFaces) {
    for (const PaletteButtonInfo& b : kPaletteButtons) {
        const auto up = PaletteButtonFace(b, 0), down = PaletteButtonFace(b, 1),
                   off = PaletteButtonFace(b, 2);
        ASSERT_EQ(up.size(), 32u * 32u);
        EXPECT_NE(up, down) << b.text;
        EXPECT_NE(up, off) << b.text;
        // More than 150 of the 1024 pixels must differ from the plain grey, so a face without a
        // drawing does not pass.
        EXPECT_GT(std::count_if(up.begin(), up.end(), [](uint32_t c) { return c != 0xC0C0C0; }), 150)
            << b.text;
    }
    // Starting j at i + 1 compares each pair of buttons once and no button with itself.
    for (size_t i = 0; i < kPaletteButtons.size(); ++i)
        for (size_t j = i + 1; j < kPaletteButtons.size(); ++j)
            EXPECT_NE(PaletteButtonFace(kPaletteButtons[i], 0), PaletteButtonFace(kPaletteButtons[j], 0))
                << kPaletteButtons[i].text << " / " << kPaletteButtons[j].text;
}

} // namespace
