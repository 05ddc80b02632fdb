/*
 * Formats one line of text per traced event and appends it to the log file while TraceLogEnabled
 * is non-zero. The public Trace functions test the switch before they build a line, so that a
 * disabled log costs no string work; Append tests it again and does the writing.
 * InstallDeliveryTrace gives delivery a callback that passes each kind of event to its Trace
 * function. A line that cannot be written is dropped without a report.
 */
#include "net/session/TraceLog.h"

#include <cstdio>
#include <mutex>

#include "net/NetDelivery.h"
#include "net/NetMessageType.h"
#include "net/SenderChecks.h"
#include "net/players/PlayerData.h"
#include "shell/state/InstallFolder.h"

namespace net {

std::atomic<uint32_t> TraceLogEnabled{0};

namespace {

// Held from opening to closing the file, so that lines from several threads do not mix.
std::mutex g_fileMutex;

// The all-players id gets its name only as addressee; as a sender it is printed as a number.
std::string PlayerText(uint32_t dpid, bool addressee) {
    if (dpid == kServerPlayerId) return "ServerPlayer";
    if (addressee && dpid == kAllPlayersId) return "AllPlayers";
    return std::to_string(dpid);
}

void Append(const std::string& line) {
    if (!TraceLogEnabled.load()) return;
    const std::string path = TraceLogPath();
    if (path.empty()) return;
    std::lock_guard lock(g_fileMutex);
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

} // namespace

std::string MessageTraceLine(bool incoming, uint32_t from, uint32_t to, uint32_t type) {
    std::string line = incoming ? "Incoming Message ID: from " : "Outgoing Message ID: from ";
    line += PlayerText(from, false);
    line += " to ";
    line += PlayerText(to, true);
    line += " ";
    line += MessageTypeName(type);
    // The cast prints types from 0x80000000 up as negative numbers: 0xFFFFFFFF appears as -1.
    line += " , " + std::to_string(int32_t(type)) + "\n";
    return line;
}

std::string WaitingTraceLine(uint32_t type) {
    return "Waiting for Message ID: " + MessageTypeName(type) + "\n";
}

std::string GotWaitingTraceLine(uint32_t type) {
    return "Got Waiting Message ID: " + MessageTypeName(type) + "\n";
}

std::string TraceLogPath() {
    const std::string& folder = shell::InstallFolder();
    if (folder.empty()) return {};
    return shell::JoinInstallPath(folder, "DPMSG.LOG");
}

void TraceIncomingMessage(uint32_t from, uint32_t to, uint32_t type) {
    if (TraceLogEnabled.load()) Append(MessageTraceLine(true, from, to, type));
}
void TraceOutgoingMessage(uint32_t from, uint32_t to, uint32_t type) {
    if (TraceLogEnabled.load()) Append(MessageTraceLine(false, from, to, type));
}
void TraceWaitingFor(uint32_t type) {
    if (TraceLogEnabled.load()) Append(WaitingTraceLine(type));
}
void TraceGotWaitingMessage(uint32_t type) {
    if (TraceLogEnabled.load()) Append(GotWaitingTraceLine(type));
}
void TraceText(const std::string& text) {
    if (TraceLogEnabled.load()) Append(text + "\n");
}

void InstallDeliveryTrace() {
    SetDeliveryTrace([](TraceEvent event, uint32_t from, uint32_t to, uint32_t type) {
        // Relaxed order is enough: the switch guards no other data, and the Trace functions load
        // it again.
        if (!TraceLogEnabled.load(std::memory_order_relaxed)) return;
        switch (event) {
        case TraceEvent::Outgoing:
            TraceOutgoingMessage(from, to, type);
            break;
        case TraceEvent::Incoming:
            TraceIncomingMessage(from, to, type);
            break;
        case TraceEvent::Waiting:
            TraceWaitingFor(type);
            break;
        case TraceEvent::GotWaiting:
            TraceGotWaitingMessage(type);
            break;
        }
    });
}

} // namespace net
