/*
 * Draws shapes, noise and text into an array of float RGBA pixels. The shape functions return
 * closures that give a signed distance at a point; the canvas calls that take a shape sample it at
 * pixel centres (x + 0.5, y + 0.5), turn the distance into coverage from 0 to 1 and pass that to
 * Blend. Calls paint in order, so a later one lies over an earlier one. The font library and
 * opened faces live in function statics, shared by all canvases until the process ends.
 */
#include "tools/artgen/Canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace artgen {
namespace {

float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Polynomial smooth minimum: joins shapes with a soft fillet of size k.
float SmoothMin(float a, float b, float k) {
    // h is the weight of a. Once the two differ by k or more it is 0 or 1 and the result is the
    // plain minimum; in between the result dips below both. With a = b = 2 and k = 4, h is 0.5 and
    // the result 2 - 4 * 0.25 = 1. k must not be zero.
    float h = Clamp01(0.5f + 0.5f * (b - a) / k);
    return b + (a - b) * h - k * h * (1 - h);
}

// hx and hy are half extents around the origin. The root measures the way to the nearest edge or
// corner from outside, the last term is the negative depth inside, and one of the two is zero. For
// a 10 by 10 half box, (13, 14) gives 5 and (7, 0) gives -3.
float BoxDistance(float px, float py, float hx, float hy) {
    float qx = std::fabs(px) - hx, qy = std::fabs(py) - hy;
    float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f);
}

FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l;
        if (FT_Init_FreeType(&l)) {
            std::fprintf(stderr, "artgen: FreeType did not start\n");
            std::exit(1);
        }
        return l;
    }();
    return lib;
}

// Opens each font file once and hands out the same face afterwards. The size belongs to the shared
// face, so it is set on every call, and a face is good for its size only until the next call for
// the same file.
FT_Face Face(const std::string& file, float pixelSize) {
    static std::map<std::string, FT_Face> faces;
    auto it = faces.find(file);
    FT_Face face;
    if (it == faces.end()) {
        if (FT_New_Face(Library(), file.c_str(), 0, &face)) {
            std::fprintf(stderr, "artgen: cannot open font %s\n", file.c_str());
            std::exit(1);
        }
        faces[file] = face;
    } else {
        face = it->second;
    }
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 20 pixels are passed
    // as 1280.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(pixelSize * 64), 72, 72);
    return face;
}

uint32_t Hash(int x, int y, unsigned seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float ValueNoise(float x, float y, unsigned seed, int period = 0) {
    int xi = int(std::floor(x)), yi = int(std::floor(y));
    float fx = x - xi, fy = y - yi;
    // The second modulo brings negative cells into range: with period 8, cell -1 becomes 7. Period
    // 0 means no repeat.
    auto wrap = [&](int a) { return period ? ((a % period) + period) % period : a; };
    auto v = [&](int a, int b) { return float(Hash(wrap(a), wrap(b), seed) & 0xFFFF) / 65535.f; };
    // The smoothstep weights have zero slope at the lattice points, so no creases show where cells
    // meet.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float top = v(xi, yi) + (v(xi + 1, yi) - v(xi, yi)) * sx;
    float bot = v(xi, yi + 1) + (v(xi + 1, yi + 1) - v(xi, yi + 1)) * sx;
    return top + (bot - top) * sy;
}

} // namespace

Sdf RoundedRect(float left, float top, float right, float bottom, float radius) {
    float cx = (left + right) / 2, cy = (top + bottom) / 2;
    // The inner box is smaller by the radius, and subtracting the radius from its distance grows
    // it back with round corners. At width 100 and radius 10, hx is 40 and the edge still lies 50
    // from the centre.
    float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    return [=](float x, float y) { return BoxDistance(x - cx, y - cy, hx, hy) - radius; };
}

