/*
 * Runs a game session over plain sockets: UDP queries find sessions, a TCP link from each member
 * carries ordered frames to one hub machine, and UDP can carry data without a guarantee. Public
 * calls and the network thread share the tables in Impl under one mutex. A request goes through
 * ToHub to HubHandle, which changes the tables and passes the result on; members apply it in
 * MemberHandle, the hub's own machine in LocalEvent. Messages wait in one inbox until Receive
 * takes them. If the hub goes and the session allows it, the surviving machine with the lowest id
 * takes over. InitializeConnection must come first, and a join needs an earlier search that found
 * the session.
 */
#include "platform/dplay/socket_directplay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "platform/dplay/datagram_faults.h"
#include "platform/dplay/system_message.h"
#include "platform/dplay/wire.h"
#include "platform/win/byte_order.h"
#include "platform/win/tick.h"

namespace dplay {

// ---- Settings and connections ----

namespace {

// Unset, empty, malformed and out-of-range values all give nullopt, so the caller's default stays.
// With a port range of 1 to 65535, both "70000" and "47x" leave the default in place.
std::optional<long> EnvNumber(const char* name, long lo, long hi) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale value would
    // refuse a good number.
    errno = 0;
    long n = std::strtol(v, &end, 10);
    if (errno || *end || n < lo || n > hi) return std::nullopt;
    return n;
}

// Reads up to five comma-separated numbers: seed, loss, duplicate, reorder, delay. Fields left out
// at the end keep their defaults: "7,10" gives seed 7, loss 10 and zeros for the rest. "7," is
// refused, because strtol finds no digits after the comma.
std::optional<FaultSettings> ParseFaults(const char* text) {
    if (!text || !*text) return std::nullopt;
    long values[5] = {1, 0, 0, 0, 0};
    const char* p = text;
    for (int i = 0; i < 5; ++i) {
        char* end = nullptr;
        errno = 0;
        long n = std::strtol(p, &end, 10);
        // The percentages end at 100 and the delay at 10000 ms; the seed may use the whole
        // positive 32-bit range.
        if (errno || end == p || n < 0 || n > (i == 0 ? 0x7FFFFFFFL : i == 4 ? 10000L : 100L))
            return std::nullopt;
        values[i] = n;
        p = end;
        if (*p == ',')
            ++p;
        else if (*p == 0)
            break;
        else
            return std::nullopt;
    }
    // Reached with text left over when something follows the fifth value; such a setting is
    // refused whole rather than cut.
    if (*p) return std::nullopt;
    FaultSettings f;
    f.seed = uint32_t(values[0]);
    f.lossPercent = uint32_t(values[1]);
    f.duplicatePercent = uint32_t(values[2]);
    f.reorderPercent = uint32_t(values[3]);
    f.maxDelayMs = uint32_t(values[4]);
    return f;
}

// Builds the address by hand because its first element states the size of the whole. Each element
// has a 20-byte header, so the total is 20 + 4 + 20 + 16 = 60, which fits in the lowest byte of
// the little-endian number.
std::vector<uint8_t> ProviderAddress(const Guid& provider) {
    uint32_t total = 20 + 4 + 20 + 16;
    return EncodeAddress(
        {{DPAID_TotalSize, {uint8_t(total), 0, 0, 0}},
         {DPAID_ServiceProvider, std::vector<uint8_t>(provider.bytes.begin(), provider.bytes.end())}});
}

} // namespace

SocketSettings SocketSettings::FromEnvironment() {
    SocketSettings s;
    if (auto n = EnvNumber("QUILFEN_DPLAY_PORT", 1, 65535)) s.discoveryPort = uint16_t(*n);
    if (auto n = EnvNumber("QUILFEN_DPLAY_PORTS", 1, 64)) s.discoveryPorts = uint16_t(*n);
    // Clips the range so that its last port is at most 65535: port 65530 with 10 ports becomes 6,
    // that is 65530 to 65535.
    if (uint32_t(s.discoveryPort) + s.discoveryPorts > 65536)
        s.discoveryPorts = uint16_t(65536 - s.discoveryPort);
    if (auto n = EnvNumber("QUILFEN_DPLAY_BROADCAST", 0, 1)) s.broadcast = *n != 0;
    if (auto f = ParseFaults(std::getenv("QUILFEN_DPLAY_FAULTS"))) s.faults = *f;
    return s;
}

Connection SocketTcpConnection() {
    return Connection{DPSPGUID_TCPIP, "TCP/IP Connection", ProviderAddress(DPSPGUID_TCPIP)};
}

Connection SocketUdpConnection() {
    return Connection{DPSPGUID_UDP, "UDP Connection (unguaranteed)", ProviderAddress(DPSPGUID_UDP)};
}

// ---- The provider ----

namespace {

// A joined link that has sent nothing for this long gets a ping, which keeps the other end's
// silence timer from running out. It has to stay well below deadLinkMs.
constexpr uint32_t kPingAfterMs = 1000;
// Limits both the wait in Open and the connections the network thread starts during a migration.
constexpr uint32_t kConnectTimeoutMs = 3000;
// Used on both sides of a join: how long Open waits for the complete snapshot, and how long an
// accepted connection may stay without having joined.
constexpr uint32_t kJoinTimeoutMs = 10000;
// Longer than an ordinary join, since a machine may reconnect here before this one has noticed
// that the old hub is gone. It limits both the side that holds such a join and the side that waits
// for the answer.
constexpr uint32_t kRejoinTimeoutMs = 15000;
// The longest CreatePlayer waits for the hub's reply, a change of hub included.
constexpr uint32_t kRequestTimeoutMs = 10000;
constexpr uint32_t kQueryIntervalMs = 500;
// Five query intervals, so a session stays in the list when a few answers get lost.
constexpr uint32_t kFoundStaleMs = 2500;
// A background search that nobody has asked about for this long stops by itself.
constexpr uint32_t kAsyncIdleMs = 5000;
// Limit on the unsent bytes of one connection; Write drops the connection that would go beyond it.
constexpr size_t kMaxOutBytes = 16u << 20;
// Limit on the frames kept for the next hub during a migration; ToHub drops those beyond it.
constexpr size_t kMaxPendingFrames = 8192;
// Application messages beyond this many bytes waiting to be received are dropped: a peer that
// floods a player who does not read must not exhaust the memory. System messages always go in.
constexpr size_t kMaxInboxBytes = 64u << 20;
// Addresses and ports are held in host byte order throughout and turned round in SockAddr, so this
// is a plain number and not a network-order one.
constexpr uint32_t kLoopbackIp = 0x7F000001;
// Player ids stay below this, whatever a peer claims, so that the counter can never wrap.
constexpr DPID kMaxPlayerId = 0x40000000;
// Players of a session that sets no maximum: every one holds up to a message's size of data.
constexpr size_t kMaxSessionPlayers = 256;

// The whole 127 block counts, not just the one usual address.
bool IsLoopback(uint32_t ip) {
    return (ip >> 24) == 127;
}

sockaddr_in SockAddr(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

// Sockets bound to port 0 get a port from the system; this reads it back so that peers can be
// told. Returns 0 on failure.
uint16_t BoundPort(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
    return ntohs(a.sin_port);
}

// Port 0 lets the system choose. No address reuse is asked for, so a port that another program
// holds makes bind fail, and BindDiscovery relies on that to move on to the next one.
int UdpSocket(uint16_t port, bool broadcast) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (broadcast) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    sockaddr_in a = SockAddr(INADDR_ANY, port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The port is the system's choice; other machines learn it from search answers, joins and the
// machine list.
int ListenSocket() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in a = SockAddr(INADDR_ANY, 0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 32) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Without this, small frames could be held back until earlier data is acknowledged, which a game
// would feel as lag.
void TuneStream(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Starts a connection without waiting; -1 when it failed at once.
int StartConnect(uint32_t ip, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    TuneStream(fd);
    sockaddr_in a = SockAddr(ip, port);
    // EINPROGRESS is the normal result on a non-blocking socket. The outcome comes later, when the
    // socket turns writable and SO_ERROR is read.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

// Parses "host" or "host:port" as typed by the player; nullopt when malformed.
std::optional<std::pair<std::string, uint16_t>> ParseHostAndPort(const std::string& text) {
    std::string host = text, port;
    // Splits at the last colon. Text with more than one colon leaves a colon in the host part,
    // which the character check below refuses, so IPv6 addresses are not accepted.
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // At most five digits, so the sum below stays under 100000 and cannot overflow.
        if (port.empty() || port.size() > 5) return std::nullopt;
    }
    auto trim = [](std::string& s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        while (!s.empty() && s.front() == ' ')
            s.erase(s.begin());
    };
    // Only the host is trimmed; a space inside the port part fails the digit check.
    trim(host);
    if (host.empty() || host.size() > 253) return std::nullopt;
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return std::nullopt;
    uint32_t p = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
        p = p * 10 + uint32_t(c - '0');
    }
    // A typed port of 0 is refused, which leaves 0 free to mean that no port was typed.
    if (!port.empty() && (p == 0 || p > 65535)) return std::nullopt;
    return std::make_pair(host, uint16_t(p));
}

// Takes the first IPv4 address. The lookup may block for as long as the system's resolver does, so
// it must not be called with mu held.
std::optional<uint32_t> Resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
    uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
    return ip;
}

// Where a typed "host" or "host:port" sends the search; port 0 when none was typed.
struct SearchTarget {
    uint32_t ip = 0;
    uint16_t port = 0;
};
std::optional<SearchTarget> ParseSearchTarget(const std::string& text) {
    std::optional<std::pair<std::string, uint16_t>> parsed = ParseHostAndPort(text);
    if (!parsed) return std::nullopt;
    std::optional<uint32_t> ip = Resolve(parsed->first);
    if (!ip) return std::nullopt;
    return SearchTarget{*ip, parsed->second};
}

// A maximum of 0 means that the session sets no limit of its own. RoomForPlayer still applies
// kMaxSessionPlayers when a player is made.
bool Available(const SessionDesc2& d) {
    if (d.flags & (DPSESSION_JOINDISABLED | DPSESSION_NEWPLAYERSDISABLED)) return false;
    return d.maxPlayers == 0 || d.currentPlayers < d.maxPlayers;
}

// Draws link tokens and query nonces. 0 is left out because the token and nonce fields hold 0
// while unset, and a drawn value must not equal that. The generator is shared by all objects in
// the process, hence its own lock.
uint32_t RandomNonZero() {
    static std::mutex m;
    static std::mt19937 rng{std::random_device{}()};
    std::lock_guard lock(m);
    uint32_t v;
    do {
        v = rng();
    } while (v == 0);
    return v;
}

// A machine's rejoin secret, from the system's random source (never 0).
uint64_t RandomSecret() {
    static std::mutex m;
    static std::random_device source;
    std::lock_guard lock(m);
    uint64_t v;
    do {
        // Joins two 32-bit draws. A secret of 0 stands for none, and HubJoin refuses it as proof.
        v = uint64_t(source()) << 32 | source();
    } while (v == 0);
    return v;
}

// Open leads from kIdle to kHub, or through kJoining to kMember. Losing the hub leads a member to
// kMigrating when the session allows it, and from there back to kMember or to kHub; otherwise to
// kLost. In kLost the tables and the inbox can still be read. ResetSession returns to kIdle.
enum class State { kIdle, kJoining, kMember, kMigrating, kHub, kLost };

// An accepted connection starts as kPendingJoin and becomes kMemberLink once HubJoin admits it.
// The links this machine opens itself are kHubLink from the start.
enum class Role { kPendingJoin, kMemberLink, kHubLink };

// Connections are known by a number that is never used twice, not by descriptor, since the system
// soon gives a closed descriptor's number to the next socket.
struct Conn {
    int fd = -1;
    Role role = Role::kPendingJoin;
    uint32_t peerIp = 0;
    uint32_t machine = 0; // hub side: the member's machine once it joined
    // While true, Write only gathers output; the network thread sends it once the connection
    // stands.
    bool connecting = false;
    // Set after a refusal, so that the peer can still read the reason before the connection
    // closes.
    bool closeAfterFlush = false;
    bool synced = false; // member side: the snapshot after the join reply is complete
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    // Bytes of out before this position are already sent; FlushOut removes them from time to time.
    size_t outPos = 0;
    std::optional<wire::Frame> heldJoin; // a reconnection that came before this machine was hub
    // Start of the time limits for connecting and joining. Holding back an early join restarts it.
    uint32_t opened = 0;
    uint32_t lastRecv = 0;
    uint32_t lastSend = 0;
};

// What the hub keeps for a member that is connected now. A machine listed in machines without a
// link here has not come back yet after a change of hub.
struct Link {
    uint64_t conn = 0;
    // New for each join. A datagram counts as the member's only with this token and from the udp
    // endpoint.
    uint32_t token = 0;
    Endpoint udp;
};

struct MachineInfo {
    // 0 for this machine itself, which cannot tell by which address the others reach it.
    uint32_t ipv4 = 0;
    uint16_t tcpPort = 0;
    uint16_t udpPort = 0;
    uint64_t secret = 0; // what the machine shows when it reconnects after a change of hub
};

// Every machine holds a record for all players of the session, but notify is set just for the
// players made on this one.
struct PlayerInfo {
    std::string name;
    std::vector<uint8_t> data;
    uint32_t machine = 0;
    ArrivalNotify notify;
};

// System messages come from DPID_SYSMSG with to 0, and their size is not counted in inboxBytes.
struct Message {
    DPID from = 0;
    DPID to = 0;
    std::vector<uint8_t> data;
};

// One CreatePlayer call waiting for its answer. CompleteRequest, LoseSession or ResetSession sets
// done; the waiting call erases the entry itself.
struct Request {
    std::string name;
    std::vector<uint8_t> data;
    ArrivalNotify notify;
    bool done = false;
    HRESULT result = DPERR_GENERIC;
    DPID id = 0;
};

// A session that answered a search. The address is where the answer came from. seen serves the
// background search and round the waiting one.
struct Found {
    SessionDesc2 desc;
    uint32_t ipv4 = 0;
    uint16_t tcpPort = 0;
    uint16_t udpPort = 0;
    uint32_t seen = 0;
    uint64_t round = 0;
};

enum class Kind { kNone, kTcp, kUdp };

} // namespace

// Shared with the network thread, which keeps it alive while it finishes: an object may be closed or
// destroyed from inside a notification, which runs on that thread.
struct SocketDirectPlay::Impl : std::enable_shared_from_this<SocketDirectPlay::Impl> {
    SocketSettings settings;
    // Guards the fields below. It is not recursive, so callbacks have to run without it.
    std::mutex mu;
    // Shared by all waits: search answers, joins and player requests. A waiter must check its own
    // condition again after waking.
    std::condition_variable cv;
    std::vector<ArrivalNotify> wake; // notifications to call once mu is released

