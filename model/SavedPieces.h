// The saved piece section of a saved puzzle: the grid, every piece's record with its shape and
// outline masks, and the groups of the table, the placed pieces and the four sorting boxes.
// Positions are stored relative to the picture frame, so pieces keep their places around the
// picture whatever the screen size and pan at loading.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win/byte_order.h"

constexpr int32_t kMaxSavedPieces = 4000;
constexpr size_t kSavedPieceEntrySize = 48;

// Appends the section to `out`. Holds PIECEMutex.
void SavePieces(std::vector<uint8_t>& out);

// Reads a section at the reader's position. The whole section is checked before anything of the
// current puzzle is freed: on success the old pieces and lists are replaced and 1 is returned; a
// section that breaks the format (counts, rotations, boxes outside the picture, malformed masks,
// pieces missing or listed twice, group ids repeated or out of range, a short file) returns 0 and
// leaves the current puzzle as it was. The edge pixels are left to be built from the picture.
int32_t LoadPieces(le::Reader& in);