Sdf Circle(float cx, float cy, float radius) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Sdf Polygon(std::vector<std::pair<float, float>> v) {
    return [v](float x, float y) {
        float d = 1e30f;
        bool inside = false;
        // j trails i and starts at the last point, which closes the outline. d holds squared
        // distances until the return, so one root is enough.
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            float ex = v[j].first - v[i].first, ey = v[j].second - v[i].second;
            float wx = x - v[i].first, wy = y - v[i].second;
            float t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
            float bx = wx - ex * t, by = wy - ey * t;
            d = std::min(d, bx * bx + by * by);
            bool c1 = y >= v[i].second, c2 = y<v[j].second, c3 = ex * wy> ey * wx;
            // Counts an edge when it crosses the point's horizontal line on one side of the point;
            // an odd count means inside. The >= and < pair makes each edge half open, so a corner
            // shared by two edges is not counted twice.
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) inside = !inside;
        }
        return (inside ? -1.f : 1.f) * std::sqrt(d);
    };
}

Sdf Segment(float x0, float y0, float x1, float y1, float width) {
    return [=](float x, float y) {
        float ex = x1 - x0, ey = y1 - y0, wx = x - x0, wy = y - y0;
        // t is the position of the nearest point along the bar. Clamping it to the ends is what
        // makes them round.
        float t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
        return std::hypot(wx - ex * t, wy - ey * t) - width / 2;
    };
}

Sdf Union(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Sdf Subtract(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Sdf JigsawPiece(float x, float y, float size, const int sides[4], float angle) {
    const float cx = x + size / 2, cy = y + size / 2, half = size / 2;
    const float ca = std::cos(angle), sa = std::sin(angle);
    // Copied into an array of its own because the parameter is really a pointer; the closure would
    // otherwise keep a pointer to the caller's array, which may be gone when the shape is sampled.
    const int s[4] = {sides[0], sides[1], sides[2], sides[3]};
    return [=](float px, float py) {
        // Into the piece's own frame, centre at the origin.
        float dx = px - cx, dy = py - cy;
        float lx = dx * ca + dy * sa, ly = -dx * sa + dy * ca;
        // Taking off 2% of the size grows the square by that much and rounds its corners: at size
        // 100 the edge lies 52 from the centre.
        float d = BoxDistance(lx, ly, half, half) - size * 0.02f;
        for (int i = 0; i < 4; ++i) {
            if (s[i] == 0) continue;
            // Rotate so that side i points up (negative y).
            float rx = lx, ry = ly;
            // Each pass is a quarter turn, (x, y) to (y, -x). For side 1, the right, the point
            // (half, 0) lands at (0, -half), the top.
            for (int k = 0; k < i; ++k) {
                float t = rx;
                rx = ry;
                ry = -t;
            }
            // The sign puts the head outside the edge for a knob and inside for a hole. At size
            // 100 its centre is at -66 or -34, with radius 17.
            float headY = -half - s[i] * size * 0.16f;
            float head = std::hypot(rx, ry - headY) - size * 0.17f;
            float neck = BoxDistance(rx, ry - (-half - s[i] * size * 0.05f), size * 0.085f, size * 0.09f);
            float knob = SmoothMin(head, neck, size * 0.05f);
            if (s[i] > 0)
                d = SmoothMin(d, knob, size * 0.04f);
            else
                d = -SmoothMin(-d, knob, size * 0.04f);
        }
        return d;
    };
}

// Color defaults to alpha 1, so a new canvas is opaque black; art that needs transparency has to
// Clear to a colour with alpha 0 first.
Canvas::Canvas(int width, int height) : w_(width), h_(height), px_(size_t(width) * height) {}

void Canvas::Clear(Color c) {
    std::fill(px_.begin(), px_.end(), c);
}

void Canvas::VerticalGradient(Color top, Color bottom) {
    for (int y = 0; y < h_; ++y) {
        Color c = Mix(top, bottom, h_ > 1 ? float(y) / (h_ - 1) : 0);
        for (int x = 0; x < w_; ++x)
            At(x, y) = c;
    }
}

void Canvas::RadialGlow(float cx, float cy, float radius, Color c) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            float d = std::hypot(x - cx, y - cy) / radius;
            if (d < 1) Blend(x, y, c, (1 - d) * (1 - d));
        }
}

