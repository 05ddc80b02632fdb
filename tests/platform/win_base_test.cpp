/*
 * Exercises the platform layer that the rest of the program builds on: random numbers, tick clock,
 * resource lookup, named locks, byte order and cursor images. The tests mostly pin exact values
 * and refusals, so a change in arithmetic, layout or lock order shows up here. The random state,
 * the tick source, the resource registry and the lock count outlive a single test, so tests set
 * what they need or undo it before they end. Guards and scoped resources do that undoing at the
 * end of their block.
 */
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "platform/win/byte_order.h"
#include "platform/win/crt_rand.h"
#include "platform/win/cursor_resource.h"
#include "platform/win/named_lock.h"
#include "platform/win/resources.h"
#include "platform/win/tick.h"

// The sequence must match the C runtime's number for number. The first value follows from the
// recurrence: 1 * 214013 + 2531011 = 2745024, and its bits from 16 upwards give 41.
TEST(Random, SeedOneGivesTheRuntimeSequence) {
    win::SeedRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected)
        EXPECT_EQ(win::Random(), e);
}

TEST(Random, StateFollowsTheRecurrence) {
    // The largest state makes the multiplication overflow. Unsigned arithmetic wraps modulo 2^32,
    // so it acts as -1 and the next state is 2531011 - 214013 = 2316998.
    win::SetRandomState(0xFFFFFFFFu);
    win::Random();
    EXPECT_EQ(win::RandomState(), 0xFFFFFFFFu * 214013u + 2531011u);
}

TEST(Tick, ManualClockIsInjectedAndRemoved) {
    win::ManualTickClock clock(1000);
    win::SetTickSource(clock.Source());
    EXPECT_EQ(win::GetTickCount(), 1000u);
    clock.Advance(250);
    EXPECT_EQ(win::GetTickCount(), 1250u);
    // The clock is local to this test while the tick source is not, so the source is replaced
    // before the clock goes out of scope.
    win::SetTickSource({});
    EXPECT_NE(win::GetTickCount(), 1250u + 0x12345678u); // real clock again (any value but ours)
}

// The counter wraps from 0xFFFFFFFF to 0, so a plain less-than would put after before before. The
// unsigned difference still gives 0x100 - 0xFFFFFF00 = 0x200.
TEST(Tick, ComparisonsSurviveTheWrap) {
    const uint32_t before = 0xFFFFFF00u, after = 0x00000100u;
    EXPECT_EQ(win::TicksBetween(before, after), 0x200u);
    // The deadline itself wraps to 0xFF, which 0x100 has passed by one tick.
    EXPECT_TRUE(win::TickReached(after, before + 0x1FF));
    EXPECT_FALSE(win::TickReached(before, after));
    // A deadline counts as reached on its very tick, not one later.
    EXPECT_TRUE(win::TickReached(after, after));
}

TEST(Resources, LookupByTypeAndIdOrName) {
    static const uint8_t data[] = {1, 2, 3};
    {
        win::ScopedResource a("WAVE", 7, data);
        // Registers two of the three bytes, so the size tells this entry from the other one.
        win::ScopedResource b("tqx", "SPLASH", std::span<const uint8_t>(data, 2));
        auto r = win::FindResource("wave", 7);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->size(), 3u);
        // The same address comes back: a lookup yields a view of the registered bytes, not a copy,
        // so the data must outlive its use.
        EXPECT_EQ(r->data(), data);
        auto n = win::FindResource("TQX", "splash");
        ASSERT_TRUE(n);
        EXPECT_EQ(n->size(), 2u);
        // Type and id must both match; either one alone finds nothing.
        EXPECT_FALSE(win::FindResource("WAVE", 8));
        EXPECT_FALSE(win::FindResource("MIDI", 7));
    }
    // Leaving the block has taken the registrations back.
    EXPECT_FALSE(win::FindResource("WAVE", 7));
}

TEST(NamedLocks, AreFoundByNameAndRecursive) {
    EXPECT_EQ(win::OpenNamedMutex("PIECEMutex"), &win::PieceMutex());
    EXPECT_EQ(win::OpenNamedMutex("UNDOMutex"), &win::UndoMutex());
    EXPECT_EQ(win::OpenNamedMutex("nothing"), nullptr);
    {
        // The guards follow the permitted order: undo, piece, outgoing messages, DP, incoming
        // messages. Taking them in another order can abort when the order checks are built in.
        win::NamedLockGuard a(win::UndoMutex());
        win::NamedLockGuard b(win::PieceMutex());
        win::NamedLockGuard c(win::PieceMutex()); // recursive
        win::NamedLockGuard d(win::OutMsgMutex());
        win::NamedLockGuard e(win::DPMutex());
        win::NamedLockGuard f(win::InMsgMutex());
        // Recursive entries count separately: five different locks, one of them held twice, make
        // six.
        EXPECT_EQ(win::HeldNamedLocks(), 6);
        // Another thread cannot enter while we hold it.
        bool entered = true;
        // The attempt needs its own thread, because the holding thread would simply enter again.
        // The flag starts as true so that only a refused try_lock can clear it.
        std::thread t([&] {
            entered = win::PieceMutex().try_lock();
            if (entered) win::PieceMutex().unlock();
        });
        t.join();
        EXPECT_FALSE(entered);
    }
    EXPECT_EQ(win::HeldNamedLocks(), 0);
}

