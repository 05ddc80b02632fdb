#include "platform/win/crt_rand.h"

namespace win {
namespace {
uint32_t g_state = 1; // the runtime's state before the first seed
}

void SeedRandom(uint32_t seed) { g_state = seed; }

int Random() {
    g_state = g_state * 214013u + 2531011u;
    return int((g_state >> 16) & 0x7FFF);
}

uint32_t RandomState() { return g_state; }
void SetRandomState(uint32_t state) { g_state = state; }

} // namespace win
