/*
 * Builds the 8-bit label map that tells which piece each picture pixel belongs to.
 * BuildPieceLabelMap picks a template size for the cells, checks the layout, decodes the knob
 * strips from a resource, and then draws the column lines followed by the row lines. A cell's
 * label is 1 + column * stride + row, modulo 256: the column pass writes the first two terms and
 * the row pass adds 1 for each line above a pixel, so their order is fixed. Knob shapes and
 * directions come from win::Random, so the sequence of calls decides the cut a seed gives.
 */
#include "model/CutTemplate.h"

#include <algorithm>
#include <cstring>

#include "model/ModelEnvironment.h"
#include "platform/win/byte_order.h"
#include "platform/win/crt_rand.h"
#include "platform/win/resources.h"

// Returns the last table size that is not above s, which is the largest fit as long as the table
// ascends. A cell smaller than every entry gets the first size, and CutLayoutFits decides whether
// that can still be used.
int TemplateSizeForCell(int32_t s) {
    int n = kTemplateSizes[0];
    for (int size : kTemplateSizes)
        if (size <= s) n = size;
    return n;
}

int TemplateIdForSize(int32_t n) {
    for (int i = 0; i < kTemplateCount; ++i)
        if (kTemplateSizes[i] == n) return kTemplateIds[i];
    return 0;
}

namespace {
// Reads a little-endian value without a bounds check; callers make sure that four bytes remain.
uint32_t Read32(std::span<const uint8_t> d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}
} // namespace

// The data is a 12-byte header and then, for each row of each strip, a run count followed by the
// run lengths. Runs alternate between 0x00 and 0xFF, starting with 0x00: lengths 3 and 5 give
// three 0x00 pixels and five 0xFF. On failure n is 0 and strips is empty, because results are
// handed over only at the end.
bool DecodeCutTemplate(std::span<const uint8_t> data, int32_t& n, std::vector<PixelImage>& strips) {
    strips.clear();
    n = 0;
    if (data.size() < 12) return false;
    const uint32_t height = Read32(data, 0), width = Read32(data, 4), count = Read32(data, 8);
    if (height == 0 || height > 1024 || width == 0 || width > 1024 || count == 0 || count > 1024)
        return false;
    std::vector<PixelImage> out;
    out.reserve(count);
    size_t at = 12;
    for (uint32_t s = 0; s < count; ++s) {
        PixelImage strip(int32_t(width), int32_t(height), 1, 0);
        for (uint32_t y = 0; y < height; ++y) {
            if (data.size() - at < 4) return false;
            const uint32_t runs = Read32(data, at);
            at += 4;
            // A row can need one run more than it has pixels, since one that starts with 0xFF
            // opens with a run of length 0. Dividing the remaining size avoids the overflow that
            // runs * 4 could cause.
            if (runs > width + 1 || (data.size() - at) / 4 < runs) return false;
            uint32_t x = 0;
            uint8_t value = 0x00;
            for (uint32_t k = 0; k < runs; ++k, value ^= 0xFF) {
                const uint32_t len = Read32(data, at);
                at += 4;
                // x does not exceed width, so the subtraction cannot wrap, whereas x + len could
                // with a huge length.
                if (len > width - x) return false;
                std::memset(&strip.At8(int32_t(x), int32_t(y)), value, len);
                x += len;
            }
            if (x != width) return false;
        }
        out.push_back(std::move(strip));
    }
    // The lines are drawn with strips as wide as they are tall.
    if (width != height) return false;
    n = int32_t(height);
    strips = std::move(out);
    return true;
}

// Bits are numbered from the high end of each byte, and a search for 0 inverts the byte first.
// Looking for a 1 in the bytes 0x00, 0x20 gives 1 * 8 + 2 = 10.
int32_t FindFirstBit(const uint8_t* bytes, int wanted, int32_t byteCount) {
    if (!bytes) return -1;
    for (int32_t i = 0; i < byteCount; ++i) {
        const uint8_t b = wanted ? bytes[i] : uint8_t(~bytes[i]);
        if (!b) continue;
        for (int bit = 0; bit < 8; ++bit)
            if (b & (0x80 >> bit)) return i * 8 + bit;
    }
    return -1;
}

// Finds the last column before the first 0xFF, looking at the strip's top row alone. Three 0x00
// pixels followed by 0xFF give 2, and a row without 0xFF gives the last column. -1 stands both for
// an empty strip and for a row that begins with 0xFF.
int32_t BoundaryColumn(const PixelImage& strip) {
    const int32_t w = strip.Width();
    if (w <= 0 || strip.Height() <= 0) return -1;
    const void* hit = std::memchr(strip.Data(), 0xFF, size_t(w));
    if (!hit) return w - 1;
    return int32_t(static_cast<const uint8_t*>(hit) - strip.Data()) - 1;
}

