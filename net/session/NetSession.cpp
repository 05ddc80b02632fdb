/*
 * Owns the one DirectPlay object and defines the shared session globals. g_current mirrors the
 * owning pointer so that TheDirectPlay answers without a lock; a caller that goes on to use the
 * object holds DPMutex to keep it alive.
 */
#include "net/session/NetSession.h"

#include "net/DeliveryFunctions.h"
#include "platform/win/named_lock.h"

namespace net {

const dplay::Guid NetApplicationGuid = *dplay::Guid::Parse("{4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03}");

namespace {
std::unique_ptr<dplay::DirectPlay> g_object; // written under DPMutex
std::atomic<dplay::DirectPlay*> g_current{nullptr};
} // namespace

dplay::DirectPlay* TheDirectPlay() {
    return g_current;
}

void AdoptDirectPlayObject(std::unique_ptr<dplay::DirectPlay> object) {
    // Declared outside the locked block, so the replaced object is destroyed after DPMutex is
    // released.
    std::unique_ptr<dplay::DirectPlay> old;
    {
        std::lock_guard lock(win::DPMutex());
        old = std::move(g_object);
        g_object = std::move(object);
        g_current = g_object.get();
        SetDirectPlayObject(g_object.get());
    }
}

void ReleaseDirectPlayObject() {
    std::lock_guard lock(win::DPMutex());
    // Delivery and g_current let go of the object before reset destroys it.
    SetDirectPlayObject(nullptr);
    g_current = nullptr;
    g_object.reset();
}

std::atomic<uint32_t> ConnectionReady{0};
std::vector<uint8_t> ConnectionAddress;
std::vector<dplay::SessionDesc2> SessionTable;
uint32_t SessionCount = 0;
std::string PlayerName = "Player";
// Both events start reset.
ManualResetEvent LocalPlayerEvent(false);
ManualResetEvent ServerPlayerEvent(false);
std::atomic<uint32_t> PicturePresent{0};

} // namespace net
