// Start-up and shut-down of the handheld's hardware, CPU clock and memory
// timings.
#include "handheld/hw_device.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <linux/soundcard.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handheld/hw_clock.h"
#include "handheld/hw_coprocessor.h"
#include "handheld/hw_cursor.h"
#include "handheld/hw_display.h"
#include "handheld/hw_palette.h"
#include "handheld/hw_platform.h"
#include "handheld/hw_regs.h"
#include "handheld/hw_sound.h"
#include "handheld/hw_text.h"
#include "handheld/hw_timer.h"

// Takes over the display, sound settings and clock at start and hands them back at exit. hw_init
// opens the devices, maps everything into a local HwMappings, publishes it to the globals only
// when complete, then programs the layers. hw_first_init separates the one-time steps, such as
// saving registers and registering hw_shutdown, from those repeated on later calls. hw_shutdown
// runs hw_init once more for a plain 16-bit display, ends the threads, restores registers, and
// only then unmaps and closes. These asserts pin the request numbers passed to ioctl to the values
// the drivers expect.
static_assert(FBIOGET_FSCREENINFO == 0x4602);
static_assert(SOUND_MIXER_WRITE_PCM == 0xC0044D04);
static_assert(SNDCTL_DSP_SPEED == 0xC0045002);
static_assert(SNDCTL_DSP_SETFMT == 0xC0045005);
static_assert(SNDCTL_DSP_STEREO == 0xC0045003);

// While this is 1, a failed mapping ends the process instead of returning -1.
int hw_first_init = 1;
HwRamTiming hw_ram_timing_saved;

// One 16-bit entry per register of the window (entry i is register 2i);
// only the ranges below are used.
static uint16_t* hw_reg_backup;

// Both ends are inclusive and count 16-bit entries, not bytes: entry 0x1486 is the register at
// 0x290C.
struct HwBackupRange {
    uint16_t first;
    uint16_t last;
};
// The {0, 0} entry ends the loops in save and restore, so it must stay last.
static const HwBackupRange hw_reg_backup_ranges[] = {
    {0x1440, 0x1457},  // 0x2880-0x28AE
    {0x1458, 0x146C},  // 0x28B0-0x28D8
    {0x146D, 0x1474},  // 0x28DA-0x28E8
    {0x1486, 0x1486},  // 0x290C
    {0x148F, 0x1499},  // 0x291E-0x2932
    {0, 0},
};

// The frame-buffer devices as the latest hw_init mapped them.
static uint8_t* hw_fb_virt[2];
static uint32_t hw_fb_phys[2];

// Indexed by HwFdSlot, so the order must follow that enum; the names are used for opening and in
// failure reports.
static const char* const hw_device_names[HW_FD_SLOTS] = {
    "/dev/fb0", "/dev/fb1", "/dev/mem", "/dev/dsp", "/dev/mixer", nullptr, nullptr, nullptr,
};

// 16 KB cursor, 8 YUV buffers, second-core memory, register window and the two
// frame buffers: everything hw_init maps, made before any of it is used.
struct HwMappings {
    uint8_t* cursor;
    uint8_t* yuv[HW_YUV_LAYERS][2];
    uint8_t* coprocessor;
    uint8_t* regs;
    uint8_t* fb[2];
    // Addresses reported by the frame-buffer driver, not mappings, so hw_unmap_all has nothing to
    // release for them.
    uint32_t fb_phys[2];
};

// Turns both MAP_FAILED and a null result into nullptr, so callers have one failure value to test.
// MAP_SHARED is needed for writes to reach the device rather than a private copy.
static uint8_t* hw_map(int slot, size_t bytes, int protection, off_t offset) {
    if (hw_fds[slot] == 0) return nullptr;  // its open failed and was reported
    void* p = hw_platform->mmap(nullptr, bytes, protection, MAP_SHARED, hw_fds[slot], offset);
    if (p == MAP_FAILED || p == nullptr) {
        hw_report_failure(hw_device_names[slot], "mmap");
        return nullptr;
    }
    return static_cast<uint8_t*>(p);
}

// In /dev/mem the file offset is the physical address; mmap requires it to be a multiple of the
// page size.
static uint8_t* hw_map_mem(uint32_t phys, size_t bytes) {
    return hw_map(HW_FD_MEM, bytes, PROT_READ | PROT_WRITE, static_cast<off_t>(phys));
}

