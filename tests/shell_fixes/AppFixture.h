// The application started headless into a small puzzle (5 x 3 pieces of a 200 x 150 picture), with
// message boxes, file dialogs and the close's sleep recorded.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/JoinPieces.h"
#include "model/PieceModel.h"
#include "pictures/DDSurface.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/CQuilfenApp.h"
#include "shell/ShellGlobals.h"
#include "shell/state/InstallFolder.h"
#include "tests/support/bitmap_support.h"
#include "tests/support/headless_app_support.h"

class AppFixture : public apptest::HeadlessAppTest {
  protected:
    AppFixture() : HeadlessAppTest("shell_fixes") {}

    void TearDown() override {
        app_.reset();
        HeadlessAppTest::TearDown();
    }

    // A 24-bit picture of one colour in the install folder.
    std::string WritePicture(const std::string& name, int width, int height, uint32_t colour) {
        return bmptest::WritePlainBmp(folder_ + "/" + name, width, height, colour);
    }

    // The application with a puzzle in play, as a new puzzle leaves it: modified.
    void StartWithPuzzle() {
        app_ = std::make_unique<CQuilfenApp>();
        app_->SetPlatform(Platform());
        AppTestHooks hooks;
        hooks.newPuzzlePicture = WritePicture("hook.bmp", 200, 150, 0x3060A0);
        hooks.columns = 5;
        hooks.rows = 3;
        hooks.settleMs = 1;
        app_->SetTestHooks(hooks);
        ASSERT_TRUE(app_->InitInstance());
        ASSERT_TRUE(shell::PuzzlePicture);
        ASSERT_NE(app_->Doc(), nullptr);
        ASSERT_EQ(CountPieces(TableList), 15);
        Ui().messageBoxes.clear();
    }

    win::HeadlessUi& Ui() { return win::GetHeadlessUi(); }
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const auto& m : Ui().messageBoxes)
            out.push_back(m.text);
        return out;
    }
    // Answers every message box with `answer`, and every file dialog with `file` (empty: Cancel).
    void Answer(int answer, const std::string& file = {}) {
        Ui().messageBoxScript = [answer](const win::HeadlessUi::MessageBoxCall&) { return answer; };
        Ui().fileDialogScript = [this, file](win::FileDialogRequest& request) {
            ++fileDialogs_;
            if (file.empty()) return win::IDCANCEL;
            request.fileName = file;
            return win::IDOK;
        };
    }

    std::unique_ptr<CQuilfenApp> app_;
    int fileDialogs_ = 0;
};
