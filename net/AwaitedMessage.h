// The one pending wait of the process: the awaited type, an event that the deliverer sets, and
// a copy of the last message that matched (kept until the next match replaces it).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace net {

class AwaitedMessage {
  public:
    enum class WaitResult { Arrived, TimedOut, Aborted };
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

    // Starts a wait for the type. Refused while another wait is pending, unless takeOver.
    bool Arm(uint32_t type, bool takeOver);
    // Ends the wait (the event is closed).
    void Disarm();
    bool Pending();

    // A message arrived: when a wait for its type is pending, keep a copy and set the event.
    // True when it matched.
    bool Offer(uint32_t type, const uint8_t* data, uint32_t size);

    // Waits up to timeoutMs for the event. Aborted when the session was lost meanwhile.
    WaitResult Wait(uint32_t timeoutMs);

    // Ends any pending wait as a refusal (session lost).
    void Abort();

    // The copy of the last match (empty before the first).
    std::vector<uint8_t> Copy();

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool armed_ = false;
    bool signalled_ = false;
    bool aborted_ = false;
    uint32_t type_ = 0;
    std::vector<uint8_t> copy_;
};

} // namespace net
