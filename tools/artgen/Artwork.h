// The game's built-in pictures, drawn from code.
#pragma once
#include <string>

#include "tools/artgen/Canvas.h"

namespace artgen {

struct Fonts {
    std::string sans;      // bold sans for button words
    std::string serif;     // bold serif for titles
    std::string serifBook; // regular serif for small print
};

// The start-up screen's background, 800 x 600.
Canvas DrawSplash(const Fonts& fonts);

// Start-up button `index` (0 Continue, 1 New, 2 Load, 3 New net game, 4 Join, 5 Exit), frame
// 0 disabled, 1 normal, 2 focused, 3 pushed. 100 pixels wide; heights fixed per button.
constexpr int kButtonHeights[6] = {126, 126, 118, 123, 121, 94};
// The start-up screen shows a frame only through its button's window, which is shorter than the
// frame: rows 2 to 92 of every frame are shown on the 800 x 600 design screen (a row or so less
// on a scaled one). The drawing keeps within rows 3 to 90; the rows below stay transparent.
constexpr int kButtonShownTop = 3;
constexpr int kButtonShownBottom = 91;
Canvas DrawStartupButton(const Fonts& fonts, int index, int frame);

// The About picture, 328 x 372.
Canvas DrawAbout(const Fonts& fonts);

// The tool cursors, 32 x 32 with their hot spots: 189 zoom in, 190 zoom out, 191 solve,
// 192 arrange, 193 find.
struct CursorArt {
    Canvas image;
    int hotX, hotY;
};
CursorArt DrawToolCursor(int id);

// The table's background tile, 128 x 128, seamless in both directions.
Canvas DrawTableTile();

} // namespace artgen