// Two consecutive buffers for each sub-region: k = 2, j = 1 lies 5 buffers, or 0x177000 bytes,
// past HW_YUV_PHYS.
static uint32_t hw_yuv_phys(int k, int j) {
    return HW_YUV_PHYS + k * 2 * HW_YUV_BUFFER_BYTES + j * HW_YUV_BUFFER_BYTES;
}

// Null entries are skipped, so a partly filled set can be passed. The sizes must match those used
// in hw_map_all.
static void hw_unmap_all(const HwMappings& m) {
    auto unmap = [](uint8_t* p, size_t bytes) {
        if (p) hw_platform->munmap(p, bytes);
    };
    unmap(m.coprocessor, HW_COPROCESSOR_BYTES);
    unmap(m.regs, HW_REGS_BYTES);
    for (auto& layer : m.yuv)
        for (uint8_t* buffer : layer) unmap(buffer, HW_YUV_BUFFER_BYTES);
    unmap(m.fb[0], HW_FB_BYTES);
    unmap(m.fb[1], HW_FB_BYTES);
    unmap(m.cursor, HW_CURSOR_BYTES);
}

// Maps everything; false (with nothing left mapped) when any mapping failed.
static bool hw_map_all(HwMappings& m) {
    // Starting from all nulls lets the clean-up at the end tell what was really mapped.
    m = HwMappings{};
    bool complete = true;
    // Records a failure without stopping, so one run attempts the remaining mappings and reports
    // their failures too.
    auto need = [&complete](uint8_t* p) {
        complete = complete && p;
        return p;
    };
    need(m.cursor = hw_map_mem(HW_CURSOR_PHYS, HW_CURSOR_BYTES));
    for (int k = 0; k < HW_YUV_LAYERS; k++)
        for (int j = 0; j < 2; j++) need(m.yuv[k][j] = hw_map_mem(hw_yuv_phys(k, j), HW_YUV_BUFFER_BYTES));
    need(m.coprocessor = hw_map_mem(HW_COPROCESSOR_PHYS, HW_COPROCESSOR_BYTES));
    need(m.regs = hw_map_mem(HW_REGS_PHYS, HW_REGS_BYTES));
    for (int i = 0; i < 2; i++) {
        int slot = i == 0 ? HW_FD_FB0 : HW_FD_FB1;
        // A device that did not open makes the set incomplete; there is no descriptor to query or
        // map.
        if (hw_fds[slot] == 0) {
            complete = false;
            continue;
        }
        fb_fix_screeninfo fix{};
        if (hw_platform->ioctl(hw_fds[slot], FBIOGET_FSCREENINFO, &fix) < 0)
            hw_report_failure(hw_device_names[slot], "FBIOGET_FSCREENINFO");
        m.fb_phys[i] = static_cast<uint32_t>(fix.smem_start);
        need(m.fb[i] = hw_map(slot, HW_FB_BYTES, PROT_WRITE, 0));
    }
    if (!complete) hw_unmap_all(m);
    return complete;
}

// Called only with a complete set, so the globals never mix new mappings with failed ones.
static void hw_commit_mappings(const HwMappings& m) {
    hw_cursor_mem = m.cursor;
    hw_cursor_phys = HW_CURSOR_PHYS;
    for (int k = 0; k < HW_YUV_LAYERS; k++) {
        for (int j = 0; j < 2; j++) {
            hw_yuv_layers[k].virt[j] = m.yuv[k][j];
            hw_yuv_layers[k].phys[j] = hw_yuv_phys(k, j);
        }
    }
    hw_coprocessor_mem = m.coprocessor;
    hw_regs = m.regs;
    for (int i = 0; i < 2; i++) {
        hw_fb_virt[i] = m.fb[i];
        hw_fb_phys[i] = m.fb_phys[i];
    }
}

static void hw_open_devices() {
    for (int slot : {HW_FD_FB0, HW_FD_FB1, HW_FD_MEM, HW_FD_MIXER}) {
        // A device left open by an earlier hw_init is reused; one that failed still has 0 in its
        // slot and is tried again.
        if (hw_fds[slot] != 0) continue;
        int fd = hw_platform->open(hw_device_names[slot], O_RDWR);
        if (fd < 0)
            hw_report_failure(hw_device_names[slot], "open");
        else
            hw_fds[slot] = fd;
    }
}

