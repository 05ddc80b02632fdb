// Helpers of the sockets-provider tests: objects on 127.0.0.1 with a port range of this test
// process, sessions looked for until found, and waits for arrivals (every wait is on an arrival
// or a condition; its time limit only guards against a hang).
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/dplay/socket_directplay.h"
#include "platform/dplay/system_message.h"

namespace dplay::test {

constexpr auto kGuard = std::chrono::seconds(20);

inline SocketSettings TestSettings() {
    SocketSettings s;
    // A range of this process's own, so that tests run side by side do not answer each other.
    s.discoveryPort = uint16_t(30000 + (getpid() % 2000) * 16);
    s.discoveryPorts = 16;
    s.broadcast = false;
    s.rejoinGraceMs = 3000;
    s.searchTimeoutMs = 150;
    return s;
}

inline std::vector<uint8_t> AddressOf(const Connection& c, const std::string& host = "") {
    std::vector<AddressElement> elements = *DecodeAddress(c.address.data(), c.address.size());
    if (!host.empty()) {
        std::vector<uint8_t> text(host.begin(), host.end());
        text.push_back(0);
        elements.push_back({DPAID_INet, text});
    }
    return EncodeAddress(elements);
}

// Arrivals of every player of one object, counted, so that a test can wait for the next one.
class Arrivals {
  public:
    ArrivalNotify Notify() {
        return [this] {
            {
                std::lock_guard lock(m_);
                ++count_;
            }
            cv_.notify_all();
        };
    }
    // Waits until something arrived since `seen`; false on the guard's time-out.
    bool WaitBeyond(uint64_t seen) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, kGuard, [&] { return count_ > seen; });
    }
    uint64_t Count() {
        std::lock_guard lock(m_);
        return count_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    uint64_t count_ = 0;
};

struct Got {
    DPID from = 0;
    DPID to = 0;
    std::vector<uint8_t> data;
    bool IsSystem() const { return from == DPID_SYSMSG; }
    SystemMessage System() const { return DecodeSystemMessage(data).value_or(SystemMessage{}); }
    bool Is(uint32_t type, DPID id) const { return IsSystem() && System().type == type && System().id == id; }
};

class Machine {
  public:
    explicit Machine(const Guid& app, Connection connection = SocketTcpConnection(),
                     SocketSettings settings = TestSettings())
        : dp(std::make_unique<SocketDirectPlay>(settings)), app_(app) {
        EXPECT_EQ(dp->InitializeConnection(AddressOf(connection), 0), DP_OK);
    }

    // The object goes first: its thread calls the notifications until it is closed.
    ~Machine() { dp.reset(); }

    Arrivals arrivals;
    std::unique_ptr<SocketDirectPlay> dp;

    SessionDesc2 Host(const std::string& name, uint32_t maxPlayers, uint32_t flags = DPSESSION_MIGRATEHOST) {
        SessionDesc2 d;
        d.sessionName = name;
        d.maxPlayers = maxPlayers;
        d.flags = flags;
        d.guidApplication = app_;
        EXPECT_EQ(dp->Open(d, DPOPEN_CREATE), DP_OK);
        SessionDesc2 open;
        EXPECT_EQ(dp->GetSessionDesc2(open), DP_OK);
        return open;
    }

    // Searches until a session with that instance is listed (flags as the search takes them).
    std::optional<SessionDesc2> Find(const Guid& instance, uint32_t flags = 0) {
        auto until = std::chrono::steady_clock::now() + kGuard;
        while (std::chrono::steady_clock::now() < until) {
            std::optional<SessionDesc2> hit;
            SessionDesc2 filter;
            filter.guidApplication = app_;
            dp->EnumSessions(
                filter, 150,
                [&](const SessionDesc2* d, uint32_t&, uint32_t) {
                    if (d && d->guidInstance == instance) hit = *d;
                    return d != nullptr;
                },
                flags);
            if (hit) return hit;
        }
        return std::nullopt;
    }

    HRESULT Join(const Guid& instance) {
        if (!Find(instance)) return DPERR_NOSESSIONS;
        SessionDesc2 d;
        d.guidInstance = instance;
        return dp->Open(d, DPOPEN_JOIN);
    }

    DPID Player(const std::string& name, uint32_t flags = 0) {
        DPID id = 0;
        EXPECT_EQ(dp->CreatePlayer(name, arrivals.Notify(), nullptr, 0, flags, id), DP_OK) << name;
        return id;
    }

    // Takes messages until one satisfies pred; the others taken meanwhile are kept in `skipped`.
    std::optional<Got> WaitFor(const std::function<bool(const Got&)>& pred, uint32_t flags = DPRECEIVE_ALL,
                               DPID to = 0) {
        // What an earlier wait took and passed over counts first.
        for (auto it = skipped.begin(); it != skipped.end(); ++it)
            if (pred(*it) && (!(flags & DPRECEIVE_TOPLAYER) || (!it->IsSystem() && it->to == to))) {
                Got g = *it;
                skipped.erase(it);
                return g;
            }
        auto until = std::chrono::steady_clock::now() + kGuard;
        for (;;) {
            uint64_t seen = arrivals.Count();
            std::vector<uint8_t> buf(kMaxMessageSize);
            for (;;) {
                Got g;
                g.to = to;
                uint32_t size = uint32_t(buf.size());
                if (dp->Receive(g.from, g.to, flags, buf.data(), size) != DP_OK) break;
                g.data.assign(buf.begin(), buf.begin() + size);
                if (pred(g)) return g;
                skipped.push_back(g);
            }
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            if (!arrivals.WaitBeyond(seen)) return std::nullopt;
        }
    }

    std::optional<Got> WaitSystem(uint32_t type, DPID id) {
        return WaitFor([&](const Got& g) { return g.Is(type, id); });
    }

    std::vector<Got> skipped;

  private:
    Guid app_;
};

// A TCP client that speaks bytes of its own choosing to a hub.
class RawClient {
  public:
    explicit RawClient(uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) close(fd_);
    }
    bool Connected() const { return connected_; }
    void Write(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += size_t(n);
        }
    }
    // Reads until the peer closes; false when it is still open at the guard's end.
    bool ClosedByPeer() {
        auto until = std::chrono::steady_clock::now() + kGuard;
        uint8_t buf[4096];
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return true;
            received.insert(received.end(), buf, buf + n);
        }
        return false;
    }
    // Reads what arrives until `bytes` have come.
    bool ReadAtLeast(size_t bytes) {
        auto until = std::chrono::steady_clock::now() + kGuard;
        uint8_t buf[4096];
        while (received.size() < bytes && std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return false;
            received.insert(received.end(), buf, buf + n);
        }
        return received.size() >= bytes;
    }
    std::vector<uint8_t> received;

  private:
    int fd_ = -1;
    bool connected_ = false;
};

} // namespace dplay::test
