// Draws the 21 edge templates: for each strip size N, 48 N x N strips of a vertical cut line that
// carries one classic jigsaw knob (a neck and a round head, reaching to the right), and writes
// each size as a "PDF" template file:
//   u32 N, u32 N, u32 48, then per strip and row: u32 run count, run lengths (0x00 first).
// The shapes come from signed distance functions joined with a smooth minimum, so the neck meets
// the line and the head with rounded fillets. Everything is seeded by N and the strip index, so
// the output is the same on every build.
//
// Usage: templategen <output dir> [preview dir]   (preview: one PGM sheet per size)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSizes[21] = {12, 16, 20, 24, 28,  32,  36,  40,  44,  48, 56,
                            64, 72, 80, 96, 112, 128, 160, 192, 224, 256};
constexpr int kIds[21] = {141, 153, 155, 157, 159, 160, 161, 162, 163, 164, 165,
                          166, 167, 150, 169, 168, 151, 152, 154, 156, 158};
constexpr int kStrips = 48;

// A small generator of our own (the game's generator stays untouched by the build).
struct SplitMix {
    uint64_t s;
    double Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return double(z >> 11) / double(1ull << 53);
    }
    double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }
};

double SmoothMin(double a, double b, double k) {
    double h = std::max(k - std::fabs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k * 0.25;
}

double Capsule(double px, double py, double ax, double ay, double bx, double by, double r) {
    double pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
    double h = std::clamp((pax * bax + pay * bay) / (bax * bax + bay * bay), 0.0, 1.0);
    double dx = pax - bax * h, dy = pay - bay * h;
    return std::sqrt(dx * dx + dy * dy) - r;
}

double Ellipse(double px, double py, double cx, double cy, double rx, double ry, double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    double x = (px - cx) * c + (py - cy) * s;
    double y = -(px - cx) * s + (py - cy) * c;
    double q = std::sqrt((x / rx) * (x / rx) + (y / ry) * (y / ry));
    return (q - 1.0) * std::min(rx, ry);
}

struct Knob {
    double along;  // centre of the neck's base along the edge (fraction of N)
    double neck;   // neck half-width
    double reach;  // distance of the head's centre from the line
    double headX;  // head radius across the line
    double headY;  // head radius along the line
    double tilt;   // head centre shifted along the edge
    double turn;   // head ellipse rotation
    double fillet; // smoothing where the neck meets the line
};

Knob RandomKnob(SplitMix& rng) {
    Knob k;
    k.along = rng.Range(-0.035, 0.035);
    k.neck = rng.Range(0.056, 0.07);
    k.reach = rng.Range(0.150, 0.175);
    k.headX = rng.Range(0.098, 0.118);
    k.headY = rng.Range(0.105, 0.130);
    k.tilt = rng.Range(-0.025, 0.025);
    k.turn = rng.Range(-0.4, 0.4);
    k.fillet = rng.Range(0.05, 0.07);
    return k;
}

// Pixel (i, j) of the strip is 0x00 (left of the line, or the knob) or 0xFF.
std::vector<uint8_t> Render(int n, const Knob& k) {
    std::vector<uint8_t> px(size_t(n) * n);
    const double N = n, line = n / 2.0;
    const double baseY = N * (0.5 + k.along);
    const double headCx = line + N * k.reach, headCy = baseY + N * k.tilt;
    const double neck = std::max(N * k.neck, 0.75);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const double x = i + 0.5, y = j + 0.5;
            const double dLine = x - line;
            const double dNeck = Capsule(x, y, line - N * 0.05, baseY, headCx, headCy, neck);
            const double dHead = Ellipse(x, y, headCx, headCy, N * k.headX, N * k.headY, k.turn);
            const double knob = SmoothMin(dNeck, dHead, N * 0.03);
            const double d = SmoothMin(dLine, knob, N * k.fillet);
            px[size_t(j) * n + i] = d < 0 ? 0x00 : 0xFF;
        }
    }
    return px;
}

