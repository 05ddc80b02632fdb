/*
 * Reads what a player has published through the DirectPlay session, turning a failed read into a
 * zero or empty value so that callers need no error path. The rest is text work for the dialogs:
 * comparing names, shortening chat input and updating the chat log.
 */
#include "net/dialogs/NetPlayersCommon.h"

#include <vector>

namespace net {

PlayerData PublishedData(dplay::Session& session, uint32_t dpid) {
    std::vector<uint8_t> bytes;
    PlayerData data;
    if (dplay::Failed(session.GetPlayerData(dpid, bytes))) return PlayerData{};
    if (!DeserializePlayerData(bytes, data)) return PlayerData{};
    return data;
}

std::string PublishedName(dplay::Session& session, uint32_t dpid) {
    std::string name;
    if (dplay::Failed(session.GetPlayerName(dpid, name))) return {};
    return name;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string ChatInputText(const std::string& input, size_t limit) {
    if (input.size() <= limit) return input;
    // input[n] is the first byte dropped. While it is a continuation byte the cut moves back, so a
    // two-byte letter at 248 and 249 with limit 249 gives n = 248 and is left out whole.
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(input[n]) & 0xC0) == 0x80)
        --n;
    return input.substr(0, n);
}

void SetChatLogText(win::Dialog& dialog, int logId, const std::string& text) {
    const std::string old = dialog.GetDlgItemText(logId);
    // A line added at the end goes in as an append, so the log scrolls to it.
    if (text.size() >= old.size() && text.compare(0, old.size(), old) == 0) {
        dialog.AppendText(logId, std::string_view(text).substr(old.size()));
        return;
    }
    dialog.SetDlgItemText(logId, "");
    dialog.AppendText(logId, text);
}

} // namespace net
