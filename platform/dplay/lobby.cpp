/*
 * Carries the settings a game is launched with into a DirectPlay session. They travel as one byte
 * message, which the launched process reads from a descriptor whose number is in an environment
 * variable. The message is decoded and checked once, and the result is kept under a mutex until it
 * is forgotten. Each lobby object works on its own copy: connecting binds the address, then
 * creates the session or searches for the one to join.
 */
#include "platform/dplay/lobby.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win/byte_order.h"

namespace dplay {

namespace {

constexpr uint32_t kVersion = 1;
// The largest length that fits the single length byte in the message, so a valid name is never cut
// when encoded.
constexpr size_t kMaxName = 255;

bool ValidName(const std::string& s) {
    return s.size() <= kMaxName && s.find('\0') == std::string::npos;
}

} // namespace

// Exactly one of the two modes must be set: both, neither or an extra bit fails. The session name
// may be empty, the player's may not. The address must decode and name a service provider by a
// 16-byte GUID.
bool ValidLobbySettings(const LobbySettings& s) {
    uint32_t mode = s.flags & (DPLCONNECTION_CREATESESSION | DPLCONNECTION_JOINSESSION);
    if (s.flags != mode || (mode != DPLCONNECTION_CREATESESSION && mode != DPLCONNECTION_JOINSESSION))
        return false;
    if (!ValidName(s.session.sessionName) || !ValidName(s.playerShortName) || s.playerShortName.empty())
        return false;
    if (s.address.size() > kMaxLobbyAddressBytes) return false;
    std::optional<std::vector<AddressElement>> elements = DecodeAddress(s.address.data(), s.address.size());
    if (!elements) return false;
    for (const AddressElement& e : *elements)
        if (e.id == DPAID_ServiceProvider && e.data.size() == 16) return true;
    return false;
}

// Does not validate. The order is magic, version, flags, session description, session name, player
// name, address size, address; DecodeLobbySettings must read the same. A name "Ann" becomes a byte
// 3 and three characters.
std::vector<uint8_t> EncodeLobbySettings(const LobbySettings& s) {
    std::vector<uint8_t> out;
    le::Writer w(out);
    w.u32(kLobbySettingsMagic);
    w.u32(kVersion);
    w.u32(s.flags);
    std::array<uint8_t, kSessionDescBytes> desc = EncodeSessionDesc(s.session);
    w.bytes(desc.data(), desc.size());
    for (const std::string* text : {&s.session.sessionName, &s.playerShortName}) {
        size_t n = std::min(text->size(), kMaxName);
        w.u8(uint8_t(n));
        w.bytes(text->data(), n);
    }
    w.u32(uint32_t(s.address.size()));
    w.bytes(s.address.data(), s.address.size());
    return out;
}

std::optional<LobbySettings> DecodeLobbySettings(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxLobbySettingsBytes) return std::nullopt;
    le::Reader r(bytes);
    if (r.u32() != kLobbySettingsMagic || r.u32() != kVersion) return std::nullopt;
    LobbySettings s;
    s.flags = r.u32();
    std::span<const uint8_t> desc = r.span(kSessionDescBytes);
    std::string names[2];
    for (std::string& n : names) {
        uint8_t len = r.u8();
        std::span<const uint8_t> t = r.span(len);
        n.assign(t.begin(), t.end());
    }
    uint32_t addressSize = r.u32();
    // One check covers the reads above. The address must fill the rest exactly: a stated size of
    // 20 with 21 bytes left is refused.
    if (!r.ok() || addressSize != r.remaining() || addressSize > kMaxLobbyAddressBytes) return std::nullopt;
    std::span<const uint8_t> address = r.span(addressSize);
    std::optional<SessionDesc2> d = DecodeSessionDesc(desc.data(), uint32_t(desc.size()), names[0]);
    if (!d) return std::nullopt;
    s.session = *d;
    s.playerShortName = names[1];
    s.address.assign(address.begin(), address.end());
    if (!ValidLobbySettings(s)) return std::nullopt;
    return s;
}

// Takes over fd and closes it on success and failure alike. It reads to the end of the stream, so
// on a pipe it waits until the writing end is closed.
std::optional<LobbySettings> ReadLobbySettings(int fd) {
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // Tested before appending, so bytes never grows past the limit.
        if (bytes.size() + size_t(n) > kMaxLobbySettingsBytes) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return DecodeLobbySettings(bytes);
}

