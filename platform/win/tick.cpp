/*
 * Gives the tick count from a replaceable source, else the steady clock; the source runs with the
 * mutex held, so it must not call GetTickCount or SetTickSource itself.
 */
#include "platform/win/tick.h"

#include <chrono>
#include <mutex>

namespace win {
namespace {

std::mutex g_sourceMutex;
std::function<uint32_t()> g_source;

uint32_t SteadyTicks() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

uint32_t GetTickCount() {
    std::lock_guard lock(g_sourceMutex);
    return g_source ? g_source() : SteadyTicks();
}

void SetTickSource(std::function<uint32_t()> source) {
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

} // namespace win
