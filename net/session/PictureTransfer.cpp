#include "net/session/PictureTransfer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "net/DispatchEnvironment.h"
#include "net/NetMessages.h"
#include "net/SenderChecks.h"
#include "net/players/PlayerSlots.h"
#include "net/session/NetSession.h"
#include "net/session/SessionWindows.h"
#include "net/session/SyncPieces.h"
#include "platform/win/atomic_file.h"
#include "platform/win/named_lock.h"
#include "platform/win/window_defs.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/PuzzleState.h"

namespace net {
namespace {

using std::chrono::milliseconds;

constexpr uint32_t kProgressCommand = 1124;
// How often a waiting sender looks whether its player is still in the session.
constexpr milliseconds kDepartureCheck{200};
constexpr milliseconds kRequestRepeat{kRequestRetryMs};

std::string CurrentPicturePath() {
    const char* p = shell::gPuzzleState.picturePath;
    return std::string(p, strnlen(p, sizeof shell::gPuzzleState.picturePath));
}

// The whole file, or null when it cannot be read or is larger than a picture may be.
std::shared_ptr<const std::vector<uint8_t>> ReadPictureFile(const std::string& path) {
    if (path.empty()) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::vector<uint8_t> bytes;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && uint64_t(size) <= kMaxPictureFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok) return nullptr;
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

Bytes BlockMessage(const std::vector<uint8_t>& picture, uint32_t index) {
    ImageBlockMessage m;
    m.index = index;
    m.length = ImageBlockLength(uint32_t(picture.size()), index);
    if (m.length == 0) return {};
    std::memcpy(m.data.data(), picture.data() + size_t(index) * kImageBlockBytes, m.length);
    return EncodeImageBlock(m);
}

// Whether the player has gone: the session closed or he holds no slot any more.
bool PlayerGone(uint32_t dpid) {
    return SessionOpen.load() == 0 || SlotOfPlayer(dpid) < 0;
}

// The downloaded picture replaces any earlier download whole.
bool WritePictureFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (path.empty() || path.size() >= sizeof shell::gPuzzleState.picturePath) return false;
    const std::string folder = shell::InstallFolder();
    if (!folder.empty() && !shell::EnsureFolder(folder)) return false;
    return win::ReplaceFileAtomically(path, bytes);
}

// ---- the joining side ----

struct Download {
    std::mutex mutex;
    std::condition_variable changed;
    // The size announced by IMAGENAME, for the next download.
    uint32_t fileSize = 0;
    // The running download's buffers (ImageTransferState): present from its start until it
    // ends, is aborted or the dialog goes.
    bool buffers = false;
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> received;
    bool anyBlock = false;        // an IMAGEBLOCK was stored since the start
    bool finishedSending = false; // FINISHEDSENDINGIMAGE arrived since the start
    bool stop = false;
    DownloadOutcome outcome = DownloadOutcome::None;
    NetDelivery* delivery = nullptr;
    std::thread thread;

    ~Download() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }
    void FreeBuffers() {
        buffers = false;
        size = 0;
        std::vector<uint8_t>().swap(bytes);
        std::vector<uint32_t>().swap(received);
    }
};

Download& TheDownload() {
    static Download d;
    return d;
}

void PostToDownloadDialog(uint32_t command) {
    WithSessionWindow(SessionWindowKind::DownloadImage, [&](SessionWindow& w) { w.PostCommand(command); });
}

// ---- the host ----

struct SenderSlot {
    std::thread thread;
    bool running = false; // the active flag: set by the start, cleared as the thread's last act
    uint32_t requester = 0;
    bool finished = false; // FINISHEDRECEIVINGIMAGE of the requester arrived
    bool stop = false;
    NetDelivery* delivery = nullptr;
    std::string path;
};

struct Host {
    std::mutex mutex;
    std::condition_variable changed;
    SenderSlot slots[kImageSenderSlotCount];
    // The picture's bytes while any sender runs (and once a single block was asked for), and
    // the file they came from: another picture is read afresh.
    std::shared_ptr<const std::vector<uint8_t>> picture;
    std::string picturePath;
    std::function<void(int, uint32_t)> pauseObserver;

    ~Host() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex);
            for (SenderSlot& s : slots) {
                s.stop = true;
                if (s.thread.joinable()) threads.push_back(std::move(s.thread));
            }
        }
        changed.notify_all();
        for (std::thread& t : threads)
            t.join();
    }
};

Host& TheHost() {
    static Host h;
    return h;
}

