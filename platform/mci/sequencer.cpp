// The "sequencer" device: a MIDI file played by FluidSynth. The file is read whole at open and
// handed to the player from memory; the player runs on the synthesiser's sample clock, so it
// advances exactly as far as audio is rendered: by FluidSynth's audio thread for the system
// output, by RenderSequencer for the manual one. Pausing simply stops rendering, so the notes
// that sound go on where they stopped.
#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/mci/devices.h"

namespace mci::detail {
namespace {

// Loads a MIDI file, checks its framing and renders it to stereo float samples while answering MCI
// commands. OpenSequencer validates the request and the file, then builds a Sequencer, whose Start
// creates the synthesiser, the player and, for the system output, the audio driver. Commands
// change a small playback state, and RenderInto, reached from AudioCallback or Render, reads that
// state to decide whether samples are produced. Both sides take the object's mutex, so a command
// falls between two renders and never inside one. The end of the song is found while rendering,
// and its notification is posted from there.
constexpr size_t kMaxMidiFile = 16u << 20;

// Where both locks are held, this one is taken first and the Sequencer's mutex_ second, as in
// RenderSequencer. Taking them the other way round could deadlock.
std::mutex gOpenLock; // guards gCurrent against RenderSequencer
class Sequencer;
// Not owning. Set at the end of a successful Start and cleared by the destructor, so null means
// that the sequencer is free.
Sequencer* gCurrent = nullptr;

// The dot has to come after the last separator of either kind: "songs.mid/tune" has no extension,
// while "songs/TUNE.MID" gives "mid".
bool HasMidiExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot + 1);
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "mid" || ext == "midi" || ext == "rmi";
}

// Big-endian, as chunk lengths are in MIDI files: 00 00 00 06 gives 6. The bytes are widened
// before the shift so that a high top byte does not run into the sign of an int.
uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A Standard MIDI File (or one wrapped in a RIFF RMID file): the header chunk and at least one
// track chunk inside the data. Returns the offset of the SMF data, or -1.
long FindSmf(const std::vector<uint8_t>& d) {
    size_t at = 0;
    // The wrapper takes 20 bytes: "RIFF", a size, "RMID", "data" and another size, four bytes
    // each.
    if (d.size() >= 20 && std::memcmp(d.data(), "RIFF", 4) == 0 &&
        std::memcmp(d.data() + 8, "RMID", 4) == 0 && std::memcmp(d.data() + 12, "data", 4) == 0)
        at = 20;
    // 14 bytes of header chunk plus the 8 bytes that start a track chunk, so a bare file needs at
    // least 22. This also makes the fixed reads below stay inside the data.
    if (d.size() < at + 14 + 8 || std::memcmp(d.data() + at, "MThd", 4) != 0) return -1;
    uint32_t headerLen = Be32(d.data() + at + 4);
    // The subtraction cannot wrap after the size check above. A header longer than 6 bytes is
    // accepted, and its extra bytes are skipped.
    if (headerLen < 6 || headerLen > d.size() - at - 8) return -1;
    const uint8_t* h = d.data() + at + 8;
    unsigned format = unsigned(h[0]) << 8 | h[1], tracks = unsigned(h[2]) << 8 | h[3],
             division = unsigned(h[4]) << 8 | h[5];
    if (format > 2 || tracks == 0 || division == 0) return -1;
    // With at = 0 and a header length of 6 the track chunk starts at 14. The length check keeps
    // this at or below d.size(), so the unsigned subtraction below cannot wrap.
    size_t track = at + 8 + headerLen;
    if (d.size() - track < 8 || std::memcmp(d.data() + track, "MTrk", 4) != 0) return -1;
    return long(at);
}

enum class Mode { Stopped, Playing, Paused };

// Being stopped does not rewind: the player keeps its place because nothing renders it, and a
// later play goes on from there. Rewind is what returns to the start.
class Sequencer final : public Device {
  public:
    Sequencer(MCIDEVICEID id, std::vector<uint8_t> data, long smfAt)
        : id_(id), data_(std::move(data)), smfAt_(smfAt) {}

