; The demo cartridge: a title band of its own lettering over a scrolling
; landscape, eight bouncing balls, a little tune with a noise beat. The pause
; button freezes the motion. All graphics are built at start from one-bit
; patterns; the frame interrupt does the per-frame work.

FRAME:          equ 0xC000  ; 16-bit frame count
PAUSED:         equ 0xC002  ; toggled by the pause button
SCROLL:         equ 0xC003  ; register 8
NOTE_INDEX:     equ 0xC004
NOTE_TIMER:     equ 0xC005
TONE_ATT:       equ 0xC006  ; channel 0 attenuation, 0 loudest
NOISE_TIMER:    equ 0xC007
NOISE_ATT:      equ 0xC008
ROW:            equ 0xC009  ; name-table builder's row
SPRITES:        equ 0xC010  ; eight records: x, y, dx, dy
SPRITE_COUNT:   equ 8

SPRITE_TABLE:   equ 0x3F00
NAME_TABLE:     equ 0x3800

TILE_BAND:      equ 10
TILE_SKY:       equ 11
TILE_STAR:      equ 12
TILE_HILL:      equ 13
TILE_GRASS:     equ 14
TILE_BRICK:     equ 15
TILE_STRIPE:    equ 16
TILE_BALL:      equ 17      ; four balls, 17 to 20

NOTE_FRAMES:    equ 12
NOISE_FRAMES:   equ 24

    org 0x0000
    di
    im 1
    ld sp, 0xDFF0
    jp main

    ds 0x0038 - $, 0
    jp irq

    ds 0x0066 - $, 0
nmi:
    push af
    ld a, (PAUSED)
    xor 1
    ld (PAUSED), a
    pop af
    retn

main:
    call clear_report
    call psg_silence
    ld hl, registers
    call vdp_init_regs
    call vram_clear
    xor a
    call cram_write_a
    ld hl, palette
    ld bc, 32
    call vdp_copy
    call load_tiles
    call build_names
    call init_sprites
    call write_sprites
    ld a, 0xE0                  ; display on, frame interrupt on
    ld e, 1
    call vdp_reg
    in a, (VDP_CTRL)
    ei
idle:
    halt
    jr idle

irq:
    push af
    push bc
    push de
    push hl
    in a, (VDP_CTRL)
    bit 7, a
    jr z, irq_done
    ld hl, (FRAME)
    inc hl
    ld (FRAME), hl
    ld a, (PAUSED)
    or a
    jr nz, irq_sound
    ld a, (SCROLL)
    dec a
    ld (SCROLL), a
    ld e, 8
    call vdp_reg
    call move_sprites
    call write_sprites
irq_sound:
    call music_step
irq_done:
    pop hl
    pop de
    pop bc
    pop af
    ei
    reti

; --- graphics --------------------------------------------------------------

; Expands bc one-bit rows from hl into four-plane tile rows at the VRAM write
; address: set bits take colour d, clear bits colour e.
expand_rows:
    push bc
    ld c, (hl)
    inc hl
    push hl
    ld a, c
    cpl
    ld l, a                     ; l = clear bits
    push de
    ld b, 4
expand_plane:
    ld h, 0
    srl d
    jr nc, expand_no_fg
    ld h, c
expand_no_fg:
    srl e
    jr nc, expand_no_bg
    ld a, h
    or l
    ld h, a
expand_no_bg:
    ld a, h
    out (VDP_DATA), a
    djnz expand_plane
    pop de
    pop hl
    pop bc
    dec bc
    ld a, b
    or c
    jr nz, expand_rows
    ret

load_tiles:
    ld hl, 0x0020               ; tile 1
    call vram_write_hl
    ld de, title_letters
load_letter:
    ld a, (de)
    or a
    jr z, load_letters_done
    push de
    call font_rows
    ld bc, 8
    ld de, 0x0F01               ; white on the band's blue
    call expand_rows
    pop de
    inc de
    jr load_letter
load_letters_done:
    ld hl, blank_rows
    ld bc, 8
    ld de, 0x0001               ; band
    call expand_rows
    ld hl, blank_rows
    ld bc, 8
    ld de, 0x0002               ; sky
    call expand_rows
    ld hl, star
    ld bc, 8
    ld de, 0x0F02
    call expand_rows
    ld hl, hill
    ld bc, 8
    ld de, 0x0302
    call expand_rows
    ld hl, grass
    ld bc, 8
    ld de, 0x0300
    call expand_rows
    ld hl, brick
    ld bc, 8
    ld de, 0x0504
    call expand_rows
    ld hl, stripe
    ld bc, 8
    ld de, 0x0601
    call expand_rows
    ld d, 1                     ; balls in sprite colours 1 to 4
load_balls:
    push de
    ld hl, ball
    ld bc, 8
    ld e, 0
    call expand_rows
    pop de
    inc d
    ld a, d
    cp 5
    jr nz, load_balls
    ret

; Fills the name table row by row from the kind of each row.
build_names:
    ld hl, NAME_TABLE
    call vram_write_hl
    xor a
    ld (ROW), a
