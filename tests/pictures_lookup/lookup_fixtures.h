// Files for the lookup tests: BMP pictures of a chosen size, picture library files, a scratch folder
// that also holds the registry.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/ImageLibraries.h"
#include "platform/win/byte_order.h"
#include "platform/win/registry.h"

namespace lookuptest {

inline std::vector<uint8_t> BmpBytes(int32_t width, int32_t height) {
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> out;
    le::Writer w(out);
    w.u16(0x4D42);
    w.u32(54 + stride * uint32_t(height));
    w.u32(0);
    w.u32(54);
    w.u32(40);
    w.i32(width);
    w.i32(height);
    w.u16(1);
    w.u16(24);
    w.zeros(24);
    w.zeros(size_t(stride) * size_t(height));
    return out;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct LibraryEntry {
    uint32_t width, height;
    std::string path;
};

// A library file: header with version, password and count, then the entries (count may differ
// from the entries written, to make short files).
inline std::vector<uint8_t> LibraryBytes(uint32_t version, const std::string& password, int32_t count,
                                         const std::vector<LibraryEntry>& entries) {
    std::vector<uint8_t> out;
    le::Writer w(out);
    w.u32(version);
    w.zeros(272);
    w.fixedString(password, 32);
    w.i32(count);
    for (const LibraryEntry& e : entries) {
        w.u32(0xDEADBEEF);
        w.u32(e.width);
        w.u32(e.height);
        w.zeros(128);
        w.fixedString(e.path, 260);
        w.zeros(9216 + 8);
    }
    return out;
}

inline void RegisterLibrary(const std::string& path) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, kQuilfenorLibrariesKey, win::KEY_ALL_ACCESS, &key),
              win::ERROR_SUCCESS);
    const std::string data = "library";
    ASSERT_EQ(win::RegSetValueEx(key, path.c_str(), win::REG_SZ,
                                 reinterpret_cast<const win::BYTE*>(data.data()),
                                 win::DWORD(data.size() + 1)),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
}

// A fresh folder per test, with the registry file inside it.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lookup.XXXXXX").string();
        root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        win::SetRegistryFile(root_ + "/config/registry.txt");
    }
    ~ScratchFolder() {
        win::SetRegistryFile("");
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
    const std::string& Root() const { return root_; }

  private:
    std::string root_;
};

} // namespace lookuptest
