// Writes the game's 25 sound effects as RIFF WAVE files (PCM, mono, 22050 Hz), synthesised
// from code so the build needs no recorded audio.
//
//   wavegen <output folder>     writes wave_<resource id>.wav for every effect
//
// Every effect shares one palette: soft wooden taps for piece handling, bell chimes in C major
// for confirmations, gentle glides for windows and zoom, brass for the fanfares. Each is made
// in floating point, freed of DC, faded to silence at both ends, normalised to its own peak and
// only then quantised, so nothing clips and no file starts or ends with a click.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 22050.0;
constexpr double kPi = 3.14159265358979323846;

using Buf = std::vector<double>;

// Deterministic noise, so every build writes the same files.
struct Noise {
    uint32_t state = 0x9E3779B9u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }
};

double Note(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}
// Named pitches used below (A4 = 0).
const double G3 = Note(-14), C4 = Note(-9), E4 = Note(-5), G4 = Note(-2), A4 = Note(0), B4 = Note(2),
             C5 = Note(3), D5 = Note(5), E5 = Note(7), F5 = Note(8), G5 = Note(10), A5 = Note(12),
             B5 = Note(14), C6 = Note(15), D6 = Note(17), E6 = Note(19), G6 = Note(22), A6 = Note(24),
             C7 = Note(27);

size_t At(double ms) {
    return size_t(std::lround(ms * kRate / 1000.0));
}

// A struck bell or chime: inharmonic partials, the higher ones dying sooner.
void Bell(Buf& b, double startMs, double freq, double amp, double decayMs, bool bright = false) {
    static const double ratios[] = {1.0, 2.0, 3.0, 4.2, 5.4};
    static const double gains[] = {1.0, 0.45, 0.22, 0.12, 0.06};
    size_t s0 = At(startMs);
    for (size_t i = s0; i < b.size(); ++i) {
        double t = double(i - s0) / kRate;
        double attack = std::min(1.0, t / 0.003); // 3 ms: a strike without a click
        double v = 0;
        for (int p = 0; p < 5; ++p) {
            double f = freq * ratios[p];
            if (f > kRate * 0.45) break;
            double d = decayMs / 1000.0 / (1.0 + p * (bright ? 0.6 : 1.2));
            v += gains[p] * std::exp(-t / d) * std::sin(2 * kPi * f * t);
        }
        b[i] += amp * attack * v;
    }
}

// A soft wooden tap: a short damped resonance with a breath of filtered noise on the strike.
void Tap(Buf& b, double startMs, double freq, double amp, double decayMs, Noise& n) {
    size_t s0 = At(startMs);
    double lp = 0;
    for (size_t i = s0; i < b.size(); ++i) {
        double t = double(i - s0) / kRate;
        if (t > decayMs / 1000.0 * 8) break;
        double attack = std::min(1.0, t / 0.0008);
        double body = std::exp(-t / (decayMs / 1000.0)) *
                      (std::sin(2 * kPi * freq * t) + 0.3 * std::sin(2 * kPi * freq * 2.3 * t));
        lp += 0.35 * (n.next() - lp);
        double strike = lp * std::exp(-t / 0.003);
        b[i] += amp * attack * (body + 0.6 * strike);
    }
}

// A sine glide with a smooth (raised-cosine) envelope.
void Glide(Buf& b, double startMs, double lenMs, double f0, double f1, double amp, double harmonic = 0.15) {
    size_t s0 = At(startMs), len = At(lenMs);
    double phase = 0;
    for (size_t k = 0; k < len && s0 + k < b.size(); ++k) {
        double x = double(k) / double(len);
        double f = f0 * std::pow(f1 / f0, x); // even in pitch
        phase += 2 * kPi * f / kRate;
        double env = std::sin(kPi * std::min(1.0, x * 1.6) / 2) * std::pow(1 - x, 1.5);
        b[s0 + k] += amp * env * (std::sin(phase) + harmonic * std::sin(2 * phase));
    }
}

// A brass-like note: harmonics that open up with the attack, a little vibrato, a soft release.
void Brass(Buf& b, double startMs, double lenMs, double freq, double amp) {
    size_t s0 = At(startMs), len = At(lenMs);
    // Long notes swell down slowly and let go gently; short ones stay crisp.
    double releaseS = std::min(0.25, lenMs / 1000.0 / 6);
    double sustainS = lenMs > 600 ? 2.0 : 1e9;
    double phase = 0;
    for (size_t k = 0; k < len + At(releaseS * 4000) && s0 + k < b.size(); ++k) {
        double t = double(k) / kRate;
        double attack = std::min(1.0, t / 0.025) * (0.75 + 0.25 * std::exp(-t / sustainS));
        double release = k < len ? 1.0 : std::exp(-double(k - len) / kRate / releaseS);
        double vib = 1.0 + 0.004 * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t / 0.2);
        phase += 2 * kPi * freq * vib / kRate;
        double bright = 0.35 + 0.65 * attack;
        double v = 0;
        for (int h = 1; h <= 8; ++h) {
            if (freq * h > kRate * 0.45) break;
            v += std::pow(bright, h - 1) / h * std::sin(h * phase);
        }
        b[s0 + k] += amp * attack * release * v;
    }
}

