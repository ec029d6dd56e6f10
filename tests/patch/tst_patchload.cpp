// What the patch reader makes of 2.10 module blocks, as each editor that
// converts 2.10 loads them (patch/PatchLoad.h): the public examples of the
// two readers, Animatek NME's test tests/test_pch_legacy210.cpp (Thumper's
// event sequencer, the inverted mutes, the one-based selectors and
// destinations) and g2ools' nord/nm1/file.py (the steps and the loop from
// BP0, the P lines taken in turn and held in range).

#include "PatchReader.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct TLoadCase {
    std::string Name;
    TPatchEditor Editor;
    int Type;
    std::string Keys;           // the module's lines after Type, Name, Col and Row
    std::map<int, int> Loaded;  // parameters it loads so
    std::vector<int> Unset = {}; // parameters it does not load
    std::string Problem = {};   // a part of the one problem, or none
};

void PrintTo(const TLoadCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

constexpr TPatchEditor Maker = TPatchEditor::Maker;
constexpr TPatchEditor G2ools = TPatchEditor::G2ools;

// The 32 steps of an event sequencer, parameters 4 to 35, with the steps
// (from 1) of Row1 and Row2 on, beside Others.
std::map<int, int> EventSteps(const std::vector<int>& Row1, const std::vector<int>& Row2, std::map<int, int> Others = {})
{
    for (int P = 4; P < 36; ++P)
        Others[P] = 0;
    for (const int S : Row1)
        Others[3 + S] = 1;
    for (const int S : Row2)
        Others[19 + S] = 1;
    return Others;
}

// P0 to P<Count - 1> of Value, one a line.
std::string Lines(int Count, int Value, int From = 0)
{
    std::string Text;
    for (int P = From; P < From + Count; ++P)
        Text += "P" + std::to_string(P) + "=" + std::to_string(Value) + "\r\n";
    return Text;
}

// Thumper's event sequencer, as NME's test has it from the 2.10 file.
const std::string Thumper = "P0=15\r\nP1=1\r\nP2=0\r\nP3=0\r\nBP0=1151602961\r\n";
const std::map<int, int> ThumperSteps = EventSteps({1, 5, 9, 13}, {3, 6, 8, 11, 15}, {{0, 15}, {1, 1}, {2, 0}, {3, 0}});
// The same steps as P lines, one on, and BP0=0.
const std::string StepsInPLines = Lines(4, 0) + Lines(3, 0, 4) + "P7=1\r\n" + Lines(28, 0, 8) + "BP0=0\r\n";
// A control sequencer's 16 steps, length and polarity.
const std::string Sequencer = Lines(16, 64) + "P16=15\r\nP17=0\r\n";

class TwoTenModule : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(TwoTenModule, LoadsAsTheEditorDoes)
{
    const TLoadCase& Case = GetParam();
    const std::string Text = "[Header]\r\nVersion=Nord Modular patch 2.10\r\n\r\n[Module 1]\r\nType=" +
                             std::to_string(Case.Type) + "\r\nName=M\r\nCol=0\r\nRow=0\r\n" + Case.Keys + "\r\n";
    const TPatchFile Patch = ReadPatch(Text, Case.Editor);
    ASSERT_EQ(Patch.Modules.size(), 1u);
    const TPatchModule& Module = Patch.Modules.front();
    for (const auto& [P, Value] : Case.Loaded) {
        const auto Found = Module.Loaded.find(P);
        ASSERT_NE(Found, Module.Loaded.end()) << "parameter " << P << " not loaded";
        EXPECT_EQ(Found->second, Value) << "parameter " << P;
    }
    for (const int P : Case.Unset)
        EXPECT_EQ(Module.Loaded.count(P), 0u) << "parameter " << P << " loaded";
    if (Case.Problem.empty()) {
        EXPECT_TRUE(Patch.Problems.empty()) << Patch.Problems.front().Text;
    } else {
        ASSERT_EQ(Patch.Problems.size(), 1u);
        EXPECT_NE(Patch.Problems.front().Text.find(Case.Problem), std::string::npos) << Patch.Problems.front().Text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, TwoTenModule,
    ::testing::Values(
        // The steps after the last P line from BP0's bits, row 1's step s in
        // bit s - 1, row 2's in bit 15 + s.
        TLoadCase{"ThumperMaker", Maker, 17, Thumper, ThumperSteps},
        TLoadCase{"ThumperG2ools", G2ools, 17, Thumper, ThumperSteps},
        // Row 2's step 16 is bit 31.
        TLoadCase{"TopBit", G2ools, 17, Lines(4, 0) + "BP0=2147483648\r\n", EventSteps({}, {16})},
        TLoadCase{"TopBitMaker", Maker, 17, Lines(4, 0) + "BP0=2147483648\r\n", EventSteps({}, {16})},
        // Steps in P lines: NME takes them, there being no switch after the
        // last P; g2ools takes BP0's whatever the P lines say.
        TLoadCase{"StepsInPLinesMaker", Maker, 17, StepsInPLines, EventSteps({4}, {})},
        TLoadCase{"StepsInPLinesG2ools", G2ools, 17, StepsInPLines, EventSteps({}, {})},
        TLoadCase{"NoBp0Maker", Maker, 17, Lines(4, 0), {{0, 0}}, {4, 35}},
        TLoadCase{"NoBp0G2ools", G2ools, 17, Lines(4, 0), {}, {4}, "no BP0 line, which g2ools needs"},
        // OscC's mute inverted: 1 sounds.
        TLoadCase{"OscCSoundsMaker", Maker, 9, "P0=64\r\nP1=64\r\nP2=1\r\nP3=0\r\nP4=0\r\nP5=1\r\n", {{5, 0}, {2, 1}}},
        TLoadCase{"OscCSoundsG2ools", G2ools, 9, "P0=64\r\nP1=64\r\nP2=1\r\nP3=0\r\nP4=0\r\nP5=1\r\n", {{5, 0}, {2, 1}}},
        TLoadCase{"OscCMutedG2ools", G2ools, 9, "P0=64\r\nP1=64\r\nP2=1\r\nP3=0\r\nP4=0\r\nP5=0\r\n", {{5, 1}}},
        // NME's test: OscSlvFM's P4 is its mute, stored inverted.
        TLoadCase{"OscSlvFmMaker", Maker, 85, "P0=64\r\nP1=64\r\nP2=0\r\nP3=0\r\nP4=1\r\n", {{4, 0}, {0, 64}}},
        TLoadCase{"OscSlvFmG2ools", G2ools, 85, "P0=64\r\nP1=64\r\nP2=0\r\nP3=0\r\nP4=1\r\n", {{4, 0}}},
        // NME's test: selectors counted from 1, the top value kept.
        TLoadCase{"OscBSaw", Maker, 8, "P3=2\r\nP8=0\r\n", {{3, 1}, {8, 0}}},
        TLoadCase{"OscBTop", Maker, 8, "P3=3\r\n", {{3, 3}}},
        TLoadCase{"LfoCWaveform", Maker, 26, "P1=1\r\nP2=1\r\n", {{1, 1}, {2, 0}}},
        // Destinations counted from 1 to NME, as they stand to g2ools.
        TLoadCase{"DestinationMaker", Maker, 4, "P0=100\r\nP1=1\r\n", {{0, 100}, {1, 0}}, {2}},
        TLoadCase{"DestinationG2ools", G2ools, 4, "P0=100\r\nP1=1\r\n", {{0, 100}, {1, 1}}},
        TLoadCase{"DestinationZeroMaker", Maker, 4, "P0=100\r\nP1=0\r\n", {{1, 0}}},
        TLoadCase{"DestinationTopG2ools", G2ools, 4, "P0=100\r\nP1=3\r\n", {{1, 2}}},
        // A sequencer's loop: the switch after P17 in BP0's lowest bit to
        // NME, BP0 not 0 to g2ools; a P18 line NME takes instead.
        TLoadCase{"LoopInBp0Maker", Maker, 91, Sequencer + "BP0=1\r\n", {{18, 1}, {16, 15}}},
        TLoadCase{"LoopInBp0G2ools", G2ools, 91, Sequencer + "BP0=1\r\n", {{18, 1}, {16, 15}}},
        TLoadCase{"LoopLineMaker", Maker, 91, Sequencer + "P18=0\r\nBP0=1\r\n", {{18, 0}}},
        TLoadCase{"LoopLineG2ools", G2ools, 91, Sequencer + "P18=0\r\nBP0=1\r\n", {{18, 1}}},
        TLoadCase{"NoLoopMaker", Maker, 91, Sequencer, {{17, 0}}, {18}},
        TLoadCase{"NoLoopG2ools", G2ools, 91, Sequencer, {}, {}, "no BP0 line, which g2ools needs"},
        // g2ools takes the P lines in turn: P2's value is the second
        // parameter when P1 is missing; NME by their numbers.
        TLoadCase{"GapG2ools", G2ools, 17, "P0=15\r\nP2=1\r\nBP0=0\r\n", {{0, 15}, {1, 1}}, {2, 3}},
        TLoadCase{"GapMaker", Maker, 17, "P0=15\r\nP2=1\r\nBP0=1\r\n", {{0, 15}, {2, 1}, {3, 1}, {4, 0}}, {1}},
        // g2ools holds a value within its parameter's range.
        TLoadCase{"RangeG2ools", G2ools, 69, "P0=200\r\n", {{0, 127}}},
        TLoadCase{"RangeMaker", Maker, 69, "P0=200\r\n", {{0, 200}}},
        // A BP line is 32 switches, no more.
        TLoadCase{"SwitchesPastBit31", Maker, 17, Lines(4, 0) + "BP0=4294967296\r\n", {}, {}, "not 32 switches"}),
    [](const ::testing::TestParamInfo<TLoadCase>& Info) { return Info.param.Name; });

} // namespace
