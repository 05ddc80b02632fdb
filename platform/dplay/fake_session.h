// An in-process session for tests: several machines of one game in one process, each with its
// own Session, joined through a shared hub. Between machines, messages sent without a provider
// guarantee go through a seeded fault injector (loss, duplication, reordering, delay), so that
// the game's own acknowledgement and resending are exercised. Delivery between players of one
// machine is always reliable and in order, as it never leaves the machine.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dplay/dplay.h"

namespace dplay {

struct FaultSettings {
    uint32_t seed = 1;
    uint32_t lossPercent = 0;      // chance that a copy is dropped
    uint32_t duplicatePercent = 0; // chance that a copy arrives twice
    uint32_t reorderPercent = 0;   // chance that a copy overtakes up to four waiting ones
    uint32_t maxDelayMs = 0;       // each copy is held back 0 to maxDelayMs (tick count)
};

struct FakeNetworkStats {
    uint64_t copies = 0; // copies handed to the injector or delivered reliably
    uint64_t lost = 0;
    uint64_t duplicated = 0;
    uint64_t reordered = 0;
};

class FakeHub;

class FakeSession : public Session {
  public:
    explicit FakeSession(std::shared_ptr<FakeHub> hub, int machine);
    ~FakeSession() override;

    HRESULT GetCaps(uint32_t flags, Caps& caps) override;
    HRESULT CreatePlayer(const std::string& shortName, ArrivalNotify notify, const void* data, uint32_t size,
                         uint32_t flags, DPID& id) override;
    HRESULT DestroyPlayer(DPID id) override;
    HRESULT EnumPlayers(std::vector<DPID>& players) override;
    HRESULT GetPlayerName(DPID id, std::string& shortName) override;
    HRESULT GetPlayerData(DPID id, std::vector<uint8_t>& data) override;
    HRESULT SetPlayerData(DPID id, const void* data, uint32_t size, uint32_t flags) override;
    HRESULT GetSessionDesc(SessionDesc& desc) override;
    HRESULT SetSessionDesc(const SessionDesc& desc) override;
    HRESULT Send(DPID from, DPID to, uint32_t flags, const void* data, uint32_t size) override;
    HRESULT Receive(DPID& from, DPID& to, uint32_t flags, void* buffer, uint32_t& size) override;
    HRESULT Close() override;

    int Machine() const { return machine_; }

  private:
    std::shared_ptr<FakeHub> hub_;
    int machine_;
};

class FakeNetwork {
  public:
    explicit FakeNetwork(const SessionDesc& desc = {}, const FaultSettings& faults = {});
    ~FakeNetwork();

    // A new machine joins the session; the first one is the host.
    std::unique_ptr<FakeSession> Connect();

    void SetFaults(const FaultSettings& faults); // reseeds the injector
    // Whether the provider offers guaranteed sends (then DPSEND_GUARANTEED is honoured).
    void SetGuaranteedSupported(bool on);
    // The next n Sends answer DPERR_BUSY without sending.
    void SetBusyReplies(int n);
    // The machine drops out: every other machine is told that its players left, and when it was
    // the host the oldest remaining machine becomes the host (and is told so). With
    // sessionLost the machine itself also receives DPSYS_SESSIONLOST. Its sends fail afterwards.
    void Disconnect(const FakeSession& machine, bool sessionLost);
    // Wakes the players whose held-back copies have come due.
    void NotifyDue();
    // Copies still held anywhere (due or not).
    size_t PendingCopies();
    FakeNetworkStats Stats();

  private:
    std::shared_ptr<FakeHub> hub_;
};

} // namespace dplay
