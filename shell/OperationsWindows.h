// The piece operations' view of the floating windows: the sorting boxes, the Overview, the
// Preview and the tool palette, found through their global pointers.
#pragma once

namespace shell {

// Fills the operations' window hooks (SetOperationsWindowHooks) for the rest of the run.
void InstallOperationsWindows();

} // namespace shell