int32_t LabelStride(int32_t rows) {
    // A piece's search box spans its 3 x 3 cells, and the knobs of the cells two columns or two
    // rows away reach into it: for every column step dc of 1 or 2 and row step dr that the grid
    // has (|dr| <= 2, not both 2), dc * stride + dr must not be a multiple of 256.
    const int32_t reach = std::min(2, std::max(rows, 1) - 1);
    auto clashes = [reach](int32_t k) {
        for (int32_t dc = 1; dc <= 2; ++dc)
            for (int32_t dr = -reach; dr <= reach; ++dr) {
                if (dc == 2 && (dr == 2 || dr == -2)) continue;
                if (((int64_t(dc) * k + dr) & 0xFF) == 0) return true;
            }
        return false;
    };
    // The search starts at the row count so that labels within a column follow on from one
    // another. 10 rows keep a stride of 10; 128 rows move to 129, because two columns of 128 would
    // add up to 256 and repeat a label.
    int32_t k = std::max(rows, 1);
    while (clashes(k))
        ++k;
    return k;
}

namespace {
// Rows [a, b) of segment k of a line of `length` pixels cut into `segments` parts, and the first
// row t of its knob.
struct Segment {
    int32_t a, b, t;
};
// The ends are computed from the full length, so each segment begins exactly where the previous
// one stops. For length 100, 3 segments, k = 1 and n = 20: a = 33, b = 66, t = 33 + 13 / 2 = 39. A
// knob longer than its segment starts before a.
Segment SegmentOf(int32_t length, int32_t segments, int32_t k, int32_t n) {
    Segment s;
    s.a = int32_t(int64_t(length) * k / segments);
    s.b = int32_t(int64_t(length) * (k + 1) / segments);
    s.t = s.a + (s.b - s.a - n) / 2; // C division: toward zero
    return s;
}

int32_t RoundHalfAway(double v) {
    // The cast cuts toward zero, so the half is added away from zero: 2.5 gives 3 and -2.5 gives
    // -3.
    return int32_t(v >= 0 ? v + 0.5 : v - 0.5);
}

// Row y of the strip: 0x00 up to and including the boundary column, 0xFF after it.
void FillRow(PixelImage& s, int32_t y, int32_t boundary) {
    const int32_t w = s.Width();
    // The clamp lets a boundary outside the strip stand for a row of one value: -1 gives all 0xFF
    // and w - 1 all 0x00.
    const int32_t split = std::clamp(boundary + 1, 0, w);
    uint8_t* row = &s.At8(0, y);
    std::memset(row, 0x00, size_t(split));
    std::memset(row + split, 0xFF, size_t(w - split));
}
} // namespace

bool CutLayoutFits(int32_t width, int32_t height, int32_t columns, int32_t rows, int32_t n) {
    if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0 || n <= 0) return false;
    if (width > 65535 || height > 65535) return false;
    const int32_t cw = width / columns, ch = height / rows;
    if (cw <= 0 || ch <= 0) return false;
    if (cw < n / 2 || ch < n / 2) return false;
    // A knob may be longer than its own segment, but it must not stick out past either end of the
    // line.
    auto knobsInside = [n](int32_t length, int32_t segments) {
        for (int32_t k = 0; k < segments; ++k) {
            const Segment s = SegmentOf(length, segments, k, n);
            if (s.t < 0 || int64_t(s.t) + n > length) return false;
        }
        return true;
    };
    // Column lines run down the height with one knob per row, so rows are checked against height.
    // With a single column there is no such line to check.
    if (columns > 1 && !knobsInside(height, rows)) return false;
    if (rows > 1 && !knobsInside(width, columns)) return false;
    return true;
}

