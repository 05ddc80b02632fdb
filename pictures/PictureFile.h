// Whole-file reads and writes for the picture loaders and savers.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

// Reads a whole file of at most maxBytes. 1 read, -1 it cannot be opened, 0 it cannot be read
// (a folder, a read error, too large).
int ReadWholeFile(const char* path, uint64_t maxBytes, std::vector<uint8_t>& out);
// Writes the bytes to a temporary file beside path, flushes it and renames it over path, so that a
// failed save leaves any earlier file as it was. False on any failure (nothing is left behind).
bool WriteFileReplacing(const char* path, std::span<const uint8_t> bytes);
