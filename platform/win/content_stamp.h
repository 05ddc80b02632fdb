// Stamps for the contents of pixel memory. Whoever may have changed some pixels takes a new stamp
// for them, so two equal non-zero stamps mean the same pixels and what was made from them holds.
#pragma once
#include <atomic>
#include <cstdint>

namespace win {

// A stamp never handed out before in this process (never 0).
inline uint64_t NewContentStamp() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace win
