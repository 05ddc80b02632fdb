// The "cdaudio" device over libcdio. The drive is one shared object: every open device id drives
// it, and, as a real drive does, it goes on playing after the last id is closed. The table of
// contents is read again at every open while the drive is not playing, so a new disc is seen.
//
// Positions: absolute MSF counts from the start of the disc including the 2-second lead-in (track
// 1 of a normal disc starts at 00:02:00); TMSF positions are relative to the start of their track.
#include <AL/al.h>
#include <AL/alc.h>
#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mci/devices.h"

namespace mci::detail {
namespace {

constexpr int kLeadIn = 150;           // frames before LBA 0 in absolute positions
constexpr int kSamplesPerSector = 588; // stereo frames of 44.1 kHz in one CD frame

struct TrackInfo {
    int start = 0; // LBA
    int length = 0;
    bool audio = true;
};

enum class Mode { Stopped, Playing, Paused, DoorOpen };

// Apart from Load and Shutdown, which take mutex_ themselves, the public methods expect the caller
// to hold it. CdAudio does so for the length of a command, and PlayThread whenever it is not
// waiting. Calling Load or Shutdown with the lock held would deadlock, as std::mutex is not
// recursive.
class Drive {
  public:
    ~Drive() { Shutdown(); }

    // Opens the source and reads its contents unless the drive is playing. MCIERR_* on failure.
    MCIERROR Load(const Settings& s) {
        // During a play or a pause the source stays as it is, because reopening would pull the
        // handle from under Advance and reset position_. New settings for source and output
        // therefore take effect only at a load with the drive stopped or its door open.
        std::unique_lock lock(mutex_);
        if (mode_ == Mode::Playing || mode_ == Mode::Paused) return 0;
        output_ = s.cdOutput;
        // The configured source wins, then the environment variable, then the default drive of the
        // system.
        std::string source = s.cdSource;
        if (source.empty())
            if (const char* env = std::getenv("QUILFEN_CDROM")) source = env;
        // This also empties tracks_, so a failure further down leaves a drive without a disc
        // rather than the contents of the previous one.
        CloseCdio();
        cdio_loglevel_default = CDIO_LOG_ERROR; // no chatter on standard error
        if (source.empty()) {
            char* dev = cdio_get_default_device(nullptr);
            if (!dev) return MCIERR_DEVICE_NOT_INSTALLED;
            source = dev;
            // libcdio hands over a malloc'd string, so it is copied into source and then released
            // with free, not delete.
            std::free(dev);
        }
        cdio_ = cdio_open(source.c_str(), DRIVER_UNKNOWN);
        if (!cdio_) return MCIERR_DEVICE_NOT_INSTALLED;
        // With the door open the handle is opened but no contents are read, so a second id opened
        // meanwhile still finds no disc. A contents table that cannot be read is no error either:
        // the open succeeds and MediaPresent reports false.
        if (mode_ != Mode::DoorOpen) ReadToc();
        return 0;
    }

    // Guards the playback state below, which the command thread, the play thread and
    // AdvanceCdAudio share.
    std::mutex mutex_;
    CdIo_t* cdio_ = nullptr;
    std::vector<TrackInfo> tracks_;
    int firstTrack_ = 1;
    int leadout_ = 0;
    Mode mode_ = Mode::Stopped;
    // Kept through pause and stop, which is how a play without a start position resumes. It moves
    // as frames are fetched, so with the system output it runs slightly ahead of what is heard.
    int position_ = 0; // LBA of the next frame to play
    int playTo_ = 0;   // LBA where the play ends (exclusive)
    // Window waiting for the end of the current play, or null when none is. Each path that posts
    // its message clears or replaces it, so one request gets one answer.
    win::HWND notifyWindow_ = nullptr;
    MCIDEVICEID notifyDevice_ = 0;
    Output output_ = Output::System;

