#include <gtest/gtest.h>

#include <random>

#include "model/CutPuzzle.h"
#include "model/PieceDraw.h"
#include "model_fixture.h"
#include "platform/win/content_stamp.h"

namespace {

// Screen point of mask pixel (c, r) for a box of w x h at (x, y) and a rotation.
win::POINT ScreenPoint(int c, int r, int w, int h, int x, int y, int rotation) {
    switch (rotation) {
    case 0:
        return {x + c, y + r};
    case 1:
        return {x + h - 1 - r, y + c};
    case 2:
        return {x + w - 1 - c, y + h - 1 - r};
    default:
        return {x + r, y + w - 1 - c};
    }
}

// The naive reference of DrawPiece: decode the mask, place every opaque pixel, write what it gets.
int ReferenceDraw(const PixelView& dst, const PixelView* src, const PieceRecord& rec, int x, int y,
                  int rotation, int mode) {
    const std::vector<uint8_t>& mask = mode == 1 ? rec.mask : rec.edgeMask;
    const std::vector<uint8_t> bits = DecodeMask(mask, rec.width, rec.height);
    const int bpp = dst.bytesPerPixel;
    const bool odd = rotation & 1;
    const int W = odd ? rec.height : rec.width, H = odd ? rec.width : rec.height;
    if (x + W <= 0 || y + H <= 0 || x >= dst.width || y >= dst.height) return 0;
    size_t k = 0;
    for (int r = 0; r < rec.height; ++r)
        for (int c = 0; c < rec.width; ++c) {
            if (!bits[size_t(r) * rec.width + c]) continue;
            const win::POINT p = ScreenPoint(c, r, rec.width, rec.height, x, y, rotation);
            if (dst.Contains(p.x, p.y)) {
                uint32_t v = PieceOutlinePixel;
                if (mode == 1 && src) v = src->Get(rec.srcX + c, rec.srcY + r);
                if (mode == 3) {
                    v = 0;
                    for (int b = 0; b < bpp; ++b)
                        v |= uint32_t(rec.edgePixels[k * bpp + b]) << (8 * b);
                }
                dst.Put(p.x, p.y, v);
            }
            ++k;
        }
    return 1;
}

class Drawing : public ::testing::Test {
  protected:
    void TearDown() override { FreePieces(); }
    // One piece of a random blobby shape with holes in its box, cut from a random picture.
    void MakeRandomPiece(std::mt19937& rng, int w, int h, int bpp) {
        FreePieces();
        PixelImage shape(w, h, 1, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
                shape.At8(x, y) = (dx * dx + dy * dy < 0.8 || rng() % 7 == 0) && rng() % 11 ? 5 : 0;
            }
        PieceArray = std::make_unique<PieceArrayData>();
        PieceArray->count = 1;
        PieceArray->records.resize(1);
        PieceRecord& r = PieceArray->records[0];
        r.width = w, r.height = h, r.srcX = 3, r.srcY = 2, r.x = -1, r.y = -1;
        r.maskLen = EncodePieceMask(shape.View(), CutBox{0, 0, w - 1, h - 1}, 5, r.mask);
        CreatePieceLists(1);
        BuildEdgeMasks();
        picture = PixelImage(w + 7, h + 5, bpp, 0, 3);
        for (int y = 0; y < picture.Height(); ++y)
            for (int i = 0; i < picture.Width() * bpp; ++i)
                picture.Data()[size_t(y) * picture.Pitch() + i] = uint8_t(rng());
        BuildEdgePixels(picture.View(), nullptr, false);
    }
    FakeEnvironment env;
    PixelImage picture;
};

// Every blitter against the reference; where the processor has the vector blitters run three
// times: with them, with them and sources that keep their stamp (so that from the second draw on
// a piece's shape comes from its packed copy of the source), and with the portable ones.
enum Blitters { kVector, kVectorKept, kPortable };
class EveryBlitter : public Drawing, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        if (!UsePortablePieceBlitters(GetParam() == kPortable) && GetParam() != kVector)
            GTEST_SKIP() << "no vector blitters here";
    }
    void TearDown() override {
        UsePortablePieceBlitters(false);
        Drawing::TearDown();
    }
    // The view of a still source picture: with a stamp of its own where the run keeps sources.
    PixelView Still(PixelView v) const {
        if (GetParam() == kVectorKept) v.stamp = win::NewContentStamp();
        return v;
    }
};
INSTANTIATE_TEST_SUITE_P(Blitters, EveryBlitter, ::testing::Values(kVector, kVectorKept, kPortable));

