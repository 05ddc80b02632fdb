#include <gtest/gtest.h>

#include <random>

#include "model/CutPuzzle.h"
#include "model/CutTemplate.h"
#include "model/PieceModel.h"
#include "model_fixture.h"
#include "platform/win/crt_rand.h"
#include "platform/win/resources.h"

namespace {

uint64_t Fnv(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// Cuts a W x H picture after seeding; false when the layout is refused.
bool Cut(uint32_t seed, int W, int H, int columns, int rows, std::unique_ptr<PixelImage>* keepMap = nullptr) {
    FreePieces();
    win::SeedRandom(seed);
    std::unique_ptr<PixelImage> map = BuildPieceLabelMap(W, H, columns, rows);
    if (!map) return false;
    EXPECT_EQ(CutPuzzle(map->View(), columns, rows), 1);
    if (keepMap) *keepMap = std::move(map);
    return true;
}

// Hash of the whole cut: boxes, masks, edge masks and the stacking order.
uint64_t CutHash() {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const PieceRecord& r : PieceArray->records) {
        const int32_t f[4] = {r.srcX, r.srcY, r.width, r.height};
        h = Fnv(h, reinterpret_cast<const uint8_t*>(f), sizeof f);
        h = Fnv(h, r.mask.data(), r.mask.size());
        h = Fnv(h, r.edgeMask.data(), r.edgeMask.size());
    }
    for (PieceGroup* g = TableList->head; g; g = g->next) {
        const uint32_t v[2] = {g->id, g->first->piece};
        h = Fnv(h, reinterpret_cast<const uint8_t*>(v), sizeof v);
    }
    return h;
}

// Every pixel of the picture is covered by exactly one piece's shape placed at home.
void ExpectPartition(int W, int H) {
    std::vector<uint8_t> cover(size_t(W) * H, 0);
    for (const PieceRecord& r : PieceArray->records) {
        ASSERT_TRUE(PieceMaskFits(r.mask, r.width, r.height));
        const std::vector<uint8_t> bits = DecodeMask(r.mask, r.width, r.height);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                if (bits[size_t(y) * r.width + x]) ++cover[size_t(r.srcY + y) * W + r.srcX + x];
    }
    size_t bad = 0;
    for (uint8_t c : cover)
        bad += c != 1;
    EXPECT_EQ(bad, 0u) << W << "x" << H << " pixels covered other than once";
}

class Cutting : public ::testing::Test {
  protected:
    void TearDown() override { FreePieces(); }
    FakeEnvironment env;
};

TEST_F(Cutting, GridLabelsDownEachColumn) {
    std::unique_ptr<PixelImage> map;
    ASSERT_TRUE(Cut(7, 400, 300, 4, 3, &map));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(map->At8(c * 100 + 50, r * 100 + 50), 1 + c * 3 + r);
    // Labels wrap: with 10 rows, column 26 carries 5 to 14.
    ASSERT_TRUE(Cut(7, 27 * 12, 10 * 12, 27, 10, &map));
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(map->At8(26 * 12 + 6, r * 12 + 6), 5 + r);
    // One column, one row: all 1.
    ASSERT_TRUE(Cut(7, 50, 40, 1, 1, &map));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(map->At8(x, y), 1);
    ASSERT_EQ(PieceArray->count, 1);
    EXPECT_EQ(PieceArray->records[0].width, 50);
}

TEST_F(Cutting, ListsAfterCutting) {
    ASSERT_TRUE(Cut(99, 240, 180, 8, 6));
    EXPECT_EQ(PieceArray->count, 48);
    EXPECT_EQ(PieceArray->rows, 6);
    EXPECT_EQ(PieceArray->columns, 8);
    std::vector<int> seen(48, 0);
    uint32_t id = 0;
    bool shuffled = false;
    for (PieceGroup* g = TableList->head; g; g = g->next, ++id) {
        EXPECT_EQ(g->id, id);
        ASSERT_EQ(g->count, 1u);
        ++seen[g->first->piece];
        shuffled |= g->first->piece != id;
    }
    EXPECT_EQ(id, 48u);
    for (int s : seen)
        EXPECT_EQ(s, 1);
    EXPECT_TRUE(shuffled);
    for (PieceList* l : {SolvedList, SortingBoxList[0], SortingBoxList[3], NetworkPieceList}) {
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->head, nullptr);
    }
    // Progress runs 0..50 while drawing lines and 50..90 while cutting, never backwards.
    ASSERT_FALSE(env.progress.empty());
    for (size_t i = 1; i < env.progress.size(); ++i)
        EXPECT_LE(env.progress[i - 1], env.progress[i]);
    EXPECT_GE(env.progress.front(), 0);
    EXPECT_LE(env.progress.back(), 90);
    // Record positions start at home, unrotated.
    for (const PieceRecord& r : PieceArray->records) {
        EXPECT_EQ(r.x, r.srcX);
        EXPECT_EQ(r.y, r.srcY);
        EXPECT_EQ(r.rotation, 0);
        EXPECT_EQ(r.maskLen, r.mask.size());
        EXPECT_EQ(r.edgeLen, r.edgeMask.size());
    }
}

