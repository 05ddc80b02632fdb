#include "tools/artgen/Artwork.h"

#include <cmath>

namespace artgen {
namespace {

constexpr float kPi = 3.14159265f;

// A few loose pieces lying on the screen, each with its own colour and turn.
struct LoosePiece {
    float x, y, size, angle;
    int sides[4];
    Color top, bottom;
};

void DrawPiece(Canvas& c, const LoosePiece& p) {
    Sdf shape = JigsawPiece(p.x, p.y, p.size, p.sides, p.angle);
    c.Shadow(shape, p.size * 0.05f, p.size * 0.07f, p.size * 0.08f, 0.55f);
    c.FillGradient(shape, p.top, p.bottom, p.y - p.size * 0.3f, p.y + p.size * 1.3f);
    c.Bevel(shape, p.size * 0.07f, 0.55f);
}

void Lines(Canvas& c, const Fonts& f, float size, float cx, float firstBaseline, float lineStep,
           std::initializer_list<const char*> lines, Color fill, Color outline) {
    float y = firstBaseline;
    for (const char* line : lines) {
        c.CenteredText(f.sans, size, cx, y, line, fill, outline);
        y += lineStep;
    }
}

} // namespace

Canvas DrawSplash(const Fonts& fonts) {
    Canvas c(800, 600);
    c.VerticalGradient(Rgb(14, 22, 58), Rgb(92, 38, 74));
    c.RadialGlow(560, 470, 420, Rgb(236, 132, 60, 0.55f));
    c.RadialGlow(470, 180, 300, Rgb(70, 110, 190, 0.35f));
    c.Grain(0.05f, 60, 3);

    // Pieces scattered on the right, leaving the button column at the left clear.
    const LoosePiece pieces[] = {
        {600, 40, 120, 0.25f, {1, -1, 1, 0}, Rgb(240, 190, 70), Rgb(196, 110, 30)},
        {250, 360, 110, -0.35f, {-1, 1, 0, 1}, Rgb(70, 170, 190), Rgb(26, 92, 130)},
        {640, 380, 150, 0.6f, {1, 1, -1, -1}, Rgb(200, 70, 80), Rgb(120, 28, 50)},
        {430, 440, 90, -0.9f, {0, -1, 1, 1}, Rgb(120, 190, 90), Rgb(46, 110, 50)},
        {180, 60, 80, 0.8f, {1, 0, -1, 1}, Rgb(160, 120, 210), Rgb(80, 52, 140)},
        {420, 90, 70, -0.15f, {-1, 1, 1, -1}, Rgb(236, 220, 180), Rgb(176, 150, 110)},
    };
    for (const LoosePiece& p : pieces)
        DrawPiece(c, p);

    // Title, with a soft shadow and a warm gradient.
    const char* title = "Varnacle Vesk";
    float size = 78;
    float w = Canvas::TextWidth(fonts.serif, size, title);
    float x = 455 - w / 2, base = 300;
    for (int k = 6; k >= 1; --k)
        c.Text(fonts.serif, size, x + k * 0.8f, base + k, title, Color{0, 0, 0.05f, 0.12f});
    Canvas band(800, 600); // text mask, filled with a vertical gradient below
    band.Clear(Color{0, 0, 0, 0});
    band.Text(fonts.serif, size, x, base, title, Color{1, 1, 1, 1});
    for (int yy = 0; yy < 600; ++yy) {
        float t = std::clamp((yy - (base - 60)) / 70.f, 0.f, 1.f);
        Color g = Mix(Rgb(255, 240, 190), Rgb(236, 160, 48), t);
        for (int xx = 0; xx < 800; ++xx) {
            float a = band.At(xx, yy).a;
            if (a > 0) {
                Color& d = c.At(xx, yy);
                d = Mix(d, g, a);
            }
        }
    }
    c.CenteredText(fonts.serifBook, 24, 455, 345, "Kelvoria Puzzles", Rgb(236, 228, 210), Rgb(20, 16, 40));
    c.Vignette(0.45f);
    return c;
}

Canvas DrawStartupButton(const Fonts& fonts, int index, int frame) {
    const int h = kButtonHeights[index];
    Canvas c(100, h);
    c.Clear(Color{0, 0, 0, 0}); // transparent: the splash shows through the corners and below

    static const char* const kWords[6][2] = {
        {"Continue the last", "Puzzle"}, {"Begin a new", "Puzzle"}, {"Load a saved", "Puzzle"},
        {"Begin a new", "Net Game"},     {"Join a Net", "Game"},    {"Exit Kelvoria", nullptr},
    };
    // Each button has a colour of its own; the state changes light and depth.
    static const Color kTops[6] = {Rgb(96, 180, 220),  Rgb(120, 200, 120), Rgb(236, 196, 96),
                                   Rgb(210, 130, 200), Rgb(130, 150, 236), Rgb(220, 100, 96)};
    Color top = kTops[index];
    Color bottom = Scale(top, 0.45f);
    // Every button's panel is the same size, whatever its frame's height: all of them show the
    // same rows. The shadow below the panel must end inside them too.
    const float panelTop = kButtonShownTop + 1.f, panelBottom = kButtonShownBottom - 6.f;
    float inset = frame == 3 ? 1.5f : 0.f; // pushed: the panel sinks
    Sdf panel = RoundedRect(4 + inset, panelTop + inset, 96 + inset * 0.5f, panelBottom + inset * 0.5f, 14);

    if (frame == 0) { // disabled: grey and flat
        top = Rgb(150, 150, 156);
        bottom = Rgb(84, 84, 92);
    }
    if (frame != 3) c.Shadow(panel, 2.5f, 2.5f, 3, 0.6f);
    if (frame == 2) { // focused: lit over the whole panel
        top = Mix(top, Rgb(255, 255, 255), 0.3f);
        bottom = Mix(bottom, Rgb(255, 255, 255), 0.3f);
    }
    c.FillGradient(panel, top, frame == 3 ? Scale(bottom, 0.8f) : bottom, panelTop, panelBottom);
    c.Bevel(panel, 6, frame == 3 ? -0.45f : 0.6f);
    if (frame == 2) c.Stroke(panel, 2.5f, Rgb(255, 236, 150)); // focused: a warm rim

    // A small piece emblem above the words.
    const bool twoLines = kWords[index][1] != nullptr;
    const int sides[4] = {1, -1, 1, -1};
    const float emblem = twoLines ? 22.f : 24.f;
    Sdf piece = JigsawPiece(50 - emblem / 2 + inset, panelTop + (twoLines ? 10.f : 14.f) + inset, emblem,
                            sides, 0.2f);
    c.Shadow(piece, 1.5f, 2, 2, 0.5f);
    c.Fill(piece, frame == 0 ? Rgb(190, 190, 196) : Rgb(250, 244, 226));
    c.Bevel(piece, 3, 0.5f);

    Color ink = frame == 0 ? Rgb(206, 206, 210) : Rgb(255, 255, 255);
    Color outline = frame == 0 ? Rgb(70, 70, 76) : Rgb(16, 20, 40);
    float cx = 50 + inset;
    const float firstLine = twoLines ? panelTop + 54 : panelTop + 59;
    // Words shrink to fit inside the panel's bevel.
    auto fitted = [&](const char* text, float size) {
        float w = Canvas::TextWidth(fonts.sans, size, text);
        return w > 82 ? size * 82 / w : size;
    };
    c.CenteredText(fonts.sans, fitted(kWords[index][0], 12.5f), cx, firstLine + inset, kWords[index][0], ink,
                   outline);
    if (twoLines)
        c.CenteredText(fonts.sans, fitted(kWords[index][1], 15), cx, firstLine + 17 + inset, kWords[index][1],
                       ink, outline);

    // Nothing may reach the rows the screen does not show: the next button covers them.
    for (int y = 0; y < h; ++y)
        if (y < kButtonShownTop || y >= kButtonShownBottom)
            for (int x = 0; x < c.Width(); ++x)
                c.At(x, y) = Color{0, 0, 0, 0};
    return c;
}

Canvas DrawAbout(const Fonts& fonts) {
    Canvas c(328, 372);
    c.VerticalGradient(Rgb(18, 26, 64), Rgb(70, 30, 66));
    c.RadialGlow(164, 150, 200, Rgb(236, 150, 70, 0.45f));
    c.Grain(0.04f, 40, 11);
    const LoosePiece pieces[] = {
        {74, 40, 90, 0, {0, 1, -1, 0}, Rgb(240, 190, 70), Rgb(196, 110, 30)},
        {176, 30, 90, 0.1f, {0, 0, 1, -1}, Rgb(70, 170, 190), Rgb(26, 92, 130)},
        {74, 130, 90, 0, {1, -1, 0, 0}, Rgb(200, 70, 80), Rgb(120, 28, 50)},
    };
    for (const LoosePiece& p : pieces)
        DrawPiece(c, p);
    c.CenteredText(fonts.serif, 38, 164, 290, "Varnacle Vesk", Rgb(255, 228, 160), Rgb(20, 14, 30));
    c.CenteredText(fonts.serifBook, 16, 164, 318, "Kelvoria Puzzles", Rgb(236, 228, 210), Rgb(20, 14, 30));
    Lines(c, fonts, 11, 164, 350, 14, {"A picture puzzle for one to sixteen players"}, Rgb(210, 210, 220),
          Rgb(20, 14, 30));
    c.Vignette(0.35f);
    (void)kPi;
    return c;
}

namespace {

// Dark outline under a light fill: readable over any picture.
void Outlined(Canvas& c, const Sdf& shape, Color fill) {
    c.Fill([&](float x, float y) { return shape(x, y) - 1.2f; }, Rgb(10, 10, 16));
    c.Fill(shape, fill);
}

Canvas Magnifier(int sign) {
    Canvas c(32, 32);
    c.Clear(Color{0, 0, 0, 0});
    Outlined(c, Segment(17, 17, 27, 27, 4.5f), Rgb(150, 96, 48));
    Sdf ring = [](float x, float y) { return std::fabs(std::hypot(x - 12, y - 12) - 8.f) - 1.6f; };
    c.Fill(Circle(12, 12, 8), Rgb(200, 230, 255, 0.55f));
    Outlined(c, ring, Rgb(236, 236, 240));
    Sdf bar = Segment(8, 12, 16, 12, 2.2f);
    Outlined(c, sign > 0 ? Union(bar, Segment(12, 8, 12, 16, 2.2f)) : bar, Rgb(255, 255, 255));
    return c;
}

Canvas ArrowWithBadge() {
    Canvas c(32, 32);
    c.Clear(Color{0, 0, 0, 0});
    Sdf arrow = Polygon({{1, 1}, {1, 17}, {5, 13}, {8, 20}, {11, 19}, {8, 12}, {13, 12}});
    Outlined(c, arrow, Rgb(255, 255, 255));
    return c;
}

} // namespace

CursorArt DrawToolCursor(int id) {
    switch (id) {
    case 189:
        return {Magnifier(+1), 12, 12};
    case 190:
        return {Magnifier(-1), 12, 12};
    case 191: { // solve: a piece with a tick
        Canvas c = ArrowWithBadge();
        const int sides[4] = {1, 0, 0, -1};
        Sdf piece = JigsawPiece(17, 17, 11, sides, 0);
        Outlined(c, piece, Rgb(240, 190, 70));
        Outlined(c, Polygon({{15, 24}, {18, 21}, {21, 24}, {28, 16}, {31, 19}, {21, 29}}), Rgb(90, 220, 90));
        return {std::move(c), 1, 1};
    }
    case 192: { // arrange: pieces in rows
        Canvas c = ArrowWithBadge();
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 2; ++k) {
                float x = 17 + k * 7.f, y = 17 + r * 7.f;
                Outlined(c, RoundedRect(x, y, x + 5.5f, y + 5.5f, 1), Rgb(120, 200, 236));
            }
        return {std::move(c), 1, 1};
    }
    default: { // 193 find: a small magnifier beside the arrow
        Canvas c = ArrowWithBadge();
        Outlined(c, Segment(25, 25, 30, 30, 3), Rgb(150, 96, 48));
        Sdf ring = [](float x, float y) { return std::fabs(std::hypot(x - 21, y - 21) - 5.f) - 1.2f; };
        c.Fill(Circle(21, 21, 5), Rgb(200, 230, 255, 0.6f));
        Outlined(c, ring, Rgb(236, 236, 240));
        return {std::move(c), 1, 1};
    }
    }
}

Canvas DrawTableTile() {
    // Dark green baize with a fine weave: calm behind the pieces, never mistaken for one.
    Canvas c(128, 128);
    c.Clear(Rgb(28, 76, 52));
    c.SeamlessGrain(0.16f, 8, 21);
    c.SeamlessGrain(0.08f, 32, 22);
    return c;
}

} // namespace artgen
