// Every built-in edge template: format, values, one region per side, straight ends on the grid
// line, and knobs small enough that neighbouring knobs never meet once a cell is N wide.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/CutTemplate.h"
#include "platform/win/resources.h"

namespace {

uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int CountRegion(const std::vector<uint8_t>& px, int n, int start, uint8_t value) {
    std::vector<uint8_t> seen(px.size());
    std::vector<int> stack{start};
    seen[size_t(start)] = 1;
    int count = 0;
    while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        ++count;
        const int x = p % n, y = p / n;
        const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int d = 0; d < 4; ++d) {
            if (nx[d] < 0 || ny[d] < 0 || nx[d] >= n || ny[d] >= n) continue;
            const int q = ny[d] * n + nx[d];
            if (!seen[size_t(q)] && px[size_t(q)] == value) seen[size_t(q)] = 1, stack.push_back(q);
        }
    }
    return count;
}

class TemplateValidator : public ::testing::TestWithParam<int> {};

TEST_P(TemplateValidator, StripsAreWellFormedKnobs) {
    const int index = GetParam();
    const int n = kTemplateSizes[index];
    const auto res = win::FindResource("PDF", kTemplateIds[index]);
    ASSERT_TRUE(res.has_value()) << "template " << kTemplateIds[index] << " missing";
    const uint8_t* d = res->data();
    const size_t size = res->size();
    ASSERT_GE(size, 12u);
    EXPECT_EQ(Read32(d), uint32_t(n));
    EXPECT_EQ(Read32(d + 4), uint32_t(n));
    EXPECT_EQ(Read32(d + 8), 48u);
    size_t at = 12;
    const int line = n / 2 - 1;
    for (int s = 0; s < 48; ++s) {
        std::vector<uint8_t> px(size_t(n) * n, 0x80);
        for (int y = 0; y < n; ++y) {
            ASSERT_LE(at + 4, size);
            const uint32_t runs = Read32(d + at);
            at += 4;
            ASSERT_LE(at + 4 * size_t(runs), size);
            uint32_t x = 0;
            uint8_t value = 0x00;
            for (uint32_t k = 0; k < runs; ++k, value ^= 0xFF) {
                const uint32_t len = Read32(d + at);
                at += 4;
                ASSERT_LE(x + len, uint32_t(n)) << "N=" << n << " strip " << s << " row " << y;
                for (uint32_t i = 0; i < len; ++i)
                    px[size_t(y) * n + x + i] = value;
                x += len;
            }
            ASSERT_EQ(x, uint32_t(n)) << "N=" << n << " strip " << s << " row " << y;
            ASSERT_EQ(px[size_t(y) * n], 0x00) << "row must start with 0x00";
        }
        for (uint8_t v : px)
            ASSERT_TRUE(v == 0x00 || v == 0xFF);

        // Straight ends on the grid line: the top and bottom rows split after column N/2 - 1.
        auto rightmostBlack = [&](int y) {
            int r = -1;
            for (int x = 0; x < n; ++x)
                if (px[size_t(y) * n + x] == 0x00) r = x;
            return r;
        };
        EXPECT_EQ(rightmostBlack(0), line) << "N=" << n << " strip " << s;
        EXPECT_EQ(rightmostBlack(n - 1), line) << "N=" << n << " strip " << s;

        // One connected region per side.
        int whites = 0;
        for (uint8_t v : px)
            whites += v == 0xFF;
        EXPECT_EQ(CountRegion(px, n, 0, 0x00), n * n - whites) << "N=" << n << " strip " << s;
        EXPECT_EQ(CountRegion(px, n, n - 1, 0xFF), whites) << "N=" << n << " strip " << s;

        // The knob: rows that leave the straight line, how far it reaches across, how far its
        // rows stay from the strip's ends. Left of the line every row stays 0x00.
        int first = -1, last = -1, reach = 0, reachLeft = 0;
        for (int y = 0; y < n; ++y) {
            int leftmostWhite = n;
            for (int x = 0; x < n; ++x)
                if (px[size_t(y) * n + x] == 0xFF) {
                    leftmostWhite = x;
                    break;
                }
            reachLeft = std::max(reachLeft, line + 1 - leftmostWhite);
            const int r = rightmostBlack(y);
            if (r != line || leftmostWhite != line + 1) {
                if (first < 0) first = y;
                last = y;
            }
            reach = std::max(reach, r - line);
        }
        ASSERT_GE(first, 0) << "strip without a knob";
        const int margin = std::min(first, n - 1 - last);
        const int across = std::max(reach, reachLeft);
        EXPECT_GE(across, 2) << "knob too small to see";
        // Two parallel lines N apart leave the piece between them whole.
        EXPECT_LT(2 * across, n - 1) << "N=" << n << " strip " << s;
        // A crossing line's knob starts at least `margin` along from the corner and reaches
        // `across` out of its line: they stay apart while across < margin.
        EXPECT_LT(across, margin) << "N=" << n << " strip " << s;
    }
    EXPECT_EQ(at, size) << "trailing bytes";

    int32_t decodedN = 0;
    std::vector<PixelImage> strips;
    ASSERT_TRUE(DecodeCutTemplate(*res, decodedN, strips));
    EXPECT_EQ(decodedN, n);
    ASSERT_EQ(strips.size(), 48u);
    for (const PixelImage& s : strips)
        EXPECT_EQ(BoundaryColumn(s), line);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, TemplateValidator, ::testing::Range(0, kTemplateCount),
                         [](const auto& info) { return "N" + std::to_string(kTemplateSizes[info.param]); });

