// The audio glue: start and restart, the per-line sample accounting, the
// mixer, and what happens when audio could not start.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "sound/audio.h"
#include "sound/fm.h"
#include "sound/fm_a/fm_a.h"
#include "sound/psg.h"
#include "tests/sound/fakes.h"

namespace {

class Audio : public ::testing::Test {
  protected:
    FakeFmCore core;
    FakeCoreSlot slot{FM_CORE_A, core};
};

void run_frame() {
    for (int line = 0; line < audio.lines_per_frame; line++)
        audio_step_line(line);
}

// A PSG output that is a known constant on both sides: tone 0 with period 1.
void constant_psg() {
    psg_port_write(0x81);
    psg_port_write(0x00);
    psg_port_write(0x90);
}

TEST_F(Audio, RatesFrom8000To48000AreAccepted) {
    const struct {
        int rate;
        int result;
    } cases[] = {{8000, 1}, {48000, 1}, {22050, 1},   {7999, 0},   {48001, 0},
                 {0, 0},    {-8000, 0}, {INT_MIN, 0}, {INT_MAX, 0}};
    for (const auto& c : cases) {
        sound_pause_calls.clear();
        EXPECT_EQ(start_game(c.rate, 60, DISPLAY_NTSC, FM_OFF, FM_OFF), c.result) << c.rate;
        EXPECT_EQ(audio.enabled, c.result) << c.rate;
        // Only a started audio releases the sound thread.
        EXPECT_EQ(sound_pause_calls, c.result ? std::vector<int>{0} : std::vector<int>{}) << c.rate;
    }
}

TEST_F(Audio, LineTableBeginsAndEndsAsTheFrameDivides) {
    ASSERT_EQ(start_game(22050, 60, DISPLAY_NTSC, FM_OFF, FM_OFF), 1);
    EXPECT_EQ(audio.samples_per_frame, 367);
    EXPECT_EQ(audio.buffer_bytes, 734);
    EXPECT_EQ(audio.lines_per_frame, 262);
    const int start[] = {0, 1, 2, 4, 5, 7};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(audio.line_sample_pos[i], start[i]);
    EXPECT_EQ(audio.line_sample_pos[260], 364);
    EXPECT_EQ(audio.line_sample_pos[261], 365);

    ASSERT_EQ(start_game(44100, 50, DISPLAY_PAL, FM_OFF, FM_OFF), 1);
    EXPECT_EQ(audio.samples_per_frame, 882);
    EXPECT_EQ(audio.lines_per_frame, 313);
    const int pal[] = {0, 2, 5, 8, 11, 14};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(audio.line_sample_pos[i], pal[i]);
}

// For every accepted rate and both frame rates: the lines of one frame render
// exactly samples_per_frame samples, contiguously, for the PSG and FM alike,
// and the step never writes outside its streams (the sanitizer build checks).
TEST_F(Audio, EveryRateFillsExactlyOneFrameAcrossTheLines) {
    const struct { int fps, display; } frames[] = {{60, DISPLAY_NTSC}, {50, DISPLAY_PAL}};
    for (const auto& f : frames) {
        for (int rate = 8000; rate <= 48000; rate++) {
            ASSERT_EQ(start_game(rate, f.fps, f.display, FM_CORE_A, FM_CORE_A), 1);
            const int spf = audio.samples_per_frame;
            const int lines = audio.lines_per_frame;
            for (int i = 0; i < lines; i++)
                ASSERT_EQ(audio.line_sample_pos[i], (long long)i * spf / lines) << rate;
            core.calls.clear();
            for (int line = 0; line < lines; line++) {
                audio_step_line(line);
                int done = line == lines - 1 ? spf : audio.line_sample_pos[line];
                ASSERT_EQ(audio.samples_done, line == lines - 1 ? 0 : done) << rate;
            }
            int total = 0;
            int16_t* next = audio.streams[2];
            for (const FakeFmCall& c : core.calls) {
                if (c.kind != 'n') continue;
                ASSERT_EQ(c.first, next) << rate;
                next += c.value;
                total += c.value;
            }
            ASSERT_EQ(total, spf) << rate << " Hz, " << f.fps << " fps";
            if (rate % 1000 == 0) {
                // The PSG side too: a frame rendered from a constant fills every sample.
                constant_psg();
                run_frame();
                std::memset(audio.streams[0], 0, (size_t)audio.buffer_bytes);
                run_frame();
                for (int i = 0; i < spf; i++)
                    ASSERT_EQ(audio.streams[0][i], 892) << rate;
            }
        }
    }
}

TEST_F(Audio, AtTheLowestRateSomeLinesRenderNothing) {
    ASSERT_EQ(start_game(8000, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    EXPECT_EQ(audio.samples_per_frame, 133);
    core.calls.clear();
    int empty_lines = 0, previous = 0;
    for (int line = 0; line < audio.lines_per_frame - 1; line++) {
        audio_step_line(line);
        empty_lines += audio.samples_done == previous;
        previous = audio.samples_done;
    }
    audio_step_line(audio.lines_per_frame - 1);
    EXPECT_GT(empty_lines, 100);
    int total = 0;
    for (const FakeFmCall& c : core.calls)
        total += c.kind == 'n' ? c.value : 0;
    EXPECT_EQ(total, 133);
}

TEST_F(Audio, LinesOutsideTheFrameRenderNothing) {
    ASSERT_EQ(start_game(48000, 50, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    core.calls.clear();
    for (int line : {-1, 262, 263, 312, 5000, INT_MIN, INT_MAX}) {
        audio_step_line(line);
        EXPECT_EQ(audio.samples_done, 0) << line;
    }
    audio_step_line(100);
    int done = audio.samples_done;
    audio_step_line(313); // a PAL frame loop over an NTSC audio set-up
    EXPECT_EQ(audio.samples_done, done);
    EXPECT_EQ(core.count('n'), 0);
    audio_step_line(261);
    ASSERT_EQ(core.count('n'), 1);
    EXPECT_EQ(core.calls.back().value, audio.samples_per_frame);
}

TEST_F(Audio, LinesRunBackwardsNeverRenderPastTheFrame) {
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    audio_step_line(200);
    audio_step_line(10);
    audio_step_line(260);
    audio_step_line(261);
    EXPECT_EQ(audio.samples_done, 0);
    int16_t* end = audio.streams[2] + audio.samples_per_frame;
    for (const FakeFmCall& c : core.calls)
        if (c.kind == 'n') {
            ASSERT_LE(c.first + c.value, end);
        }
}

TEST_F(Audio, FmIsRenderedOnlyWhenTheGameHasFmOn) {
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_OFF, FM_CORE_A), 1);
    run_frame();
    EXPECT_EQ(core.count('n'), 0);
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    run_frame();
    int total = 0;
    for (const FakeFmCall& c : core.calls)
        total += c.kind == 'n' ? c.value : 0;
    EXPECT_EQ(total, audio.samples_per_frame);
}

// FM samples, like the PSG's, are rendered only when a data write or a reset
// is about to change the chip, or the frame ends: a frame without either is
// one stretch, which the cores make faster than many short ones.
TEST_F(Audio, FmRendersOnlyAtDataWritesResetsAndTheFrameEnd) {
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    core.calls.clear();
    for (int line = 0; line < 100; line++)
        audio_step_line(line);
    fm_port_write(0, 0x10); // the address alone changes nothing that sounds
    EXPECT_EQ(core.count('n'), 0);
    fm_port_write(1, 0x20);
    for (int line = 100; line < 200; line++)
        audio_step_line(line);
    audio_reset();
    for (int line = 200; line < audio.lines_per_frame; line++)
        audio_step_line(line);
    std::vector<std::pair<char, int>> seen;
    for (const FakeFmCall& c : core.calls)
        seen.push_back({c.kind, c.value});
    const int at_100 = audio.line_sample_pos[99], at_200 = audio.line_sample_pos[199];
    const std::vector<std::pair<char, int>> expected = {
        {'a', 0x10}, {'n', at_100},
        {'d', 0x20}, {'n', at_200 - at_100},
        {'r', 0},    {'n', audio.samples_per_frame - at_200}};
    EXPECT_EQ(seen, expected);
}

struct MixCase {
    int16_t psg_left, psg_right, fm_melody, fm_rhythm;
    int16_t out_left, out_right;
};

void fill_streams(const MixCase& c) {
    audio.streams[0][0] = c.psg_left;
    audio.streams[1][0] = c.psg_right;
    audio.streams[2][0] = c.fm_melody;
    audio.streams[3][0] = c.fm_rhythm;
}

TEST_F(Audio, MixerAddsTheFmAverageAndHoldsAtThe16BitLimits) {
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    const MixCase cases[] = {
        {100, -200, 50, 30, 140, -160},
        {0x7FFF, 0x7FFF, 1, 1, 0x7FFF, 0x7FFF},   // held, not wrapped to 0x8000
        {0x7FFE, 0x7FFE, 1, 1, 0x7FFF, 0x7FFF},   // just fits
        {-32768, -32768, -1, -1, -32768, -32768}, // held at the bottom
        {-32767, 5, -1, -1, -32768, 4},           // just fits
        {0, 0, -1, -1, -1, -1},                   // f = -1
        {0, 0, -3, 0, -2, -2},                    // the average rounds down
        {32000, -32000, 32767, 32767, 32767, 767},
        {-32000, 32000, -32768, -32768, -32768, -768},
        {0, 0, 32767, -32768, -1, -1},
    };
    for (const MixCase& c : cases) {
        fill_streams(c);
        int16_t out[2];
        audio_mix_stereo(out, 1);
        EXPECT_EQ(out[0], c.out_left)
            << c.psg_left << " + (" << c.fm_melody << ", " << c.fm_rhythm << ")";
        EXPECT_EQ(out[1], c.out_right)
            << c.psg_right << " + (" << c.fm_melody << ", " << c.fm_rhythm << ")";
    }
}

TEST_F(Audio, MixerWithFmOffPassesThePsgUnchanged) {
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_OFF, FM_CORE_A), 1);
    const MixCase cases[] = {
        {0x7FFF, -32768, 32767, 32767, 0x7FFF, -32768},
        {123, 456, -9, -9, 123, 456},
    };
    for (const MixCase& c : cases) {
        fill_streams(c);
        int16_t out[2];
        audio_mix_stereo(out, 1);
        EXPECT_EQ(out[0], c.out_left);
        EXPECT_EQ(out[1], c.out_right);
    }
}

TEST_F(Audio, MixerInterleavesAWholeFrame) {
    ASSERT_EQ(start_game(22050, 60, DISPLAY_NTSC, FM_OFF, FM_OFF), 1);
    const int spf = audio.samples_per_frame;
    for (int i = 0; i < spf; i++) {
        audio.streams[0][i] = (int16_t)i;
        audio.streams[1][i] = (int16_t)-i;
    }
    std::vector<int16_t> out(2 * spf + 2, 0x5555);
    audio_mix_stereo(out.data(), spf);
    for (int i = 0; i < spf; i++) {
        ASSERT_EQ(out[2 * i], i);
        ASSERT_EQ(out[2 * i + 1], -i);
    }
    EXPECT_EQ(out[2 * spf], 0x5555); // nothing past count pairs
    audio_mix_stereo(out.data(), 0);
    audio_mix_stereo(out.data(), -3);
    EXPECT_EQ(out[0], 0);
}

TEST_F(Audio, MixerPadsARequestLongerThanAFrameWithSilence) {
    ASSERT_EQ(start_game(8000, 60, DISPLAY_NTSC, FM_OFF, FM_OFF), 1);
    const int spf = audio.samples_per_frame;
    for (int i = 0; i < spf; i++)
        audio.streams[0][i] = audio.streams[1][i] = 7;
    std::vector<int16_t> out(2 * (spf + 50), 0x5555);
    audio_mix_stereo(out.data(), spf + 50);
    for (int i = 0; i < 2 * spf; i++)
        ASSERT_EQ(out[i], 7);
    for (int i = 2 * spf; i < 2 * (spf + 50); i++)
        ASSERT_EQ(out[i], 0);
}

TEST_F(Audio, ARefusedStartLeavesSilenceAndNoWork) {
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    constant_psg();
    run_frame();
    sound_pause_calls.clear();
    int starts = core.count('s');
    ASSERT_EQ(start_game(96000, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 0);
    EXPECT_EQ(core.count('x'), 1); // the running core was stopped
    EXPECT_EQ(core.count('s'), starts);
    for (const int16_t* s : audio.streams)
        EXPECT_EQ(s, nullptr);
    EXPECT_TRUE(sound_pause_calls.empty());

    size_t calls = core.calls.size();
    PsgChip psg_before = psg_chip;
    psg_port_write(0x9F);
    psg_stereo_port_write(0x00);
    fm_port_write(0, 0x20);
    audio_reset();
    for (int line = 0; line < 400; line++)
        audio_step_line(line);
    EXPECT_EQ(0, std::memcmp(&psg_before, &psg_chip, sizeof psg_before));
    EXPECT_EQ(core.calls.size(), calls);

    std::vector<int16_t> out(2 * 882, 0x1234);
    audio_mix_stereo(out.data(), 882);
    for (int16_t v : out)
        ASSERT_EQ(v, 0);
}

TEST_F(Audio, FrameRateZeroIsRefused) {
    EXPECT_EQ(start_game(44100, 0, DISPLAY_NTSC, FM_OFF, FM_OFF), 0);
    EXPECT_EQ(audio.enabled, 0);
}

TEST_F(Audio, ShutdownFreesTheStreamsAndKeepsAudioEnabled) {
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    audio_shutdown();
    EXPECT_EQ(audio.enabled, 1);
    for (const int16_t* s : audio.streams)
        EXPECT_EQ(s, nullptr);
    EXPECT_EQ(core.count('x'), 1);
    // Nothing runs in this interval, but a stray call must not write anywhere.
    audio_step_line(0);
    audio_step_line(261);
    std::vector<int16_t> out(8, 0x1234);
    audio_mix_stereo(out.data(), 4);
    for (int16_t v : out)
        EXPECT_EQ(v, 0);
}

TEST_F(Audio, ResetResetsThePsgAndTheCore) {
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    psg_port_write(0x8A);
    psg_stereo_port_write(0x0F);
    EXPECT_EQ(psg_chip.stereo, 0x0F);
    audio_reset();
    EXPECT_EQ(psg_chip.regs[0], 1);
    EXPECT_EQ(psg_chip.stereo, 0xFF);
    EXPECT_EQ(core.count('r'), 1);
}

// A new game: the core receives the register file's power-on state before the
// reset, never the keys and instruments of the game before.
TEST_F(Audio, ANewGameStartsWithThePowerOnRegisterFile) {
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    fm_port_write(0, 0x0E);
    fm_port_write(1, 0x20);
    fm_port_write(0, 0x20);
    fm_port_write(1, 0x1C);
    fm_port_write(0, 0x30);
    fm_port_write(1, 0x15);
    audio_shutdown();
    core.calls.clear();

    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
    audio_reset();
    const FmRegisterFile zero = {};
    EXPECT_EQ(0, std::memcmp(&zero, &fm_regs, sizeof zero));
    ASSERT_GE(core.calls.size(), 2u);
    EXPECT_EQ(core.calls.front().kind, 's');
    EXPECT_EQ(core.calls.back().kind, 'r');
    EXPECT_EQ(core.count('a'), 37);
    EXPECT_EQ(core.count('d'), 36);
    for (const FakeFmCall& c : core.calls)
        if (c.kind == 'd') {
            EXPECT_EQ(c.value, 0);
        }

    // With FM off in the next game, the mirror is cleared as well.
    fm_port_write(0, 0x10);
    fm_port_write(1, 0xAB);
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_OFF, FM_CORE_A), 1);
    EXPECT_EQ(0, std::memcmp(&zero, &fm_regs, sizeof zero));
}

