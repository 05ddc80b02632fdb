// The test movie, made with the ffmpeg tool: ten frames at 10 per second, 64 x 48, frame n with
// red 20 n, green 40 and blue 90; with sound, a 440 Hz tone of one second.
#pragma once
#include <cstdlib>
#include <string>

namespace movietest {

// True when ffmpeg wrote the movie to path.
inline bool MakeTestMovie(const std::string& path, bool sound = false,
                          const std::string& video = "-c:v mpeg4 -q:v 2",
                          const std::string& audioCodec = "-c:a pcm_s16le") {
    std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                      "\"nullsrc=s=64x48:r=10:d=1,geq=r='N*20':g='40':b='90'\" ";
    if (sound) cmd += "-f lavfi -i \"sine=frequency=440:duration=1:sample_rate=22050\" " + audioCodec + " ";
    cmd += video + (sound ? " -shortest " : " -an ") + "\"" + path + "\"";
    return std::system(cmd.c_str()) == 0;
}

} // namespace movietest