    // The connection.
    Kind kind = Kind::kNone;
    uint32_t searchIp = 0; // 0: this machine and the broadcast
    // 0 searches the whole range of discovery ports; another value is the one port asked.
    uint16_t searchPort = 0;
    // The connection named no host and a prompt was installed: the first search asks where.
    bool askWhere = false;
    bool asking = false;   // the prompt is open (mu is not held meanwhile)
    std::string typedText; // what was typed last, shown again when the question comes back

    // The network thread and its sockets.
    std::thread thread;
    std::thread::id threadId;
    bool running = false;
    uint64_t generation = 0; // of the thread that may run; one left behind by a Close sees a newer one
    // An eventfd that ends the thread's poll early, so that new sockets and output are noticed
    // without waiting for the timeout.
    int wakeFd = -1;
    // Sends queries and answers and carries game data both ways.
    int udpFd = -1;
    uint16_t udpPort = 0;
    int listenFd = -1;
    uint16_t listenPort = 0;
    // Takes the queries of searching machines. It is bound when this machine hosts or takes over
    // as hub.
    int discoveryFd = -1;
    uint16_t discoveryPort = 0;
    std::map<uint64_t, Conn> conns;
    // Starts at 1 so that a hubConn of 0 can mean no link.
    uint64_t nextConn = 1;
    DatagramFaults faults;

    // Searching.
    std::map<std::array<uint8_t, 16>, Found> found;
    bool asyncSearch = false;
    uint32_t lastAsyncCall = 0;
    uint32_t nextQuery = 0;
    // Belongs to the last query sent; answers that carry another nonce are ignored.
    uint32_t nonce = 0;
    Guid searchApplication;
    uint64_t searchRound = 0;

    // The session.
    State state = State::kIdle;
    SessionDesc2 desc;
    uint32_t myMachine = 0;
    uint32_t hubMachine = 0;
    uint64_t hubConn = 0; // member side
    uint32_t hubIp = 0;
    Endpoint hubUdp;
    uint32_t myToken = 0; // member side: proves the datagrams between us and the hub
    HRESULT joinResult = DP_OK;
    bool joinDone = false;
    // True during a migration from the new hub's join reply to its synced frame, while snapshot
    // gathers the players that hub lists.
    bool reconciling = false;
    std::set<DPID> snapshot;
    std::vector<std::vector<uint8_t>> pending; // frames for the hub while it is being replaced
    // Because the ids grow in the order of joining, the first entry is the oldest machine, and all
    // survivors pick the same next hub without talking to each other.
    std::map<uint32_t, MachineInfo> machines;  // by machine id, which is also the order of joining
    std::map<uint32_t, Link> links;            // hub side
    std::map<DPID, PlayerInfo> players;
    // The same ids as in players, but in the order they were added here.
    std::vector<DPID> order;
    // Members keep this up to date as well, since any of them may have to hand out ids as the next
    // hub.
    DPID nextId = 2;
    uint32_t nextMachine = 2;
    // Set on a new hub while it waits for machines of the old session to reconnect.
    bool graceActive = false;
    uint32_t graceDeadline = 0;
    std::deque<Message> inbox;
    // Counts application data only, so system messages never use up the room.
    size_t inboxBytes = 0;
    std::map<uint32_t, Request> requests;
    uint32_t nextRequest = 1;

    explicit Impl(SocketSettings s) : settings(std::move(s)) { faults.Set(settings.faults); }

    // Holds mu; calls the notifications gathered meanwhile after releasing it.
    class Guard {
      public:
        explicit Guard(Impl& impl) : impl_(impl), lock_(impl.mu) {}
        ~Guard() { Release(); }
        std::unique_lock<std::mutex>& Lock() { return lock_; }
        // Calls the notifications gathered so far (mu is released around them).
        void Flush() {
            if (impl_.wake.empty()) return;
            // Taken out before unlocking, because a notification may call back into the object,
            // and other threads may add to wake meanwhile.
            std::vector<ArrivalNotify> w = std::move(impl_.wake);
            impl_.wake.clear();
            lock_.unlock();
            for (ArrivalNotify& n : w)
                n();
            // Anything read from the tables before the call may be out of date now; iterators must
            // be looked up again.
            lock_.lock();
        }

      private:
        void Release() {
            std::vector<ArrivalNotify> w = std::move(impl_.wake);
            impl_.wake.clear();
            // Unlocks before the calls and does not lock again; the destructor of lock_ then finds
            // nothing to release.
            lock_.unlock();
            for (ArrivalNotify& n : w)
                n();
        }
        Impl& impl_;
        std::unique_lock<std::mutex> lock_;
    };

    // Includes kLost, so that callers can answer DPERR_SESSIONLOST rather than DPERR_NOSESSION and
    // Receive can still hand out the last messages.
    bool SessionOpen() const { return state != State::kIdle && state != State::kJoining; }
    bool Live() const {
        return state == State::kMember || state == State::kMigrating || state == State::kHub;
    }

    // ---- Local delivery ----

    void WakeAllLocal() {
        // A system message names no receiver, so every local player with a notification is woken.
        for (auto& [id, p] : players)
            if (p.machine == myMachine && p.notify) wake.push_back(p.notify);
    }

    void PostSystem(uint32_t type, DPID id) {
        inbox.push_back({DPID_SYSMSG, 0, EncodeSystemMessage({type, DPPLAYERTYPE_PLAYER, id})});
        WakeAllLocal();
    }

    void DeliverLocal(DPID from, DPID to, std::vector<uint8_t> data) {
        auto it = players.find(to);
        // The target may have left, or belong to another machine, between sending and arrival; the
        // message is then dropped.
        if (it == players.end() || it->second.machine != myMachine) return;
        // Weighs each message by itself: with 100 bytes of room left, one of 200 bytes is dropped,
        // while a later one of 50 still gets in.
        if (inboxBytes + data.size() > kMaxInboxBytes) return;
        inboxBytes += data.size();
        inbox.push_back({from, to, std::move(data)});
        if (it->second.notify) wake.push_back(it->second.notify);
    }

    void AddPlayer(DPID id, PlayerInfo p) {
        auto it = players.find(id);
        if (it != players.end()) {
            // An update that brings no notification keeps the old one, and the player keeps its
            // place in order.
            if (!p.notify) p.notify = std::move(it->second.notify);
            it->second = std::move(p);
            return;
        }
        players[id] = std::move(p);
        order.push_back(id);
        // Keeps the counter above every id seen, so that this machine gives out no used id if it
        // becomes hub. With nextId 5, adding player 9 moves it to 10.
        if (id >= nextId && id < kMaxPlayerId) nextId = id + 1;
    }

    bool RemovePlayer(DPID id) {
        if (!players.erase(id)) return false;
        std::erase(order, id);
        // Messages waiting for this player go and their bytes are given back. System messages
        // stay, and so does what the player sent to others.
        std::erase_if(inbox, [&](const Message& m) {
            bool drop = m.to == id && m.from != DPID_SYSMSG;
            if (drop) inboxBytes -= m.data.size();
            return drop;
        });
        return true;
    }

    // Returns a copy, so that a caller can remove the players while going through the list.
    std::vector<DPID> PlayersOf(uint32_t machine) const {
        std::vector<DPID> ids;
        for (DPID id : order)
            if (players.at(id).machine == machine) ids.push_back(id);
        return ids;
    }

    // The session's own maximum counts only below the fixed limit: 4 gives 4, while 0 and 1000
    // both give 256.
    bool RoomForPlayer() const {
        return players.size() <
               (desc.maxPlayers ? std::min<size_t>(desc.maxPlayers, kMaxSessionPlayers) : kMaxSessionPlayers);
    }

    SessionDesc2 CurrentDesc() const {
        // The stored description does not follow the players, so the count is filled in whenever a
        // description goes out.
        SessionDesc2 d = desc;
        d.currentPlayers = uint32_t(players.size());
        return d;
    }

    // ---- Writing ----

    void Write(uint64_t id, const std::vector<uint8_t>& bytes) {
        // Writing to a connection that is already gone does nothing; callers need not check.
        auto it = conns.find(id);
        if (it == conns.end()) return;
        Conn& c = it->second;
        if (c.out.size() - c.outPos + bytes.size() > kMaxOutBytes) {
            // A peer that reads nothing any more is dropped rather than buffered without end.
            c.closeAfterFlush = false;
            // The entry stays until CloseDoomed, since callers further up may still hold a
            // reference to it.
            CloseSoon(id);
            return;
        }
        c.out.insert(c.out.end(), bytes.begin(), bytes.end());
        // Counts from when the frame is queued, which is enough to decide whether a ping is due.
        c.lastSend = win::GetTickCount();
        if (!c.connecting) FlushOut(c);
        // Makes the thread rebuild its poll list, so that it waits for room to write if bytes were
        // left over.
        Kick();
    }

