#pragma once

// The checks the example templates must pass, on the Nord Modular (first
// generation) text format "Nord Modular patch 2.10" as patch/PatchReader
// reads it: a header with the patch's settings, modules
// of known types with parameters in their ranges, cables between existing
// connectors, modules that do not overlap on the editor's grid.
//
// Sources: the public 2.10 patches of Keith R. Crosley
// (http://www.gehenna.com/modular/) for the layout of the text, and Jan
// Punter's module table "Nord modular patch file format for v3.03"
// (https://bluehell.nl/iaf/info/patch303.htm) for types, parameters,
// connectors and heights; what 2.10 stores otherwise than 3.0 from the
// public readers that convert it, Animatek NME after 0.21 and g2ools, as
// patch/PatchLoad.h gives their rules: each template is to be read alike by
// both, as its P lines say, its switches after the last P line in BP0.

#include "ModuleTable.h"
#include "ModuleTypes.h"
#include "PatchReader.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace PatchFormat {

// The text read as patch/ reads it, by the names the checks use.
using TField = TPatchField;
using TSection = TPatchSection;
using TCable = TPatchCable;
using TModule = TPatchModule;
using TPatch = TPatchFile;

// The module table's row of a type the example templates may use, or
// nullptr: its title, height, parameters (each from 0 to its highest) and
// connectors.
const TModuleType* FindKind(int Type);

constexpr int OutputConnector = PatchOutputConnector;
using ModuleType::ClockDivider;
using ModuleType::ClockGenerator;
using ModuleType::ControlSequencer;
using ModuleType::EventSequencer;
using ModuleType::FourOutputs;
using ModuleType::Keyboard;
using ModuleType::Mixer3;
using ModuleType::Mixer8;
using ModuleType::SineOscillator;
using ModuleType::TwoOutputs;
// The control sequencer's connectors and its 16 steps, the last a rest of
// 0 units (64, bipolar) outside the block a run fills.
constexpr int SeqClockIn = 0;
constexpr int SeqResetIn = 1;
constexpr int SeqOut = 0;
constexpr int SeqLinkOut = 2;
constexpr int Steps = 16;
constexpr int FilledSteps = Steps - 1;
constexpr int Rest = 64;
constexpr int KeyboardGate = 1; // output
constexpr int OscOut = 0;
// The event sequencer's and the clock divider's connectors (the same two
// inputs as the control sequencer's), and the event sequencer's switches
// and its first row of steps.
constexpr int EventOut1 = 0;
constexpr int DividerOut = 0;
constexpr int EventLength = 0; // 0-15: 1-16 steps
constexpr int EventLoop = 1;
constexpr int EventFirstRow = 4; // P4-P19 row 1, P20-P35 row 2
// The most of each DSP resource, in percent, a template may take by the
// published figures, which are estimates.
constexpr double DspBudget = 96.0;

// Reads the text as Editor loads it; what cannot be read goes to Problems.
inline TPatch Read(std::string_view Text, TPatchEditor Editor = TPatchEditor::Maker)
{
    return ReadPatch(Text, Editor);
}

// Everything wrong with the patch as one of ours: header, types, ranges,
// cables, knobs, overlaps, keys the editors read otherwise than the P lines
// say or each other, the sequencers' rest, the DSP load. Empty when it is
// sound.
std::vector<std::string> Check(const TPatch& Patch);

// Everything that keeps the patch, as it was read (Read's Editor), from
// playing as our sample player, the
// part that waits Wait clocks from the key before it starts: the sequencers
// first, the first clocked by a sounding keyboard-tracking OscC, each other
// reset by the previous one's link output and clocked through the chain,
// all of them reaching both sides of the output, knob 1 on the output
// level. Wait is the clocks from the key to the pulse that starts the
// part. With no wait the keyboard's gate resets the first sequencer;
// otherwise the first row of an event sequencer does, loop off, with one
// active step m before its last, clocked by a clock divider by N on the
// sequencers' clock, both reset by the keyboard's gate, and N * m = Wait.
// With Chain Counter no link is used: each sequencer is reset by a row of
// an event sequencer whose one active step is its number + 1, before its
// last, clocked by a divider by 16 on the sequencers' clock, both started
// with the part (by the keyboard's gate, or by the first row of the event
// sequencer that starts it); the part's divider and start are reset by a
// key pulse (an event sequencer on the clock, reset by the gate, one step
// on after step 1), and the start's step is not step 1.
enum class TChain { Link, Counter };
std::vector<std::string> CheckPlayer(const TPatch& Patch, int Sequencers, int Wait, TChain Chain = TChain::Link);

inline const TModule* FindModule(const TPatch& Patch, int Index)
{
    return FindPatchModule(Patch, Index);
}

} // namespace PatchFormat
