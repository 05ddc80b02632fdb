// The seeded fault injector of the datagram connection: every datagram handed to it may be lost,
// sent twice, held back for a while (delay) or held until up to four later ones have gone out
// (reordering). Reordering counts datagrams, not time, so a seeded run reorders alike every time;
// a held datagram with nothing behind it still goes out after a short hold.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "platform/dplay/fake_session.h"

namespace dplay {

struct Endpoint {
    uint32_t ipv4 = 0; // host order
    uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

struct OutgoingDatagram {
    Endpoint to;
    std::vector<uint8_t> bytes;
};

class DatagramFaults {
  public:
    // How long a reordered datagram waits at most for later ones to overtake it.
    static constexpr uint32_t kReorderHoldMs = 30;
    // Datagrams held back at most; beyond that a datagram to be held is lost instead, so that a
    // long delay at a high rate costs neither unbounded memory nor time.
    static constexpr size_t kMaxHeld = 4096;

    void Set(const FaultSettings& faults); // reseeds
    // Takes a datagram; what is to go out now is appended to send, in order.
    void Submit(const Endpoint& to, std::vector<uint8_t> bytes, uint32_t now,
                std::vector<OutgoingDatagram>& send);
    // Appends the held datagrams whose time has come.
    void Due(uint32_t now, std::vector<OutgoingDatagram>& send);
    // The tick at which the next held datagram comes due, when any is held.
    std::optional<uint32_t> NextDue() const;
    size_t Held() const { return held_.size(); }
    void Clear() { held_.clear(); }
    FakeNetworkStats Stats() const { return stats_; }

  private:
    struct HeldDatagram {
        OutgoingDatagram datagram;
        uint32_t due = 0;
        uint32_t overtakes = 0; // later datagrams still to go out first
        uint32_t latest = 0;    // goes out by then whatever overtakes says
    };
    uint32_t Roll() { return uint32_t(rng_() % 100); }
    void Emit(OutgoingDatagram d, std::vector<OutgoingDatagram>& send);
    void Release(uint32_t now, std::vector<OutgoingDatagram>& send);

    FaultSettings faults_;
    std::mt19937 rng_{1};
    std::deque<HeldDatagram> held_;
    FakeNetworkStats stats_;
};

} // namespace dplay