PixelImage MakeCutStrip(int32_t length, int32_t segments, const std::vector<PixelImage>& strips, int32_t n) {
    PixelImage out(n, length, 1, 0xFF);
    const int32_t count = int32_t(strips.size());
    if (count == 0 || segments <= 0 || length <= 0 || n <= 0) return out;
    PixelImage work(n, n, 1, 0);
    int32_t previousExit = 0, nextKnob = 0, nextDirection = 0;
    for (int32_t k = 0; k < segments; ++k) {
        // The first segment draws its own direction and knob; later ones use what the previous
        // segment drew ahead. Looking one knob ahead lets the straight part below lean toward the
        // next entry.
        const int32_t d = k == 0 ? win::Random() % 2 : nextDirection;
        // The knob points the other way from the one before it in 90 of 100 cases.
        nextDirection = win::Random() % 100 < 90 ? 1 - d : d;
        const int32_t c = k == 0 ? win::Random() % count : nextKnob;
        nextKnob = win::Random() % count;
        int32_t entry = BoundaryColumn(strips[size_t(c)]);
        // Mirroring and exchanging the sides moves the boundary column. With n = 20 and a boundary
        // at 7, the strip has 8 pixels of 0x00 and 12 of 0xFF; flipped, it has 12 of 0x00, so the
        // boundary is 20 - 7 - 2 = 11.
        if (d == 1) entry = n - entry - 2;
        const int32_t exit = entry;
        int32_t nextEntry = BoundaryColumn(strips[size_t(nextKnob)]);
        if (nextDirection == 1) nextEntry = n - nextEntry - 2;
        if (k == 0) previousExit = entry;
        const Segment s = SegmentOf(length, segments, k, n);

        // First straight part: from the previous exit's midpoint toward this knob's entry.
        if (s.t > s.a) {
            // The line crosses a segment border halfway between two knobs. With a previous exit of
            // 8 and an entry of 12, the earlier segment went from 8 toward 10 and this one goes on
            // from 10 toward 12. In the first segment both values are equal, so the line runs
            // straight.
            double v = previousExit + (entry - previousExit) / 2.0;
            const double step = ((entry - previousExit) / 2.0) / double(s.t - s.a);
            for (int32_t y = s.a; y < s.t; ++y, v += step)
                if (y >= 0 && y < length) FillRow(out, y, RoundHalfAway(v));
        }
        // The knob, flipped for d = 1: mirrored left to right with the two sides exchanged.
        const PixelImage& strip = strips[size_t(c)];
        if (d == 1) {
            for (int32_t y = 0; y < n; ++y)
                for (int32_t x = 0; x < n; ++x)
                    work.At8(x, y) = strip.At8(n - 1 - x, y) == 0x00 ? 0xFF : 0x00;
        }
        const PixelImage& knob = d == 1 ? work : strip;
        for (int32_t y = 0; y < n; ++y) {
            const int32_t row = s.t + y;
            if (row < 0 || row >= length) continue;
            std::memcpy(&out.At8(0, row), &knob.At8(0, y), size_t(n));
        }
        // Second straight part: from this knob's exit toward the midpoint before the next entry.
        const int32_t after = s.t + n;
        // A knob that reaches the segment's end leaves no rows for a straight part, and this test
        // also avoids a division by zero.
        if (s.b > after) {
            double v = exit;
            const double step = ((nextEntry - exit) / 2.0) / double(s.b - after);
            for (int32_t y = after; y < s.b; ++y, v += step)
                if (y >= 0 && y < length) FillRow(out, y, RoundHalfAway(v));
        }
        previousExit = exit;
    }
    return out;
}

PixelImage MakeCutStripH(int32_t length, int32_t segments, const std::vector<PixelImage>& strips, int32_t n) {
    const PixelImage v = MakeCutStrip(length, segments, strips, n);
    // A quarter turn anticlockwise: (x, y) of the vertical strip goes to (y, n - 1 - x).
    PixelImage h(length, n, 1, 0);
    // The turn sends the left side of the vertical strip, 0x00, to the bottom rows and the 0xFF
    // side to the top.
    for (int32_t y = 0; y < v.Height(); ++y)
        for (int32_t x = 0; x < v.Width(); ++x)
            h.At8(y, n - 1 - x) = v.At8(x, y);
    return h;
}

void DrawCutLineV(PixelImage& map, int32_t columns, int32_t rows, const std::vector<PixelImage>& strips,
                  int32_t n) {
    const int32_t W = map.Width(), H = map.Height();
    if (columns <= 0 || rows <= 0 || W <= 0) return;
    const int32_t w = W / columns;
    const int32_t stride = LabelStride(rows);
    ModelEnvironment& env = GetModelEnvironment();
    for (int32_t i = 0; i + 1 < columns; ++i) {
        env.SetCutProgress(int(double(i) / columns * 100 * 0.25));
        PixelImage s = MakeCutStrip(H, rows, strips, n);
        uint8_t leftSide = 0x00;
        // Odd lines are mirrored without exchanging the values, so the left side of the line now
        // holds 0xFF.
        if (i & 1) {
            for (int32_t y = 0; y < s.Height(); ++y)
                std::reverse(&s.At8(0, y), &s.At8(0, y) + s.Width());
            leftSide = 0xFF;
        }
        // Centres the strip on the column border: with W = 1000, 10 columns and n = 20, the first
        // strip covers 90 to 109.
        const int32_t x0 = int32_t(double(i + 1) * (double(W) / columns)) - n / 2;
        // CutPuzzle looks pieces up through CellLabel, so this numbering and that function must
        // agree. With a stride of 10, column 1 starts at 11 and column 30 at 301, stored as 45.
        const uint8_t leftLabel = uint8_t((1 + int64_t(i) * stride) & 0xFF);
        const uint8_t rightLabel = uint8_t((1 + int64_t(i + 1) * stride) & 0xFF);
        auto fill = [&](uint8_t* row, int64_t from, int64_t count, uint8_t value) {
            const int64_t a = std::max<int64_t>(from, 0), b = std::min<int64_t>(from + count, W);
            if (b > a) std::memset(row + a, value, size_t(b - a));
        };
        for (int32_t y = 0; y < H; ++y) {
            uint8_t* row = &map.At8(0, y);
            // The first line also labels the column to its left, which no other line fills.
            if (i == 0) fill(row, 0, 2 * int64_t(w), leftLabel);
            const uint8_t* sr = &s.At8(0, y);
            for (int32_t c = 0; c < n; ++c) {
                const int64_t x = int64_t(x0) + c;
                if (x >= 0 && x < W) row[x] = sr[c] == leftSide ? leftLabel : rightLabel;
            }
            // The fill runs two cells to the right, past the next border; the next line then
            // overwrites the surplus, so lines have to be drawn from left to right.
            fill(row, int64_t(x0) + n, std::min<int64_t>(int64_t(W) - (int64_t(x0) + n), 2 * int64_t(w)),
                 rightLabel);
        }
    }
}

