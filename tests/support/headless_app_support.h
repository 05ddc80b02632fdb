// What the tests that start the whole application headless share: a temporary install folder, the
// window system on a 1024 x 768 memory screen, the headless UI cleared, the close's sleep counted
// instead of slept, and all of it undone after each test. The clocked form adds an injected tick
// clock and mouse input that moves it on; InstallView puts the program's view into every frame.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/win/native_ui.h"
#include "platform/win/tick.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/CQuilfenApp.h"
#include "shell/CQuilfenView.h"
#include "shell/state/InstallFolder.h"

namespace apptest {

class HeadlessAppTest : public ::testing::Test {
  protected:
    // `name` starts the name of the test's install folder under /tmp.
    explicit HeadlessAppTest(std::string name) : name_(std::move(name)) {}

    void SetUp() override {
        std::string tmpl = "/tmp/" + name_ + "_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        folder_ = tmpl;
        ASSERT_TRUE(shell::SetInstallFolder(folder_));
        previous_ = std::filesystem::current_path();
        win::InitWindowSystem(&screen_);
        win::GetHeadlessUi() = win::HeadlessUi{};
        CMainFrame::SetSleepForTests([this](int ms) { slept_ += ms; });
    }
    void TearDown() override {
        SetViewFactory(nullptr);
        CMainFrame::SetSleepForTests(nullptr);
        win::ShutdownWindowSystem();
        win::ResetQuit();
        std::filesystem::current_path(previous_);
        shell::ResetInstallFolder();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // The program's view (or a view of type View) in every main frame the application creates;
    // TearDown takes the factory away again.
    template <class View = CQuilfenView> static void InstallView() {
        SetViewFactory([](CMainFrame& frame) -> win::Window* {
            auto* view = new View();
            view->SetAutoDelete(true);
            if (!view->CreateView(&frame, frame.ClientRect())) {
                delete view;
                return nullptr;
            }
            return view;
        });
    }

    // The platform on the memory screen, without sound; a test may add to it.
    virtual AppPlatform Platform() {
        AppPlatform p;
        p.screen = &screen_;
        p.soundEffects = false;
        return p;
    }

    // An instance on this test's platform started while another holds the single-instance lock:
    // it does not start.
    void RunSecondInstance() {
        CQuilfenApp app;
        AppPlatform p = Platform();
        p.acquireSingleInstance = [] { return false; };
        app.SetPlatform(p);
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance();
    }

    std::string folder_;
    std::filesystem::path previous_;
    win::MemoryScreen screen_{1024, 768};
    int slept_ = 0; // what the close would have slept, in milliseconds

  private:
    std::string name_;
};

// The same with the tick clock injected, so that mouse input can be timed.
class ClockedAppTest : public HeadlessAppTest {
  protected:
    using HeadlessAppTest::HeadlessAppTest;

    void SetUp() override {
        win::SetTickSource(clock_.Source());
        HeadlessAppTest::SetUp();
    }
    void TearDown() override {
        HeadlessAppTest::TearDown();
        win::SetTickSource(nullptr);
    }

    void Settle(int steps = 20) {
        for (int i = 0; i < steps; ++i) {
            clock_.Advance(20);
            win::PumpMessages();
        }
    }

    void Click(win::POINT at) {
        win::InjectMouseMove(at);
        win::PumpMessages();
        win::InjectMouseButton(win::MouseButton::Left, true, at);
        win::PumpMessages();
        clock_.Advance(30);
        win::InjectMouseButton(win::MouseButton::Left, false, at);
        win::PumpMessages();
    }

    // Mouse input with the clock moving on, so that moves are sent and clicks stay single.
    void Drag(win::POINT from, win::POINT to) {
        win::InjectMouseMove(from);
        win::PumpMessages();
        win::InjectMouseButton(win::MouseButton::Left, true, from);
        win::PumpMessages();
        for (int i = 1; i <= 10; ++i) {
            clock_.Advance(30);
            win::InjectMouseMove({from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10});
            win::PumpMessages();
        }
        clock_.Advance(30);
        win::InjectMouseButton(win::MouseButton::Left, false, to);
        Settle();
    }

    win::ManualTickClock clock_{50000};
};

} // namespace apptest
