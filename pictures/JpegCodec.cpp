#include "pictures/JpegCodec.h"

#include <csetjmp>
#include <cstring>

// libjpeg's headers need size_t and FILE first.
#include <jerror.h>
#include <jpeglib.h>

#include "pictures/PictureLimits.h"

namespace jpeg {

struct Decoder::State {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool created = false;
};

namespace {

Decoder::State* StateOf(j_common_ptr cinfo) {
    // The error manager is the second member; the decompressor's client_data points at the state.
    return static_cast<Decoder::State*>(cinfo->client_data);
}

// Instead of libjpeg's exit(): keep the text and jump back to the call that began the step.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    Decoder::State* s = StateOf(cinfo);
    (*cinfo->err->format_message)(cinfo, s->message);
    std::longjmp(s->jump, 1);
}

// Warnings that mean the data is damaged (a truncated file, a broken entropy segment) fail the
// decode: libjpeg would otherwise hand back grey or garbled rows as if all were well.
bool IsDamageWarning(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

void EmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && IsDamageWarning(cinfo->err->msg_code)) ErrorExit(cinfo);
    // Trace messages and harmless warnings are dropped: nothing is printed.
}

void OutputMessage(j_common_ptr) {}

// A progressive file can hold any number of scans, each a pass over the picture: a crafted file
// with thousands of them would keep the decoder busy for minutes. Real pictures have about ten.
constexpr int kMaxScans = 500;

void ProgressMonitor(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        Decoder::State* s = StateOf(cinfo);
        std::strcpy(s->message, "too many scans");
        std::longjmp(s->jump, 1);
    }
}

} // namespace

Decoder::Decoder()
    : state_(std::make_unique<State>()), maxPixels_(kMaxPicturePixels), memoryLimit_(768L * 1024 * 1024) {}

Decoder::~Decoder() {
    if (state_->created) jpeg_destroy_decompress(&state_->cinfo);
}

bool Decoder::StartHeader() {
    // Called inside the setjmp frame of ReadHeader.
    jpeg_read_header(&state_->cinfo, TRUE);
    const jpeg_decompress_struct& c = state_->cinfo;
    if (!PictureSizeAcceptable(c.image_width, c.image_height) ||
        int64_t(c.image_width) * int64_t(c.image_height) > maxPixels_) {
        error_ = "picture too large";
        return false;
    }
    width_ = int(c.image_width);
    height_ = int(c.image_height);
    headerRead_ = true;
    return true;
}

static void Prepare(Decoder::State& s) {
    std::memset(&s.cinfo, 0, sizeof s.cinfo);
    s.cinfo.err = jpeg_std_error(&s.err);
    s.err.error_exit = ErrorExit;
    s.err.emit_message = EmitMessage;
    s.err.output_message = OutputMessage;
    s.cinfo.client_data = &s;
    std::memset(&s.progress, 0, sizeof s.progress);
    s.progress.progress_monitor = ProgressMonitor;
}

bool Decoder::ReadHeader(std::FILE* file) {
    if (headerRead_ || state_->created || !file) return false;
    State& s = *state_;
    Prepare(s);
    if (setjmp(s.jump)) {
        error_ = s.message;
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.mem->max_memory_to_use = memoryLimit_;
    s.cinfo.progress = &s.progress;
    jpeg_stdio_src(&s.cinfo, file);
    return StartHeader();
}

bool Decoder::ReadHeader(std::span<const uint8_t> data) {
    if (headerRead_ || state_->created) return false;
    State& s = *state_;
    Prepare(s);
    if (setjmp(s.jump)) {
        error_ = s.message;
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.mem->max_memory_to_use = memoryLimit_;
    s.cinfo.progress = &s.progress;
    // libjpeg reports an empty buffer as an error of its own.
    jpeg_mem_src(&s.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    return StartHeader();
}

namespace {

// One decoded row (samples red, green, blue or one grey sample) into the destination's form.
void ConvertRow(Form form, const JSAMPLE* in, int components, int width, uint8_t* out) {
    const int step = components;
    const int gi = components == 1 ? 0 : 1;
    const int bi = components == 1 ? 0 : 2;
    switch (form) {
    case Form::Indexed8:
        for (int x = 0; x < width; ++x) {
            const int v = in[x] + kFirstQuantisedIndex;
            out[x] = uint8_t(v > 245 ? 245 : v);
        }
        break;
    case Form::Rgb565:
        for (int x = 0; x < width; ++x, in += step) {
            const uint16_t p = uint16_t((in[0] & 0xF8) << 8 | (in[gi] & 0xFC) << 3 | (in[bi] & 0xF8) >> 3);
            out[2 * x] = uint8_t(p);
            out[2 * x + 1] = uint8_t(p >> 8);
        }
        break;
    case Form::Rgb555:
        for (int x = 0; x < width; ++x, in += step) {
            const uint16_t p =
                uint16_t(0x8000 | (in[0] & 0xF8) << 7 | (in[gi] & 0xF8) << 2 | (in[bi] & 0xF8) >> 3);
            out[2 * x] = uint8_t(p);
            out[2 * x + 1] = uint8_t(p >> 8);
        }
        break;
    case Form::Bgr24:
        for (int x = 0; x < width; ++x, in += step) {
            out[3 * x] = in[bi];
            out[3 * x + 1] = in[gi];
            out[3 * x + 2] = in[0];
        }
        break;
    }
}

} // namespace

bool Decoder::Decode(Form form, uint8_t* pixels, ptrdiff_t pitch) {
    if (!headerRead_ || decoded_ || !pixels) return false;
    decoded_ = true;
    State& s = *state_;
    jpeg_decompress_struct& c = s.cinfo;
    if (setjmp(s.jump)) {
        error_ = s.message;
        return false;
    }
    c.out_color_space = c.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    if (form == Form::Indexed8) {
        c.quantize_colors = TRUE;
        c.desired_number_of_colors = kQuantisedColors;
        c.two_pass_quantize = TRUE;
    }
    jpeg_start_decompress(&c);
    const int components = c.output_components;
    const bool indexed = form == Form::Indexed8;
    if ((!indexed && components != 1 && components != 3) || (indexed && components != 1) ||
        int(c.output_width) != width_ || int(c.output_height) != height_) {
        std::strcpy(s.message, "unsupported colour layout");
        error_ = s.message;
        return false;
    }
    JSAMPARRAY row = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                            JDIMENSION(width_) * JDIMENSION(components), 1);
    while (c.output_scanline < c.output_height) {
        const JDIMENSION y = c.output_scanline;
        if (jpeg_read_scanlines(&c, row, 1) != 1) {
            std::strcpy(s.message, "no scanline");
            error_ = s.message;
            return false;
        }
        ConvertRow(form, row[0], components, width_, pixels + ptrdiff_t(y) * pitch);
    }
    if (indexed) {
        const int n =
            c.actual_number_of_colors < kQuantisedColors ? c.actual_number_of_colors : kQuantisedColors;
        const bool grey = c.out_color_components == 1;
        for (int i = 0; i < n; ++i) {
            colors_[size_t(i)].peRed = c.colormap[0][i];
            colors_[size_t(i)].peGreen = c.colormap[grey ? 0 : 1][i];
            colors_[size_t(i)].peBlue = c.colormap[grey ? 0 : 2][i];
            colors_[size_t(i)].peFlags = 0;
        }
        colorCount_ = n;
    }
    jpeg_finish_decompress(&c);
    return true;
}

} // namespace jpeg