    // The order matters. The driver goes first because its thread calls RenderInto, which uses the
    // synthesiser and the player; the player goes before the synthesiser it was made for. Each
    // pointer is tested because Start may have failed halfway.
    ~Sequencer() override {
        {
            std::lock_guard lock(gOpenLock);
            if (gCurrent == this) gCurrent = nullptr;
        }
        if (driver_) delete_fluid_audio_driver(driver_); // joins the audio thread
        if (player_) delete_fluid_player(player_);
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    // On an error the partly built object is left as it is; OpenSequencer drops it and the
    // destructor frees what exists.
    MCIERROR Start(const Settings& s) {
        // A static initialiser, so the log functions are replaced once per process, at the first
        // Start.
        static const bool quiet = [] {
            // Missing presets and the like are the song's business, not the terminal's.
            fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
            fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
            fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
            fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
            return true;
        }();
        (void)quiet;
        settings_ = new_fluid_settings();
        if (!settings_) return MCIERR_OUT_OF_MEMORY;
        fluid_settings_setstr(settings_, "player.timing-source", "sample");
        // Has to equal kSequencerRate, since Status converts rendered frames to milliseconds with
        // that constant.
        fluid_settings_setnum(settings_, "synth.sample-rate", kSequencerRate);
        fluid_settings_setnum(settings_, "synth.gain", 0.6);
        fluid_settings_setint(settings_, "synth.lock-memory", 0);
        synth_ = new_fluid_synth(settings_);
        if (!synth_) return MCIERR_SEQ_NOMIDIPRESENT;
        if (!s.soundFont.empty() && fluid_synth_sfload(synth_, s.soundFont.c_str(), 1) == FLUID_FAILED)
            return MCIERR_SEQ_NOMIDIPRESENT;
        // The player must exist before the driver, whose thread may call back as soon as it is
        // created. Until the first play the mode is Stopped and ended_ is false, so such calls
        // give silence.
        if (!MakePlayer()) return MCIERR_INVALID_FILE;
        if (s.sequencerOutput == Output::System) {
            // FluidSynth's configured driver first, then the usual Linux sound systems.
            driver_ = new_fluid_audio_driver2(settings_, &Sequencer::AudioCallback, this);
            for (const char* name : {"pipewire", "pulseaudio", "alsa", "sdl2", "oss"}) {
                // Tested before each attempt, so a driver opened above or under the previous name
                // ends the search.
                if (driver_) break;
                if (fluid_settings_setstr(settings_, "audio.driver", name) == FLUID_OK)
                    driver_ = new_fluid_audio_driver2(settings_, &Sequencer::AudioCallback, this);
            }
            if (!driver_) return MCIERR_HARDWARE;
        }
        // Registered last, so a failed Start never occupies the sequencer.
        std::lock_guard lock(gOpenLock);
        gCurrent = this;
        return 0;
    }

    // Holds mutex_ throughout, so the helpers called from here must not lock it again.
    MCIERROR Command(UINT command, DWORD flags, void* params) override {
        std::lock_guard lock(mutex_);
        // Every parameter block begins with dwCallback, so it can be read before the command is
        // known.
        auto* generic = static_cast<MCI_GENERIC_PARMS*>(params);
        win::HWND callback = generic ? generic->dwCallback : nullptr;
        if ((flags & MCI_NOTIFY) && !params) return MCIERR_NULL_PARAMETER_BLOCK;
        MCIERROR err = 0;
        switch (command) {
        case MCI_PLAY:
            err = Play(flags, static_cast<MCI_PLAY_PARMS*>(params));
            break;
        // Held notes are not cut off, unlike in MCI_STOP, so they continue on resume. After the
        // natural end a pause leaves the mode Stopped but silences the dying tail.
        case MCI_PAUSE:
            if (mode_ == Mode::Playing) mode_ = Mode::Paused;
            silenced_ = true;
            AbortNotify();
            break;
        case MCI_STOP:
            fluid_synth_all_sounds_off(synth_, -1);
            mode_ = Mode::Stopped;
            silenced_ = true;
            AbortNotify();
            break;
        case MCI_SEEK:
            err = Seek(flags, static_cast<MCI_SEEK_PARMS*>(params));
            break;
        // Only quiets the device; the FluidSynth objects live until the destructor.
        case MCI_CLOSE:
            AbortNotify();
            mode_ = Mode::Stopped;
            silenced_ = true;
            break;
        case MCI_STATUS:
            err = Status(flags, static_cast<MCI_STATUS_PARMS*>(params));
            break;
        case MCI_SET:
            if (flags & MCI_SET_TIME_FORMAT) {
                if (!params) return MCIERR_NULL_PARAMETER_BLOCK;
                if (static_cast<MCI_SET_PARMS*>(params)->dwTimeFormat != MCI_FORMAT_MILLISECONDS)
                    return MCIERR_BAD_TIME_FORMAT;
            }
            break;
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
        }
        // A command with its own notification: it is done at once, except play, which notifies at
        // the end of the song.
        if (!err && (flags & MCI_NOTIFY) && command != MCI_PLAY) Notify(callback, MCI_NOTIFY_SUCCESSFUL, id_);
        return err;
    }

    // Appends 2 * frames samples to out even if the song ends earlier or is not playing. The
    // buffers start at zero because RenderInto leaves them untouched when there is nothing to
    // sound.
    uint32_t Render(uint32_t frames, std::vector<float>* out) {
        std::vector<float> left(frames), right(frames);
        uint32_t played = RenderInto(frames, left.data(), right.data());
        if (out)
            for (uint32_t i = 0; i < frames; ++i) {
                out->push_back(left[i]);
                out->push_back(right[i]);
            }
        return played;
    }

  private:
    // Replaces any existing player with a fresh one at the start of the song. The pointer and the
    // size both skip smfAt_, so a RIFF wrapper never reaches FluidSynth.
    bool MakePlayer() {
        if (player_) delete_fluid_player(player_);
        player_ = new_fluid_player(synth_);
        if (!player_) return false;
        const uint8_t* smf = data_.data() + smfAt_;
        return fluid_player_add_mem(player_, smf, data_.size() - size_t(smfAt_)) == FLUID_OK;
    }

    MCIERROR Play(DWORD flags, MCI_PLAY_PARMS* p) {
        if ((flags & (MCI_FROM | MCI_TO)) && !p) return MCIERR_NULL_PARAMETER_BLOCK;
        if (flags & MCI_TO) return MCIERR_UNSUPPORTED_FUNCTION;
        if (flags & MCI_FROM) {
            if (p->dwFrom != 0) return MCIERR_OUTOFRANGE;
            // Clears ended_ as well, so a finished song plays again. Without MCI_FROM a finished
            // song takes the ended_ branch below.
            Rewind();
        }
        // One fluid_player_play per player; resuming after a pause or stop merely switches
        // rendering on again.
        if (!started_) {
            if (fluid_player_play(player_) != FLUID_OK) return MCIERR_INVALID_FILE;
            started_ = true;
        }
        // A new notification replaces one still pending.
        if (notifyWindow_ && (flags & MCI_NOTIFY)) Notify(notifyWindow_, MCI_NOTIFY_SUPERSEDED, id_);
        // Reading p is valid here because Command has already refused MCI_NOTIFY without a block.
        notifyWindow_ = (flags & MCI_NOTIFY) ? p->dwCallback : nullptr;
        if (ended_) {
            // At the end already: the play is over at once.
            Finish();
            return 0;
        }
        mode_ = Mode::Playing;
        silenced_ = false;
        return 0;
    }

    // The start is the one position that can be reached, by MCI_SEEK_TO_START or by MCI_TO with 0.
    // The checks come before any change, so a refused seek leaves playback and its notification
    // alone.
    MCIERROR Seek(DWORD flags, MCI_SEEK_PARMS* p) {
        if (flags & MCI_SEEK_TO_END) return MCIERR_UNSUPPORTED_FUNCTION;
        if (flags & MCI_TO) {
            if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
            if (p->dwTo != 0) return MCIERR_OUTOFRANGE;
        } else if (!(flags & MCI_SEEK_TO_START)) {
            return MCIERR_MISSING_PARAMETER;
        }
        AbortNotify();
        Rewind();
        return 0;
    }

    // The old notes and controller settings are cleared first, or they would carry over into the
    // new run. The mode ends as Stopped; Play sets it to Playing afterwards.
    void Rewind() {
        fluid_synth_all_sounds_off(synth_, -1);
        fluid_synth_system_reset(synth_);
        MakePlayer();
        started_ = false;
        ended_ = false;
        frames_ = 0;
        mode_ = Mode::Stopped;
    }

    MCIERROR Status(DWORD flags, MCI_STATUS_PARMS* p) {
        if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
        if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
        switch (p->dwItem) {
        case MCI_STATUS_MODE:
            p->dwReturn = mode_ == Mode::Playing  ? MCI_MODE_PLAY
                          : mode_ == Mode::Paused ? MCI_MODE_PAUSE
                                                  : MCI_MODE_STOP;
            return 0;
        case MCI_STATUS_POSITION:
            // The 64-bit count keeps the product from overflowing: 66150 frames * 1000 / 44100
            // gives 1500 ms.
            p->dwReturn = DWORD(frames_ * 1000 / kSequencerRate);
            return 0;
        case MCI_STATUS_READY:
        case MCI_STATUS_MEDIA_PRESENT:
            p->dwReturn = 1;
            return 0;
        case MCI_STATUS_TIME_FORMAT:
            p->dwReturn = MCI_FORMAT_MILLISECONDS;
            return 0;
        case MCI_STATUS_NUMBER_OF_TRACKS:
            p->dwReturn = 1;
            return 0;
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
        }
    }

    void AbortNotify() {
        if (notifyWindow_) Notify(notifyWindow_, MCI_NOTIFY_ABORTED, id_);
        notifyWindow_ = nullptr;
    }

    // Called with mutex_ held, from Play or from the rendering loop. It leaves silenced_ alone,
    // which lets the tail sound after a natural end.
    void Finish() {
        mode_ = Mode::Stopped;
        ended_ = true;
        if (notifyWindow_) Notify(notifyWindow_, MCI_NOTIFY_SUCCESSFUL, id_);
        notifyWindow_ = nullptr;
    }

    // Returns the frames of the playing song, so the tail counts as 0 although samples are
    // written. Callers must pass zeroed buffers.
    uint32_t RenderInto(uint32_t frames, float* left, float* right) {
        std::lock_guard lock(mutex_);
        if (mode_ != Mode::Playing) {
            // After the natural end the last notes and the reverb die away instead of stopping dead.
            if (ended_ && !silenced_) fluid_synth_write_float(synth_, int(frames), left, 0, 1, right, 0, 1);
            return 0;
        }
        constexpr uint32_t kBlock = 64; // the end is noticed within a block
        uint32_t done = 0;
        while (done < frames && mode_ == Mode::Playing) {
            // A request for 100 frames is rendered as 64 and then 36.
            uint32_t n = std::min(kBlock, frames - done);
            fluid_synth_write_float(synth_, int(n), left + done, 0, 1, right + done, 0, 1);
            done += n;
            frames_ += n;
            // The player lingers two seconds after the last event; the song ends at that event.
            int total = fluid_player_get_total_ticks(player_);
            // A total of 0 gives no end to compare with, so then the player's status alone
            // decides.
            if (fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING ||
                (total > 0 && fluid_player_get_current_tick(player_) >= total))
                Finish();
        }
        return done;
    }

    // Runs on the audio driver's thread. Zeroing first gives silence while stopped or paused, and
    // the effects buffers stay unused since fluid_synth_write_float already mixes into the stereo
    // pair.
    static int AudioCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
        auto* self = static_cast<Sequencer*>(data);
        if (nout < 2 || len <= 0) return FLUID_OK;
        std::fill(out[0], out[0] + len, 0.0f);
        std::fill(out[1], out[1] + len, 0.0f);
        self->RenderInto(uint32_t(len), out[0], out[1]);
        return FLUID_OK;
    }