TEST(TemplateDecode, RefusesDamagedData) {
    const auto res = win::FindResource("PDF", 141);
    ASSERT_TRUE(res.has_value());
    std::vector<uint8_t> data(res->begin(), res->end());
    int32_t n = 0;
    std::vector<PixelImage> strips;
    // Truncated.
    EXPECT_FALSE(DecodeCutTemplate(std::span(data.data(), data.size() - 1), n, strips));
    EXPECT_TRUE(strips.empty());
    // A run longer than the row.
    std::vector<uint8_t> bad = data;
    bad[16] = 200;
    EXPECT_FALSE(DecodeCutTemplate(bad, n, strips));
    // Width other than height.
    bad = data;
    bad[4] = 13;
    EXPECT_FALSE(DecodeCutTemplate(bad, n, strips));
    EXPECT_TRUE(DecodeCutTemplate(data, n, strips));
}

TEST(TemplateChoice, BySmallerCellSide) {
    EXPECT_EQ(TemplateIdForSize(TemplateSizeForCell(32)), 160); // 640 x 480 in 20 x 15
    EXPECT_EQ(TemplateSizeForCell(15), 12);
    EXPECT_EQ(TemplateSizeForCell(3), 12);
    EXPECT_EQ(TemplateSizeForCell(300), 256);
    EXPECT_EQ(TemplateSizeForCell(255), 224);
    EXPECT_EQ(TemplateSizeForCell(57), 56);
    EXPECT_EQ(TemplateIdForSize(13), 0);
}

TEST(FindFirstBit, CountsFromTheHighestBit) {
    const uint8_t bytes[3] = {0x00, 0x10, 0xFF};
    EXPECT_EQ(FindFirstBit(bytes, 1, 3), 11);
    EXPECT_EQ(FindFirstBit(bytes, 0, 3), 0);
    const uint8_t ones[2] = {0xFF, 0xFE};
    EXPECT_EQ(FindFirstBit(ones, 0, 2), 15);
    EXPECT_EQ(FindFirstBit(ones, 0, 1), -1);
    EXPECT_EQ(FindFirstBit(bytes, 1, 1), -1);
}

} // namespace
