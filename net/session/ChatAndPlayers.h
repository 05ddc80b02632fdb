// Chat and the player lists of the two windows that show the session's players: the "Waiting
// to Start" dialog and the players window. Chat lines are sent to every player and shown in
// whichever of the two is open; the refresh functions only post commands, so they may be called
// from any thread and the windows refresh on the GUI thread.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win/types.h"

namespace net {

// Posted to the waiting dialog: refill its player lists ("UpdatePlayerList").
constexpr uint32_t kUpdatePlayerListCommand = 1128;
// Posted to the players window: refresh its list. Posted to the waiting dialog on a guest: the
// host started the game.
constexpr uint32_t kIdOk = 1;
// Once the last line of the chat log starts beyond this index, the oldest lines go.
constexpr size_t kChatLogLimit = 32767;
constexpr size_t kChatTrimLines = 10;
// The longest chat text that travels (bytes, without the terminating NUL).
constexpr size_t kChatTextLimit = 255;

// Enter in a chat input: shows the line locally without a name and sends it to every player
// (not guaranteed). TRUE when sent; FALSE for an empty text or without an open session.
// GUI thread.
win::BOOL SendChatMessage(const std::string& text);

// Shows one chat line ("<name> text", or the text alone for an empty name) in the waiting
// dialog's chat log when that dialog is open and not closing, else in the players window's,
// else nowhere; plays the message sound when shown. GUI thread.
void AppendChatLine(const std::string& name, const std::string& text);

// The chat log with one more line, trimmed by ten lines at a time while its last line starts
// beyond kChatLogLimit. Control characters of name and text show as blanks, so that a line
// cannot break into lines of its own.
std::string ChatLogWithLine(const std::string& log, const std::string& name, const std::string& text);

// Posts 1128 to the waiting dialog (open and not closing) and IDOK to the players window (open).
void RefreshPlayerLists();
// A player was entered into the slot table (the slot is not used).
void OnPlayerJoined(int slot);
// The session reported new player data.
void OnPlayerDataChanged();
// The host began the game: on a guest, IDOK to the waiting dialog when it is open.
void OnBeginGame();

} // namespace net
