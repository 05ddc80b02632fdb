// Writes the game's 20 built-in songs as Standard MIDI Files (format 1, 480 ticks a quarter note),
// composed from code so the build needs no recorded music.
//
//   midigen <output folder>     writes song_<resource id>.mid for every song
//
// Each song is a small arrangement over General MIDI instruments: an introduction on the
// accompaniment, a theme (two four-bar phrases, the first ending open, the second on the tonic),
// a contrasting middle section, the theme again and a slowing close on the tonic. Melodies keep
// chord tones on strong beats and move by scale steps in between, inside a singable range, so
// they never clash with the harmony; every song has its own key, tempo, metre, instruments and
// accompaniment figure. Everything is deterministic: every build writes the same files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a table of song descriptions into MIDI bytes and writes one file per song. Compose parses
// the two chord progressions, then runs section by section: Accompany fills the backing tracks bar
// by bar, and Phrase lays a melody over every four bars. Notes go into the Track lists in no
// particular order; TrackChunk later sorts them by tick and encodes them. The running tick, the
// voicing centre, the last melody pitch and the seeded Rng carry over between calls, so changing
// the order of calls or random draws changes the music that follows.
constexpr int kPpq = 480;
// Melody rhythms count in this unit, and a tick exactly this far into a beat is the one Swing
// delays.
constexpr int kEighth = kPpq / 2;

// Xorshift generator: each draw depends on all earlier ones, so adding or removing a single draw
// alters every later choice made from the same object. A state of zero would stay zero for ever;
// the added constant keeps seed 0 from starting there.
struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // n must be above zero, since it is the divisor; the result runs from 0 to n - 1.
    int below(int n) { return int(next() % uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

// ---- events and tracks -------------------------------------------------------------------------

struct Event {
    uint32_t tick;
    // The order matters when a pitch repeats without a gap: its old note-off has to come before
    // the new note-on at the same tick, or the new note would be cut at once.
    int order; // at one tick: controllers first, then note-offs, then note-ons
    std::vector<uint8_t> bytes;
};

struct Track {
    std::string name;
    int channel = 0;
    std::vector<Event> events;

    Track(std::string n, int ch) : name(std::move(n)), channel(ch) {}

    void Add(uint32_t tick, int order, std::vector<uint8_t> bytes) {
        events.push_back({tick, order, std::move(bytes)});
    }
    // May be called after the notes have been added: tick 0 with order 0 sorts ahead of every
    // note-on. The program must be 0 to 127, because unlike Control this does not clamp, and -1
    // would become the byte 0xFF.
    void Program(int program) { Add(0, 0, {uint8_t(0xC0 | channel), uint8_t(program)}); }
    void Control(uint32_t tick, int cc, int value) {
        Add(tick, 0, {uint8_t(0xB0 | channel), uint8_t(cc), uint8_t(std::clamp(value, 0, 127))});
    }
    // Adds the note-on and its note-off as a pair, so no note is left hanging. A pitch outside 0
    // to 127 or a zero duration drops the note silently.
    void Note(uint32_t tick, uint32_t duration, int pitch, int velocity) {
        if (pitch < 0 || pitch > 127 || duration == 0) return;
        // The floor is 1 because MIDI reads a note-on with velocity 0 as a note-off.
        velocity = std::clamp(velocity, 1, 127);
        Add(tick, 2, {uint8_t(0x90 | channel), uint8_t(pitch), uint8_t(velocity)});
        Add(tick + duration, 1, {uint8_t(0x80 | channel), uint8_t(pitch), 0});
    }
};

// Writes MIDI's variable-length number: seven bits a byte, highest group first, with the top bit
// set on all but the last byte. The groups are collected lowest first and then emitted backwards.
// For 480 the buffer gets 0x60, then 0x83, and the output is 83 60. Zero still gives one byte, and
// five bytes are enough for any 32-bit value.
void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7)
        buf[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n)
        out.push_back(buf[--n]);
}

