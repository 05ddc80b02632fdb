// A Win32-style event for the sound layer: set by the mixer when a buffer stops, waited on by
// the threads that replay effects. Manual reset unless asked otherwise.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>

namespace dsound {

class Event {
  public:
    explicit Event(bool manualReset = true) : manualReset_(manualReset) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set() {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
        }
        cv_.notify_all();
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        signalled_ = false;
    }
    // Waits without time-out; an auto-reset event is cleared by the wake.
    void Wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return signalled_; });
        if (!manualReset_) signalled_ = false;
    }
    bool IsSet() const {
        std::lock_guard lock(mutex_);
        return signalled_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
    bool manualReset_;
};

using EventHandle = std::shared_ptr<Event>;

} // namespace dsound