// The register window's 32-bit word 0x808 gates access to the display
// registers while they are saved and restored.
static void hw_reg_backup_save() {
    // Allocated for the whole window so that a register's entry is simply its offset divided by
    // two. If the allocation fails nothing is saved, and the restore then does nothing.
    if (!hw_reg_backup)
        hw_reg_backup = static_cast<uint16_t*>(std::calloc(HW_REGS_BYTES / 2, sizeof(uint16_t)));
    if (!hw_reg_backup) return;
    uint32_t kept = hw_reg_read32(0x808);
    hw_reg_write32(0x808, 0xFF8FFFE7);
    for (const HwBackupRange* r = hw_reg_backup_ranges; r->first || r->last; r++)
        for (unsigned i = r->first; i <= r->last; i++) hw_reg_backup[i] = hw_reg_read(2 * i);
    // The earlier value goes back only after the last register has been read.
    hw_reg_write32(0x808, kept);
}

static void hw_reg_backup_restore() {
    if (!hw_reg_backup) return;
    uint32_t kept = hw_reg_read32(0x808);
    hw_reg_write32(0x808, 0xFF8FFFE7);
    for (const HwBackupRange* r = hw_reg_backup_ranges; r->first || r->last; r++)
        for (unsigned i = r->first; i <= r->last; i++) hw_reg_write(2 * i, hw_reg_backup[i]);
    // Freeing and clearing the pointer makes the backup good for one restore; a second call
    // returns at once.
    std::free(hw_reg_backup);
    hw_reg_backup = nullptr;
    hw_reg_write32(0x808, kept);
}

// The request gets the address of this function's own copy of `value`, so a setting the driver
// adjusts and writes back is dropped.
static void hw_ioctl_int(int slot, unsigned long request, const char* call, int value) {
    if (hw_platform->ioctl(hw_fds[slot], request, &value) < 0)
        hw_report_failure(hw_device_names[slot], call);
}

// Maps each level to itself for three components, sent as two writes: level 128 sends 0x8080, then
// 0x0080. No index is written between entries, so the loop relies on the position reset through
// 0x295C moving on by itself.
static void hw_gamma_identity() {
    hw_reg_write(0x295C, 0);
    for (int i = 0; i < 256; i++) {
        hw_reg_write(0x295E, static_cast<uint16_t>((i << 8) | i));
        hw_reg_write(0x295E, static_cast<uint16_t>(i));
    }
}

// Needs the layer addresses and register 0x28DA already set by hw_init: hw_rgb_scale reads the
// pixel size from 0x28DA, and hw_yuv_regions flips the YUV layers.
static void hw_first_display_defaults() {
    hw_reg_write(0x2934, 0);
    hw_reg_write(0x2946, 0);
    hw_reg_clear_bits(0x2880, 1 << 12);
    hw_gamma_identity();
    hw_reg_write(0x2902, 0);
    hw_reg_write(0x2904, 0);
    hw_rgb_scale(HW_SCREEN_WIDTH, HW_SCREEN_HEIGHT);
    hw_rgb_regions(17, -1, -1, -1, 319, 239);
    for (int k = 0; k < HW_YUV_LAYERS; k++) hw_yuv_scale(k, HW_SCREEN_WIDTH, HW_SCREEN_HEIGHT);
    hw_yuv_regions(-1, -1, -1, -1, 319, 239);
    // The arrow's inside (2) becomes white and its outline (1) black, both at alpha 15. It is
    // loaded but left hidden by the next line.
    hw_cursor_image(hw_cursor_arrow, 16, 2, 255, 255, 255, 15, 1, 0, 0, 0, 15);
    hw_reg_clear_bits(0x2880, 1 << 9);
}

