/*
 * Demuxes a movie file with FFmpeg and hands out video frames one at a time, passing sound to a
 * callback as its packets turn up on the way. NextFrame pulls from the video decoder and reads
 * more packets when it runs short; ConvertFrame then scales the frame held from that call into the
 * caller's pixels. The public methods forward to one Impl, which owns the FFmpeg objects and keeps
 * the path so that a rewind can reopen the file. Its open flag guards the calls that need the
 * container or the video decoder.
 */
#include "platform/dshow/movie_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace dshow {
namespace {

// Frames larger than this are refused: a hostile file must not make us allocate without bound.
constexpr int MaxFrameSide = 4096;

AVPixelFormat ToAv(FrameLayout layout) {
    switch (layout) {
    case FrameLayout::Bgr0:
        return AV_PIX_FMT_BGR0;
    case FrameLayout::Bgr24:
        return AV_PIX_FMT_BGR24;
    case FrameLayout::Rgb565:
        return AV_PIX_FMT_RGB565LE;
    case FrameLayout::Rgb555:
        return AV_PIX_FMT_RGB555LE;
    }
    return AV_PIX_FMT_NONE;
}

int BytesPerPixel(FrameLayout layout) {
    switch (layout) {
    case FrameLayout::Bgr0:
        return 4;
    case FrameLayout::Bgr24:
        return 3;
    default:
        return 2;
    }
}

} // namespace

// Owns the raw FFmpeg pointers below; Close frees them. A null audio means the movie is treated as
// silent.
struct MovieDecoder::Impl {
    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVFrame* frame = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    int outChannels = 0;
    // False once a reopen for a rewind failed: every member above may then be null.
    bool open = false;
    bool haveFrame = false;
    bool demuxEnded = false;
    // Time of the last frame in microseconds, or -1 when none has come since the open or rewind.
    int64_t lastPts = -1;
    std::vector<int16_t> pcm;
    AudioCallback onAudio;
    // Scratch picture for ConvertFrame, reallocated when the size or format recorded below differs
    // from the one asked for.
    uint8_t* scaled[4] = {};
    int scaledPitch[4] = {};
    int scaledW = 0, scaledH = 0;
    AVPixelFormat scaledFormat = AV_PIX_FMT_NONE;

    ~Impl() { Close(); }

    // Works on a half-opened Impl and may run twice, since the FFmpeg free functions accept null
    // and the pointers are null afterwards. path and onAudio are kept, so a reopen after a rewind
    // still delivers sound to the same callback.
    void Close() {
        if (scaled[0]) av_freep(&scaled[0]);
        sws_freeContext(sws);
        sws = nullptr;
        swr_free(&swr);
        av_frame_free(&frame);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        scaledW = scaledH = 0;
        open = false;
        haveFrame = false;
    }

    // Sets *out only on success; a context that could not be opened is freed here.
    bool OpenDecoder(int index, AVCodecContext** out) {
        const AVStream* st = format->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) return false;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (!c) return false;
        if (avcodec_parameters_to_context(c, st->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
            avcodec_free_context(&c);
            return false;
        }
        c->pkt_timebase = st->time_base;
        *out = c;
        return true;
    }