std::shared_ptr<const std::vector<uint8_t>> ServedPicture(const std::string& path) {
    Host& h = TheHost();
    {
        std::lock_guard lock(h.mutex);
        if (h.picture && h.picturePath == path) return h.picture;
    }
    auto loaded = ReadPictureFile(path);
    std::lock_guard lock(h.mutex);
    if (!h.picture || h.picturePath != path) {
        // Senders still at work on an earlier picture keep their own reference to it.
        h.picture = std::move(loaded);
        h.picturePath = path;
    }
    return h.picture;
}

// Waits up to `ms` or until the slot is told to stop; true when it was.
bool SenderPause(int slot, uint32_t ms) {
    Host& h = TheHost();
    std::unique_lock lock(h.mutex);
    if (h.pauseObserver) {
        auto observer = h.pauseObserver;
        lock.unlock();
        observer(slot, ms);
        lock.lock();
    }
    return h.changed.wait_for(lock, milliseconds(ms), [&] { return h.slots[slot].stop; });
}

void StartSender(uint32_t requester) {
    Host& h = TheHost();
    const std::string path = CurrentPicturePath();
    NetDelivery* delivery = &DispatchDelivery();
    std::lock_guard lock(h.mutex);
    for (const SenderSlot& s : h.slots)
        if (s.running && s.requester == requester) return;
    for (int i = 0; i < kImageSenderSlotCount; ++i) {
        SenderSlot& s = h.slots[i];
        if (s.running) continue;
        // A finished sender cleared its flag as its last act under this lock; only its return is left.
        if (s.thread.joinable()) s.thread.join();
        s.running = true;
        s.requester = requester;
        s.finished = false;
        s.stop = false;
        s.delivery = delivery;
        s.path = path;
        // The thread reads its slot under the lock, so it starts once the slot is filled in.
        s.thread = std::thread([i] { SendImageThread(i); });
        return;
    }
}

} // namespace

// ---- blocks and pacing ----

uint32_t ImageBlockCount(uint32_t fileSize) {
    return fileSize / kImageBlockBytes + (fileSize % kImageBlockBytes ? 1 : 0);
}

uint32_t ImageBlockLength(uint32_t fileSize, uint32_t index) {
    const uint32_t count = ImageBlockCount(fileSize);
    if (index >= count) return 0;
    if (index + 1 < count) return kImageBlockBytes;
    const uint32_t rest = fileSize % kImageBlockBytes;
    return rest ? rest : kImageBlockBytes;
}

uint32_t LinkBitsPerSecond(uint32_t hundredBaud) {
    if (hundredBaud == 0) return kUnknownLinkBitsPerSecond;
    return uint32_t(std::min<uint64_t>(uint64_t(hundredBaud) * 100, 0xFFFFFFFFu));
}

uint32_t MessagePauseMs(uint32_t bitsPerSecond, uint32_t bytes) {
    // A link under ten bits a second is taken as one byte a second.
    const uint32_t bytesPerSecond = std::max<uint32_t>(1, bitsPerSecond / 10);
    return uint32_t(1.0 / double(bytesPerSecond) * 1000.0 * double(bytes));
}

uint32_t PlayerLinkBitsPerSecond(uint32_t dpid) {
    // DPMutex keeps the object from going while it is asked.
    std::lock_guard lock(win::DPMutex());
    dplay::DirectPlay* dp = TheDirectPlay();
    if (!dp) return kUnknownLinkBitsPerSecond;
    dplay::PlayerCaps caps;
    if (dplay::Failed(dp->GetPlayerCaps(dpid, 0, caps))) return kUnknownLinkBitsPerSecond;
    return LinkBitsPerSecond(caps.hundredBaud);
}

uint32_t PacingPauseMs(uint32_t localPlayer, uint32_t requester, uint32_t bytes) {
    const uint32_t speed = std::min(PlayerLinkBitsPerSecond(localPlayer), PlayerLinkBitsPerSecond(requester));
    return MessagePauseMs(speed, bytes);
}

// ---- the joining side ----

std::string DownloadedPictureFile() {
    return shell::JoinInstallPath(shell::InstallFolder(), "gamedata.tmp");
}

void OnImageName(uint32_t fileSize) {
    Download& d = TheDownload();
    std::lock_guard lock(d.mutex);
    d.fileSize = fileSize <= kMaxPictureFileBytes ? fileSize : 0;
}

uint32_t DownloadFileSize() {
    Download& d = TheDownload();
    std::lock_guard lock(d.mutex);
    return d.fileSize;
}