void Canvas::Vignette(float strength) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            // Both run from -1 to 1, so the halved sum of squares is 1 in a corner and 0.5 at the
            // middle of a side. Strength 0.4 scales these to 0.6 and 0.8.
            float nx = (x - w_ / 2.f) / (w_ / 2.f), ny = (y - h_ / 2.f) / (h_ / 2.f);
            float k = 1 - strength * Clamp01((nx * nx + ny * ny) * 0.5f);
            At(x, y) = Scale(At(x, y), k);
        }
}

void Canvas::Grain(float amount, float scale, unsigned seed) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            // The weights add up to 1, which keeps n in 0 to 1 and k below within 1 - amount to 1
            // + amount. Colours may rise above 1 here and are not clamped.
            float n = ValueNoise(x / scale, y / scale, seed) * 0.7f +
                      ValueNoise(x / (scale * 0.25f), y / (scale * 0.25f), seed + 7) * 0.3f;
            float k = 1 + amount * (n - 0.5f) * 2;
            At(x, y) = Scale(At(x, y), k);
        }
}

void Canvas::SeamlessGrain(float amount, int cells, unsigned seed) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            // u and v cover exactly `cells` lattice cells, the period of the noise, so the column
            // after the last would equal the first. The finer layer needs four times the period
            // for its four times higher frequency.
            float u = float(x) * cells / w_, v = float(y) * cells / h_;
            float n =
                ValueNoise(u, v, seed, cells) * 0.6f + ValueNoise(u * 4, v * 4, seed + 5, cells * 4) * 0.4f;
            At(x, y) = Scale(At(x, y), 1 + amount * (n - 0.5f) * 2);
        }
}

void Canvas::Blend(int x, int y, Color c, float coverage) {
    // Clips to the canvas, so callers may pass positions outside it, as Text does for glyphs that
    // overhang.
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    float a = Clamp01(c.a * coverage);
    if (a <= 0) return;
    Color& d = At(x, y);
    d.r += (c.r - d.r) * a;
    d.g += (c.g - d.g) * a;
    d.b += (c.b - d.b) * a;
    d.a = d.a + (1 - d.a) * a;
}

void Canvas::Fill(const Sdf& shape, Color c) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            // The edge is a ramp one pixel wide: distance 0 gives half coverage, 0.5 inside gives
            // full and 0.5 outside gives none.
            float cov = Clamp01(0.5f - shape(x + 0.5f, y + 0.5f));
            if (cov > 0) Blend(x, y, c, cov);
        }
}

void Canvas::FillGradient(const Sdf& shape, Color top, Color bottom, float y0, float y1) {
    for (int y = 0; y < h_; ++y) {
        Color c = Mix(top, bottom, Clamp01((y - y0) / std::max(1.f, y1 - y0)));
        for (int x = 0; x < w_; ++x) {
            float cov = Clamp01(0.5f - shape(x + 0.5f, y + 0.5f));
            if (cov > 0) Blend(x, y, c, cov);
        }
    }
}

