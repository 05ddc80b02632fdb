// Runs a fuzz target on its seeds and on a fixed number of deterministic mutations of them, so that
// the target runs under the sanitizers in every test run.
//
//   fuzz_<target> [iterations] [seed]
//   fuzz_<target> --write-seeds <folder>    (a starting corpus for libFuzzer)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_target.h"

namespace {

// A xorshift generator: the same start value repeats the same run. The state must not be zero,
// because shifts and XORs turn zero into zero for ever.
struct Rng {
    uint64_t s;
    uint64_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // A value from 0 to n - 1, or 0 when n is 0, which avoids a division by zero.
    size_t Below(size_t n) { return n ? size_t(Next() % n) : 0; }
};

// Narrower fields take the low bytes of these values: as a 16-bit field 1078 (0x0436) is written
// as 0x36, 0x04.
constexpr uint32_t kInteresting[] = {
    0,           1,           2,           3,     4,      7,      8,      15,     16,      0x7F,
    0x80,        0xFF,        0x100,       0xFFF, 0x1000, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF,
    0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 812,   808,    1078,   54,     40};

// Applies one to four random changes in place. Each case checks the length first, since an earlier
// step may have emptied the input.
void Mutate(std::vector<uint8_t>& d, Rng& r) {
    const size_t steps = 1 + r.Below(4);
    for (size_t i = 0; i < steps; ++i) {
        const uint32_t v = kInteresting[r.Below(sizeof kInteresting / sizeof kInteresting[0])];
        switch (r.Below(9)) {
        case 0: // flip a bit
            if (!d.empty()) d[r.Below(d.size())] ^= uint8_t(1u << r.Below(8));
            break;
        case 1: // a random byte
            if (!d.empty()) d[r.Below(d.size())] = uint8_t(r.Next());
            break;
        case 2: // an interesting byte
            if (!d.empty()) d[r.Below(d.size())] = uint8_t(v);
            break;
        case 3: // an interesting 16-bit field
            if (d.size() >= 2) {
                // Leaves room for the second byte: with 2 bytes the only position is 0.
                const size_t at = r.Below(d.size() - 1);
                d[at] = uint8_t(v), d[at + 1] = uint8_t(v >> 8);
            }
            break;
        case 4: // an interesting 32-bit field
            if (d.size() >= 4) {
                const size_t at = r.Below(d.size() - 3);
                for (int k = 0; k < 4; ++k)
                    d[at + size_t(k)] = uint8_t(v >> (8 * k));
            }
            break;
        case 5: // cut the end off
            // The new length runs from 0 to the present one, so the input may become empty or stay
            // whole.
            d.resize(r.Below(d.size() + 1));
            break;
        case 6: // take out a stretch
            if (!d.empty()) {
                const size_t at = r.Below(d.size());
                // Between 1 and 64 bytes and never past the end; at least one byte remains because
                // at is below the size.
                const size_t n = 1 + r.Below(std::min<size_t>(d.size() - at, 64));
                d.erase(d.begin() + ptrdiff_t(at), d.begin() + ptrdiff_t(at + n));
            }
            break;
        case 7: // repeat a stretch
            // The limit stops repeats from doubling an input without end over many rounds.
            if (!d.empty() && d.size() < (1u << 20)) {
                const size_t at = r.Below(d.size());
                const size_t n = 1 + r.Below(std::min<size_t>(d.size() - at, 64));
                // A copy is needed, because inserting a vector's own range into itself is
                // undefined.
                std::vector<uint8_t> part(d.begin() + ptrdiff_t(at), d.begin() + ptrdiff_t(at + n));
                d.insert(d.begin() + ptrdiff_t(r.Below(d.size() + 1)), part.begin(), part.end());
            }
            break;
        default: // random bytes at the end
            for (size_t k = r.Below(16); k > 0; --k)
                d.push_back(uint8_t(r.Next()));
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        const std::vector<std::vector<uint8_t>> seeds = FuzzSeeds();
        for (size_t i = 0; i < seeds.size(); ++i) {
            const std::string path = std::string(argv[2]) + "/seed" + std::to_string(i);
            std::FILE* f = std::fopen(path.c_str(), "wb");
            // A short write counts as a failure too, so no cut-off seed passes unnoticed.
            if (!f || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size()) {
                std::fprintf(stderr, "%s cannot be written\n", path.c_str());
                if (f) std::fclose(f);
                return 1;
            }
            std::fclose(f);
        }
        return 0;
    }
    // Text that is not a number gives 0, and then only the seeds run.
    const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 3000;
    // Setting the lowest bit keeps the state from being zero; as a result, 4 and 5 start the same
    // run.
    Rng rng{argc > 2 ? std::strtoull(argv[2], nullptr, 10) | 1 : 0x9E3779B97F4A7C15ull};
    const std::vector<std::vector<uint8_t>> seeds = FuzzSeeds();
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds\n");
        return 1;
    }
    // The unchanged seeds go first, so their accepted count can be taken before a mutation adds to
    // it.
    for (const auto& s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());
    const size_t seedsAccepted = FuzzAccepted();
    std::vector<uint8_t> input;
    // Even rounds start from a seed and odd rounds change the previous input further: rounds 0 and
    // 1 use seed 0, rounds 2 and 3 seed 1, and so on round the list.
    for (long i = 0; i < iterations; ++i) {
        // Half the time go on mutating the last input, to reach past the first checks.
        if (i % 2 == 0 || input.empty()) input = seeds[size_t(i / 2) % seeds.size()];
        Mutate(input, rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    const size_t mutantsAccepted = FuzzAccepted() - seedsAccepted;
    std::printf("%zu seeds (%zu accepted) and %ld mutated inputs (%zu accepted) ran\n", seeds.size(),
                seedsAccepted, iterations, mutantsAccepted);
    // Runs of 100 rounds or fewer may end with no accepted mutation, since so few tries can miss
    // by chance.
    if (seedsAccepted < seeds.size() || (iterations > 100 && mutantsAccepted == 0)) {
        std::fprintf(stderr, "the seeds or their mutations never get past the first checks\n");
        return 1;
    }
    return 0;
}
