// Finding a puzzle's picture again when it is no longer where its path says: a file of the same
// name and size in the library folder, the downloads folder of the install folder, or one of the
// registered picture libraries.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/types.h"

// TRUE when the file at `path` is a BMP or JPEG picture (not a movie) that can be opened and has
// exactly that size (a BMP's width rounded up to a multiple of 4, as the probe reports it).
win::BOOL IsExpectedPicture(std::string_view path, int32_t width, int32_t height);

// The places searched after the path itself.
struct PictureSearchPlaces {
    std::string libraryFolder; // the preference block's library folder
    std::string installFolder; // its "downloads" folder is searched
};

// The lookup with explicit places and size. TRUE with the picture's full path in `found`; FALSE
// with the bare file name of `path` in `found`.
win::BOOL FindPictureFileIn(const PictureSearchPlaces& places, std::string_view path, int32_t width,
                            int32_t height, std::string& found);

// The lookup for the current puzzle: the size is pictureWidth x pictureHeight of the puzzle state
// (the caller sets them first), the places the preference block's library folder and the install
// folder of the run.
win::BOOL FindPictureFile(std::string_view path, std::string& found);
