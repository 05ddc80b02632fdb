// Small pieces that the "Waiting to Start" dialog and the players window share: a player's
// published data as DirectPlay holds it, names compared as the list boxes compare them, the chat
// input's line and the chat log's text.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "net/players/PlayerData.h"
#include "platform/dplay/dplay.h"
#include "platform/win/dialog.h"

namespace net {

// The player's published PlayerData; zero when it cannot be read or is not 16 bytes.
PlayerData PublishedData(dplay::Session& session, uint32_t dpid);
// The player's short name; empty when it cannot be read.
std::string PublishedName(dplay::Session& session, uint32_t dpid);
// Equal without regard to (ASCII) case, as a list box's exact search compares.
bool SameName(std::string_view a, std::string_view b);
// At most `limit` bytes of the input, not cut inside a UTF-8 sequence.
std::string ChatInputText(const std::string& input, size_t limit);
// The chat log's text replaced, the caret at its end.
void SetChatLogText(win::Dialog& dialog, int logId, const std::string& text);

} // namespace net
