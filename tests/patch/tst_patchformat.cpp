// The example templates read as Nord Modular 2.10 patches: each a part of a
// sample player within the DSP's budget, the later ones started by a counter
// when the parts before them end, and after a run on the example sample the
// same patches with the sample's first values in the sequencers' steps and
// every rest still a rest. Also the DSP figures of the converter's table
// against the published ones.

#include "ModuleResources.h"
#include "ModuleTable.h"
#include "PatchFormat.h"
#include "TestFiles.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <vector>


namespace fs = std::filesystem;
using namespace PatchFormat;

namespace {

constexpr int Parts = 4;
constexpr int Sequencers = 31;

// A shipped set: the folder under templates/ that holds it, each part's
// sequencers, its chain, the readings its notes name, and the counter that
// starts every part, part 1 too: its divider and each part's active step.
struct TSet {
    std::string Name;
    std::string Folder;
    std::array<int, Parts> Sequencers;
    TChain Chain;
    std::string Readings; // as its notes name them
    int Divider;
    std::array<int, Parts> Starts;

    // The clocks from the key to the pulse that starts part Part.
    int Wait(int Part) const { return Divider * Starts[static_cast<std::size_t>(Part - 1)]; }
    // The sample step held by the first step of sequencer Seq of part Part.
    int FirstStep(int Part, int Seq) const
    {
        int Before = Seq - 1;
        for (int J = 1; J < Part; ++J)
            Before += Sequencers[static_cast<std::size_t>(J - 1)];
        return Before * FilledSteps + 1;
    }
    int Of(int Part) const { return Sequencers[static_cast<std::size_t>(Part - 1)]; }
};

// Link on step 16 and a reset with a clock on the next clock: 16 clocks a
// sequencer, its rest heard, parts 500 clocks apart: the 496 of a part and
// a seam of 4 clocks more than the rest.
const TSet NextClockSet{"NextClock", "", {Sequencers, Sequencers, Sequencers, Sequencers}, TChain::Link,
                        "link on step 16, reset on the next clock", 125, {1, 5, 9, 13}};
// On that same clock: 15 clocks a sequencer, parts 468 apart, 465 and 3.
const TSet SameClockSet{"SameClock", "step16-same-clock", {Sequencers, Sequencers, Sequencers, Sequencers},
                        TChain::Link, "link on step 16, reset on the same clock", 117, {1, 5, 9, 13}};
// Without the link: a counter starts each sequencer 16 clocks after the one
// before, from step 2 on, parts 226 clocks apart, 224 and 2.
const TSet AnyReadingSet{"AnyReading", "any-reading", {14, 14, 14, 14}, TChain::Counter,
                         "any; the link output is not used", 113, {2, 4, 6, 8}};

void PrintTo(const TSet& Set, std::ostream* Out)
{
    *Out << Set.Name;
}

std::string ReadText(const fs::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + Path.string());
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

fs::path Shipped(int Part, const TSet& Set = NextClockSet)
{
    return fs::path(TINDREL2_SOURCE_DIR) / "templates" / Set.Folder / (std::to_string(Part) + "Template.pch");
}

std::string Join(const std::vector<std::string>& Lines)
{
    std::string All;
    for (const std::string& Line : Lines)
        All += Line + "\n";
    return All;
}


// The converter's block rule, written out: inside "Type=91" ... "P16=15"
// every line beginning with P takes a value. Gives the numbers of those
// lines; a block left open at the end is reported through Open.
std::vector<std::size_t> ValueLines(const TPatch& Patch, bool& Open)
{
    std::vector<std::size_t> Lines;
    Open = false;
    for (std::size_t N = 0; N < Patch.Lines.size(); ++N) {
        const std::string& Line = Patch.Lines[N];
        if (!Open) {
            Open = Line == "Type=91";
        } else if (Line == "P16=15") {
            Open = false;
        } else if (!Line.empty() && Line.front() == 'P') {
            Lines.push_back(N);
        }
    }
    return Lines;
}

using TSetPart = std::tuple<TSet, int>;

class TShippedTemplate : public ::testing::TestWithParam<TSetPart> {};

TEST_P(TShippedTemplate, IsASoundTwoTenPatch)
{
    const auto& [Set, Part] = GetParam();
    const TPatch Patch = Read(ReadText(Shipped(Part, Set)));
    const std::vector<std::string> Problems = Check(Patch);
    EXPECT_TRUE(Problems.empty()) << Join(Problems);
}

// As each editor that converts 2.10 loads it.
TEST_P(TShippedTemplate, IsASamplePlayer)
{
    const auto& [Set, Part] = GetParam();
    for (const TPatchEditor Editor : {TPatchEditor::Maker, TPatchEditor::G2ools}) {
        const std::vector<std::string> Problems =
            CheckPlayer(Read(ReadText(Shipped(Part, Set)), Editor), Set.Of(Part), Set.Wait(Part), Set.Chain);
        EXPECT_TRUE(Problems.empty()) << PatchEditorName(Editor) << ":\n" << Join(Problems);
    }
    const TPatch Patch = Read(ReadText(Shipped(Part, Set)));

    // Each sequencer says which steps of the sample it holds.
    ASSERT_GE(Patch.Modules.size(), static_cast<std::size_t>(Set.Of(Part)));
    for (int Seq = 1; Seq <= Set.Of(Part); ++Seq) {
        const int First = Set.FirstStep(Part, Seq);
        EXPECT_EQ(Patch.Modules[static_cast<std::size_t>(Seq - 1)].Name,
                  "Steps " + std::to_string(First) + "-" + std::to_string(First + FilledSteps - 1));
    }
}

// The converter's lines are the sequencers' steps and nothing else.
TEST_P(TShippedTemplate, TakesItsValuesInTheSequencersStepsOnly)
{
    const auto& [Set, Part] = GetParam();
    const TPatch Patch = Read(ReadText(Shipped(Part, Set)));
    bool Open = true;
    const std::vector<std::size_t> Lines = ValueLines(Patch, Open);
    EXPECT_FALSE(Open);
    std::vector<std::size_t> Steps;
    for (const TModule& Module : Patch.Modules)
        if (Module.Type == ControlSequencer)
            for (int S = 0; S < FilledSteps; ++S)
                Steps.push_back(Module.ParamLine.at(S));
    EXPECT_EQ(Lines, Steps);
    EXPECT_EQ(Lines.size(), static_cast<std::size_t>(Set.Of(Part) * FilledSteps));
}

// Its notes name the readings it is made for, which --check shows.
TEST_P(TShippedTemplate, NamesItsReadingsInItsNotes)
{
    const auto& [Set, Part] = GetParam();
    const std::string Text = ReadText(Shipped(Part, Set));
    EXPECT_NE(Text.find("\r\nL4=Readings: " + Set.Readings + ".\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Parts, TShippedTemplate,
                         ::testing::Combine(::testing::Values(NextClockSet, SameClockSet, AnyReadingSet),
                                            ::testing::Range(1, Parts + 1)),
                         [](const ::testing::TestParamInfo<TSetPart>& Info) {
                             return std::get<0>(Info.param).Name + "_" + std::to_string(std::get<1>(Info.param));
                         });

// In another slot a part would start at the wrong time.
class TShippedSet : public ::testing::TestWithParam<TSet> {};

TEST_P(TShippedSet, WaitOnlyForThePartsBeforeThem)
{
    const TSet& Set = GetParam();
    for (int Part = 1; Part <= Parts; ++Part) {
        const TPatch Patch = Read(ReadText(Shipped(Part, Set)));
        for (int Slot = 1; Slot <= Parts; ++Slot)
            EXPECT_EQ(CheckPlayer(Patch, Set.Of(Slot), Set.Wait(Slot), Set.Chain).empty(), Slot == Part)
                << "part " << Part << " checked as part " << Slot;
    }
}

// A part of one set is no part of another: the waits or the chains differ.
TEST(ShippedSets, AreNotEachOthersParts)
{
    const std::vector<TSet> Sets = {NextClockSet, SameClockSet, AnyReadingSet};
    for (const TSet& Of : Sets)
        for (const TSet& As : Sets)
            for (int Part = 1; Part <= Parts && Of.Name != As.Name; ++Part)
                EXPECT_FALSE(
                    CheckPlayer(Read(ReadText(Shipped(Part, Of))), As.Of(Part), As.Wait(Part), As.Chain).empty())
                    << "part " << Part << " of " << Of.Name << " checked as one of " << As.Name;
}

INSTANTIATE_TEST_SUITE_P(Sets, TShippedSet, ::testing::Values(NextClockSet, SameClockSet, AnyReadingSet),
                         [](const ::testing::TestParamInfo<TSet>& Info) { return Info.param.Name; });

// The probe is a sound patch within the budget, a chain of 31 sequencers
// started by the key as part 1 is, but on a clock of its own that any key
// plays alike.
TEST(Probe, IsASoundChainStartedByTheKey)
{
    const TPatch Patch = Read(ReadText(fs::path(TINDREL2_SOURCE_DIR) / "templates" / "Probe.pch"));
    const std::vector<std::string> Problems = Check(Patch);
    EXPECT_TRUE(Problems.empty()) << Join(Problems);
    std::vector<std::string> Expected;
    for (int Seq = 1; Seq <= Sequencers; ++Seq)
        Expected.push_back("sequencer " + std::to_string(Seq) +
                           ": not clocked by a sounding OscC whose pitch follows the keyboard");
    EXPECT_EQ(CheckPlayer(Patch, Sequencers, 0), Expected);
}

class TPatchAfterRun : public ::testing::TestWithParam<TSet> {};

TEST_P(TPatchAfterRun, HoldsTheSampleInTheStepsAndIsOtherwiseTheTemplate)
{
    const TSet& Set = GetParam();
    int Values = 0;
    for (int Part = 1; Part <= Parts; ++Part)
        Values += Set.Of(Part) * FilledSteps;
    const TestFiles::TTempDir Temp;
    const fs::path Dir = Temp.Path();
    for (int Part = 1; Part <= Parts; ++Part)
        fs::copy_file(Shipped(Part, Set), Dir / Shipped(Part).filename());
    fs::create_directory(Dir / "out");
    const fs::path Sample = fs::path(TINDREL2_SOURCE_DIR) / "examples" / "drum.raw";
    ASSERT_EQ(TestFiles::WaitForExit(TestFiles::StartProgram(
                  TINDREL2_CONVERTER, {"--templates", Dir.string(), Sample.string(), (Dir / "out" / "drum.pch").string()},
                  "", {})),
              0);

    const std::string Bytes = ReadText(Sample);
    ASSERT_GE(Bytes.size(), static_cast<std::size_t>(Values));
    std::vector<int> Expected;
    for (std::size_t N = 0; N < static_cast<std::size_t>(Values); ++N)
        Expected.push_back(static_cast<unsigned char>(Bytes[N]) >> 1);

    std::vector<int> Played;
    for (int Part = 1; Part <= Parts; ++Part) {
        const TPatch Template = Read(ReadText(Shipped(Part, Set)));
        const TPatch Output = Read(ReadText(Dir / "out" / (std::to_string(Part) + "drum.pch")));
        std::vector<std::string> Problems = Check(Output);
        const std::vector<std::string> Player = CheckPlayer(Output, Set.Of(Part), Set.Wait(Part), Set.Chain);
        Problems.insert(Problems.end(), Player.begin(), Player.end());
        EXPECT_TRUE(Problems.empty()) << "output " << Part << ":\n" << Join(Problems);

        std::set<std::size_t> StepLines;
        for (const TModule& Module : Output.Modules) {
            if (Module.Type != ControlSequencer)
                continue;
            for (int S = 0; S < FilledSteps; ++S) {
                Played.push_back(Module.Params.at(S));
                StepLines.insert(Module.ParamLine.at(S));
            }
            EXPECT_EQ(Module.Params.at(FilledSteps), Rest) << "output " << Part << ", module " << Module.Index;
        }
        ASSERT_EQ(Output.Lines.size(), Template.Lines.size()) << "output " << Part;
        EXPECT_EQ(Output.CrLf, Template.CrLf);
        for (std::size_t N = 0; N < Template.Lines.size(); ++N) {
            if (StepLines.count(N) != 0) {
                const std::string& Line = Template.Lines[N];
                EXPECT_EQ(Output.Lines[N].substr(0, Line.find('=') + 1), Line.substr(0, Line.find('=') + 1));
            } else {
                EXPECT_EQ(Output.Lines[N], Template.Lines[N]) << "output " << Part << ", line " << N + 1;
            }
        }
    }
    EXPECT_EQ(Played, Expected);
}

INSTANTIATE_TEST_SUITE_P(Sets, TPatchAfterRun, ::testing::Values(NextClockSet, SameClockSet, AnyReadingSet),
                         [](const ::testing::TestParamInfo<TSet>& Info) { return Info.param.Name; });

// A control sequencer section as the templates write one, for a template
// with more of them than the budget allows.
std::string ExtraSequencer(int Index, int Row)
{
    std::string Text = "[Module " + std::to_string(Index) + "]\r\nType=91\r\nName=More\r\nCol=6\r\nRow=" +
                       std::to_string(Row) + "\r\n";
    for (int S = 0; S < FilledSteps; ++S)
        Text += "P" + std::to_string(S) + "=64\r\n";
    return Text + "P16=15\r\nP15=64\r\nP17=0\r\nBP0=0\r\n\r\n";
}

// The reader finds what would make a template no patch, or not one that
// plays its part.
struct TFault {
    std::string Name;
    std::string From; // lines of the template, without the last line break
    std::string To;   // what they become ("" removes them)
    std::string Problem;
    int Part = 1;     // the template
};

void PrintTo(const TFault& Fault, std::ostream* Out)
{
    *Out << Fault.Name;
}

class TBrokenTemplate : public ::testing::TestWithParam<TFault> {};

TEST_P(TBrokenTemplate, IsRefused)
{
    const TFault& Fault = GetParam();
    std::string Text = ReadText(Shipped(Fault.Part));
    const std::string From = Fault.From + "\r\n";
    const std::size_t At = Text.find(From);
    ASSERT_NE(At, std::string::npos) << Fault.From;
    Text.replace(At, From.size(), Fault.To.empty() ? std::string() : Fault.To + "\r\n");
    const TPatch Patch = Read(Text);
    std::vector<std::string> Problems = Check(Patch);
    const std::vector<std::string> Player = CheckPlayer(Patch, Sequencers, NextClockSet.Wait(Fault.Part));
    Problems.insert(Problems.end(), Player.begin(), Player.end());
    const std::string All = Join(Problems);
    EXPECT_NE(All.find(Fault.Problem), std::string::npos) << All;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TBrokenTemplate,
    ::testing::Values(
        TFault{"Version3", "Version=Nord Modular patch 2.10", "Version=Nord Modular patch 3.0", "Version="},
        TFault{"TwoVoices", "Voices=1", "Voices=2", "Voices=2, not 1"},
        TFault{"KeyboardCut", "KbRangeMax=127", "KbRangeMax=100", "KbRangeMax=100"},
        TFault{"NoVoicesLine", "0=4210752", "", "[Voices] does not list"},
        TFault{"UnknownType", "Type=40", "Type=7", "type 7 is none"},
        TFault{"StepOutOfRange", "P14=64", "P14=128", "P14=128 outside 0 to 127"},
        TFault{"LengthOutOfRange", "P16=15", "P16=16", "P16=16 outside 0 to 15"},
        TFault{"MissingParameter", "P17=0", "", "no P17"},
        TFault{"ExtraParameter", "Name=Out\r\nCol=5\r\nRow=0\r\nP0=100", "Name=Out\r\nCol=5\r\nRow=0\r\nP0=100\r\nP1=1",
               "P1 is no parameter of 4Output"},
        // The loop as a P line: NME would take it from there, g2ools from BP0.
        TFault{"LoopAsAPLine", "P17=0\r\nBP0=0", "P17=0\r\nP18=1\r\nBP0=0",
               "[Module 1] read otherwise than it says: its P lines say loop on, as the maker's editor and NME read it; "
               "g2ools reads loop off, from BP0=0"},
        TFault{"NoSuchOutput", "Ih1=66", "Ih1=69", "from output 5"},
        TFault{"NoSuchInputChain", "Ih0=0", "Ih0=2", "chained from input 2"},
        TFault{"NoSuchSource", "Im0=34", "Im0=99", "from module 99"},
        TFault{"NoSuchInput", "Ic1=2", "Ic1=2\r\nIm2=33\r\nIh2=64\r\nIc2=2", "input 2: no such input"},
        TFault{"Overlap", "Row=7", "Row=6", "overlap"},
        TFault{"KnobToNothing", "M0=39", "M0=99", "knob 0 points at no parameter"},
        TFault{"BareLineFeed", "Name=Tindrel2 part 1", "Name=Tindrel2 part 1\nCable0=1", "CR LF"},
        // What keeps a patch from playing.
        // A 2Output, whose destination the editors read each otherwise.
        TFault{"OutputWithADestination", "Type=3\r\nName=Out", "Type=4\r\nName=Out", "type 4 is none the templates use"},
        // A 32nd sequencer beside the counter.
        TFault{"TooManySequencers", "[Knobs]", ExtraSequencer(42, 0) + "[Knobs]", "the DSP's zeropage sums to", 2},
        TFault{"ClockFromTheClockGenerator", "Type=9\r\nName=Clock\r\nCol=4\r\nRow=2\r\nP0=123\r\nP1=91\r\nP2=1\r\n"
               "P3=0\r\nP4=0\r\nP5=1", "Type=68\r\nName=Clock\r\nCol=4\r\nRow=2\r\nP0=64\r\nP1=1",
               "sequencer 1: not clocked by a sounding OscC"},
        TFault{"ClockWithoutKeyboardTracking", "P2=1\r\nP3=0", "P2=0\r\nP3=0", "whose pitch follows the keyboard"},
        TFault{"ClockMuted", "P4=0\r\nP5=1", "P4=0\r\nP5=0", "not clocked by a sounding OscC"},
        TFault{"RestInsideTheBlock", "P14=64\r\nP16=15\r\nP15=64", "P14=64\r\nP15=64\r\nP16=15",
               "P15 inside the block"},
        TFault{"RestNotARest", "P16=15\r\nP15=64", "P16=15\r\nP15=90", "P15=90, not the rest"},
        TFault{"NoLoopSwitch", "BP0=0", "", "[Module 1] g2ools: no BP0 line, which g2ools needs of a sequencer"},
        TFault{"LoopSwitchOn", "BP0=0", "BP0=1", "sequencer 1: loops"},
        TFault{"ResetFromTheNoteOutput", "Im1=32\r\nIh1=65", "Im1=32\r\nIh1=64",
               "the counter (module 40): not reset by the keyboard's gate"},
        TFault{"ResetNotFromTheLink", "Im1=1\r\nIh1=66", "Im1=1\r\nIh1=65",
               "sequencer 2: not reset by the link output of sequencer 1"},
        TFault{"KnobOnAnotherModule", "M0=39", "M0=33", "knob 1 is not on the output level"},
        // What keeps a part from starting once, when the ones before it end:
        // every part, the first too, through the same counter.
        TFault{"StartsAtOnce", "Im1=41\r\nIh1=64", "Im1=32\r\nIh1=65",
               "sequencer 1: not started by an event sequencer's first row", 2},
        TFault{"FirstPartStartsAtOnce", "Im1=41\r\nIh1=64", "Im1=32\r\nIh1=65",
               "sequencer 1: not started by an event sequencer's first row", 1},
        TFault{"StartNotReset", "Im1=32\r\nIh1=65\r\nIc1=2\r\n\r\n[Knobs]", "\r\n[Knobs]",
               "the start (module 41): not reset by the keyboard's gate", 3},
        TFault{"StartLoops", "P0=15\r\nP1=0", "P0=15\r\nP1=1", "loops: it would start the part again", 2},
        // The steps in P lines, as 2.10 does not store them: g2ools reads BP0.
        TFault{"StartStepsInPLines", "P3=0\r\nBP0=16", "P3=0\r\nP4=0\r\nP5=0\r\nP6=0\r\nP7=0\r\nP8=1\r\nBP0=0",
               "[Module 41] read otherwise than it says: its P lines say steps on: row 1 at 5, as the maker's editor "
               "and NME read it; g2ools reads no step on, from BP0=0",
               2},
        TFault{"StartsTwice", "P3=0\r\nBP0=16", "P3=0\r\nBP0=144", "starts the part 2 times a key", 2},
        TFault{"NeverStarts", "P3=0\r\nBP0=4096", "P3=0\r\nBP0=0", "starts the part 0 times a key", 4},
        TFault{"StartOnItsLastStep", "P0=15\r\nP1=0", "P0=4\r\nP1=0", "its active step is its last", 2},
        TFault{"StartStepEarly", "P3=0\r\nBP0=16", "P3=0\r\nBP0=8", "the part waits 500 clocks, not 625", 2},
        TFault{"CounterByAnother", "Name=Count\r\nCol=5\r\nRow=3\r\nP0=124", "Name=Count\r\nCol=5\r\nRow=3\r\nP0=123",
               "the part waits 1116 clocks, not 1125", 3},
        TFault{"CounterNotReset", "Im1=32\r\nIh1=65\r\nIc1=2\r\n\r\n[Module 41]", "\r\n[Module 41]",
               "the counter (module 40): not reset by the keyboard's gate", 2},
        TFault{"CounterOnAnotherClock", "Im0=33\r\nIh0=64\r\nIc0=0\r\nIm1=32", "Im0=32\r\nIh0=64\r\nIc0=0\r\nIm1=32",
               "the counter (module 40): not clocked by the sequencers' clock", 4},
        TFault{"StartFromTheGate", "Im0=40\r\nIh0=64", "Im0=32\r\nIh0=65", "not clocked by a clock divider", 2}),
    [](const ::testing::TestParamInfo<TFault>& Info) { return Info.param.Name; });

// The set without the link, broken: each fault named.
class TBrokenCountedTemplate : public ::testing::TestWithParam<TFault> {};

TEST_P(TBrokenCountedTemplate, IsRefused)
{
    const TFault& Fault = GetParam();
    std::string Text = ReadText(Shipped(Fault.Part, AnyReadingSet));
    const std::string From = Fault.From + "\r\n";
    const std::size_t At = Text.find(From);
    ASSERT_NE(At, std::string::npos) << Fault.From;
    Text.replace(At, From.size(), Fault.To.empty() ? std::string() : Fault.To + "\r\n");
    const std::string All = Join(CheckPlayer(Read(Text), AnyReadingSet.Of(Fault.Part),
                                             AnyReadingSet.Wait(Fault.Part), TChain::Counter));
    EXPECT_NE(All.find(Fault.Problem), std::string::npos) << All;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TBrokenCountedTemplate,
    ::testing::Values(
        // Sequencer 3 reset by the link of sequencer 2, as in the other sets.
        TFault{"ResetByTheLink", "Im1=25\r\nIh1=64", "Im1=2\r\nIh1=66",
               "sequencer 3: not reset by a row of an event sequencer", 1},
        // Sequencer 1's row on step 3 as well: it would start twice.
        TFault{"RowOnTwoSteps", "Name=Start 1-2\r\nCol=6\r\nRow=2\r\nP0=15\r\nP1=0\r\nP2=0\r\nP3=0\r\nBP0=262146",
               "Name=Start 1-2\r\nCol=6\r\nRow=2\r\nP0=15\r\nP1=0\r\nP2=0\r\nP3=0\r\nBP0=262150",
               "sequencer 1: its row is not on step 2 alone", 1},
        // Sequencer 1's row on step 1, which a reset may leave silent.
        TFault{"RowOnStep1", "Name=Start 1-2\r\nCol=6\r\nRow=2\r\nP0=15\r\nP1=0\r\nP2=0\r\nP3=0\r\nBP0=262146",
               "Name=Start 1-2\r\nCol=6\r\nRow=2\r\nP0=15\r\nP1=0\r\nP2=0\r\nP3=0\r\nBP0=262145",
               "sequencer 1: its row is not on step 2 alone", 1},
        // The fast divider by 15: every start a clock early.
        TFault{"FastDividerBy15", "Name=Every 16\r\nCol=6\r\nRow=0\r\nP0=15", "Name=Every 16\r\nCol=6\r\nRow=0\r\nP0=14",
               "sequencer 1: its start is not clocked by a divider by 16", 1},
        // In part 2 the fast divider started by the key, not with the part.
        TFault{"FastCounterStartedByTheKey", "P0=15\r\nIm0=16\r\nIh0=64\r\nIc0=0\r\nIm1=22\r\nIh1=64",
               "P0=15\r\nIm0=16\r\nIh0=64\r\nIc0=0\r\nIm1=15\r\nIh1=65",
               "sequencer 1: its divider is not reset as the part starts", 2},
        // Sequencer 1 of part 1 started by the key, not through the
        // counters as every other sequencer.
        TFault{"FirstStartedByTheKey", "Im1=24\r\nIh1=64", "Im1=15\r\nIh1=65",
               "sequencer 1: not reset by a row of an event sequencer", 1},
        // Part 2's start with its row off: the fast counter would never start.
        TFault{"NeverStarts", "P3=0\r\nBP0=8", "P3=0\r\nBP0=0", "starts the part 0 times a key", 2},
        // Part 1 started from step 1 of its start, which a reset may leave
        // silent.
        TFault{"PartStartOnStep1", "Name=Start at 226\r\nCol=5\r\nRow=5\r\nP0=15\r\nP1=0\r\nP2=0\r\nP3=0\r\nBP0=2",
               "Name=Start at 226\r\nCol=5\r\nRow=5\r\nP0=15\r\nP1=0\r\nP2=0\r\nP3=0\r\nBP0=1",
               "its active step is step 1, which a reset may leave silent", 1},
        // The part's counter reset by the key's gate, which may hold it at 0
        // while the key is held, not by the key pulse.
        TFault{"CounterResetByTheGate", "Name=Count\r\nCol=5\r\nRow=3\r\nP0=112\r\nIm0=16\r\nIh0=64\r\nIc0=0\r\nIm1=31\r\nIh1=64",
               "Name=Count\r\nCol=5\r\nRow=3\r\nP0=112\r\nIm0=16\r\nIh0=64\r\nIc0=0\r\nIm1=15\r\nIh1=65",
               "the counter (module 21): not reset by a key pulse", 3},
        // The key pulse on its step 1, which a reset may leave silent.
        TFault{"KeyPulseOnStep1", "Name=Key pulse\r\nCol=5\r\nRow=10\r\nP0=15\r\nP1=0\r\nP2=0\r\nP3=0\r\nBP0=2",
               "Name=Key pulse\r\nCol=5\r\nRow=10\r\nP0=15\r\nP1=0\r\nP2=0\r\nP3=0\r\nBP0=1",
               "the start (module 22): not reset by a key pulse", 4},
        // Sequencer 14's row on the event sequencer's last step, where it
        // stops: whether it sends that step, the manual does not say.
        TFault{"RowOnItsLastStep", "Name=Start 13-14\r\nCol=6\r\nRow=32\r\nP0=15\r\nP1=0\r\nP2=0\r\nP3=0\r\nBP0=1073750016",
               "Name=Start 13-14\r\nCol=6\r\nRow=32\r\nP0=14\r\nP1=0\r\nP2=0\r\nP3=0\r\nBP0=1073750016",
               "sequencer 14: its start's active step is its last, where it stops", 1}),
    [](const ::testing::TestParamInfo<TFault>& Info) { return Info.param.Name; });

// The converter's table against the figures the module list publishes, so
// that a typo in it fails: cycles, progMem, xmem, ymem, zeropage, dynmem.
struct TFigures {
    int Type;
    TDspFigures Use;
};

// Names the case by its module type rather than by its bytes.
void PrintTo(const TFigures& Figures, std::ostream* Out)
{
    *Out << "type " << Figures.Type;
}

class TPublishedFigures : public ::testing::TestWithParam<TFigures> {};

TEST_P(TPublishedFigures, AreTheTables)
{
    const TModuleType* Module = FindModuleType(GetParam().Type);
    ASSERT_NE(Module, nullptr);
    for (std::size_t R = 0; R < DspResourceCount; ++R)
        EXPECT_EQ(Module->Use[R], GetParam().Use[R]) << DspResourceName(R);
}

INSTANTIATE_TEST_SUITE_P(
    Types, TPublishedFigures,
    ::testing::Values(TFigures{ControlSequencer, {1.4375, 1.15625, 0.5625, 1.5, 2.625, 1.15625}},
                      TFigures{Mixer8, {2.1875, 0.5, 0.28125, 0.34375, 0.90625, 0.6875}},
                      TFigures{TwoOutputs, {1.40625, 0.34375, 0.09375, 0.09375, 0.0, 0.375}},
                      TFigures{FourOutputs, {2.0625, 0.46875, 0.09375, 0.0, 0.0, 0.28125}},
                      TFigures{SineOscillator, {4.96875, 1.09375, 0.5625, 0.09375, 1.75, 0.53125}},
                      TFigures{Keyboard, {0.0, 0.0, 0.0, 0.0, 3.0, 1.0}},
                      TFigures{ClockGenerator, {1.0, 0.78125, 0.4375, 0.28125, 3.53125, 0.34375}},
                      TFigures{Mixer3, {0.90625, 0.21875, 0.15625, 0.09375, 0.875, 0.375}},
                      TFigures{ClockDivider, {0.625, 0.5625, 0.5, 0.09375, 0.875, 0.28125}},
                      TFigures{EventSequencer, {1.65625, 1.34375, 0.625, 1.4375, 3.5, 2.0}}),
    [](const ::testing::TestParamInfo<TFigures>& Info) { return "Type" + std::to_string(Info.param.Type); });

// The module table is looked up by halves, and the player, the checks and
// the scripts take a described type's rows as whole.
TEST(ModuleTable, StandsInTheOrderOfItsTypesAndDescribesWhatItUses)
{
    const std::vector<TModuleType>& Rows = ModuleTypes();
    for (std::size_t R = 1; R < Rows.size(); ++R)
        EXPECT_LT(Rows[R - 1].Type, Rows[R].Type) << "row " << R;
    for (const TModuleType& Row : Rows) {
        EXPECT_EQ(FindModuleType(Row.Type), &Row) << Row.Type;
        const bool Described = Row.Params.has_value();
        EXPECT_EQ(Described, Row.Height > 0) << Row.Type;
        EXPECT_EQ(Described, std::string(Row.Title) != "") << Row.Type;
        EXPECT_TRUE(Described || (!Row.InTemplates && !Row.Modelled)) << Row.Type;
        if (Row.Modelled && Described) {
            EXPECT_LE(Row.Modelled->Inputs, Row.Connectors.Inputs) << Row.Type;
            EXPECT_LE(Row.Modelled->Outputs, Row.Connectors.Outputs) << Row.Type;
        }
        if (Described && Row.Loop >= 0) {
            EXPECT_LT(static_cast<std::size_t>(Row.Loop), Row.Params->Highest.size()) << Row.Type;
        }
    }
    EXPECT_EQ(FindModuleType(0), nullptr);
    EXPECT_EQ(FindModuleType(200), nullptr);
}

// The old layout, 32 sequencers under a clock generator and 18 three-input
// mixers, by the same table: the sums the module list gives, zeropage past
// the whole DSP.
TEST(DspLoad, OfTheOldLayoutPassesTheZeroPage)
{
    std::vector<int> Types(32, ControlSequencer);
    Types.insert(Types.end(), 18, Mixer3);
    Types.push_back(ClockGenerator);
    Types.push_back(TwoOutputs);
    const TDspLoad Load = SumDspLoad(Types);
    EXPECT_DOUBLE_EQ(Load.Percent[4], 32 * 2.625 + 18 * 0.875 + 3.53125);
    EXPECT_GT(Load.Percent[4], 100.0);
    EXPECT_TRUE(Load.UnknownTypes.empty());
    EXPECT_EQ(SumDspLoad({ControlSequencer, 200, 200, 6}).UnknownTypes, (std::vector<int>{200, 6}));
}

} // namespace