TEST_F(Audio, PsgSamplesPlayThroughTheMixer) {
    ASSERT_EQ(start_game(44100, 60, DISPLAY_NTSC, FM_OFF, FM_OFF), 1);
    psg_port_write(0x8E); // tone 0, period 0xFE: 440 Hz
    psg_port_write(0x0F);
    psg_port_write(0x90);
    run_frame();
    std::vector<int16_t> out(2 * audio.samples_per_frame);
    audio_mix_stereo(out.data(), audio.samples_per_frame);
    int positive = 0, negative = 0;
    for (int16_t v : out) {
        positive += v > 0;
        negative += v < 0;
    }
    EXPECT_GT(positive, 500);
    EXPECT_GT(negative, 500);
}

// A frame of the lazy glue against a reference chip that renders every
// line's share at the line's end: the lines run in order, but for two swapped
// in frame 4. Before each line, change() may write to the chip or reset it
// (and the reference alike); after it, reference(from, count) renders what
// that line's end renders. done: where the reference is rendered up to.
template <typename Change, typename Reference>
void frame_against_reference(int frame, int& done, Change change, Reference reference) {
    const int spf = audio.samples_per_frame, lines = audio.lines_per_frame;
    std::vector<int> order(lines);
    for (int line = 0; line < lines; line++)
        order[line] = line;
    if (frame == 4) std::swap(order[100], order[40]);
    for (int line : order) {
        change();
        audio_step_line(line);
        const int end = line == lines - 1 ? spf : std::min(audio.line_sample_pos[line], spf);
        if (end > done) reference(done, end - done);
        done = line == lines - 1 ? 0 : end;
    }
}