// A slow pad chord: detuned sines that swell in and fade out.
void Pad(Buf& b, double startMs, double lenMs, std::initializer_list<double> freqs, double amp) {
    size_t s0 = At(startMs), len = At(lenMs);
    for (size_t k = 0; k < len && s0 + k < b.size(); ++k) {
        double t = double(k) / kRate, x = double(k) / double(len);
        double env = std::sin(kPi * x) * std::sin(kPi * x);
        double v = 0;
        for (double f : freqs)
            v += std::sin(2 * kPi * f * t) + 0.5 * std::sin(2 * kPi * f * 1.003 * t + 1.0);
        b[s0 + k] += amp * env * v / double(freqs.size());
    }
}

// Band-passed noise whose centre moves from f0 to f1: swishes, snips and whooshes.
void Swish(Buf& b, double startMs, double lenMs, double f0, double f1, double q, double amp, Noise& n) {
    size_t s0 = At(startMs), len = At(lenMs);
    double y1 = 0, y2 = 0, x1 = 0, x2 = 0;
    for (size_t k = 0; k < len && s0 + k < b.size(); ++k) {
        double x = double(k) / double(len);
        double f = f0 * std::pow(f1 / f0, x);
        double w = 2 * kPi * f / kRate, alpha = std::sin(w) / (2 * q);
        double a0 = 1 + alpha;
        double in = n.next();
        double out = (alpha * in - alpha * x2 + 2 * std::cos(w) * y1 - (1 - alpha) * y2) / a0;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        double env = std::sin(kPi * x);
        b[s0 + k] += amp * env * env * out;
    }
}

// DC removal, fades to silence at both ends, peak normalisation.
void Finish(Buf& b, double peak) {
    double mean = 0;
    for (double v : b)
        mean += v;
    mean /= double(b.size());
    double prevIn = 0, prevOut = 0;
    const double r = 1.0 - 2 * kPi * 20.0 / kRate; // 20 Hz high-pass
    for (double& v : b) {
        double in = v - mean;
        double out = in - prevIn + r * prevOut;
        prevIn = in;
        prevOut = out;
        v = out;
    }
    // The last fifth (12 to 150 ms) eases out, so ringing tails end in silence, not a cut.
    size_t fadeIn = std::min(b.size() / 4, At(1.0));
    size_t fadeOut = std::min(std::clamp(b.size() / 5, At(12.0), At(150.0)), b.size() / 2);
    for (size_t i = 0; i < fadeIn; ++i)
        b[i] *= double(i) / double(fadeIn);
    for (size_t i = 0; i < fadeOut; ++i) {
        double g = 0.5 - 0.5 * std::cos(kPi * double(i) / double(fadeOut));
        b[b.size() - 1 - i] *= g;
    }
    double max = 0;
    for (double v : b)
        max = std::max(max, std::fabs(v));
    if (max > 0)
        for (double& v : b)
            v *= peak / max;
}

struct Effect {
    uint32_t resource;
    double ms;
    int bits;
    double peak; // of full scale: quiet for handling, fuller for fanfares
    std::function<void(Buf&, Noise&)> synth;
};

