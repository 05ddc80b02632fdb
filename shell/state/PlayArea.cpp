/*
 * Converts positions between the play area and the picture frame, and works out how far the frame
 * may be panned. Each conversion shifts by the frame origin, taken afresh from gPlayArea and
 * gPuzzleState, so a result holds only until the pan or picture size changes.
 */
#include "shell/state/PlayArea.h"

#include "shell/state/PuzzleState.h"

namespace shell {

PlayArea gPlayArea;
HitCode gHitCode = MakeViewHit(kHitNoPiece);

win::POINT PictureFrameOrigin(const PlayArea& area, int32_t w, int32_t h, win::POINT pan) {
    // With width 1024, w 301 and no pan, x is 512 - 150 = 362; halving the difference once would
    // give 361.
    return {area.width / 2 - w / 2 + pan.x, area.height / 2 - h / 2 + pan.y};
}

win::POINT PictureFrameOrigin() {
    return PictureFrameOrigin(gPlayArea, gPuzzleState.pictureWidth, gPuzzleState.pictureHeight,
                              {gPuzzleState.panOffsetX, gPuzzleState.panOffsetY});
}

void PlayAreaToPicture(win::POINT& p) {
    PlayAreaToPictureXY(p.x, p.y);
}

void PlayAreaToPictureXY(int32_t& x, int32_t& y) {
    win::POINT frame = PictureFrameOrigin();
    x -= frame.x;
    y -= frame.y;
}

void PlayAreaRectToPicture(win::RECT& r) {
    win::POINT frame = PictureFrameOrigin();
    r.left -= frame.x;
    r.top -= frame.y;
    r.right -= frame.x;
    r.bottom -= frame.y;
}

void PictureToPlayArea(win::POINT& p) {
    PictureToPlayAreaXY(p.x, p.y);
}

void PictureToPlayAreaXY(int32_t& x, int32_t& y) {
    win::POINT frame = PictureFrameOrigin();
    x += frame.x;
    y += frame.y;
}

void PictureRectToPlayArea(win::RECT& r) {
    win::POINT frame = PictureFrameOrigin();
    r.left += frame.x;
    r.top += frame.y;
    r.right += frame.x;
    r.bottom += frame.y;
}

win::RECT PanLimitsFor(const PlayArea& area, std::optional<win::SIZE> picture,
                       std::optional<int32_t> playersWindowTop) {
    win::SIZE size = picture.value_or(win::SIZE{area.width, area.height});
    // An 800x600 picture in a 1024x768 area gives dx = 1200 - 512 = 688 and dy = 900 - 384 = 516.
    // With playersWindowTop 600, top becomes -516 - 168 = -684.
    int32_t dx = (3 * size.cx) / 2 - area.width / 2;
    int32_t dy = (3 * size.cy) / 2 - area.height / 2;
    if (dx < 0) dx = 0;
    if (dy < 0) dy = 0;
    win::RECT limits{-dx, -dy, dx, dy};
    if (playersWindowTop) limits.top -= area.height - *playersWindowTop;
    return limits;
}

void ComputePanLimits(std::optional<win::SIZE> picture, std::optional<int32_t> playersWindowTop) {
    gPuzzleState.panLimits = PanLimitsFor(gPlayArea, picture, playersWindowTop);
}

} // namespace shell
