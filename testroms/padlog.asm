; Pad test cartridge: reads both pad ports once a frame and keeps what it saw
; in its battery RAM, so that the battery-RAM file a run leaves shows the pad
; bits the game read. A pressed contact reads 0. The screen says so, drawn
; with the display off before the first frame interrupt.
;
; Port 0xDC: bits 0-5 pad 1 up, down, left, right, button 1, button 2;
; bits 6-7 pad 2 up, down. Port 0xDD: bits 0-3 pad 2 left, right,
; button 1, button 2.
;
; Battery RAM (mapped at 0x8000 by 0x08 in 0xFFFC):
MAGIC:      equ 0x8000  ; "PADS"
READINGS:   equ 0x8004  ; 16-bit count of frames read
LAST_DC:    equ 0x8006  ; the last frame's port 0xDC
LAST_DD:    equ 0x8007  ; and port 0xDD
EVER_DC:    equ 0x8008  ; the AND of every reading: a 0 bit was pressed in some frame
EVER_DD:    equ 0x8009
LOGGED:     equ 0x800A  ; 16-bit count of entries in the log
LOG:        equ 0x8010  ; port 0xDC and 0xDD, the first reading and then each change
LOG_ENTRIES: equ 4096

PREV_DC:    equ 0xC000  ; the last logged pair, in work RAM
PREV_DD:    equ 0xC001
PAD_PORT_A: equ 0xDC
PAD_PORT_B: equ 0xDD

    org 0x0000
    di
    im 1
    ld sp, 0xDFF0
    jp main

    ds 0x0038 - $, 0
    push af
    in a, (VDP_CTRL)            ; acknowledges the frame interrupt
    pop af
    ei
    reti

    ds 0x0066 - $, 0
    retn                        ; the pause button: one more reading

main:
    ld a, 0x08
    ld (0xFFFC), a              ; battery RAM at 0x8000 for good
    ld hl, magic
    ld de, MAGIC
    ld bc, 4
    ldir
    ld hl, 0
    ld (READINGS), hl
    ld (LOGGED), hl
    ld a, 0xFF
    ld (EVER_DC), a
    ld (EVER_DD), a
    ld hl, registers
    call screen_start
    in a, (VDP_CTRL)            ; nothing pending at the start
    ei

frame:
    halt
    in a, (PAD_PORT_A)
    ld d, a
    in a, (PAD_PORT_B)
    ld e, a
    ld a, d
    ld (LAST_DC), a
    ld a, e
    ld (LAST_DD), a
    ld hl, (READINGS)
    inc hl
    ld (READINGS), hl
    ld a, (EVER_DC)
    and d
    ld (EVER_DC), a
    ld a, (EVER_DD)
    and e
    ld (EVER_DD), a

    ld hl, (LOGGED)             ; the first reading is always logged
    ld a, h
    or l
    jr z, log_pair
    ld a, (PREV_DC)
    cp d
    jr nz, log_pair
    ld a, (PREV_DD)
    cp e
    jr z, frame
log_pair:
    ld a, d
    ld (PREV_DC), a
    ld a, e
    ld (PREV_DD), a
    ld hl, (LOGGED)
    ld bc, LOG_ENTRIES
    or a
    sbc hl, bc
    jr nc, frame                ; the log is full
    ld hl, (LOGGED)
    ld b, h
    ld c, l
    inc bc
    ld (LOGGED), bc
    add hl, hl                  ; two bytes an entry
    ld bc, LOG
    add hl, bc
    ld (hl), d
    inc hl
    ld (hl), e
    jr frame

magic:
    db "PADS"

registers:
    ;   0     1     2     3     4     5     6     7     8     9     10
    db 0x06, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0xFF

    include "vdp.inc"

; The registers from hl, the text with the display still off, then the
; display on. Kept after the code above, which stays where it was.
screen_start:
    call vdp_init_regs
    ld hl, screen_text
    call text_show
    ld a, 0x60                  ; display on, frame interrupt on
    ld e, 1
    jp vdp_reg

screen_text:                    ; row, column, text
    db 9, 2
    db "PADLOG: A TEST CARTRIDGE", 0
    db 12, 2
    db "LOGS BOTH PADS IN BATTERY RAM,", 0
    db 14, 2
    db "SAVES/PADLOG.SRAM ON LEAVING", 0
    db 0xFF

    include "text.inc"

    ds 0x8000 - $, 0
