// Shared between the files of FM core B, not part of its interface.
#pragma once

#include "sound/fm_b/fm_b.h"

// The chip with this number, or none when it does not exist.
FmBChip* fm_b_chip_at(int chip);

// Renders keep what they work out from a chip's registers and slots (which
// slots' envelopes can move, phase steps, envelope attenuations) from one
// call to the next: whatever changes a chip outside a render calls this.
void fm_b_chip_changed();