TEST_P(EveryBlitter, EqualsTheReference) {
    std::mt19937 rng(77);
    // Rows of a turned box up to 128 bytes are turned whole, longer ones in segments: widths at and
    // just past 64 and 128 bytes at some depth.
    const int sizes[][2] = {{9, 14},  {23, 6}, {1, 1},   {40, 33}, {140, 3},
                            {64, 10}, {42, 5}, {43, 13}, {32, 7}};
    for (int bpp = 1; bpp <= 4; ++bpp)
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            MakeRandomPiece(rng, w, h, bpp);
            const PieceRecord& rec = PieceArray->records[0];
            const PixelView src = Still(picture.View());
            const int DW = 37, DH = 29;
            const int m = std::max(w, h);
            const int xs[] = {-m - 2, -m + 1, -w + 1, -h + 1, -3, -1,    0,
                              4,      DW - w, DW - h, DW - 2, DW, DW + 3};
            const int ys[] = {-m - 1, -w + 1, -h + 1, -2, -1, 0, 6, DH - h, DH - w, DH - 1, DH};
            for (int rotation = 0; rotation < 4; ++rotation)
                for (int mode = 1; mode <= 3; ++mode)
                    for (int withSource = 0; withSource < (mode == 1 ? 2 : 1); ++withSource)
                        for (int x : xs)
                            for (int y : ys) {
                                PixelImage got(DW, DH, bpp, 0x11, 5), want(DW, DH, bpp, 0x11, 5);
                                PieceOutlinePixel = 0xA1B2C3D4;
                                const PixelView* s = withSource ? &src : nullptr;
                                const int expected = ReferenceDraw(want.View(), s, rec, x == -1 ? rec.x : x,
                                                                   y == -1 ? rec.y : y, rotation, mode);
                                const int result = DrawPiece(got.View(), s, 0, x, y, rotation, mode);
                                ASSERT_EQ(result, expected)
                                    << bpp << " " << w << "x" << h << " rot " << rotation << " mode " << mode
                                    << " at " << x << "," << y;
                                for (int row = 0; row < DH; ++row)
                                    ASSERT_EQ(0, std::memcmp(got.View().Row(row), want.View().Row(row),
                                                             size_t(got.Pitch())))
                                        << "depth " << bpp << " box " << w << "x" << h << " rot " << rotation
                                        << " mode " << mode << " source " << withSource << " at " << x << ","
                                        << y << " row " << row;
                            }
        }
}