    // An image has no door: it only counts as taken out until the door closes.
    void Eject() {
        // The caller sets DoorOpen first. A successful cdio_eject_media frees the handle and nulls
        // cdio_ by itself; on failure CloseCdio has to do it, so both ways end without a handle.
        if (!cdio_) return;
        driver_id_t driver = cdio_get_driver_id(cdio_);
        if (driver == DRIVER_BINCUE || driver == DRIVER_CDRDAO || driver == DRIVER_NRG)
            CloseCdio();
        else if (cdio_eject_media(&cdio_) != DRIVER_OP_SUCCESS)
            CloseCdio();
        tracks_.clear();
    }

    // Must be true before anything uses tracks_.front() or indexes the table with the result of
    // TrackOf.
    bool MediaPresent() const { return mode_ != Mode::DoorOpen && !tracks_.empty(); }

    // Searches backwards for the last track starting at or before lba. With starts 0, 1000 and
    // 2000, LBA 1500 gives index 1 and the lead-out gives index 2. The result is an index from 0,
    // to which firstTrack_ is added for a track number; it is also 0 for an empty table, where it
    // must not be used.
    int TrackOf(int lba) const {
        for (size_t i = tracks_.size(); i-- > 0;)
            if (lba >= tracks_[i].start) return int(i);
        return 0;
    }

    void AbortNotify() {
        if (notifyWindow_) Notify(notifyWindow_, MCI_NOTIFY_ABORTED, notifyDevice_);
        notifyWindow_ = nullptr;
    }

    // An earlier request still waiting is answered first: superseded if the new play asks for a
    // notification too, aborted if it does not. The caller has checked from <= to; equal values
    // are allowed and make the next Advance end the play at once with a success message.
    void StartPlay(int from, int to, win::HWND notify, MCIDEVICEID id) {
        if (notifyWindow_)
            Notify(notifyWindow_, notify ? MCI_NOTIFY_SUPERSEDED : MCI_NOTIFY_ABORTED, notifyDevice_);
        notifyWindow_ = notify;
        notifyDevice_ = id;
        position_ = from;
        playTo_ = to;
        mode_ = Mode::Playing;
        if (output_ == Output::System) EnsureThread();
        wake_.notify_all();
    }

    // Plays up to `sectors` frames; with the lock held.
    uint32_t Advance(uint32_t sectors, std::vector<int16_t>* out) {
        uint32_t done = 0;
        std::vector<int16_t> buf;
        while (done < sectors && mode_ == Mode::Playing) {
            if (position_ >= playTo_) {
                mode_ = Mode::Stopped;
                if (notifyWindow_) Notify(notifyWindow_, MCI_NOTIFY_SUCCESSFUL, notifyDevice_);
                notifyWindow_ = nullptr;
                break;
            }
            uint32_t n = std::min<uint32_t>(sectors - done, uint32_t(playTo_ - position_));
            // Reads at most one second at a time, which bounds buf to 75 * 588 * 2 = 88200
            // samples. A request for 200 frames is done as 75, 75 and 50.
            n = std::min<uint32_t>(n, 75);
            if (out) {
                buf.assign(size_t(n) * kSamplesPerSector * 2, 0);
                // Data tracks and unreadable frames play as silence.
                if (tracks_[size_t(TrackOf(position_))].audio)
                    cdio_read_audio_sectors(cdio_, buf.data(), position_, n);
                out->insert(out->end(), buf.begin(), buf.end());
            }
            position_ += int(n);
            done += n;
        }
        // Ends the play in the same call that delivers its last frame. Without this a caller
        // asking for exactly the remaining frames would see the success message only after asking
        // again.
        if (mode_ == Mode::Playing && position_ >= playTo_) {
            mode_ = Mode::Stopped;
            if (notifyWindow_) Notify(notifyWindow_, MCI_NOTIFY_SUCCESSFUL, notifyDevice_);
            notifyWindow_ = nullptr;
        }
        return done;
    }