    std::mutex mutex_;
    MCIDEVICEID id_;
    // Kept after loading because Rewind builds each new player from it.
    std::vector<uint8_t> data_;
    long smfAt_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    Mode mode_ = Mode::Stopped;
    bool started_ = false;
    bool ended_ = false;
    bool silenced_ = false; // stopped, paused or closed: no tail is rendered
    // Frames rendered while playing since the last rewind; the tail is not counted.
    uint64_t frames_ = 0;
    // Null when no notification is pending; cleared once one is posted, so a play is not reported
    // twice.
    win::HWND notifyWindow_ = nullptr;
};

} // namespace

// Returns null with error set on failure, or the device with error 0. The checks run from cheap to
// costly, so a busy sequencer is reported before a missing file, and a missing file before a wrong
// extension.
std::unique_ptr<Device> OpenSequencer(MCIDEVICEID id, const std::string& path, MCIERROR& error) {
    Settings s = CurrentSettings();
    if (s.sequencerOutput == Output::None) {
        error = MCIERR_SEQ_NOMIDIPRESENT;
        return nullptr;
    }
    {
        std::lock_guard lock(gOpenLock);
        if (gCurrent) {
            error = MCIERR_SEQ_PORT_INUSE;
            return nullptr;
        }
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = MCIERR_FILE_NOT_FOUND;
        return nullptr;
    }
    if (!HasMidiExtension(path)) {
        std::fclose(f);
        error = MCIERR_EXTENSION_NOT_FOUND;
        return nullptr;
    }
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    // Reading stops once the limit is passed, so at most one buffer beyond 16 MiB is stored. A
    // file of exactly 16777216 bytes is accepted; one byte more is refused below.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && data.size() <= kMaxMidiFile)
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    long at = data.size() <= kMaxMidiFile ? FindSmf(data) : -1;
    if (at < 0) {
        error = MCIERR_INVALID_FILE;
        return nullptr;
    }
    auto seq = std::make_unique<Sequencer>(id, std::move(data), at);
    error = seq->Start(s);
    if (error) return nullptr;
    return seq;
}

} // namespace mci::detail

namespace mci {

// The lock is held during the whole render, so the destructor cannot free the sequencer meanwhile.
// With none open, out still receives the requested length as silence.
uint32_t RenderSequencer(uint32_t frames, std::vector<float>* out) {
    std::lock_guard lock(detail::gOpenLock);
    if (!detail::gCurrent) {
        if (out) out->insert(out->end(), size_t(frames) * 2, 0.0f);
        return 0;
    }
    return detail::gCurrent->Render(frames, out);
}

} // namespace mci