// The same rules the validator test applies: straight ends at the grid line, one region per side,
// and a knob that keeps clear of the neighbouring lines' knobs when a cell is N wide.
bool Acceptable(int n, const std::vector<uint8_t>& px) {
    const int line = n / 2 - 1; // last 0x00 column of a straight row
    int reach = 0, first = -1, last = -1;
    for (int j = 0; j < n; ++j) {
        int right = -1;
        for (int i = 0; i < n; ++i)
            if (px[size_t(j) * n + i] == 0x00) right = i;
        if (px[size_t(j) * n] != 0x00) return false;
        for (int i = 0; i <= line; ++i)
            if (px[size_t(j) * n + i] != 0x00) return false;
        if (right != line) {
            if (first < 0) first = j;
            last = j;
            reach = std::max(reach, right - line);
        }
    }
    if (first < 0) return false; // no knob
    const int margin = std::min(first, n - 1 - last);
    if (reach >= margin || 2 * reach >= n - 2 || reach < 2) return false;
    // The 0xFF side must be one 4-connected region (no pixel trapped under the head).
    std::vector<int> stack;
    std::vector<uint8_t> seen(px.size());
    int whites = 0;
    for (uint8_t v : px)
        whites += v == 0xFF;
    stack.push_back(n - 1);
    seen[size_t(n - 1)] = 1;
    int count = 0;
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        ++count;
        int x = p % n, y = p / n;
        const int nx[4] = {x - 1, x + 1, x, x};
        const int ny[4] = {y, y, y - 1, y + 1};
        for (int d = 0; d < 4; ++d) {
            if (nx[d] < 0 || ny[d] < 0 || nx[d] >= n || ny[d] >= n) continue;
            int q = ny[d] * n + nx[d];
            if (!seen[q] && px[q] == 0xFF) {
                seen[q] = 1;
                stack.push_back(q);
            }
        }
    }
    if (count != whites) return false;
    // The knob must join the line (0x00 side connected) as well.
    std::fill(seen.begin(), seen.end(), 0);
    int blacks = int(px.size()) - whites;
    stack.push_back(0);
    seen[0] = 1;
    count = 0;
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        ++count;
        int x = p % n, y = p / n;
        const int nx[4] = {x - 1, x + 1, x, x};
        const int ny[4] = {y, y, y - 1, y + 1};
        for (int d = 0; d < 4; ++d) {
            if (nx[d] < 0 || ny[d] < 0 || nx[d] >= n || ny[d] >= n) continue;
            int q = ny[d] * n + nx[d];
            if (!seen[q] && px[q] == 0x00) {
                seen[q] = 1;
                stack.push_back(q);
            }
        }
    }
    return count == blacks;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(v >> (8 * b)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: templategen <output dir> [preview dir]\n");
        return 2;
    }
    const std::string outDir = argv[1];
    const std::string previewDir = argc > 2 ? argv[2] : "";
    for (int s = 0; s < 21; ++s) {
        const int n = kSizes[s];
        std::vector<uint8_t> out;
        Put32(out, uint32_t(n));
        Put32(out, uint32_t(n));
        Put32(out, kStrips);
        std::vector<std::vector<uint8_t>> strips;
        for (int k = 0; k < kStrips; ++k) {
            SplitMix rng{uint64_t(n) * 1000003ull + uint64_t(k) * 7919ull + 17};
            std::vector<uint8_t> px;
            for (int attempt = 0;; ++attempt) {
                if (attempt == 1000) {
                    std::fprintf(stderr, "templategen: no acceptable knob for N=%d strip %d\n", n, k);
                    return 1;
                }
                px = Render(n, RandomKnob(rng));
                if (Acceptable(n, px)) break;
            }
            for (int j = 0; j < n; ++j) {
                std::vector<uint32_t> runs;
                uint8_t want = 0x00;
                int i = 0;
                while (i < n) {
                    int start = i;
                    while (i < n && px[size_t(j) * n + i] == want)
                        ++i;
                    runs.push_back(uint32_t(i - start));
                    want ^= 0xFF;
                }
                Put32(out, uint32_t(runs.size()));
                for (uint32_t r : runs)
                    Put32(out, r);
            }
            strips.push_back(std::move(px));
        }
        const std::string path = outDir + "/template_" + std::to_string(kIds[s]) + ".pdf";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
            std::fprintf(stderr, "templategen: cannot write %s\n", path.c_str());
            if (f) std::fclose(f);
            return 1;
        }
        std::fclose(f);
        if (!previewDir.empty()) {
            // 8 x 6 sheet with a grey gap between strips.
            const int gap = 2, cols = 8, rows = 6;
            const int w = cols * (n + gap) + gap, h = rows * (n + gap) + gap;
            std::vector<uint8_t> sheet(size_t(w) * h, 0x80);
            for (int k = 0; k < kStrips; ++k) {
                const int ox = gap + (k % cols) * (n + gap), oy = gap + (k / cols) * (n + gap);
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i)
                        sheet[size_t(oy + j) * w + ox + i] = strips[k][size_t(j) * n + i];
            }
            const std::string pgm = previewDir + "/template_" + std::to_string(n) + ".pgm";
            FILE* p = std::fopen(pgm.c_str(), "wb");
            if (p) {
                std::fprintf(p, "P5\n%d %d\n255\n", w, h);
                std::fwrite(sheet.data(), 1, sheet.size(), p);
                std::fclose(p);
            }
        }
    }
    return 0;
}
