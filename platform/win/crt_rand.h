// The program's one random generator, the C runtime's linear congruential generator:
// state = state * 214013 + 2531011 (mod 2^32), each draw = (state >> 16) & 0x7FFF.
// Its state belongs to the GUI thread; a cut's draws come in a fixed order, so machines
// seeded alike cut and scatter alike.
#pragma once
#include <cstdint>

namespace win {

constexpr int RAND_MAX_VALUE = 0x7FFF;

void SeedRandom(uint32_t seed);
int Random();

uint32_t RandomState();
void SetRandomState(uint32_t state);

// A draw reduced to 0..n-1 by the signed remainder the game uses (n > 0).
inline int RandomBelow(int n) { return Random() % n; }

} // namespace win