    void FlushOut(Conn& c) {
        while (c.outPos < c.out.size()) {
            // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise
            // SIGPIPE and could end the process.
            ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
            if (n > 0) {
                c.outPos += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break; // EAGAIN: the thread writes the rest; an error shows as a hang-up there
        }
        if (c.outPos == c.out.size()) {
            c.out.clear();
            c.outPos = 0;
        } else if (c.outPos > (1u << 20)) {
            // Sent bytes are cut off only after more than 1 MiB has gathered, so that a slow peer
            // does not cause a move of the whole buffer on each partial send.
            c.out.erase(c.out.begin(), c.out.begin() + std::ptrdiff_t(c.outPos));
            c.outPos = 0;
        }
    }

    std::set<uint64_t> doomed; // connections to drop at the next turn of the thread

    // Only marks the connection. It can therefore be called while conns is being walked or a Conn
    // is in use; the thread closes it on its next turn.
    void CloseSoon(uint64_t id) {
        doomed.insert(id);
        Kick();
    }

    // Wakes the thread from poll. Several kicks before it wakes add up in the eventfd and are
    // cleared by one read.
    void Kick() {
        if (wakeFd >= 0) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
    }

    // Game data goes through the fault simulation, which may lose, double or delay it. Queries and
    // answers pass faulty as false and go straight out.
    void SendDatagram(const Endpoint& to, std::vector<uint8_t> bytes, bool faulty) {
        std::vector<OutgoingDatagram> out;
        if (faulty)
            faults.Submit(to, std::move(bytes), win::GetTickCount(), out);
        else
            out.push_back({to, std::move(bytes)});
        SendDatagrams(out);
        // Held datagrams are sent by Timers. The kick lets Run shorten its wait to the time when
        // the next one is due.
        if (faults.Held()) Kick();
    }

    void SendDatagrams(const std::vector<OutgoingDatagram>& out) {
        for (const OutgoingDatagram& d : out) {
            sockaddr_in a = SockAddr(d.to.ipv4, d.to.port);
            ::sendto(udpFd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }

    // ---- Frames towards the hub ----

    void ToHub(const wire::Frame& f) {
        // The one way for this machine's own requests, whatever its part in the session. On the
        // hub the frame is handled at once, without being encoded.
        switch (state) {
        case State::kHub:
            HubHandle(myMachine, f, false);
            break;
        case State::kMember:
            Write(hubConn, wire::EncodeFrame(f));
            break;
        case State::kMigrating:
            // Kept encoded, ready to be written after the new hub's synced frame, or decoded again
            // if this machine becomes hub itself.
            if (pending.size() < kMaxPendingFrames) pending.push_back(wire::EncodeFrame(f));
            break;
        default:
            break;
        }
    }

    // The hub's word to one machine: its own machine takes it at once.
    void ToMachine(uint32_t machine, const wire::Frame& f, bool datagram = false) {
        if (machine == myMachine) {
            // The hub has no link to itself, and its tables already hold the change.
            LocalEvent(f);
            return;
        }
        auto it = links.find(machine);
        if (it == links.end()) return; // not reconnected yet
        if (datagram) {
            SendDatagram(it->second.udp, wire::Data(it->second.token, f.from, f.to, f.data), true);
        } else {
            Write(it->second.conn, wire::EncodeFrame(f));
        }
    }

    void ToOthers(uint32_t except, const wire::Frame& f) {
        // Goes by machines and not by links, so the hub's own machine hears the news too. The
        // machine that asked is left out, as it already knows.
        std::vector<uint32_t> ids;
        for (auto& [id, m] : machines)
            if (id != except) ids.push_back(id);
        for (uint32_t id : ids)
            ToMachine(id, f);
    }

    // What the hub tells its own machine: its tables are the session's, so only the messages remain.
    void LocalEvent(const wire::Frame& f) {
        switch (f.type) {
        case wire::kPlayer:
            // Without announce the player is merely part of a snapshot, and no arrival is
            // reported.
            if (f.announce) PostSystem(DPSYS_CREATEPLAYERORGROUP, f.id);
            break;
        case wire::kDestroyPlayer:
            PostSystem(DPSYS_DESTROYPLAYERORGROUP, f.id);
            break;
        case wire::kPlayerData:
            PostSystem(DPSYS_SETPLAYERORGROUPDATA, f.id);
            break;
        case wire::kDeliver:
            DeliverLocal(f.from, f.to, f.data);
            break;
        case wire::kCreateReply:
            CompleteRequest(f);
            break;
        default:
            break;
        }
    }

    void CompleteRequest(const wire::Frame& f) {
        auto it = requests.find(f.request);
        // The call that asked may have timed out and erased its entry.
        if (it == requests.end()) return;
        Request& r = it->second;
        r.done = true;
        r.result = f.result;
        r.id = f.id;
        if (f.result == DP_OK) {
            // On the hub the player is already in the table and lacks only its notification. On a
            // member this reply is the first word of the new player, so the record is made from
            // what the call stored.
            auto p = players.find(f.id);
            if (p != players.end()) {
                p->second.notify = r.notify;
            } else {
                AddPlayer(f.id, PlayerInfo{r.name, r.data, myMachine, r.notify});
            }
        }
        cv.notify_all();
    }

    static wire::Frame Make(uint8_t type) {
        wire::Frame f;
        f.type = type;
        return f;
    }

    // announce tells whether receivers report an arrival or merely fill their tables. The id must
    // exist, as at() throws otherwise.
    wire::Frame PlayerFrame(bool announce, DPID id) const {
        const PlayerInfo& p = players.at(id);
        wire::Frame f = Make(wire::kPlayer);
        f.announce = announce;
        f.id = id;
        f.machine = p.machine;
        f.name = p.name;
        f.data = p.data;
        return f;
    }

    wire::Frame MachinesFrame() const {
        wire::Frame f = Make(wire::kMachines);
        // The hub sends 0 as its own address, and members put in the address they reached it by.
        // The secrets go along because any member may become the next hub and then has to
        // recognise the others.
        for (auto& [id, m] : machines)
            f.machines.push_back({id, id == myMachine ? 0 : m.ipv4, m.tcpPort, m.udpPort, m.secret});
        return f;
    }

    // ---- The hub ----

    // Handles what machine m asked of the hub; false when m broke the protocol.
    bool HubHandle(uint32_t m, const wire::Frame& f, bool datagram) {
        switch (f.type) {
        case wire::kCreatePlayer: {
            wire::Frame reply = Make(wire::kCreateReply);
            reply.request = f.request;
            reply.result = DP_OK;
            DPID id = 0;
            // The server player has a fixed id, so there can be one at most, and only the hub's
            // own machine may make it.
            if (f.flags & DPPLAYER_SERVERPLAYER) {
                if (m != myMachine || players.count(DPID_SERVERPLAYER))
                    reply.result = DPERR_INVALIDPARAMS;
                else
                    id = DPID_SERVERPLAYER;
            } else if (f.flags) {
                reply.result = DPERR_INVALIDPARAMS;
            }
            if (reply.result == DP_OK &&
                ((desc.flags & DPSESSION_NEWPLAYERSDISABLED) || nextId >= kMaxPlayerId || !RoomForPlayer()))
                reply.result = DPERR_NONEWPLAYERS;
            if (reply.result == DP_OK) {
                if (!id) id = nextId++;
                // Added before the reply goes out: on the hub, CompleteRequest runs inside
                // ToMachine and looks for the player in order to attach its notification.
                AddPlayer(id, PlayerInfo{f.name, f.data, m, nullptr});
                reply.id = id;
            }
            ToMachine(m, reply);
            if (reply.result == DP_OK) {
                // The others get an announcement, while the machine that asked learns of its
                // player from the reply alone.
                wire::Frame announce = PlayerFrame(true, id);
                ToOthers(m, announce);
            }
            return true;
        }
        case wire::kDestroyPlayer: {
            auto it = players.find(f.id);
            if (it == players.end()) {
                // This machine's own wish from while it was no hub: it took the player off already.
                if (m == myMachine) ToOthers(m, f);
                return true; // otherwise already gone with its machine
            }
            // Only a player's own machine may remove it. Returning false makes the caller drop the
            // connection.
            if (it->second.machine != m) return false;
            RemovePlayer(f.id);
            ToOthers(m, f);
            return true;
        }
        case wire::kPlayerData: {
            auto it = players.find(f.id);
            // The player may already be gone, which is no breach of the protocol.
            if (it == players.end()) return true;
            if (it->second.machine != m) return false;
            it->second.data = f.data;
            ToOthers(m, f);
            return true;
        }
        case wire::kPlayer: {
            // A reconnecting machine re-states its own players.
            if (f.machine != m || f.id == DPID_SERVERPLAYER || f.id >= kMaxPlayerId || m == myMachine)
                return false;
            // A player known to be this machine's is only brought up to date; the others are not
            // told of an arrival.
            auto it = players.find(f.id);
            if (it != players.end()) {
                if (it->second.machine != m) return false;
                it->second.name = f.name;
                it->second.data = f.data;
                return true;
            }
            // One it made while there was no hub; never more than the session holds.
            if (!RoomForPlayer()) return false;
            // Keeps the id the machine states, and AddPlayer moves nextId beyond it if needed.
            AddPlayer(f.id, PlayerInfo{f.name, f.data, m, nullptr});
            ToOthers(m, PlayerFrame(true, f.id));
            return true;
        }
        case wire::kSend: {
            auto sender = players.find(f.from);
            // A player id counts only when it comes from its own machine, so nobody can send in
            // another's name.
            if (sender == players.end() || sender->second.machine != m) {
                // The sender may have left a moment ago; a datagram proves nothing either way.
                return datagram || sender == players.end();
            }
            wire::Frame d = Make(wire::kDeliver);
            d.from = f.from;
            d.data = f.data;
            // What arrived as a datagram goes on as one if it fits; everything else is passed on
            // over TCP.
            bool asDatagram = datagram && f.data.size() <= wire::kMaxDatagramPayload;
            if (f.to == DPID_ALLPLAYERS) {
                // Players on the sending machine are left out, because Send has already delivered
                // to them there. A delivery frame names one receiver, so a message to all becomes
                // one frame per player.
                std::vector<DPID> targets;
                for (DPID id : order)
                    if (id != f.from && players.at(id).machine != m) targets.push_back(id);
                for (DPID id : targets) {
                    d.to = id;
                    ToMachine(players.at(id).machine, d, asDatagram && players.at(id).machine != myMachine);
                }
            } else {
                auto target = players.find(f.to);
                if (target == players.end() || target->second.machine == m) return true;
                d.to = f.to;
                ToMachine(target->second.machine, d, asDatagram && target->second.machine != myMachine);
            }
            return true;
        }
        case wire::kLeave:
            // The hub's own machine cannot leave this way; it closes the session through Shutdown.
            if (m != myMachine) DropMachine(m);
            return true;
        // Nothing to do: ReadConn has already noted that bytes came in, and that is the ping's
        // whole purpose.
        case wire::kPing:
            return true;
        default:
            return false;
        }
    }

    // Machine m is gone: its players leave the session for everybody.
    void DropMachine(uint32_t m) {
        auto link = links.find(m);
        if (link != links.end()) {
            CloseSoon(link->second.conn);
            // Removed before the others are told, so that nothing more is written to the machine
            // that left.
            links.erase(link);
        }
        // A second call for the same machine ends here, so closing its connection later does not
        // report its players twice.
        if (!machines.erase(m)) return;
        for (DPID id : PlayersOf(m)) {
            RemovePlayer(id);
            wire::Frame f = Make(wire::kDestroyPlayer);
            f.id = id;
            ToOthers(m, f);
        }
        // Members need the shorter list, or they could later pick the missing machine as the next
        // hub.
        wire::Frame list = MachinesFrame();
        for (auto& [id, l] : links)
            Write(l.conn, wire::EncodeFrame(list));
    }

    // The reply goes out first, and Run closes the connection once the output is empty, so the
    // joiner learns why it was refused.
    void RefuseJoin(uint64_t connId, HRESULT result) {
        Write(connId, wire::JoinReply(result, 0, 0, 0, CurrentDesc()));
        auto it = conns.find(connId);
        if (it != conns.end()) it->second.closeAfterFlush = true;
    }

    void HubJoin(uint64_t connId, const wire::Frame& f) {
        Conn& c = conns.at(connId);
        if (state != State::kHub) {
            // A reconnection may come before this machine has noticed that the hub is gone.
            bool mayBecomeHub = (state == State::kMember || state == State::kMigrating) && f.machine &&
                                f.guid == desc.guidInstance && machines.count(f.machine);
            if (mayBecomeHub) {
                // Kept for BecomeHub. While it is held, ParseInput stops at this connection and
                // the thread does not poll it for input, so later frames stay in order behind the
                // join.
                c.heldJoin = f;
                c.opened = win::GetTickCount();
            } else {
                RefuseJoin(connId, DPERR_NOSESSIONS);
            }
            return;
        }
        if (f.guid != desc.guidInstance) return RefuseJoin(connId, DPERR_NOSESSIONS);
        uint32_t m;
        // Machine 0 is a newcomer; another number claims a place in the session from before the
        // hub changed.
        if (f.machine == 0) {
            if (!Available(CurrentDesc())) return RefuseJoin(connId, DPERR_NONEWPLAYERS);
            if (machines.size() >= wire::kMaxMachines) return RefuseJoin(connId, DPERR_NONEWPLAYERS);
            m = nextMachine++;
            // The address is taken from the connection itself; the frame supplies only the ports.
            machines[m] = MachineInfo{c.peerIp, f.tcpPort, f.udpPort, RandomSecret()};
        } else {
            m = f.machine;
            auto known = machines.find(m);
            // The machine proves itself by the secret the old hub gave it; its address alone could
            // be anybody's on the same host or behind the same router.
            bool sameHost =
                known != machines.end() &&
                (known->second.ipv4 == c.peerIp || IsLoopback(c.peerIp) || IsLoopback(known->second.ipv4));
            bool proven = sameHost && known->second.secret != 0 && known->second.secret == f.secret;
            // Also refuses an id that is this hub's own or that is connected already, so one place
            // cannot be held by two connections.
            if (m == myMachine || links.count(m) || !proven) return RefuseJoin(connId, DPERR_NOSESSIONS);
            known->second.tcpPort = f.tcpPort;
            known->second.udpPort = f.udpPort;
            // A loopback address would mean nothing to other machines, so the address known before
            // is kept.
            if (!IsLoopback(c.peerIp)) known->second.ipv4 = c.peerIp;
        }
        // From here on HandleFrame passes this connection's frames to HubHandle instead of
        // expecting a join.
        c.role = Role::kMemberLink;
        c.machine = m;
        Link l{connId, RandomNonZero(), Endpoint{c.peerIp, f.udpPort}};
        links[m] = l;
        // The order matters: the reply tells the member its own machine id, which it needs to read
        // the machine list and the players. Synced ends the snapshot and completes the join.
        Write(connId, wire::JoinReply(DP_OK, m, l.token, nextId, CurrentDesc()));
        wire::Frame list = MachinesFrame();
        for (auto& [id, other] : links)
            Write(other.conn, wire::EncodeFrame(list));
        for (DPID id : order)
            Write(connId, wire::EncodeFrame(PlayerFrame(false, id)));
        Write(connId, wire::Synced());
        // Once the last missing machine is back, nothing is left for the deadline to drop.
        if (graceActive && AllRejoined()) graceActive = false;
    }

    // Also true when this machine is alone, so a sole survivor starts no waiting time.
    bool AllRejoined() const {
        for (auto& [id, m] : machines)
            if (id != myMachine && !links.count(id)) return false;
        return true;
    }

    // Takes the first free port of the range, so several hosts can run on one computer; searches
    // ask the whole range. If none is free discoveryFd stays -1: Open then fails, while a hub that
    // took over carries on.
    void BindDiscovery() {
        if (discoveryFd >= 0) return;
        for (uint32_t i = 0; i < settings.discoveryPorts; ++i) {
            uint32_t port = uint32_t(settings.discoveryPort) + i;
            if (port > 65535) break;
            int fd = UdpSocket(uint16_t(port), false);
            if (fd >= 0) {
                discoveryFd = fd;
                discoveryPort = uint16_t(port);
                return;
            }
        }
    }

    void BecomeHub() {
        // Set first, because HubHandle and HubJoin below act by the state.
        state = State::kHub;
        hubMachine = myMachine;
        hubConn = 0;
        BindDiscovery();
        DPID maxId = 1;
        for (auto& [id, p] : players)
            maxId = std::max(maxId, id);
        // Goes beyond every known player and never back. With nextId 5 and highest player 8, the
        // next id is 9.
        nextId = std::max(nextId, maxId + 1);
        nextMachine = std::max(nextMachine, machines.empty() ? 2 : machines.rbegin()->first + 1);
        links.clear();
        // The links were just cleared, so this is false only if no other machine is left in the
        // list.
        graceActive = !AllRejoined();
        graceDeadline = win::GetTickCount() + settings.rejoinGraceMs;
        PostSystem(DPSYS_HOST, 0);
        // What this machine meant for the hub while there was none.
        std::vector<std::vector<uint8_t>> mine = std::move(pending);
        pending.clear();
        for (const std::vector<uint8_t>& bytes : mine)
            if (std::optional<wire::Frame> f = wire::DecodeFrame({bytes.data() + 4, bytes.size() - 4}))
                HubHandle(myMachine, *f, false);
        std::vector<uint64_t> held;
        for (auto& [id, c] : conns)
            if (c.heldJoin) held.push_back(id);
        for (uint64_t id : held) {
            // Copied before the reset, since HubJoin reads the frame through a reference. The
            // reset must come before ParseInput, which stops at a held join.
            wire::Frame f = *conns.at(id).heldJoin;
            conns.at(id).heldJoin.reset();
            HubJoin(id, f);
            ParseInput(id); // frames that waited behind the join
        }
        cv.notify_all();
    }

    // ---- Members ----

    void LoseSession() {
        // The players and the inbox stay, so that the application can still read the final
        // messages. Calls waiting for a new player are released with the same error.
        state = State::kLost;
        PostSystem(DPSYS_SESSIONLOST, 0);
        for (auto& [id, r] : requests)
            if (!r.done) {
                r.done = true;
                r.result = DPERR_SESSIONLOST;
            }
        cv.notify_all();
    }

    // The link to the hub is gone (or the hub broke the protocol).
    void HubLost() {
        if (hubConn) CloseSoon(hubConn);
        // Cleared before anything else, so that CloseDoomed does not take the closing of this link
        // for a second loss.
        hubConn = 0;
        switch (state) {
        case State::kJoining:
            if (!joinDone) joinResult = DPERR_NOSESSIONS; // a refusal said why before hanging up
            joinDone = true;
            cv.notify_all();
            break;
        case State::kMember:
            if (desc.flags & DPSESSION_MIGRATEHOST)
                StartMigration();
            else
                LoseSession();
            break;
        case State::kMigrating:
            // The machine chosen as hub has failed as well, so the next oldest is tried.
            DropCandidate();
            break;
        default:
            break;
        }
    }

    void DropMachineLocally(uint32_t m) {
        // The member's counterpart of DropMachine: it changes the local tables and tells the local
        // players, but sends nothing.
        machines.erase(m);
        for (DPID id : PlayersOf(m)) {
            RemovePlayer(id);
            PostSystem(DPSYS_DESTROYPLAYERORGROUP, id);
        }
    }

    void StartMigration() {
        state = State::kMigrating;
        reconciling = false;
        // With machines 1, 2 and 3 and hub 1 gone, machine 2 finds itself first and becomes hub,
        // while machine 3 connects to machine 2.
        DropMachineLocally(hubMachine);
        TryNextCandidate();
    }

    void DropCandidate() {
        // Each turn removes one machine other than this one, so the search ends at the latest when
        // this machine is first and becomes hub.
        DropMachineLocally(hubMachine);
        TryNextCandidate();
    }

    void TryNextCandidate() {
        if (machines.empty() || !machines.count(myMachine)) {
            // This machine has to be in the list; otherwise it could never become first.
            machines[myMachine] = MachineInfo{0, listenPort, udpPort};
        }
        uint32_t first = machines.begin()->first;
        if (first == myMachine) {
            BecomeHub();
            return;
        }
        hubMachine = first;
        const MachineInfo& mi = machines.at(first);
        hubIp = mi.ipv4;
        hubUdp = Endpoint{mi.ipv4, mi.udpPort};
        int fd = StartConnect(mi.ipv4, mi.tcpPort);
        if (fd < 0) {
            DropCandidate();
            return;
        }
        uint64_t id = nextConn++;
        Conn c;
        c.fd = fd;
        c.role = Role::kHubLink;
        c.peerIp = mi.ipv4;
        // The frames written below stay in the buffer until the connection stands.
        c.connecting = true;
        c.opened = c.lastRecv = c.lastSend = win::GetTickCount();
        conns[id] = std::move(c);
        hubConn = id;
        // Gives the old machine id and the secret, by which the new hub recognises this machine as
        // part of the session.
        Write(id,
              wire::Join(desc.guidInstance, myMachine, listenPort, udpPort, machines.at(myMachine).secret));
        // Sent behind the join, so that the new hub also learns of players it may not have heard
        // of.
        for (DPID pid : PlayersOf(myMachine))
            Write(id, wire::EncodeFrame(PlayerFrame(false, pid)));
        Kick();
    }

    // Frames from the hub; false when the hub broke the protocol.
    bool MemberHandle(const wire::Frame& f) {
        switch (f.type) {
        case wire::kJoinReply:
            if (state == State::kJoining) {
                joinResult = f.result;
                if (f.result != DP_OK) {
                    // The refusal is kept for Open. Returning true avoids treating it as a breach;
                    // the hang-up that follows changes nothing, since joinDone is set.
                    joinDone = true;
                    cv.notify_all();
                    return true;
                }
            } else if (state != State::kMigrating || f.result != DP_OK) {
                return false;
            }
            myMachine = f.machine;
            myToken = f.token;
            // The hub's counter can only raise ours, and the upper limit holds whatever the hub
            // sends.
            nextId = std::max(nextId, std::min(f.nextId, kMaxPlayerId));
            desc = f.desc;
            reconciling = state == State::kMigrating;
            snapshot.clear();
            // 0 means no machine, so a reply that gives it breaks the protocol.
            return f.machine != 0;
        case wire::kMachines:
            machines.clear();
            for (const wire::MachineEntry& e : f.machines) {
                // The hub sends 0 for itself, and a loopback address holds only on the hub's
                // computer. In both cases the address by which this machine reached the hub is the
                // right one.
                uint32_t ip = (e.ipv4 == 0 || IsLoopback(e.ipv4)) ? hubIp : e.ipv4;
                machines[e.id] = MachineInfo{ip, e.tcpPort, e.udpPort, e.secret};
            }
            if (!machines.count(myMachine)) machines[myMachine] = MachineInfo{0, listenPort, udpPort};
            return true;
        case wire::kPlayer: {
            bool existed = players.count(f.id) > 0;
            if (existed && players.at(f.id).machine == myMachine) return true; // ours, we know best
            // The hub still lists a player of ours that is not in the table; it must not come back
            // through the hub's list.
            if (f.machine == myMachine) return true;
            AddPlayer(f.id, PlayerInfo{f.name, f.data, f.machine, nullptr});
            if (reconciling) snapshot.insert(f.id);
            bool joined = state == State::kMember || state == State::kMigrating;
            // During the first join the players just fill the table. After a migration, those not
            // known before are reported as arrivals.
            if (joined && (f.announce || (reconciling && !existed)))
                PostSystem(DPSYS_CREATEPLAYERORGROUP, f.id);
            return true;
        }
        case wire::kSynced:
            if (state == State::kJoining) {
                state = State::kMember;
                joinDone = true;
                joinResult = DP_OK;
                cv.notify_all();
            } else if (state == State::kMigrating && reconciling) {
                std::vector<DPID> gone;
                // Players of other machines that the new hub did not list left during the change
                // and are reported as gone.
                for (DPID id : order)
                    if (players.at(id).machine != myMachine && !snapshot.count(id)) gone.push_back(id);
                for (DPID id : gone) {
                    RemovePlayer(id);
                    PostSystem(DPSYS_DESTROYPLAYERORGROUP, id);
                }
                reconciling = false;
                state = State::kMember;
                // Sent only now, when the hub has taken in this machine and its players; the
                // frames are already encoded.
                for (const std::vector<uint8_t>& bytes : pending)
                    Write(hubConn, bytes);
                pending.clear();
                cv.notify_all();
            } else {
                return false;
            }
            return true;
        case wire::kCreateReply:
            CompleteRequest(f);
            return true;
        case wire::kDestroyPlayer: {
            auto it = players.find(f.id);
            if (it == players.end()) return true;
            if (it->second.machine == myMachine) return false; // only we destroy ours
            RemovePlayer(f.id);
            PostSystem(DPSYS_DESTROYPLAYERORGROUP, f.id);
            return true;
        }
        case wire::kPlayerData: {
            auto it = players.find(f.id);
            if (it == players.end() || it->second.machine == myMachine) return true;
            it->second.data = f.data;
            PostSystem(DPSYS_SETPLAYERORGROUPDATA, f.id);
            return true;
        }
        case wire::kSessionDesc:
            // A description may change, but the session may not turn into another one.
            if (f.desc.guidInstance != desc.guidInstance) return false;
            desc = f.desc;
            return true;
        case wire::kDeliver:
            DeliverLocal(f.from, f.to, f.data);
            return true;
        case wire::kPing:
            return true;
        default:
            return false;
        }
    }

    // ---- The network thread ----

    void HandleFrame(uint64_t connId, const wire::Frame& f) {
        Conn& c = conns.at(connId);
        switch (c.role) {
        case Role::kPendingJoin:
            // Nothing but a join is accepted from a connection that has not been admitted.
            if (f.type != wire::kJoin) {
                CloseSoon(connId);
                return;
            }
            HubJoin(connId, f);
            return;
        case Role::kMemberLink:
            // A false from HubHandle means a breach of the protocol, and the member is dropped
            // with its players.
            if (state != State::kHub || !HubHandle(c.machine, f, false)) DisconnectMember(connId);
            return;
        case Role::kHubLink:
            // Frames of a hub link that has been replaced are ignored.
            if (connId != hubConn) return;
            if (!MemberHandle(f)) HubLost();
            return;
        }
    }

    void DisconnectMember(uint64_t connId) {
        auto it = conns.find(connId);
        if (it == conns.end()) return;
        uint32_t m = it->second.machine;
        CloseSoon(connId);
        auto link = links.find(m);
        // The machine is dropped only if its link still belongs to this connection.
        if (link != links.end() && link->second.conn == connId) DropMachine(m);
    }

    // Takes the whole frames out of a connection's input.
    void ParseInput(uint64_t connId) {
        // Frames are a 4-byte little-endian length and a body. With 20 bytes waiting and a first
        // length of 12, one frame is taken and pos becomes 16. If the next length is 9, its body
        // is not there yet, so those 4 bytes stay in the buffer.
        size_t pos = 0;
        for (;;) {
            // Looked up again for each frame, because handling the last one may have marked this
            // connection for closing.
            auto it = conns.find(connId);
            if (it == conns.end() || doomed.count(connId)) return;
            Conn& c = it->second;
            if (c.heldJoin) break;
            if (c.in.size() - pos < 4) break;
            uint32_t len = le::Get32(c.in.data() + pos);
            // Checked before waiting for the body, so a wrong length cannot make the buffer grow
            // towards it.
            if (len == 0 || len > wire::kMaxFrameBody) {
                HungUp(connId);
                return;
            }
            if (c.in.size() - pos - 4 < len) break;
            std::optional<wire::Frame> f = wire::DecodeFrame({c.in.data() + pos + 4, len});
            pos += 4 + len;
            if (!f) {
                HungUp(connId);
                return;
            }
            HandleFrame(connId, *f);
        }
        auto it = conns.find(connId);
        if (it != conns.end())
            it->second.in.erase(it->second.in.begin(), it->second.in.begin() + std::ptrdiff_t(pos));
    }

    // The peer hung up, fell silent or broke the protocol: the link goes with what it carried.
    void HungUp(uint64_t connId) {
        // What is lost depends on the role: nothing for a pending join, a machine with its players
        // for a member, and the session's hub for the hub link.
        auto it = conns.find(connId);
        if (it == conns.end()) return;
        switch (it->second.role) {
        case Role::kPendingJoin:
            CloseSoon(connId);
            break;
        case Role::kMemberLink:
            DisconnectMember(connId);
            break;
        case Role::kHubLink:
            if (connId == hubConn)
                HubLost();
            else
                CloseSoon(connId);
            break;
        }
    }

    void ReadConn(uint64_t connId) {
        uint8_t buf[65536];
        for (;;) {
            auto it = conns.find(connId);
            if (it == conns.end() || doomed.count(connId)) return;
            Conn& c = it->second;
            ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                // Any bytes count as a sign of life, not just pings.
                c.lastRecv = win::GetTickCount();
                c.in.insert(c.in.end(), buf, buf + n);
                ParseInput(connId);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // Reached when the peer closed the connection, where recv gives 0, and on any other
            // error.
            HungUp(connId);
            return;
        }
    }

    void Accept() {
        for (;;) {
            sockaddr_in a{};
            socklen_t len = sizeof a;
            int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            // Allows more connections than machines, for joins still pending and links about to
            // close. Beyond that, a new one is closed without an answer.
            if (conns.size() > 4 * wire::kMaxMachines) {
                close(fd);
                continue;
            }
            TuneStream(fd);
            Conn c;
            c.fd = fd;
            c.role = Role::kPendingJoin;
            c.peerIp = ntohl(a.sin_addr.s_addr);
            c.opened = c.lastRecv = c.lastSend = win::GetTickCount();
            conns[nextConn++] = std::move(c);
        }
    }

    void ReadDatagrams(int fd, bool discovery) {
        static thread_local std::vector<uint8_t> buf(65536);
        for (;;) {
            sockaddr_in a{};
            socklen_t len = sizeof a;
            ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&a), &len);
            // Also the normal end, once the non-blocking socket is empty.
            if (n < 0) return;
            Endpoint from{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
            std::optional<wire::Frame> f = wire::DecodeDatagram({buf.data(), size_t(n)});
            if (!f) continue;
            if (discovery) {
                // Only a hub answers searches; in other states the queries are read and thrown
                // away.
                if (f->type != wire::kQuery || state != State::kHub) continue;
                if (!f->guid.IsNull() && f->guid != desc.guidApplication) continue;
                // Sent from udpFd rather than from the socket the query came in on, with the ports
                // the joiner needs in the message itself.
                SendDatagram(from, wire::Answer(f->nonce, listenPort, udpPort, CurrentDesc()), false);
                continue;
            }
            if (f->type == wire::kAnswer) {
                if (f->nonce != nonce) continue;
                // A session already in the list is brought up to date even when the list is full.
                if (found.size() >= kMaxFoundSessions && !found.count(f->desc.guidInstance.bytes)) {
                    // Full: the session heard from longest ago makes room.
                    auto oldest =
                        std::min_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
                            // The signed difference keeps the order right when the tick count
                            // wraps: 0xFFFFFFF0 against 0x10 gives -32 and so counts as older.
                            return int32_t(a.second.seen - b.second.seen) < 0;
                        });
                    found.erase(oldest);
                }
                Found& e = found[f->desc.guidInstance.bytes];
                e.desc = f->desc;
                e.ipv4 = from.ipv4;
                e.tcpPort = f->tcpPort;
                e.udpPort = f->udpPort;
                e.seen = win::GetTickCount();
                e.round = searchRound;
                cv.notify_all();
            } else if (f->type == wire::kData) {
                OnData(from, *f);
            }
        }
    }

