// A small floating-point RGBA canvas for drawing the game's artwork: shapes by signed distance
// (smooth edges at any size), gradients, bevel light and anti-aliased text.
#pragma once
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace artgen {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

inline Color Rgb(int r, int g, int b, float a = 1) {
    return Color{r / 255.f, g / 255.f, b / 255.f, a};
}
inline Color Mix(Color x, Color y, float t) {
    return Color{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
inline Color Scale(Color c, float k) {
    return Color{c.r * k, c.g * k, c.b * k, c.a};
}

// Signed distance in pixels: negative inside.
using Sdf = std::function<float(float x, float y)>;

Sdf RoundedRect(float left, float top, float right, float bottom, float radius);
Sdf Circle(float cx, float cy, float radius);
// A classic jigsaw piece: a square of side `size` at (x, y) with a knob (+1), a hole (-1) or a
// straight edge (0) on each side (top, right, bottom, left), turned by `angle` radians around its centre.
Sdf JigsawPiece(float x, float y, float size, const int sides[4], float angle);
// A closed polygon through the points, in order.
Sdf Polygon(std::vector<std::pair<float, float>> points);
// A straight bar from (x0, y0) to (x1, y1), `width` thick with round ends.
Sdf Segment(float x0, float y0, float x1, float y1, float width);
Sdf Union(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);

class Canvas {
  public:
    Canvas(int width, int height);
    int Width() const { return w_; }
    int Height() const { return h_; }
    Color& At(int x, int y) { return px_[size_t(y) * w_ + x]; }
    const Color& At(int x, int y) const { return px_[size_t(y) * w_ + x]; }

    void Clear(Color c);
    void VerticalGradient(Color top, Color bottom);
    void RadialGlow(float cx, float cy, float radius, Color c);
    void Vignette(float strength);
    // Value noise added to the colour, for texture (deterministic for a given seed).
    void Grain(float amount, float scale, unsigned seed);
    // Noise that repeats every `cells` lattice cells across the canvas, so the canvas tiles seamlessly.
    void SeamlessGrain(float amount, int cells, unsigned seed);

    // Paints `c` where the shape is, by coverage of its edge.
    void Fill(const Sdf& shape, Color c);
    void FillGradient(const Sdf& shape, Color top, Color bottom, float y0, float y1);
    // Light from the top left on a band inside the edge of the shape.
    void Bevel(const Sdf& shape, float width, float strength);
    // A soft shadow of the shape, offset and blurred by `softness` pixels.
    void Shadow(const Sdf& shape, float dx, float dy, float softness, float opacity);
    void Stroke(const Sdf& shape, float width, Color c);

    // Anti-aliased text; returns its advance width. `x` is the pen start, `baseline` the baseline.
    float Text(const std::string& fontFile, float pixelSize, float x, float baseline, const std::string& text,
               Color c);
    static float TextWidth(const std::string& fontFile, float pixelSize, const std::string& text);
    // Text centred on cx, with a one-pixel dark outline for legibility on any background.
    void CenteredText(const std::string& fontFile, float pixelSize, float cx, float baseline,
                      const std::string& text, Color c, Color outline);

  private:
    void Blend(int x, int y, Color c, float coverage);
    int w_, h_;
    std::vector<Color> px_;
};

} // namespace artgen