namespace {

class SettingsLobby : public Lobby {
  public:
    SettingsLobby(LobbySettings settings, uint32_t joinSearchMs)
        : settings_(std::move(settings)), joinSearchMs_(joinSearchMs) {}

    HRESULT GetConnectionSettings(LobbySettings& settings) override {
        settings = settings_;
        return DP_OK;
    }

    HRESULT SetConnectionSettings(const LobbySettings& settings) override {
        if (!ValidLobbySettings(settings)) return DPERR_INVALIDPARAMS;
        settings_ = settings;
        return DP_OK;
    }

    HRESULT Connect(std::unique_ptr<DirectPlay>& object) override {
        // Cleared first and set only after Open succeeds, so the caller holds null after any
        // failure.
        object.reset();
        std::unique_ptr<DirectPlay> dp = CreateDirectPlay();
        if (!dp) return DPERR_GENERIC;
        HRESULT hr = dp->InitializeConnection(settings_.address, 0);
        if (Failed(hr)) return hr;
        if (settings_.flags & DPLCONNECTION_CREATESESSION) {
            hr = dp->Open(settings_.session, DPOPEN_CREATE);
        } else {
            std::optional<Guid> instance = Find(*dp);
            if (!instance) return DPERR_NOSESSIONS;
            SessionDesc2 join;
            join.guidInstance = *instance;
            hr = dp->Open(join, DPOPEN_JOIN);
        }
        if (Failed(hr)) return hr;
        object = std::move(dp);
        return DP_OK;
    }

  private:
    // The session to join: the one with the settings' instance, or else the first with their name.
    std::optional<Guid> Find(DirectPlay& dp) {
        const SessionDesc2& want = settings_.session;
        SessionDesc2 filter;
        filter.guidApplication = want.guidApplication;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(joinSearchMs_);
        // Searches at least once, even with a joinSearchMs_ of 0. The deadline is looked at
        // between searches and does not cut one short.
        do {
            std::optional<Guid> hit;
            HRESULT hr = dp.EnumSessions(
                filter, 0,
                [&](const SessionDesc2* d, uint32_t&, uint32_t) {
                    if (!d) return false;
                    // The name counts only when no instance is given; a wanted instance that is
                    // not found does not fall back to the name.
                    bool match = want.guidInstance.IsNull() ? d->sessionName == want.sessionName
                                                            : d->guidInstance == want.guidInstance;
                    if (match) hit = d->guidInstance;
                    return !match;
                },
                DPENUMSESSIONS_AVAILABLE);
            if (hit) return hit;
            if (Failed(hr)) return std::nullopt;
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }

    LobbySettings settings_;
    uint32_t joinSearchMs_;
};

std::mutex gLaunchMutex;
// Records that reading was tried, not that it worked: after a failure later calls return null
// without another attempt.
bool gLaunchRead = false;
std::optional<LobbySettings> gLaunchSettings;

} // namespace

std::unique_ptr<Lobby> MakeLobby(LobbySettings settings, uint32_t joinSearchMs) {
    return std::make_unique<SettingsLobby>(std::move(settings), joinSearchMs);
}

// Lets the next OpenLaunchingLobby look at the environment again. The variable must be set anew if
// an earlier call removed it.
void ForgetLaunchingLobby() {
    std::lock_guard lock(gLaunchMutex);
    gLaunchRead = false;
    gLaunchSettings.reset();
}

std::unique_ptr<Lobby> OpenLaunchingLobby() {
    std::lock_guard lock(gLaunchMutex);
    if (!gLaunchRead) {
        gLaunchRead = true;
        const char* text = std::getenv(kLobbyFdVariable);
        if (text && *text) {
            char* end = nullptr;
            // strtol reports overflow through errno but does not clear it on success. Text such as
            // "7x" fails the test of *end.
            errno = 0;
            long fd = std::strtol(text, &end, 10);
            // Only a descriptor beyond the standard three, and one that is open.
            if (!errno && *end == 0 && fd > 2 && fd < 65536 && fcntl(int(fd), F_GETFD) != -1)
                gLaunchSettings = ReadLobbySettings(int(fd));
            // Programs this one starts are not launched by the lobby.
            unsetenv(kLobbyFdVariable);
        }
    }
    if (!gLaunchSettings) return nullptr;
    // Passes a copy, so SetConnectionSettings on one lobby does not affect the next one opened.
    return MakeLobby(*gLaunchSettings);
}

} // namespace dplay