TEST_F(Cutting, PartitionForManySizesAndGrids) {
    std::mt19937 rng(2024);
    int cut = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const int W = 40 + int(rng() % 700), H = 40 + int(rng() % 500);
        const int columns = 1 + int(rng() % std::max(1, W / 14)), rows = 1 + int(rng() % std::max(1, H / 14));
        if (!Cut(uint32_t(rng()), W, H, columns, rows)) {
            const int n = TemplateSizeForCell(std::min(W / columns, H / rows));
            EXPECT_FALSE(CutLayoutFits(W, H, columns, rows, n))
                << W << "x" << H << " " << columns << "x" << rows;
            continue;
        }
        ++cut;
        ExpectPartition(W, H);
    }
    EXPECT_GT(cut, 30);
}

TEST_F(Cutting, LabelsNeverRepeatAmongNeighbours) {
    // Row counts whose plain labels would repeat one or two columns away.
    for (int rows : {127, 128, 129, 254, 255, 256, 257, 258, 383, 384, 512}) {
        const int32_t k = LabelStride(rows);
        for (int dc = -2; dc <= 2; ++dc)
            for (int dr = -2; dr <= 2; ++dr) {
                if ((dc == 0 && dr == 0) || (std::abs(dc) == 2 && std::abs(dr) == 2)) continue;
                EXPECT_NE((dc * k + dr) & 0xFF, 0) << rows << " " << dc << " " << dr;
            }
    }
    EXPECT_EQ(LabelStride(10), 10);
    EXPECT_EQ(LabelStride(47), 47);
    // Every grid of up to 4000 rows: the cells a search box can see carry distinct labels.
    for (int rows = 1; rows <= 4000; ++rows) {
        const int reach = std::min(2, rows - 1);
        for (int dc = 0; dc <= 2; ++dc)
            for (int dr = -reach; dr <= reach; ++dr) {
                if ((dc == 0 && dr <= 0) || (dc == 2 && std::abs(dr) == 2)) continue;
                ASSERT_NE(CellLabel(5 + dc, 2 + dr, rows), CellLabel(5, 2, rows))
                    << rows << " " << dc << " " << dr;
            }
    }
    EXPECT_EQ(LabelStride(1), 1);
    EXPECT_EQ(LabelStride(2), 2);
    for (int rows : {128, 255, 256, 257}) {
        ASSERT_TRUE(Cut(5, 3 * 13, rows * 12, 3, rows)) << rows;
        ExpectPartition(3 * 13, rows * 12);
    }
}

TEST_F(Cutting, RefusesLayoutsThatDoNotFit) {
    EXPECT_EQ(BuildPieceLabelMap(0, 100, 1, 1), nullptr);
    EXPECT_EQ(BuildPieceLabelMap(100, 100, 0, 1), nullptr);
    EXPECT_EQ(BuildPieceLabelMap(100, 100, 1, -3), nullptr);
    EXPECT_EQ(BuildPieceLabelMap(5, 100, 6, 1), nullptr);   // narrower than one pixel per cell
    EXPECT_EQ(BuildPieceLabelMap(50, 50, 10, 10), nullptr); // 5-pixel cells, half a 12-strip is 6
    EXPECT_EQ(BuildPieceLabelMap(100, 10, 8, 1), nullptr);  // the knob of a 10-pixel line leaves it
    // The random state is untouched by a refusal: nothing was drawn.
    win::SeedRandom(77);
    EXPECT_EQ(BuildPieceLabelMap(50, 50, 10, 10), nullptr);
    EXPECT_EQ(win::RandomState(), 77u);
    // A map whose cell has no pixel of its label: refused, and no pieces are made.
    PixelImage map(100, 100, 1, 1);
    EXPECT_EQ(CutPuzzle(map.View(), 2, 2), 0);
    EXPECT_EQ(PieceArray, nullptr);
    EXPECT_EQ(CutPuzzle(map.View(), 0, 2), 0);
    EXPECT_EQ(CutPuzzle(map.View(), 200, 1), 0);
}

