// The picture transfer between the host and a joining player. The joining side knows the
// picture's size from IMAGENAME and fetches the file in blocks of 256 bytes: it asks for the whole
// picture, which the host's sender thread for that player sends paced by the slower link, then
// asks for every block still missing one by one, tells the host it has finished and writes the
// file. The host serves up to 16 players at once and answers single-block requests itself.
//
// Threads: the downloader (started by the "Downloading Image" dialog) and the host's senders
// (started by the dispatcher) never touch a window; they post to the dialogs through the
// session-window registry. Each wait of theirs ends at once on Abort and at shut-down.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace net {

constexpr uint32_t kImageBlockBytes = 256;
constexpr int kImageSenderSlotCount = 16;
// The largest picture file a joining player accepts and a host serves.
constexpr uint32_t kMaxPictureFileBytes = 64u << 20;
// The link speed assumed when the provider reports none, in bits per second.
constexpr uint32_t kUnknownLinkBitsPerSecond = 500000;

// ---- blocks and pacing ----

// size / 256, plus 1 when a remainder is left.
uint32_t ImageBlockCount(uint32_t fileSize);
// The bytes of block index: 256, or the remainder for the last block (256 when the size is a
// multiple of 256); 0 for an index at or past the block count.
uint32_t ImageBlockLength(uint32_t fileSize, uint32_t index);

// A link's speed from the provider's hundreds of bits per second (0: unknown, 500000 assumed).
uint32_t LinkBitsPerSecond(uint32_t hundredBaud);
// The time in ms that a message of `bytes` takes at ten bits a byte on a link of that speed:
// trunc(1.0 / (bitsPerSecond / 10) * 1000.0 * bytes).
uint32_t MessagePauseMs(uint32_t bitsPerSecond, uint32_t bytes);
// The speed of a player's link as the DirectPlay object reports it (GetPlayerCaps, flags 0);
// 500000 without a DirectPlay object, on failure or when it reports 0.
uint32_t PlayerLinkBitsPerSecond(uint32_t dpid);
// The pause between messages of `bytes` to the requester: the slower of the local player's and
// the requester's links.
uint32_t PacingPauseMs(uint32_t localPlayer, uint32_t requester, uint32_t bytes);

// ---- the joining side ----

// The downloaded picture: the file "gamedata.tmp" in the install folder.
std::string DownloadedPictureFile();

// IMAGENAME arrived: the size of the picture to fetch (a size past kMaxPictureFileBytes is
// refused and taken as 0: nothing is fetched and an empty file results).
void OnImageName(uint32_t fileSize);
uint32_t DownloadFileSize();

// The dispatcher's handling of an IMAGEBLOCK: stored when a download runs, the index is below
// the block count and the length is that block's; then the dialog's count is raised by the
// length and it is asked for a progress update (1124).
void OnImageBlock(uint32_t index, const uint8_t* data, uint32_t length);
// FINISHEDSENDINGIMAGE arrived from the host (kept, so that it ends the downloader's wait also
// when it comes before the wait begins).
void OnFinishedSendingImage();

// What became of the last download.
enum class DownloadOutcome { None, Running, Written, WriteFailed, Aborted };
DownloadOutcome LastDownloadOutcome();

// Starts the downloader on the delivery that dispatch uses now (an earlier one is stopped first).
void StartDownloadImageThread();
// Stops a running downloader at once and waits for it; the picture buffer and the block flags
// are freed. Nothing of the delivery's wait is left pending.
void AbortDownloadImageThread();
// The downloader's body (its argument is ignored); returns 0. Runs on the thread that
// StartDownloadImageThread makes.
uint32_t DownloadImageThread(void* ignored);
// Block flags of the running download (for inspection): whether block index has arrived.
bool ImageBlockReceived(uint32_t index);

// ---- the host ----

// REQUESTIMAGEBLOCK from requester: -1 starts a sender for him in the lowest free slot (none
// while one of his still runs, none while all 16 are busy); an index below the block count is
// answered with that block from the server player, unguaranteed.
void ServeImageRequest(uint32_t requester, int32_t index);
// FINISHEDRECEIVINGIMAGE from requester: his senders stop waiting and end.
void OnFinishedReceivingImage(uint32_t requester);
// The block sender of a slot; returns 0. Runs on the thread that ServeImageRequest makes.
uint32_t SendImageThread(int slot);

struct ImageSenderState {
    bool running = false; // the sender's thread still runs
    uint32_t requester = 0;
};
ImageSenderState ImageSenderSlot(int slot);
// Whether the host holds the picture's bytes now (loaded on demand, freed after the last sender).
bool ServedPictureLoaded();
// Told of every pause a sender makes between two blocks, on the sender's thread, before it
// pauses (tests and tracing; null: nobody).
void SetSenderPauseObserver(std::function<void(int slot, uint32_t ms)> observer);

// ---- shut-down ----

// Stops every transfer and synchronisation thread (downloader, senders, requester) and waits
// for them. Call before the DirectPlay object and the delivery go away, and at exit.
void StopTransferThreads();

} // namespace net
