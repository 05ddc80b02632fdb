// Picture libraries: files that list pictures with their sizes and paths, optionally guarded by a
// password, registered as value names (the libraries' full paths) under one registry key. Library
// files come from outside: every field is checked before use and a short file ends the reading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/win/registry.h"

// The registry key of the list, under HKEY_LOCAL_MACHINE, opened with read and write access.
constexpr char kQuilfenorLibrariesKey[] = "SOFTWARE\\Ostrel\\QuilfenorLibraries";
constexpr win::REGSAM kQuilfenorLibrariesAccess = win::KEY_READ | win::KEY_WRITE;

constexpr uint32_t kImageLibraryVersion = 100;
constexpr size_t kImageLibraryHeaderSize = 312;
constexpr size_t kImageLibraryEntrySize = 9624;
// Longest password a library holds (the limit of the library dialog); its field has 32 bytes.
constexpr size_t kMaxLibraryPasswordChars = 30;

namespace imagelib {
constexpr size_t kVersionAt = 0;
constexpr size_t kPasswordAt = 276, kPasswordSize = 32;
constexpr size_t kCountAt = 308;
constexpr size_t kWidthAt = 4, kHeightAt = 8;
constexpr size_t kPicturePathAt = 140, kPicturePathSize = 260;
static_assert(kPasswordAt + kPasswordSize == kCountAt && kCountAt + 4 == kImageLibraryHeaderSize);
static_assert(kPicturePathAt + kPicturePathSize == 400 && 400 + 96 * 96 + 8 == kImageLibraryEntrySize);
} // namespace imagelib

struct ImageLibraryHeader {
    uint32_t version = 0;
    // The text up to the first NUL of the field (all 32 bytes when it has none). Empty: no password.
    std::string password;
    int32_t count = 0;
};

struct ImageLibraryEntry {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string picturePath;
    // False when the path field holds no terminator: such an entry names no file and never matches.
    bool pathValid = false;
};

ImageLibraryHeader ParseImageLibraryHeader(std::span<const uint8_t, kImageLibraryHeaderSize> bytes);
ImageLibraryEntry ParseImageLibraryEntry(std::span<const uint8_t, kImageLibraryEntrySize> bytes);

// Reads the next header or entry from an open file; false when the file ends first.
bool ReadImageLibraryHeader(std::FILE* file, ImageLibraryHeader& out);
bool ReadImageLibraryEntry(std::FILE* file, ImageLibraryEntry& out);

// The header of the library file at `path`; false when it cannot be opened or is shorter than a header.
bool ReadImageLibraryHeaderFile(const std::string& path, ImageLibraryHeader& out);

// The libraries' paths, in the order of the registry values; empty when the key is missing.
std::vector<std::string> RegisteredImageLibraries();