    void OnData(const Endpoint& from, const wire::Frame& f) {
        if (state == State::kHub) {
            // Token and sender must both match. The data then takes the same way as a send over
            // TCP, so HubHandle checks here too that the player belongs to the machine.
            for (auto& [m, l] : links)
                if (l.token == f.token && l.udp == from) {
                    wire::Frame s = Make(wire::kSend);
                    s.from = f.from;
                    s.to = f.to;
                    s.data = f.data;
                    HubHandle(m, s, true);
                    return;
                }
        } else if (state == State::kMember && f.token == myToken && from == hubUdp) {
            DeliverLocal(f.from, f.to, f.data);
        }
    }

    void SendQueries() {
        // A new nonce for each round, so late answers to an earlier query are no longer taken.
        nonce = RandomNonZero();
        std::vector<uint8_t> q = wire::Query(nonce, searchApplication);
        auto range = [&](uint32_t ip) {
            if (searchPort) {
                SendDatagram({ip, searchPort}, q, false);
                return;
            }
            for (uint32_t i = 0; i < settings.discoveryPorts; ++i)
                if (settings.discoveryPort + i <= 65535)
                    SendDatagram({ip, uint16_t(settings.discoveryPort + i)}, q, false);
        };
        if (searchIp) {
            range(searchIp);
        } else {
            // Asking this computer directly finds local sessions even when broadcasting is turned
            // off.
            range(kLoopbackIp);
            if (settings.broadcast) range(INADDR_BROADCAST);
        }
    }