// RedrawList draws from run tables made once per mask: it must show what the reference draws,
// shape then bevel, clipped or not, and follow a mask whose bytes change in place.
TEST_P(EveryBlitter, RedrawEqualsTheReferenceAndFollowsMaskChanges) {
    std::mt19937 rng(91);
    env.outlines = true;
    const int sizes[][2] = {{17, 12}, {40, 33}, {140, 3}};
    for (int bpp = 1; bpp <= 4; ++bpp)
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            MakeRandomPiece(rng, w, h, bpp);
            PieceRecord& rec = PieceArray->records[0];
            const PixelView src = Still(picture.View());
            const int DW = 45, DH = 38;
            auto check = [&](const char* what) {
                for (int rotation = 0; rotation < 4; ++rotation)
                    for (int x : {-w + 2, -3, 0, 5, DW - w, DW - 2})
                        for (int y : {-h + 1, -2, 0, 4, DH - h, DH - 1}) {
                            rec.x = x, rec.y = y, rec.rotation = rotation;
                            PixelImage got(DW, DH, bpp, 0x11, 3), want(DW, DH, bpp, 0x11, 3);
                            ReferenceDraw(want.View(), &src, rec, x, y, rotation, DrawShape);
                            ReferenceDraw(want.View(), nullptr, rec, x, y, rotation, DrawBevel);
                            win::RECT rect{0, 0, DW, DH};
                            RedrawList(TableList, &rect, got.View(), &src);
                            for (int row = 0; row < DH; ++row)
                                ASSERT_EQ(0, std::memcmp(got.View().Row(row), want.View().Row(row),
                                                         size_t(got.Pitch())))
                                    << what << " depth " << bpp << " box " << w << "x" << h << " rot "
                                    << rotation << " at " << x << "," << y << " row " << row;
                        }
            };
            check("first");
            // Make the pixel before an opaque run opaque too (it lies off the outline, so the bevel
            // does not hide it): same length, other bytes.
            std::vector<uint8_t>& mask = rec.mask;
            bool changed = false;
            for (size_t i = 0; i + 1 < mask.size() && !changed; ++i) {
                const uint8_t a = mask[i], b = mask[i + 1];
                if ((a & 0x7F) > 1 && (b & 0x7F) && (b & 0x7F) < 127 && !(a & 0x80) && (b & 0x80)) {
                    mask[i] = uint8_t(a - 1), mask[i + 1] = uint8_t(b + 1);
                    changed = true;
                }
            }
            ASSERT_TRUE(changed);
            check("changed");
            // A mask that no longer fits its box is drawn as it comes, like DrawPiece draws it.
            mask.resize(mask.size() / 2);
            check("truncated");
        }
}

// RedrawList's other combinations of shape and outline, on both kinds of blitter: a selected
// piece (shape, then the highlight in PieceOutlinePixel), a piece held by another player (the
// highlight in HoldingColour), and a redraw without a source picture (the shape filled too);
// each at every depth and turn, clipped on each side, against the reference drawn in two steps.
TEST_P(EveryBlitter, RedrawOfSelectedHeldAndUnsourcedPiecesEqualsTheReference) {
    std::mt19937 rng(123);
    env.outlines = true;
    env.localSlot = 0;
    const int sizes[][2] = {{23, 6}, {40, 33}, {70, 19}};
    for (int bpp = 1; bpp <= 4; ++bpp)
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            MakeRandomPiece(rng, w, h, bpp);
            PieceRecord& rec = PieceArray->records[0];
            const PixelView src = Still(picture.View());
            const int DW = 61, DH = 47;
            for (int scene = 0; scene < 3; ++scene) {
                const bool selected = scene == 0, held = scene == 1;
                env.session = held;
                env.holders = {held ? 5 : kNobodySlot};
                if (selected)
                    SelectGroup(TableList, 0);
                else
                    DeselectGroup(TableList, 0);
                const PixelView* s = scene == 2 ? nullptr : &src;
                for (int rotation = 0; rotation < 4; ++rotation)
                    for (int x : {-std::max(w, h) + 2, -3, 0, 6, DW - std::max(w, h), DW - 2})
                        for (int y : {-std::max(w, h) + 1, -2, 0, 4, DH - std::max(w, h), DH - 1}) {
                            rec.x = x, rec.y = y, rec.rotation = rotation;
                            PieceOutlinePixel = 0x8C9DAEBF;
                            HoldingColour = 0x12345678;
                            PixelImage got(DW, DH, bpp, 0x33, 4), want(DW, DH, bpp, 0x33, 4);
                            ReferenceDraw(want.View(), s, rec, x, y, rotation, DrawShape);
                            if (selected || held) {
                                PieceOutlinePixel = held ? HoldingColour : 0x8C9DAEBF;
                                ReferenceDraw(want.View(), nullptr, rec, x, y, rotation, DrawOutline);
                                PieceOutlinePixel = 0x8C9DAEBF;
                            } else {
                                ReferenceDraw(want.View(), nullptr, rec, x, y, rotation, DrawBevel);
                            }
                            win::RECT rect{0, 0, DW, DH};
                            RedrawList(TableList, &rect, got.View(), s);
                            ASSERT_EQ(PieceOutlinePixel, 0x8C9DAEBFu);
                            for (int row = 0; row < DH; ++row)
                                ASSERT_EQ(0, std::memcmp(got.View().Row(row), want.View().Row(row),
                                                         size_t(got.Pitch())))
                                    << "scene " << scene << " depth " << bpp << " box " << w << "x" << h
                                    << " rot " << rotation << " at " << x << "," << y << " row " << row;
                        }
            }
        }
}

