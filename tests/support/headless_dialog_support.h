// What the tests that drive dialogs on the headless backend share: the window system on an
// 800 x 600 memory screen, the headless UI cleared before and after each test, and ways to script
// a modal dialog and press its buttons.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/win/dialog.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"

namespace headlesstest {

class HeadlessDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        screen_ = std::make_unique<win::MemoryScreen>(800, 600);
        win::InitWindowSystem(screen_.get());
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::SetNativeUi(nullptr);
    }
    void TearDown() override {
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::ShutdownWindowSystem();
        win::ResetQuit();
        screen_.reset();
    }
    // `f` acts on the next modal dialog from inside its loop.
    static void Script(std::function<void(win::Dialog&)> f) {
        win::GetHeadlessUi().dialogScript = std::move(f);
    }
    static void Press(win::Dialog& d, int id) {
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(id, win::BN_CLICKED));
    }

    std::unique_ptr<win::MemoryScreen> screen_;
};

} // namespace headlesstest