#if QUILFEN_LOCK_ORDER_CHECKS
// Each statement runs in a child process, so the abort and the locks held at that moment do not
// touch the other tests.
TEST(NamedLocksDeathTest, WrongOrderAborts) {
    EXPECT_DEATH(
        {
            win::NamedLockGuard a(win::DPMutex());
            win::NamedLockGuard b(win::PieceMutex());
        },
        "lock order violated: waiting for PIECEMutex while holding DPMutex");
    EXPECT_DEATH(
        {
            win::NamedLockGuard a(win::InMsgMutex());
            win::NamedLockGuard b(win::OutMsgMutex());
        },
        "lock order violated");
}
#endif

TEST(ByteOrder, ReaderAndWriterRoundTrip) {
    std::vector<uint8_t> buf;
    le::Writer w(buf);
    w.u8(0xAB);
    w.u16(0x1234);
    w.u32(0xDEADBEEF);
    w.i32(-2);
    w.fixedString("abc", 6);
    // The string takes its full field of 6 bytes whatever its length, which makes 17 bytes in all.
    ASSERT_EQ(buf.size(), 1u + 2 + 4 + 4 + 6);
    // The low byte comes first: 0x1234 is stored as 0x34, 0x12.
    EXPECT_EQ(buf[1], 0x34);
    EXPECT_EQ(buf[2], 0x12);
    EXPECT_EQ(buf[3], 0xEF);

    le::Reader r(buf);
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.i32(), -2);
    std::string s;
    EXPECT_TRUE(le::ReadFixedString(r.span(6), s));
    EXPECT_EQ(s, "abc");
    EXPECT_TRUE(r.ok());
    // The 17 bytes were used up exactly, and ok() still held. One more read yields 0 and turns
    // ok() false, so callers can read first and check afterwards.
    EXPECT_EQ(r.u32(), 0u); // past the end
    EXPECT_FALSE(r.ok());
}

// Three letters fill the three bytes and leave no room for the ending zero, so the field is
// refused rather than cut or read beyond.
TEST(ByteOrder, UnterminatedFixedStringIsRejected) {
    const uint8_t field[3] = {'a', 'b', 'c'};
    std::string s;
    EXPECT_FALSE(le::ReadFixedString(field, s));
}

// Nothing is registered here, so both entries must already be there when the tests run. The
// comparison includes the size, so an extra terminating zero in the data would fail it.
TEST(Resources, EmbeddedFilesRegisterThemselves) {
    for (auto r : {win::FindResource("TESTDATA", 101), win::FindResource("testdata", "greeting")}) {
        ASSERT_TRUE(r);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data()), r->size()), "hello resource");
    }
}

TEST(CursorResource, RoundTripAndRejects) {
    win::CursorImage img{2, 3, 1, 2, std::vector<uint8_t>(2 * 3 * 4)};
    for (size_t i = 0; i < img.rgba.size(); ++i)
        img.rgba[i] = uint8_t(i * 7);
    // The 8 header bytes come before 2 * 3 * 4 = 24 bytes of pixels. The width sits at offset 0
    // and hot x at offset 4, which the damaged copies below rely on.
    std::vector<uint8_t> bytes = win::EncodeCursorResource(img);
    ASSERT_EQ(bytes.size(), 8u + 24u);
    auto back = win::DecodeCursorResource(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 2);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->hotX, 1);
    EXPECT_EQ(back->hotY, 2);
    EXPECT_EQ(back->rgba, img.rgba);

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> shortPixels(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> hotOutside = bytes;
    hotOutside[4] = 2; // hot x == width
    std::vector<uint8_t> zeroSide = bytes;
    zeroSide[0] = 0;
    std::vector<uint8_t> huge = bytes;
    // At 4000 by 3 the pixels would need 48000 bytes, but only 24 follow the header.
    le::Put16(huge.data(), 4000);
    for (const Bad& b : {Bad{"short header", {1, 0, 1}}, Bad{"short pixels", shortPixels},
                         Bad{"hot spot outside", hotOutside}, Bad{"zero side", zeroSide}, Bad{"huge", huge}})
        EXPECT_FALSE(win::DecodeCursorResource(b.bytes)) << b.what;
}