    // Leaves the drive usable: after the join thread_ is no longer joinable, so the next play can
    // start a new thread. A waiting notification is dropped without a message.
    void Shutdown() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            if (mode_ == Mode::Playing || mode_ == Mode::Paused) mode_ = Mode::Stopped;
            notifyWindow_ = nullptr;
            wake_.notify_all();
        }
        // The lock must be free here, since the thread needs it to wake up and see quit_. Only
        // after the join may cdio_ be destroyed, because the thread reads through it.
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(mutex_);
        quit_ = false;
        CloseCdio();
        mode_ = Mode::Stopped;
    }

  private:
    void CloseCdio() {
        if (cdio_) cdio_destroy(cdio_);
        cdio_ = nullptr;
        tracks_.clear();
    }

    void ReadToc() {
        // Each early return below leaves tracks_ empty, which counts as no disc. The list is built
        // aside and moved in at the end, so a bad entry halfway cannot leave half a table.
        tracks_.clear();
        track_t first = cdio_get_first_track_num(cdio_);
        track_t count = cdio_get_num_tracks(cdio_);
        if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || count > 99) return;
        lsn_t leadout = cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK);
        if (leadout == CDIO_INVALID_LSN || leadout <= 0) return;
        std::vector<TrackInfo> tracks;
        for (int t = first; t < first + count; ++t) {
            lsn_t start = cdio_get_track_lsn(cdio_, track_t(t));
            // A track ends where the next one begins, and the last one at the lead-out. The test
            // below rejects negative starts and empty tracks, so valid LBAs are never negative and
            // Decode can use -1 for failure.
            lsn_t next = t + 1 < first + count ? cdio_get_track_lsn(cdio_, track_t(t + 1)) : leadout;
            if (start == CDIO_INVALID_LSN || next == CDIO_INVALID_LSN || start < 0 || next <= start) return;
            tracks.push_back(
                {start, next - start, cdio_get_track_format(cdio_, track_t(t)) == TRACK_FORMAT_AUDIO});
        }
        tracks_ = std::move(tracks);
        firstTrack_ = first;
        leadout_ = leadout;
        position_ = tracks_.front().start;
    }

    // The system output: the drive's own thread plays in real time into OpenAL.
    void EnsureThread() {
        // The thread outlives a single play and sleeps between plays, so it is started only when
        // none exists. It is started with mutex_ held and blocks on that lock until the command is
        // finished.
        if (thread_.joinable()) return;
        thread_ = std::thread([this] { PlayThread(); });
    }

    void PlayThread() {
        ALCdevice* device = alcOpenDevice(nullptr);
        ALCcontext* context = nullptr;
        using SetThreadContext = ALCboolean (*)(ALCcontext*);
        // The context is made current for this thread alone, which leaves the process-wide OpenAL
        // context untouched. Where the extension is missing, the drive runs without sound.
        auto setThreadContext =
            device && alcIsExtensionPresent(device, "ALC_EXT_thread_local_context")
                ? reinterpret_cast<SetThreadContext>(alcGetProcAddress(device, "alcSetThreadContext"))
                : nullptr;
        ALuint source = 0;
        ALuint buffers[4] = {};
        if (device && setThreadContext) {
            context = alcCreateContext(device, nullptr);
            if (context && setThreadContext(context)) {
                alGenSources(1, &source);
                alGenBuffers(4, buffers);
            }
        }
        // A failure at any step up to the source leaves it 0. The loop then still advances the
        // disc and sends notifications, just silently.
        bool sound = source != 0;
        std::vector<ALuint> free(buffers, buffers + (sound ? 4 : 0));
        auto next = std::chrono::steady_clock::now();
        // Held for the whole loop except inside the waits on wake_, so commands get their turn
        // there.
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (mode_ != Mode::Playing) {
                if (sound) {
                    // What is queued belongs to the old position: drop it.
                    alSourceStop(source);
                    ALint processed = 0;
                    // Stopping a source marks all its queued buffers as processed, so this loop
                    // gets every one of them back into free.
                    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
                    while (processed-- > 0) {
                        ALuint b;
                        alSourceUnqueueBuffers(source, 1, &b);
                        free.push_back(b);
                    }
                }
                wake_.wait(lock, [&] { return quit_ || mode_ == Mode::Playing; });
                // Restarts the clock after idling; otherwise the deadlines missed during the wait
                // would be made up in a burst.
                next = std::chrono::steady_clock::now();
                continue;
            }
            if (sound) {
                ALint processed = 0;
                alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
                while (processed-- > 0) {
                    ALuint b;
                    alSourceUnqueueBuffers(source, 1, &b);
                    free.push_back(b);
                }
            }
            if (sound) {
                // At most three short buffers ahead, so the position stays close to what is heard.
                ALint queued = 0;
                alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
                while (queued < 3 && !free.empty() && mode_ == Mode::Playing) {
                    std::vector<int16_t> pcm;
                    // Five frames are 5 * 588 = 2940 stereo samples, about 67 ms, so three buffers
                    // hold about 200 ms. A buffer leaves free only once there is sound for it, so
                    // breaking out here loses none.
                    if (Advance(5, &pcm) == 0) break;
                    ALuint b = free.back();
                    free.pop_back();
                    // The size is in bytes, two per sample. The last piece of a play may be
                    // shorter than five frames, so it is taken from pcm.
                    alBufferData(b, AL_FORMAT_STEREO16, pcm.data(), ALsizei(pcm.size() * 2), 44100);
                    alSourceQueueBuffers(source, 1, &b);
                    ++queued;
                }
                ALint state = 0;
                alGetSourcei(source, AL_SOURCE_STATE, &state);
                // OpenAL stops a source that runs out of buffers, so it needs restarting after a
                // gap as well as at the beginning.
                if (state != AL_PLAYING && queued > 0) alSourcePlay(source);
                next += std::chrono::milliseconds(20);
            } else {
                Advance(15, nullptr); // no output: the disc still plays in real time, 200 ms a step
                next += std::chrono::milliseconds(200);
            }
            // Waits for a fixed deadline rather than a fixed time, so the work done in a pass does
            // not add up to drift. Stop, pause, door opening and shutdown cut the wait short.
            wake_.wait_until(lock, next, [&] { return quit_ || mode_ != Mode::Playing; });
        }
        lock.unlock();
        if (sound) {
            alSourceStop(source);
            // The source goes first, because a buffer still attached to a source cannot be
            // deleted. Likewise the context below is released from the thread before it is
            // destroyed.
            alDeleteSources(1, &source);
            alDeleteBuffers(4, buffers);
        }
        if (context) {
            setThreadContext(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }

  public:
    // Public because CdAudio::Command signals it after changing mode_.
    std::condition_variable wake_;

  private:
    std::thread thread_;
    bool quit_ = false;
};