// Most significant byte first, as MIDI files require whatever the machine's own byte order.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// Takes the events by value, so sorting leaves the caller's list as it was. Each event is stored
// with its full status byte, preceded by the distance from the event before it.
std::vector<uint8_t> TrackChunk(std::vector<Event> events, const std::string& name) {
    // The sort has to be stable so that events with equal tick and order, such as the program and
    // controllers at tick 0, keep the order in which they were added.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> body;
    body.push_back(0);
    body.push_back(0xFF);
    body.push_back(0x03);
    PutVarLen(body, uint32_t(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    uint32_t last = 0;
    for (const Event& e : events) {
        // Subtracting unsigned ticks is valid only because the list is sorted; an earlier tick
        // here would wrap to a huge delay.
        PutVarLen(body, e.tick - last);
        last = e.tick;
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    // End-of-track mark with no delay, so the track ends exactly at its last event.
    body.insert(body.end(), {0, 0xFF, 0x2F, 0});
    std::vector<uint8_t> chunk = {'M', 'T', 'r', 'k'};
    // The length counts the body only, not the eight bytes of chunk name and length.
    Put32(chunk, uint32_t(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

// ---- harmony -----------------------------------------------------------------------------------

struct Chord {
    int root;               // semitones above the key's tonic
    // Callers index this list: entry 1 is the third (the second in a "sus" chord) and entry 2 the
    // fifth. Every chord needs at least three entries in that order.
    std::vector<int> tones; // semitones above the chord's root
};

// Roman numerals: upper case major, lower case minor, "b" lowers the root, "7" adds the seventh
// (dominant on a major chord, minor on a minor one), "maj7", "sus" (suspended second), "o" dim.
Chord ParseChord(std::string token) {
    static const std::map<std::string, int> roots = {{"i", 0}, {"ii", 2}, {"iii", 4}, {"iv", 5},
                                                     {"v", 7}, {"vi", 9}, {"vii", 11}};
    // The flat is taken off before the numeral is read, and is applied to the root later.
    int shift = 0;
    if (!token.empty() && token[0] == 'b') {
        shift = -1;
        token.erase(0, 1);
    }
    size_t n = 0;
    while (n < token.size() && std::string("IViv").find(token[n]) != std::string::npos)
        ++n;
    std::string numeral = token.substr(0, n), suffix = token.substr(n);
    // For an empty numeral this reads the string's terminating zero, which is not upper case; the
    // lookup below then fails and ends the program with an error.
    bool major = std::isupper(static_cast<unsigned char>(numeral[0]));
    std::string lower;
    for (char c : numeral)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    auto it = roots.find(lower);
    if (it == roots.end()) {
        std::fprintf(stderr, "midigen: bad chord %s\n", token.c_str());
        std::exit(1);
    }
    // Adding 12 before the remainder keeps a lowered "I" from going negative: it becomes 11. As a
    // full example, "bVII7" gives root 11 - 1 = 10 and tones 0, 4, 7, 10.
    Chord c{(it->second + shift + 12) % 12, {0, major ? 4 : 3, 7}};
    if (suffix == "7")
        c.tones.push_back(major ? 10 : 10);
    else if (suffix == "maj7")
        c.tones.push_back(11);
    else if (suffix == "6")
        c.tones.push_back(9);
    else if (suffix == "sus")
        c.tones = {0, 2, 7};
    else if (suffix == "o")
        c.tones = {0, 3, 6};
    else if (!suffix.empty()) {
        std::fprintf(stderr, "midigen: bad chord suffix %s\n", token.c_str());
        std::exit(1);
    }
    return c;
}

// One bar: one chord, or two ("ii7-V7") of half a bar each.
struct Bar {
    // Holds at least one chord when built by ParseProgression. The chords share the bar equally.
    std::vector<Chord> chords;
};

std::vector<Bar> ParseProgression(const std::string& text) {
    std::vector<Bar> bars;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        Bar bar;
        size_t start = 0;
        while (true) {
            size_t dash = token.find('-', start);
            // For "ii7-V7" the first dash is at 3, giving "ii7", and the next search starts at 4.
            // When no dash is left the length wraps to a very large number, and substr then stops
            // at the end of the token. A stray dash yields an empty chord, which ParseChord
            // rejects.
            bar.chords.push_back(ParseChord(token.substr(start, dash - start)));
            if (dash == std::string::npos) break;
            start = dash + 1;
        }
        bars.push_back(bar);
    }
    return bars;
}

// ---- song description --------------------------------------------------------------------------

enum class Comp { Arpeggio8, Arpeggio16, Waltz, Block, Strum, Alberti, JazzComp, Pulse };
enum class BassKind { None, Roots, RootFifth, Walking, Waltz };
enum class Drums { None, Soft, Shuffle, Brushes, Waltz };
enum class Scale { Major, Minor, MajorPentatonic, MinorPentatonic, Dorian, Blues };

struct Song {
    int id;
    const char* title;
    int bpm;
    // Phrase, Cells and Accompany treat 3 as the special case. The Soft, Shuffle and Brushes drum
    // patterns put a hit on the fourth beat, so they belong with 4.
    int beats; // per bar: 3 or 4
    int tonic; // MIDI pitch of the tonic in the melody's octave
    // Shapes the melody's passing notes and picks a major or minor closing chord. The other
    // harmony comes from the numerals alone.
    Scale scale;
    const char* progA;
    const char* progB;
    // lead and comp are used in every song and need a real program. A pad of -1 suppresses the pad
    // notes, but bass notes depend on bassKind, so a bass of -1 must go with BassKind::None.
    int lead, pad, comp, bass; // General MIDI programs, -1 for none
    Comp figure;
    BassKind bassKind;
    Drums drums;
    bool swing;
    int passes; // times the theme and the middle section are played before the last theme
    uint32_t seed;
    int counter; // program that takes the melody in the middle section, -1 for the lead
};

// Semitones above the tonic, in rising order. Blues has the same steps as MinorPentatonic; the two
// differ in Compose, which closes a Blues song on "I" and a MinorPentatonic one on "i".
std::vector<int> ScaleSteps(Scale s) {
    switch (s) {
    case Scale::Major:
        return {0, 2, 4, 5, 7, 9, 11};
    case Scale::Minor:
        return {0, 2, 3, 5, 7, 8, 10};
    case Scale::MajorPentatonic:
        return {0, 2, 4, 7, 9};
    case Scale::MinorPentatonic:
        return {0, 3, 5, 7, 10};
    case Scale::Dorian:
        return {0, 2, 3, 5, 7, 9, 10};
    case Scale::Blues:
        return {0, 3, 5, 7, 10};
    }
    return {0, 2, 4, 5, 7, 9, 11};
}

// GM programs (0-based).
constexpr int kPiano = 0, kBrightPiano = 1, kHonkyTonk = 3, kRhodes = 4, kEPiano2 = 5, kCelesta = 8,
              kVibes = 11, kMarimba = 12, kOrgan = 16, kNylon = 24, kSteel = 25, kJazzGuitar = 26,
              kCleanGuitar = 27, kAcousticBass = 32, kFingerBass = 33, kFretless = 35, kViolin = 40,
              kCello = 42, kPizzicato = 45, kHarp = 46, kStrings = 48, kSlowStrings = 49, kChoir = 52,
              kTrumpetMute = 59, kAltoSax = 65, kOboe = 68, kClarinet = 71, kFlute = 73, kPanFlute = 75,
              kOcarina = 79, kPadWarm = 89, kPadPoly = 90, kPadHalo = 94, kPadNewAge = 88;

// Resource ids 50-69 in table order.
const std::vector<Song>& Songs() {
    static const std::vector<Song> songs = {
        {50, "We All Dance", 132, 3, 67, Scale::Major, "I V vi IV I IV V I", "IV I ii V IV I V V", kFlute,
         kStrings, kPiano, kAcousticBass, Comp::Waltz, BassKind::Waltz, Drums::Waltz, false, 3, 11,
         kClarinet},
        {51, "Bassic Fun", 100, 4, 64, Scale::Dorian, "i7 IV7 i7 IV7 i7 IV7 v7 IV7",
         "bVI bVII i7 i7 bVI bVII IV7 v7", kRhodes, kPadWarm, kCleanGuitar, kFingerBass, Comp::Pulse,
         BassKind::RootFifth, Drums::Soft, false, 2, 23, kVibes},
        {52, "Quiet Harbour", 72, 4, 65, Scale::MajorPentatonic, "Imaj7 IV Imaj7 IV vi IV I V",
         "vi IV I V vi IV ii V", kPanFlute, kPadHalo, kHarp, kFretless, Comp::Arpeggio8, BassKind::Roots,
         Drums::None, false, 2, 37, kStrings},
        {53, "Clues", 92, 4, 69, Scale::Minor, "i iv i V i iv bVI V", "bVI bIII iv V bVI bIII iv V", kVibes,
         kSlowStrings, kPizzicato, kAcousticBass, Comp::Alberti, BassKind::Roots, Drums::Brushes, false, 2,
         41, kClarinet},
        {54, "DayDream", 70, 4, 72, Scale::Major, "Imaj7 iii7 IVmaj7 V I iii IV V", "vi iii IV I ii7 V I V",
         kCelesta, kPadNewAge, kHarp, -1, Comp::Arpeggio16, BassKind::None, Drums::None, false, 2, 53,
         kFlute},
        {55, "Feels Good", 104, 4, 67, Scale::MajorPentatonic, "I IV I V I IV V I", "IV IV I I ii V I V",
         kOrgan, -1, kSteel, kFingerBass, Comp::Strum, BassKind::RootFifth, Drums::Soft, false, 2, 61,
         kSteel},
        {56, "Evening Lanterns", 80, 3, 62, Scale::Major, "I vi ii V I vi IV V", "IV V iii vi ii V I I",
         kOboe, kStrings, kNylon, kAcousticBass, Comp::Waltz, BassKind::Waltz, Drums::None, false, 2, 71,
         kViolin},
        {57, "Honkey Rock", 112, 4, 67, Scale::MajorPentatonic, "I I IV IV I I V IV", "IV IV I I V V IV V",
         kHonkyTonk, -1, kHonkyTonk, kAcousticBass, Comp::Block, BassKind::Walking, Drums::Shuffle, true, 2,
         83, -1},
        {58, "Lovin Blues", 76, 4, 65, Scale::Blues, "I7 IV7 I7 I7 IV7 IV7 I7 I7 V7 IV7 I7 V7",
         "IV7 IV7 I7 I7 V7 IV7 I7 I7", kAltoSax, kOrgan, kRhodes, kAcousticBass, Comp::JazzComp,
         BassKind::Walking, Drums::Brushes, true, 1, 97, kJazzGuitar},
        {59, "Magic Flute", 84, 4, 74, Scale::Major, "I V vi iii IV I IV V", "ii V I vi ii V iii vi", kFlute,
         kStrings, kHarp, kCello, Comp::Arpeggio8, BassKind::Roots, Drums::None, false, 2, 101, kOboe},
        {60, "Minor Ace", 96, 4, 64, Scale::Minor, "i bVII bVI V i bVII bVI V", "iv i bVII bIII iv i V V",
         kNylon, kPadWarm, kNylon, kFretless, Comp::Arpeggio8, BassKind::Roots, Drums::Soft, false, 2, 113,
         kStrings},
        {61, "NashVille Ballad", 76, 4, 67, Scale::MajorPentatonic, "I I IV I I V V I", "IV IV I I ii V I V",
         kSteel, kStrings, kSteel, kAcousticBass, Comp::Strum, BassKind::RootFifth, Drums::Brushes, false, 2,
         127, kViolin},
        {62, "Piano Jazz", 108, 4, 65, Scale::Major, "ii7 V7 Imaj7 vi7 ii7 V7 Imaj7 Imaj7",
         "iv7 bVII7 Imaj7 vi7 ii7 V7 iii7-vi7 ii7-V7", kPiano, -1, kPiano, kAcousticBass, Comp::JazzComp,
         BassKind::Walking, Drums::Brushes, true, 2, 131, kVibes},
        {63, "Piano Stylin'", 88, 4, 72, Scale::Major, "I vi IV V I iii IV V", "vi iii IV I ii V I V", kPiano,
         -1, kPiano, -1, Comp::Alberti, BassKind::None, Drums::None, false, 2, 139, -1},
        {64, "Romanticism", 69, 3, 67, Scale::Minor, "i iv V i bVI iv V i", "bIII bVII bVI V iv i V V",
         kViolin, kSlowStrings, kPiano, kCello, Comp::Arpeggio8, BassKind::Roots, Drums::None, false, 2, 149,
         kCello},
        {65, "She's Bad", 92, 4, 62, Scale::MinorPentatonic, "i7 i7 iv7 iv7 i7 i7 bVI7 V7",
         "iv7 iv7 i7 i7 bVI bVII i7 V7", kEPiano2, kPadPoly, kCleanGuitar, kFingerBass, Comp::Pulse,
         BassKind::RootFifth, Drums::Soft, false, 2, 157, kTrumpetMute},
        {66, "Studio Rhodes", 84, 4, 65, Scale::Major, "Imaj7 vi7 ii7 V7 Imaj7 vi7 ii7 V7",
         "IVmaj7 iii7 ii7 V7 IVmaj7 iii7 ii7-V7 Imaj7", kRhodes, kPadWarm, kRhodes, kFretless, Comp::JazzComp,
         BassKind::Roots, Drums::Soft, true, 2, 163, kVibes},
        {67, "Time For Love", 68, 4, 70, Scale::Major, "I iii IV I vi IV ii V", "IV V iii vi ii V I I",
         kPiano, kSlowStrings, kPiano, kAcousticBass, Comp::Arpeggio8, BassKind::Roots, Drums::None, false, 2,
         173, kViolin},
        {68, "Walkin' Around", 116, 4, 67, Scale::MajorPentatonic, "I vi ii V I vi ii V",
         "IV iv I vi ii V I V", kVibes, -1, kJazzGuitar, kAcousticBass, Comp::JazzComp, BassKind::Walking,
         Drums::Brushes, true, 2, 181, kClarinet},
        {69, "Slow Tide", 60, 4, 69, Scale::MinorPentatonic, "i bVI bIII bVII i bVI iv v",
         "bVI bVII i i bVI bVII iv V", kOcarina, kPadHalo, kHarp, kFretless, Comp::Arpeggio16,
         BassKind::Roots, Drums::None, false, 1, 191, kChoir},
    };
    return songs;
}

// ---- composition -------------------------------------------------------------------------------

struct Arrangement {
    // Channel 9, counted from zero, is the General MIDI percussion channel, where the pitch
    // selects a drum sound instead of a note. The other channels only have to differ from each
    // other, except that Compose recognises the pad by channel 1.
    Track lead{"Melody", 0}, counter{"Counter melody", 4}, pad{"Pad", 1}, comp{"Accompaniment", 2},
        bass{"Bass", 3}, drums{"Drums", 9};
};

// Chord pitch classes above the song's tonic.
std::vector<int> ChordClasses(const Song& s, const Chord& c) {
    // The classes are absolute, with 0 for C, so they compare directly with pitch % 12, and they
    // keep the order of the chord's tones. With tonic 67, "V" gives (67 + 7) % 12 = 2, then 6 and
    // 9.
    std::vector<int> pcs;
    for (int t : c.tones)
        pcs.push_back((s.tonic + c.root + t) % 12);
    return pcs;
}

// Returns -1 if the range holds no pitch of that class; twelve neighbouring semitones are enough
// to guarantee one. Of two equally near pitches the lower wins, because the scan rises and
// replaces only on a smaller distance.
int Nearest(int around, int pc, int lo, int hi) {
    int best = -1;
    for (int p = lo; p <= hi; ++p)
        if (p % 12 == pc && (best < 0 || std::abs(p - around) < std::abs(best - around))) best = p;
    return best;
}

// A close voicing centred on `centre`.
std::vector<int> Voicing(const Song& s, const Chord& c, int centre) {
    // The 13-semitone window contains every class, so no tone is lost. With tonic 67, chord "I"
    // and centre 60, the classes 7, 11 and 2 land on 55, 59 and 62. Sorting makes v[0] the lowest
    // note and v.back() the highest, whatever the inversion.
    std::vector<int> v;
    for (int pc : ChordClasses(s, c))
        v.push_back(Nearest(centre, pc, centre - 6, centre + 6));
    std::sort(v.begin(), v.end());
    return v;
}

// Keeps every root in one low register, from 34 to 45. The window has A at both ends, and 45 wins
// over 33 because it is nearer to 40.
int BassRoot(const Song& s, const Chord& c) {
    int pc = (s.tonic + c.root) % 12;
    return Nearest(40, pc, 33, 45);
}

// Moves only notes exactly halfway through a beat, from 240 to 320 ticks, which is the last third
// of a triplet. It relies on absolute ticks with every bar starting on a multiple of kPpq.
uint32_t Swing(const Song& s, uint32_t tick) {
    if (!s.swing) return tick;
    return tick % kPpq == kPpq / 2 ? tick + kPpq / 6 : tick;
}

// Melody rhythms of one bar in eighths; negative values are rests.
const std::vector<std::vector<int>>& Cells(int beats, bool cadence) {
    // The sizes in a cell, rests included, must add up to the bar: 8 here and 6 for three beats.
    // Otherwise the melody would drift from the barlines. Adding or removing a cell also changes
    // which one each random draw picks.
    static const std::vector<std::vector<int>> four = {{2, 2, 2, 2}, {3, 1, 2, 2},    {2, 1, 1, 4},
                                                       {4, 2, 2},    {1, 1, 2, 2, 2}, {2, 2, 4},
                                                       {3, 3, 2},    {-2, 2, 2, 2},   {2, 1, 1, 2, 2}};
    // A cadence cell may end in at most one rest, since Phrase looks back just one entry for the
    // last sounding note.
    static const std::vector<std::vector<int>> fourEnd = {{6, -2}, {4, 4}, {2, 6}, {8}};
    static const std::vector<std::vector<int>> three = {
        {2, 2, 2}, {4, 2}, {3, 1, 2}, {2, 1, 1, 2}, {-2, 2, 2}};
    static const std::vector<std::vector<int>> threeEnd = {{6}, {4, -2}, {2, 4}};
    if (beats == 3) return cadence ? threeEnd : three;
    return cadence ? fourEnd : four;
}

struct MelodyContext {
    // A reference, so the song must outlive the context.
    const Song& song;
    std::vector<int> scale; // MIDI pitches of the melody's range
    int lo, hi;
};

// Collects the scale pitches from 5 semitones below the tonic to 14 above. They come out in rising
// order, so moving one index is one scale step. The added 120 keeps the remainder positive below
// the tonic.
MelodyContext MakeContext(const Song& s) {
    MelodyContext m{s, {}, s.tonic - 5, s.tonic + 14};
    std::vector<int> steps = ScaleSteps(s.scale);
    for (int p = m.lo; p <= m.hi; ++p)
        for (int st : steps)
            if ((p - s.tonic + 120) % 12 == st) m.scale.push_back(p);
    return m;
}

// Snaps a pitch to the scale, needed because chord tones may lie outside it. With tonic 69 in
// Minor, the G sharp 68 from "V" is one away from both 67 and 69, and the lower index wins.
int ScaleIndex(const MelodyContext& m, int pitch) {
    int best = 0;
    for (int i = 0; i < int(m.scale.size()); ++i)
        if (std::abs(m.scale[i] - pitch) < std::abs(m.scale[best] - pitch)) best = i;
    return best;
}

// Searches every octave of every chord tone in the melody's range. `avoid` bars one exact pitch,
// not its octaves, and -1 bars nothing.
int ChordToneNear(const MelodyContext& m, const Chord& c, int around, int avoid) {
    int best = -1;
    for (int pc : ChordClasses(m.song, c)) {
        for (int p = m.lo; p <= m.hi; ++p) {
            if (p % 12 != pc || p == avoid) continue;
            if (best < 0 || std::abs(p - around) < std::abs(best - around)) best = p;
        }
    }
    return best < 0 ? around : best;
}

// One four-bar phrase of the melody starting at `tick`. `ending`: 0 open (on the fifth or third of
// the last chord), 1 closed (on the tonic). `cur` carries the last pitch between phrases.
void Phrase(Track& t, const MelodyContext& m, const std::vector<Bar>& bars, size_t first, uint32_t tick,
            uint32_t seed, int ending, int& cur, int velocity, int transpose) {
    const Song& s = m.song;
    // A private generator, so the melody does not disturb the accompaniment's random stream. The
    // number of draws never depends on the pitches, so two phrases with the same seed and metre
    // share their whole rhythm even over different chords.
    Rng r(seed);
    int direction = r.chance(50) ? 1 : -1;
    std::vector<int> motif = Cells(s.beats, false)[r.below(int(Cells(s.beats, false).size()))];
    for (int b = 0; b < 4; ++b) {
        // Wraps round when the progression's length is not a multiple of four.
        const Bar& bar = bars[(first + b) % bars.size()];
        bool cadence = b == 3;
        std::vector<int> cell;
        if (cadence)
            cell = Cells(s.beats, true)[r.below(int(Cells(s.beats, true).size()))];
        else if (b == 2 || r.chance(40))
            cell = motif; // the motif comes back: the phrase is recognisable
        else
            cell = Cells(s.beats, false)[r.below(int(Cells(s.beats, false).size()))];
        if (b == 2) direction = -direction; // an arch: up then down (or the reverse)
        int slot = 0;
        for (size_t n = 0; n < cell.size(); ++n) {
            int len = cell[n];
            if (len < 0) {
                slot -= len;
                continue;
            }
            uint32_t start = tick + uint32_t(b * s.beats * kPpq + slot * kEighth);
            int halves = int(bar.chords.size());
            int beatInBar = slot / 2;
            // Picks the chord sounding at this beat. In a four-beat bar with two chords, beat 1
            // gives 1 * 2 / 4 = 0 and beat 2 gives 2 * 2 / 4 = 1.
            const Chord& chord = bar.chords[std::min(halves - 1, beatInBar * halves / s.beats)];
            // Slots 0 and 4 are strong in a four-beat bar, slot 0 alone in a three-beat one. A
            // note of three eighths or more also counts, since a held note outside the chord would
            // stand out.
            bool strong = slot % (s.beats == 3 ? 6 : 4) == 0 || len >= 3;
            // Finds the last sounding note, also when a rest follows: in {6, -2} it is the 6.
            bool last = cadence && (n + 1 == cell.size() || (n + 2 == cell.size() && cell.back() < 0));
            int pitch;
            if (last) {
                const Chord& endChord = bar.chords.back();
                if (ending == 1)
                    pitch = Nearest(cur, s.tonic % 12, m.lo, m.hi);
                else {
                    std::vector<int> pcs = ChordClasses(s, endChord);
                    pitch = Nearest(cur, pcs[r.chance(60) ? 2 : 1], m.lo, m.hi);
                }
            } else if (strong) {
                // Aims two semitones onward in the current direction, and in 70 of 100 cases
                // refuses to repeat the previous pitch.
                pitch = ChordToneNear(m, chord, cur + direction * 2, r.chance(70) ? cur : -1);
            } else {
                int i = ScaleIndex(m, cur);
                // Overall 80% one step onward, 10% a leap of two steps and 10% one step back.
                int step = r.chance(80) ? direction : (r.chance(50) ? 2 * direction : -direction);
                i += step;
                if (i < 0 || i >= int(m.scale.size())) {
                    direction = -direction;
                    // Bounces off the edge of the range. From index 0 with step -1, i is -1 and
                    // becomes -1 + 2 = 1. The clamp covers larger steps.
                    i = std::clamp(i - 2 * step, 0, int(m.scale.size()) - 1);
                }
                pitch = m.scale[i];
            }
            // Near either end the direction is forced inward, so the line turns before running out
            // of range.
            if (pitch >= m.hi - 1) direction = -1;
            if (pitch <= m.lo + 2) direction = 1;
            // Stored before transposing, so an octave shift for the listener does not move the
            // range logic.
            cur = pitch;
            int accent = slot == 0 ? 8 : (strong ? 3 : 0);
            uint32_t dur = uint32_t(len * kEighth) - 20; // a little air between notes
            uint32_t on = Swing(s, start);
            // A swung note starts later but ends where it would have: an eighth lasts 220 ticks,
            // and delayed by 80 it lasts 140, so it cannot run into the next note.
            t.Note(on, dur - (on - start), pitch + transpose, velocity + accent + r.below(7) - 3);
            slot += len;
        }
    }
}

// Writes one bar of pad, accompaniment, bass and drums. `centre` passes from chord to chord and
// bar to bar, and `r` supplies the small variations, so bars have to be generated in playing
// order.
void Accompany(Arrangement& a, const Song& s, const Bar& bar, uint32_t tick, Rng& r, int& centre, bool soft) {
    int beats = s.beats;
    uint32_t barLen = uint32_t(beats * kPpq);
    int halves = int(bar.chords.size());
    for (int h = 0; h < halves; ++h) {
        const Chord& c = bar.chords[h];
        uint32_t t0 = tick + uint32_t(h) * barLen / halves, len = barLen / halves;
        std::vector<int> v = Voicing(s, c, centre);
        // The next chord is voiced around the middle of this one, which keeps the hands from
        // jumping. The limits stop a long progression from drifting up or down.
        centre = std::clamp((v.front() + v.back()) / 2, 57, 66); // smooth voice leading
        int vel = soft ? 48 : 60;
        if (s.pad >= 0)
            for (int p : v)
                a.pad.Note(t0, len - 10, p, soft ? 40 : 48);
        int root = BassRoot(s, c);
        std::vector<int> tones = ChordClasses(s, c);
        // Searching from the root upwards keeps the fifth above it: root + 7 for an ordinary
        // triad, root + 6 for an "o" chord.
        int fifth = Nearest(root + 7, tones[2], root, root + 12);
        switch (s.figure) {
        case Comp::Arpeggio8:
        case Comp::Arpeggio16: {
            // For voicing 55, 59, 62 this runs 43, 50, 55, 59, 62, 71, 62, 59. The figure restarts
            // with each chord, and three beats of eighths use the first six entries.
            std::vector<int> up = {
                v[0] - 12, v.size() > 2 ? v[2] - 12 : v[0], v[0], v[1], v.back(), v[1] + 12, v.back(), v[1]};
            int step = s.figure == Comp::Arpeggio8 ? kEighth : kEighth / 2;
            // Notes last two steps, so neighbours overlap and ring. The top note returns after
            // exactly two steps, where the rule that note-offs sort first lets it sound again.
            for (uint32_t t = 0, i = 0; t < len; t += step, ++i)
                a.comp.Note(Swing(s, t0 + t), step * 2, up[i % up.size()],
                            vel - 4 + r.below(6) + (t == 0 ? 8 : 0));
            break;
        }
        case Comp::Waltz:
            // Counts the beats this chord fills: 3 * 1440 / 1440 = 3 for a whole bar.
            for (int b = 0; b < beats * int(len) / int(barLen); ++b) {
                uint32_t t = t0 + uint32_t(b * kPpq);
                if (b % 3 == 0)
                    a.comp.Note(t, kPpq - 30, root + 12, vel + 6);
                else
                    for (int p : v)
                        a.comp.Note(t, kPpq / 2, p, vel - 8 + r.below(5));
            }
            break;
        case Comp::Block:
            // Chords on beats one and three fall on the beat, while those on two and four come an
            // eighth late. The second is at 480 + 240 = 720, which swing moves to 800.
            for (uint32_t t = 0; t < len; t += kPpq)
                for (int p : v)
                    a.comp.Note(Swing(s, t0 + t + (t % (2 * kPpq) ? kEighth : 0)), kEighth, p,
                                vel - 6 + r.below(5));
            break;
        case Comp::Strum:
            for (uint32_t t = 0; t < len; t += kPpq) {
                int i = 0;
                bool down = (t / kPpq) % 2 == 0;
                for (int p : std::vector<int>{v[0] - 12, v[0], v[1], v.back(), v[0] + 12}) {
                    // Strings sound 12 ticks apart. A downstroke goes from low to high at 0, 12,
                    // 24, 36, 48; an upstroke reverses the offsets, so the highest string comes
                    // first.
                    uint32_t at = t0 + t + (down ? i : 4 - i) * 12;
                    a.comp.Note(at, kPpq - 40, p, vel - (down ? 0 : 10) + r.below(5));
                    ++i;
                }
            }
            break;
        case Comp::Alberti: {
            // Low, high, middle, high. A four-note chord leaves its third note out of the figure.
            std::vector<int> fig = {v[0], v.back(), v[1], v.back()};
            for (uint32_t t = 0, i = 0; t < len; t += kEighth, ++i)
                a.comp.Note(t0 + t, kEighth + 60, fig[i % 4], vel - 6 + r.below(5) + (i % 4 == 0 ? 6 : 0));
            a.comp.Note(t0, len - 20, root, vel - 2);
            break;
        }
        case Comp::JazzComp:
            // Short chords on beat one and the "and" of two, sometimes of four: a relaxed comp.
            for (uint32_t off : {0u, uint32_t(kPpq + kEighth), uint32_t(3 * kPpq + kEighth)}) {
                // A half-bar chord is 960 ticks long, so it gets the hits at 0 and 720 but not the
                // one at 1680. The length test comes first, so a skipped hit uses no random draw.
                if (off >= len || (off > kPpq * 2 && r.chance(50))) continue;
                for (int p : v)
                    a.comp.Note(Swing(s, t0 + off), kEighth + 60, p, vel - 4 + r.below(6));
            }
            break;
        case Comp::Pulse:
            for (uint32_t t = 0; t < len; t += kEighth)
                for (int p : v)
                    a.comp.Note(Swing(s, t0 + t), kEighth - 60, p, vel - 14 + ((t / kEighth) % 2 ? 0 : 8));
            break;
        }
        switch (s.bassKind) {
        case BassKind::None:
            break;
        case BassKind::Roots:
            a.bass.Note(t0, len - 30, root, 76);
            break;
        case BassKind::RootFifth:
            a.bass.Note(t0, len / 2 - 30, root, 80);
            a.bass.Note(Swing(s, t0 + len / 2), len / 2 - 30, fifth, 70);
            // An occasional octave pickup into the next bar, left out when chords change within
            // the bar.
            if (len >= barLen && r.chance(40))
                a.bass.Note(Swing(s, t0 + len - kEighth), kEighth - 20, root + 12, 60);
            break;
        case BassKind::Waltz:
            a.bass.Note(t0, kPpq - 20, root, 78);
            break;
        case BassKind::Walking: {
            // Root, third, fifth and the note two semitones above the fifth, one per beat: 41, 45,
            // 48, 50 for an F major chord. A chord lasting half of a four-beat bar gets only the
            // first two.
            std::vector<int> walk = {root, Nearest(root + 4, tones[1], root, root + 12), fifth, fifth + 2};
            for (uint32_t t = 0, i = 0; t < len; t += kPpq, ++i)
                a.bass.Note(t0 + t, kPpq - 40, walk[i % walk.size()], 74 + (i == 0 ? 6 : 0) + r.below(5));
            break;
        }
        }
    }
    // Drums are laid once per bar, outside the chord loop, so a bar with two chords does not
    // double them.
    auto hit = [&](uint32_t t, int note, int vel) { a.drums.Note(Swing(s, t), 60, note, vel + r.below(8)); };
    switch (s.drums) {
    case Drums::None:
        break;
    case Drums::Soft:
        for (int e = 0; e < beats * 2; ++e)
            hit(tick + uint32_t(e * kEighth), 42, e % 2 ? 30 : 42);
        hit(tick, 36, 58);
        hit(tick + 2 * kPpq + kEighth, 36, 44);
        hit(tick + kPpq, 37, 46);
        hit(tick + 3 * kPpq, 37, 46);
        break;
    case Drums::Shuffle:
        for (int b = 0; b < beats; ++b) {
            hit(tick + uint32_t(b * kPpq), 42, 44);
            hit(tick + uint32_t(b * kPpq + kEighth), 42, 30);
        }
        hit(tick, 36, 56);
        hit(tick + 2 * kPpq, 36, 50);
        hit(tick + kPpq, 38, 40);
        hit(tick + 3 * kPpq, 38, 42);
        break;
    case Drums::Brushes:
        for (int b = 0; b < beats; ++b) {
            hit(tick + uint32_t(b * kPpq), 51, 38);
            if (b % 2) hit(tick + uint32_t(b * kPpq + kEighth), 51, 28);
        }
        hit(tick + kPpq, 44, 36);
        hit(tick + 3 * kPpq, 44, 36);
        hit(tick, 36, 40);
        break;
    case Drums::Waltz:
        hit(tick, 36, 46);
        hit(tick + kPpq, 42, 34);
        hit(tick + 2 * kPpq, 42, 34);
        break;
    }
}

struct Composition {
    std::vector<uint8_t> file;
    double seconds;
};

Composition Compose(const Song& s) {
    Arrangement a;
    std::vector<Bar> progA = ParseProgression(s.progA), progB = ParseProgression(s.progB);
    MelodyContext m = MakeContext(s);
    Rng r(s.seed);
    uint32_t barLen = uint32_t(s.beats * kPpq);
    uint32_t tick = 0;
    // Starts a major third above the tonic, so the first melody note has a neighbour to move from.
    int centre = 60, cur = s.tonic + 4;

    auto section = [&](const std::vector<Bar>& prog, uint32_t seed, bool melody, Track* voice, int velocity,
                       int transpose, bool soft) {
        // The whole section's accompaniment is written first, then its melody from the same start
        // tick. Only after both does `tick` move on, ready for the next section.
        for (size_t b = 0; b < prog.size(); ++b)
            Accompany(a, s, prog[b], tick + uint32_t(b) * barLen, r, centre, soft);
        if (melody)
            for (size_t p = 0; p * 4 < prog.size(); ++p) {
                bool lastPhrase = (p + 1) * 4 >= prog.size();
                // The two halves start alike (same seed) and end apart: a question and its answer.
                Phrase(*voice, m, prog, p * 4, tick + uint32_t(p * 4) * barLen, seed, lastPhrase ? 1 : 0, cur,
                       velocity, transpose);
            }
        tick += uint32_t(prog.size()) * barLen;
    };

    // Introduction: the first half of the theme's harmony, accompaniment only.
    std::vector<Bar> intro(progA.begin(), progA.begin() + std::min<size_t>(4, progA.size()));
    // The null voice is never used, because melody is false.
    section(intro, 0, false, nullptr, 0, 0, true);
    for (int pass = 0; pass < s.passes; ++pass) {
        section(progA, s.seed, true, &a.lead, 84, 0, false);
        Track* middle = s.counter >= 0 ? &a.counter : &a.lead;
        // The changing seed gives each middle section a new tune, whereas the theme keeps its seed
        // and returns with the same rhythm. Without a counter instrument the lead plays every
        // second pass an octave higher for contrast.
        section(progB, s.seed + 7 + uint32_t(pass), true, middle, 80, s.counter >= 0 ? 0 : 12 * (pass % 2),
                false);
    }
    section(progA, s.seed, true, &a.lead, 80, 0, false);

    // Close: the tonic chord held two bars, the melody on the tonic, while the tempo slows.
    Chord tonicChord = ParseChord(
        s.scale == Scale::Minor || s.scale == Scale::MinorPentatonic || s.scale == Scale::Dorian ? "i" : "I");
    uint32_t endLen = 2 * barLen;
    // Uses the centre left by the last bar, so the final chord follows smoothly from it.
    std::vector<int> v = Voicing(s, tonicChord, centre);
    for (int p : v) {
        a.comp.Note(tick, endLen - 60, p, 54);
        if (s.pad >= 0) a.pad.Note(tick, endLen, p, 44);
    }
    a.comp.Note(tick, endLen - 60, v[0] - 12, 54);
    if (s.bassKind != BassKind::None) a.bass.Note(tick, endLen - 60, BassRoot(s, tonicChord), 70);
    a.lead.Note(tick, endLen - 120, Nearest(cur, s.tonic % 12, m.lo, m.hi), 72);
    if (s.drums != Drums::None) a.drums.Note(tick, 60, s.drums == Drums::Brushes ? 51 : 36, 40);
    uint32_t end = tick + endLen;

    // Tempo map: steady, then slowing over the last three bars.
    std::vector<Event> tempo;
    auto setTempo = [&](uint32_t at, double bpm) {
        // MIDI stores tempo as microseconds per quarter note in three bytes: 60 a minute is
        // 1000000, or 0F 42 40.
        uint32_t us = uint32_t(std::lround(60000000.0 / bpm));
        tempo.push_back({at, 0, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}});
    };
    tempo.push_back({0, 0, {0xFF, 0x58, 0x04, uint8_t(s.beats), 2, 24, 8}});
    setTempo(0, s.bpm);
    // Covers the theme's last bar and the two bars of the close. Six steps of half a bar lower the
    // speed from 95% to 70%; a song at 60 ends at 42.
    uint32_t slowFrom = end - 3 * barLen;
    for (int k = 1; k <= 6; ++k)
        setTempo(slowFrom + uint32_t(k - 1) * barLen / 2, s.bpm * (1.0 - 0.05 * k));
    tempo.push_back({end + kPpq, 0, {0xFF, 0x01, 0x00}}); // room for the last chord to ring out

    // Adds up the playing time, each tempo event closing the stretch played at the previous speed.
    // This relies on the events having been added in tick order. Song 69 has 4 + 16 + 8 + 2 = 30
    // bars, 120 beats, and lasts about 124 s with the slowing and the final beat.
    double seconds = 0;
    {
        uint32_t last = 0;
        double bpm = s.bpm;
        for (const Event& e : tempo) {
            if (e.bytes[1] != 0x51) continue;
            seconds += double(e.tick - last) / kPpq * 60.0 / bpm;
            last = e.tick;
            // Reads the speed back from the encoded bytes, so the total reflects the rounding that
            // a player will see.
            uint32_t us = uint32_t(e.bytes[3]) << 16 | uint32_t(e.bytes[4]) << 8 | e.bytes[5];
            bpm = 60000000.0 / us;
        }
        seconds += double(end + kPpq - last) / kPpq * 60.0 / bpm;
    }

    // The four lists below run in parallel; a new part needs an entry at the same position in
    // each. The drum program is a filler, as channel 9 gets no program change.
    std::vector<Track*> parts = {&a.lead, &a.counter, &a.pad, &a.comp, &a.bass, &a.drums};
    const int programs[] = {s.lead, s.counter, s.pad, s.comp, s.bass, 0};
    const int volumes[] = {100, 92, 62, 82, 92, 70};
    const int pans[] = {64, 72, 48, 80, 60, 64};
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    // Starts at 1 for the tempo track. The count must match the chunks written below, so both
    // loops skip empty tracks by the same test.
    int used = 1;
    for (Track* t : parts)
        if (!t->events.empty()) ++used;
    file.push_back(uint8_t(used >> 8));
    file.push_back(uint8_t(used));
    file.push_back(uint8_t(kPpq >> 8));
    file.push_back(uint8_t(kPpq & 0xFF));
    // In format 1 the tempo map belongs in the first track; its name is the song's title.
    std::vector<uint8_t> chunk = TrackChunk(tempo, s.title);
    file.insert(file.end(), chunk.begin(), chunk.end());
    for (size_t i = 0; i < parts.size(); ++i) {
        Track& t = *parts[i];
        // Tested before the controllers are added, since they would make an unused track look
        // used. This also keeps a program of -1 from being written for an absent part.
        if (t.events.empty()) continue;
        if (t.channel != 9) t.Program(programs[i]);
        t.Control(0, 7, volumes[i]);
        t.Control(0, 10, pans[i]);
        t.Control(0, 91, 58); // reverb: a room, not a cathedral
        t.Control(0, 93, t.channel == 1 ? 40 : 12);
        chunk = TrackChunk(t.events, t.name);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return {file, seconds};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: midigen <output folder>\n");
        return 2;
    }
    for (const Song& s : Songs()) {
        Composition c = Compose(s);
        // Checked before the file is opened, so a song of the wrong length leaves nothing behind.
        // Any failure ends the run, and files from earlier songs stay in place.
        if (c.seconds < 60.0 || c.seconds > 180.0) {
            std::fprintf(stderr, "midigen: \"%s\" lasts %.1f s, outside 60-180 s\n", s.title, c.seconds);
            return 1;
        }
        std::string path = std::string(argv[1]) + "/song_" + std::to_string(s.id) + ".mid";
        FILE* f = std::fopen(path.c_str(), "wb");
        // The result of fclose counts as well, because buffered data may fail to reach the disk
        // only then. The folder must already exist, since fopen does not create it.
        if (!f || std::fwrite(c.file.data(), 1, c.file.size(), f) != c.file.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "midigen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%d %-20s %6.1f s %7zu bytes\n", s.id, s.title, c.seconds, c.file.size());
    }
    return 0;
}
