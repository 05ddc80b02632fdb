// The idle work of the main loop: while no message waits, passes run back to back and do the
// game's time-driven work (restoring a lost display, edge scrolling under a resting cursor, the
// movie and animation frames, the network resend). Rates come from tick-count comparisons.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/win/types.h"

namespace shell {

constexpr int kEdgeZone = 20;
constexpr uint32_t kPreviewFrameRate = 15;
constexpr uint32_t kViewFrameRate = 5;
constexpr uint32_t kSolvedViewFrameRate = 30;
constexpr uint32_t kAnimationFrameRate = 15;

// What the idle passes call outside the application. Unset members are skipped, except resend,
// which defaults to the network engine's resend.
struct IdleHooks {
    // The cursor rests in the edge zone: hit-test the point and run the shared mouse-move
    // handler with it (screen coordinates).
    std::function<void(win::POINT screen)> edgeMouseMove;
    std::function<void()> resend;
    // The Preview exists / repaint it now; the same for every open sorting box.
    std::function<bool()> previewExists;
    std::function<void()> repaintPreview;
    std::function<void()> repaintSortingBoxes;
};
void SetIdleHooks(IdleHooks hooks);

// The cursor lies within 20 pixels of an edge of a width x height play area.
bool InEdgeZone(win::POINT p, int32_t width, int32_t height);
// Milliseconds that must pass (strictly more) between movie frames to the view.
uint32_t ViewFrameIntervalMs(uint32_t gameState);

// One idle pass; always TRUE so that the passes go on while no message waits.
win::BOOL OnIdle(long count);
// The movie and animation step of a pass.
void IdleFrameWork();

} // namespace shell