    // On failure, what was already opened stays in the members for Close to free, and open stays
    // false.
    bool OpenFile(std::string* error) {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
            if (error) *error = "cannot open the file";
            return false;
        }
        if (avformat_find_stream_info(format, nullptr) < 0) {
            if (error) *error = "cannot read the streams";
            return false;
        }
        videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex < 0 || !OpenDecoder(videoIndex, &video)) {
            if (error) *error = "no video stream that can be decoded";
            return false;
        }
        if (video->width <= 0 || video->height <= 0 || video->width > MaxFrameSide ||
            video->height > MaxFrameSide) {
            if (error) *error = "the frame size is out of range";
            return false;
        }
        // Passing the video stream as the related one makes FFmpeg prefer audio from the same
        // program.
        audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
        // Sound is optional: if its decoder or resampler cannot be set up, both are dropped and
        // the movie opens without audio.
        if (audioIndex >= 0 && !OpenAudio()) {
            avcodec_free_context(&audio);
            swr_free(&swr);
            audioIndex = -1;
        }
        frame = av_frame_alloc();
        audioFrame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !audioFrame || !packet) {
            if (error) *error = "out of memory";
            return false;
        }
        open = true;
        return true;
    }

    // Keeps the file's sample rate and converts just the sample format and channel layout. Six
    // channels are mixed down to 2, while mono stays 1.
    bool OpenAudio() {
        if (!OpenDecoder(audioIndex, &audio)) return false;
        if (audio->sample_rate <= 0 || audio->ch_layout.nb_channels <= 0) return false;
        outChannels = std::min(audio->ch_layout.nb_channels, 2);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, outChannels);
        const int rc =
            swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, audio->sample_rate, &audio->ch_layout,
                                audio->sample_fmt, audio->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        return rc >= 0 && swr_init(swr) >= 0;
    }

    void DrainAudio() {
        while (avcodec_receive_frame(audio, audioFrame) >= 0) {
            // An upper bound that includes samples the resampler still holds; swr_convert returns
            // the real count, and that is what the callback gets.
            const int n = swr_get_out_samples(swr, audioFrame->nb_samples);
            if (n > 0) {
                pcm.resize(size_t(n) * size_t(outChannels));
                uint8_t* out = reinterpret_cast<uint8_t*>(pcm.data());
                const int got =
                    swr_convert(swr, &out, n, const_cast<const uint8_t**>(audioFrame->extended_data),
                                audioFrame->nb_samples);
                // Runs inside NextFrame on the caller's thread. The samples live in pcm, which the
                // next conversion overwrites, so the callback has to copy what it wants to keep.
                if (got > 0 && onAudio) onAudio(pcm.data(), size_t(got));
            }
            av_frame_unref(audioFrame);
        }
    }

    // Asks the decoder for a frame before reading, because one packet may yield several frames or
    // none. EAGAIN means it needs more input, and the loop then feeds it one packet.
    Step Next(int64_t* pts) {
        if (!open) return Step::Error;
        for (;;) {
            const int r = avcodec_receive_frame(video, frame);
            if (r >= 0) {
                const int64_t ts = frame->best_effort_timestamp;
                const AVRational tb = format->streams[videoIndex]->time_base;
                int64_t us = ts == AV_NOPTS_VALUE ? -1 : av_rescale_q(ts, tb, AVRational{1, 1000000});
                const int64_t start = format->streams[videoIndex]->start_time;
                // Makes times count from the stream's start. With a time base of 1/90000, a
                // timestamp of 183600 and a start of 180000 give 2040000 - 2000000 = 40000
                // microseconds.
                if (us >= 0 && start != AV_NOPTS_VALUE) us -= av_rescale_q(start, tb, AVRational{1, 1000000});
                // A frame with no timestamp, or one before the start, is placed one frame duration
                // after the previous frame, or at 0 if it is the first.
                if (us < 0) us = lastPts < 0 ? 0 : lastPts + FrameDuration();
                lastPts = us;
                haveFrame = true;
                if (pts) *pts = us;
                return Step::Frame;
            }
            if (r == AVERROR_EOF) return Step::End;
            if (r != AVERROR(EAGAIN)) return Step::Error;
            // The decoders have already been told that input is over, so there is nothing left to
            // feed.
            if (demuxEnded) return Step::End;
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                demuxEnded = true;
                // A null packet puts the decoder in draining mode, so frames held back for
                // reordering still come out before AVERROR_EOF ends the loop.
                avcodec_send_packet(video, nullptr);
                if (audio) {
                    avcodec_send_packet(audio, nullptr);
                    DrainAudio();
                }
                continue;
            }
            if (packet->stream_index == videoIndex) {
                // A damaged packet is skipped; the decoder goes on with the next one.
                avcodec_send_packet(video, packet);
            } else if (audio && packet->stream_index == audioIndex) {
                if (avcodec_send_packet(audio, packet) >= 0) DrainAudio();
            }
            // Reached for packets of unused streams too; the packet must give up its data before
            // the next read fills it.
            av_packet_unref(packet);
        }
    }

    // Microseconds per frame from the average rate: 25/1 gives 40000, and 30000/1001 gives 33367.
    // Without a usable rate 40000 is assumed, which is 25 frames a second.
    int64_t FrameDuration() const {
        const AVRational fr = format->streams[videoIndex]->avg_frame_rate;
        if (fr.num > 0 && fr.den > 0) return av_rescale(1000000, fr.den, fr.num);
        return 40000;
    }

    bool Rewind() {
        // The file was lost at an earlier rewind.
        if (!open) return false;
        // Seeks to the stream's own start time, which need not be 0; the backward flag picks a
        // keyframe at or before it.
        bool ok = av_seek_frame(format, videoIndex,
                                format->streams[videoIndex]->start_time == AV_NOPTS_VALUE
                                    ? 0
                                    : format->streams[videoIndex]->start_time,
                                AVSEEK_FLAG_BACKWARD) >= 0;
        if (ok) {
            // Drops frames decoded before the seek and takes the decoder out of draining mode;
            // after the end it would otherwise refuse new packets.
            avcodec_flush_buffers(video);
            if (audio) avcodec_flush_buffers(audio);
        } else {
            // Some files cannot seek: read them again from the start.
            Close();
            ok = OpenFile(nullptr);
        }
        // If this stayed set, Next would report the end as soon as the decoder asked for its first
        // packet.
        demuxEnded = false;
        lastPts = -1;
        return ok;
    }
};

