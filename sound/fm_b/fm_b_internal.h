// Shared between the files of FM core B, not part of its interface.
#pragma once

#include "sound/fm_b/fm_b.h"

// The chip with this number, or none when it does not exist.
FmBChip* fm_b_chip_at(int chip);
