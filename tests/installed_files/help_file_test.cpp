// The help file the game installs into its install folder replaces an old copy whole, keeping the
// old copy's permissions and a symbolic link in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/resources.h"
#include "shell/ViewCommands.h"
#include "shell/state/InstallFolder.h"
#include "tests/support/file_test_support.h"

namespace fs = std::filesystem;

namespace {

using filetest::Contents;
using filetest::ModeOf;

class HelpFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        install_ = filetest::MakeTempFolder("help-file");
        ASSERT_FALSE(install_.empty());
        ASSERT_TRUE(shell::SetInstallFolder(install_));
        const auto resource = win::FindResource("HELPFILE", "quilfen.hlp");
        ASSERT_TRUE(resource.has_value());
        help_.assign(reinterpret_cast<const char*>(resource->data()), resource->size());
    }
    void TearDown() override {
        shell::ResetInstallFolder();
        filetest::RemoveFolder(install_);
    }
    std::string install_, help_;
};

TEST_F(HelpFileTest, AnOldCopyBehindALinkIsReplacedWithTheLinkKept) {
    fs::create_directory(install_ + "/shared");
    const std::string target = install_ + "/shared/quilfen.hlp", link = install_ + "/quilfen.hlp";
    std::ofstream(target) << "an old help file";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink("shared/quilfen.hlp", link);
    shell::InstallHelpFile();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(Contents(target) == help_) << "the link's target still holds the old copy";
    EXPECT_EQ(ModeOf(target), mode_t(0640));
    // Nothing but the two copies and the link's folder is left in the install folder.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(install_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 3);
    EXPECT_TRUE(Contents(install_ + "/quilfen.html") == help_);
}

} // namespace