Drive& TheDrive() {
    static Drive drive;
    return drive;
}

// The divisor is 75 frames a second and 4500 a minute. LBA 10000 becomes 10150 with the lead-in,
// which is 2 minutes, 15 seconds and 25 frames.
DWORD ToMsf(int lba) {
    int abs = lba + kLeadIn;
    return MCI_MAKE_MSF(DWORD(abs / (75 * 60)), DWORD(abs / 75 % 60), DWORD(abs % 75));
}

// One open id on the shared drive. Only the id and the time format belong to it; a play, stop or
// seek through one id affects all the others.
class CdAudio final : public Device {
  public:
    explicit CdAudio(MCIDEVICEID id) : id_(id) {}

    MCIERROR Command(UINT command, DWORD flags, void* params) override {
        Drive& d = TheDrive();
        std::lock_guard lock(d.mutex_);
        auto* generic = static_cast<MCI_GENERIC_PARMS*>(params);
        // The window to notify is in the parameter block, so this flag needs one even for commands
        // that otherwise accept null.
        if ((flags & MCI_NOTIFY) && !params) return MCIERR_NULL_PARAMETER_BLOCK;
        MCIERROR err = 0;
        switch (command) {
        case MCI_STATUS:
            err = Status(d, flags, static_cast<MCI_STATUS_PARMS*>(params));
            break;
        case MCI_SET:
            err = Set(d, flags, static_cast<MCI_SET_PARMS*>(params));
            break;
        case MCI_PLAY:
            err = Play(d, flags, static_cast<MCI_PLAY_PARMS*>(params));
            break;
        case MCI_SEEK:
            err = Seek(d, flags, static_cast<MCI_SEEK_PARMS*>(params));
            break;
        case MCI_PAUSE:
            if (!d.MediaPresent()) return MCIERR_DEVICE_NOT_READY;
            if (d.mode_ == Mode::Playing) d.mode_ = Mode::Paused;
            d.AbortNotify();
            break;
        case MCI_STOP:
            if (!d.MediaPresent()) return MCIERR_DEVICE_NOT_READY;
            if (d.mode_ == Mode::Playing || d.mode_ == Mode::Paused) d.mode_ = Mode::Stopped;
            d.AbortNotify();
            break;
        case MCI_CLOSE:
            break; // the drive plays on
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
        }
        // Gets the play thread out of its timed wait at once after a stop, pause or seek. The
        // direct returns above have changed nothing and can skip it.
        d.wake_.notify_all();
        // Play is left out because its success message is due when the music ends, and Advance
        // posts it then. The other commands are complete at this point.
        if (!err && (flags & MCI_NOTIFY) && command != MCI_PLAY)
            Notify(generic->dwCallback, MCI_NOTIFY_SUCCESSFUL, id_);
        return err;
    }

