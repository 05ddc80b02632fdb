// The palette's Exit on the host of a network game waits while a player who joined the running
// game is still being brought up to date; otherwise it goes on to the view's exit.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "net/DeliveryFunctions.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "pictures/MoviePicture.h"
#include "platform/dplay/dplay.h"
#include "platform/win/native_ui.h"
#include "platform/win/screen.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shell/CToolPalette.h"
#include "shell/InputBinding.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace {

using namespace shell;

// Sends the palette's Exit to a tool palette whose surroundings are replaced by small doubles, and
// checks whether it ends in a message or in a command to the view. PublishedSession says who is
// host and which phase each player is in, and CommandView records the commands that arrive.
// SessionEnvironment leads the palette to that view. The PaletteExit fixture ties them to the
// global network and shell state and unties them afterwards. One test asks
// HostHasPlayersStillJoining directly, the other goes through the palette window.
constexpr win::UINT kExitGame = 32845;

// A session that answers who is host and each player's published data.
class PublishedSession : public dplay::Session {
  public:
    bool host = true;
    // Keyed by player id and serialized again at each query, so a phase changed by a test is seen
    // the next time it is asked for.
    std::map<dplay::DPID, net::PlayerData> data;

    dplay::HRESULT GetCaps(uint32_t, dplay::Caps& caps) override {
        caps.flags = host ? dplay::DPCAPS_ISHOST : 0;
        return dplay::DP_OK;
    }
    dplay::HRESULT GetPlayerData(dplay::DPID id, std::vector<uint8_t>& out) override {
        const auto it = data.find(id);
        if (it == data.end()) return dplay::DPERR_INVALIDPLAYER;
        // The data goes out as the serialized image, so the code under test has to decode it as it
        // would a player's published bytes.
        const net::PlayerDataImage image = net::SerializePlayerData(it->second);
        out.assign(image.begin(), image.end());
        return dplay::DP_OK;
    }
    // The calls from here to Receive fail, so a wait cannot be decided by anything but the host
    // flag, the player data and the state the fixture sets.
    dplay::HRESULT CreatePlayer(const std::string&, dplay::ArrivalNotify, const void*, uint32_t, uint32_t,
                                dplay::DPID&) override {
        return dplay::DPERR_GENERIC;
    }
    dplay::HRESULT DestroyPlayer(dplay::DPID) override { return dplay::DPERR_GENERIC; }
    dplay::HRESULT EnumPlayers(std::vector<dplay::DPID>&) override { return dplay::DPERR_GENERIC; }
    dplay::HRESULT GetPlayerName(dplay::DPID, std::string&) override { return dplay::DPERR_GENERIC; }
    dplay::HRESULT SetPlayerData(dplay::DPID, const void*, uint32_t, uint32_t) override {
        return dplay::DPERR_GENERIC;
    }
    dplay::HRESULT GetSessionDesc(dplay::SessionDesc&) override { return dplay::DPERR_GENERIC; }
    dplay::HRESULT SetSessionDesc(const dplay::SessionDesc&) override { return dplay::DPERR_GENERIC; }
    dplay::HRESULT Send(dplay::DPID, dplay::DPID, uint32_t, const void*, uint32_t) override {
        return dplay::DPERR_GENERIC;
    }
    dplay::HRESULT Receive(dplay::DPID&, dplay::DPID&, uint32_t, void*, uint32_t&) override {
        return dplay::DPERR_GENERIC;
    }
    dplay::HRESULT Close() override { return dplay::DP_OK; }
};

class CommandView : public win::Window {
  public:
    std::vector<win::UINT> commands;
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::WM_COMMAND) {
            // The low word of wParam is the command id; the high word carries a notification code
            // and is dropped. Returning 0 ends the command here, while other messages keep their
            // normal window handling.
            commands.push_back(win::LOWORD(wParam));
            return 0;
        }
        return win::Window::WindowProc(message, wParam, lParam);
    }
};

class SessionEnvironment : public GameInputEnvironment {
  public:
    win::Window* view = nullptr;
    win::Window* ViewWindow() const override { return view; }
    // Stays true even when a test sets net::SessionOpen to 0; the two are separate.
    bool SessionOpen() const override { return true; }
};

net::PlayerData InPhase(uint32_t phase) {
    net::PlayerData d;
    d.phase = phase;
    return d;
}

