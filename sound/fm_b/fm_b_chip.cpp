// Chip lifecycle and the two ports.
#include <cstring>
#include <new>

#include "sound/fm_b/fm_b_internal.h"
#include "sound/fm_b/fm_b_tables.h"

FmBChip* fm_b_chips[FM_B_MAX_CHIPS];
int fm_b_chip_count;
int fm_b_table_users;
FmBChip* fm_b_last_chip;

FmBChip* fm_b_chip_at(int chip) {
    if (chip < 0 || chip >= FM_B_MAX_CHIPS) return nullptr;
    return fm_b_chips[chip];
}

// Register state of a chip that has just been powered on: ROM instruments,
// every register written with 0 (keys off), every slot silent.
static void power_on_registers(FmBChip* chip) {
    fm_b_chip_changed();
    chip->noise_register = 1;
    chip->envelope_clock = 0;
    chip->envelope_ticks = 0;
    std::memcpy(chip->instruments, fm_b_instrument_rom, sizeof chip->instruments);
    fm_b_write_register(chip, 0x0F, 0);
    for (int reg = 0x3F; reg >= 0x10; reg--) fm_b_write_register(chip, reg, 0);
    for (FmBChannel& channel : chip->channels) {
        for (FmBSlot& slot : channel.slots) {
            slot.wave = 0;
            slot.state = FM_B_ENV_OFF;
            slot.volume = 255;
        }
    }
}

static void set_rates(FmBChip* chip, int clock, int rate) {
    chip->clock = clock;
    chip->rate = rate;
    chip->step_ratio = rate ? ((double)clock * (1.0 / 72.0)) * (1.0 / (double)rate) : 0.0;
    for (int i = 0; i < 1024; i++)
        chip->pitch_steps[i] = (uint32_t)((double)i * chip->step_ratio * 4096.0);
    chip->tremolo_step = (uint32_t)(chip->step_ratio * 262144.0);
    chip->vibrato_step = (uint32_t)(chip->step_ratio * 16384.0);
    chip->envelope_clock_step = (uint32_t)(chip->step_ratio * 65536.0);
    chip->noise_clock_step = chip->envelope_clock_step;
    chip->envelope_clock_period = 65536;
}

static void release_table_user() {
    if (fm_b_table_users > 0) fm_b_table_users--;
    if (fm_b_table_users == 0) fm_b_last_chip = nullptr;
}

void fm_b_shutdown() {
    fm_b_chip_changed();
    for (FmBChip*& chip : fm_b_chips) {
        if (!chip) continue;
        release_table_user();
        delete chip;
        chip = nullptr;
    }
    fm_b_chip_count = 0;
}

int fm_b_init(int chips, int clock, int rate) {
    if (fm_b_chip_count != 0 || chips > FM_B_MAX_CHIPS) return -1;
    if (chips < 1) return 0;
    fm_b_chip_count = chips;
    for (int i = 0; i < chips; i++) {
        if (++fm_b_table_users == 1) {
            fm_b_build_tables();
            fm_b_last_chip = nullptr;
        }
        FmBChip* chip = new (std::nothrow) FmBChip(); // zeroed
        if (!chip) {
            // Leave no chip behind: the glue never reaches a half-built list.
            release_table_user();
            fm_b_shutdown();
            return -1;
        }
        fm_b_chips[i] = chip;
        set_rates(chip, clock, rate);
        power_on_registers(chip);
    }
    return 0;
}

// A reset is a power-on: every channel, key and the rhythm mode start from
// nothing, so no game inherits the instruments or drums of the last one. The
// LFOs and the noise clock run on.
void fm_b_reset(int chip) {
    FmBChip* c = fm_b_chip_at(chip);
    if (!c) return;
    std::memset(c->channels, 0, sizeof c->channels);
    std::memset(c->volume_regs, 0, sizeof c->volume_regs);
    c->rhythm = 0;
    power_on_registers(c);
}

void fm_b_write_port(int chip, int a, int value) {
    FmBChip* c = fm_b_chip_at(chip);
    if (!c) return;
    if (!(a & 1)) {
        c->address = (uint8_t)value;
        return;
    }
    if (c->write_hook) c->write_hook(c->write_hook_arg, 0);
    fm_b_write_register(c, c->address, value);
}

int fm_b_read(int chip, int a) {
    if (a & 1) return 3;
    const FmBChip* c = fm_b_chip_at(chip);
    return c ? (c->status & 3) : 0;
}

void fm_b_set_callback(int chip, FmBWriteHook hook, void* arg) {
    FmBChip* c = fm_b_chip_at(chip);
    if (!c) return;
    c->write_hook = hook;
    c->write_hook_arg = arg;
}