    // Called at each turn of the thread with mu held, so at least about every 100 ms.
    void Timers() {
        uint32_t now = win::GetTickCount();
        std::vector<OutgoingDatagram> due;
        faults.Due(now, due);
        SendDatagrams(due);
        if (asyncSearch && win::TicksBetween(lastAsyncCall, now) > kAsyncIdleMs) asyncSearch = false;
        if (asyncSearch && win::TickReached(now, nextQuery)) {
            SendQueries();
            nextQuery = now + kQueryIntervalMs;
        }
        if (graceActive && state == State::kHub && win::TickReached(now, graceDeadline)) {
            graceActive = false;
            // Gathered first, because DropMachine erases from the map being walked.
            std::vector<uint32_t> missing;
            for (auto& [id, m] : machines)
                if (id != myMachine && !links.count(id)) missing.push_back(id);
            for (uint32_t id : missing)
                DropMachine(id);
        }
        // Works on a copy of the ids: losing the hub in this loop can add a new connection to
        // conns.
        std::vector<uint64_t> ids;
        for (auto& [id, c] : conns)
            ids.push_back(id);
        for (uint64_t id : ids) {
            auto it = conns.find(id);
            if (it == conns.end() || doomed.count(id)) continue;
            Conn& c = it->second;
            // Measured from opened, so traffic does not extend the limits on connecting and
            // joining.
            uint32_t age = win::TicksBetween(c.opened, now);
            if (c.connecting) {
                if (age > kConnectTimeoutMs) HungUp(id);
                continue;
            }
            if (c.role == Role::kPendingJoin && age > (c.heldJoin ? kRejoinTimeoutMs : kJoinTimeoutMs)) {
                CloseSoon(id);
                continue;
            }
            // The chosen machine accepted the connection but has not completed the rejoin, perhaps
            // because it does not act as hub; the next one is tried.
            if (c.role == Role::kHubLink && state == State::kMigrating && id == hubConn &&
                age > kRejoinTimeoutMs) {
                HubLost();
                continue;
            }
            if (win::TicksBetween(c.lastRecv, now) > settings.deadLinkMs) {
                HungUp(id);
                continue;
            }
            // Connections that have not joined are not pinged; they have to speak first.
            if (win::TicksBetween(c.lastSend, now) >= kPingAfterMs && c.role != Role::kPendingJoin)
                Write(id, wire::Ping());
        }
    }