// The same piece redrawn at one depth, then another, then the first again, with its masks
// unchanged: what is kept per piece for one depth must not be used at another.
TEST_P(EveryBlitter, RedrawFollowsTheDepth) {
    std::mt19937 rng(8);
    env.outlines = true;
    MakeRandomPiece(rng, 31, 27, 1);
    PieceRecord& rec = PieceArray->records[0];
    for (int bpp : {1, 3, 2, 4, 1}) {
        PixelImage pic(40, 40, bpp, 0);
        for (int i = 0; i < pic.Pitch() * pic.Height(); ++i)
            pic.Data()[i] = uint8_t(rng());
        BuildEdgePixels(pic.View(), nullptr, false);
        const PixelView src = Still(pic.View());
        for (int rotation = 0; rotation < 4; ++rotation) {
            rec.x = 3, rec.y = 2, rec.rotation = rotation;
            PixelImage got(40, 40, bpp, 0x5A), want(40, 40, bpp, 0x5A);
            ReferenceDraw(want.View(), &src, rec, 3, 2, rotation, DrawShape);
            ReferenceDraw(want.View(), nullptr, rec, 3, 2, rotation, DrawBevel);
            win::RECT rect{0, 0, 40, 40};
            RedrawList(TableList, &rect, got.View(), &src);
            for (int row = 0; row < 40; ++row)
                ASSERT_EQ(0, std::memcmp(got.View().Row(row), want.View().Row(row), size_t(got.Pitch())))
                    << "depth " << bpp << " rot " << rotation << " row " << row;
        }
    }
}

// A redraw into a back buffer tall enough to be drawn band by band: pieces that straddle the
// bands, lie over one another, stick out of the buffer and are turned every way must come out as
// drawing them one after another shows them.
TEST_P(EveryBlitter, RedrawInBandsEqualsDrawingInOrder) {
    std::mt19937 rng(2024);
    env.outlines = true;
    for (int bpp : {1, 3, 4}) {
        const int count = 60;
        FreePieces();
        PieceArray = std::make_unique<PieceArrayData>();
        PieceArray->count = count;
        PieceArray->records.resize(size_t(count));
        for (int k = 0; k < count; ++k) {
            PieceRecord& r = PieceArray->records[size_t(k)];
            r.width = 8 + int(rng() % 70), r.height = 8 + int(rng() % 70);
            r.srcX = int(rng() % 200), r.srcY = int(rng() % 200);
            PixelImage shape(r.width, r.height, 1, 0);
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x) {
                    const double dx = (x - r.width / 2.0) / (r.width / 2.0),
                                 dy = (y - r.height / 2.0) / (r.height / 2.0);
                    shape.At8(x, y) = dx * dx + dy * dy < 0.9 && rng() % 13 ? 7 : 0;
                }
            r.maskLen = EncodePieceMask(shape.View(), CutBox{0, 0, r.width - 1, r.height - 1}, 7, r.mask);
        }
        CreatePieceLists(count);
        BuildEdgeMasks();
        PixelImage pic(280, 280, bpp, 0);
        for (int i = 0; i < pic.Pitch() * pic.Height(); ++i)
            pic.Data()[i] = uint8_t(rng());
        BuildEdgePixels(pic.View(), nullptr, false);
        const PixelView src = Still(pic.View());
        // Rows of 4096 bytes: a band is 128 rows or so, and the buffer holds several.
        const int DW = 4096 / bpp, DH = 300;
        for (int k = 0; k < count; ++k) {
            PieceRecord& r = PieceArray->records[size_t(k)];
            r.rotation = int(rng() % 4);
            r.x = int(rng() % (DW + 60)) - 30;
            r.y = k % 3 == 0 ? 128 - int(rng() % 60) : int(rng() % (DH + 60)) - 30;
            r.x = k % 5 == 0 ? int(rng() % 100) : r.x; // crowd some together
            if (k % 7 == 0) SelectGroup(TableList, k);
        }
        PieceOutlinePixel = 0x44556677;
        PixelImage got(DW, DH, bpp, 0x2B), want(DW, DH, bpp, 0x2B);
        for (int k = count - 1; k >= 0; --k) { // TableList is drawn from its tail, piece count - 1
            const PieceRecord& r = PieceArray->records[size_t(k)];
            ReferenceDraw(want.View(), &src, r, r.x, r.y, r.rotation, DrawShape);
            ReferenceDraw(want.View(), nullptr, r, r.x, r.y, r.rotation,
                          IsPieceSelected(TableList, k) ? DrawOutline : DrawBevel);
        }
        // Twice: the second redraw paints the same pixels, from the packed copies where kept.
        for (int pass = 0; pass < 2; ++pass) {
            win::RECT rect{0, 0, DW, DH};
            RedrawList(TableList, &rect, got.View(), &src);
            for (int row = 0; row < DH; ++row)
                ASSERT_EQ(0, std::memcmp(got.View().Row(row), want.View().Row(row), size_t(got.Pitch())))
                    << "depth " << bpp << " pass " << pass << " row " << row;
        }
    }
}