TEST_F(Cutting, LabelComesFromTheGridNotTheCentrePixel) {
    // Two cells; the left cell's label also covers the right cell's centre pixel.
    PixelImage map(40, 20, 1, 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            map.At8(x, y) = CellLabel(1, 0, 1);
    map.At8(30, 10) = 1; // a "knob" of piece 0 over piece 1's centre
    ASSERT_EQ(CutPuzzle(map.View(), 2, 1), 1);
    ASSERT_EQ(PieceArray->count, 2);
    const PieceRecord& a = PieceArray->records[0];
    const PieceRecord& b = PieceArray->records[1];
    EXPECT_EQ(a.width, 31);
    EXPECT_EQ(b.srcX, 20);
    EXPECT_EQ(b.width, 20);
    EXPECT_NE(a.mask, b.mask);
    ExpectPartition(40, 20);
}

TEST_F(Cutting, SearchBoxOfTheTopLeftPiece) {
    // 2 x 2 grid of 100 x 100: the top-left piece is searched in (0,0)-(99,99).
    PixelImage map(100, 100, 1, 1);
    map.At8(99, 99) = 1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            map.At8(x, y) = uint8_t(1 + (x >= 50) * 2 + (y >= 50));
    map.At8(99, 99) = 1; // far corner, still inside the search box
    ASSERT_EQ(CutPuzzle(map.View(), 2, 2), 1);
    EXPECT_EQ(PieceArray->records[0].width, 100);
    EXPECT_EQ(PieceArray->records[0].height, 100);
}

TEST_F(Cutting, SameSeedSameCutDifferentSeedDifferentCut) {
    ASSERT_TRUE(Cut(12345, 320, 240, 8, 6));
    const uint64_t a = CutHash();
    ASSERT_TRUE(Cut(12345, 320, 240, 8, 6));
    EXPECT_EQ(CutHash(), a);
    ASSERT_TRUE(Cut(12346, 320, 240, 8, 6));
    EXPECT_NE(CutHash(), a);
    // Golden values: the cut must not change between machines or builds.
    ASSERT_TRUE(Cut(12345, 320, 240, 8, 6));
    EXPECT_EQ(CutHash(), 14544979197323607053ull);
    ASSERT_TRUE(Cut(1, 1024, 768, 40, 30));
    EXPECT_EQ(CutHash(), 12755594145108213641ull);
}

TEST_F(Cutting, EdgeMasksAreTheOutline) {
    ASSERT_TRUE(Cut(31, 300, 200, 10, 7));
    for (const PieceRecord& r : PieceArray->records) {
        const std::vector<uint8_t> shape = DecodeMask(r.mask, r.width, r.height);
        const std::vector<uint8_t> edge = DecodeMask(r.edgeMask, r.width, r.height);
        ASSERT_TRUE(PieceMaskFits(r.edgeMask, r.width, r.height));
        auto in = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < r.width && y < r.height && shape[size_t(y) * r.width + x];
        };
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const bool outline =
                    in(x, y) && (x == 0 || y == 0 || x == r.width - 1 || y == r.height - 1 || !in(x - 1, y) ||
                                 !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1));
                ASSERT_EQ(edge[size_t(y) * r.width + x], outline ? 1 : 0);
            }
    }
}

TEST_F(Cutting, ThinPieceEdgeMaskEqualsShape) {
    MakeSquarePieces(2, 2, 7);
    BuildEdgeMasks();
    EXPECT_EQ(PieceArray->records[0].edgeMask, PieceArray->records[0].mask);
}

TEST_F(Cutting, EdgePixelsAreDarkened) {
    MakeSquarePieces(1, 1, 1);
    BuildEdgeMasks();
    PixelImage p16(1, 1, 2, 0xFF);
    BuildEdgePixels(p16.View(), nullptr, false);
    EXPECT_EQ(PieceArray->records[0].edgePixels, (std::vector<uint8_t>{0xEF, 0x7B}));
    BuildEdgePixels(p16.View(), nullptr, true);
    EXPECT_EQ(PieceArray->records[0].edgePixels, (std::vector<uint8_t>{0xEF, 0xBD}));
    PixelImage p24(1, 1, 3, 0);
    p24.Data()[0] = 0xFF, p24.Data()[1] = 0x80, p24.Data()[2] = 0x03;
    BuildEdgePixels(p24.View(), nullptr, false);
    EXPECT_EQ(PieceArray->records[0].edgePixels, (std::vector<uint8_t>{0xC0, 0x60, 0x03}));
    PixelImage p32(1, 1, 4, 0x44);
    BuildEdgePixels(p32.View(), nullptr, false);
    EXPECT_EQ(PieceArray->records[0].edgePixels, (std::vector<uint8_t>{0x44, 0x44, 0x44, 0x44}));

    // 8-bit through the darkening table: grey ramp, each entry goes to the one 3/4 as bright.
    win::PALETTEENTRY pal[256];
    for (int i = 0; i < 256; ++i)
        pal[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    uint8_t table[256];
    MakeDarkeningTable(pal, table);
    EXPECT_EQ(table[255], 192);
    EXPECT_EQ(table[4], 3);
    EXPECT_EQ(table[0], 0);
    PixelImage p8(1, 1, 1, 200);
    BuildEdgePixels(p8.View(), table, false);
    EXPECT_EQ(PieceArray->records[0].edgePixels, (std::vector<uint8_t>{150}));
}

} // namespace