    // Closes the finished connections. One that still carried a member or the link to the hub
    // (dropped for filling its buffer, say) is lost like one that hung up.
    void CloseDoomed() {
        // Runs until the set is empty, since losing a member or the hub below may mark further
        // connections.
        while (!doomed.empty()) {
            uint64_t id = *doomed.begin();
            doomed.erase(doomed.begin());
            auto it = conns.find(id);
            if (it == conns.end()) continue;
            // Copied out, because the entry is erased before its loss is handled.
            Role role = it->second.role;
            uint32_t machine = it->second.machine;
            close(it->second.fd);
            conns.erase(it);
            if (role == Role::kMemberLink) {
                auto link = links.find(machine);
                if (link != links.end() && link->second.conn == id) DropMachine(machine);
            } else if (role == Role::kHubLink && id == hubConn) {
                HubLost();
            }
        }
    }

    // Each turn has a part under mu that runs the timers and builds the poll list, a wait without
    // the lock, and a second part under mu that handles what came in. Notifications are called at
    // the end of each locked part.
    void Run(uint64_t gen) {
        std::vector<pollfd> fds;
        std::vector<uint64_t> ids; // conn ids of fds[4..]
        for (;;) {
            // The upper limit of the wait, so that the timers run even when nothing arrives.
            int timeout = 100;
            {
                Guard g(*this);
                // The generation matters when Close was called from a notification: the old thread
                // may still be finishing while a new one has set running again.
                if (!running || generation != gen) return;
                Timers();
                // Connections that said their last word go once it is written.
                for (auto& [id, c] : conns)
                    if (c.closeAfterFlush && c.out.empty()) doomed.insert(id);
                CloseDoomed();
                fds.clear();
                ids.clear();
                // The first four places are fixed, and the connections follow from index 4. poll
                // skips entries with a negative descriptor.
                fds.push_back({wakeFd, POLLIN, 0});
                fds.push_back({udpFd, POLLIN, 0});
                fds.push_back({listenFd, short(listenFd >= 0 ? POLLIN : 0), 0});
                fds.push_back({discoveryFd, short(discoveryFd >= 0 ? POLLIN : 0), 0});
                for (auto& [id, c] : conns) {
                    short ev = POLLIN;
                    // Asked for only when there is something to write or a connection to finish;
                    // an idle socket is nearly always writable, and poll would then never wait.
                    if (c.connecting || !c.out.empty()) ev |= POLLOUT;
                    // No reading while a join is held back; poll still reports a hang-up.
                    if (c.heldJoin) ev = 0;
                    fds.push_back({c.fd, ev, 0});
                    ids.push_back(id);
                }
                if (std::optional<uint32_t> next = faults.NextDue()) {
                    // A datagram already due gives a negative wait, which the clamp turns into 0.
                    int32_t wait = int32_t(*next - win::GetTickCount());
                    timeout = std::clamp<int>(wait, 0, timeout);
                }
            }
            ::poll(fds.data(), fds.size(), timeout);
            Guard g(*this);
            if (!running || generation != gen) return;
            if (fds[0].revents & POLLIN) {
                uint64_t v;
                [[maybe_unused]] ssize_t n = ::read(wakeFd, &v, sizeof v);
            }
            if (fds[1].revents & POLLIN) ReadDatagrams(udpFd, false);
            // The socket may have been opened while poll was waiting; the comparison makes sure
            // that the result belongs to the present one.
            if (listenFd >= 0 && fds[2].fd == listenFd && (fds[2].revents & POLLIN)) Accept();
            if (discoveryFd >= 0 && fds[3].fd == discoveryFd && (fds[3].revents & POLLIN))
                ReadDatagrams(discoveryFd, true);
            for (size_t i = 0; i < ids.size(); ++i) {
                short re = fds[4 + i].revents;
                if (!re) continue;
                auto it = conns.find(ids[i]);
                // An earlier event of this turn may have closed the connection or marked it for
                // closing.
                if (it == conns.end() || it->second.fd != fds[4 + i].fd || doomed.count(ids[i])) continue;
                Conn& c = it->second;
                if (c.connecting) {
                    if (!(re & (POLLOUT | POLLERR | POLLHUP))) continue;
                    int err = 0;
                    socklen_t len = sizeof err;
                    // A finished attempt shows as writable whether it worked or not; SO_ERROR
                    // tells which.
                    getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
                    if (err) {
                        HungUp(ids[i]);
                        continue;
                    }
                    c.connecting = false;
                    // The silence limit starts now and not when the attempt began.
                    c.lastRecv = win::GetTickCount();
                }
                if (re & POLLOUT) FlushOut(c);
                // Hang-ups and errors are read as well, so data that came before them is still
                // handled and recv reports the end.
                if (re & (POLLIN | POLLHUP | POLLERR)) ReadConn(ids[i]);
            }
        }
    }

    // Call with mu held. The new thread waits for mu first, so it does not run before the caller
    // has finished its own changes.
    bool EnsureStarted() {
        if (running) return true;
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        udpFd = UdpSocket(0, true);
        if (wakeFd < 0 || udpFd < 0) {
            CloseSockets();
            return false;
        }
        udpPort = BoundPort(udpFd);
        faults.Clear();
        running = true;
        uint64_t gen = ++generation;
        // The thread holds a share of Impl, so the data outlives the object if that is destroyed
        // from inside a notification.
        thread = std::thread([self = shared_from_this(), gen] { self->Run(gen); });
        threadId = thread.get_id();
        return true;
    }

