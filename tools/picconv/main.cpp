// picconv: loads a picture the game accepts (BMP, JPEG, TQX) with the game's own loaders and writes
// it as PPM or PNG, for tests and for looking at files.
//
//   picconv [--depth 8|16|24] [--frame N] [--info] <input> [<output.png|output.ppm>]
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pictures/PictureFile.h"
#include "tools/picconv/ImageWriters.h"
#include "tools/picconv/PictureToRgb.h"

namespace {

// Returns the exit code for a wrong command line, 2, so callers can write return Usage(). Load and
// write failures exit with 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: picconv [--depth 8|16|24] [--frame N] [--info] <input> [<output.png|.ppm>]\n");
    return 2;
}

// Accepts a whole decimal number only: "12x" stops at the x and an empty string consumes nothing,
// so both fail. The limits also reject the extreme values strtol returns on overflow and keep the
// cast to int lossless. On failure out is unchanged.
bool ParseInt(const char* s, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!end || *end || end == s || v < -1000000 || v > 1000000) return false;
    out = int(v);
    return true;
}

// Only s is lowered, so tail must be given in lower case.
bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    picconv::Options options;
    bool info = false;
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // As the last argument, --depth has no value to take; it then falls through to the test
        // for a leading '-' and ends in Usage(). The same holds for --frame.
        if (a == "--depth" && i + 1 < argc) {
            if (!ParseInt(argv[++i], options.jpegDepth)) return Usage();
        } else if (a == "--frame" && i + 1 < argc) {
            if (!ParseInt(argv[++i], options.frame)) return Usage();
        } else if (a == "--info") {
            info = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return Usage();
        } else if (input.empty()) {
            input = a;
        } else if (output.empty()) {
            output = a;
        } else {
            return Usage();
        }
    }
    // The output may be left out only with --info; with both given, the details are printed and
    // the file is written too.
    if (input.empty() || (output.empty() && !info)) return Usage();

    picconv::RgbPicture picture;
    std::string error;
    if (!picconv::LoadPictureRgb(input, options, picture, error)) {
        std::fprintf(stderr, "picconv: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    if (info)
        std::printf("%s: %d x %d, %d bits, %d frame%s\n", input.c_str(), picture.width, picture.height,
                    picture.depth, picture.frameCount, picture.frameCount == 1 ? "" : "s");
    if (output.empty()) return 0;

    std::vector<uint8_t> bytes;
    if (EndsWith(output, ".png"))
        bytes = picconv::EncodePng(picture.width, picture.height, picture.rgb);
    else if (EndsWith(output, ".ppm") || EndsWith(output, ".pnm"))
        bytes = picconv::EncodePpm(picture.width, picture.height, picture.rgb);
    else {
        std::fprintf(stderr, "picconv: %s: write .png or .ppm\n", output.c_str());
        return 2;
    }
    // An empty result is how the encoders refuse their input, so it is reported as a failure and
    // no file is written.
    if (bytes.empty() || !WriteFileReplacing(output.c_str(), bytes)) {
        std::fprintf(stderr, "picconv: %s: cannot be written\n", output.c_str());
        return 1;
    }
    return 0;
}
