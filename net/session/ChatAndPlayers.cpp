#include "net/session/ChatAndPlayers.h"

#include "audio/SoundId.h"
#include "net/DispatchEnvironment.h"
#include "net/NetMessages.h"
#include "net/PieceStateTable.h"
#include "net/SenderChecks.h"
#include "net/session/SessionWindows.h"

namespace net {
namespace {

// Control characters would let a received line break into lines that look like other players'.
std::string Printable(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// The text as it travels: up to a NUL, at most kChatTextLimit bytes, not cut inside a UTF-8
// sequence.
std::string WireText(const std::string& text) {
    std::string t = text.substr(0, text.find('\0'));
    if (t.size() > kChatTextLimit) {
        size_t n = kChatTextLimit;
        while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80)
            --n;
        t.resize(n);
    }
    return t;
}

// Index at which line `line` starts (lines end with "\r\n"); npos when there is no such line.
size_t LineStart(const std::string& log, size_t line) {
    size_t at = 0;
    for (size_t i = 0; i < line; ++i) {
        const size_t eol = log.find("\r\n", at);
        if (eol == std::string::npos) return std::string::npos;
        at = eol + 2;
    }
    return at;
}

size_t LastLineStart(const std::string& log) {
    const size_t eol = log.rfind("\r\n");
    return eol == std::string::npos ? 0 : eol + 2;
}

bool ShowIn(SessionWindowKind kind, const std::string& name, const std::string& text) {
    bool shown = false;
    WithSessionWindow(kind, [&](SessionWindow& w) {
        if (kind == SessionWindowKind::WaitStart && w.IsClosing()) return;
        w.SetChatLog(ChatLogWithLine(w.ChatLog(), name, text));
        shown = true;
    });
    return shown;
}

} // namespace

std::string ChatLogWithLine(const std::string& log, const std::string& name, const std::string& text) {
    std::string out = log;
    out += "\r\n";
    if (!name.empty()) out += "<" + Printable(name) + "> ";
    out += Printable(text);
    while (LastLineStart(out) > kChatLogLimit) {
        // The first ten lines go; with fewer lines before the last one, all but the last.
        size_t cut = LineStart(out, kChatTrimLines);
        const size_t last = LastLineStart(out);
        if (cut == std::string::npos || cut > last) cut = last;
        out.erase(0, cut);
    }
    return out;
}

win::BOOL SendChatMessage(const std::string& text) {
    NetDelivery& d = DispatchDelivery();
    if (!d.SessionOpen()) return FALSE;
    const std::string t = WireText(text);
    if (t.empty()) return FALSE;
    const Bytes m = EncodeChat(ChatMessage{t});
    if (m.empty()) return FALSE;
    AppendChatLine("", t);
    return d.SendNetMessage(d.LocalPlayerId(), kAllPlayersId, 0, m.data(), uint32_t(m.size()));
}

void AppendChatLine(const std::string& name, const std::string& text) {
    const bool shown =
        ShowIn(SessionWindowKind::WaitStart, name, text) || ShowIn(SessionWindowKind::Players, name, text);
    if (shown) DispatchEnv().PlaySound(SoundId::MessageNotification);
}

void RefreshPlayerLists() {
    WithSessionWindow(SessionWindowKind::WaitStart, [](SessionWindow& w) {
        if (!w.IsClosing()) w.PostCommand(kUpdatePlayerListCommand);
    });
    WithSessionWindow(SessionWindowKind::Players, [](SessionWindow& w) { w.PostCommand(kIdOk); });
}

void OnPlayerJoined(int) {
    RefreshPlayerLists();
}

void OnPlayerDataChanged() {
    // RefreshPlayerLists reaches the players window too; it is told once.
    if (WithSessionWindow(SessionWindowKind::WaitStart, [](SessionWindow&) {}))
        RefreshPlayerLists();
    else
        WithSessionWindow(SessionWindowKind::Players, [](SessionWindow& w) { w.PostCommand(kIdOk); });
}

void OnBeginGame() {
    if (IsHostOrAlone()) return;
    // A dialog already closing (its player chose Exit) is not started.
    WithSessionWindow(SessionWindowKind::WaitStart, [](SessionWindow& w) {
        if (!w.IsClosing()) w.PostCommand(kIdOk);
    });
}

} // namespace net