build_row:
    ld a, (ROW)
    ld e, a
    ld d, 0
    ld hl, row_kinds
    add hl, de
    ld b, (hl)                  ; kind
    ld c, 0                     ; column
build_column:
    call tile_at
    out (VDP_DATA), a
    xor a
    out (VDP_DATA), a
    inc c
    ld a, c
    cp 32
    jr nz, build_column
    ld a, (ROW)
    inc a
    ld (ROW), a
    cp 28
    jr nz, build_row
    ret

; The tile at column c of a row of kind b; row number in (ROW).
tile_at:
    ld a, b
    or a
    jr nz, tile_not_band
    ld a, TILE_BAND
    ret
tile_not_band:
    cp 1
    jr nz, tile_not_title
    ld hl, title_text
    ld e, c
    ld d, 0
    add hl, de
    ld a, (hl)
    ret
tile_not_title:
    cp 2
    jr nz, tile_not_stripe
    ld a, TILE_STRIPE
    ret
tile_not_stripe:
    cp 3
    jr nz, tile_not_sky
    ld a, (ROW)                 ; a star where the row's mask has column c set
    sub 3
    add a, a
    add a, a
    ld e, a
    ld a, c
    rrca
    rrca
    rrca
    and 3
    add a, e
    ld e, a
    ld d, 0
    ld hl, star_mask
    add hl, de
    ld a, c
    and 7
    ld e, (hl)
    inc a
star_bit:
    rrc e                       ; bit c & 7 into carry
    dec a
    jr nz, star_bit
    ld a, TILE_SKY
    ret nc
    ld a, TILE_STAR
    ret
tile_not_sky:
    cp 4
    jr nz, tile_not_hill
    ld a, c
    and 2
    ld a, TILE_HILL
    ret z
    ld a, TILE_SKY
    ret
tile_not_hill:
    cp 5
    ld a, TILE_GRASS
    ret z
    ld a, TILE_BRICK
    ret

; --- sprites ---------------------------------------------------------------

init_sprites:
    ld hl, sprite_start
    ld de, SPRITES
    ld bc, SPRITE_COUNT * 4
    ldir
    ret

; Moves each ball one step and bounces it off the edges of the landscape.
move_sprites:
    ld hl, SPRITES
    ld b, SPRITE_COUNT
move_one:
    ld de, 0x00F0               ; x from 0 to 239
    call step_axis
    inc hl
    ld de, 0x18B0               ; y from 24 to 175
    call step_axis
    inc hl
    inc hl
    inc hl                      ; next record
    djnz move_one
    ret

; Moves the coordinate at hl by the speed at hl + 2; a step that would leave
; [d, e) turns the speed round and is taken the other way.
step_axis:
    inc hl
    inc hl
    ld a, (hl)
    dec hl
    dec hl
    add a, (hl)
    cp d
    jr c, step_bounce
    cp e
    jr c, step_store
step_bounce:
    inc hl
    inc hl
    ld a, (hl)
    neg
    ld (hl), a
    dec hl
    dec hl
    add a, (hl)
step_store:
    ld (hl), a
    ret

; The sprite attribute table from the records: y bytes, the end mark, then
; x and tile pairs.
write_sprites:
    ld hl, SPRITE_TABLE
    call vram_write_hl
    ld hl, SPRITES + 1
    ld b, SPRITE_COUNT
write_y:
    ld a, (hl)
    dec a                       ; the VDP draws a sprite from y + 1
    out (VDP_DATA), a
    inc hl
    inc hl
    inc hl
    inc hl
    djnz write_y
    ld a, 0xD0
    out (VDP_DATA), a
    ld hl, SPRITE_TABLE + 128
    call vram_write_hl
    ld hl, SPRITES
    ld b, SPRITE_COUNT
    ld c, TILE_BALL
write_x:
    ld a, (hl)
    out (VDP_DATA), a
    ld a, c
    out (VDP_DATA), a
    inc c
    ld a, c
    cp TILE_BALL + 4
    jr nz, write_x_tile
    ld c, TILE_BALL
write_x_tile:
    inc hl
    inc hl
    inc hl
    inc hl
    djnz write_x
    ret

; --- sound -----------------------------------------------------------------

psg_silence:
    ld a, 0x9F
    out (PSG_PORT), a
    ld a, 0xBF
    out (PSG_PORT), a
    ld a, 0xDF
    out (PSG_PORT), a
    ld a, 0xFF
    out (PSG_PORT), a
    ret

; One frame of the tune: a new note every NOTE_FRAMES frames on channel 0
; fading out, its bass an octave below on channel 1, a noise tick every
; NOISE_FRAMES frames on channel 3.
music_step:
    ld a, (NOTE_TIMER)
    or a
    jr nz, music_fade
    ld a, NOTE_FRAMES
    ld (NOTE_TIMER), a
    ld a, (NOTE_INDEX)
    ld e, a
    inc a
    and 15
    ld (NOTE_INDEX), a
    ld d, 0
    ld hl, notes
    add hl, de
    add hl, de
    ld e, (hl)
    inc hl
    ld d, (hl)                  ; de = period
    ld c, 0x80                  ; channel 0
    call psg_tone
    ex de, hl                   ; bass: twice the period, kept in 10 bits
    add hl, hl
    ld a, h
    and 3
    ld h, a
    ex de, hl
    ld c, 0xA0                  ; channel 1
    call psg_tone
    ld a, 0xB6                  ; channel 1 at attenuation 6
    out (PSG_PORT), a
    xor a
    ld (TONE_ATT), a