  private:
    // A position in the device's time format to an LBA; -1 when outside the disc.
    int Decode(const Drive& d, DWORD v) const {
        int lba;
        if (format_ == MCI_FORMAT_TMSF) {
            int t = int(MCI_TMSF_TRACK(v)) - d.firstTrack_;
            if (t < 0 || t >= int(d.tracks_.size())) return -1;
            int rel = (int(MCI_TMSF_MINUTE(v)) * 60 + int(MCI_TMSF_SECOND(v))) * 75 + int(MCI_TMSF_FRAME(v));
            lba = d.tracks_[size_t(t)].start + rel;
        } else if (format_ == MCI_FORMAT_MSF) {
            lba =
                (int(MCI_MSF_MINUTE(v)) * 60 + int(MCI_MSF_SECOND(v))) * 75 + int(MCI_MSF_FRAME(v)) - kLeadIn;
        } else {
            // Widened to 64 bits because v * 75 overflows 32 bits from about 57 million ms on.
            lba = int(uint64_t(v) * 75 / 1000) - kLeadIn;
        }
        // The lead-out itself is accepted: as an end position it is exclusive and means the whole
        // rest of the disc.
        if (lba < d.tracks_.front().start || lba > d.leadout_) return -1;
        return lba;
    }

    // In TMSF the position is split into track and offset: LBA 5578 in a track 2 that starts at
    // LBA 1000 is offset 4578, or track 2, 1 minute, 1 second, 3 frames.
    DWORD Encode(const Drive& d, int lba) const {
        if (format_ == MCI_FORMAT_TMSF) {
            int t = d.TrackOf(lba);
            int rel = lba - d.tracks_[size_t(t)].start;
            return MCI_MAKE_TMSF(DWORD(t + d.firstTrack_), DWORD(rel / (75 * 60)), DWORD(rel / 75 % 60),
                                 DWORD(rel % 75));
        }
        if (format_ == MCI_FORMAT_MSF) return ToMsf(lba);
        return DWORD(uint64_t(lba + kLeadIn) * 1000 / 75);
    }

    // A length: TMSF reports it as MSF, as a length has no track.
    DWORD EncodeLength(int frames) const {
        if (format_ == MCI_FORMAT_MILLISECONDS) return DWORD(uint64_t(frames) * 1000 / 75);
        return MCI_MAKE_MSF(DWORD(frames / (75 * 60)), DWORD(frames / 75 % 60), DWORD(frames % 75));
    }

