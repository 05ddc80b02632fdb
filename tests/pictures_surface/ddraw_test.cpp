/*
 * Pins down how the in-memory DirectDraw replacement behaves: row pitch, error codes, locking,
 * lost surfaces, blits with clippers and colour keys, palettes and content stamps. Each test makes
 * its own DirectDraw object and gets surfaces from it, then compares return codes and raw bytes.
 * The pitch policy, the primary surface factory and the cooperative level hook are set outside any
 * DirectDraw object, so a test that changes one has to put it back before the next test runs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ddraw/directdraw.h"
#include "platform/ddraw/settings.h"

namespace {

using namespace ddraw;

// EXPECT is used because ASSERT works only in functions that return void. A failed creation is
// therefore recorded and the test goes on, possibly with a null pointer.
std::shared_ptr<Surface> Make(DirectDraw& dd, DWORD w, DWORD h, DDPIXELFORMAT pf) {
    DDSURFACEDESC d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.dwWidth = w;
    d.dwHeight = h;
    d.ddpfPixelFormat = pf;
    std::shared_ptr<Surface> s;
    EXPECT_EQ(dd.CreateSurface(d, &s), DD_OK);
    return s;
}

// The column is used as a byte offset, so this reads whole pixels only on 8-bit surfaces. Rows are
// found by the pitch, as they may be longer than the width.
uint8_t At(Surface& s, int x, int y) {
    return s.Memory()[size_t(y) * size_t(s.Pitch()) + size_t(x)];
}

// The policy is {multiple, extra bytes}. The extra bytes are added to the row first and the sum is
// rounded up: 3 pixels of 8 bits under {8, 13} give 3 + 13 = 16, and 16 pixels of 16 bits under
// {16, 1} give 33, rounded to 48. Rounding before adding would give other pitches.
TEST(DDrawStandIn, PitchPolicy) {
    DirectDraw dd;
    struct Case {
        PitchPolicy policy;
        DWORD width;
        DDPIXELFORMAT pf;
        LONG pitch;
    } cases[] = {
        {{4, 0}, 3, Format8(), 4},   {{4, 0}, 3, Format24(), 12},    {{1, 0}, 3, Format24(), 9},
        {{8, 13}, 3, Format8(), 16}, {{16, 1}, 16, Format565(), 48},
    };
    for (const Case& c : cases) {
        // The policy has to be in place before the surface is created, and it lasts for one round
        // of the loop.
        ScopedPitchPolicy scoped(c.policy);
        auto s = Make(dd, c.width, 2, c.pf);
        ASSERT_TRUE(s);
        DDSURFACEDESC d;
        ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
        EXPECT_EQ(d.lPitch, c.pitch);
        EXPECT_EQ(d.dwFlags & DDSD_PITCH, DDSD_PITCH);
    }
}

TEST(DDrawStandIn, CreateSurfaceRejectsBadDescriptions) {
    DirectDraw dd;
    DDSURFACEDESC d;
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = 4;
    d.dwHeight = 4;
    std::shared_ptr<Surface> s;
    d.ddpfPixelFormat = {DDPF_RGB, 12, 0, 0, 0};
    EXPECT_EQ(dd.CreateSurface(d, &s), DDERR_INVALIDPIXELFORMAT);
    // The format is made valid again, so that the next refusal can come only from the width.
    d.ddpfPixelFormat = Format8();
    d.dwWidth = 0;
    EXPECT_EQ(dd.CreateSurface(d, &s), DDERR_INVALIDPARAMS);
    d.dwWidth = MaxSurfaceSide + 1;
    EXPECT_EQ(dd.CreateSurface(d, &s), DDERR_OUTOFMEMORY);
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    EXPECT_EQ(dd.CreateSurface(d, &s), DDERR_UNSUPPORTED); // no display installed
    EXPECT_EQ(s, nullptr);
}

TEST(DDrawStandIn, PrimarySurfaceFactoryAndLostSurfaces) {
    DirectDraw dd;
    // The factory decides what a primary surface looks like. The request below names no size, so
    // the 8 x 6 surface comes from here alone.
    SetPrimarySurfaceFactory([](DirectDraw&, const DDSURFACEDESC&, std::shared_ptr<Surface>* out) {
        DDSURFACEDESC d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        d.dwWidth = 8;
        d.dwHeight = 6;
        d.ddpfPixelFormat = Format565();
        return Surface::Create(d, out);
    });
    DDSURFACEDESC d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    std::shared_ptr<Surface> primary;
    EXPECT_EQ(dd.CreateSurface(d, &primary), DD_OK);
    // Cleared before the ASSERT that follows, which could leave the test with the factory still
    // installed. Another test relies on there being none.
    SetPrimarySurfaceFactory({});
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->Width(), 8u);
    auto off = Make(dd, 2, 2, Format8());

    // The loss must reach both the surface the factory built and the ordinary one.
    dd.MarkAllSurfacesLost();
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(off->IsLost(), DDERR_SURFACELOST);
    DDSURFACEDESC ld;
    EXPECT_EQ(off->Lock(nullptr, &ld, DDLOCK_WAIT), DDERR_SURFACELOST);
    DDBLTFX fx;
    EXPECT_EQ(off->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACELOST);
    // A lost surface refuses Lock and Blt until a Restore succeeds. The result set here makes
    // Restore fail first, and once it is DD_OK again the same surface can be restored and locked.
    off->SetRestoreResult(DDERR_WRONGMODE);
    EXPECT_EQ(off->Restore(), DDERR_WRONGMODE);
    off->SetRestoreResult(DD_OK);
    EXPECT_EQ(off->Restore(), DD_OK);
    EXPECT_EQ(off->Lock(nullptr, &ld, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(off->Unlock(nullptr), DD_OK);
}

TEST(DDrawStandIn, LockRules) {
    DirectDraw dd;
    ScopedPitchPolicy scoped({8, 3});
    auto s = Make(dd, 5, 3, Format24());
    DDSURFACEDESC d;
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(d.lpSurface, s->Memory());
    // Five 24-bit pixels take 15 bytes; 3 extra make 18, rounded up to a multiple of 8 gives 24.
    EXPECT_EQ(d.lPitch, 24);
    DDSURFACEDESC again;
    EXPECT_EQ(s->Lock(nullptr, &again, DDLOCK_WAIT), DDERR_SURFACEBUSY);
    DDBLTFX fx;
    EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACEBUSY);
    int notified = 0;
    // The observer is installed while the lock is already held and must still hear of that lock's
    // end. A lock without a rectangle reports the whole surface.
    s->SetWriteObserver([&](const win::RECT& r) {
        ++notified;
        EXPECT_EQ(r, (win::RECT{0, 0, 5, 3}));
    });
    EXPECT_EQ(s->Unlock(d.lpSurface), DD_OK);
    EXPECT_EQ(notified, 1);
}

// A surface's content stamp is new after every way of writing it and only then, so that what is
// made from its pixels can be kept while the stamp stays.
TEST(DDrawStandIn, ContentStampChangesWithEveryWrite) {
    DirectDraw dd;
    auto s = Make(dd, 4, 4, Format8()), other = Make(dd, 4, 4, Format8());
    ASSERT_NE(s->ContentStamp(), 0u);
    // Both surfaces have the same size and format, yet their stamps differ, so a stamp also tells
    // surfaces apart.
    EXPECT_NE(s->ContentStamp(), other->ContentStamp());
    int notified = 0;
    s->SetWriteObserver([&](const win::RECT&) { ++notified; });
    DDSURFACEDESC d;
    uint64_t stamp = s->ContentStamp();
    // Reading leaves it, and tells the observer nothing.
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
    EXPECT_EQ(s->ContentStamp(), stamp);
    ASSERT_EQ(s->Unlock(d.lpSurface), DD_OK);
    EXPECT_EQ(s->ContentStamp(), stamp);
    EXPECT_EQ(notified, 0);
    // While locked for writing there is none.
    const auto changes = [&](const char* what, auto write) {
        // Each step is compared with the stamp the step before it left, so the steps build on one
        // another. Zero is ruled out separately because it would also count as different, although
        // it means that a write lock is still held.
        write();
        const uint64_t now = s->ContentStamp();
        EXPECT_NE(now, 0u) << what;
        EXPECT_NE(now, stamp) << what;
        stamp = now;
    };
    changes("lock for writing", [&] {
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
        EXPECT_EQ(s->ContentStamp(), 0u);
        ASSERT_EQ(s->Unlock(d.lpSurface), DD_OK);
    });
    changes("read lock made writable", [&] {
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
        // From this call on the lock counts as a write: the stamp drops to 0 at once, and the
        // unlock gives a new one and tells the observer.
        s->LockBecomesWritable();
        EXPECT_EQ(s->ContentStamp(), 0u);
        ASSERT_EQ(s->Unlock(d.lpSurface), DD_OK);
    });
    DDBLTFX fx;
    fx.dwFillColor = 3;
    changes("colour fill",
            [&] { ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK); });
    const uint64_t source = other->ContentStamp();
    changes("copy", [&] { ASSERT_EQ(s->Blt(nullptr, other.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK); });
    EXPECT_EQ(other->ContentStamp(), source); // the source of a blit is only read
    changes("copy within", [&] {
        const win::RECT to{1, 0, 4, 4}, from{0, 0, 3, 4};
        ASSERT_EQ(s->Blt(&to, s.get(), &from, DDBLT_WAIT, nullptr), DD_OK);
    });
    changes("restore", [&] {
        s->MarkLost();
        ASSERT_EQ(s->Restore(), DD_OK);
    });
    // This store goes through neither Lock nor Blt, so the call to Memory has to be enough to
    // change the stamp.
    changes("writable memory", [&] { s->Memory()[0] = 9; });
    // The five are the two locks that ended as writes, the fill and the two copies. Restore and
    // Memory change the stamp without telling the observer.
    EXPECT_EQ(notified, 5);
}

TEST(DDrawStandIn, BltChecksRectanglesAndFormats) {
    DirectDraw dd;
    auto a = Make(dd, 4, 4, Format8());
    auto b = Make(dd, 4, 4, Format24());
    auto c = Make(dd, 4, 4, Format555());
    auto e = Make(dd, 4, 4, Format565());
    // The first rectangle ends at 5 on a surface 4 wide, and the second has no width. With no
    // clipper set, a rectangle that reaches outside is refused and not cut.
    const win::RECT outside{2, 2, 5, 4}, empty{1, 1, 1, 3}, fine{0, 0, 2, 2};
    EXPECT_EQ(a->Blt(&outside, a.get(), &fine, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Blt(&fine, a.get(), &outside, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Blt(&empty, a.get(), &fine, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Blt(&fine, b.get(), &fine, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(c->Blt(&fine, e.get(), &fine, DDBLT_WAIT, nullptr), DD_OK); // 5-5-5 and 5-6-5 copy as bits
    // The fill colour travels in the DDBLTFX, so a fill without one cannot be done.
    EXPECT_EQ(a->Blt(&fine, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
}

TEST(DDrawStandIn, ColourFillAndClipperList) {
    DirectDraw dd;
    auto s = Make(dd, 6, 3, Format8());
    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(dd.CreateClipper(0, &clipper), DD_OK);
    ASSERT_EQ(s->SetClipper(clipper), DD_OK);
    DDBLTFX fx;
    fx.dwFillColor = 0x1234;
    // A clipper that has no list yet blocks the blit; it does not count as unclipped.
    EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_NOCLIPLIST);
    clipper->SetClipList({win::RECT{0, 0, 2, 3}, win::RECT{4, 1, 9, 2}});
    std::vector<win::RECT> written;
    s->SetWriteObserver([&](const win::RECT& r) { written.push_back(r); });
    const win::RECT big{-5, -5, 20, 20}; // allowed with a clipper: cut to its list
    EXPECT_EQ(s->Blt(&big, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    const char* want[3] = {"ll....", "ll..ll", "ll...."};
    // An 8-bit surface takes only the low byte of 0x1234, which is 0x34. The second list rectangle
    // runs to column 9 and is cut at the surface's width, leaving columns 4 and 5 of row 1.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(At(*s, x, y), want[y][x] == 'l' ? 0x34 : 0) << x << "," << y;
    // The observer hears of each clipped piece, not of the big rectangle once.
    EXPECT_EQ(written.size(), 2u);
}

TEST(DDrawStandIn, ClippedStretchKeepsTheWholeMapping) {
    DirectDraw dd;
    auto src = Make(dd, 4, 1, Format8());
    for (int x = 0; x < 4; ++x)
        src->Memory()[x] = uint8_t(x + 1);
    auto dst = Make(dd, 8, 1, Format8());
    std::shared_ptr<Clipper> clipper;
    dd.CreateClipper(0, &clipper);
    clipper->SetClipList({win::RECT{3, 0, 8, 1}});
    dst->SetClipper(clipper);
    const win::RECT d{0, 0, 8, 1};
    EXPECT_EQ(dst->Blt(&d, src.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Doubling 4 pixels gives 1 1 2 2 3 3 4 4, and the clip list hides the first three. Column 3
    // must therefore show 3 / 2 = source pixel 1, value 2. Scaling the source into the visible
    // five columns would start with 1 there.
    const uint8_t want[8] = {0, 0, 0, 2, 3, 3, 4, 4};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(At(*dst, x, 0), want[x]) << x;
}

TEST(DDrawStandIn, KeyRangeAndSurfaceKey) {
    DirectDraw dd;
    auto src = Make(dd, 5, 1, Format8());
    for (int x = 0; x < 5; ++x)
        src->Memory()[x] = uint8_t(x);
    auto dst = Make(dd, 5, 1, Format8());
    std::fill(dst->Memory(), dst->Memory() + 5, uint8_t(9));
    DDBLTFX fx;
    // Both ends of the range belong to the key, so 1, 2 and 3 are left out while 0 and 4 are
    // copied.
    fx.ddckSrcColorkey = {1, 3};
    EXPECT_EQ(dst->Blt(nullptr, src.get(), nullptr, DDBLT_KEYSRCOVERRIDE, &fx), DD_OK);
    const uint8_t want[5] = {0, 9, 9, 9, 4};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(At(*dst, x, 0), want[x]);
    const DDCOLORKEY key{4, 4};
    EXPECT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // The background is renewed because the first blit left a 4 in the last column, which would
    // hide whether the key worked.
    std::fill(dst->Memory(), dst->Memory() + 5, uint8_t(9));
    EXPECT_EQ(dst->Blt(nullptr, src.get(), nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
    EXPECT_EQ(At(*dst, 4, 0), 9);
    // Value 3 is copied now: the range from the first blit held for that call only, and
    // DDBLT_KEYSRC uses the key stored in the source.
    EXPECT_EQ(At(*dst, 3, 0), 3);
}

TEST(DDrawStandIn, PaletteEntriesAndChangeCount) {
    DirectDraw dd;
    win::PALETTEENTRY e[256] = {};
    std::shared_ptr<Palette> p;
    EXPECT_EQ(dd.CreatePalette(0, e, &p), DDERR_INVALIDPARAMS);
    ASSERT_EQ(dd.CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, e, &p), DD_OK);
    const uint32_t before = p->ChangeCount();
    win::PALETTEENTRY one{1, 2, 3, 2};
    EXPECT_EQ(p->SetEntries(0, 255, 1, &one), DD_OK);
    // Two entries from 255 on would end past 256. The refused call must not write its first entry
    // either, as entry 255 is compared with the earlier value below.
    EXPECT_EQ(p->SetEntries(0, 255, 2, e), DDERR_INVALIDPARAMS);
    EXPECT_GT(p->ChangeCount(), before);
    win::PALETTEENTRY out[256];
    EXPECT_EQ(p->GetEntries(0, 0, 256, out), DD_OK);
    EXPECT_EQ(out[255], one);
    auto s24 = Make(dd, 2, 2, Format24());
    EXPECT_EQ(s24->SetPalette(p), DDERR_INVALIDPIXELFORMAT);
}

TEST(DDrawStandIn, CooperativeLevelHook) {
    DirectDraw dd;
    EXPECT_EQ(dd.SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    SetCooperativeLevelHook([](DirectDraw&, win::HWND, DWORD flags) {
        return flags & DDSCL_EXCLUSIVE ? DDERR_EXCLUSIVEMODEALREADYSET : DD_OK;
    });
    EXPECT_EQ(dd.SetCooperativeLevel(nullptr, 0x17), DDERR_EXCLUSIVEMODEALREADYSET);
    // The refused request leaves the level that was accepted before it.
    EXPECT_EQ(dd.CooperativeLevel(), DDSCL_NORMAL);
    // The hook would otherwise stay in force for every later DirectDraw object.
    SetCooperativeLevelHook({});
}

} // namespace
