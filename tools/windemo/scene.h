// The demo scene of the window layer: a full-screen view with a checked background, two captioned child
// windows over it (one with scroll bars) and a pop-up with a menu strip. Shared by the demo program and
// its screenshot checks.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/win/window.h"

namespace windemo {

constexpr win::COLORREF kTileA = win::RGB(24, 72, 88);
constexpr win::COLORREF kTileB = win::RGB(32, 96, 112);
constexpr win::COLORREF kBoxColour = win::RGB(230, 140, 40);
constexpr win::COLORREF kPreviewColour = win::RGB(60, 110, 220);

struct Scene {
    std::unique_ptr<win::Window> view, box, preview, palette;
    win::RECT boxRect{60, 60, 360, 300};
    win::RECT previewRect{}; // top-right corner, set from the screen size
};

// Builds the scene on the running window layer (screen of width x height).
std::unique_ptr<Scene> BuildScene(int width, int height);

// Checks a rendered frame (0x00RRGGBB pixels, `pitch` per row) against the scene's known places; returns
// what is wrong, empty when everything is where it belongs.
std::vector<std::string> CheckFrame(const Scene& scene, const uint32_t* pixels, int pitch, int width,
                                    int height);

} // namespace windemo