    MCIERROR Status(Drive& d, DWORD flags, MCI_STATUS_PARMS* p) {
        if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
        if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
        bool media = d.MediaPresent();
        // These items can be asked without a disc. The rest wait for the media check below, since
        // they use the track table.
        switch (p->dwItem) {
        case MCI_STATUS_MEDIA_PRESENT:
            p->dwReturn = media;
            return 0;
        case MCI_STATUS_READY:
            p->dwReturn = media;
            return 0;
        case MCI_STATUS_TIME_FORMAT:
            p->dwReturn = format_;
            return 0;
        case MCI_STATUS_MODE:
            p->dwReturn = d.mode_ == Mode::DoorOpen  ? MCI_MODE_OPEN
                          : !media                   ? MCI_MODE_NOT_READY
                          : d.mode_ == Mode::Playing ? MCI_MODE_PLAY
                          : d.mode_ == Mode::Paused  ? MCI_MODE_PAUSE
                                                     : MCI_MODE_STOP;
            return 0;
        default:
            break;
        }
        if (!media) return MCIERR_DEVICE_NOT_READY;
        int count = int(d.tracks_.size());
        auto track = [&](DWORD t) { return int(t) - d.firstTrack_; };
        switch (p->dwItem) {
        case MCI_STATUS_NUMBER_OF_TRACKS:
            p->dwReturn = DWORD(count);
            return 0;
        case MCI_STATUS_CURRENT_TRACK:
            p->dwReturn = DWORD(d.TrackOf(d.position_) + d.firstTrack_);
            return 0;
        case MCI_STATUS_LENGTH:
            if (flags & MCI_TRACK) {
                int t = track(p->dwTrack);
                if (t < 0 || t >= count) return MCIERR_OUTOFRANGE;
                p->dwReturn = EncodeLength(d.tracks_[size_t(t)].length);
            } else {
                p->dwReturn = EncodeLength(d.leadout_ - d.tracks_.front().start);
            }
            return 0;
        case MCI_STATUS_POSITION:
            if (flags & MCI_TRACK) {
                int t = track(p->dwTrack);
                if (t < 0 || t >= count) return MCIERR_OUTOFRANGE;
                p->dwReturn = Encode(d, d.tracks_[size_t(t)].start);
            } else if (flags & MCI_STATUS_START) {
                p->dwReturn = Encode(d, d.tracks_.front().start);
            } else {
                p->dwReturn = Encode(d, d.position_);
            }
            return 0;
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
        }
    }

    MCIERROR Set(Drive& d, DWORD flags, MCI_SET_PARMS* p) {
        if ((flags & (MCI_SET_TIME_FORMAT | MCI_SET_AUDIO)) && !p) return MCIERR_NULL_PARAMETER_BLOCK;
        if ((flags & MCI_SET_DOOR_OPEN) && (flags & MCI_SET_DOOR_CLOSED)) return MCIERR_FLAGS_NOT_COMPATIBLE;
        if ((flags & MCI_SET_ON) && (flags & MCI_SET_OFF)) return MCIERR_FLAGS_NOT_COMPATIBLE;
        if (flags & MCI_SET_TIME_FORMAT) {
            DWORD f = p->dwTimeFormat;
            if (f != MCI_FORMAT_MILLISECONDS && f != MCI_FORMAT_MSF && f != MCI_FORMAT_TMSF)
                return MCIERR_BAD_TIME_FORMAT;
            format_ = f;
        }
        if (flags & MCI_SET_AUDIO) {
            if (p->dwAudio != MCI_SET_AUDIO_ALL && p->dwAudio > 2) return MCIERR_OUTOFRANGE;
            if (!(flags & (MCI_SET_ON | MCI_SET_OFF))) return MCIERR_MISSING_PARAMETER;
        }
        if (flags & MCI_SET_DOOR_OPEN) {
            // The waiting window is told before the disc goes, as the play can no longer finish.
            d.AbortNotify();
            d.mode_ = Mode::DoorOpen;
            d.Eject();
        }
        if (flags & MCI_SET_DOOR_CLOSED) {
            // Has to come before Load, which reads no contents while the mode is DoorOpen.
            if (d.mode_ == Mode::DoorOpen) d.mode_ = Mode::Stopped;
            // Load locks the mutex itself. It must be locked again before any return, because the
            // guard in Command unlocks it at the end. Other threads may use the drive in between,
            // so no state read earlier can be relied on afterwards.
            d.mutex_.unlock();
            MCIERROR err = d.Load(CurrentSettings());
            d.mutex_.lock();
            if (err) return err;
        }
        return 0;
    }