void Canvas::Bevel(const Sdf& shape, float width, float strength) {
    const float lx = -0.7071f, ly = -0.7071f;
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float d = shape(fx, fy);
            if (d >= 0.5f || d < -width) continue;
            // Differences across one pixel give the direction in which distance grows, which is
            // outward from the shape. They are taken only for pixels in the band, as each costs
            // four more samples.
            float gx = shape(fx + 0.5f, fy) - shape(fx - 0.5f, fy);
            float gy = shape(fx, fy + 0.5f) - shape(fx, fy - 0.5f);
            float len = std::hypot(gx, gy);
            // Where the distance is flat there is no direction, and the division below would fail.
            if (len < 1e-4f) continue;
            float lit = (gx * lx + gy * ly) / len; // +1 where the edge faces the light
            // 1 at the edge, falling to 0 at depth `width`; it is squared below so the light fades
            // quickly.
            float band = 1 - Clamp01(-d / width);
            float cov = Clamp01(0.5f - d);
            float k = strength * lit * band * band * cov;
            Blend(x, y, k > 0 ? Color{1, 1, 0.94f, 1} : Color{0, 0, 0.05f, 1}, std::fabs(k));
        }
}

void Canvas::Shadow(const Sdf& shape, float dx, float dy, float softness, float opacity) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            float d = shape(x + 0.5f - dx, y + 0.5f - dy);
            // Softness stretches the ramp: at 8 it runs from 4 pixels inside to 4 outside. The
            // area under the shape is darkened too, so the shadow belongs before the shape itself.
            float cov = Clamp01(0.5f - d / softness);
            if (cov > 0) Blend(x, y, Color{0, 0, 0.03f, 1}, cov * opacity);
        }
}

void Canvas::Stroke(const Sdf& shape, float width, Color c) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            float d = std::fabs(shape(x + 0.5f, y + 0.5f)) - width / 2;
            float cov = Clamp01(0.5f - d);
            if (cov > 0) Blend(x, y, c, cov);
        }
}

float Canvas::Text(const std::string& fontFile, float pixelSize, float x, float baseline,
                   const std::string& text, Color c) {
    FT_Face face = Face(fontFile, pixelSize);
    float pen = x;
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
        // Each byte is looked up as one character code, so a multi-byte UTF-8 sequence is not
        // joined into one character.
        FT_UInt glyph = FT_Get_Char_Index(face, ch);
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &k);
            pen += k.x / 64.f;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = face->glyph;
        // Only the drawing position is rounded; pen keeps its fraction, so rounding does not add
        // up along the line. bitmap_top counts upward from the baseline while y grows downward,
        // hence the minus.
        int ox = int(std::lround(pen)) + g->bitmap_left, oy = int(std::lround(baseline)) - g->bitmap_top;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                float cov = g->bitmap.buffer[r * g->bitmap.pitch + col] / 255.f;
                if (cov > 0) Blend(ox + int(col), oy + int(r), c, cov);
            }
        pen += g->advance.x / 64.f;
        previous = glyph;
    }
    return pen - x;
}

// Repeats the pen steps of Text without rendering. Kerning and advances must stay the same in
// both, or CenteredText is off centre.
float Canvas::TextWidth(const std::string& fontFile, float pixelSize, const std::string& text) {
    FT_Face face = Face(fontFile, pixelSize);
    float pen = 0;
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
        FT_UInt glyph = FT_Get_Char_Index(face, ch);
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &k);
            pen += k.x / 64.f;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT)) continue;
        pen += face->glyph->advance.x / 64.f;
        previous = glyph;
    }
    return pen;
}

void Canvas::CenteredText(const std::string& fontFile, float pixelSize, float cx, float baseline,
                          const std::string& text, Color c, Color outline) {
    float x = cx - TextWidth(fontFile, pixelSize, text) / 2;
    // Eight shifted copies form the outline, and the text goes on last to cover their middle. With
    // an opaque outline colour, two overlapping copies at 0.6 already reach 1 - 0.4 * 0.4 = 0.84.
    for (int oy = -1; oy <= 1; ++oy)
        for (int ox = -1; ox <= 1; ++ox)
            if (ox || oy)
                Text(fontFile, pixelSize, x + ox, baseline + oy, text,
                     Color{outline.r, outline.g, outline.b, outline.a * 0.6f});
    Text(fontFile, pixelSize, x, baseline, text, c);
}

} // namespace artgen
