// A 256-entry palette of the DirectDraw stand-in.
#pragma once
#include <array>
#include <cstdint>

#include "platform/ddraw/types.h"

namespace ddraw {

class Palette {
  public:
    Palette(DWORD caps, const win::PALETTEENTRY* entries);

    DWORD Caps() const { return caps_; }
    // Entries start..start+count-1; DDERR_INVALIDPARAMS when the range leaves the 256 entries.
    HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, win::PALETTEENTRY* out) const;
    HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, const win::PALETTEENTRY* in);

    const std::array<win::PALETTEENTRY, 256>& Entries() const { return entries_; }
    // Grows on every change, so a presenter can tell that the colours changed.
    uint32_t ChangeCount() const { return changes_; }

  private:
    DWORD caps_;
    std::array<win::PALETTEENTRY, 256> entries_{};
    uint32_t changes_ = 0;
};

} // namespace ddraw
