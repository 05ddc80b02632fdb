/*
 * Exercises the INI functions in win:: against real files in a temporary folder. SetUp points the
 * process-wide profile folder at a path that does not exist yet, so bare names such as ostrel.ini
 * land there, and TearDown clears the setting before the folder is removed. Tests write through
 * WritePrivateProfileString and then either read the value back or compare the file's exact bytes
 * with Slurp. Put bypasses the writer, to plant files it would not produce itself.
 */
#include "platform/win/ini_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string and not
        // a literal.
        std::string pattern = (fs::temp_directory_path() / "ini-test-XXXXXX").string();
        root = mkdtemp(pattern.data());
        folder = root + "/config/ostrel"; // not there yet: the first write makes it
        win::SetProfileFolder(folder);
    }
    void TearDown() override {
        win::SetProfileFolder("");
        fs::remove_all(root);
    }
    std::string Slurp(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Put(const std::string& path, const std::string& text) const {
        // The profile folder does not exist until something is written, so a planted file needs
        // its parents made first.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string root, folder;
};

TEST_F(IniFileTest, BareNamesLiveInTheConfigFolderOfTheEnvironment) {
    // The folder set by SetUp would take precedence over the environment, so it is cleared first.
    win::SetProfileFolder("");
    const char* old = getenv("XDG_CONFIG_HOME");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    EXPECT_EQ(win::ProfilePath("ostrel.ini"), root + "/ostrel/ostrel.ini");
    setenv("XDG_CONFIG_HOME", "relative/dir", 1); // not absolute: the home folder's .config
    const char* home = getenv("HOME");
    // Without an absolute HOME there is no predictable fallback path to compare with, so the check
    // is skipped.
    if (home && home[0] == '/') {
        EXPECT_EQ(win::ProfilePath("ostrel.ini"), std::string(home) + "/.config/ostrel/ostrel.ini");
    }
    // An unset variable is restored as unset, which is not the same as setting it to an empty
    // string.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(IniFileTest, WrittenValueIsReadBackAndMissingOnesAreAbsent) {
    // Here neither the file nor its folder exists, and the read answers with no value instead of
    // failing.
    EXPECT_FALSE(win::GetPrivateProfileString("Quilfen", "midiDir", 256, "ostrel.ini").has_value());
    ASSERT_TRUE(win::WritePrivateProfileString("Quilfen", "midiDir", "/home/me/My Music/", "ostrel.ini"));
    EXPECT_EQ(win::GetPrivateProfileString("Quilfen", "midiDir", 256, "ostrel.ini"), "/home/me/My Music/");
    // Sections and keys match without regard to case.
    EXPECT_EQ(win::GetPrivateProfileString("QUILFEN", "MidiDir", 256, "ostrel.ini"), "/home/me/My Music/");
    EXPECT_FALSE(win::GetPrivateProfileString("Other", "midiDir", 256, "ostrel.ini").has_value());
    EXPECT_FALSE(win::GetPrivateProfileString("Quilfen", "other", 256, "ostrel.ini").has_value());
    // Rewriting replaces the value in place rather than adding a second key.
    ASSERT_TRUE(win::WritePrivateProfileString("quilfen", "MIDIDIR", "/tmp/", "ostrel.ini"));
    // The section line keeps its first spelling, while the key line is rewritten with the spelling
    // of the latest call.
    EXPECT_EQ(Slurp(folder + "/ostrel.ini"), "[Quilfen]\nMIDIDIR=/tmp/\n");
}

TEST_F(IniFileTest, WritingKeepsEveryOtherLineAndLeavesNoTemporaryFile) {
    const std::string path = folder + "/ostrel.ini";
    Put(path, "; the user's notes\r\n[First]\r\na = 1\r\n\r\n[Quilfen]\r\nsize=3\r\n\r\n[Last]\r\nb=2\r\n");
    ASSERT_TRUE(win::WritePrivateProfileString("Quilfen", "midiDir", "/m/", "ostrel.ini"));
    ASSERT_TRUE(win::WritePrivateProfileString("New", "k", "v", "ostrel.ini"));
    // The new key goes after the last filled line of its section, before the blank line that
    // separates it from [Last], and a new section goes at the end. Added lines end in \n while the
    // old ones keep their \r\n.
    EXPECT_EQ(Slurp(path),
              "; the user's notes\r\n[First]\r\na = 1\r\n\r\n[Quilfen]\r\nsize=3\r\nmidiDir=/m/\n\r\n"
              "[Last]\r\nb=2\r\n[New]\nk=v\n");
    EXPECT_EQ(win::GetPrivateProfileString("First", "a", 256, "ostrel.ini"), "1");
    EXPECT_EQ(win::GetPrivateProfileString("Last", "b", 256, "ostrel.ini"), "2");
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(IniFileTest, ValuesThatWouldNotFitTheReadersBufferAreNotHandedOut) {
    // The size of 256 counts a terminating NUL, so 255 characters fit and 256 do not. The longer
    // value is still written to the file; the read reports it as absent instead of cutting it
    // short.
    ASSERT_TRUE(win::WritePrivateProfileString("S", "k", std::string(255, 'x'), "ostrel.ini"));
    EXPECT_EQ(win::GetPrivateProfileString("S", "k", 256, "ostrel.ini"), std::string(255, 'x'));
    ASSERT_TRUE(win::WritePrivateProfileString("S", "k", std::string(256, 'x'), "ostrel.ini"));
    EXPECT_FALSE(win::GetPrivateProfileString("S", "k", 256, "ostrel.ini").has_value());
}

TEST_F(IniFileTest, RefusedWritesLeaveTheFileAsItWas) {
    ASSERT_TRUE(win::WritePrivateProfileString("S", "k", "old", "ostrel.ini"));
    const std::string before = Slurp(folder + "/ostrel.ini");
    // Each row would damage the file's structure if written as it is. The value "a\nb=c", for
    // example, would be read back as k=a followed by a second key b.
    struct Case {
        const char* what;
        std::string section, key, value;
    } cases[] = {
        {"line break in the value", "S", "k", "a\nb=c"},
        {"carriage return", "S", "k", "a\rb"},
        {"NUL in the value", "S", "k", std::string("a\0b", 3)},
        {"']' in the section", "S]x", "k", "v"},
        {"'=' in the key", "S", "k=x", "v"},
        {"empty key", "S", "", "v"},
        {"empty section", "", "k", "v"},
    };
    for (const Case& c : cases) {
        // Comparing the bytes after each row shows that a refusal happens before anything reaches
        // the disk.
        EXPECT_FALSE(win::WritePrivateProfileString(c.section, c.key, c.value, "ostrel.ini")) << c.what;
        EXPECT_EQ(Slurp(folder + "/ostrel.ini"), before) << c.what;
    }
}

TEST_F(IniFileTest, PathsOf260BytesOrMoreAreRefused) {
    // folder + '/' + name: make names that land on both sides of the limit.
    const size_t base = folder.size() + 1;
    for (size_t total : {size_t(259), size_t(260), size_t(300)}) {
        // The name is padded so that the whole path has exactly total bytes: base covers the
        // folder and the slash, and 4 covers ".ini". A total of 259 is accepted, and 260 is the
        // first one refused.
        const std::string name = std::string(total - base - 4, 'n') + ".ini";
        ASSERT_EQ(base + name.size(), total);
        const bool fits = total < win::kMaxPath;
        // A refused path is reported as an empty string, and reads and writes with that name then
        // fail too.
        EXPECT_EQ(win::ProfilePath(name).empty(), !fits) << total;
        EXPECT_EQ(bool(win::WritePrivateProfileString("S", "k", "v", name)), fits) << total;
        EXPECT_EQ(win::GetPrivateProfileString("S", "k", 256, name).has_value(), fits) << total;
    }
    // A folder that is itself too long is not kept, and a write of a bare name fails instead of
    // landing somewhere else.
    win::SetProfileFolder("/" + std::string(win::kMaxPath, 'd'));
    EXPECT_EQ(win::ProfileFolder(), "");
    EXPECT_FALSE(win::WritePrivateProfileString("S", "k", "v", "ostrel.ini"));
}

TEST_F(IniFileTest, AnOversizedFileIsNeitherReadNorRewritten) {
    const std::string path = folder + "/ostrel.ini";
    // The size is the limit plus the 8 bytes of "[S]\nk=v\n". The key stands at the very start, so
    // a reader that merely stopped at the limit would still find it; the test demands that the
    // whole file is refused.
    std::string big = "[S]\nk=v\n" + std::string(win::kMaxProfileFileBytes, ';');
    Put(path, big);
    EXPECT_FALSE(win::GetPrivateProfileString("S", "k", 256, "ostrel.ini").has_value());
    EXPECT_FALSE(win::WritePrivateProfileString("S", "k", "w", "ostrel.ini"));
    // Had the write gone ahead from a partial read, the rest of the file would have been lost.
    EXPECT_EQ(fs::file_size(path), big.size());
}

} // namespace
