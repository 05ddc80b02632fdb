// Every file the program writes keeps the old file's permissions, keeps a symbolic link in its
// place and takes the umask when it is new.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pictures/GPFCodec.h"
#include "pictures/GPFImage.h"
#include "pictures/PictureFile.h"
#include "platform/win/ini_file.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PreferenceFile.h"
#include "tests/support/file_test_support.h"

namespace fs = std::filesystem;

namespace {

using filetest::Contents;
using filetest::ModeOf;
using filetest::Names;

// One row of the parameter table. fileName must be the name that write creates inside the folder,
// since the tests look for the result under it, and write answers whether the save succeeded.
struct Writer {
    const char* name;
    const char* fileName;
    mode_t newMode; // what a new file gets under the umask 022
    std::function<bool(const std::string& folder)> write;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Writer& w, std::ostream* os) {
    *os << w.name;
}

// Builds an encoded 8 by 5 picture in memory. The 40 values step by 7 and wrap at 256, so index 37
// holds 259 - 256 = 3.
std::vector<uint8_t> GpfSample() {
    std::vector<uint8_t> values(8 * 5);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint8_t(i * 7);
    return *gpf::EncodePicture(values, 8, 5, std::vector<uint8_t>(12, 9), 4);
}

const Writer kWriters[] = {
    {"ini", "settings.ini", 0644,
     [](const std::string& folder) {
         return win::ReplaceFileContents(folder + "/settings.ini", "[s]\nk=v\n");
     }},
    {"picture", "picture.bmp", 0644,
     [](const std::string& folder) {
         const std::vector<uint8_t> bytes(100, 0x42);
         return WriteFileReplacing((folder + "/picture.bmp").c_str(), bytes);
     }},
    {"gpf", "picture.gpf", 0644,
     [](const std::string& folder) {
         GPFImage image;
         // The image is loaded first, and a failed load skips the write and makes the row fail.
         return image.LoadMemory(GpfSample()) && WriteGPFFile((folder + "/picture.gpf").c_str(), image);
     }},
    {"preferences", "quilvesk.prf", 0644,
     [](const std::string& folder) {
         // The install folder is global state that WritePreferences depends on. It is reset before
         // use and again afterwards, so that no later test sees a folder that has been removed.
         shell::ResetInstallFolder();
         const bool set = shell::SetInstallFolder(folder);
         const bool ok = set && shell::WritePreferences(0) == TRUE;
         shell::ResetInstallFolder();
         return ok;
     }},
};

class WritersTest : public ::testing::TestWithParam<Writer> {
  protected:
    void SetUp() override {
        dir = filetest::MakeTempFolder("writers");
        ASSERT_FALSE(dir.empty());
        // The fixed mask makes the newMode column hold whatever mask the tests were started with.
        oldMask = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask);
        filetest::RemoveFolder(dir);
    }
    std::string dir;
    mode_t oldMask = 0;
};

TEST_P(WritersTest, NewFileTakesTheUmask) {
    ASSERT_TRUE(GetParam().write(dir));
    const std::string path = dir + "/" + GetParam().fileName;
    EXPECT_EQ(ModeOf(path), GetParam().newMode) << std::oct << ModeOf(path);
    EXPECT_EQ(Names(dir), std::vector<std::string>{GetParam().fileName});
}

TEST_P(WritersTest, ReplacingKeepsTheOldMode) {
    const std::string path = dir + "/" + GetParam().fileName;
    // Neither mode equals the 0644 that a new file gets here, so a writer that forgets the old
    // mode fails on both.
    for (mode_t mode : {mode_t(0640), mode_t(0664)}) {
        std::ofstream(path) << "old";
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(GetParam().write(dir));
        // Each writer has its own format, so the test asks just that the old text is gone.
        EXPECT_NE(Contents(path), "old");
        EXPECT_EQ(ModeOf(path), mode) << std::oct << ModeOf(path);
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{GetParam().fileName});
}

TEST_P(WritersTest, ALinkStaysALinkAndItsTargetIsWritten) {
    fs::create_directory(dir + "/real");
    const std::string target = dir + "/real/" + GetParam().fileName;
    const std::string link = dir + "/" + GetParam().fileName;
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    // The link text is relative to the link's folder, so it leads to real/ beside the link.
    fs::create_symlink(std::string("real/") + GetParam().fileName, link);
    ASSERT_TRUE(GetParam().write(dir));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(Contents(target), "old");
    // A single name shows that the writer left no temporary next to the target.
    EXPECT_EQ(Names(dir + "/real"), std::vector<std::string>{GetParam().fileName});
}

// The generator turns the row's name into the test's suffix, as in
// Files/WritersTest.NewFileTakesTheUmask/ini. Names must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, WritersTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