void OnImageBlock(uint32_t index, const uint8_t* data, uint32_t length) {
    Download& d = TheDownload();
    {
        std::lock_guard lock(d.mutex);
        if (!d.buffers || !data || index >= d.received.size()) return;
        // A block must be exactly as long as that block of the announced size, or it would
        // run past the buffer or leave a gap.
        if (length == 0 || length != ImageBlockLength(d.size, index)) return;
        std::memcpy(d.bytes.data() + size_t(index) * kImageBlockBytes, data, length);
        d.received[index] = 1;
        d.anyBlock = true;
    }
    d.changed.notify_all();
    WithSessionWindow(SessionWindowKind::DownloadImage, [&](SessionWindow& w) {
        w.AddReceived(length);
        w.PostCommand(kProgressCommand);
    });
}

void OnFinishedSendingImage() {
    Download& d = TheDownload();
    {
        std::lock_guard lock(d.mutex);
        if (!d.buffers) return;
        d.finishedSending = true;
    }
    d.changed.notify_all();
}

DownloadOutcome LastDownloadOutcome() {
    Download& d = TheDownload();
    std::lock_guard lock(d.mutex);
    return d.outcome;
}

bool ImageBlockReceived(uint32_t index) {
    Download& d = TheDownload();
    std::lock_guard lock(d.mutex);
    return d.buffers && index < d.received.size() && d.received[index] != 0;
}

void StartDownloadImageThread() {
    AbortDownloadImageThread();
    Download& d = TheDownload();
    NetDelivery* delivery = &DispatchDelivery();
    std::lock_guard lock(d.mutex);
    d.delivery = delivery;
    d.stop = false;
    d.outcome = DownloadOutcome::Running;
    // The buffers exist from here on, so that no block or FINISHEDSENDINGIMAGE that arrives
    // before the thread runs is lost. Without a session nothing is fetched.
    if (delivery->SessionOpen()) {
        d.FreeBuffers();
        d.size = d.fileSize;
        d.bytes.assign(d.size, 0);
        d.received.assign(ImageBlockCount(d.size), 0);
        d.buffers = true;
        d.anyBlock = false;
        d.finishedSending = false;
    }
    d.thread = std::thread([] { DownloadImageThread(nullptr); });
}

void AbortDownloadImageThread() {
    Download& d = TheDownload();
    std::thread thread;
    {
        std::lock_guard lock(d.mutex);
        d.stop = true;
        thread = std::move(d.thread);
    }
    d.changed.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard lock(d.mutex);
    d.FreeBuffers();
    if (d.outcome == DownloadOutcome::Running) d.outcome = DownloadOutcome::Aborted;
}

