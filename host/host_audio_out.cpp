// The sound card of the window presenter: what the program writes to
// "/dev/dsp" goes into a queue that SDL's audio callback plays, scaled by the
// mixer's PCM volume.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "host/host_internal.h"

constexpr int AUDIO_CALLBACK_FRAMES = 512;
constexpr size_t AUDIO_QUEUE_SECONDS = 2;
// The card starts playing once three of its pulls are queued, and again so
// after it ran dry: the program writes a frame at a time on the PC's clock,
// so the queue then keeps that cushion between a write and the card's pull.
constexpr size_t AUDIO_START_PULLS = 3;
// Two pulls more queued while it plays: the card is behind the PC's clock.
constexpr size_t AUDIO_HIGH_PULLS = AUDIO_START_PULLS + 2;

struct HostAudioOut {
    std::mutex lock;  // the queue, shared with SDL's audio thread
    std::deque<uint8_t> queue;
    std::string init_error;  // why the sound library has no card for us
    SDL_AudioDeviceID device = 0;
    bool keeps_time = false;  // a card that plays in real time
    bool playing = false;     // the queue held its start cushion; false again once it runs dry
    bool failed = false;
    int rate = 0, bits = 0, channels = 0;
    size_t frame_bytes = 1;
    std::atomic<int> volume_left{100}, volume_right{100};
};
static HostAudioOut& host_audio = *new HostAudioOut;

static int scale(int sample, int volume) { return sample * volume / 100; }

static size_t pull_bytes() { return AUDIO_CALLBACK_FRAMES * host_audio.frame_bytes; }

void audio_out_fill(uint8_t* stream, int length) {
    HostAudioOut& out = host_audio;
    const int left = out.volume_left.load(std::memory_order_relaxed);
    const int right = out.volume_right.load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(out.lock);
    const size_t cushion = AUDIO_START_PULLS * pull_bytes();
    if (!out.playing && out.queue.size() >= cushion) {
        // A card that starts late (a sound server may take a second) would
        // keep what it missed as a lag behind the picture: that is dropped.
        const size_t late = (out.queue.size() - cushion) / out.frame_bytes * out.frame_bytes;
        out.queue.erase(out.queue.begin(), out.queue.begin() + static_cast<long>(late));
        out.playing = true;
    }
    const size_t take = out.playing ? std::min(out.queue.size(), static_cast<size_t>(length)) : 0;
    if (take < static_cast<size_t>(length)) out.playing = false;
    std::copy(out.queue.begin(), out.queue.begin() + static_cast<long>(take), stream);
    out.queue.erase(out.queue.begin(), out.queue.begin() + static_cast<long>(take));
    std::memset(stream + take, out.bits == 8 ? 0x80 : 0, static_cast<size_t>(length) - take);
    if (out.bits == 16) {
        for (size_t i = 0; i + 1 < take; i += 2) {
            const int channel = out.channels == 2 ? static_cast<int>(i / 2 % 2) : 0;
            const int16_t sample = static_cast<int16_t>(stream[i] | stream[i + 1] << 8);
            const int16_t scaled = static_cast<int16_t>(scale(sample, channel == 0 ? left : right));
            stream[i] = static_cast<Uint8>(scaled & 0xFF);
            stream[i + 1] = static_cast<Uint8>(static_cast<uint16_t>(scaled) >> 8);
        }
    } else {
        for (size_t i = 0; i < take; i++) {
            const int channel = out.channels == 2 ? static_cast<int>(i % 2) : 0;
            stream[i] = static_cast<Uint8>(128 + scale(stream[i] - 128, channel == 0 ? left : right));
        }
    }
    host_core().wake.notify_all();  // a sync may be waiting for the queue to drain
}

static void audio_callback(void*, Uint8* stream, int length) { audio_out_fill(stream, length); }

// Without a card the sound library and the ALSA library under it print their
// own errors, eight lines of them; those are kept off the console (shown with
// TOLVERN_HOST_VERBOSE=1) and one line of the host's says what happens.
// Standard error is shared by every thread: what else arrives meanwhile is
// passed on.
template <typename Call>
static auto quietly(Call call) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* kept = saved >= 0 ? std::tmpfile() : nullptr;
    if (kept == nullptr) {
        if (saved >= 0) close(saved);
        return call();
    }
    dup2(fileno(kept), STDERR_FILENO);
    const auto result = call();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::rewind(kept);
    char line[512];
    while (std::fgets(line, sizeof line, kept) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        if (host_config.verbose) host_message("sound library: %s", line);
        else if (std::strncmp(line, "ALSA lib ", 9) != 0) dprintf(STDERR_FILENO, "%s\n", line);
    }
    std::fclose(kept);
    return result;
}

void audio_out_start() {
    HostAudioOut& out = host_audio;
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return;
    if (quietly([] { return SDL_InitSubSystem(SDL_INIT_AUDIO); }) != 0) out.init_error = SDL_GetError();
}

// SDL's dummy and disk drivers play into nothing, at the pace of their own
// sleeps: only a real card may pace the program.
static bool driver_keeps_time() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
}

bool audio_out_configure(int rate, int bits, int channels) {
    HostAudioOut& out = host_audio;
    if (out.device != 0 && out.rate == rate && out.bits == bits && out.channels == channels) return true;
    if (out.failed && out.rate == rate && out.bits == bits && out.channels == channels) return false;
    audio_out_close();
    out.rate = rate;
    out.bits = bits;
    out.channels = channels;
    out.frame_bytes = static_cast<size_t>(channels) * (bits / 8);
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(channels);
    want.samples = AUDIO_CALLBACK_FRAMES;
    want.callback = audio_callback;
    if (out.init_error.empty())
        out.device = quietly([&] { return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); });
    if (out.device == 0) {
        if (!out.failed)
            host_message("no sound card (%s): the sound is off and the clock paces the game",
                         out.init_error.empty() ? SDL_GetError() : out.init_error.c_str());
        out.failed = true;
        return false;
    }
    out.failed = false;
    out.keeps_time = driver_keeps_time();
    if (!out.keeps_time && host_config.verbose)
        host_message("SDL's %s sound driver plays into nothing: the clock paces the game", SDL_GetCurrentAudioDriver());
    SDL_PauseAudioDevice(out.device, 0);
    return true;
}

void audio_out_push(const void* data, size_t count) {
    HostAudioOut& out = host_audio;
    const size_t limit = AUDIO_QUEUE_SECONDS * static_cast<size_t>(out.rate) * out.frame_bytes;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> guard(out.lock);
    if (out.queue.size() + count > limit) return;  // a program that never syncs: drop, as an overrun would
    out.queue.insert(out.queue.end(), bytes, bytes + count);
}

size_t audio_out_queued() {
    std::lock_guard<std::mutex> guard(host_audio.lock);
    return host_audio.queue.size();
}

bool audio_out_behind() {
    std::lock_guard<std::mutex> guard(host_audio.lock);
    return host_audio.device != 0 && host_audio.keeps_time && host_audio.playing &&
           host_audio.queue.size() > AUDIO_HIGH_PULLS * pull_bytes();
}

void audio_out_close() {
    HostAudioOut& out = host_audio;
    if (out.device != 0) SDL_CloseAudioDevice(out.device);
    out.device = 0;
    std::lock_guard<std::mutex> guard(out.lock);
    out.queue.clear();
    out.playing = false;
}

void audio_out_set_volume(int left, int right) {
    host_audio.volume_left.store(left, std::memory_order_relaxed);
    host_audio.volume_right.store(right, std::memory_order_relaxed);
}