    MCIERROR Play(Drive& d, DWORD flags, MCI_PLAY_PARMS* p) {
        if ((flags & (MCI_FROM | MCI_TO | MCI_NOTIFY)) && !p) return MCIERR_NULL_PARAMETER_BLOCK;
        if (!d.MediaPresent()) return MCIERR_DEVICE_NOT_READY;
        // The defaults play from the current position to the end of the disc, which also resumes
        // after a pause. All checks come before StartPlay, so a rejected command leaves a running
        // play alone.
        int from = d.position_, to = d.leadout_;
        if (flags & MCI_FROM) {
            from = Decode(d, p->dwFrom);
            if (from < 0) return MCIERR_OUTOFRANGE;
        }
        if (flags & MCI_TO) {
            // The end is exclusive: the start of track 3 as the end plays track 2 to its last
            // frame and nothing of track 3.
            to = Decode(d, p->dwTo);
            if (to < 0) return MCIERR_OUTOFRANGE;
        }
        if (to < from) return MCIERR_OUTOFRANGE;
        d.StartPlay(from, to, (flags & MCI_NOTIFY) ? p->dwCallback : nullptr, id_);
        return 0;
    }

    MCIERROR Seek(Drive& d, DWORD flags, MCI_SEEK_PARMS* p) {
        if (!d.MediaPresent()) return MCIERR_DEVICE_NOT_READY;
        int to;
        // The target is settled before anything changes, so a bad position does not interrupt a
        // play. The parameter block is needed only for an explicit position.
        if (flags & MCI_SEEK_TO_START)
            to = d.tracks_.front().start;
        else if (flags & MCI_SEEK_TO_END)
            to = d.leadout_;
        else if (flags & MCI_TO) {
            if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
            to = Decode(d, p->dwTo);
            if (to < 0) return MCIERR_OUTOFRANGE;
        } else {
            return MCIERR_MISSING_PARAMETER;
        }
        // A seek ends a play, as on a drive.
        d.AbortNotify();
        if (d.mode_ == Mode::Playing || d.mode_ == Mode::Paused) d.mode_ = Mode::Stopped;
        d.position_ = to;
        return 0;
    }

    MCIDEVICEID id_;
    // Kept per open id, so changing the format through one id does not alter how another reads its
    // positions.
    DWORD format_ = MCI_FORMAT_MSF;
};

} // namespace

// The id is only reported in notifications. If the drive is already playing, Load succeeds without
// touching it and the new id joins the running play.
std::unique_ptr<Device> OpenCdAudio(MCIDEVICEID id, MCIERROR& error) {
    error = TheDrive().Load(CurrentSettings());
    if (error) return nullptr;
    return std::make_unique<CdAudio>(id);
}

void StopCdDrive() {
    TheDrive().Shutdown();
}

} // namespace mci::detail

namespace mci {

// Works only with manual output. With the system output the play thread keeps the time, and a
// second driver would make the disc run too fast.
uint32_t AdvanceCdAudio(uint32_t sectors, std::vector<int16_t>* out) {
    detail::Drive& d = detail::TheDrive();
    std::lock_guard lock(d.mutex_);
    if (d.output_ != Output::Manual) return 0;
    return d.Advance(sectors, out);
}

} // namespace mci
