#pragma once

// Plays patches as the synthesizer's slots would, layered: every slot gets
// the same key, at the same moment unless told otherwise, the key is held,
// and what the slots give outputs 1 and 2 adds up. The modules are those of ModuleModels.h, at the
// logic and control rate; a patch with any other module, or a cable the
// model does not follow, is refused with a line that names it.

#include "ModuleModels.h"
#include "PatchReader.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

// A patch the preview cannot play, and why: "out/1drum.pch: module 40
// (Count) is a LFOA, which the preview does not model".
class TPreviewError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A slot's patch and the name messages give it.
struct TSlotPatch {
    std::string Name;
    TPatchFile Patch;
};

// A control sequencer on one of its steps other than the last, the rest.
struct TSoundingStep {
    int Slot = 0;   // from 0, slot A
    int Module = 0; // N of [Module N]
    int Step = 0;   // from 1
    int Value = 0;  // the step's parameter, 0 to 127
};

// The slots' state at a clock: a tick where a control sequencer of slot A
// took a positive clock edge (or, read every tick, any tick), after that
// tick.
struct TPreviewRead {
    std::size_t Tick = 0;
    std::vector<TSoundingStep> Sounding;
};

struct TPreview {
    // What outputs 1 and 2 give, mixed to one, in units (+/-64 full scale),
    // a value a tick from the key on, up to where every sequencer has come
    // to rest for good.
    std::vector<double> Heard;
    std::vector<TPreviewRead> Reads;
    // The values the slots hold: every control sequencer's steps before
    // its last, slot A's first, each slot's by module number.
    std::vector<TSoundingStep> Held;
    bool FellSilent = true; // false: cut at the longest preview, still playing
};

// A preview ends this long after its sequencers came to rest, or at this
// length when they never do.
constexpr std::size_t QuietTicks = 24000;
constexpr std::size_t LongestTicks = std::size_t{60} * 24000;

// The order in which a slot's modules are computed each tick, which the
// manual does not give: each after the modules that feed it, so that a
// signal crosses a chain of cables within the tick (SourcesFirst); or by
// their numbers, so that a module fed by one of a higher number (the
// keyboard, after the sequencers) sees what that one gave the tick before
// (ByNumber).
enum class TModuleOrder { SourcesFirst, ByNumber };

// When a slot gets the key and where its clock stands then. Layered slots
// get the same key, but the manual does not say in the same tick; each
// slot's oscillators have run since its patch was loaded.
struct TSlotStart {
    std::size_t Delay = 0; // ticks after the first that the key reaches the slot
    double Phase = 0.0;    // where its oscillators' cycle stands on the first tick, 0 to 1
};

// What the player takes where public text does not settle how the
// synthesizer behaves; today's readings by default.
struct TPlayReadings {
    TReadings Sequencers;
    TModuleOrder Order = TModuleOrder::SourcesFirst;
    std::vector<TSlotStart> Starts; // slot A's first; a slot beyond them gets the key at once, in phase 0
    // Ticks a cable takes: each module reads what its sources gave that
    // many ticks before, not in the same tick; the manual gives no figure.
    std::size_t CableDelay = 0;
};

// When the slots' state is read: at each clock of slot A, as a listener
// following the sample would count; or every tick, which slots whose clocks
// run in other phases need, as a clock of slot A may come before or after
// one of theirs.
enum class TReadTimes { SlotAClocks, EveryTick };

// Key: the MIDI note, 0 to 127; Longest: the most ticks it plays. Raises
// TPreviewError.
TPreview PlayLayered(const std::vector<TSlotPatch>& Slots, int Key, std::size_t Longest = LongestTicks,
                     const TPlayReadings& Readings = {}, TReadTimes ReadAt = TReadTimes::SlotAClocks);
