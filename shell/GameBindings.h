// The shell's bindings of the environments through which the piece operations, the dispatcher
// and the delivery reach the windows, the document, the picture and the sounds. Installed once
// at start-up; every piece operation of a game for one player then travels the loopback.
#pragma once
#include <cstdint>

class PieceOperations;

namespace shell {

// ops: the model's operations behind the dispatcher (null: dispatch changes nothing).
void InstallGameBindings(PieceOperations* ops);
void RemoveGameBindings();
// The receive threads' hooks: commands posted to the view, message boxes shown on the GUI thread
// (part of InstallGameBindings).
void InstallReceiveHooks();

// Waits of the start of a network game that have no time limit of their own end when the session
// is lost or the program shuts down (any thread may note either).
void NoteSessionLost();
void NoteShutdown();
// A new session begins: the lost-session note is cleared.
void ClearSessionLost();
// A new run begins (start-up): both notes are cleared.
void ClearNetworkWaitNotes();
bool NetworkWaitAborted();
// Sleeps ms unless a wait is or becomes aborted; false when aborted.
bool SleepUnlessAborted(uint32_t ms);

} // namespace shell
