; Machine test cartridge: Sega mapper banking and cartridge RAM. A 64 KB
; image of four banks, each with its marker at bank offset 0x2000; the code
; that runs once a bank register is written stays in the first 1 KB, which no
; bank register moves. Each step's reading goes to work RAM. First the screen
; says so, drawn with the display off.

RESULTS:        equ 0xC000
R_RESET_SLOT2:  equ 0xC000  ; 0xA000 after reset: the first 16 KB again (bank 0)
R_SLOT2_BANK3:  equ 0xC001  ; 0xA000 after 3 -> 0xFFFF
R_SLOT1_BANK2:  equ 0xC002  ; 0x6000 after 2 -> 0xFFFE
R_SLOT0_BANK1:  equ 0xC003  ; 0x2000 after 1 -> 0xFFFD
R_SLOT2_WRAP:   equ 0xC004  ; 0xA000 after 5 -> 0xFFFF (5 mod 4 = bank 1)
R_RAM_MIRROR:   equ 0xC005  ; 0xDFFF: the same store also lands in work RAM
R_CART_RAM:     equ 0xC006  ; 0x8000 after 0x08 -> 0xFFFC and 0x5A -> 0x8000
R_ROM_BACK:     equ 0xC007  ; 0xA000 after 0x00 -> 0xFFFC: bank 1 from register 3
R_RAM_KEPT:     equ 0xC008  ; 0x8000 after 0x08 -> 0xFFFC again
R_DONE:         equ 0xC00F  ; 1 when every step ran
MARKER_OFFSET:  equ 0x2000

    org 0x0000
    di
    im 1
    ld sp, 0xDFF0
    jp screen_start

    ds 0x0038 - $, 0
    ei
    reti

    ds 0x0066 - $, 0
    retn

main:
    ld a, (0x8000 + MARKER_OFFSET)
    ld (R_RESET_SLOT2), a
    ld a, 3
    ld (0xFFFF), a
    ld a, (0x8000 + MARKER_OFFSET)
    ld (R_SLOT2_BANK3), a
    ld a, 2
    ld (0xFFFE), a
    ld a, (0x4000 + MARKER_OFFSET)
    ld (R_SLOT1_BANK2), a
    ld a, 1
    ld (0xFFFD), a
    ld a, (MARKER_OFFSET)
    ld (R_SLOT0_BANK1), a
    ld a, 5
    ld (0xFFFF), a
    ld a, (0x8000 + MARKER_OFFSET)
    ld (R_SLOT2_WRAP), a
    ld a, (0xDFFF)
    ld (R_RAM_MIRROR), a

    ld a, 0x08
    ld (0xFFFC), a
    ld a, 0x5A
    ld (0x8000), a
    ld a, 0xA5
    ld (0xBFFF), a
    ld a, (0x8000)
    ld (R_CART_RAM), a
    xor a
    ld (0xFFFC), a
    ld a, (0x8000 + MARKER_OFFSET)
    ld (R_ROM_BACK), a
    ld a, 0x08
    ld (0xFFFC), a
    ld a, (0x8000)
    ld (R_RAM_KEPT), a
    xor a
    ld (0xFFFC), a

    ld a, 1
    ld (R_DONE), a
idle:
    halt
    jr idle

; The screen first: the registers, the text with the display off, then the
; display on. Kept after the code above, which stays where it was.
screen_start:
    ld hl, registers
    call vdp_init_regs
    ld hl, screen_text
    call text_show
    ld a, 0x40                  ; display on, no interrupts: nothing acknowledges them
    ld e, 1
    call vdp_reg
    jp main

registers:
    ;   0     1     2     3     4     5     6     7     8     9     10
    db 0x06, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0xFF

screen_text:                    ; row, column, text
    db 9, 2
    db "MAPPER: A TEST CARTRIDGE", 0
    db 12, 2
    db "SWITCHES BANKS OF ROM AND RAM", 0
    db 14, 2
    db "AND KEEPS WHAT IT READ IN RAM", 0
    db 0xFF

    include "vdp.inc"
    include "text.inc"

    ds MARKER_OFFSET - $, 0
    db 0xB0                     ; bank 0
    ds 0x4000 + MARKER_OFFSET - $, 0
    db 0xB1
    ds 0x8000 + MARKER_OFFSET - $, 0
    db 0xB2
    ds 0xC000 + MARKER_OFFSET - $, 0
    db 0xB3
    ds 0x10000 - $, 0