namespace {

TEST(CutStrips, DrawOrderAndOppositeKnobs) {
    const auto res = win::FindResource("PDF", 166); // N = 64
    ASSERT_TRUE(res.has_value());
    int32_t n = 0;
    std::vector<PixelImage> strips;
    ASSERT_TRUE(DecodeCutTemplate(*res, n, strips));
    int opposite = 0;
    const int trials = 1000;
    for (int t = 0; t < trials; ++t) {
        win::SeedRandom(uint32_t(t) * 7919u + 1);
        const PixelImage s = MakeCutStrip(2 * n, 2, strips, n);
        // Two draws for the first segment's direction and knob, two for the next ones, and two
        // more for every further segment: six in all for two segments.
        const uint32_t after = win::RandomState();
        win::SeedRandom(uint32_t(t) * 7919u + 1);
        for (int k = 0; k < 6; ++k)
            win::Random();
        ASSERT_EQ(after, win::RandomState());
        // A segment whose 0x00 side reaches right of the line carries the knob as drawn.
        bool right[2] = {false, false};
        for (int k = 0; k < 2; ++k)
            for (int y = k * n; y < (k + 1) * n; ++y)
                right[k] |= s.At8(n / 2, y) == 0x00;
        opposite += right[0] != right[1];
        // Straight ends: the line enters and leaves every segment at the grid line.
        for (int y : {0, n - 1, n, 2 * n - 1}) {
            EXPECT_EQ(s.At8(n / 2 - 1, y), 0x00);
            EXPECT_EQ(s.At8(n / 2, y), 0xFF);
        }
    }
    EXPECT_NEAR(opposite, 900, 45);
    // The horizontal strip is the vertical one turned anticlockwise: 0x00 below the line.
    win::SeedRandom(5);
    const PixelImage v = MakeCutStrip(3 * n, 3, strips, n);
    win::SeedRandom(5);
    const PixelImage h = MakeCutStripH(3 * n, 3, strips, n);
    ASSERT_EQ(h.Width(), 3 * n);
    ASSERT_EQ(h.Height(), n);
    for (int y = 0; y < v.Height(); ++y)
        for (int x = 0; x < n; ++x)
            ASSERT_EQ(h.At8(y, n - 1 - x), v.At8(x, y));
    EXPECT_EQ(h.At8(0, n - 1), 0x00);
    EXPECT_EQ(h.At8(0, 0), 0xFF);
}

} // namespace

namespace {

// One 4-connected region of opaque pixels.
bool Connected(const std::vector<uint8_t>& bits, int w, int h) {
    int total = 0, start = -1;
    for (int i = 0; i < w * h; ++i)
        if (bits[size_t(i)]) total += 1, start = start < 0 ? i : start;
    if (total == 0) return false;
    std::vector<uint8_t> seen(bits.size());
    std::vector<int> stack{start};
    seen[size_t(start)] = 1;
    int count = 0;
    while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        ++count;
        const int x = p % w, y = p / w;
        const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int d = 0; d < 4; ++d) {
            if (nx[d] < 0 || ny[d] < 0 || nx[d] >= w || ny[d] >= h) continue;
            const int q = ny[d] * w + nx[d];
            if (!seen[size_t(q)] && bits[size_t(q)]) seen[size_t(q)] = 1, stack.push_back(q);
        }
    }
    return count == total;
}

TEST_F(Cutting, KnobsNeverCollideEvenWhenCellsAreOneStripWide) {
    // Cells exactly N wide and high (the closest the lines come), and a little wider.
    const int cases[][4] = {{640, 480, 20, 15},       {12 * 30, 12 * 20, 30, 20}, {48 * 12, 48 * 8, 12, 8},
                            {256 * 5, 256 * 3, 5, 3}, {100 * 9, 100 * 6, 9, 6},   {17 * 25, 13 * 30, 25, 30}};
    for (const auto& c : cases)
        for (uint32_t seed : {1u, 2u, 3u}) {
            ASSERT_TRUE(Cut(seed, c[0], c[1], c[2], c[3])) << c[0] << "x" << c[1];
            for (const PieceRecord& r : PieceArray->records)
                ASSERT_TRUE(Connected(DecodeMask(r.mask, r.width, r.height), r.width, r.height))
                    << c[0] << "x" << c[1] << " grid " << c[2] << "x" << c[3] << " seed " << seed;
        }
}

} // namespace
