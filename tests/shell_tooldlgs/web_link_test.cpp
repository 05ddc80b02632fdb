// The web-link launcher hands the address to a fixed program as one argument, never through a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pictures/DDSurface.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/CWebLinkWnd.h"

namespace {

namespace fs = std::filesystem;

// Replaces the browser by a small script that writes its argument count and arguments to a file,
// so a test can compare byte for byte what the launcher passed on. SetUp builds the script in a
// fresh temporary folder, and the tests start it through LaunchWebBrowser or through the link
// window. They then read the record with WaitForOutput, because the launcher can return before the
// script has written it. A launch that must fail is checked by its error code and by the absence
// of the record.
class WebLink : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a modifiable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/tooldlgs_weblink_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        out_ = dir_ + "/argv.out";
        // The space in the name is deliberate: a command line split at blanks would not find this
        // program.
        program_ = dir_ + "/fake browser";
        // Records its argument count and each argument, NUL-terminated.
        std::ofstream(program_)
            << "#!/bin/sh\n"
            << "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" << out_
            << ".tmp'\nmv '" << out_ << ".tmp' '" << out_ << "'\n";
        ::chmod(program_.c_str(), 0755);
    }
    void TearDown() override {
        // The error_code form does not throw for a failed removal, so cleanup cannot end the test
        // run with an exception.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Polls for up to 500 times 10 ms, about 5 seconds. The script writes to a temporary name and
    // renames it, so once the file exists it is complete. On a timeout the result is an empty
    // string and the caller's comparison fails.
    std::string WaitForOutput() {
        for (int i = 0; i < 500 && !fs::exists(out_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_, out_, program_;
};

TEST_F(WebLink, HostileAddressReachesTheProgramAsOneArgumentWithoutAShell) {
    // Blanks, quotes, a semicolon, two kinds of command substitution, a pipe, an ampersand and a
    // redirection: four of these would leave a marker file in the folder if a shell read the
    // address.
    const std::string address = "https://x.example/a b\"c'd;touch " + dir_ + "/semi;$(touch " + dir_ +
                                "/subst)`touch " + dir_ + "/tick`|x&y>" + dir_ + "/redir";
    ASSERT_EQ(LaunchWebBrowser(program_, address), 0);
    const std::string recorded = WaitForOutput();
    // The NULs are added as characters because a string literal would end at the first one. The
    // leading 1 is the argument count, so the address was not split.
    EXPECT_EQ(recorded, std::string("1") + '\0' + address + '\0');
    for (const char* name : {"semi", "subst", "tick", "redir"})
        EXPECT_FALSE(fs::exists(dir_ + "/" + name)) << name;
}

TEST_F(WebLink, FailuresAreReportedNotHidden) {
    EXPECT_EQ(LaunchWebBrowser(dir_ + "/missing", "https://x.example/"), ENOENT);
    // A name without a slash is looked up in PATH, one with a slash is used as it stands; both
    // report ENOENT when nothing is found.
    EXPECT_EQ(LaunchWebBrowser("no-such-launcher-for-tests", "https://x.example/"), ENOENT);
    // An address never becomes an option of the launcher.
    EXPECT_EQ(LaunchWebBrowser(program_, "--help"), EINVAL);
    EXPECT_EQ(LaunchWebBrowser(program_, ""), EINVAL);
    // A file newly written this way has no execute permission. It exists, so the test asks for an
    // error but does not fix which one.
    const std::string notExecutable = dir_ + "/plain";
    std::ofstream(notExecutable) << "x";
    EXPECT_NE(LaunchWebBrowser(notExecutable, "https://x.example/"), 0);
    EXPECT_FALSE(fs::exists(out_));
}

TEST_F(WebLink, OnlyAbsoluteFoldersOfThePathAreSearched) {
    const std::string launcher = dir_ + "/rel-launcher";
    fs::copy_file(program_, launcher);
    ::chmod(launcher.c_str(), 0755);
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const fs::path oldDir = fs::current_path();
    // Makes the folder of the launcher the current one, so an empty or "." entry in PATH would
    // find it if such entries were searched.
    fs::current_path(dir_);
    // Empty and relative entries stand for the current folder: a program lying there is not run.
    ::setenv("PATH", ":.:sub:/nonexistent-folder", 1);
    EXPECT_EQ(LaunchWebBrowser("rel-launcher", "https://x.example/"), ENOENT);
    ::setenv("PATH", (dir_ + ":" + oldPath).c_str(), 1); // the launcher itself needs the rest
    EXPECT_EQ(LaunchWebBrowser("rel-launcher", "https://x.example/"), 0);
    ::setenv("PATH", oldPath.c_str(), 1);
    // PATH and the current folder belong to the whole process; both are put back before the result
    // is checked and before TearDown removes the folder.
    fs::current_path(oldDir);
    EXPECT_EQ(WaitForOutput(), std::string("1") + '\0' + "https://x.example/" + '\0');
}

// Adds a headless screen and a parent window to the fake browser. The screen must exist before the
// window system, which receives a plain pointer to it, and the system before the parent.
class WebLinkWindowTest : public WebLink {
  protected:
    void SetUp() override {
        WebLink::SetUp();
        screen_ = std::make_unique<win::MemoryScreen>(800, 600);
        win::InitWindowSystem(screen_.get());
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::SetNativeUi(nullptr);
        parent_ = std::make_unique<win::Window>();
        ASSERT_TRUE(parent_->Create("", win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, 800, 600}, nullptr));
    }
    void TearDown() override {
        // Reverse order of SetUp: the parent goes while the window system still runs, and the
        // screen stays until the system has shut down.
        parent_.reset();
        win::ShutdownWindowSystem();
        win::ResetQuit();
        screen_.reset();
        WebLink::TearDown();
    }
    // A press and a release at the same point after a move there; the pump then handles them, so
    // the effects can be checked as soon as this returns.
    void Click(win::POINT p) {
        win::InjectMouseMove(p);
        win::InjectMouseButton(win::MouseButton::Left, true, p);
        win::InjectMouseButton(win::MouseButton::Left, false, p);
        win::PumpMessages();
    }
    std::unique_ptr<win::MemoryScreen> screen_;
    std::unique_ptr<win::Window> parent_;
};

TEST_F(WebLinkWindowTest, ClickOnTheStripOpensTheAddressAndOkDestroysTheWindow) {
    // Created with new and never deleted here, since the link window takes the picture over.
    auto* picture = new DDSurface();
    ASSERT_TRUE(picture->Create(640, 400, 8));
    CWebLinkWnd* window = RunWebLinkWindow(parent_.get(), picture);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WebLinkWindow, window);
    ASSERT_NE(window->OkButton().GetDlgCtrlID(), 0u);
    EXPECT_EQ(window->OkButton().GetWindowText(), "OK");
    // Replaced before the first click, so the test never starts a real browser.
    window->launcher = program_;
    win::PumpMessages();

    Click(win::POINT{100, 200}); // above the strip: nothing
    EXPECT_FALSE(fs::exists(out_));
    Click(win::POINT{100, 390});
    EXPECT_EQ(WaitForOutput(), std::string("1") + '\0' + kWebLinkAddress + '\0');

    window->launcher = dir_ + "/missing";
    Click(win::POINT{100, 395});
    // Exactly one message box: the failed launch reported itself and the successful one before it
    // did not.
    ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 1u);

    Click(win::POINT{600, 378}); // the OK button
    // The pointer is cleared when the window goes; the local window must not be used from here on.
    EXPECT_EQ(WebLinkWindow, nullptr);
}

} // namespace

namespace {

TEST_F(WebLinkWindowTest, CloseDeletesTheWindowHeldByThePointerAndASecondOpenReusesIt) {
    auto* first = new DDSurface();
    ASSERT_TRUE(first->Create(640, 400, 8));
    CWebLinkWnd* window = RunWebLinkWindow(parent_.get(), first);
    ASSERT_NE(window, nullptr);
    auto* second = new DDSurface();
    ASSERT_TRUE(second->Create(640, 400, 8));
    // With a window already open, the call returns that window and disposes of the new picture, so
    // second must not be used afterwards.
    EXPECT_EQ(RunWebLinkWindow(parent_.get(), second), window); // the open one; the picture is not kept
    EXPECT_EQ(window->Picture(), first);
    // The close message is posted, so the window lives until the pump handles it.
    window->PostMessage(win::WM_CLOSE);
    win::PumpMessages();
    EXPECT_EQ(WebLinkWindow, nullptr); // and the leak checker sees the object and picture freed
}

} // namespace
