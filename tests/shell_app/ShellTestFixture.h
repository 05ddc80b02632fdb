// A headless shell: the window layer on a memory screen, a full-screen main frame, the display
// and the back buffer, with message boxes recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "model/ModelBinding.h"
#include "model/PieceModel.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/win/native_ui.h"
#include "platform/win/resources.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/PuzzleBuilder.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellGlobals.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"
#include "tests/support/bitmap_support.h"

class HeadlessShell : public ::testing::Test {
  protected:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;

    // A fresh install folder holding the built-in splash picture.
    static std::string MakeInstallFolder() {
        char tmpl[] = "/tmp/shell_app_test_XXXXXX";
        const char* dir = ::mkdtemp(tmpl);
        return dir ? std::string(dir) : std::string();
    }
    static void WriteSplash(const std::string& folder) {
        std::filesystem::create_directories(folder + "/gfx");
        const auto data = win::FindResource("GFXFILE", "splash.tqx");
        ASSERT_TRUE(data.has_value());
        std::ofstream(folder + "/gfx/splash.tqx", std::ios::binary)
            .write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
    }

    void SetUp() override {
        folder_ = MakeInstallFolder();
        ASSERT_FALSE(folder_.empty());
        ASSERT_TRUE(shell::SetInstallFolder(folder_));
        WriteSplash(folder_);
        screen_ = std::make_unique<win::MemoryScreen>(kWidth, kHeight);
        win::InitWindowSystem(screen_.get());
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::SetNativeUi(nullptr);
        shell::AttachDisplayToScreen(screen_.get());
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->CreateFrame());
        frame_->ShowWindow(win::SW_SHOW);
        shell::GameDisplay = std::make_unique<DDDisplay>();
        ASSERT_TRUE(shell::GameDisplay->Create(frame_.get(), kWidth, kHeight, 8, TRUE, TRUE));
        shell::BackBuffer = std::make_unique<DDSurface>();
        ASSERT_TRUE(shell::BackBuffer->CreateCompatible(*shell::GameDisplay, kWidth, kHeight));
    }

    void TearDown() override {
        shell::BackBuffer.reset();
        if (shell::GameDisplay) shell::GameDisplay->Shutdown();
        shell::GameDisplay.reset();
        if (frame_ && frame_->IsWindow()) frame_->DestroyWindow();
        frame_.reset();
        shell::DetachDisplayFromScreen();
        win::ShutdownWindowSystem();
        win::ResetQuit();
        screen_.reset();
        shell::ResetInstallFolder();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    win::HeadlessUi& Ui() { return win::GetHeadlessUi(); }

    std::string folder_;
    std::unique_ptr<win::MemoryScreen> screen_;
    std::unique_ptr<CMainFrame> frame_;
};

// The same for tests that cut puzzles: the game's model installed, the puzzle state and the
// preferences fresh, and the puzzle freed after each test.
class PuzzleShell : public HeadlessShell {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessShell::SetUp());
        InstallGameModelEnvironment();
        shell::gPuzzleState = shell::PuzzleState{};
        shell::gPreferenceBlock = shell::PreferenceBlock{};
    }
    void TearDown() override {
        shell::FreePuzzle();
        HeadlessShell::TearDown();
    }

    // A picture of stripes as `name` in the install folder (with any folders the name holds).
    std::string WritePicture(const std::string& name, int width, int height, int depth = 24) {
        const std::string path = folder_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return bmptest::WriteStripedBmp(path, width, height, depth);
    }
    // A 24-bit picture of one colour, likewise.
    std::string WritePlainPicture(const std::string& name, int width, int height, uint32_t colour) {
        return bmptest::WritePlainBmp(folder_ + "/" + name, width, height, colour);
    }

    // The puzzle to cut next: `picture` in columns x rows pieces.
    static void ChoosePuzzle(const std::string& picture, uint32_t columns, uint32_t rows) {
        std::snprintf(shell::gPuzzleState.picturePath, sizeof shell::gPuzzleState.picturePath, "%s",
                      picture.c_str());
        shell::gPuzzleState.columns = columns;
        shell::gPuzzleState.rows = rows;
    }
    // That puzzle loaded and cut.
    static void CutPuzzle(const std::string& picture, uint32_t columns = 4, uint32_t rows = 3) {
        ChoosePuzzle(picture, columns, rows);
        ASSERT_TRUE(shell::LoadPuzzlePicture());
        ASSERT_TRUE(shell::BuildPuzzle());
        ASSERT_TRUE(PieceArray);
    }
};
