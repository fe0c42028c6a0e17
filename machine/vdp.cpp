/*
 * Handles the port traffic of the video chip on the global `vdp` record. Control bytes arrive in
 * pairs that set an address and an access code, or write a register; data bytes then go to VRAM or
 * CRAM at that address, which steps on after each access. Register writes refresh the display mode
 * and table bases and can move the Z80 interrupt line. Changes also reach the renderer: VRAM as
 * dirty tile rows, CRAM as palette entries, height through the viewport.
 */
#include "machine/vdp.h"

#include "machine/machine.h"
#include "machine/video.h"
#include "z80/z80.h"

#include <cstring>

VdpState vdp;

namespace {

void set_irq(bool high) { z80_set_interrupt_line(Z80_IRQ_LINE, high ? 1 : 0); }

void advance_address() { vdp.address = (vdp.address + 1) & 0x3FFF; }

// A changed VRAM byte marks its tile row for the renderer's cache.
void write_vram(int value) {
    int address = vdp.address;
    if (vdp.vram[address] == value) return;
    vdp.vram[address] = uint8_t(value);
    int tile = address >> 5 & 0x1FF;
    // A tile joins the list only while its row mask is zero, so this test must come before the
    // mask is set. Address 0x1234 gives tile 0x91, row 5.
    if (tile_dirty_rows[tile] == 0 && tile_dirty_count < VIDEO_TILE_COUNT)
        tile_dirty_list[tile_dirty_count++] = uint16_t(tile);
    tile_dirty_rows[tile] |= uint8_t(1 << (address >> 2 & 7));
}

void write_cram_ms(int value) {
    int entry = vdp.address & 0x1F;
    if (vdp.cram[entry] == value) return;
    vdp.cram[entry] = uint8_t(value);
    video_update_palette_entry(entry);
}

// The Game Gear holds 12-bit colours: the even byte waits in the latch and the
// odd byte writes the whole word.
void write_cram_gg(int value) {
    // Writing 0x34 at address 6 changes only the latch; 0x0A at address 7 then stores 34 0A in
    // bytes 6 and 7 and updates entry 3.
    int address = vdp.address;
    if ((address & 1) == 0) {
        vdp.cram_word_latch = uint16_t((vdp.cram_word_latch & 0xFF00) | value);
        return;
    }
    vdp.cram_word_latch = uint16_t((vdp.cram_word_latch & 0x00FF) | value << 8);
    vdp.cram[address & 0x3E] = uint8_t(vdp.cram_word_latch);
    vdp.cram[(address & 0x3E) | 1] = uint8_t(value);
    video_update_palette_entry(address >> 1 & 0x1F);
}

void control_write(int value) {
    if (!vdp.second_byte_pending) {
        vdp.first_byte = uint8_t(value);
        // The low address byte changes at once, before the second byte arrives; the upper six bits
        // are kept.
        vdp.address = uint16_t((vdp.address & 0x3F00) | value);
        vdp.second_byte_pending = 1;
        return;
    }
    vdp.access_code = uint8_t(value >> 6);
    // Bytes 0x34 then 0x52 give access code 1 and address 0x1234.
    vdp.address = uint16_t((vdp.first_byte | value << 8) & 0x3FFF);
    vdp.second_byte_pending = 0;
    if (vdp.access_code == 0) {
        // Filling the buffer here lets the first data read return the byte at the address just
        // set; the address then runs one ahead of it.
        vdp.read_buffer = vdp.vram[vdp.address];
        advance_address();
    } else if (vdp.access_code == 2) {
        vdp_register_write(value & 0x0F, vdp.first_byte);
    }
}

void data_write(int value, void (*write_cram)(int)) {
    vdp.second_byte_pending = 0;
    // Codes 0, 1 and 2 all write to VRAM.
    if (vdp.access_code == 3)
        write_cram(value);
    else
        write_vram(value);
    advance_address();
}

int status_read() {
    // The flags are copied first because reading clears them, along with both pending interrupts
    // and a half-sent command.
    int result = vdp.status;
    vdp.status = 0;
    vdp.second_byte_pending = 0;
    vdp.frame_irq_pending = 0;
    vdp.line_irq_pending = 0;
    set_irq(false);
    return result;
}

int data_read() {
    vdp.second_byte_pending = 0;
    int result = vdp.read_buffer;
    vdp.read_buffer = vdp.vram[vdp.address];
    advance_address();
    return result;
}

void set_viewport(int x, int y, int w, int h) {
    FrameViewport& view = frame_bitmap.viewport;
    view.x = x;
    view.y = y;
    view.w = w;
    view.h = h;
    view.changed = 1;
}

// The table bases of the other display modes, from registers 2 to 6. Nothing
// reads them, but a state file holds them: they follow every write to those
// registers, so that a state saved, loaded and saved again is the same file.
void update_legacy_bases() {
    vdp.legacy_bases[0] = (vdp.regs[2] << 10) & 0x3C00;
    vdp.legacy_bases[1] = vdp.regs[3] << 6;
    vdp.legacy_bases[2] = (vdp.regs[4] << 11) & 0x3800;
    vdp.legacy_bases[3] = (vdp.regs[5] << 7) & 0x3F80;
    vdp.legacy_bases[4] = (vdp.regs[6] << 11) & 0x3800;
}

}  // namespace

