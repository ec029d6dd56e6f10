#pragma once

// How close what the player played is to the values the patches hold: the
// sample's values in order, each held for one clock.

#include "Player.h"

#include <cstddef>

struct TFidelity {
    std::size_t Values = 0;     // the values the slots hold
    std::size_t InOrder = 0;    // of them, played alone on a clock of their own, in order
    std::size_t Clocks = 0;     // from the first clock that sounds a value to the last
    std::size_t RestClocks = 0; // of those, clocks on which no sequencer sounds: none is the sample's own
    double SignalToErrorDb = 0.0;
    double SevenBitDb = 0.0; // the same values played faithfully: only their 7-bit grain
};

// Read at slot A's clocks. Each value stands for the two bytes it was
// made of, so it is taken as their middle (a quarter unit above it): the
// 7-bit grain is an error of a quarter unit a value. Against the values held
// a clock each, in order, a clock that sounds one value is compared with the
// next value due, a rest clock with the value last due (its error the
// whole of it), two sequencers at once with the next due; values never
// played are lost whole.
TFidelity MeasureFidelity(const TPreview& Preview);