// What a piece keeps of a still source holds only for that source: new pixels under a new stamp,
// another source box, or another picture with the same stamp are drawn as they are now.
TEST_P(EveryBlitter, KeptSourcesFollowTheStampAndTheBox) {
    std::mt19937 rng(31);
    env.outlines = true;
    for (int bpp = 1; bpp <= 4; ++bpp)
        for (int rotation = 0; rotation < 4; ++rotation) {
            MakeRandomPiece(rng, 30, 22, bpp);
            PieceRecord& rec = PieceArray->records[0];
            rec.x = 4, rec.y = 3, rec.rotation = rotation;
            PixelView src = Still(picture.View());
            PixelImage other = picture;
            for (int i = 0; i < other.Pitch() * other.Height(); ++i)
                other.Data()[i] = uint8_t(~other.Data()[i]);
            PixelView otherView = other.View();
            otherView.stamp = src.stamp;
            auto check = [&](const PixelView& from, const char* what) {
                for (int draw = 0; draw < 3; ++draw) {
                    PixelImage got(40, 40, bpp, 0x6C), want(40, 40, bpp, 0x6C);
                    ReferenceDraw(want.View(), &from, rec, rec.x, rec.y, rotation, DrawShape);
                    ReferenceDraw(want.View(), nullptr, rec, rec.x, rec.y, rotation, DrawBevel);
                    win::RECT rect{0, 0, 40, 40};
                    RedrawList(TableList, &rect, got.View(), &from);
                    for (int row = 0; row < 40; ++row)
                        ASSERT_EQ(0,
                                  std::memcmp(got.View().Row(row), want.View().Row(row), size_t(got.Pitch())))
                            << what << " depth " << bpp << " rot " << rotation << " draw " << draw << " row "
                            << row;
                }
            };
            check(src, "still");
            // New pixels, and with them a new stamp.
            for (int i = 0; i < picture.Pitch() * picture.Height(); ++i)
                picture.Data()[i] = uint8_t(picture.Data()[i] * 5 + 1);
            src = Still(picture.View());
            check(src, "changed");
            rec.srcX -= 2, rec.srcY -= 1; // another box of the same pixels
            check(src, "moved");
            check(otherView, "other picture");
        }
}

