// The model over DDSurfaces (padded pitches, every depth) and the game's environment binding.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "model/CutPuzzle.h"
#include "model/CutTemplate.h"
#include "model/ModelBinding.h"
#include "model/SurfaceDraw.h"
#include "model_fixture.h"
#include "net/players/PieceHolders.h"
#include "net/players/PlayerSlots.h"
#include "pictures/PixelFormat.h"
#include "platform/ddraw/settings.h"
#include "platform/win/crt_rand.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace {

// Fills a surface with random bytes through a lock for writing.
void Scribble(DDSurface& s, std::mt19937& rng) {
    // A fatal assertion in a helper only returns from the helper, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    uint8_t* p = s.Lock();
    ASSERT_NE(p, nullptr);
    // Writes only the bytes of the visible pixels and steps by the pitch, leaving the padding at
    // the end of a row alone.
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width() * s.BytesPerPixel(); ++x)
            p[size_t(y) * s.Pitch() + x] = uint8_t(rng());
    s.Unlock();
}

// The test parameter is the colour depth in bits. The pitch policy and the fake environment are
// members, so both are in force before a test body creates its surfaces and still there when
// TearDown frees the pieces.
class SurfaceModel : public ::testing::TestWithParam<int> {
  protected:
    void TearDown() override { FreePieces(); }
    // The 120 x 90 picture cut 6 x 4 (seed), its pieces turned every way and laid in a diagonal
    // from (x0, y0) in steps of (dx, dy).
    void CutDiagonal(DDSurface& picture, uint32_t seed, int x0, int dx, int y0, int dy) {
        // Seeding first makes the cut repeatable for a given seed.
        win::SeedRandom(seed);
        auto map = BuildPieceLabelMap(120, 90, 6, 4);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(CutPuzzle(map->View(), 6, 4), 1);
        BuildEdgePixels(picture);
        for (size_t i = 0; i < PieceArray->records.size(); ++i) {
            PieceRecord& r = PieceArray->records[i];
            // With the arguments (-20, 7, -10, 5) the first piece starts at (-20, -10) and the
            // last of the 24 at (141, 105). Pieces therefore stick out of a 160 x 120 target at
            // opposite corners and overlap in between, which covers clipping and drawing order in
            // all four turns.
            r.rotation = int(i % 4);
            r.x = int(i) * dx + x0;
            r.y = int(i) * dy + y0;
        }
    }
    ddraw::ScopedPitchPolicy pitch_{ddraw::PitchPolicy{8, 13}};
    FakeEnvironment env;
};

// Copies a surface's pixels into a plain image (same rows, tight pitch).
PixelImage Snapshot(DDSurface& s) {
    PixelImage out(s.Width(), s.Height(), s.BytesPerPixel(), 0);
    const uint8_t* p = s.LockForReading();
    // Copied row by row because the surface's pitch can be larger than the image's.
    for (int y = 0; y < s.Height(); ++y)
        std::memcpy(&out.Data()[size_t(y) * out.Pitch()], p + size_t(y) * s.Pitch(), size_t(out.Pitch()));
    s.Unlock();
    return out;
}

TEST_P(SurfaceModel, SurfaceDrawingEqualsPlainMemory) {
    const int depth = GetParam();
    DDSurface picture, back;
    ASSERT_TRUE(picture.Create(120, 90, depth));
    ASSERT_TRUE(back.Create(160, 120, depth));
    if (depth == 8) picture.SetStandardPalette();
    std::mt19937 rng(1);
    ASSERT_NO_FATAL_FAILURE(Scribble(picture, rng));
    ASSERT_NO_FATAL_FAILURE(CutDiagonal(picture, 3, -20, 7, -10, 5));
    PixelImage plainPicture = Snapshot(picture);
    // Starts at zero like the filled back surface, because the comparison also covers the pixels
    // that no piece touches.
    PixelImage plainBack(160, 120, back.BytesPerPixel(), 0);
    env.outlines = true;
    SelectGroup(TableList, 3);
    back.Fill(0, nullptr);
    // RedrawList gets a pointer to the rectangle and may change it, so the two redraws have their
    // own copies, which must end up equal.
    win::RECT a{0, 0, 160, 120}, b = a;
    RedrawList(TableList, &a, back, &picture);
    const PixelView src = plainPicture.View();
    RedrawList(TableList, &b, plainBack.View(), &src);
    EXPECT_EQ(a, b);
    PixelImage got = Snapshot(back);
    EXPECT_EQ(0, std::memcmp(got.Data(), plainBack.Data(), size_t(got.Pitch()) * 120));
    EXPECT_EQ(back.LockedPixels(), nullptr); // the lock was given back
    // A lock the caller holds stays.
    ASSERT_NE(back.Lock(), nullptr);
    // Drawing must notice that the caller already holds the lock and leave it in place.
    DrawPiece(back, &picture, 0, 5, 5, 0, DrawShape);
    EXPECT_NE(back.LockedPixels(), nullptr);
    back.Unlock();
    // The colour under a piece's pixel comes from the picture surface.
    const PieceRecord& r0 = PieceArray->records[0];
    // -1 means not found yet. The outer loop stops once px is set, so this finds the first opaque
    // pixel in row order.
    int32_t px = -1, py = -1;
    const std::vector<uint8_t> bits = DecodeMask(r0.mask, r0.width, r0.height);
    for (int y = 0; y < r0.height && px < 0; ++y)
        for (int x = 0; x < r0.width; ++x)
            if (bits[size_t(y) * r0.width + x]) {
                px = x, py = y;
                break;
            }
    // The decoded mask is unrotated, so the piece is turned back to 0; then mask pixel (px, py)
    // lies at (x + px, y + py) on the table and at (srcX + px, srcY + py) in the picture.
    PieceArray->records[0].rotation = 0;
    const uint32_t want = plainPicture.View().Get(r0.srcX + px, r0.srcY + py);
    // At depth 24 only the low 24 bits are compared, so anything Get returns above them does not
    // matter.
    EXPECT_EQ(PieceColourAt(r0.x + px, r0.y + py, 0, picture), depth == 24 ? want & 0xFFFFFF : want);
}