int hw_init(int ticks_per_second, int bpp, int rate, int bits, int stereo, int /*fps*/,
            int solid_font) {
    // A platform selected before the first call is kept.
    if (!hw_platform) hw_platform_select(hw_platform_default());
    if (hw_first_init) {
        hw_sound_paused = 1;
        hw_sound_quit = 0;
        // Integer division drops the remainder: 1000 ticks per second gives 7372. ticks_per_second
        // must not be 0.
        hw_timer_unit = static_cast<int>(HW_TIMER_HZ) / ticks_per_second;
    }
    hw_font_setup(&hw_text_default, 6, 10, hw_font_6x10, 0xFFFF, 0, solid_font);

    hw_open_devices();
    HwMappings mappings;
    if (!hw_map_all(mappings)) {
        // hw_shutdown is not yet registered here, so this exit does not run it.
        if (hw_first_init) {
            std::fprintf(stderr, "hardware: the display and registers cannot be mapped\n");
            std::exit(EXIT_FAILURE);
        }
        return -1;  // the earlier mappings stay in use
    }
    hw_commit_mappings(mappings);

    clock_save_registers();
    clock_stop_coprocessor();

    if (hw_first_init) {
        hw_platform->puts("Tolvern hardware layer: display, sound, buttons and clock taken over");
        // Must come before the layer registers below are written, or the backup would hold this
        // program's values instead of those found at start.
        hw_reg_backup_save();
        hw_reg_write(0x3B48, 0x83);
        hw_reg_clear_bits(0x904, 1);  // the second core stays held
        if (hw_fds[HW_FD_MIXER] != 0)
            hw_ioctl_int(HW_FD_MIXER, SOUND_MIXER_WRITE_PCM, "SOUND_MIXER_WRITE_PCM", 0x5050);
        hw_reg_write(0xF16, 0x830A);
        hw_platform->usleep(100000);
        hw_reg_write(0xF58, 0x100C);
        hw_platform->usleep(100000);
    }

    // RGB layer: 640-byte line bases, 320 pixels of B bytes a line.
    const int bytes_per_pixel = (bpp + 1) / 8;
    hw_reg_write(0x28BE, 640);
    hw_reg_write(0x28BC, 640);
    hw_reg_write(0x2894, 640);
    hw_reg_write(0x2892, 640);
    hw_reg_write(0x2884, 0);
    // (bpp + 1) / 8 is 1 at 8 bpp and 2 at both 15 and 16, so this is 320 or 640 bytes.
    hw_reg_write(0x290C, static_cast<uint16_t>(320 * bytes_per_pixel));
    // The pixel size sits in bits 9-10, where hw_rgb_scale reads it back: 0x2AB at 8 bpp, 0x4AB at
    // 16. In the low byte, bit 0 is set and bits 2, 4 and 6 are clear, so region 1 is on and
    // regions 2-4 are off.
    hw_reg_write(0x28DA, static_cast<uint16_t>((bytes_per_pixel << 9) | 0xAB));

    // Four ring positions over two devices: positions 0 and 2 share a buffer, as do 1 and 3, until
    // the 8 bpp case below separates them.
    for (int i = 0; i < 4; i++) {
        hw_rgb_layer.phys[i] = hw_fb_phys[i & 1];
        hw_rgb_layer.virt[i] = hw_fb_virt[i & 1];
    }
    hw_rgb_layer.flags = 0;
    hw_rgb_layer.index = 0;
    for (HwLayer& layer : hw_yuv_layers) {
        layer.flags = 0;
        layer.index = 0;
    }

    if (hw_first_init) hw_first_display_defaults();

    if (bpp == 8) {
        hw_palette_set(0, 0, 0, 0);
        hw_palette_set(0, 0, 0, 254);
        hw_palette_set(255, 255, 255, 255);
        hw_palette_upload();
    }
    // Cleared before the flip below, so no old contents are shown.
    std::memset(hw_fb_virt[0], 0, HW_FB_BYTES);
    std::memset(hw_fb_virt[1], 0, HW_FB_BYTES);
    if (bpp == 8) {
        // Four distinct 320x240 buffers, two in each device.
        constexpr uint32_t half = HW_FB_BYTES / 2;
        hw_rgb_layer.phys[2] += half;
        hw_rgb_layer.phys[3] += half;
        hw_rgb_layer.virt[2] += half;
        hw_rgb_layer.virt[3] += half;
    }

    // Shows ring entry 0 and points the drawing pointers at entry 1; until then they do not refer
    // to the new mappings.
    hw_flip(0);
    for (int k = 0; k < HW_YUV_LAYERS; k++) hw_yuv_flip(k);

    hw_blit_callback = bpp == 8 ? hw_blit_rect8 : hw_blit_rect16;
    hw_glyph_callback = bpp == 8 ? hw_glyph_8bpp : hw_glyph_16bpp;

    // Skipped while no sound device is open, as the ioctls need its descriptor.
    if (hw_fds[HW_FD_DSP] != 0) {
        hw_ioctl_int(HW_FD_DSP, SNDCTL_DSP_SPEED, "SNDCTL_DSP_SPEED", rate);
        hw_ioctl_int(HW_FD_DSP, SNDCTL_DSP_SETFMT, "SNDCTL_DSP_SETFMT", bits);
        hw_ioctl_int(HW_FD_DSP, SNDCTL_DSP_STEREO, "SNDCTL_DSP_STEREO", stereo);
    }

    // Done last, so that only a completed start is undone at exit and the hw_init call inside
    // hw_shutdown takes the repeat path.
    if (hw_first_init) {
        std::atexit(hw_shutdown);
        hw_first_init = 0;
    }
    return 0;
}

