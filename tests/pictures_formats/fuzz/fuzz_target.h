// Each fuzz target defines the libFuzzer entry point and its seed inputs. Built with
// -fsanitize=fuzzer the target file alone is a libFuzzer program; otherwise fuzz_driver.cpp runs it
// on deterministic mutations of the seeds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
std::vector<std::vector<uint8_t>> FuzzSeeds();

// Inputs that got past the target's checks (decoded, loaded): the driver reports it and fails when
// no mutated input gets that far, since the run would then test nothing but the first check.
inline size_t& FuzzAccepted() {
    static size_t count = 0;
    return count;
}
