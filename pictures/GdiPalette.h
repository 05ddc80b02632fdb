// The GDI copy of an 8-bit surface's palette, which windows select and realise on an 8-bit screen.
#pragma once
#include <array>
#include <cstdint>

#include "platform/win/types.h"

class GdiPalette {
  public:
    GdiPalette(const win::PALETTEENTRY* entries, int count);

    uint16_t Version() const { return 0x300; }
    int NumEntries() const { return count_; }
    const win::PALETTEENTRY* Entries() const { return entries_.data(); }

  private:
    int count_;
    std::array<win::PALETTEENTRY, 256> entries_{};
};
