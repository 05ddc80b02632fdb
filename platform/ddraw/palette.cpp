/*
 * Copies ranges in and out of 256 colour entries; each successful SetEntries counts as a change,
 * even with equal colours.
 */
#include "platform/ddraw/palette.h"

#include <algorithm>

namespace ddraw {

Palette::Palette(DWORD caps, const win::PALETTEENTRY* entries) : caps_(caps) {
    if (entries) std::copy(entries, entries + 256, entries_.begin());
}

HRESULT Palette::GetEntries(DWORD, DWORD start, DWORD count, win::PALETTEENTRY* out) const {
    // Subtracting avoids the wrap that start + count could suffer: start 250 allows at most 6
    // entries, start 256 none.
    if (!out || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
    std::copy(entries_.begin() + start, entries_.begin() + start + count, out);
    return DD_OK;
}

HRESULT Palette::SetEntries(DWORD, DWORD start, DWORD count, const win::PALETTEENTRY* in) {
    if (!in || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
    std::copy(in, in + count, entries_.begin() + start);
    ++changes_;
    return DD_OK;
}

} // namespace ddraw
