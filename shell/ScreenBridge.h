// Shows the display's primary surface on the window layer's screen: a presenter hands what changed
// on the primary surface to the screen, and the display's clippers follow the layer's windows.
#pragma once
#include "platform/win/screen.h"

namespace shell {

// From now on PresentDisplay copies the primary surface into this screen. The screen must outlive
// the bridge (DetachDisplayFromScreen).
void AttachDisplayToScreen(win::MemoryScreen* screen);
void DetachDisplayFromScreen();
// Hands what changed on the primary surface since the last call to the screen; nothing while no
// screen is attached or no primary surface exists. GUI thread.
void PresentDisplay();

} // namespace shell