void vdp_port_write(int port, int value) {
    if (port & 1)
        control_write(value & 0xFF);
    else
        data_write(value & 0xFF, write_cram_ms);
}

void vdp_port_write_gg(int port, int value) {
    if (port & 1)
        control_write(value & 0xFF);
    else
        data_write(value & 0xFF, write_cram_gg);
}

int vdp_port_read(int port) { return port & 1 ? status_read() : data_read(); }

void vdp_register_write(int reg, int value) {
    reg &= 0x0F;
    // Stored before the switch, since the mode and base updates read `vdp.regs`.
    vdp.regs[reg] = uint8_t(value);
    switch (reg) {
    case 0:
        // With a line interrupt pending, the enable bit raises or drops the line at once;
        // otherwise the line is left alone.
        if (vdp.line_irq_pending) set_irq(value & 0x10);
        vdp_update_mode();
        break;
    case 1:
        if (vdp.frame_irq_pending) set_irq(value & 0x20);
        vdp_update_mode();
        break;
    case 2: vdp_update_mode(); break;
    case 3:
    case 4:
    case 6: update_legacy_bases(); break;
    case 5:
        vdp.sprite_table_base = (value << 7) & 0x3F00;
        update_legacy_bases();
        break;
    default: break;
    }
}

VdpMode vdp_mode_of(const uint8_t* regs) {
    int r0 = regs[0], r1 = regs[1], r2 = regs[2];
    VdpMode mode;
    mode.display_mode = uint8_t((r0 & 0x04) << 1 | (r1 & 0x08) >> 1 | (r0 & 0x02) | (r1 & 0x10) >> 4);
    // The taller modes need mode 4 with M2 and one of M1 or M3.
    int tall = (r0 & 0x06) == 0x06 ? r1 & 0x18 : 0;
    // Both bits set (0x18) falls through to 192 lines.
    if (tall == 0x10 || tall == 0x08) {
        mode.height = tall == 0x10 ? 224 : 240;
        mode.height_mode = tall == 0x10 ? 1 : 2;
        // A register 2 value of 0xFF gives 0x3700 here, but 0x3800 in the 192-line branch.
        mode.name_table_base = ((r2 << 10) & 0x3000) | 0x700;
    } else {
        mode.height = 192;
        mode.height_mode = 0;
        mode.name_table_base = (r2 << 10) & 0x3800;
    }
    return mode;
}

void vdp_update_mode() {
    VdpMode mode = vdp_mode_of(vdp.regs);
    vdp.display_mode = mode.display_mode;
    vdp.height = mode.height;
    vdp.height_mode = mode.height_mode;
    vdp.name_table_base = mode.name_table_base;

    if (machine.console & CONSOLE_SMS_BIT) {
        FrameViewport& view = frame_bitmap.viewport;
        if (vdp.height != view.h) {
            // The old height must be saved before it is overwritten.
            view.old_h = view.h;
            view.h = vdp.height;
            view.changed = 1;
        }
    }

    update_legacy_bases();
}

void vdp_reset() {
    std::memset(&vdp, 0, sizeof vdp);
    // The memset left the height at zero, which is no valid display height.
    vdp.height = 192;
    vdp.height_mode = 0;
    if (machine.console & CONSOLE_GG_BIT)
        set_viewport(48, 24, 160, 144);
    else
        set_viewport(0, 0, 256, 192);
}

void vdp_start() { vdp_reset(); }

void vdp_stop() {}
