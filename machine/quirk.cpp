#include "machine/quirk.h"

#include "machine/mem.h"

// Codemasters cartridges carry their own mapper, most of them made for 50 Hz
// export machines; the Korean ones bank through a single address.
const RomQuirk rom_quirk_table[] = {
    {0x8813514b, MAPPER_CODEMASTERS, 1, 1, "Excellent Dizzy Collection"},
    {0xaa140c9c, MAPPER_CODEMASTERS, 1, 1, "Excellent Dizzy Collection"},
    {0x72981057, MAPPER_CODEMASTERS, 0, 1, "CJ Elephant Fugitive"},
    {0x29822980, MAPPER_CODEMASTERS, 1, 1, "Cosmic Spacehead"},
    {0x6caa625b, MAPPER_CODEMASTERS, 0, 1, "Cosmic Spacehead"},
    {0xea5c3a6f, MAPPER_CODEMASTERS, 1, 1, "Dinobasher"},
    {0x152f0dcc, MAPPER_CODEMASTERS, 0, 1, "Dropzone"},
    {0x5e53c7f7, MAPPER_CODEMASTERS, 0, 1, "Ernie Els Golf"},
    {0xb9664ae1, MAPPER_CODEMASTERS, 1, 1, "Fantastic Dizzy"},
    {0xc888222b, MAPPER_CODEMASTERS, 1, 1, "Fantastic Dizzy"},
    {0x76c5bdfb, MAPPER_CODEMASTERS, 0, 1, "Jang Pung II"},
    {0xa577ce46, MAPPER_CODEMASTERS, 1, 1, "Micro Machines"},
    {0x58fa27c6, MAPPER_CODEMASTERS, 1, 1, "Codemasters 50 Hz release"},
    {0xd8eeed93, MAPPER_CODEMASTERS, 1, 1, "Codemasters 50 Hz release"},
    {0xf7c524f6, MAPPER_CODEMASTERS, 0, 1, "Micro Machines"},
    {0xdbe8895c, MAPPER_CODEMASTERS, 0, 1, "Micro Machines 2"},
    {0xc1756bee, MAPPER_CODEMASTERS, 1, 1, "Pete Sampras Tennis"},
    {0xd9a7f170, MAPPER_CODEMASTERS, 1, 1, "Man Overboard!"},
    {0x89b79e77, MAPPER_KOREAN, 0, 0, "Dallyeora Pigu-Wang"},
    {0x929222c4, MAPPER_KOREAN, 0, 0, "Jang Pung II"},
    {0x18fb98a3, MAPPER_KOREAN, 0, 0, "Jang Pung 3"},
    {0x97d03541, MAPPER_KOREAN, 0, 0, "Samgukji III"},
    {0, 0, 0, 0, nullptr},
};