uint32_t DownloadImageThread(void*) {
    Download& d = TheDownload();
    NetDelivery* delivery = nullptr;
    uint32_t count = 0;
    {
        std::lock_guard lock(d.mutex);
        if (!d.buffers || d.stop) return 0; // no session: the dialog waits for "Abort"
        delivery = d.delivery;
        count = uint32_t(d.received.size());
    }
    const uint32_t me = delivery->LocalPlayerId();
    auto ask = [&](int32_t index) {
        Bytes request = EncodeImageBlockRequest({index});
        delivery->SendNetMessage(me, kServerPlayerId, 0, request.data(), uint32_t(request.size()));
    };
    // Sends the request every 500 ms until done() holds; false when told to stop.
    auto requestUntil = [&](int32_t index, auto done) {
        std::unique_lock lock(d.mutex);
        for (;;) {
            if (d.stop) return false;
            if (done()) return true;
            lock.unlock();
            ask(index);
            lock.lock();
            d.changed.wait_for(lock, kRequestRepeat, [&] { return d.stop || done(); });
        }
    };
    if (count > 0) {
        if (!requestUntil(-1, [&] { return d.anyBlock; })) return 0;
        {
            std::unique_lock lock(d.mutex);
            d.changed.wait(lock, [&] { return d.stop || d.finishedSending; });
            if (d.stop) return 0;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (!requestUntil(int32_t(i), [&] { return d.received[i] != 0; })) return 0;
    }
    delivery->SendBareMessage(me, kServerPlayerId, FINISHEDRECEIVINGIMAGE);
    std::vector<uint8_t> bytes;
    {
        std::lock_guard lock(d.mutex);
        if (d.stop) return 0;
        bytes = std::move(d.bytes);
        d.FreeBuffers();
    }
    const bool written = WritePictureFile(DownloadedPictureFile(), bytes);
    {
        std::lock_guard lock(d.mutex);
        d.outcome = written ? DownloadOutcome::Written : DownloadOutcome::WriteFailed;
    }
    if (!written)
        WithSessionWindow(SessionWindowKind::WaitStart,
                          [](SessionWindow& w) { w.PostCommand(win::IDCANCEL); });
    PostToDownloadDialog(written ? win::IDOK : win::IDCANCEL);
    return 0;
}

// ---- the host ----

void ServeImageRequest(uint32_t requester, int32_t index) {
    if (index == -1) {
        StartSender(requester);
        return;
    }
    if (index < 0) return;
    auto picture = ServedPicture(CurrentPicturePath());
    if (!picture) return;
    Bytes block = BlockMessage(*picture, uint32_t(index));
    if (block.empty()) return; // at or past the block count
    DispatchDelivery().SendNetMessage(kServerPlayerId, requester, 0, block.data(), uint32_t(block.size()));
}

void OnFinishedReceivingImage(uint32_t requester) {
    Host& h = TheHost();
    {
        std::lock_guard lock(h.mutex);
        for (SenderSlot& s : h.slots)
            if (s.running && s.requester == requester) s.finished = true;
    }
    h.changed.notify_all();
}

uint32_t SendImageThread(int slot) {
    if (slot < 0 || slot >= kImageSenderSlotCount) return 0;
    Host& h = TheHost();
    NetDelivery* delivery = nullptr;
    uint32_t requester = 0;
    std::string path;
    {
        std::lock_guard lock(h.mutex);
        delivery = h.slots[slot].delivery;
        requester = h.slots[slot].requester;
        path = h.slots[slot].path;
    }
    auto picture = delivery ? ServedPicture(path) : nullptr;
    if (picture) {
        const uint32_t me = delivery->LocalPlayerId();
        const uint32_t pause = PacingPauseMs(me, requester, kImageBlockBytes);
        const uint32_t count = ImageBlockCount(uint32_t(picture->size()));
        bool ended = false;
        for (uint32_t i = 0; i < count && !ended; ++i) {
            Bytes block = BlockMessage(*picture, i);
            delivery->SendNetMessage(me, requester, 0, block.data(), uint32_t(block.size()));
            // The last block goes without a pause; FINISHEDSENDINGIMAGE follows it at once.
            if (i + 1 < count) ended = SenderPause(slot, pause) || PlayerGone(requester);
        }
        // FINISHEDSENDINGIMAGE ends the player's wait: with the outgoing queue full of messages
        // that wait for acknowledgements it is tried again once there may be room.
        while (!ended && !delivery->SendBareMessage(me, requester, FINISHEDSENDINGIMAGE))
            ended = SenderPause(slot, kResendPassMs) || PlayerGone(requester);
        if (!ended) {
            // Until the player says he has everything, or leaves, or the program stops.
            std::unique_lock lock(h.mutex);
            SenderSlot& s = h.slots[slot];
            while (!s.finished && !s.stop) {
                lock.unlock();
                const bool gone = PlayerGone(requester);
                lock.lock();
                if (gone) break;
                h.changed.wait_for(lock, kDepartureCheck, [&] { return s.finished || s.stop; });
            }
        }
    }
    std::lock_guard lock(h.mutex);
    h.slots[slot].running = false;
    bool anyRunning = false;
    for (const SenderSlot& s : h.slots)
        anyRunning = anyRunning || s.running;
    if (!anyRunning) {
        h.picture.reset();
        h.picturePath.clear();
    }
    return 0;
}

ImageSenderState ImageSenderSlot(int slot) {
    if (slot < 0 || slot >= kImageSenderSlotCount) return {};
    Host& h = TheHost();
    std::lock_guard lock(h.mutex);
    return ImageSenderState{h.slots[slot].running, h.slots[slot].requester};
}

bool ServedPictureLoaded() {
    Host& h = TheHost();
    std::lock_guard lock(h.mutex);
    return h.picture != nullptr;
}

void SetSenderPauseObserver(std::function<void(int slot, uint32_t ms)> observer) {
    Host& h = TheHost();
    std::lock_guard lock(h.mutex);
    h.pauseObserver = std::move(observer);
}

// ---- shut-down ----

void StopTransferThreads() {
    AbortDownloadImageThread();
    Host& h = TheHost();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(h.mutex);
        for (SenderSlot& s : h.slots) {
            s.stop = true;
            if (s.thread.joinable()) threads.push_back(std::move(s.thread));
        }
    }
    h.changed.notify_all();
    for (std::thread& t : threads)
        t.join();
    {
        std::lock_guard lock(h.mutex);
        h.picture.reset();
        h.picturePath.clear();
    }
    StopSyncThreads();
}

} // namespace net
