// The shell's bindings of the environments through which the piece operations, the dispatcher
// and the delivery reach the windows, the document, the picture and the sounds. Installed once
// at start-up; every piece operation of a game for one player then travels the loopback.
#pragma once

class PieceOperations;

namespace shell {

// ops: the model's operations behind the dispatcher (null: dispatch changes nothing).
void InstallGameBindings(PieceOperations* ops);
void RemoveGameBindings();

} // namespace shell
