// The shell's bindings of the environments through which the piece operations, the dispatcher
// and the delivery reach the windows, the document, the picture and the sounds. Installed once
// at start-up; every piece operation of a game for one player then travels the loopback.
#pragma once
#include <cstdint>
#include <functional>

#include "model/OperationsEnvironment.h"
#include "platform/win/types.h"

class PieceOperations;
namespace win {
class Window;
}

namespace shell {

// The floating windows as the piece operations reach them (the end of a puzzle closes them, an
// undo keeps the puzzle state's window fields as the windows stand). The windows belong to
// libraries above this one: the program fills these at start-up. Unset members: no window.
struct OperationsWindowHooks {
    // The window while it is open, else null.
    std::function<win::Window*(FloatingWindow)> window;
    // Its place as the puzzle state keeps it: a sorting box in the view's client coordinates,
    // the others on the screen.
    std::function<win::RECT(FloatingWindow)> place;
    // Destroys the Preview, the Overview or the palette, or sends a sorting box its close message.
    std::function<void(FloatingWindow)> close;
    std::function<void()> enableTools;
    std::function<void()> repaintToolPalette;
    std::function<void()> updateBoxCaptions;
    std::function<void(int box)> updateBoxScrollBars;
};
void SetOperationsWindowHooks(OperationsWindowHooks hooks);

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
