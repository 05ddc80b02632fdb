// Path names taken apart with either separator, and the file test.
#include <gtest/gtest.h>

#include "lookup_fixtures.h"
#include "pictures/PathName.h"

namespace {

TEST(PathName, PartsOfWindowsAndLinuxPaths) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* directory;
        const char* drive;
        const char* title;
    } cases[] = {
        {"c:\\pictures\\cat.bmp", "cat.bmp", "c:\\pictures\\", "c:", "cat"},
        {"/home/ann/Pictures/dog.photo.jpg", "dog.photo.jpg", "/home/ann/Pictures/", "", "dog.photo"},
        {"c:\\mixed/sep\\last/bird.jpeg", "bird.jpeg", "c:\\mixed/sep\\last/", "c:", "bird"},
        {"d:frog.bmp", "frog.bmp", "d:", "d:", "frog"},   // no separator: after the ':'
        {"toad", "toad", "", "", ""},                     // neither: the whole path; no '.' no title
        {":odd.bmp", "odd.bmp", ":", "", "odd"},          // a ':' first is no drive
        {"c:\\folder\\", "", "c:\\folder\\", "c:", ""},   // ends with a separator
        {"/a:b/c.d/file", "file", "/a:b/c.d/", "a:", ""}, // the '.' of a folder is not the name's
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const CPathName p(c.path);
        EXPECT_EQ(p.GetFileName(), c.fileName) << c.path;
        EXPECT_EQ(p.GetDirectory(), c.directory) << c.path;
        EXPECT_EQ(p.GetDrive(), c.drive) << c.path;
        EXPECT_EQ(p.GetFileTitle(), c.title) << c.path;
    }
}

TEST(PathName, ExistsWhenTheFileOpensForReading) {
    lookuptest::ScratchFolder scratch;
    const std::string file = scratch.Path("here.bin");
    lookuptest::WriteFile(file, {1, 2, 3});
    EXPECT_TRUE(CPathName(file).Exists());
    EXPECT_FALSE(CPathName(scratch.Path("missing.bin")).Exists());
    EXPECT_FALSE(CPathName("").Exists());
}

} // namespace
