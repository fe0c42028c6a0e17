; Machine test cartridge: counts frame, line and pause interrupts and the V
; counter seen in each handler, and reports them in work RAM. The screen
; says so, drawn with the display off before the first frame interrupt.
;
; Two configuration bytes near the end of the image let a test vary the run
; without another cartridge: CONFIG_LINE_RELOAD goes to register 10 (lines
; between line interrupts) and CONFIG_REG1 to register 1 (display, frame
; interrupt, height bits).

RUNNING:        equ 0xC000  ; 0xA5 once the handlers are installed
FRAME_IRQS:     equ 0xC001  ; 16-bit count of frame interrupts
LINE_IRQS_LAST: equ 0xC003  ; line interrupts of the last complete frame
LINE_IRQS_RUN:  equ 0xC004  ; line interrupts so far in this frame
VCOUNT_FRAME:   equ 0xC005  ; V counter read in the last frame interrupt
NMI_COUNT:      equ 0xC006  ; 16-bit count of pause interrupts
VCOUNT_LINES:   equ 0xC010  ; V counter at each line interrupt of the last frame (32)
VCOUNT_RUN:     equ 0xC030  ; the same, being filled
VCOUNT_SLOTS:   equ 32

    org 0x0000
    di
    im 1
    ld sp, 0xDFF0
    jp main

    ds 0x0038 - $, 0
    jp irq

    ds 0x0066 - $, 0
nmi:
    push hl
    ld hl, (NMI_COUNT)
    inc hl
    ld (NMI_COUNT), hl
    pop hl
    retn

irq:
    push af
    push bc
    push de
    push hl
    in a, (VDP_CTRL)            ; status: acknowledges both interrupt kinds
    bit 7, a
    jr nz, frame_irq
    ld a, (LINE_IRQS_RUN)
    ld c, a
    inc a
    ld (LINE_IRQS_RUN), a
    ld a, c
    cp VCOUNT_SLOTS
    jr nc, irq_done
    ld b, 0
    ld hl, VCOUNT_RUN
    add hl, bc
    in a, (VCOUNTER)
    ld (hl), a
    jr irq_done
frame_irq:
    in a, (VCOUNTER)
    ld (VCOUNT_FRAME), a
    ld hl, (FRAME_IRQS)
    inc hl
    ld (FRAME_IRQS), hl
    ld a, (LINE_IRQS_RUN)
    ld (LINE_IRQS_LAST), a
    xor a
    ld (LINE_IRQS_RUN), a
    ld hl, VCOUNT_RUN
    ld de, VCOUNT_LINES
    ld bc, VCOUNT_SLOTS
    ldir
    ld hl, VCOUNT_RUN
    ld (hl), 0
    ld de, VCOUNT_RUN + 1
    ld bc, VCOUNT_SLOTS - 1
    ldir
irq_done:
    pop hl
    pop de
    pop bc
    pop af
    ei
    reti

main:
    call clear_report
    ld hl, registers
    call screen_start
    ld a, (CONFIG_LINE_RELOAD)
    ld e, 10
    call vdp_reg
    ld a, (CONFIG_REG1)
    ld e, 1
    call vdp_reg
    in a, (VDP_CTRL)            ; nothing pending at the start
    ld a, 0xA5
    ld (RUNNING), a
    ei
idle:
    halt
    jr idle

registers:
    ;   0     1     2     3     4     5     6     7     8     9     10
    db 0x16, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0xFF

    include "vdp.inc"

; The registers from hl, then the text with the display still off. It is
; over by line 170: a longer text would miss the first frame interrupt, on
; line 192. Kept after the code above, which stays where it was.
screen_start:
    call vdp_init_regs
    ld hl, screen_text
    jp text_show

screen_text:                    ; row, column, text
    db 9, 2
    db "IRQ_COUNTS: A TEST CARTRIDGE", 0
    db 12, 2
    db "COUNTS FRAME, LINE AND PAUSE", 0
    db 14, 2
    db "INTERRUPTS IN WORK RAM", 0
    db 0xFF

    include "text.inc"

    ds 0x7FF0 - $, 0
CONFIG_LINE_RELOAD:
    db 15
CONFIG_REG1:
    db 0x60                     ; display on, frame interrupt on, 192 lines
    ds 0x8000 - $, 0