// Redraws from a picture surface keep what they made of its pixels only while nothing writes to
// it: after a write through a lock, a fill, a line drawn under a read lock the caller holds, or a
// blit into it, the pieces show the new pixels (each redraw made twice, the second from what the
// first kept), as a redraw from a plain copy of the picture does.
TEST_P(SurfaceModel, RedrawsOfAStillPictureFollowEveryWrite) {
    const int depth = GetParam();
    DDSurface picture, back, patch;
    ASSERT_TRUE(picture.Create(120, 90, depth));
    ASSERT_TRUE(back.Create(160, 120, depth));
    ASSERT_TRUE(patch.Create(50, 40, depth));
    if (depth == 8) picture.SetStandardPalette();
    std::mt19937 rng(12);
    ASSERT_NO_FATAL_FAILURE(Scribble(picture, rng));
    ASSERT_NO_FATAL_FAILURE(Scribble(patch, rng));
    ASSERT_NO_FATAL_FAILURE(CutDiagonal(picture, 5, -10, 6, -5, 4));
    env.outlines = true;
    // Draws the expected result from a plain copy of the picture into plain memory, which involves
    // no surface, then compares two redraws from the surface with it. With `callerReads` the
    // redraw runs while the picture is already locked for reading.
    auto check = [&](const char* what, bool callerReads) {
        const PixelImage plain = Snapshot(picture);
        const PixelView src = plain.View();
        PixelImage want(160, 120, back.BytesPerPixel(), 0);
        win::RECT w{0, 0, 160, 120};
        RedrawList(TableList, &w, want.View(), &src);
        for (int pass = 0; pass < 2; ++pass) {
            // Clears the target so that the second pass cannot succeed on pixels left by the
            // first.
            back.Fill(0, nullptr);
            if (callerReads) ASSERT_NE(picture.LockForReading(), nullptr);
            win::RECT a{0, 0, 160, 120};
            RedrawList(TableList, &a, back, &picture);
            if (callerReads) picture.Unlock();
            PixelImage got = Snapshot(back);
            ASSERT_EQ(0, std::memcmp(got.Data(), want.Data(), size_t(got.Pitch()) * 120))
                << what << " pass " << pass;
        }
    };
    check("first", false);
    // The picture has not changed since the previous check, so results kept from it may still be
    // used here.
    check("held for reading", true);
    ASSERT_NO_FATAL_FAILURE(Scribble(picture, rng));
    check("written", false);
    win::RECT part{10, 5, 70, 50};
    // Changes only part of the picture; pieces cut from outside the rectangle must keep their old
    // pixels.
    ASSERT_TRUE(picture.Fill(depth == 8 ? 0x21 : 0x214365, &part));
    check("filled", true);
    // The lines are drawn while a read lock is held, so no lock for writing announces the change.
    // A redraw that watched only write locks would show the old pixels.
    ASSERT_NE(picture.LockForReading(), nullptr);
    for (int y = 0; y < 90; y += 3)
        ASSERT_TRUE(picture.HLine(0, y, 120, depth == 8 ? 0x77 : 0x775533));
    picture.Unlock();
    check("lines under a read lock", false);
    // The 50 x 40 patch covers (30, 20) to (80, 60), well inside the 120 x 90 picture, so nothing
    // is clipped.
    picture.Blit(patch, 30, 20);
    check("blit into it", true);
}

INSTANTIATE_TEST_SUITE_P(Depths, SurfaceModel, ::testing::Values(8, 16, 24));

