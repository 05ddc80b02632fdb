// The 20 built-in songs: present as "MIDI" resources, well-formed Standard MIDI Files, one to
// three minutes long by their own tempo maps, with notes on several General MIDI instruments.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "audio/BuiltinSongs.h"
#include "platform/win/resources.h"

namespace {

struct SmfSummary {
    bool ok = false;
    std::string error;
    int format = -1, tracks = 0;
    double seconds = 0;
    int notes = 0;
    std::set<int> programs, channels;
    // Both start outside the MIDI range 0 to 127, so the first melodic note replaces them.
    int lowest = 128, highest = -1;
};

// Reads n bytes, most significant first: 01 E0 gives 480. The caller must have checked that n
// bytes are there; more than four would push the first ones out of the result.
uint32_t Be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// Walks every chunk and event with running status and checks every length against the data.
SmfSummary ReadSmf(win::ResourceData d) {
    SmfSummary s;
    // Returns a copy of the summary as far as it got, with ok still false.
    auto fail = [&](const char* why) {
        s.error = why;
        return s;
    };
    // The size test comes first, because the reads after it touch the first 14 bytes: 8 of chunk
    // header and 6 of fields.
    if (d.size() < 14 || std::memcmp(d.data(), "MThd", 4) != 0 || Be(d.data() + 4, 4) != 6)
        return fail("header");
    s.format = int(Be(d.data() + 8, 2));
    int ntracks = int(Be(d.data() + 10, 2));
    uint32_t division = Be(d.data() + 12, 2);
    // A division with its top bit set counts SMPTE frames instead of ticks a quarter note, which
    // the tempo sum below can't use; 0 would divide by zero there.
    if (s.format > 1 || ntracks < 1 || division == 0 || (division & 0x8000)) return fail("header fields");
    std::map<uint64_t, uint32_t> tempo; // tick -> microseconds a quarter note
    uint64_t endTick = 0;
    size_t at = 14;
    for (int t = 0; t < ntracks; ++t) {
        if (d.size() - at < 8 || std::memcmp(d.data() + at, "MTrk", 4) != 0) return fail("track chunk");
        uint32_t len = Be(d.data() + at + 4, 4);
        // Compared by subtraction, so that a huge length can't wrap a sum; at never passes
        // d.size(), since each track's end was checked here.
        if (len > d.size() - at - 8) return fail("track length");
        size_t p = at + 8, end = at + 8 + len;
        uint64_t tick = 0;
        uint8_t status = 0;
        bool eot = false;
        // Reads a variable-length number, seven bits a byte, while the top bit is set: 81 48 gives
        // 1 * 128 + 72 = 200. It fails at the track's end or when a fourth byte still asks for
        // more.
        auto varlen = [&](uint32_t& v) {
            v = 0;
            for (int i = 0; i < 4; ++i) {
                if (p >= end) return false;
                uint8_t b = d[p++];
                v = v << 7 | (b & 0x7F);
                if (!(b & 0x80)) return true;
            }
            return false;
        };
        std::map<int, int> on; // pitch*16+channel -> count
        while (p < end && !eot) {
            uint32_t delta;
            if (!varlen(delta)) return fail("delta");
            tick += delta;
            if (p >= end) return fail("event");
            uint8_t b = d[p];
            // A byte with its top bit clear is already data of an event that reuses the last
            // status, so p stays on it.
            if (b & 0x80) {
                status = b;
                ++p;
            } else if (!status) {
                return fail("running status without status");
            }
            if (status == 0xFF) {
                if (p >= end) return fail("meta");
                uint8_t type = d[p++];
                uint32_t mlen;
                if (!varlen(mlen) || mlen > end - p) return fail("meta length");
                if (type == 0x51) {
                    if (mlen != 3) return fail("tempo");
                    // Keyed by absolute tick and shared by all tracks; a later tempo at the same
                    // tick replaces the earlier one.
                    tempo[tick] = Be(d.data() + p, 3);
                }
                if (type == 0x2F) eot = true;
                p += mlen;
                // Meta and sysex events cancel running status, so the next event must bring its
                // own status byte.
                status = 0;
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t slen;
                if (!varlen(slen) || slen > end - p) return fail("sysex");
                p += slen;
                status = 0;
            } else {
                int kind = status & 0xF0, ch = status & 0x0F;
                // Program change and channel pressure carry one data byte, the other channel
                // events two.
                int n = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
                if (end - p < size_t(n)) return fail("channel event");
                uint8_t a = d[p], v = n == 2 ? d[p + 1] : 0;
                if ((a & 0x80) || (v & 0x80)) return fail("data byte");
                p += size_t(n);
                // A note-on of velocity 0 counts as a note-off and is handled in the next branch.
                if (kind == 0x90 && v > 0) {
                    ++s.notes;
                    ++on[a * 16 + ch];
                    s.channels.insert(ch);
                    // Channel 9, counted from 0, is General MIDI percussion: its note numbers
                    // choose drums, not pitches, and would distort the range.
                    if (ch != 9) {
                        s.lowest = std::min<int>(s.lowest, a);
                        s.highest = std::max<int>(s.highest, a);
                    }
                } else if (kind == 0x80 || (kind == 0x90 && v == 0)) {
                    if (--on[a * 16 + ch] < 0) return fail("note-off without note-on");
                } else if (kind == 0xC0) {
                    s.programs.insert(a);
                }
            }
        }
        // The end-of-track event must be the last thing in the chunk; bytes after it leave p short
        // of end.
        if (!eot || p != end) return fail("end of track");
        for (auto& [k, c] : on)
            if (c != 0) return fail("hanging note");
        endTick = std::max(endTick, tick);
        at = end;
    }
    if (at != d.size()) return fail("data after the tracks");
    // Seconds by the tempo map (120 beats a minute until the first tempo).
    uint64_t last = 0;
    double us = 500000;
    // Each stretch is charged at the tempo in force before the change: with division 480, 960
    // ticks at 500000 make 960 / 480 * 0.5 = 1 second.
    for (auto& [tick, value] : tempo) {
        if (tick > endTick) break;
        s.seconds += double(tick - last) / division * us / 1e6;
        last = tick;
        us = value;
    }
    s.seconds += double(endTick - last) / division * us / 1e6;
    s.tracks = ntracks;
    s.ok = true;
    return s;
}

TEST(BuiltinSongs, TableHasTwentySongsWithShortTitles) {
    EXPECT_STREQ(BuiltinSongTable[0].title, "None");
    EXPECT_EQ(BuiltinSongTable[0].resourceId, 0);
    std::set<std::string> titles;
    for (int row = 1; row <= kBuiltinSongCount; ++row) {
        const BuiltinSong& s = BuiltinSongTable[size_t(row)];
        // Rows 1 to 20 map to resources 50 to 69; row 0 is the entry for no song.
        EXPECT_EQ(s.resourceId, 49 + row);
        // Bounded by the array, so a title without a terminator is measured as the full array and
        // not read beyond it.
        size_t len = strnlen(s.title, sizeof s.title);
        EXPECT_GT(len, 0u);
        EXPECT_LE(len, 19u);
        titles.insert(s.title);
    }
    EXPECT_EQ(titles.size(), 20u);
    EXPECT_STREQ(BuiltinSongTable[13].title, "Piano Jazz");
    EXPECT_STREQ(BuiltinSongTable[19].title, "Walkin' Around");
}

TEST(BuiltinSongs, EverySongIsAValidMidiFileOfOneToThreeMinutes) {
    std::set<std::set<int>> instrumentations;
    for (int row = 1; row <= kBuiltinSongCount; ++row) {
        int id = BuiltinSongTable[size_t(row)].resourceId;
        auto data = win::FindResource("MIDI", id);
        ASSERT_TRUE(data) << id;
        SmfSummary s = ReadSmf(*data);
        ASSERT_TRUE(s.ok) << id << ": " << s.error;
        EXPECT_GE(s.seconds, 60.0) << id;
        EXPECT_LE(s.seconds, 180.0) << id;
        EXPECT_GT(s.notes, 200) << id;
        EXPECT_GE(s.channels.size(), 2u) << id; // a melody and its accompaniment at least
        EXPECT_GE(s.lowest, 24) << id;
        EXPECT_LE(s.highest, 100) << id;
        // Songs with the same set of programs collapse into one element, so the final size counts
        // distinct line-ups.
        instrumentations.insert(s.programs);
    }
    EXPECT_GE(instrumentations.size(), 15u); // the songs are not all on the same instruments
}

} // namespace
