#include "machine/machine.h"

#include "machine/mem.h"
#include "machine/state.h"
#include "machine/vdp.h"
#include "machine/video.h"
#include "sound/audio.h"
#include "z80/z80.h"

#include <cmath>

int scanline_cycles = 227;
int irq_delay_cycles = 16;
const int frame_irq_line[3] = {192, 224, 240};

namespace {

constexpr int NTSC_LINES = 262;
constexpr int PAL_LINES = 313;

// Budgets scale with the Z80 speed factor, in single precision. A factor no
// settings file or menu can give (not finite, not positive, or beyond what
// fits the budgets) runs the CPU at its own speed instead.
int scaled_cycles(float speed, float cycles) {
    if (!std::isfinite(speed) || speed <= 0.0f || speed > 1000.0f) speed = 1.0f;
    return static_cast<int>(speed * cycles);
}

// The CPU runs on a little before the line goes up; the enable bit counts as
// it stands after that.
void raise_interrupt_after_delay(int reg, int enable_bit) {
    z80_execute(irq_delay_cycles);
    if (vdp.regs[reg] & enable_bit) z80_set_interrupt_line(Z80_IRQ_LINE, 1);
}

// The pause button drives the NMI: one pulse per press, however long it is held.
void poll_pause() {
    if (!(pad_input.system & SYSTEM_PAUSE)) {
        machine.paused = 0;
        return;
    }
    if (machine.paused) return;
    machine.paused = 1;
    z80_set_interrupt_line(Z80_NMI_LINE, 1);
    z80_set_interrupt_line(Z80_NMI_LINE, 0);
}

}  // namespace

int machine_init() {
    if (!machine_core_init()) return 0;
    io_init();
    vdp_start();
    video_build_tables();
    audio_init();
    machine.save_ram_used = 0;
    scanline_cycles = scaled_cycles(frame_bitmap.cpu_speed, 227.0f);
    irq_delay_cycles = scaled_cycles(frame_bitmap.cpu_speed, 16.0f);
    return 1;
}

void machine_reset() {
    machine_core_reset();
    io_reset();
    vdp_reset();
    video_reset();
    audio_reset();
    sram_file(cart.save_ram, 2, 1);
}

void machine_power_on() { machine_reset(); }

int machine_power_off() { return sram_file(cart.save_ram, 2, 0); }

void machine_shutdown() {
    machine_core_stop();
    io_stop();
    vdp_stop();
    video_stop();
    audio_shutdown();
}

// One frame, scanline by scanline: the CPU runs its share, the line is drawn,
// then the line counter and the frame interrupt are stepped and the sound
// renders the line's samples. The IRQ line is only raised here; a status read
// or a register write lowers it.
int machine_run_frame(int skip_render) {
    int lines = machine.display == DISPLAY_NTSC ? NTSC_LINES : PAL_LINES;
    poll_pause();

    for (vdp.line = 0; vdp.line < lines; vdp.line++) {
        z80_execute(scanline_cycles);
        // Taken after the CPU has run: a mode change during the line counts at once.
        int frame_line = frame_irq_line[vdp.height_mode < 3 ? vdp.height_mode : 0];
        if (!skip_render) video_draw_line(vdp.line);

        if (vdp.line <= frame_line) {
            if (--vdp.line_counter < 0) {
                vdp.line_counter = vdp.regs[10];
                vdp.line_irq_pending = 1;
                raise_interrupt_after_delay(0, 0x10);
            }
        } else {
            vdp.line_counter = vdp.regs[10];
        }

        if (vdp.line == frame_line) {
            vdp.status |= 0x80;
            vdp.frame_irq_pending = 1;
            raise_interrupt_after_delay(1, 0x20);
        }

        audio_step_line(vdp.line);
    }
    return 1;
}