TEST(SurfaceModelPalette, DarkeningTableMatchesNearestColor) {
    DDSurface picture;
    ASSERT_TRUE(picture.Create(4, 4, 8));
    ASSERT_TRUE(picture.SetStandardPalette());
    win::PALETTEENTRY entries[256];
    ASSERT_TRUE(picture.GetPaletteEntries(entries));
    uint8_t table[256];
    // The table maps a palette index to the index of the entry nearest to the darkened colour.
    MakeDarkeningTable(entries, table);
    for (int i = 0; i < 256; ++i) {
        const auto& e = entries[i];
        // Each channel loses a quarter, rounded down: 255 becomes 255 - 63 = 192.
        const int r = e.peRed - (e.peRed >> 2), g = e.peGreen - (e.peGreen >> 2),
                  b = e.peBlue - (e.peBlue >> 2);
        EXPECT_EQ(table[i], picture.NearestColor(win::RGB(uint8_t(r), uint8_t(g), uint8_t(b)))) << i;
    }
    DDSurface d16, d24;
    ASSERT_TRUE(d16.Create(2, 2, 16));
    ASSERT_TRUE(d24.Create(2, 2, 24));
    // Full red in the surface's own format: the top five bits at depth 16, the top byte of three
    // at depth 24. The palette surface below gives an index instead.
    EXPECT_EQ(HoldingColourFor(d16), 0xF800u);
    EXPECT_EQ(HoldingColourFor(d24), 0xFF0000u);
    EXPECT_EQ(HoldingColourFor(picture), uint32_t(picture.NearestColor(win::RGB(255, 0, 0))));
}

TEST(GameBinding, ReadsTheRecordsAndHolders) {
    InstallGameModelEnvironment();
    // The reference is taken before the records are filled in, so the expectations below hold only
    // if the binding reads the globals at each call and keeps no copy.
    ModelEnvironment& env = GetModelEnvironment();
    shell::gPlayArea = {1024, 768};
    shell::gPuzzleState.pictureWidth = 640;
    shell::gPuzzleState.pictureHeight = 480;
    shell::gPuzzleState.panOffsetX = 12;
    shell::gPuzzleState.panOffsetY = -7;
    shell::gPuzzleState.gameState = shell::kGameSolved;
    shell::gPreferenceBlock.pieceOutlines = 0;
    EXPECT_EQ(env.PlayAreaSize(), (win::SIZE{1024, 768}));
    EXPECT_EQ(env.PictureSize(), (win::SIZE{640, 480}));
    EXPECT_EQ(env.PanOffset(), (win::POINT{12, -7}));
    EXPECT_EQ(env.GameState(), kGameStateSolved);
    EXPECT_FALSE(env.PieceOutlinesOn());
    // Changed after the first query on purpose: the same environment object must report the new
    // setting.
    shell::gPreferenceBlock.pieceOutlines = 1;
    EXPECT_TRUE(env.PieceOutlinesOn());

    net::ClearPlayerSlots();
    net::OccupySlot(2, 0x55);
    // Player 0x66 sits in slot 4 and is made the local player below, so LocalPlayerSlot has to
    // find the slot from the id and answer 4.
    net::OccupySlot(4, 0x66);
    net::SessionOpen = 1;
    net::LocalPlayerId = 0x66;
    ASSERT_TRUE(net::PieceStateTable.Allocate(10));
    net::SetPieceOwner(3, 2);
    EXPECT_TRUE(env.SessionOpen());
    EXPECT_EQ(env.HolderSlotOfPiece(3), 2);
    // Piece 4 is inside the table but has no owner; piece -1 is outside it. Both must read as held
    // by nobody.
    EXPECT_EQ(env.HolderSlotOfPiece(4), kNobodySlot);
    EXPECT_EQ(env.HolderSlotOfPiece(-1), kNobodySlot);
    EXPECT_EQ(env.LocalPlayerSlot(), 4);

    // Static because the handler is a lambda without captures, which can reach this vector only if
    // it is not an ordinary local.
    static std::vector<int> seen;
    SetCutProgressHandler([](int p) { seen.push_back(p); });
    env.SetCutProgress(42);
    // With no handler set, progress reports are dropped, so 43 never reaches the vector.
    SetCutProgressHandler(nullptr);
    env.SetCutProgress(43);
    EXPECT_EQ(seen, (std::vector<int>{42}));

    // The piece table, slots, session and puzzle state are globals that outlive this test, so they
    // are reset before the next one runs.
    net::PieceStateTable.Free();
    net::ClearPlayerSlots();
    net::SessionOpen = 0;
    net::LocalPlayerId = 0;
    shell::gPuzzleState = shell::PuzzleState{};
    SetModelEnvironment(nullptr);
}

} // namespace