void hw_shutdown() {
    clock_restore_registers();
    // Display again at 16 bpp, both buffers cleared; a failure here keeps the
    // earlier mappings, which are still valid.
    hw_init(1000, 16, 44100, 16, 1, 60, 1);
    // Without the flag test, a run that never changed the timings would write zeros to the memory
    // controller.
    if (hw_ram_timing_saved.saved) hw_ram_timing_restore();

    // The thread may be inside its write or sync: it must be gone before any
    // device is closed or any mapping released.
    hw_sound_stop();
    // The fade thread writes to the register window, so it must have ended before the window is
    // unmapped.
    hw_logo_stop();

    // 0x2902, 0x2904, 0x2934 and 0x2946 lie outside the saved ranges, which is why the lines below
    // set them by hand.
    hw_reg_backup_restore();
    hw_reg_write(0x3B48, 0x83);
    hw_reg_clear_bits(0x904, 1);
    hw_reg_write(0x2946, 2);
    hw_reg_write(0x2934, 0);
    hw_reg_clear_bits(0x2880, 1 << 12);
    hw_gamma_identity();
    hw_reg_clear_bits(0x2880, 1 << 9);
    // Has to follow the restore: it takes the pixel size from 0x28DA, which the restore has just
    // written.
    hw_rgb_scale(HW_SCREEN_WIDTH, HW_SCREEN_HEIGHT);
    hw_reg_write(0x2902, 0);
    hw_reg_write(0x2904, 0);
    hw_rgb_regions(17, -1, -1, -1, 319, 239);
    hw_yuv_regions(-1, -1, -1, -1, 319, 239);

    HwMappings latest{};
    latest.coprocessor = hw_coprocessor_mem;
    latest.regs = const_cast<uint8_t*>(static_cast<volatile uint8_t*>(hw_regs));
    for (int k = 0; k < HW_YUV_LAYERS; k++)
        for (int j = 0; j < 2; j++) latest.yuv[k][j] = hw_yuv_layers[k].virt[j];
    // Entries 0 and 1 are the start of each device's mapping at either depth; only entries 2 and 3
    // are moved by half a buffer at 8 bpp.
    latest.fb[0] = hw_rgb_layer.virt[0];
    latest.fb[1] = hw_rgb_layer.virt[1];
    latest.cursor = hw_cursor_mem;
    hw_unmap_all(latest);
    hw_regs = nullptr;
    hw_cursor_mem = nullptr;
    hw_coprocessor_mem = nullptr;

    for (int& fd : hw_fds) {
        if (fd != 0) hw_platform->close(fd);
        fd = 0;
    }
    hw_platform->fcloseall();

    // Only the menu program in its own directory, never one found elsewhere.
    if (hw_platform->chdir("/usr/gp2x") == 0) hw_platform->execl("/usr/gp2x/gp2xmenu", "gp2xmenu");
}

void hw_set_cpu_speed(int mhz) {
    // The larger divider starts at 220 MHz; 219 still gets 16.
    clock_set_divider_924(mhz > 219 ? 24 : 16);
    clock_set_fclk(mhz);
    clock_set_dclk_divider(0);
    clock_set_920_divider(0);
}

void hw_ram_timing_tweak() {
    // Saving only once keeps a second call from recording the faster timings as the original ones.
    if (!hw_ram_timing_saved.saved) {
        hw_ram_timing_saved.reg_3802 = hw_reg_read(0x3802);
        hw_ram_timing_saved.reg_3804 = hw_reg_read(0x3804);
        hw_ram_timing_saved.reg_3808 = hw_reg_read(0x3808);
        hw_ram_timing_saved.saved = 1;
    }
    hw_reg_write(0x3802, 0x11);
    // Keeps the top three bits and replaces the rest: 0xA123 becomes 0xA630.
    hw_reg_write(0x3804, static_cast<uint16_t>((hw_reg_read(0x3804) & 0xE000) | 0x630));
    hw_reg_write(0x3808, 0x1CB);
}

// The saved flag stays set, so a later tweak keeps the values first found.
void hw_ram_timing_restore() {
    hw_reg_write(0x3802, hw_ram_timing_saved.reg_3802);
    hw_reg_write(0x3804, hw_ram_timing_saved.reg_3804);
    hw_reg_write(0x3808, hw_ram_timing_saved.reg_3808);
}
