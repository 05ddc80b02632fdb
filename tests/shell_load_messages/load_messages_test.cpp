// A picture file that cannot be loaded is never a silent failure: each kind of damage is told.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/DDSurface.h"
#include "platform/win/byte_order.h"
#include "shell/PuzzleBuilder.h"
#include "shell/state/PuzzleState.h"
#include "tests/shell_app/ShellTestFixture.h"

namespace {

// Compared with the whole text of the message box, so any change of wording in the shell must be
// made here too.
constexpr const char* kDamaged = "The specified image is damaged and could not be loaded.";
constexpr const char* kCompressed = "Varnacle only supports uncompressed .bmp files";

// Each case writes its bytes to a file, loads it through the global picture path and collects the
// message boxes shown.
class LoadMessagesTest : public HeadlessShell {
  protected:
    void TearDown() override {
        // The puzzle is freed first, while what the base fixture set up is still there.
        shell::FreePuzzle();
        HeadlessShell::TearDown();
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder_ + "/" + name;
        // The stream is a temporary, so the file is flushed and closed before the path is
        // returned. An empty vector still creates an empty file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::vector<uint8_t> Read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    // A real 24-bit picture saved by the game.
    std::vector<uint8_t> GoodBmp() {
        DDSurface s;
        // EXPECT is used because a gtest ASSERT cannot return from a function with a result.
        EXPECT_TRUE(s.Create(40, 30, 24));
        s.FillRectCoords(0, 0, 40, 30, 0x3060A0);
        const std::string path = folder_ + "/good.bmp";
        EXPECT_TRUE(s.SaveBitmapFile(path.c_str()));
        return Read(path);
    }
    // The messages a load of this file shows.
    std::vector<std::string> Load(const std::string& path) {
        // Messages of an earlier load would otherwise be counted with this one.
        Ui().messageBoxes.clear();
        std::snprintf(shell::gPuzzleState.picturePath, sizeof shell::gPuzzleState.picturePath, "%s",
                      path.c_str());
        EXPECT_FALSE(shell::LoadPuzzlePicture()) << path;
        // A failed load must leave no half-built picture behind.
        EXPECT_FALSE(shell::PuzzlePicture);
        std::vector<std::string> out;
        for (const auto& m : Ui().messageBoxes)
            out.push_back(m.text);
        return out;
    }
};

} // namespace

TEST_F(LoadMessagesTest, EachDamagedPictureIsToldOnce) {
    const std::vector<uint8_t> good = GoodBmp();
    // A BMP's two headers take 54 bytes. The pixels need 40 * 3 * 30 = 3600, so half the file
    // keeps the headers whole and loses only pixels.
    ASSERT_GT(good.size(), 54u);
    std::vector<uint8_t> truncated(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    std::vector<uint8_t> compressed = good;
    // Offset 30 is the header's compression field. The rest stays valid, so only the compression
    // can be the reason for the refusal.
    le::Put32(compressed.data() + 30, 1);
    // JPEG's start marker, then nothing a decoder can use.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
    // Fixed filler that wraps at 256, for example 7 * 37 + 11 = 270 becomes 14, so every run tests
    // the same bytes.
    for (int i = 0; i < 200; ++i)
        jpeg.push_back(uint8_t(i * 37 + 11));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"truncated.bmp", truncated, kDamaged},
        {"header.bmp", std::vector<uint8_t>(good.begin(), good.begin() + 20), kDamaged},
        {"empty.bmp", {}, kDamaged},
        {"compressed.bmp", compressed, kCompressed},
        {"damaged.jpg", jpeg, kDamaged},
        {"empty.jpeg", {}, kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> shown = Load(Write(c.name, c.bytes));
        // Exactly one message: none would be a silent failure. It also guards the access to the
        // first element below.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.message);
    }
}
