// Internal to the display stand-in: what the mode code tells the primary-surface code.
#pragma once
#include "platform/ddraw/display_modes.h"

namespace ddraw::detail {

// The current primary surface can be restored only while the mode matches the format it was made in.
void PrimaryFollowsMode(const DisplayMode& mode);
bool SameMode(const DisplayMode& a, const DisplayMode& b);

} // namespace ddraw::detail
