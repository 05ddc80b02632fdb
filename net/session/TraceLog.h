// The message trace log, for debugging the network code: a switch, off at start and set by
// nothing in the game, that makes every message sent and received, every wait and every
// satisfied wait, and some free-text events append one line to "DPMSG.LOG" in the install folder.
// The file is opened for appending and closed for each line, so that it survives a crash.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace net {

extern std::atomic<uint32_t> TraceLogEnabled;

// Appending, when the switch is set (any thread).
void TraceIncomingMessage(uint32_t from, uint32_t to, uint32_t type);
void TraceOutgoingMessage(uint32_t from, uint32_t to, uint32_t type);
void TraceWaitingFor(uint32_t type);
void TraceGotWaitingMessage(uint32_t type);
void TraceText(const std::string& text);

// The lines as they are written (with their "\n").
std::string MessageTraceLine(bool incoming, uint32_t from, uint32_t to, uint32_t type);
std::string WaitingTraceLine(uint32_t type);
std::string GotWaitingTraceLine(uint32_t type);

// Makes delivery report its messages and waits to the log (at start-up).
void InstallDeliveryTrace();

// The file the lines go to.
std::string TraceLogPath();

} // namespace net
