// The tick count: milliseconds as an unsigned 32-bit number that wraps after about 49.7 days.
// Compare ticks only through the helpers below, which stay right across the wrap.
#pragma once
#include <cstdint>
#include <functional>

namespace win {

uint32_t GetTickCount();

// Replaces the clock (tests); an empty function restores the real one.
void SetTickSource(std::function<uint32_t()> source);

// Milliseconds from `earlier` to `later`, right across a wrap as long as they are less than 2^31 apart.
constexpr uint32_t TicksBetween(uint32_t earlier, uint32_t later) { return later - earlier; }

// True once `now` has reached `deadline`.
constexpr bool TickReached(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) >= 0; }

// A settable clock for tests: SetTickSource(clock.Source()).
class ManualTickClock {
public:
    explicit ManualTickClock(uint32_t start = 0) : now_(start) {}
    uint32_t Now() const { return now_; }
    void Advance(uint32_t ms) { now_ += ms; }
    void Set(uint32_t t) { now_ = t; }
    std::function<uint32_t()> Source() {
        return [this] { return now_; };
    }

private:
    uint32_t now_;
};

} // namespace win