music_fade:
    ld a, (NOTE_TIMER)
    dec a
    ld (NOTE_TIMER), a
    ld a, (TONE_ATT)
    cp 15
    jr z, music_volume
    inc a
    ld (TONE_ATT), a
music_volume:
    or 0x90
    out (PSG_PORT), a
    ld a, (NOISE_TIMER)
    or a
    jr nz, music_noise_fade
    ld a, NOISE_FRAMES
    ld (NOISE_TIMER), a
    ld a, 0xE5                  ; white noise, medium rate
    out (PSG_PORT), a
    ld a, 2
    ld (NOISE_ATT), a
music_noise_fade:
    ld a, (NOISE_TIMER)
    dec a
    ld (NOISE_TIMER), a
    ld a, (NOISE_ATT)
    cp 15
    jr z, music_noise_volume
    add a, 3
    cp 15
    jr c, music_noise_keep
    ld a, 15
music_noise_keep:
    ld (NOISE_ATT), a
music_noise_volume:
    or 0xF0
    out (PSG_PORT), a
    ret

; Period de (10 bits) to the tone channel whose latch bits are in c.
psg_tone:
    push de
    ld a, e
    and 0x0F
    or c
    out (PSG_PORT), a
    ld a, e
    srl d
    rra
    srl d
    rra
    srl a
    srl a
    out (PSG_PORT), a
    pop de
    ret

; --- data ------------------------------------------------------------------

registers:
    ;   0     1     2     3     4     5     6     7     8     9     10
    db 0x66, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0xFF

palette:
    ; background: black, band blue, sky, green, brick, mortar, yellow, greys, white
    db 0x00, 0x20, 0x39, 0x08, 0x06, 0x01, 0x0F, 0x15
    db 0x2A, 0x15, 0x2A, 0x15, 0x2A, 0x15, 0x2A, 0x3F
    ; sprites: transparent, red, green, blue, yellow, then white
    db 0x00, 0x03, 0x0C, 0x30, 0x0F, 0x3F, 0x3F, 0x3F
    db 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F

title_letters:                  ; tiles 1-9, from the font of text.inc
    db "TOLVERNDM", 0
blank_rows:
    db 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00
star:
    db 0x00, 0x10, 0x38, 0x10, 0x00, 0x00, 0x02, 0x00
hill:
    db 0x00, 0x00, 0x18, 0x3C, 0x7E, 0x7E, 0xFF, 0xFF
grass:
    db 0xFF, 0xEF, 0xFF, 0xFB, 0xFF, 0xDF, 0xFF, 0xFE
brick:
    db 0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08
stripe:
    db 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF
ball:
    db 0x3C, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E, 0x3C

; Row kinds: 0 band, 1 title, 2 stripe, 3 sky, 4 hills, 5 grass, 6 bricks.
row_kinds:
    db 0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4
    db 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6

; Stars of the ten sky rows, four bytes of column bits each (bit 0 leftmost).
star_mask:
    db 0x04, 0x80, 0x10, 0x02
    db 0x00, 0x21, 0x00, 0x40
    db 0x40, 0x00, 0x08, 0x01
    db 0x01, 0x08, 0x00, 0x20
    db 0x00, 0x40, 0x82, 0x00
    db 0x10, 0x02, 0x00, 0x08
    db 0x00, 0x00, 0x40, 0x81
    db 0x22, 0x10, 0x00, 0x00
    db 0x00, 0x01, 0x20, 0x04
    db 0x08, 0x00, 0x04, 0x40

; "TOLVERN DEMO" centred on the band (T=1 O=2 L=3 V=4 E=5 R=6 N=7 D=8 M=9).
title_text:
    db 10, 10, 10, 10, 10, 10, 10, 10, 10, 10
    db 1, 2, 3, 4, 5, 6, 7, 10, 8, 5, 9, 2
    db 10, 10, 10, 10, 10, 10, 10, 10, 10, 10

sprite_start:                   ; x, y, dx, dy
    db 16, 40, 1, 1
    db 48, 120, 2, 0xFF
    db 80, 64, 0xFF, 2
    db 112, 150, 0xFE, 0xFE
    db 144, 30, 1, 2
    db 176, 100, 0xFF, 1
    db 208, 160, 2, 0xFF
    db 224, 80, 0xFE, 1

notes:                          ; PSG periods
    dw 427, 339, 285, 214, 254, 214, 170, 143
    dw 127, 143, 170, 214, 285, 339, 254, 214

    include "vdp.inc"
    include "text.inc"

    ds 0x8000 - $, 0
