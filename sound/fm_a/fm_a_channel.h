// FM core A: one two-operator channel over a stretch of samples.
#pragma once

#include "sound/fm_a/fm_a_operator.h"

// The longest stretch a channel runs over in one go, and the shortest worth
// its loops' set-up: fewer samples go one by one (fm_a_channel_output).
constexpr int FM_A_STRETCH = 64;
constexpr int FM_A_SHORT_STRETCH = 5;

// Adds the channel's output of each of count samples (FM_A_SHORT_STRETCH to
// FM_A_STRETCH) to sums; o holds each sample's oscillators. The slots end
// exactly as count modulator and carrier outputs in turn leave them. A channel
// whose carrier finishes stops after that sample: it then stands still.
void fm_a_channel_stretch(FmAChannel* ch, const FmAOscillators* o, int* sums, int count);
