#pragma once

#include <optional>
#include <string>
#include <string_view>

// A key as users write it: a note name, C4 being middle C (MIDI note 60) as
// the synthesizer's editors count, that is a letter A to G (either case),
// # or b if wanted, then the octave -1 to 9 ("C3", "G4", "F#4", "Bb2"); or
// a MIDI note number 0 to 127. Nothing for anything else or a note past
// the MIDI range.
std::optional<int> ParseNote(std::string_view Text);

// "C4", "F#4": the name of a MIDI note, sharps for the black keys.
std::string NoteName(int Note);
