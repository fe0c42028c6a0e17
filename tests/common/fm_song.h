// A song for both FM cores' golden streams: frame by frame, writes to every
// kind of register (the user instrument with feedback, vibrato and tremolo,
// instruments and volumes, F-numbers, blocks, keys and sustain, rhythm mode
// and the drums' keys), the same on every machine. The streams are rendered
// a scanline's share at a time (or a frame in fewer, longer pieces) and
// folded into one FNV-1a hash.
#pragma once

#include <cstdint>
#include <vector>

struct FmSongWrite {
    int reg, value;
};

constexpr int FM_SONG_FRAMES = 300;
constexpr int FM_SONG_LINES = 262; // calls per frame: one per scanline, as the hashes were taken

inline std::vector<FmSongWrite> fm_song_frame(int frame) {
    uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(frame + 1);
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    std::vector<FmSongWrite> writes;
    if (frame % 40 == 0)
        for (int reg = 0; reg < 8; reg++)
            writes.push_back({reg, next(256)});
    const bool rhythm = frame >= 120 && frame < 220;
    if (frame == 120 || frame == 220) writes.push_back({0x0E, rhythm ? 0x20 : 0});
    for (int event = next(3); event >= 0; event--) {
        const int c = next(rhythm ? 6 : 9);
        writes.push_back({0x30 + c, next(16) << 4 | next(16)});
        writes.push_back({0x10 + c, next(256)});
        writes.push_back({0x20 + c, next(64)});
    }
    if (rhythm && frame % 8 == 0) {
        for (int c = 6; c < 9; c++) {
            writes.push_back({0x10 + c, next(256)});
            writes.push_back({0x20 + c, next(16)});
            writes.push_back({0x30 + c, next(256)});
        }
        writes.push_back({0x0E, 0x20 | next(32)});
    }
    return writes;
}

inline uint64_t fm_song_fold(uint64_t hash, const int16_t* samples, int count) {
    for (int i = 0; i < count; i++) {
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        hash = (hash ^ (v & 0xFF)) * 0x100000001b3ull;
        hash = (hash ^ (v >> 8)) * 0x100000001b3ull;
    }
    return hash;
}

// Plays the song on a core: `write` takes a register write, `render` a
// stretch of samples into the two streams, each frame in `pieces` calls (one
// per scanline by default). The hash of both streams, which the pieces do
// not change.
template <typename Write, typename Render>
uint64_t fm_song_hash(int rate, Write write, Render render, int pieces = FM_SONG_LINES) {
    const int per_frame = rate / 60;
    std::vector<int16_t> melodic(per_frame), rhythm(per_frame);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int frame = 0; frame < FM_SONG_FRAMES; frame++) {
        for (const FmSongWrite& w : fm_song_frame(frame))
            write(w.reg, w.value);
        int done = 0;
        for (int piece = 1; piece <= pieces; piece++) {
            const int end = piece == pieces ? per_frame : piece * per_frame / pieces;
            render(melodic.data() + done, rhythm.data() + done, end - done);
            done = end;
        }
        hash = fm_song_fold(hash, melodic.data(), per_frame);
        hash = fm_song_fold(hash, rhythm.data(), per_frame);
    }
    return hash;
}