// A back buffer that is also the source: a piece drawn later shows what an earlier one drew over
// its picture box, even when the earlier piece straddles two bands of the redraw.
TEST_P(EveryBlitter, RedrawFromItsOwnBufferKeepsTheOrder) {
    env.outlines = true;
    MakeSquarePieces(2, 10, 10);
    PieceRecord& b = PieceArray->records[0]; // drawn last
    PieceRecord& a = PieceArray->records[1]; // drawn first
    a.width = 40, a.height = 60, a.srcX = 500, a.srcY = 200, a.x = 10, a.y = 100;
    b.width = 30, b.height = 15, b.srcX = 20, b.srcY = 130, b.x = 600, b.y = 5; // reads what a drew
    for (PieceRecord* r : {&a, &b}) {
        PixelImage full(r->width, r->height, 1, 1);
        r->maskLen = EncodePieceMask(full.View(), CutBox{0, 0, r->width - 1, r->height - 1}, 1, r->mask);
    }
    BuildEdgeMasks();
    const int bpp = 4, DW = 1024, DH = 300; // rows of 4096 bytes: a straddles the first band's end
    PixelImage got(DW, DH, bpp, 0), want(DW, DH, bpp, 0);
    std::mt19937 rng(6);
    for (int i = 0; i < got.Pitch() * DH; ++i)
        got.Data()[i] = want.Data()[i] = uint8_t(rng());
    BuildEdgePixels(got.View(), nullptr, false);
    const PixelView wantView = want.View(), gotView = got.View();
    for (const PieceRecord* r : {&a, &b}) {
        ReferenceDraw(wantView, &wantView, *r, r->x, r->y, 0, DrawShape);
        ReferenceDraw(wantView, nullptr, *r, r->x, r->y, 0, DrawBevel);
    }
    win::RECT rect{0, 0, DW, DH};
    RedrawList(TableList, &rect, gotView, &gotView);
    for (int row = 0; row < DH; ++row)
        ASSERT_EQ(0, std::memcmp(got.View().Row(row), want.View().Row(row), size_t(got.Pitch())))
            << "row " << row;
}

TEST_F(Drawing, RotationPlacesTheTopRow) {
    MakeSquarePieces(1, 3, 2);
    PieceOutlinePixel = 9;
    // Only the top mask row is opaque.
    PixelImage shape(3, 2, 1, 0);
    for (int x = 0; x < 3; ++x)
        shape.At8(x, 0) = 1;
    PieceRecord& r = PieceArray->records[0];
    r.maskLen = EncodePieceMask(shape.View(), CutBox{0, 0, 2, 1}, 1, r.mask);
    PixelImage d1(4, 4, 1, 0), d3(4, 4, 1, 0);
    DrawPiece(d1.View(), nullptr, 0, 0, 0, 1, DrawShape);
    DrawPiece(d3.View(), nullptr, 0, 0, 0, 3, DrawShape);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(d1.At8(1, y), 9); // rightmost column of the 2-wide turned box
        EXPECT_EQ(d1.At8(0, y), 0);
        EXPECT_EQ(d3.At8(0, y), 9); // leftmost
        EXPECT_EQ(d3.At8(1, y), 0);
    }
    // Wholly left of the destination: nothing, 0; one column over the edge: that column.
    PixelImage d(4, 4, 1, 0);
    EXPECT_EQ(DrawPiece(d.View(), nullptr, 0, -3, 0, 0, DrawShape), 0);
    EXPECT_EQ(DrawPiece(d.View(), nullptr, 0, -2, 0, 0, DrawShape), 1);
    EXPECT_EQ(d.At8(0, 0), 9);
    EXPECT_EQ(d.At8(1, 0), 0);
}

TEST_F(Drawing, BevelColoursMatchWhenClipped) {
    std::mt19937 rng(5);
    MakeRandomPiece(rng, 20, 16, 3);
    PixelImage inside(60, 40, 3, 0), clipped(30, 40, 3, 0);
    DrawPiece(inside.View(), nullptr, 0, 20, 10, 0, DrawBevel);
    DrawPiece(clipped.View(), nullptr, 0, 20, 10, 0, DrawBevel); // right part cut away
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(inside.View().Get(x, y), clipped.View().Get(x, y));
}