MovieDecoder::MovieDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieDecoder> MovieDecoder::Open(const std::string& path, std::string* error) {
    // The log level is global to FFmpeg, so this affects its other users in the process as well.
    av_log_set_level(AV_LOG_ERROR);
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    if (!impl->OpenFile(error)) return nullptr;
    return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(impl)));
}

int MovieDecoder::Width() const {
    return impl_->open ? impl_->video->width : 0;
}
int MovieDecoder::Height() const {
    return impl_->open ? impl_->video->height : 0;
}
int64_t MovieDecoder::DurationMicroseconds() const {
    // FFmpeg gives the container's duration in microseconds already; an unknown one is negative
    // and becomes 0.
    return impl_->open && impl_->format->duration > 0 ? impl_->format->duration : 0;
}
bool MovieDecoder::HasAudio() const {
    return impl_->audio != nullptr;
}
int MovieDecoder::AudioRate() const {
    return impl_->audio ? impl_->audio->sample_rate : 0;
}
int MovieDecoder::AudioChannels() const {
    return impl_->audio ? impl_->outChannels : 0;
}
void MovieDecoder::SetAudioCallback(AudioCallback callback) {
    impl_->onAudio = std::move(callback);
}

MovieDecoder::Step MovieDecoder::NextFrame(int64_t* pts) {
    return impl_->Next(pts);
}

bool MovieDecoder::SeekToStart() {
    return impl_->Rewind();
}

// Works in two steps: scale and convert into the scratch picture, then copy row by row. Just the
// visible bytes of a row are written, so padding between the caller's rows is left alone. The
// pitch must cover a full row, for example 1920 bytes for 640 pixels of Bgr24.
bool MovieDecoder::ConvertFrame(uint8_t* pixels, int pitch, int width, int height, FrameLayout layout) {
    Impl& m = *impl_;
    if (!m.open || !m.haveFrame || !pixels || width <= 0 || height <= 0 || width > MaxFrameSide ||
        height > MaxFrameSide || pitch < width * BytesPerPixel(layout))
        return false;
    const AVPixelFormat target = ToAv(layout);
    const AVFrame* f = m.frame;
    // avcodec_receive_frame empties the frame before trying to fill it, so after NextFrame has
    // returned End the size is 0 although haveFrame is still true.
    if (f->width <= 0 || f->height <= 0) return false;
    // Returns the same context while sizes and formats are unchanged and builds a new one
    // otherwise, which also covers a movie whose frame size changes midway.
    m.sws = sws_getCachedContext(m.sws, f->width, f->height, AVPixelFormat(f->format), width, height, target,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m.sws) return false;
    if (m.scaledW != width || m.scaledH != height || m.scaledFormat != target) {
        if (m.scaled[0]) av_freep(&m.scaled[0]);
        // Rows are aligned to 32 bytes, so 100 pixels of Bgr24 take 320 bytes instead of 300. That
        // is why the copy below uses separate pitches for source and destination.
        if (av_image_alloc(m.scaled, m.scaledPitch, width, height, target, 32) < 0) {
            // A zero size matches no valid request, so the next call tries to allocate again.
            m.scaledW = m.scaledH = 0;
            return false;
        }
        m.scaledW = width;
        m.scaledH = height;
        m.scaledFormat = target;
    }
    sws_scale(m.sws, f->data, f->linesize, 0, f->height, m.scaled, m.scaledPitch);
    const size_t rowBytes = size_t(width) * size_t(BytesPerPixel(layout));
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = pixels + size_t(y) * size_t(pitch);
        std::memcpy(dst, m.scaled[0] + size_t(y) * size_t(m.scaledPitch[0]), rowBytes);
        // Sets bit 15, which lies in the second byte of a little-endian pixel: white goes from
        // 0x7FFF to 0xFFFF, and pixel 3 has that byte at offset 7.
        if (layout == FrameLayout::Rgb555)
            for (int x = 0; x < width; ++x)
                dst[2 * x + 1] |= 0x80;
    }
    return true;
}

} // namespace dshow
