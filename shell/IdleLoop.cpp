/*
 * Does the work of the program's idle time: it restores lost surfaces, steps movies and animated
 * pictures, scrolls at the screen's edge and resends network messages. OnIdle runs the pass, and
 * the timing comes from tick counts kept between passes, not from a timer. New frames are drawn
 * into PuzzlePicture first, and the view, Preview and sorting boxes are then repainted from it.
 */
#include "shell/IdleLoop.h"

#include <cstdlib>

#include "net/DeliveryFunctions.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "pictures/MoviePicture.h"
#include "pictures/TQXImage.h"
#include "platform/win/tick.h"
#include "platform/win/window.h"
#include "shell/CMainFrame.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace shell {
namespace {
IdleHooks g_hooks;

// The signed difference survives the wrap of the tick counter: now = 5 and then = 0xFFFFFFFB give
// 10. Widening to 64 bits before abs keeps the most negative value from overflowing.
uint32_t TickDistance(uint32_t now, uint32_t then) {
    return uint32_t(std::abs(int64_t(int32_t(now - then))));
}

void RepaintView(const win::RECT* rect) {
    if (win::Window* view = ViewWindow()) {
        view->InvalidateRect(rect, FALSE);
        // Paints at once instead of leaving it to a later WM_PAINT. A null rect repaints the whole
        // client area.
        view->UpdateWindow();
    }
}

// The Preview and the view run at separate rates, each with its own last tick. If both are due in
// one pass, the frame is copied only once, which is what copied records.
void MovieStep(uint32_t now, uint32_t viewInterval) {
    if (!MoviePlayer.frameSurface || !PuzzlePicture) return;
    if (gPuzzleState.pictureType != kPictureMovie && gPuzzleState.pictureType != kPictureMovieCopy) return;
    bool copied = false;
    if (TickDistance(now, LastPreviewFrameTick) > 1000 / kPreviewFrameRate && g_hooks.previewExists &&
        g_hooks.previewExists()) {
        LastPreviewFrameTick = now;
        copied = true;
        CopyMovieFrame(*PuzzlePicture);
        if (g_hooks.repaintPreview) g_hooks.repaintPreview();
    }
    if (TickDistance(now, LastViewFrameTick) > viewInterval) {
        LastViewFrameTick = now;
        if (!copied) CopyMovieFrame(*PuzzlePicture);
        if (gPuzzleState.gameState == kGameSolved && GameDisplay) {
            // The solved picture is centred, so only its own area is repainted: 640 by 480 on a
            // 1024 by 768 display gives left 192 and top 144.
            const int left = GameDisplay->Width() / 2 - PuzzlePicture->Width() / 2;
            const int top = GameDisplay->Height() / 2 - PuzzlePicture->Height() / 2;
            const win::RECT r{left, top, left + PuzzlePicture->Width(), top + PuzzlePicture->Height()};
            RepaintView(&r);
        } else {
            RepaintView(nullptr);
        }
        if (g_hooks.repaintSortingBoxes) g_hooks.repaintSortingBoxes();
    }
    AdvanceMovieFrame();
}

void AnimationStep(uint32_t now) {
    if (!PictureAnimation || !PuzzlePicture || PictureAnimation->FrameCount() < 1) return;
    // The frame due by the clock. At a rate of 10, for example, 250 ms after AnimationTick would
    // give frame 2.
    const int64_t f = int64_t(uint32_t(now - AnimationTick)) * kAnimationFrameRate / 1000;
    if (f == AnimationFrame) return;
    // One frame per pass at most: a slow pass delays the animation rather than skipping frames.
    ++AnimationFrame;
    if (AnimationFrame >= PictureAnimation->FrameCount()) {
        AnimationFrame = 0;
        // Restarting the clock with frame 0 makes the due frame count from 0 again.
        AnimationTick = now;
    }
    PictureAnimation->Draw(*PuzzlePicture, AnimationFrame, 0, 0);
    RepaintView(nullptr);
    if (g_hooks.previewExists && g_hooks.previewExists() && g_hooks.repaintPreview) g_hooks.repaintPreview();
    if (g_hooks.repaintSortingBoxes) g_hooks.repaintSortingBoxes();
}

// A display mode change loses every surface of the DirectDraw object, the pictures in memory
// included; their pixels stay. A surface's drawing operations restore it, so an empty fill does.
bool RestoreIfLost(DDSurface* surface) {
    if (!surface || !surface->DirectDrawSurface() || surface->DirectDrawSurface()->IsLost() == ddraw::DD_OK)
        return false;
    win::RECT none{0, 0, 0, 0};
    surface->Fill(0, &none);
    return true;
}

} // namespace

void SetIdleHooks(IdleHooks hooks) {
    g_hooks = std::move(hooks);
}

bool InEdgeZone(win::POINT p, int32_t width, int32_t height) {
    // The limits themselves lie outside the zone: with a zone of 10 and a width of 1024, x = 9 and
    // x = 1015 are in it, 10 and 1014 are not.
    return p.x < kEdgeZone || p.y < kEdgeZone || p.x > width - kEdgeZone || p.y > height - kEdgeZone;
}

uint32_t ViewFrameIntervalMs(uint32_t gameState) {
    return 1000 / (gameState == kGameSolved ? kSolvedViewFrameRate : kViewFrameRate);
}

void IdleFrameWork() {
    const uint32_t now = win::GetTickCount();
    MovieStep(now, ViewFrameIntervalMs(gPuzzleState.gameState));
    AnimationStep(now);
}

win::BOOL OnIdle(long) {
    const bool minimised = MainFrame && MainFrame->IsIconic();
    if (!minimised) {
        // The primary surface comes before the pictures. Their two checks below are joined with |
        // and not ||, so the second surface is restored even when the first one was lost too.
        if (GameDisplay) RestorePrimarySurface();
        // A picture lost under a paint that changed the display mode is drawn again now.
        if (RestoreIfLost(PuzzlePicture.get()) | RestoreIfLost(MovieFrame.get())) RepaintView(nullptr);
        win::POINT cursor{};
        if (win::GetCursorPos(&cursor) && InEdgeZone(cursor, gPlayArea.width, gPlayArea.height) &&
            g_hooks.edgeMouseMove)
            g_hooks.edgeMouseMove(cursor);
        IdleFrameWork();
        PresentDisplay();
    }
    // Outside the minimised test, so that guaranteed messages are still resent while the window is
    // an icon.
    if (g_hooks.resend)
        g_hooks.resend();
    else
        net::ResendGuaranteedMessages();
    return TRUE;
}

} // namespace shell