class HitTests : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two 10 x 10 pieces at the same place; piece 0 (on top) has a transparent hole at (2, 3).
        MakeSquarePieces(2);
        PixelImage shape(10, 10, 1, 1);
        shape.At8(2, 3) = 0;
        PieceRecord& top = PieceArray->records[0];
        top.maskLen = EncodePieceMask(shape.View(), CutBox{0, 0, 9, 9}, 1, top.mask);
        for (PieceRecord& r : PieceArray->records)
            r.x = 50, r.y = 60, r.srcX = 1, r.srcY = 2;
    }
    void TearDown() override { FreePieces(); }
    FakeEnvironment env;
};

TEST_F(HitTests, TransparentPixelFallsThrough) {
    EXPECT_EQ(HitTestList(TableList, 53, 64), 0);
    EXPECT_EQ(PieceCoversPoint(52, 63, 0), 0);
    EXPECT_EQ(HitTestList(TableList, 52, 63), 1);
    EXPECT_EQ(HitTestList(TableList, 60, 60), -1);
    EXPECT_EQ(HitTestList(TableList, 49, 60), -1);
    EXPECT_EQ(HitTestList(SolvedList, 53, 64), -1);
    EXPECT_EQ(HitTestList(nullptr, 53, 64), -1);
    // Turned a quarter: the hole at mask (2, 3) lies at screen offset (h - 1 - 3, 2) = (6, 2).
    PieceArray->records[0].rotation = 1;
    EXPECT_EQ(HitTestList(TableList, 56, 62), 1);
    EXPECT_EQ(HitTestList(TableList, 52, 63), 0);
    PieceArray->records[0].rotation = 3; // (3, w - 1 - 2) = (3, 7)
    EXPECT_EQ(HitTestList(TableList, 53, 67), 1);
}

TEST_F(HitTests, ColourAtReadsThePicture) {
    PixelImage pic(20, 20, 3, 0);
    pic.View().Put(1 + 4, 2 + 5, 0x112233); // bytes 33 22 11: blue 0x33, green 0x22, red 0x11
    EXPECT_EQ(PieceColourAt(54, 65, 0, pic.View()), 0x112233u);
    EXPECT_EQ(PieceColourAt(60, 65, 0, pic.View()), 0u); // one past the own rect
    EXPECT_EQ(PieceColourAt(52, 63, 0, pic.View()), 0u); // transparent
    PixelImage pic16(20, 20, 2, 0);
    pic16.View().Put(1 + 9, 2 + 9, 0xF81F);
    EXPECT_EQ(PieceColourAt(59, 69, 1, pic16.View()), 0xF81Fu);
}

class Redraw : public ::testing::Test {
  protected:
    // Three pieces side by side: piece k at (10 k, 0), 10 x 10, fully opaque, edge = outline.
    void SetUp() override {
        MakeSquarePieces(3);
        for (int k = 0; k < 3; ++k)
            PieceArray->records[size_t(k)].x = 10 * k;
        BuildEdgeMasks();
        picture = PixelImage(10, 10, 1, 0x40);
        BuildEdgePixels(picture.View(), nullptr, false); // 8-bit without table: kept as 0x40
        for (PieceRecord& r : PieceArray->records)
            std::fill(r.edgePixels.begin(), r.edgePixels.end(), 0x77);
        PieceOutlinePixel = 0xEE;
        HoldingColour = 0xCC;
    }
    void TearDown() override { FreePieces(); }
    uint8_t DrawnAt(int x, int y) {
        PixelImage d(40, 10, 1, 0);
        win::RECT r{0, 0, 40, 10};
        RedrawList(TableList, &r, d.View(), &source);
        return d.At8(x, y);
    }
    FakeEnvironment env;
    PixelImage picture;
    PixelImage sourceImage{10, 10, 1, 0x40};
    PixelView source = sourceImage.View();
};