    void CloseSockets() {
        for (auto& [id, c] : conns)
            close(c.fd);
        conns.clear();
        doomed.clear();
        for (int* fd : {&wakeFd, &udpFd, &listenFd, &discoveryFd}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
        udpPort = listenPort = discoveryPort = 0;
    }

    void ResetSession() {
        // Goes back to where an initialised object without a session stands. The connection, the
        // search target and the sessions found stay, and so do the sockets, which CloseSockets
        // handles.
        state = State::kIdle;
        desc = {};
        myMachine = hubMachine = 0;
        hubConn = 0;
        hubIp = 0;
        hubUdp = {};
        myToken = 0;
        reconciling = false;
        snapshot.clear();
        pending.clear();
        machines.clear();
        links.clear();
        players.clear();
        order.clear();
        nextId = 2;
        nextMachine = 2;
        graceActive = false;
        inbox.clear();
        inboxBytes = 0;
        // Calls still waiting are released with an error but not erased here, since each of them
        // removes its own entry.
        for (auto& [id, r] : requests) {
            r.done = true;
            r.result = DPERR_NOSESSION;
        }
        asyncSearch = false;
        if (!joinDone) {
            joinDone = true;
            joinResult = DPERR_NOSESSION;
        }
        cv.notify_all();
    }

    // Stops the thread and closes everything; a member's last word goes out first when it can.
    void Shutdown(bool sayGoodbye) {
        std::thread t;
        {
            std::lock_guard lock(mu);
            if (sayGoodbye && hubConn && state == State::kMember) Write(hubConn, wire::Leave());
            running = false;
            Kick();
            // Taken out so that the join below happens without mu, which the thread needs in order
            // to see that it has to stop.
            t = std::move(thread);
        }
        if (t.joinable()) {
            // A thread that joins itself would wait for ever.
            if (t.get_id() == std::this_thread::get_id())
                t.detach(); // closed from a notification
            else
                t.join();
        }
        std::lock_guard lock(mu);
        // Notifications not yet called are dropped, as the session they speak of is closing.
        wake.clear();
        if (sayGoodbye && hubConn) {
            auto it = conns.find(hubConn);
            if (it != conns.end() && !it->second.out.empty()) {
                // Brief blocking write of what is left, so that the hub hears the goodbye.
                Conn& c = it->second;
                // Back to blocking, with a send timeout of 200 ms per call, so a hub that no
                // longer reads holds up Close only briefly.
                int fl = fcntl(c.fd, F_GETFL, 0);
                fcntl(c.fd, F_SETFL, fl & ~O_NONBLOCK);
                timeval tv{0, 200000};
                setsockopt(c.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                FlushOut(c);
            }
        }
        CloseSockets();
        ResetSession();
    }

    // Asks the installed prompt, once, which computer to search, when the connection left that open.
    // The prompt runs a modal dialog that pumps messages, so mu is not held meanwhile; a search that
    // comes in while it is open (re-entered from the dialog's loop or from another thread) is busy.
    // DP_OK: the search may go on. A cancel settles on this computer and the local network (the
    // error is this search's only); a text that does not parse or resolve is asked again next time.
    HRESULT AskWhereToSearch() {
        std::string text;
        {
            std::lock_guard lock(mu);
            if (!askWhere) return DP_OK;
            if (asking) return DPERR_BUSY;
            asking = true;
            text = typedText;
        }
        // A prompt removed since the initialisation leaves the local search.
        AddressPrompt prompt = CurrentAddressPrompt();
        bool answered = true;
        if (prompt)
            answered = prompt(text);
        else
            text.clear();
        std::optional<SearchTarget> target;
        if (answered && !text.empty()) target = ParseSearchTarget(text);
        // A cancel, an empty text or a computer that was found settles the question. A name that
        // does not resolve leaves askWhere set, and the next search asks again with the same text
        // shown.
        const bool settled = !answered || text.empty() || target;
        std::lock_guard lock(mu);
        asking = false;
        if (answered) typedText = text;
        if (!settled) return DPERR_INVALIDPARAMS;
        askWhere = false;
        if (target) {
            searchIp = target->ip;
            // A typed port replaces the one from the connection address; without one that stays.
            if (target->port) searchPort = target->port;
        }
        return answered ? DP_OK : DPERR_GENERIC;
    }

    HRESULT WaitRequest(Guard& g, uint32_t request) {
        // Fixed once, so being woken for other events does not lengthen the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
        for (;;) {
            auto it = requests.find(request);
            if (it == requests.end()) return DPERR_GENERIC;
            if (it->second.done) return it->second.result;
            // Notifications would otherwise stay in wake until this call returns.
            g.Flush();
            // The lock was released during Flush, so the answer may have come then; waiting now
            // would miss its wake-up.
            if (requests.at(request).done) continue;
            if (cv.wait_until(g.Lock(), deadline) == std::cv_status::timeout) {
                it = requests.find(request);
                if (it != requests.end() && it->second.done) return it->second.result;
                return DPERR_CONNECTIONLOST;
            }
        }
    }
};

// ---- The object ----

SocketDirectPlay::SocketDirectPlay(SocketSettings settings)
    : impl_(std::make_shared<Impl>(std::move(settings))) {}

SocketDirectPlay::~SocketDirectPlay() {
    // The network thread keeps its own share of Impl, so it would run on if it were not stopped
    // here.
    Close();
}

// The list is fixed and needs neither a connection nor the lock. A lister that returns false ends
// it early, which is still DP_OK.
HRESULT SocketDirectPlay::EnumConnections(const Guid* application, const ConnectionLister& lister,
                                          uint32_t flags) {
    if (!lister) return DPERR_INVALIDPARAMS;
    for (const Connection& c : {SocketTcpConnection(), SocketUdpConnection()})
        if (!lister(c)) break;
    return DP_OK;
}

HRESULT SocketDirectPlay::InitializeConnection(const std::vector<uint8_t>& address, uint32_t flags) {
    {
        std::lock_guard lock(impl_->mu);
        // An early answer only. The lock is given up while the address is resolved, so the same
        // check follows before anything is stored.
        if (impl_->kind != Kind::kNone) return DPERR_ALREADYINITIALIZED;
    }
    std::optional<std::vector<AddressElement>> elements = DecodeAddress(address.data(), address.size());
    if (!elements) return DPERR_INVALIDPARAMS;
    Kind kind = Kind::kNone;
    std::optional<std::string> host;
    uint16_t port = 0;
    // Elements of other kinds are passed over; without a known provider the address is refused.
    for (const AddressElement& e : *elements) {
        if (e.id == DPAID_ServiceProvider && e.data.size() == 16) {
            Guid g;
            std::copy(e.data.begin(), e.data.end(), g.bytes.begin());
            if (g == DPSPGUID_TCPIP)
                kind = Kind::kTcp;
            else if (g == DPSPGUID_UDP)
                kind = Kind::kUdp;
            else
                return DPERR_INVALIDPARAMS;
        } else if (e.id == DPAID_INet) {
            // NUL-terminated text; nothing after the terminator, nothing unprintable before it.
            if (e.data.empty() || e.data.back() != 0 || e.data.size() > 256) return DPERR_INVALIDPARAMS;
            host = std::string(e.data.begin(), e.data.end() - 1);
            if (host->find('\0') != std::string::npos) return DPERR_INVALIDPARAMS;
        } else if (e.id == DPAID_INetPort) {
            if (e.data.size() != 2) return DPERR_INVALIDPARAMS;
            port = le::Get16(e.data.data());
        }
    }
    if (kind == Kind::kNone) return DPERR_INVALIDPARAMS;
    // Without a host the computer to search is asked at the first search, not here: the
    // connection is made before hosting too, and a host has nothing to look for. Whether to ask
    // is settled now, by the prompt installed at this moment.
    const bool askWhere = !host && CurrentAddressPrompt();
    // Stays 0 when the host is missing or empty; an empty one means this computer and the local
    // network, without a question.
    uint32_t ip = 0;
    if (host && !host->empty()) {
        std::optional<SearchTarget> target = ParseSearchTarget(*host);
        if (!target) return DPERR_INVALIDPARAMS;
        ip = target->ip;
        // A port written in the host text wins over the separate port element: a text ending in
        // ":3000" beats an element with 2300.
        if (target->port) port = target->port;
    }
    std::lock_guard lock(impl_->mu);
    if (impl_->kind != Kind::kNone) return DPERR_ALREADYINITIALIZED;
    impl_->kind = kind;
    impl_->searchIp = ip;
    impl_->searchPort = port;
    impl_->askWhere = askWhere;
    impl_->typedText.clear();
    return DP_OK;
}

HRESULT SocketDirectPlay::EnumSessions(const SessionDesc2& filter, uint32_t timeoutMs,
                                       const SessionLister& lister, uint32_t flags) {
    Impl& i = *impl_;
    std::vector<SessionDesc2> list;
    {
        Impl::Guard g(i);
        if (i.kind == Kind::kNone) return DPERR_UNINITIALIZED;
        // Comes before the lister check, since stopping needs no lister.
        if (flags & DPENUMSESSIONS_STOPASYNC) {
            i.asyncSearch = false;
            return DP_OK;
        }
        if (!lister) return DPERR_INVALIDPARAMS;
    }
    // Called without mu, as the prompt and the name lookup may take long.
    if (HRESULT asked = i.AskWhereToSearch(); asked != DP_OK) return asked;
    {
        Impl::Guard g(i);
        if (!i.EnsureStarted()) return DPERR_GENERIC;
    }
    // Asking for all sessions overrides asking for those with room.
    bool available = (flags & DPENUMSESSIONS_AVAILABLE) && !(flags & DPENUMSESSIONS_ALL);
    auto matches = [&](const SessionDesc2& d) {
        if (!filter.guidApplication.IsNull() && d.guidApplication != filter.guidApplication) return false;
        return !available || Available(d);
    };
    uint32_t timeout = timeoutMs ? timeoutMs : i.settings.searchTimeoutMs;
    for (;;) {
        list.clear();
        {
            Impl::Guard g(i);
            if (flags & DPENUMSESSIONS_ASYNC) {
                i.lastAsyncCall = win::GetTickCount();
                // Queries go out at once on the first call or when the application changes; after
                // that Timers repeats them.
                if (!i.asyncSearch || i.searchApplication != filter.guidApplication) {
                    i.asyncSearch = true;
                    i.searchApplication = filter.guidApplication;
                    ++i.searchRound;
                    i.SendQueries();
                    i.nextQuery = win::GetTickCount() + kQueryIntervalMs;
                }
                uint32_t now = win::GetTickCount();
                // Gives what is known at this moment without waiting, so the first call may well
                // list nothing. Calling again also keeps the background search alive.
                for (auto& [key, e] : i.found)
                    if (win::TicksBetween(e.seen, now) <= kFoundStaleMs && matches(e.desc))
                        list.push_back(e.desc);
            } else {
                i.searchApplication = filter.guidApplication;
                uint64_t round = ++i.searchRound;
                i.SendQueries();
                auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
                // Waits the full time even though answers wake it, because further sessions may
                // still reply.
                while (i.cv.wait_until(g.Lock(), deadline) != std::cv_status::timeout) {
                }
                for (auto& [key, e] : i.found)
                    if (e.round == round && matches(e.desc)) list.push_back(e.desc);
            }
        }
        // The listers run without the lock: a joiner opens the session from inside its lister.
        for (const SessionDesc2& d : list) {
            // A fresh copy for each session, so a change the lister makes to it has no effect
            // here.
            uint32_t t = timeout;
            if (!lister(&d, t, 0)) return DP_OK;
        }
        uint32_t t = timeout;
        // The call without a session marks the end of a round. If the lister returns true, a
        // waiting search starts another round with the timeout it left, or the default if that is
        // 0; a background search ends here in any case.
        if (!lister(nullptr, t, DPESC_TIMEDOUT) || (flags & DPENUMSESSIONS_ASYNC)) return DP_OK;
        timeout = t ? t : i.settings.searchTimeoutMs;
    }
}

HRESULT SocketDirectPlay::Open(const SessionDesc2& desc, uint32_t flags) {
    Impl& i = *impl_;
    if ((flags & DPOPEN_CREATE) && (desc.sessionName.size() > wire::kMaxNameBytes))
        return DPERR_INVALIDPARAMS;
    // Copied out of the table, which may change once the lock is released.
    Found target;
    {
        Impl::Guard g(i);
        if (i.kind == Kind::kNone) return DPERR_UNINITIALIZED;
        if (i.state != State::kIdle) return DPERR_ALREADYINITIALIZED;
        if (!(flags & (DPOPEN_CREATE | DPOPEN_JOIN))) return DPERR_INVALIDPARAMS;
        if (!i.EnsureStarted()) return DPERR_GENERIC;
        i.asyncSearch = false;
        // A joining machine needs it too, since it may have to accept the others as a later hub.
        // After a failed attempt the socket is kept and used again.
        if (i.listenFd < 0) {
            i.listenFd = ListenSocket();
            if (i.listenFd < 0) return DPERR_CANTCREATESESSION;
            i.listenPort = BoundPort(i.listenFd);
        }
        if (flags & DPOPEN_CREATE) {
            i.BindDiscovery();
            // Without a discovery port no search could find the session, so it is not created.
            if (i.discoveryFd < 0) return DPERR_CANTCREATESESSION;
            i.desc = desc;
            i.desc.currentPlayers = 0;
            if (i.desc.guidInstance.IsNull()) i.desc.guidInstance = Guid::Random();
            // The creator is machine 1 and newcomers start at 2, so the creator is also the
            // oldest.
            i.myMachine = i.hubMachine = 1;
            i.machines[1] = MachineInfo{0, i.listenPort, i.udpPort, RandomSecret()};
            i.nextId = 2;
            i.nextMachine = 2;
            i.state = State::kHub;
            i.Kick();
            return DP_OK;
        }
        // Joins by instance id, and only what a search has found, because the address comes from
        // there.
        auto it = i.found.find(desc.guidInstance.bytes);
        if (it == i.found.end()) return DPERR_NOSESSIONS;
        target = it->second;
    }
    // Connect without holding the lock; the thread takes the link over afterwards.
    int fd = StartConnect(target.ipv4, target.tcpPort);
    if (fd < 0) return DPERR_NOSESSIONS;
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // Waits until the socket is writable and then reads SO_ERROR, since a refused connection also
    // ends the wait.
    if (::poll(&p, 1, int(kConnectTimeoutMs)) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
        err) {
        close(fd);
        return DPERR_NOSESSIONS;
    }
    Impl::Guard g(i);
    // The lock was released while connecting, so another call may have opened a session or closed
    // the object.
    if (i.state != State::kIdle || !i.running) {
        close(fd);
        return DPERR_ALREADYINITIALIZED;
    }
    uint64_t id = i.nextConn++;
    Conn c;
    c.fd = fd;
    c.role = Role::kHubLink;
    c.peerIp = target.ipv4;
    c.opened = c.lastRecv = c.lastSend = win::GetTickCount();
    i.conns[id] = std::move(c);
    i.hubConn = id;
    i.hubIp = target.ipv4;
    i.hubUdp = Endpoint{target.ipv4, target.udpPort};
    i.desc.guidInstance = target.desc.guidInstance;
    i.state = State::kJoining;
    // Has to be false before the join goes out; otherwise the wait below would end at once on an
    // old result.
    i.joinDone = false;
    i.Write(id, wire::Join(target.desc.guidInstance, 0, i.listenPort, i.udpPort));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJoinTimeoutMs);
    // The network thread does the work meanwhile: MemberHandle takes the reply, the machines and
    // the players, and sets joinDone at the synced frame.
    while (!i.joinDone)
        if (i.cv.wait_until(g.Lock(), deadline) == std::cv_status::timeout) break;
    if (i.joinDone && i.joinResult == DP_OK && i.state == State::kMember) return DP_OK;
    HRESULT result = i.joinDone && i.joinResult != DP_OK ? i.joinResult : DPERR_NOSESSIONS;
    // ResetSession clears hubConn before the thread closes this link, so the closing is not
    // treated as the loss of a hub.
    if (i.hubConn) i.CloseSoon(i.hubConn);
    i.ResetSession();
    return result;
}

HRESULT SocketDirectPlay::GetPlayerCaps(DPID id, uint32_t flags, PlayerCaps& caps) {
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    if (!i.SessionOpen()) return DPERR_NOSESSION;
    auto it = i.players.find(id);
    if (it == i.players.end()) return DPERR_INVALIDPLAYER;
    caps = {};
    // Only a TCP connection claims guaranteed delivery, although a UDP one also sends guaranteed
    // messages over the TCP link.
    if (i.kind == Kind::kTcp) caps.flags |= DPCAPS_GUARANTEEDSUPPORTED;
    if (it->second.machine == i.hubMachine) caps.flags |= DPCAPS_ISHOST;
    caps.hundredBaud = 0; // unknown: the game paces as for a fast link
    return DP_OK;
}

HRESULT SocketDirectPlay::GetPlayerFlags(DPID id, uint32_t& flags) {
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    if (!i.SessionOpen()) return DPERR_NOSESSION;
    auto it = i.players.find(id);
    if (it == i.players.end()) return DPERR_INVALIDPLAYER;
    flags = 0;
    if (it->second.machine == i.myMachine) flags |= DPPLAYER_LOCAL;
    if (id == DPID_SERVERPLAYER) flags |= DPPLAYER_SERVERPLAYER;
    return DP_OK;
}

HRESULT SocketDirectPlay::GetSessionDesc2(SessionDesc2& desc) {
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    if (!i.SessionOpen()) return DPERR_NOSESSION;
    // Kept apart from DPERR_NOSESSION, so that the caller can tell a lost session from one that
    // was never open.
    if (i.state == State::kLost) return DPERR_SESSIONLOST;
    desc = i.CurrentDesc();
    return DP_OK;
}

HRESULT SocketDirectPlay::GetCaps(uint32_t flags, Caps& caps) {
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    if (!i.SessionOpen()) return DPERR_NOSESSION;
    if (i.state == State::kLost) return DPERR_SESSIONLOST;
    caps = {};
    if (i.state == State::kHub) caps.flags |= DPCAPS_ISHOST;
    if (i.kind == Kind::kTcp) caps.flags |= DPCAPS_GUARANTEEDSUPPORTED;
    caps.maxBufferSize = kMaxMessageSize;
    return DP_OK;
}

HRESULT SocketDirectPlay::CreatePlayer(const std::string& shortName, ArrivalNotify notify, const void* data,
                                       uint32_t size, uint32_t flags, DPID& id) {
    // Null data is accepted only with size 0. The name may not contain NUL and has to fit the
    // length the wire format allows.
    if ((size && !data) || size > kMaxMessageSize || shortName.size() > wire::kMaxNameBytes ||
        shortName.find('\0') != std::string::npos)
        return DPERR_INVALIDPARAMS;
    if (flags & ~DPPLAYER_SERVERPLAYER) return DPERR_INVALIDPARAMS;
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    if (!i.SessionOpen()) return DPERR_NOSESSION;
    if (!i.Live()) return DPERR_SESSIONLOST;
    // Answered here without asking the hub; HubHandle also refuses a second server player.
    if ((flags & DPPLAYER_SERVERPLAYER) && i.state != State::kHub) return DPERR_INVALIDPARAMS;
    uint32_t request = i.nextRequest++;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    Request r;
    r.name = shortName;
    r.data.assign(b, b + size);
    r.notify = std::move(notify);
    // Entered before the frame goes out, since on the hub the answer comes back inside ToHub.
    i.requests[request] = std::move(r);
    wire::Frame f = Impl::Make(wire::kCreatePlayer);
    f.request = request;
    f.flags = flags;
    f.name = shortName;
    f.data.assign(b, b + size);
    // During a migration the frame waits in pending, and this call waits with it until the new hub
    // answers or the time runs out.
    i.ToHub(f);
    HRESULT hr = i.WaitRequest(g, request);
    auto it = i.requests.find(request);
    if (it != i.requests.end()) {
        // The caller's id changes only on success. The entry is erased in either case, so a late
        // reply finds nothing to complete.
        if (hr == DP_OK) id = it->second.id;
        i.requests.erase(it);
    }
    return hr;
}

HRESULT SocketDirectPlay::DestroyPlayer(DPID id) {
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    if (!i.SessionOpen()) return DPERR_NOSESSION;
    auto it = i.players.find(id);
    if (it == i.players.end() || it->second.machine != i.myMachine) return DPERR_INVALIDPLAYER;
    wire::Frame f = Impl::Make(wire::kDestroyPlayer);
    f.id = id;
    if (i.state == State::kHub) {
        // HubHandle needs the player still in the table, to check its owner and to tell the
        // others; it removes the player itself.
        i.ToHub(f);
    } else {
        // A member removes its player at once, so nothing more is delivered to it while the hub is
        // being told.
        i.RemovePlayer(id);
        i.ToHub(f);
    }
    return DP_OK;
}

HRESULT SocketDirectPlay::EnumPlayers(std::vector<DPID>& players) {
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    if (!i.SessionOpen()) return DPERR_NOSESSION;
    if (i.state == State::kLost) return DPERR_SESSIONLOST;
    players = i.order;
    return DP_OK;
}

HRESULT SocketDirectPlay::GetPlayerName(DPID id, std::string& shortName) {
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    // Needs no open session: without one the table is empty, and every id is unknown.
    auto it = i.players.find(id);
    if (it == i.players.end()) return DPERR_INVALIDPLAYER;
    shortName = it->second.name;
    return DP_OK;
}

HRESULT SocketDirectPlay::GetPlayerData(DPID id, std::vector<uint8_t>& data) {
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    auto it = i.players.find(id);
    if (it == i.players.end()) return DPERR_INVALIDPLAYER;
    data = it->second.data;
    return DP_OK;
}

HRESULT SocketDirectPlay::SetPlayerData(DPID id, const void* data, uint32_t size, uint32_t flags) {
    if ((size && !data) || size > kMaxMessageSize) return DPERR_INVALIDPARAMS;
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    if (!i.SessionOpen()) return DPERR_NOSESSION;
    if (!i.Live()) return DPERR_SESSIONLOST;
    auto it = i.players.find(id);
    if (it == i.players.end() || it->second.machine != i.myMachine) return DPERR_INVALIDPLAYER;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    // The local copy changes at once, and the hub tells the other machines. This machine gets no
    // system message about its own change.
    it->second.data.assign(b, b + size);
    wire::Frame f = Impl::Make(wire::kPlayerData);
    f.id = id;
    f.data.assign(b, b + size);
    i.ToHub(f);
    return DP_OK;
}

HRESULT SocketDirectPlay::GetSessionDesc(SessionDesc& desc) {
    SessionDesc2 d;
    HRESULT hr = GetSessionDesc2(d);
    if (hr == DP_OK) desc = d;
    return hr;
}

HRESULT SocketDirectPlay::SetSessionDesc(const SessionDesc& desc) {
    if (desc.sessionName.size() > wire::kMaxNameBytes || desc.sessionName.find('\0') != std::string::npos)
        return DPERR_INVALIDPARAMS;
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    if (!i.SessionOpen()) return DPERR_NOSESSION;
    if (!i.Live()) return DPERR_SESSIONLOST;
    if (i.state != State::kHub) return DPERR_GENERIC; // only the host describes the session
    // Only the SessionDesc part is replaced; what SessionDesc2 adds to it stays as it was.
    static_cast<SessionDesc&>(i.desc) = desc;
    i.desc.currentPlayers = 0;
    wire::Frame f = Impl::Make(wire::kSessionDesc);
    f.desc = i.CurrentDesc();
    for (auto& [m, l] : i.links)
        i.Write(l.conn, wire::EncodeFrame(f));
    return DP_OK;
}

HRESULT SocketDirectPlay::Send(DPID from, DPID to, uint32_t flags, const void* data, uint32_t size) {
    if ((size && !data) || size > kMaxMessageSize) return DPERR_INVALIDPARAMS;
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    if (!i.SessionOpen()) return DPERR_NOSESSION;
    if (!i.Live()) return DPERR_SESSIONLOST;
    auto sender = i.players.find(from);
    // Only a player made on this machine can be the sender.
    if (sender == i.players.end() || sender->second.machine != i.myMachine) return DPERR_INVALIDPLAYER;
    if (to != DPID_ALLPLAYERS && !i.players.count(to)) return DPERR_INVALIDPLAYER;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> bytes(b, b + size);
    bool remote = false;
    if (to == DPID_ALLPLAYERS) {
        std::vector<DPID> local;
        for (DPID id : i.order) {
            if (id == from) continue;
            if (i.players.at(id).machine == i.myMachine)
                local.push_back(id);
            else
                remote = true;
        }
        // Local receivers are served here and not through the hub, which leaves out the sending
        // machine for that reason.
        for (DPID id : local)
            i.DeliverLocal(from, id, bytes);
    } else if (i.players.at(to).machine == i.myMachine) {
        i.DeliverLocal(from, to, bytes);
    } else {
        remote = true;
    }
    if (!remote) return DP_OK;
    // Goes as a datagram only on a UDP connection, without a guarantee and when small enough; a
    // larger message takes the TCP link even if no guarantee was asked for.
    bool datagram = i.kind == Kind::kUdp && !(flags & DPSEND_GUARANTEED) && size <= wire::kMaxDatagramPayload;
    wire::Frame f = Impl::Make(wire::kSend);
    f.from = from;
    f.to = to;
    f.flags = flags & DPSEND_GUARANTEED;
    f.data = std::move(bytes);
    if (i.state == State::kHub) {
        // Called directly, since ToHub would pass the message on as not being a datagram.
        i.HubHandle(i.myMachine, f, datagram);
    } else if (datagram) {
        // Without a guarantee nothing waits for a hub that is being replaced.
        if (i.state == State::kMember)
            i.SendDatagram(i.hubUdp, wire::Data(i.myToken, from, to, f.data), true);
    } else {
        // Sent over the link to the hub, or kept in pending while the hub is being replaced.
        i.ToHub(f);
    }
    return DP_OK;
}

HRESULT SocketDirectPlay::Receive(DPID& from, DPID& to, uint32_t flags, void* buffer, uint32_t& size) {
    Impl::Guard g(*impl_);
    Impl& i = *impl_;
    if (!i.SessionOpen()) return DPERR_NOSESSION;
    for (auto it = i.inbox.begin(); it != i.inbox.end(); ++it) {
        // With this flag, system messages and those for other players are passed over and stay in
        // the inbox in their order.
        if ((flags & DPRECEIVE_TOPLAYER) && (it->from == DPID_SYSMSG || it->to != to)) continue;
        // The message stays, and size tells how much room it needs, so calling with no buffer is a
        // way to ask for the size.
        if (it->data.size() > size || (it->data.size() && !buffer)) {
            size = uint32_t(it->data.size());
            return DPERR_BUFFERTOOSMALL;
        }
        from = it->from;
        to = it->to;
        size = uint32_t(it->data.size());
        if (size) std::memcpy(buffer, it->data.data(), size);
        // System messages were not counted when they were added, so they are not taken off either.
        if (from != DPID_SYSMSG) i.inboxBytes -= size;
        i.inbox.erase(it);
        return DP_OK;
    }
    return DPERR_NOMESSAGES;
}

HRESULT SocketDirectPlay::Close() {
    // May be called again without harm: then there is no thread to stop and no socket to close.
    // The connection stays initialised, so a new Open can follow.
    impl_->Shutdown(true);
    return DP_OK;
}

void SocketDirectPlay::SetFaults(const FaultSettings& faults) {
    Impl::Guard g(*impl_);
    impl_->settings.faults = faults;
    // Takes effect on the running simulation at once.
    impl_->faults.Set(faults);
}

FakeNetworkStats SocketDirectPlay::DatagramStats() {
    Impl::Guard g(*impl_);
    return impl_->faults.Stats();
}

uint16_t SocketDirectPlay::DiscoveryPort() {
    Impl::Guard g(*impl_);
    // 0 unless this machine is hub, since only a hub answers there.
    return impl_->state == State::kHub ? impl_->discoveryPort : 0;
}

uint16_t SocketDirectPlay::ListenPort() {
    Impl::Guard g(*impl_);
    return impl_->listenPort;
}

bool SocketDirectPlay::IsHub() {
    Impl::Guard g(*impl_);
    return impl_->state == State::kHub;
}

void SocketDirectPlay::SimulateCrash() {
    // Sends no leave frame and does not wait for unsent output, so the others notice just the
    // closed connection.
    impl_->Shutdown(false);
}

bool CanResolveHost(const std::string& hostAndPort) {
    // May block on the name lookup, like a real search.
    return ParseSearchTarget(hostAndPort).has_value();
}

} // namespace dplay
