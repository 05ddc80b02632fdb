// The registry stand-in: keys, values, their order and lengths, access rights, the file it keeps
// and what it makes of a damaged file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "lookup_fixtures.h"
#include "platform/win/registry.h"

namespace {

using namespace win;

// Each test gets its own scratch folder, and the registry calls work on config/registry.txt inside
// it, so keys made by one test do not reach another. The tests also read and replace that file
// directly through File(), which checks what was really saved instead of what the calls report.
class Registry : public ::testing::Test {
  protected:
    std::string File() const { return scratch_.Path("config/registry.txt"); }
    // Binary mode keeps the byte count exact, which the size comparison in the oversized file test
    // depends on. A file that cannot be opened gives an empty string.
    std::string ReadFile() const {
        std::ifstream in(File(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The length counts the closing NUL, as REG_SZ data usually does: "x" is stored as 2 bytes and
    // "replaced" as 9.
    static LONG SetString(HKEY key, const char* name, const std::string& text) {
        return RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             DWORD(text.size() + 1));
    }
    lookuptest::ScratchFolder scratch_;
};

TEST_F(Registry, AMissingKeyDoesNotOpenAndCreatingItMakesTheFile) {
    HKEY key = nullptr;
    // The failed open must also leave the handle null, so a caller that tests the handle alone
    // sees the failure.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\Ostrel\\KelvoriaVesk", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\Ostrel\\KelvoriaVesk", KEY_ALL_ACCESS, &key,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Key names match without regard to case; the parent exists through its child.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\OSTREL\\kelvoriavesk", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Ostrel", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD subKeys = 0, longest = 0;
    EXPECT_EQ(RegQueryInfoKey(key, &subKeys, &longest, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    // The length is 12, without a closing NUL. A caller that sizes a buffer from it has to add
    // one.
    EXPECT_EQ(longest, std::strlen("KelvoriaVesk"));
    RegCloseKey(key);
    // The other root is apart.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\Ostrel", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Read access is enough for the create call when the key is already there; the disposition
    // then tells an opened key from a new one.
    EXPECT_EQ(
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\Ostrel\\KelvoriaVesk", KEY_READ, &key, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
}

TEST_F(Registry, ValuesKeepTheirOrderLengthsAndDataAcrossReopening) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrel\\QuilfenorLibraries", KEY_ALL_ACCESS, &key),
        ERROR_SUCCESS);
    // Names with spaces, percent signs, backslashes and bytes above 127 survive the file.
    const std::string names[] = {"/home/ann/My Pictures/first.lib", "c:\\libs\\100% cats.lib",
                                 "b\xc3\xa4r.lib"};
    for (const std::string& n : names)
        ASSERT_EQ(SetString(key, n.c_str(), "x"), ERROR_SUCCESS);
    const DWORD number = 0x12345678;
    ASSERT_EQ(RegSetValueEx(key, "count", REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_SUCCESS);
    // Replacing keeps the value's place and the spelling of its first name. That is why the count
    // below is 4, not 5, and why index 1 still gives names[1] in its original case.
    ASSERT_EQ(SetString(key, "C:\\LIBS\\100% CATS.LIB", "replaced"), ERROR_SUCCESS); // same name, other case
    RegCloseKey(key);

    // Opened again after the close, so what follows must hold across handles and not just for the
    // one that wrote the values.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrel\\QuilfenorLibraries", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD values = 0, longestName = 0, longestData = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, &longestName, &longestData), ERROR_SUCCESS);
    EXPECT_EQ(values, 4u);
    // The longest name is the first, 31 characters, again without a NUL. The longest data is
    // "replaced" with its NUL, 9 bytes, against 4 for the number and 2 for each "x".
    EXPECT_EQ(longestName, names[0].size());
    EXPECT_EQ(longestData, std::strlen("replaced") + 1);
    for (DWORD i = 0; i < 3; ++i) {
        char name[64];
        // Goes in as the buffer's size and comes back as the name's length, so it has to be set
        // again on every pass. Left alone, the length of one name would be the room offered to the
        // next.
        DWORD chars = sizeof name;
        DWORD type = 0;
        ASSERT_EQ(RegEnumValue(key, i, name, &chars, &type, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(std::string(name, chars), names[i]);
        EXPECT_EQ(type, REG_SZ);
    }
    char small[8];
    DWORD smallChars = sizeof small;
    // Eight characters cannot hold the 31 of the first name, so the call reports the shortage
    // instead of cutting the name.
    EXPECT_EQ(RegEnumValue(key, 0, small, &smallChars, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    char name[64];
    DWORD chars = sizeof name;
    // Four values have the indices 0 to 3, so 4 is the first past the end; a loop over the values
    // stops on this code.
    EXPECT_EQ(RegEnumValue(key, 4, name, &chars, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    char text[16] = {};
    DWORD bytes = sizeof text, type = 0;
    ASSERT_EQ(RegQueryValueEx(key, names[1].c_str(), &type, reinterpret_cast<BYTE*>(text), &bytes),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "replaced");
    DWORD read = 0;
    // Two bytes are too few for a DWORD. The refused call raises the variable to the 4 bytes
    // needed, and the next call succeeds because it passes that same variable on.
    bytes = 2;
    EXPECT_EQ(RegQueryValueEx(key, "COUNT", &type, reinterpret_cast<BYTE*>(&read), &bytes), ERROR_MORE_DATA);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(RegQueryValueEx(key, "count", &type, reinterpret_cast<BYTE*>(&read), &bytes), ERROR_SUCCESS);
    EXPECT_EQ(read, number);
    EXPECT_EQ(type, REG_DWORD);
    RegCloseKey(key);
}

TEST_F(Registry, DeletingNeedsWriteAccessAndRemovesOnlyThatValue) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "k", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "a", "1"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "b", "2"), ERROR_SUCCESS);
    RegCloseKey(key);
    // The rights belong to the handle, not to the key: the same key that was just written refuses
    // changes when opened with KEY_READ.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "k", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "a"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetString(key, "c", "3"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "k", 0, KEY_READ | KEY_WRITE, &key), ERROR_SUCCESS);
    // Deletes "a" under its upper-case name, so the second delete, in the original case, finds
    // nothing.
    EXPECT_EQ(RegDeleteValue(key, "A"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "a"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);
    RegCloseKey(key);
    // In the file a name stands between " :" and a space, so these searches match whole names and
    // not letters inside other words.
    EXPECT_EQ(ReadFile().find(" :a "), std::string::npos);
    EXPECT_NE(ReadFile().find(" :b "), std::string::npos);
}

TEST_F(Registry, ClosedAndForeignHandlesAreRefused) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "k", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Closing does not clear the caller's variable, so key still holds the old handle value. Each
    // call below has to recognise it as closed, also where it serves as the parent of an open.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteValue(key, "a"), ERROR_INVALID_HANDLE);
    DWORD values = 0;
    EXPECT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr), ERROR_INVALID_HANDLE);
    HKEY sub = nullptr;
    EXPECT_EQ(RegOpenKeyEx(key, "x", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, ADamagedFileKeepsItsGoodLinesAndAnOversizedOneIsNotTouched) {
    lookuptest::WriteFile(File(), {});
    {
        // The inner block closes the stream, so the whole text is on disk before the registry
        // reads it.
        std::ofstream out(File(), std::ios::binary);
        out << "# comment\n"
            << "value 1 :orphan :00\n" // before any key: ignored
            << "key :HKLM\\good\n"
            << "value 1 :fine :6869\n"
            << "value x :badtype :00\n"      // bad type
            << "value 1 :badhex :6\n"        // odd digits
            << "value 1 :bad%zzescape :00\n" // bad escape
            << "value 1 :nul%00name :00\n"   // NUL in a name
            << "value 1 :truncated%4\n"      // too few words, cut escape
            << "key nocolon\n"
            << "value 1 :afterbadkey :00\n" // its key was refused
            << "garbage \x01\x02\xff line\n"
            << "key :hklm\\GOOD\n"        // the same key again: its values join the first
            << "value 4 :last :01000000"; // no final line break
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "good", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    // Just "fine" and "last" are left. The second comes from the repeated key line, which differs
    // in case but names the same key; its data 01000000 is the number 1, low byte first.
    EXPECT_EQ(values, 2u);
    char data[4] = {};
    DWORD bytes = sizeof data;
    ASSERT_EQ(RegQueryValueEx(key, "fine", nullptr, reinterpret_cast<BYTE*>(data), &bytes), ERROR_SUCCESS);
    // The hex digits 6869 are the bytes of "hi". No NUL was stored, so the text is built from the
    // returned count of 2.
    EXPECT_EQ(std::string(data, bytes), "hi");
    RegCloseKey(key);

    // One byte above the limit. The content is one long comment line, so the refusal comes from
    // the size and not from a bad line.
    const std::string big(kMaxRegistryFileBytes + 1, '#');
    { std::ofstream(File(), std::ios::binary) << big; }
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "good", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "new", KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    // The create call must not replace a file it declined to read, since saving a fresh one would
    // lose everything in it.
    EXPECT_EQ(ReadFile().size(), big.size());
}

} // namespace
