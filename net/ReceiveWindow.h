// Remembers which sequence numbers each sender has already delivered to each of this machine's
// players, so that a message resent after a lost acknowledgement is acknowledged again but not
// handled twice.
#pragma once
#include <bitset>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace net {

class ReceiveWindow {
  public:
    // How many of a sender's latest sequence numbers are remembered; far more than can be
    // outstanding (128 queue entries) and far fewer than the 16-bit numbers before they recur.
    static constexpr size_t kDepth = 4096;

    bool Seen(uint32_t receiver, uint32_t sender, uint16_t sequence);
    void Remember(uint32_t receiver, uint32_t sender, uint16_t sequence);
    // Forgets a player (he left; a new player may come back with his id).
    void ForgetSender(uint32_t sender);
    void Clear();

  private:
    struct Window {
        std::bitset<65536> present;
        std::deque<uint16_t> recent;
    };
    std::mutex mutex_;
    std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<Window>> windows_;
};

} // namespace net