void DrawCutLineH(PixelImage& map, int32_t columns, int32_t rows, const std::vector<PixelImage>& strips,
                  int32_t n) {
    const int32_t W = map.Width(), H = map.Height();
    if (columns <= 0 || rows <= 0 || H <= 0) return;
    ModelEnvironment& env = GetModelEnvironment();
    // Rows wholly below a line are raised once at the end, row by row (the sum is the same).
    std::vector<int32_t> startsBelow(size_t(H) + 1, 0);
    for (int32_t j = 0; j + 1 < rows; ++j) {
        env.SetCutProgress(int(double(j) / rows * 100 * 0.25) + 25);
        PixelImage s = MakeCutStripH(W, columns, strips, n);
        // MakeCutStripH leaves 0xFF above the line. Turning the strip upside down for odd lines
        // reverses that, and upperSide follows.
        uint8_t upperSide = 0xFF;
        if (j & 1) {
            for (int32_t r = 0; r < n / 2; ++r) {
                uint8_t* a = &s.At8(0, r);
                uint8_t* b = &s.At8(0, n - 1 - r);
                std::swap_ranges(a, a + W, b);
            }
            upperSide = 0x00;
        }
        const int32_t y0 = int32_t(double(j + 1) * (double(H) / rows)) - n / 2;
        for (int32_t r = 0; r < n; ++r) {
            const int64_t y = int64_t(y0) + r;
            if (y < 0 || y >= H) continue;
            uint8_t* row = &map.At8(0, int32_t(y));
            const uint8_t* sr = &s.At8(0, r);
            // Adding instead of setting keeps the column labels already in the map. The byte wraps
            // at 256, in step with the column labels.
            for (int32_t x = 0; x < W; ++x)
                row[x] = uint8_t(row[x] + (sr[x] != upperSide ? 1 : 0));
        }
        // A strip that reaches the bottom edge gives index H, which is why the vector has one
        // extra entry; the loop below does not read it.
        const int64_t below = std::clamp<int64_t>(int64_t(y0) + n, 0, H);
        startsBelow[size_t(below)] += 1;
    }
    int32_t raise = 0;
    for (int32_t y = 0; y < H; ++y) {
        // A running count of the lines wholly above this row. With H = 1000, 10 rows and n = 20,
        // entries 110 and 210 each hold 1, so row 250 is raised by 2.
        raise += startsBelow[size_t(y)];
        if ((raise & 0xFF) == 0) continue;
        uint8_t* row = &map.At8(0, y);
        for (int32_t x = 0; x < W; ++x)
            row[x] = uint8_t(row[x] + raise);
    }
}

std::unique_ptr<PixelImage> BuildPieceLabelMap(int32_t width, int32_t height, int32_t columns, int32_t rows) {
    if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0) return nullptr;
    // The shorter side of a cell limits the template, since the same strips serve both directions.
    const int32_t s = std::min(width / columns, height / rows);
    const int32_t n = TemplateSizeForCell(s);
    if (!CutLayoutFits(width, height, columns, rows, n)) return nullptr;
    const auto resource = win::FindResource("PDF", TemplateIdForSize(n));
    if (!resource) return nullptr;
    int32_t decodedN = 0;
    std::vector<PixelImage> strips;
    if (!DecodeCutTemplate(*resource, decodedN, strips) || decodedN != n) return nullptr;
    // The starting value 1 is the label of the first cell. With a single column no column line is
    // drawn, and this fill is what the row pass counts up from.
    auto map = std::make_unique<PixelImage>(width, height, 1, 1);
    DrawCutLineV(*map, columns, rows, strips, n);
    DrawCutLineH(*map, columns, rows, strips, n);
    return map;
}
