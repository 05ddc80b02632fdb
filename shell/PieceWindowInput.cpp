// Shared data of the piece-window input handlers.
#include "shell/PieceWindowInput.h"

namespace shell {

DragStateRecord DragState;
win::POINT SavedPanOffset{};

} // namespace shell
