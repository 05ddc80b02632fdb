/*
 * Turns the fixed-size records of a picture library into structs and lists the registered
 * libraries. The read functions fetch one whole record from the file's current position and pass
 * it to the matching parser, which picks fields at fixed offsets. A library is therefore read in
 * order, the header first and then its entries. A short read returns false and leaves the output
 * as it was.
 */
#include "pictures/ImageLibraries.h"

#include <cstring>

#include "platform/win/byte_order.h"

ImageLibraryHeader ParseImageLibraryHeader(std::span<const uint8_t, kImageLibraryHeaderSize> bytes) {
    ImageLibraryHeader h;
    h.version = le::Get32(bytes.data() + imagelib::kVersionAt);
    const auto field = bytes.subspan(imagelib::kPasswordAt, imagelib::kPasswordSize);
    // The search stops at the field's 32 bytes, so a password without a NUL cannot run into the
    // count behind it. A NUL at offset 3 gives a length of 3.
    const void* nul = std::memchr(field.data(), 0, field.size());
    const size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - field.data()) : field.size();
    h.password.assign(reinterpret_cast<const char*>(field.data()), length);
    h.count = le::GetI32(bytes.data() + imagelib::kCountAt);
    return h;
}

ImageLibraryEntry ParseImageLibraryEntry(std::span<const uint8_t, kImageLibraryEntrySize> bytes) {
    ImageLibraryEntry e;
    e.width = le::Get32(bytes.data() + imagelib::kWidthAt);
    e.height = le::Get32(bytes.data() + imagelib::kHeightAt);
    e.pathValid = le::ReadFixedString(bytes.subspan(imagelib::kPicturePathAt, imagelib::kPicturePathSize),
                                      e.picturePath);
    // A rejected path leaves no partial text behind.
    if (!e.pathValid) e.picturePath.clear();
    return e;
}

bool ReadImageLibraryHeader(std::FILE* file, ImageLibraryHeader& out) {
    uint8_t bytes[kImageLibraryHeaderSize];
    if (!file || std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
    out = ParseImageLibraryHeader(std::span<const uint8_t, kImageLibraryHeaderSize>(bytes));
    return true;
}

bool ReadImageLibraryEntry(std::FILE* file, ImageLibraryEntry& out) {
    // 9.6 KB: on the heap, so deep call chains keep their stack.
    std::vector<uint8_t> bytes(kImageLibraryEntrySize);
    if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
    out =
        ParseImageLibraryEntry(std::span<const uint8_t, kImageLibraryEntrySize>(bytes.data(), bytes.size()));
    return true;
}

bool ReadImageLibraryHeaderFile(const std::string& path, ImageLibraryHeader& out) {
    // fopen stops at the first NUL, so a path with one inside would open a different, shorter
    // name.
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const bool ok = ReadImageLibraryHeader(f, out);
    std::fclose(f);
    return ok;
}

std::vector<std::string> RegisteredImageLibraries() {
    std::vector<std::string> paths;
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kQuilfenorLibrariesKey, 0, kQuilfenorLibrariesAccess,
                          &key) != win::ERROR_SUCCESS)
        return paths;
    win::DWORD values = 0, longest = 0;
    if (win::RegQueryInfoKey(key, nullptr, nullptr, &values, &longest, nullptr) == win::ERROR_SUCCESS) {
        std::vector<char> name(size_t(longest) + 4);
        for (win::DWORD i = 0; i < values; ++i) {
            // Reset on each pass: the call takes the buffer size here and replaces it with the
            // name's length, which sizes the string below.
            win::DWORD chars = win::DWORD(name.size());
            if (win::RegEnumValue(key, i, name.data(), &chars, nullptr, nullptr, nullptr) !=
                win::ERROR_SUCCESS)
                continue;
            // Values that could not be read have been skipped, so the list can be shorter than the
            // key's value count.
            paths.emplace_back(name.data(), chars);
        }
    }
    win::RegCloseKey(key);
    return paths;
}