struct Random {
    unsigned seed;
    int operator()(unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % n);
    }
};

// The PSG's samples are rendered only when a write or a reset is about to
// change the chip, or the frame ends. Against a PSG of its own: writes,
// stereo bytes and resets at random lines, every rate's line table, and
// lines run out of order once.
TEST_F(Audio, PsgStreamsAreThoseOfRenderingEveryLineAtItsEnd) {
    Random next{7};
    for (int rate : {8000, 22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(start_game(rate, 60, DISPLAY_NTSC, FM_OFF, FM_OFF), 1);
        const int spf = audio.samples_per_frame;
        PsgChip reference = psg_chip;
        std::vector<int16_t> left(spf), right(spf);
        int done = 0;
        // Runs f on the reference chip in place of the live one.
        auto on_reference = [&](auto f) {
            const PsgChip live = psg_chip;
            psg_chip = reference;
            f();
            reference = psg_chip;
            psg_chip = live;
        };
        auto change = [&] {
            const int change = next(40);
            if (change < 6) {
                const int value = next(256);
                psg_port_write(value);
                on_reference([&] { psg_write(0, value); });
            } else if (change == 6) {
                const int value = next(256);
                psg_stereo_port_write(value);
                on_reference([&] { psg_set_stereo(0, value); });
            } else if (change == 7 && next(10) == 0) {
                audio_reset();
                on_reference([&] { psg_reset(0); });
            }
        };
        auto render = [&](int from, int count) {
            int16_t* pair[2] = {left.data() + from, right.data() + from};
            on_reference([&] { psg_render(0, pair, count); });
        };
        for (int frame = 0; frame < 6; frame++) {
            frame_against_reference(frame, done, change, render);
            ASSERT_EQ(0, std::memcmp(audio.streams[0], left.data(), sizeof(int16_t) * spf))
                << frame;
            ASSERT_EQ(0, std::memcmp(audio.streams[1], right.data(), sizeof(int16_t) * spf))
                << frame;
            ASSERT_EQ(0, std::memcmp(&psg_chip, &reference, sizeof reference)) << frame;
        }
    }
}

// The same for FM, with core A itself against a chip of its own: data writes
// to every kind of register and resets at random lines.
TEST(AudioFm, FmStreamsAreThoseOfRenderingEveryLineAtItsEnd) {
    Random next{11};
    const int groups[] = {0x00, 0x10, 0x20, 0x30};
    for (int rate : {8000, 22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(start_game(rate, 60, DISPLAY_NTSC, FM_CORE_A, FM_CORE_A), 1);
        const int spf = audio.samples_per_frame;
        FmAChip* reference = fm_a_create();
        ASSERT_NE(reference, nullptr);
        fm_a_reset(reference);
        fm_a_load_patch_set(reference, 0);
        std::vector<int16_t> melodic(spf), rhythm(spf);
        int done = 0, sounding = 0;
        auto change = [&] {
            const int change = next(40);
            if (change < 8) {
                const int reg = change == 7 ? 0x0E : groups[next(4)] + next(9);
                const int value = next(256);
                fm_port_write(0, reg);
                fm_port_write(1, value);
                fm_a_write_register(reference, reg, value);
            } else if (change == 8 && next(10) == 0) {
                audio_reset();
                fm_a_reset(reference);
                fm_a_load_patch_set(reference, 0);
            }
        };
        auto render = [&](int from, int count) {
            int16_t* const pair[2] = {melodic.data() + from, rhythm.data() + from};
            fm_a_render(reference, pair, count);
        };
        for (int frame = 0; frame < 6; frame++) {
            frame_against_reference(frame, done, change, render);
            ASSERT_EQ(0, std::memcmp(audio.streams[2], melodic.data(), sizeof(int16_t) * spf))
                << frame;
            ASSERT_EQ(0, std::memcmp(audio.streams[3], rhythm.data(), sizeof(int16_t) * spf))
                << frame;
            for (int16_t v : melodic)
                sounding += v != 0;
        }
        EXPECT_GT(sounding, spf);
        fm_a_destroy(reference);
        end_all_audio();
    }
}

} // namespace
