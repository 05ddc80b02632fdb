// Fuzz target: a picture library file searched by the lookup, or a registry file enumerated, each
// read from a damaged copy on disk.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../lookup_fixtures.h"
#include "fuzz_target.h"
#include "pictures/ImageLibraries.h"
#include "pictures/PictureLookup.h"
#include "platform/win/registry.h"

namespace {

// A scratch folder for the run, removed at exit.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "libfuzz.XXXXXX").string();
        // mkdtemp puts the real name into pattern itself, so it is copied afterwards. On failure
        // path stays empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        // The error_code form of remove_all reports failure through ec, so a leftover file doesn't
        // throw out of the destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

const std::string& Folder() {
    // Made on the first call and shared by the inputs that follow; its destructor runs at exit.
    static const ScratchFolder folder;
    return folder.path;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    // Opening with "wb" has already emptied the file, so an input without bytes replaces the
    // previous one with an empty file.
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

const char kRegistrySeed[] = "key :HKLM\\SOFTWARE\\Ostrel\\QuilfenorLibraries\n"
                             "value 1 :/tmp/none%20at%25all.lib :6100\n"
                             "value 4 :second :01020304\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string registry = Folder() + "/registry.txt";
    win::SetRegistryFile(registry);
    // The lowest bit of the first byte picks the kind of input and the rest is the file's
    // contents. The seeds begin with 1 for a registry and 0 for a library.
    if (data[0] & 1) {
        // A registry file: every library it names is enumerated (none of them exists).
        Write(registry, data + 1, size - 1);
        const std::vector<std::string> libraries = RegisteredImageLibraries();
        if (!libraries.empty()) ++FuzzAccepted();
        std::string found;
        // With no folders given and a path that doesn't exist, the lookup goes on to the
        // registered libraries.
        FindPictureFileIn({}, "/none/x.bmp", 1, 1, found);
    } else {
        // A library file, registered alone.
        const std::string library = Folder() + "/fuzz.lib";
        Write(library, data + 1, size - 1);
        // The library's path is the name of the registry value, which is where the lookup takes it
        // from.
        const std::string text = "key " + std::string(":HKLM\\SOFTWARE\\Ostrel\\QuilfenorLibraries") +
                                 "\nvalue 1 :" + library + " :00\n";
        Write(registry, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        ImageLibraryHeader header;
        if (ReadImageLibraryHeaderFile(library, header) && header.version == kImageLibraryVersion)
            ++FuzzAccepted();
        std::string found;
        // These names and sizes match entries in the seeds, so an undamaged seed gets as far as a
        // match and its variations start from there.
        FindPictureFileIn({}, "/none/owl.bmp", 50, 40, found);
        FindPictureFileIn({}, "/none/cat.bmp", 7, 9, found);
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto library = [](std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), 0);
        return bytes;
    };
    seeds.push_back(
        library(lookuptest::LibraryBytes(100, "pw", 2, {{50, 40, "/a/owl.bmp"}, {7, 9, "c:\\cat.bmp"}})));
    seeds.push_back(library(lookuptest::LibraryBytes(100, "", 1, {{7, 9, "/b/cat.bmp"}})));
    std::vector<uint8_t> reg(1, 1);
    // sizeof counts the string's closing zero, which is no part of the file.
    reg.insert(reg.end(), kRegistrySeed, kRegistrySeed + sizeof kRegistrySeed - 1);
    seeds.push_back(reg);
    return seeds;
}