const std::vector<Effect>& Effects() {
    static const std::vector<Effect> effects = {
        // LockPiece: a tap as the piece seats, then a fifth rung above it.
        {196, 318, 8, 0.6,
         [](Buf& b, Noise& n) {
             Tap(b, 0, 420, 0.5, 18, n);
             Bell(b, 12, G5, 0.45, 130);
             Bell(b, 40, D6, 0.35, 110, true);
         }},
        // PuzzleFinishedAlt1: three brass pickups and a held chord with a chime on top.
        {245, 2274, 8, 0.72,
         [](Buf& b, Noise&) {
             Brass(b, 0, 140, G4, 0.5);
             Brass(b, 170, 140, G4, 0.5);
             Brass(b, 340, 140, G4, 0.5);
             Brass(b, 510, 1350, C5, 0.55);
             Brass(b, 510, 1350, E4, 0.3);
             Brass(b, 510, 1350, G4, 0.3);
             Bell(b, 700, G6, 0.18, 400, true);
             Bell(b, 900, C7, 0.14, 500, true);
         }},
        // Arrange: three quick taps climbing, pieces shuffled into rows.
        {277, 189, 8, 0.45,
         [](Buf& b, Noise& n) {
             Tap(b, 0, 520, 0.5, 12, n);
             Tap(b, 55, 620, 0.5, 12, n);
             Tap(b, 110, 740, 0.5, 14, n);
         }},
        // Spare: a small blip.
        {278, 127, 8, 0.3, [](Buf& b, Noise&) { Glide(b, 0, 120, A5, E5, 0.5); }},
        // Center: a soft whoosh with a settling tone.
        {279, 491, 8, 0.5,
         [](Buf& b, Noise& n) {
             Swish(b, 0, 480, 300, 2200, 2.0, 0.9, n);
             Glide(b, 180, 300, G5, C5, 0.25);
         }},
        // PuzzleFinished: the main fanfare, a rising call to a held C major chord.
        {293, 2542, 8, 0.75,
         [](Buf& b, Noise& n) {
             Brass(b, 0, 170, C5, 0.5);
             Brass(b, 190, 170, E5, 0.5);
             Brass(b, 380, 170, G5, 0.5);
             Brass(b, 570, 1550, C6, 0.5);
             Brass(b, 570, 1550, G5, 0.3);
             Brass(b, 570, 1550, E5, 0.3);
             Brass(b, 570, 1550, C5, 0.3);
             Tap(b, 570, 90, 0.6, 120, n);
             Bell(b, 900, E6, 0.14, 400, true);
             Bell(b, 1100, G6, 0.14, 400, true);
             Bell(b, 1300, C7, 0.14, 500, true);
         }},
        // PuzzleFinishedAlt2: a quick rising arpeggio of bells.
        {280, 856, 8, 0.65,
         [](Buf& b, Noise&) {
             Bell(b, 0, C6, 0.4, 260);
             Bell(b, 90, E6, 0.4, 260);
             Bell(b, 180, G6, 0.4, 280);
             Bell(b, 270, C7, 0.45, 320);
         }},
        // PuzzleCut: scissors snipping, four cuts per loop; silent at both ends so it repeats
        // without a seam.
        {281, 1225, 8, 0.45,
         [](Buf& b, Noise& n) {
             for (int i = 0; i < 4; ++i) {
                 double t = 40 + i * 295.0;
                 Swish(b, t, 35, 2500, 4500, 3.0, 1.0, n);
                 Swish(b, t + 70, 45, 4200, 2400, 3.0, 0.8, n);
                 Tap(b, t + 75, 1400, 0.25, 6, n);
             }
         }},
        // Refused: two low, round notes falling.
        {282, 200, 8, 0.35,
         [](Buf& b, Noise&) {
             Glide(b, 0, 95, 233, 220, 0.6, 0.5);
             Glide(b, 95, 105, 185, 175, 0.6, 0.5);
         }},
        // Exit: a falling arpeggio over a fading chord.
        {284, 1820, 16, 0.6,
         [](Buf& b, Noise&) {
             Pad(b, 0, 1800, {C4, E4, G4}, 0.35);
             Bell(b, 0, G5, 0.35, 420);
             Bell(b, 200, E5, 0.35, 420);
             Bell(b, 400, C5, 0.35, 480);
             Bell(b, 620, G4, 0.4, 600);
         }},
        // Help: a rising two-note question.
        {285, 617, 8, 0.5,
         [](Buf& b, Noise&) {
             Bell(b, 0, E5, 0.4, 180);
             Bell(b, 160, A5, 0.45, 260);
         }},
        // NewGame: a bright arpeggio upwards.
        {287, 550, 8, 0.6,
         [](Buf& b, Noise&) {
             Bell(b, 0, C5, 0.35, 180, true);
             Bell(b, 60, E5, 0.35, 180, true);
             Bell(b, 120, G5, 0.35, 200, true);
             Bell(b, 180, C6, 0.4, 260, true);
         }},
        // Startup: the opening jingle, a melody of bells over a swelling chord.
        {289, 3489, 16, 0.7,
         [](Buf& b, Noise&) {
             Pad(b, 0, 3400, {C4, E4, G4, B4}, 0.35);
             const double melody[][2] = {{E5, 150},  {G5, 400},  {C6, 650},  {B5, 1050}, {G5, 1300},
                                         {A5, 1550}, {E6, 1950}, {D6, 2300}, {C6, 2600}};
             for (auto& m : melody)
                 Bell(b, m[1], m[0], 0.4, 420);
             Bell(b, 2600, G5, 0.25, 600);
             Bell(b, 2600, E5, 0.25, 600);
         }},
        // DropPiece: a short low tap, the piece set down.
        {290, 58, 8, 0.4, [](Buf& b, Noise& n) { Tap(b, 0, 380, 0.6, 9, n); }},
        // JoinPieces: a snap, two clicks close together with a ring.
        {291, 173, 8, 0.5,
         [](Buf& b, Noise& n) {
             Tap(b, 0, 900, 0.5, 8, n);
             Tap(b, 38, 1250, 0.6, 14, n);
             Bell(b, 38, E6, 0.12, 60, true);
         }},
        // PickupPiece: a light, higher tap.
        {292, 62, 8, 0.35, [](Buf& b, Noise& n) { Tap(b, 0, 760, 0.5, 8, n); }},
        // RotatePiece: a quick ratchet with a swish.
        {294, 224, 8, 0.45,
         [](Buf& b, Noise& n) {
             for (int i = 0; i < 4; ++i)
                 Tap(b, i * 48.0, 900 + i * 120.0, 0.35, 5, n);
             Swish(b, 0, 210, 800, 2400, 1.5, 0.35, n);
         }},
        // SelectPieces: a soft high blip.
        {295, 72, 8, 0.35, [](Buf& b, Noise&) { Bell(b, 0, E6, 0.5, 25); }},
        // SolvePieces: a sparkle of pentatonic pings.
        {297, 391, 8, 0.5,
         [](Buf& b, Noise&) {
             const double notes[] = {C6, D6, E6, G6, A6};
             for (int i = 0; i < 5; ++i)
                 Bell(b, i * 55.0, notes[i], 0.3, 90, true);
         }},
        // CloseWindow and OpenWindow: mirror-image glides.
        {299, 159, 8, 0.28, [](Buf& b, Noise&) { Glide(b, 0, 155, 880, 520, 0.5); }},
        {300, 161, 8, 0.28, [](Buf& b, Noise&) { Glide(b, 0, 157, 520, 880, 0.5); }},
        // ZoomIn and ZoomOut: wider sweeps up and down.
        {301, 209, 8, 0.3, [](Buf& b, Noise&) { Glide(b, 0, 205, 420, 1260, 0.5, 0.25); }},
        {302, 210, 8, 0.3, [](Buf& b, Noise&) { Glide(b, 0, 206, 1260, 420, 0.5, 0.25); }},
        // Undo: two quick notes stepping back down.
        {338, 137, 8, 0.4,
         [](Buf& b, Noise&) {
             Bell(b, 0, G5, 0.4, 40);
             Bell(b, 55, D5, 0.4, 50);
         }},
        // MessageNotification: a two-tone ding-dong.
        {354, 630, 8, 0.55,
         [](Buf& b, Noise&) {
             Bell(b, 0, E6, 0.4, 220);
             Bell(b, 180, C6, 0.45, 300);
         }},
    };
    return effects;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutId(std::vector<uint8_t>& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

std::vector<uint8_t> EncodeWave(const Buf& samples, int bits) {
    std::vector<uint8_t> data;
    uint32_t dither = 0x2545F491u;
    auto rnd = [&] {
        dither = dither * 1664525u + 1013904223u;
        return double(dither >> 8) / 16777216.0;
    };
    for (double v : samples) {
        v = std::clamp(v, -1.0, 1.0);
        if (bits == 8) {
            // Triangular dither of one step where there is sound; true silence stays silent.
            double d = std::fabs(v) > 1.0 / 256 ? rnd() - rnd() : 0.0;
            long q = std::lround(v * 127.0 + d);
            data.push_back(uint8_t(std::clamp(q, -127L, 127L) + 128));
        } else {
            long q = std::lround(v * 32767.0);
            Put16(data, uint16_t(int16_t(std::clamp(q, -32767L, 32767L))));
        }
    }
    std::vector<uint8_t> out;
    uint32_t pad = data.size() & 1;
    PutId(out, "RIFF");
    Put32(out, uint32_t(4 + 8 + 16 + 8 + data.size() + pad));
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, 22050);
    Put32(out, 22050 * uint32_t(bits / 8));
    Put16(out, uint16_t(bits / 8));
    Put16(out, uint16_t(bits));
    PutId(out, "data");
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (pad) out.push_back(0);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wavegen <output folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    for (const Effect& e : Effects()) {
        Buf samples(At(e.ms), 0.0);
        Noise noise;
        noise.state ^= e.resource * 2654435761u;
        e.synth(samples, noise);
        Finish(samples, e.peak);
        std::vector<uint8_t> file = EncodeWave(samples, e.bits);
        std::string path = folder + "/wave_" + std::to_string(e.resource) + ".wav";
        std::string temp = path + ".part";
        FILE* f = std::fopen(temp.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "wavegen: cannot write %s\n", temp.c_str());
            return 1;
        }
        bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
        ok = std::fclose(f) == 0 && ok;
        if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "wavegen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