class PaletteExit : public ::testing::Test {
  protected:
    // The window system needs the screen before a window can be created, and the environment gets
    // its view once that window exists. Slots, local player and session object are set last,
    // giving a host with two other players.
    void SetUp() override {
        screen_ = std::make_unique<win::MemoryScreen>(640, 480);
        win::InitWindowSystem(screen_.get());
        win::GetHeadlessUi() = win::HeadlessUi{};
        gPlayArea = {640, 480};
        gPuzzleState = {};
        gPuzzleState.gameState = kGamePlaying;
        SetToolPaletteHooks({});
        // The environment in place before is kept so that TearDown can put it back.
        previous_ = SetInputEnvironment(&env_);
        InstallToolPalette(env_);
        ASSERT_TRUE(view_.Create("", win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, 640, 480}, nullptr));
        env_.view = &view_;
        net::ClearPlayerSlots();
        net::OccupySlot(0, 0x100); // the host's own player
        net::OccupySlot(1, 0x101);
        net::OccupySlot(2, 0x102);
        net::LocalPlayerId = 0x100;
        net::SessionOpen = 1;
        net::SetDirectPlayObject(&session_);
    }
    // Undoes SetUp, starting with the session so that nothing still points at this fixture's
    // objects. The palette goes before the view it was created on, and the window system is shut
    // down before the screen it was given is freed.
    void TearDown() override {
        net::SetDirectPlayObject(nullptr);
        net::SessionOpen = 0;
        net::LocalPlayerId = 0;
        net::ClearPlayerSlots();
        DestroyToolPalette();
        // TearDown also runs when the assertion in SetUp fails, and then there may be no view to
        // destroy.
        if (view_.IsWindow()) view_.DestroyWindow();
        win::PumpMessages();
        SetInputEnvironment(previous_);
        SetToolPaletteRecreator(nullptr);
        SetToolPaletteHooks({});
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::ShutdownWindowSystem();
        screen_.reset();
    }

    std::unique_ptr<win::MemoryScreen> screen_;
    PublishedSession session_;
    SessionEnvironment env_;
    InputEnvironment* previous_ = nullptr;
    CommandView view_;
};

// The first row meets each condition and waits; the others change one thing each. In the fourth,
// slot 2 is free although the session still publishes its player as synchronising, so published
// data alone must not cause a wait.
TEST_F(PaletteExit, OnlyTheHostWaitsAndOnlyForAPlayerBeingSynchronised) {
    const struct {
        bool host;
        uint32_t phase; // of the player in slot 2
        bool usedSlot;  // slot 2 in use
        bool waits;
    } cases[] = {
        {true, net::kPhaseSynchronising, true, true},   {true, net::kPhasePlaying, true, false},
        {true, net::kPhaseDownloading, true, false},    {true, net::kPhaseSynchronising, false, false},
        {false, net::kPhaseSynchronising, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "host " << c.host << " phase " << c.phase << " used " << c.usedSlot);
        session_.host = c.host;
        session_.data = {{0x100, InPhase(net::kPhasePlaying)},
                         {0x101, InPhase(net::kPhasePlaying)},
                         {0x102, InPhase(c.phase)}};
        // The slot is set both ways in each round because the fourth row frees it and the fifth
        // needs it occupied again.
        if (c.usedSlot)
            net::OccupySlot(2, 0x102);
        else
            net::FreeSlot(2);
        EXPECT_EQ(HostHasPlayersStillJoining(), c.waits);
    }
    // Restores the setting of the first row, which did wait, since the last row left the host flag
    // false. The closed session is then the single difference.
    net::SessionOpen = 0;
    session_.host = true;
    net::OccupySlot(2, 0x102);
    session_.data[0x102] = InPhase(net::kPhaseSynchronising);
    EXPECT_FALSE(HostHasPlayersStillJoining()) << "without a session nobody is joining";
}

TEST_F(PaletteExit, ExitOnTheHostWaitsForALateJoinerThenGoesOn) {
    session_.data = {{0x100, InPhase(net::kPhasePlaying)},
                     {0x101, InPhase(net::kPhasePlaying)},
                     {0x102, InPhase(net::kPhaseSynchronising)}};
    ASSERT_NE(CreateToolPalette(&view_), nullptr);
    win::PumpMessages();
    // The first Exit meets the player in slot 2 in the synchronising phase, so it must stop at the
    // message.
    ToolPalette->SendMessage(win::WM_COMMAND, palette::ID_EXIT);
    win::PumpMessages();
    ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 1u);
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].text,
              "There are players joining that do not have all the synchronization info yet.  Please wait for "
              "them to finish, and try to exit again.");
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].caption, "Varnacle Vesk");
    EXPECT_TRUE(view_.commands.empty()) << "the game went on to its exit";
    // The refused Exit must leave the palette standing, because the second one is sent to the same
    // window.
    ASSERT_NE(ToolPalette, nullptr);

    // Synchronised: the same Exit now reaches the view's exit.
    session_.data[0x102] = InPhase(net::kPhasePlaying);
    ToolPalette->SendMessage(win::WM_COMMAND, palette::ID_EXIT);
    win::PumpMessages();
    // The recorded messages were not cleared, so a count still at 1 means the second Exit showed
    // none.
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes.size(), 1u);
    // Exactly one command arrived, and under the view's id 32845 instead of the palette's own
    // ID_EXIT.
    EXPECT_EQ(view_.commands, std::vector<win::UINT>{kExitGame});
}

} // namespace
