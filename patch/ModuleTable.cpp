#include "ModuleTable.h"

#include <algorithm>

namespace {

std::vector<int> Repeat(std::size_t Count, int Highest)
{
    return std::vector<int>(Count, Highest);
}

std::vector<int> operator+(std::vector<int> A, const std::vector<int>& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// The DSP figures as published (type 74's dynmem of 0.34275 included). The
// custom values are those the module table lists under "custom": OscC's
// "freq display units" alone among the types described.
//
// How 2.10 stores the parameters, by NME's kLegacyParamFixes:
// - InvertedMute, "the slave oscillators' and a few others' mute is 1 where
//   3.0 has 0"; g2ools inverts the same ones ("mutereversed = [ 9, 96, 10,
//   11, 12, 13, 85, 95, 58 ]", and "sine bank has mutes reversed", type
//   106, its six);
// - OneBased, "selectors stored as value + 1, capped at the top value, so
//   the top value is ambiguous and is kept", each one's top value from
//   NME's modules.xml; g2ools reads them as they stand;
// - "2.10 stores output destinations 1-based (1 = "1/2"); 3.0 is 0-based",
//   the parameters whose role is "out,assign": 2Output's and 1Output's
//   destination, 1-4Switch's output; g2ools reads them as they stand
//   (nord/convert/inout.py passes a 2Output's on unchanged);
// - g2ools takes "event seq has bp0 as triggers", and the loop of types 15,
//   90 and 91 from BP0, and stops with an error without a BP0 line.
// g++ 12 warns of every member a designated initializer leaves to its
// default, which is what a row means by leaving it out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const std::vector<TModuleType>& Table()
{
    static const std::vector<TModuleType> Rows{
        // out: note, gate, velocity on, velocity off; the preview follows note and gate
        {.Type = 1, .Name = "Keyboard", .Use = {0.0, 0.0, 0.0, 0.0, 3.0, 1.0},
         .Title = "Keyboard", .Height = 2, .Params = TModuleParams{}, .Connectors = {0, 4},
         .Modelled = TConnectors{0, 2}, .InTemplates = true},
        {.Type = 2, .Name = "AudioIn", .Use = {2.2, 1.0, 1.0, 1.0, 2.0, 1.0}},
        // level; in: outputs 1-4 (the preview does not hear 3 and 4)
        {.Type = 3, .Name = "4Output", .Use = {2.0625, 0.46875, 0.09375, 0.0, 0.0, 0.28125},
         .Title = "4Output", .Height = 3, .Params = TModuleParams{{127}}, .Connectors = {4, 0},
         .Modelled = TConnectors{4, 0}, .InTemplates = true},
        // level, destination, mute; in: left, right
        {.Type = 4, .Name = "2Output", .Use = {1.40625, 0.34375, 0.09375, 0.09375, 0.0, 0.375},
         .Title = "2Output", .Height = 3, .Params = TModuleParams{{127, 2, 1}}, .Connectors = {2, 0},
         .Modelled = TConnectors{2, 0}, .OneBasedDestinations = {1}},
        {.Type = 5, .Name = "1Output", .Use = {1.28125, 0.3125, 0.09375, 0.09375, 0.0, 0.375},
         .OneBasedDestinations = {1}},
        {.Type = 7, .Name = "OscA", .Use = {10.8125, 6.5625, 0.84375, 0.34375, 1.75, 0.375},
         .OneBasedSelectors = {{4, 3}}},
        {.Type = 8, .Name = "OscB", .Use = {8.28125, 6.25, 0.6875, 0.5, 1.75, 0.6875}, .OneBasedSelectors = {{3, 3}}},
        // coarse, fine, keyboard tracking, pitch mod, FM, mute; custom: "freq
        // display units"; in: FMA, pitch, AM; out: out, slv (the preview
        // models the sine alone)
        {.Type = 9, .Name = "OscC", .Use = {4.96875, 1.09375, 0.5625, 0.09375, 1.75, 0.53125},
         .Title = "OscC", .Height = 4, .Params = TModuleParams{{127, 127, 1, 127, 127, 1}, 1}, .Connectors = {3, 2},
         .Modelled = TConnectors{0, 1}, .InTemplates = true, .InvertedMutes = {5}},
        {.Type = 10, .Name = "OscSlvB", .Use = {7.125, 2.15625, 0.21875, 0.34375, 0.875, 0.5}, .InvertedMutes = {4}},
        {.Type = 11, .Name = "OscSlvC", .Use = {6.0, 1.75, 0.15625, 0.21875, 0.875, 0.5}, .InvertedMutes = {3}},
        {.Type = 12, .Name = "OscSlvD", .Use = {5.875, 1.3125, 0.15625, 0.21875, 0.875, 0.4375}, .InvertedMutes = {3}},
        {.Type = 13, .Name = "OscSlvE", .Use = {3.0625, 0.6875, 0.34375, 0.15625, 0.875, 0.4375}, .InvertedMutes = {3}},
        {.Type = 14, .Name = "OscSlvA", .Use = {7.625, 5.875, 0.4375, 0.28125, 0.875, 0.5},
         .OneBasedSelectors = {{2, 3}}},
        {.Type = 15, .Name = "NoteSeqA", .Use = {1.4375, 1.15625, 0.5625, 1.4375, 3.5, 1.25},
         .Loop = 20, .G2oolsBp0 = TG2oolsBp0::Loop},
        {.Type = 16, .Name = "PortamentoB", .Use = {0.53125, 0.46875, 0.15625, 0.21875, 0.875, 0.28125}},
        // length (0-15: 1-16 steps), loop, gate mode of rows 1 and 2, row 1's
        // 16 steps, row 2's; in: clock, reset; out: row 1, row 2, sync, link
        {.Type = 17, .Name = "EventSeq", .Use = {1.65625, 1.34375, 0.625, 1.4375, 3.5, 2.0},
         .Title = "EventSeq", .Height = 5, .Params = TModuleParams{std::vector<int>{15, 1, 1, 1} + Repeat(32, 1), 0, 4},
         .Connectors = {2, 4}, .Modelled = TConnectors{2, 4}, .InTemplates = true, .Loop = 1,
         .G2oolsBp0 = TG2oolsBp0::EventSteps},
        {.Type = 18, .Name = "X-Fade", .Use = {1.65625, 0.40625, 0.09375, 0.15625, 0.875, 0.34375}},
        // three levels; in: 1-3; out
        {.Type = 19, .Name = "Mixer3", .Use = {0.90625, 0.21875, 0.15625, 0.09375, 0.875, 0.375},
         .Title = "Mixer (3)", .Height = 2, .Params = TModuleParams{Repeat(3, 127)}, .Connectors = {3, 1},
         .InTemplates = true},
        {.Type = 20, .Name = "ADSR", .Use = {1.625, 1.0625, 1.03125, 0.21875, 1.75, 0.53125}},
        {.Type = 21, .Name = "Compressor", .Use = {8.28125, 1.8125, 0.5625, 0.5625, 1.75, 0.6875}},
        {.Type = 22, .Name = "PartialGen", .Use = {0.59375, 0.53125, 0.28125, 2.1875, 0.875, 0.28125}},
        {.Type = 23, .Name = "Mod-Env", .Use = {3.34375, 2.53125, 2.59375, 0.15625, 1.75, 0.6875}},
        {.Type = 24, .Name = "LFOA", .Use = {1.78125, 2.375, 0.5625, 0.21875, 1.75, 0.625},
         .OneBasedSelectors = {{2, 4}}},
        {.Type = 25, .Name = "LFOB", .Use = {1.1875, 1.0625, 0.5, 0.28125, 1.75, 0.625}},
        {.Type = 26, .Name = "LFOC", .Use = {1.46875, 1.0625, 0.5, 0.15625, 1.75, 0.5}, .OneBasedSelectors = {{2, 4}}},
        {.Type = 27, .Name = "LFOSlvB", .Use = {0.375, 0.34375, 0.09375, 0.15625, 0.875, 0.28125}},
        {.Type = 28, .Name = "LFOSlvC", .Use = {0.78125, 0.6875, 0.34375, 0.15625, 0.875, 0.28125}},
        {.Type = 29, .Name = "LFOSlvD", .Use = {0.375, 0.34375, 0.15625, 0.15625, 0.875, 0.28125}},
        {.Type = 30, .Name = "LFOSlvE", .Use = {0.34375, 0.3125, 0.15625, 0.15625, 0.90625, 0.28125}},
        {.Type = 31, .Name = "Noise", .Use = {1.65625, 0.40625, 0.28125, 0.15625, 0.875, 0.28125}},
        {.Type = 32, .Name = "FilterBank", .Use = {17.9375, 9.0, 5.59375, 10.21875, 0.90625, 0.96875}},
        {.Type = 33, .Name = "ClkRndGen", .Use = {0.625, 0.625, 0.21875, 0.21875, 0.875, 0.34375}},
        {.Type = 34, .Name = "RndStepGen", .Use = {0.625, 0.65625, 0.21875, 0.34375, 0.875, 0.28125}},
        {.Type = 35, .Name = "RndPulsGen", .Use = {0.34375, 0.3125, 0.21875, 0.15625, 0.875, 0.28125}},
        {.Type = 36, .Name = "PosEdgeDelay", .Use = {0.28125, 0.25, 0.15625, 0.15625, 0.875, 0.28125}},
        {.Type = 37, .Name = "LogicDelay", .Use = {0.625, 0.5625, 0.15625, 0.28125, 0.875, 0.28125}},
        {.Type = 38, .Name = "Pulse", .Use = {0.34375, 0.3125, 0.21875, 0.15625, 0.875, 0.28125}},
        {.Type = 39, .Name = "Smooth", .Use = {0.25, 0.21875, 0.09375, 0.09375, 0.875, 0.28125}},
        // eight levels, -6 dB; in: 1-8; out
        {.Type = 40, .Name = "Mixer8", .Use = {2.1875, 0.5, 0.28125, 0.34375, 0.90625, 0.6875},
         .Title = "Mixer (8)", .Height = 4, .Params = TModuleParams{Repeat(8, 127) + std::vector<int>{1}},
         .Connectors = {8, 1}, .Modelled = TConnectors{8, 1}, .InTemplates = true},
        {.Type = 43, .Name = "Constant", .Use = {0.0, 0.0, 0.0, 0.0, 0.875, 0.34375}},
        {.Type = 44, .Name = "GainControl", .Use = {0.78125, 0.21875, 0.09375, 0.0, 0.875, 0.28125}},
        {.Type = 45, .Name = "VocalFilter", .Use = {7.59375, 3.0625, 1.78125, 2.0625, 0.875, 0.6875}},
        {.Type = 46, .Name = "AHD", .Use = {2.46875, 1.75, 1.3125, 0.21875, 1.75, 0.53125}},
        {.Type = 47, .Name = "Pan", .Use = {1.65625, 0.40625, 0.09375, 0.09375, 1.75, 0.34375}},
        {.Type = 48, .Name = "PortamentoA", .Use = {0.46875, 0.4375, 0.09375, 0.21875, 0.875, 0.28125}},
        {.Type = 49, .Name = "FilterD", .Use = {4.03125, 1.53125, 0.5625, 0.4375, 2.625, 0.4375}},
        {.Type = 50, .Name = "FilterC", .Use = {1.78125, 0.4375, 0.21875, 0.15625, 2.625, 0.40625}},
        {.Type = 51, .Name = "FilterE", .Use = {6.625, 1.46875, 0.5625, 0.625, 0.875, 0.75},
         .OneBasedSelectors = {{0, 3}}},
        {.Type = 52, .Name = "Multi-Env", .Use = {1.96875, 1.40625, 2.53125, 0.4375, 1.75, 0.78125}},
        {.Type = 53, .Name = "Sample&Hold", .Use = {1.03125, 0.25, 0.0, 0.09375, 0.875, 0.25}},
        {.Type = 54, .Name = "Quantizer", .Use = {0.53125, 0.15625, 0.09375, 0.0, 0.875, 0.28125}},
        {.Type = 57, .Name = "InvLevShift", .Use = {0.53125, 0.15625, 0.09375, 0.09375, 0.875, 0.34375}},
        {.Type = 58, .Name = "DrumSynth", .Use = {12.21875, 4.71875, 2.1875, 1.8125, 0.875, 1.03125},
         .InvertedMutes = {15}},
        {.Type = 59, .Name = "CompareLev", .Use = {0.1875, 0.1875, 0.09375, 0.09375, 0.875, 0.28125}},
        {.Type = 61, .Name = "Clip", .Use = {1.53125, 0.375, 0.09375, 0.15625, 0.875, 0.375}},
        {.Type = 62, .Name = "Overdrive", .Use = {4.0, 1.65625, 0.28125, 0.34375, 0.875, 0.34375}},
        {.Type = 63, .Name = "KeyboardPatch", .Use = {0.0, 0.0, 0.0, 0.0, 4.0, 1.0}},
        {.Type = 64, .Name = "NegEdgeDelay", .Use = {0.28125, 0.25, 0.15625, 0.15625, 0.875, 0.28125}},
        {.Type = 65, .Name = "MIDIGlobal", .Use = {0.13, 1.0, 1.0, 0.0, 1.0, 1.0}},
        {.Type = 66, .Name = "ControlMixer", .Use = {0.1875, 0.1875, 0.09375, 0.09375, 0.875, 0.46875}},
        {.Type = 67, .Name = "NoteDetect", .Use = {0.0, 0.0, 0.0, 0.0, 2.65625, 0.28125}},
        // rate, on; in: reset; out: 24/beat, 4/beat, slv, sync
        {.Type = 68, .Name = "ClkGen", .Use = {1.0, 0.78125, 0.4375, 0.28125, 3.53125, 0.34375},
         .Title = "ClkGen", .Height = 3, .Params = TModuleParams{{127, 1}}, .Connectors = {1, 4}, .InTemplates = true},
        // divider less 1 (0-127: 1-128); in: clock, reset; out
        {.Type = 69, .Name = "ClkDiv", .Use = {0.625, 0.5625, 0.5, 0.09375, 0.875, 0.28125},
         .Title = "ClkDiv", .Height = 2, .Params = TModuleParams{{127}}, .Connectors = {2, 1},
         .Modelled = TConnectors{2, 1}, .InTemplates = true},
        {.Type = 70, .Name = "LogicInv", .Use = {0.1875, 0.1875, 0.09375, 0.0, 0.875, 0.25}},
        {.Type = 71, .Name = "EnvFollower", .Use = {2.3125, 0.5, 0.21875, 0.15625, 0.875, 0.34375}},
        {.Type = 72, .Name = "NoteScaler", .Use = {0.15625, 0.15625, 0.09375, 0.09375, 0.875, 0.28125}},
        {.Type = 73, .Name = "LogicProc", .Use = {0.28125, 0.25, 0.09375, 0.0, 0.875, 0.28125}},
        {.Type = 74, .Name = "WaveWrap", .Use = {2.6875, 0.625, 0.09375, 0.15625, 0.875, 0.34275}},
        {.Type = 75, .Name = "NoteQuant", .Use = {0.4375, 0.40625, 0.15625, 0.09375, 0.875, 0.34375}},
        {.Type = 76, .Name = "OnOff", .Use = {0.40625, 0.125, 0.0, 0.0, 0.875, 0.28125}},
        {.Type = 77, .Name = "ClkDivFix", .Use = {0.84375, 0.75, 0.4375, 0.09375, 2.625, 0.25}},
        {.Type = 78, .Name = "Delay", .Use = {8.0, 1.84375, 9.25, 9.25, 1.75, 0.34375}},
        {.Type = 79, .Name = "4-1Switch", .Use = {1.03125, 0.21875, 0.28125, 0.15625, 0.875, 0.53125},
         .OneBasedSelectors = {{0, 3}}},
        {.Type = 80, .Name = "LFOSlvA", .Use = {1.21875, 1.90625, 0.4375, 0.21875, 0.875, 0.5},
         .OneBasedSelectors = {{2, 4}}},
        {.Type = 81, .Name = "Amplifier", .Use = {0.65625, 0.1875, 0.09375, 0.0, 0.875, 0.28125}},
        {.Type = 82, .Name = "Diode", .Use = {0.65625, 0.1875, 0.0, 0.0, 0.875, 0.28125}},
        {.Type = 83, .Name = "Shaper", .Use = {1.90625, 0.46875, 0.21875, 0.09375, 0.875, 0.28125}},
        {.Type = 84, .Name = "AD", .Use = {1.4375, 0.875, 0.75, 0.21875, 1.75, 0.375}},
        {.Type = 85, .Name = "OscSlvFM", .Use = {3.1875, 0.71875, 0.4375, 0.28125, 0.875, 0.5}, .InvertedMutes = {4}},
        {.Type = 86, .Name = "FilterA", .Use = {0.65625, 0.1875, 0.09375, 0.09375, 0.875, 0.28125}},
        {.Type = 87, .Name = "FilterB", .Use = {1.03125, 0.25, 0.09375, 0.15625, 0.875, 0.28125}},
        {.Type = 88, .Name = "1-4Switch", .Use = {0.90625, 0.21875, 0.09375, 0.0, 3.5, 0.375},
         .OneBasedDestinations = {0}},
        {.Type = 89, .Name = "CompareAB", .Use = {0.1875, 0.1875, 0.0, 0.0, 0.875, 0.25}},
        {.Type = 90, .Name = "NoteSeqB", .Use = {1.4375, 1.15625, 0.5625, 1.4375, 3.5, 1.28125},
         .Loop = 20, .G2oolsBp0 = TG2oolsBp0::Loop},
        // 16 steps, length (15: all 16), unipolar, loop; in: clock, reset;
        // out: out, sync, link
        {.Type = 91, .Name = "CtrlSeq", .Use = {1.4375, 1.15625, 0.5625, 1.5, 2.625, 1.15625},
         .Title = "CtrlSeq", .Height = 7, .Params = TModuleParams{Repeat(16, 127) + std::vector<int>{15, 1, 1}, 0, 18},
         .Connectors = {2, 3}, .Modelled = TConnectors{2, 3}, .InTemplates = true, .Loop = 18,
         .G2oolsBp0 = TG2oolsBp0::Loop},
        {.Type = 92, .Name = "FilterF", .Use = {5.53125, 2.0, 0.6875, 0.6875, 0.875, 0.59375},
         .OneBasedSelectors = {{5, 2}}},
        {.Type = 94, .Name = "StereoChorus", .Use = {9.125, 3.0, 18.09375, 10.6875, 1.75, 0.375}},
        {.Type = 95, .Name = "PercOsc", .Use = {4.875, 1.53125, 0.5, 0.5, 0.875, 0.59375}, .InvertedMutes = {6}},
        {.Type = 96, .Name = "FormantOsc", .Use = {9.0625, 2.53125, 0.5625, 0.5, 1.75, 0.59375}, .InvertedMutes = {3}},
        {.Type = 97, .Name = "MasterOsc", .Use = {0.78125, 0.6875, 0.21875, 0.15625, 0.875, 0.5}},
        {.Type = 98, .Name = "KeyQuant", .Use = {1.34375, 1.1875, 1.03125, 1.03125, 0.875, 0.90625}},
        {.Type = 99, .Name = "PatternGen", .Use = {2.34375, 1.53125, 0.5, 0.34375, 0.875, 0.46875}},
        {.Type = 100, .Name = "KeybSplit", .Use = {0.79, 1.0, 1.0, 1.0, 3.0, 1.0}},
        {.Type = 102, .Name = "Phaser", .Use = {12.5625, 3.40625, 1.15625, 1.09375, 0.875, 0.78125}},
        {.Type = 103, .Name = "EqMid", .Use = {3.34375, 1.0625, 0.34375, 0.5625, 0.875, 0.46875}},
        {.Type = 104, .Name = "EqShelving", .Use = {2.4375, 0.5625, 0.21875, 0.15625, 0.875, 0.46875}},
        {.Type = 105, .Name = "Expander", .Use = {8.28125, 1.8125, 0.6875, 0.625, 1.75, 0.6875}},
        {.Type = 106, .Name = "OscSineBank", .Use = {16.78125, 3.5625, 0.84375, 2.25, 0.875, 1.40625},
         .InvertedMutes = {18, 19, 20, 21, 22, 23}},
        {.Type = 107, .Name = "SpectralOsc", .Use = {7.90625, 2.40625, 0.5, 0.75, 1.75, 0.75}},
        {.Type = 108, .Name = "Vocoder", .Use = {48.9375, 34.21875, 23.78125, 26.71875, 0.875, 15.0}},
        {.Type = 110, .Name = "RandomGen", .Use = {1.4375, 1.1875, 0.5, 0.34375, 0.875, 0.28125}},
        {.Type = 111, .Name = "LevMult", .Use = {0.53125, 0.15625, 0.09375, 0.0, 0.875, 0.34375}},
        {.Type = 112, .Name = "LevAdd", .Use = {0.53125, 0.15625, 0.09375, 0.0, 0.875, 0.34375}},
        {.Type = 113, .Name = "1to2Fade", .Use = {0.78125, 0.21875, 0.09375, 0.09375, 1.75, 0.28125}},
        {.Type = 114, .Name = "2to1Fade", .Use = {0.78125, 0.21875, 0.09375, 0.0, 0.875, 0.28125}},
        {.Type = 115, .Name = "NoteVelScal", .Use = {0.875, 0.78125, 0.34375, 0.34375, 0.875, 0.4375}},
        {.Type = 117, .Name = "RingMod", .Use = {1.90625, 0.4375, 0.09375, 0.15625, 0.875, 0.34375}},
        {.Type = 118, .Name = "Digitizer", .Use = {3.4375, 0.78125, 0.28125, 0.21875, 0.4375, 0.46875}},
        {.Type = 127, .Name = "PolyAreaIn", .Use = {2.2, 1.0, 1.0, 1.0, 2.0, 1.0}},
    };
    return Rows;
}
#pragma GCC diagnostic pop

} // namespace

const std::vector<TModuleType>& ModuleTypes()
{
    return Table();
}

// The rows stand in the order of their types (tst_patchformat checks it).
const TModuleType* FindModuleType(int Type)
{
    const auto& Rows = Table();
    const auto Found =
        std::lower_bound(Rows.begin(), Rows.end(), Type, [](const TModuleType& M, int T) { return M.Type < T; });
    return Found == Rows.end() || Found->Type != Type ? nullptr : &*Found;
}

const TModuleParams* FindModuleParams(int Type)
{
    const TModuleType* Row = FindModuleType(Type);
    return Row != nullptr && Row->Params ? &*Row->Params : nullptr;
}
