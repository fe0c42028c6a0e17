// The button pad: the eight stick directions in the low byte of register
// 0x1198, the face and shoulder buttons in the high byte of 0x1184, and
// volume and stick click in 0x1186; all active low.
#include "handheld/hw_buttons.h"

#include "handheld/hw_regs.h"

// The stick reports a lone diagonal with only its diagonal line low; the
// two directions it stands for are added.
static uint32_t hw_split_diagonal(uint32_t d) {
    switch (d) {
    case 0xFD: return 0xFA;  // up-left: up and left
    case 0xF7: return 0xEB;  // down-left: down and left
    case 0xDF: return 0xAF;  // down-right: down and right
    case 0x7F: return 0xBE;  // up-right: up and right
    default: return d;
    }
}

HwButtons hw_read_buttons() {
    uint32_t d = hw_split_diagonal(hw_reg_read(0x1198) & 0xFF);
    uint32_t buttons = hw_reg_read(0x1184) & 0xFF00;
    uint32_t extra = static_cast<uint32_t>(hw_reg_read(0x1186)) << 16;
    return ~(d | buttons | extra);
}
