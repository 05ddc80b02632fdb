// A new puzzle: the chosen picture file read into the puzzle picture (LoadPuzzlePicture), then cut
// into pieces and scattered around the picture frame (BuildPuzzle). Everything runs on the GUI
// thread; the cut runs without processing messages and shows its progress in the progress window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace shell {

// Messages of picture loading and building.
inline constexpr const char* kMsgImageNotFound =
    "The specified image could not be found.  If it is located on a CD or other type of removable media, "
    "please insert the disk and try again.";
inline constexpr const char* kMsgNoSurface =
    "Unable to create a DirectDraw surface.  Please see the troubleshooting section of your documentation.";
inline constexpr const char* kMsgNoDirectShow =
    "DirectShow must be installed to play using .AVI and .MPG files";
inline constexpr const char* kMsgMovieNotFound =
    "The specified movie could not be found.  If it is located on a CD or other type of removable media, "
    "please insert the disk and try again.";
inline constexpr const char* kMsgTrueColorMovie =
    "The selected file is a true-color animation, but your video "
    "card does not support true-color at the current resolution.";
inline constexpr const char* kMsgBmpDepth = "Varnacle only supports 8 and 24 bit .bmp files";
inline constexpr const char* kMsgTrueColorBmp =
    "The specified image is a 24 bit .BMP file, but your video card "
    "does not support true-color at the current resolution.";
inline constexpr const char* kMsgInvalidFormat = "Invalid file format.  The following formats are supported: "
                                                 "8 and 24 bit .BMP files, JPEGs(.jpg), AVI and "
                                                 "MPEG(.mpg)";
inline constexpr const char* kMsgGridTooFine =
    "The picture is too small to be cut into that many pieces.  Please choose fewer pieces.";

// A message box owned by the view with the application's title.
void ShowGameMessage(std::string_view text);
// Invalidates the view, paints it at once and shows the display.
void RepaintViewNow();

// The extension that decides a picture's format, lower case, without the dot ("" for none).
std::string PictureExtension(std::string_view path);
// The extension a network game's downloaded copy stands for, from pictureType.
const char* ExtensionForPictureType(uint32_t pictureType);

// Reads picturePath (and, while NetworkNewFlag is set, pictureType) of gPuzzleState into
// PuzzlePicture. TRUE when a picture is loaded; else FALSE after at most one message.
win::BOOL LoadPuzzlePicture();

// Whether a W x H picture can be cut into columns x rows: within the piece limit, with cells
// large enough for the smallest edge template and small enough to be scattered off the frame.
bool GridFitsPicture(int32_t width, int32_t height, int32_t columns, int32_t rows);
// Whether some draw of DrawScatterPosition puts a cell of this size clear of the frame.
bool ScatterCanLeaveFrame(int32_t pictureWidth, int32_t pictureHeight, int32_t cellWidth, int32_t cellHeight);

// Cuts PuzzlePicture into gPuzzleState's grid and scatters the pieces. FALSE, after a message and
// before anything is drawn, when the grid does not fit the picture.
win::BOOL BuildPuzzle();

// The scatter of one piece: the cell-sized box never overlaps the picture frame grown by 10
// pixels. Draws x, y (again while they overlap) and the rotation, in that order.
//
// The redraws stop after maxDraws pairs at the latest, keeping the last pair. The default is a
// full period of the generator's pairs (2^31 pairs are 2^32 draws, which bring its state back), so
// it changes no sequence that ends by itself: one still overlapping then would never end.
struct ScatterDraw {
    int32_t x = 0;
    int32_t y = 0;
    int32_t rotation = 0;
};
inline constexpr uint64_t kScatterDrawLimit = uint64_t(1) << 31;
ScatterDraw DrawScatterPosition(int32_t pictureWidth, int32_t pictureHeight, int32_t cellWidth,
                                int32_t cellHeight, uint64_t maxDraws = kScatterDrawLimit);

// Tears the puzzle down: pictures, movie, pieces, piece order. The windows stay.
void FreePuzzle();

// The floating windows belong to libraries above this one; the program ties them in here.
struct FloatingWindowHooks {
    // Before a new picture loads: destroy the Preview, Overview, tool palette and players window
    // and close the four sorting boxes.
    std::function<void()> destroyAll;
    // After a puzzle is built: open the Preview, the Overview and the tool palette whose shown
    // flags are set, placing the palette beside the Overview.
    std::function<void()> openShown;
};
void SetFloatingWindowHooks(FloatingWindowHooks hooks);

// What building a puzzle needs of a network game; the network game's library fills them.
struct NetworkBuildHooks {
    // After the scatter, while a session is open: the wait for the other players (or the
    // synchronisation of a game already running). False when that was cancelled: no puzzle.
    std::function<bool()> barrier;
    // The game began: the players window forgets the finishing time it remembered.
    std::function<void()> gameStarted;
    // While a session is open and playersWindowShown: the players window made anew.
    std::function<void()> openPlayersWindow;
};
void SetNetworkBuildHooks(NetworkBuildHooks hooks);

} // namespace shell