TEST_F(Redraw, OutlineRules) {
    EXPECT_EQ(DrawnAt(5, 5), 0x40); // shape from the source
    EXPECT_EQ(DrawnAt(0, 0), 0x40); // no bevel while the option is off
    env.outlines = true;
    EXPECT_EQ(DrawnAt(0, 0), 0x77); // bevel
    EXPECT_EQ(DrawnAt(5, 5), 0x40);
    SelectGroup(TableList, 0);
    EXPECT_EQ(DrawnAt(0, 0), 0xEE); // selected: highlight, never the bevel
    EXPECT_EQ(DrawnAt(10, 0), 0x77);
    env.gameState = kGameStateSolved;
    EXPECT_EQ(DrawnAt(10, 0), 0x40); // solved: no bevel
    env.gameState = 0;
    env.session = true;
    env.holders = {16, 3, 0};
    env.localSlot = 0;
    EXPECT_EQ(DrawnAt(10, 0), 0xCC); // held by another player
    EXPECT_EQ(DrawnAt(20, 0), 0x77); // held by us: the normal rule
    EXPECT_EQ(PieceOutlinePixel, 0xEEu);
}

TEST_F(Redraw, PlacedPiecesFirstAndOnlyThemWithFlag2) {
    MovePieceToList(SolvedList, TableList, 1);
    env.gameState = kGameStateShowPlacedOnly;
    PixelImage d(40, 10, 1, 0);
    win::RECT r{0, 0, 40, 10};
    RedrawList(TableList, &r, d.View(), &source);
    EXPECT_EQ(d.At8(5, 5), 0);
    EXPECT_EQ(d.At8(15, 5), 0x40);
    // The rect comes back grown by what was drawn; pieces outside it are not drawn.
    PixelImage e(40, 10, 1, 0);
    env.gameState = 0;
    win::RECT small{21, 0, 22, 1};
    RedrawList(TableList, &small, e.View(), &source);
    EXPECT_EQ(small, (win::RECT{20, 0, 30, 10}));
    EXPECT_EQ(e.At8(5, 5), 0);
    EXPECT_EQ(e.At8(25, 5), 0x40);
}

TEST_F(Redraw, HomeImageAndOutlines) {
    env.area = {40, 30};
    env.picture = {20, 20};
    for (int k = 0; k < 3; ++k) {
        PieceRecord& r = PieceArray->records[size_t(k)];
        r.srcX = 5 * k - 11, r.srcY = -6; // home = (20 - 10 + srcX, 15 - 10 + srcY): piece 0 at (-1, -1)
        r.x = 30, r.y = 20, r.rotation = 1;
    }
    PixelImage src(20, 20, 1, 0x40), d(40, 30, 1, 0);
    // Boxes outside the picture are not drawn with its pixels (they would read outside it).
    DrawHomeImage(win::RECT{0, 0, 40, 30}, d.View(), src.View(), 0, 0);
    EXPECT_EQ(d.At8(0, 0), 0);
    PieceOutlinePixel = 0x99;
    DrawAllOutlines(win::RECT{0, 0, 40, 30}, d.View(), 0, 0);
    // Piece 0 at home (-1, -1), not at its own place: mask (1, 1) is inside, (1, 9) and (9, 1)
    // are on the outline. The records are unchanged.
    EXPECT_EQ(d.At8(0, 0), 0);
    EXPECT_EQ(d.At8(0, 8), 0x99);
    EXPECT_EQ(d.At8(8, 0), 0x99);
    EXPECT_EQ(PieceArray->records[0].x, 30);
    EXPECT_EQ(PieceArray->records[0].rotation, 1);
    for (int k = 0; k < 3; ++k)
        PieceArray->records[size_t(k)].srcX = 10 * k, PieceArray->records[size_t(k)].srcY = 0;
    PixelImage d2(40, 30, 1, 0), wide(30, 10, 1, 0x40);
    DrawHomeImage(win::RECT{0, 0, 40, 30}, d2.View(), wide.View(), 2, 3);
    EXPECT_EQ(d2.At8(12, 8), 0x40); // piece 0 at home = (10 + srcX + 2, 5 + srcY + 3)
    EXPECT_EQ(d2.At8(11, 8), 0);
    EXPECT_EQ(d2.At8(12, 7), 0);
    EXPECT_EQ(d2.At8(22, 17), 0x40); // piece 1, unrotated at home
    EXPECT_EQ(d2.At8(39, 17), 0x40); // piece 2 at (32, 8), cut at the right edge
}

} // namespace
