// The player: small patches it refuses, naming the module, or plays, and
// the example templates' four parts, filled from examples/drum.raw by a
// run, played layered in slots A to D at C3, C4 and G4, under every reading
// of the counter, and at C4 with the slots apart in phases of their own:
// read once a clock (or every tick), the sample's values in order, each
// once, one sequencer at a time, no seam longer than the set's. Template
// sets broken on purpose fail that.

#include "Fidelity.h"
#include "Patch30.h"
#include "Player.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace TestFiles;

namespace {

const std::string SourceDir = TINDREL2_SOURCE_DIR;

// --- Small patches ---------------------------------------------------------

std::string Header(const std::string& Version = "Nord Modular patch 2.10")
{
    return CrLf({"[Header]", "Version=" + Version, ""});
}

// A module section: its Type, Name, Col and Row, then Lines.
std::string Module(int Index, int Type, const std::string& Name, const std::vector<std::string>& Lines)
{
    std::string Text = CrLf({"[Module " + std::to_string(Index) + "]", "Type=" + std::to_string(Type),
                             "Name=" + Name, "Col=0", "Row=0"});
    for (const std::string& Line : Lines)
        Text += Line + "\r\n";
    return Text + "\r\n";
}

// The cable into Input from output Output of module From.
std::vector<std::string> Cable(int Input, int From, int Output)
{
    const std::string I = std::to_string(Input);
    return {"Im" + I + "=" + std::to_string(From), "Ih" + I + "=" + std::to_string(64 + Output), "Ic" + I + "=1"};
}

std::vector<std::string> operator+(std::vector<std::string> A, const std::vector<std::string>& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

std::vector<std::string> Params(std::initializer_list<int> Values, int From = 0)
{
    std::vector<std::string> Lines;
    for (const int V : Values)
        Lines.push_back("P" + std::to_string(From++) + "=" + std::to_string(V));
    return Lines;
}

// A keyboard (1); a sine clock (2) at 400 Hz, 60 ticks a cycle; a control
// sequencer (3) of Steps steps of value 100 but the last, a rest of 64,
// reset by the gate; a mixer (4) and the output (5), right chained from
// left.
std::string Player(int MixLevel = 127, int OutLevel = 127, int Destination = 1, int Loop = 0, int Steps = 4)
{
    std::vector<std::string> Seq;
    for (int S = 0; S < 16; ++S)
        Seq.push_back("P" + std::to_string(S) + (S == Steps - 1 ? "=64" : "=100"));
    Seq = Seq + Params({Steps - 1, 0, Loop}, 16) + std::vector<std::string>{"BP0=" + std::to_string(Loop)};
    return Header() + Module(1, 1, "Keys", {}) +
           Module(2, 9, "Clock", Params({67, 64 + 45, 0, 0, 0, 1})) + // 400.0 Hz
           Module(3, 91, "Steps", Seq + Cable(0, 2, 0) + Cable(1, 1, 1)) +
           Module(4, 40, "Mix", Params({MixLevel, 0, 0, 0, 0, 0, 0, 0, 0}) + Cable(0, 3, 0)) +
           Module(5, 4, "Out", Params({OutLevel, Destination}) + Cable(0, 4, 0) +
                                   std::vector<std::string>{"Im1=5", "Ih1=0", "Ic1=0"});
}

TPreview Play(const std::vector<std::string>& Texts, int Key = 60)
{
    std::vector<TSlotPatch> Slots;
    for (std::size_t S = 0; S < Texts.size(); ++S)
        Slots.push_back({"slot" + std::to_string(S) + ".pch", ReadPatch(Texts[S])});
    return PlayLayered(Slots, Key);
}

struct TRefusal {
    std::string Name;
    std::string Text;
    std::string Message; // all of it
    int Key = 60;
};

void PrintTo(const TRefusal& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// The player with one more module, or one of its lines changed.
std::string With(const std::string& Extra)
{
    return Player() + Extra;
}

std::string Changed(const std::string& From, const std::string& To)
{
    std::string Text = Player();
    const std::size_t At = Text.find(From);
    if (At == std::string::npos)
        throw std::runtime_error("no " + From + " in the player");
    return Text.replace(At, From.size(), To);
}

class PreviewRefuses : public ::testing::TestWithParam<TRefusal> {};

TEST_P(PreviewRefuses, WhatItDoesNotModelInOneLine)
{
    try {
        (void)Play({Player(), GetParam().Text}, GetParam().Key);
        FAIL() << "played";
    } catch (const TPreviewError& E) {
        EXPECT_EQ(std::string(E.what()), GetParam().Message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Patches, PreviewRefuses,
    ::testing::Values(
        TRefusal{"TypeItLacks", With(Module(6, 24, "Wobble", Params({64, 0, 0, 0, 0, 0, 64, 0}))),
                 "slot1.pch: module 6 (Wobble) is a LFOA, which the preview does not model"},
        TRefusal{"TypeNoTableHas", With(Module(6, 200, "Odd", {})),
                 "slot1.pch: module 6 (Odd) is a module of type 200, which the preview does not model"},
        TRefusal{"CableIntoThePitchInput", With(Module(6, 43, "Bias", {})),
                 "slot1.pch: module 6 (Bias) is a Constant, which the preview does not model"},
        TRefusal{"OscillatorModulated", Changed("P5=1\r\n", "P5=1\r\nIm1=3\r\nIh1=64\r\nIc1=1\r\n"),
                 "slot1.pch: module 2 (Clock): a cable into its input 1, which the preview does not model"},
        TRefusal{"SlaveOutput", Changed("Im0=3\r\nIh0=64", "Im0=2\r\nIh0=65"),
                 "slot1.pch: module 2 (Clock): a cable from its output 1, which the preview does not model"},
        TRefusal{"LoopOfCables", Changed("P8=0\r\n", "P8=0\r\nIm1=4\r\nIh1=64\r\nIc1=1\r\n"),
                 "slot1.pch: module 4 (Mix) is fed through a loop of cables, which the preview does not model"},
        TRefusal{"ThreeHeadingTwoTenLines", Header("Nord Modular patch 3.0") + Module(1, 1, "Keys", {}),
                 "slot1.pch: line 1 [Header] is never closed by [/Header]"},
        TRefusal{"NotAPatch", "Name=x\r\n", "slot1.pch: not a Nord Modular patch: it does not start with a [Header] line"},
        // What the reader cannot read of a module or a line is refused as it words it.
        TRefusal{"ModuleLineTwice", Changed("P16=3\r\n", "P16=3\r\nP16=3\r\n"), "slot1.pch: [Module 3]: P16 twice"},
        TRefusal{"ModuleTwice", With(Module(3, 1, "Again", {})), "slot1.pch: [Module 3] twice or out of range"},
        TRefusal{"LineOfNoSection", Changed("[Header]\r\n", "[Header]\r\nstray\r\n"),
                 "slot1.pch: line 2 is no Key=Value of a section: stray"},
        TRefusal{"ParameterMissing", Changed("P16=3\r\n", ""),
                 "slot1.pch: module 3 (Steps) has no P16, which the preview needs"},
        TRefusal{"ParameterOutOfRange", Changed("P16=3\r\n", "P16=16\r\n"),
                 "slot1.pch: module 3 (Steps): P16=16 is outside 0 to 15"},
        TRefusal{"ClockPastItsRange", Changed("P0=67\r\nP1=109\r\nP2=0", "P0=127\r\nP1=127\r\nP2=1"),
                 "slot1.pch: module 2 (Clock) would play 32520 Hz at this key, outside its range of 7.94 Hz to "
                 "12910 Hz",
                 80}),
    [](const ::testing::TestParamInfo<TRefusal>& Info) { return Info.param.Name; });

// A section the player does without does not keep a patch from playing, in
// either format.
TEST(PreviewReads, PastASectionItDoesWithout)
{
    const std::string Probe = ReadFile(SourceDir + "/templates/Probe.pch");
    const std::vector<double> Heard = Play({Probe}).Heard;
    ASSERT_FALSE(Heard.empty());
    EXPECT_EQ(Play({Probe + "[Extra]\r\nA=1\r\n"}).Heard, Heard);
    const TPatch30Text Written = WritePatch30(ReadPatch(Probe));
    ASSERT_FALSE(Written.Refused) << *Written.Refused;
    EXPECT_EQ(Play({Written.Text + "[Extra]\r\n[/Extra]\r\n"}).Heard, Heard);
    // Its header's numbers, the last left out.
    const std::size_t Numbers = Written.Text.find("\r\n", Written.Text.find("Version=")) + 2;
    const std::size_t End = Written.Text.find("\r\n", Numbers);
    const std::size_t Last = Written.Text.rfind(' ', End);
    const std::string Short = Written.Text.substr(0, Last) + Written.Text.substr(End);
    const TPatchFile Read = ReadPatch(Short);
    ASSERT_EQ(Read.Problems.size(), 1u);
    EXPECT_EQ(Read.Problems.front().Text, "[Header] holds 22 numbers, not 23");
    EXPECT_EQ(Play({Short}).Heard, Heard);
}

// What one step of 100 gives at outputs 1 and 2, by the mixer's and the
// output's levels and the output's destination.
struct TLevelCase {
    std::string Name;
    int MixLevel;
    int OutLevel;
    int Destination;
    double Heard;
};

void PrintTo(const TLevelCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PreviewLevels : public ::testing::TestWithParam<TLevelCase> {};

TEST_P(PreviewLevels, FollowTheMixerAndTheOutput)
{
    const TLevelCase& Case = GetParam();
    const TPreview Preview = Play({Player(Case.MixLevel, Case.OutLevel, Case.Destination)});
    // Four steps: a clock starts it, three more, the fourth the last.
    ASSERT_GE(Preview.Reads.size(), 4u);
    for (std::size_t R = 0; R < 3; ++R) {
        ASSERT_EQ(Preview.Reads[R].Sounding.size(), 1u);
        EXPECT_EQ(Preview.Reads[R].Sounding[0].Step, static_cast<int>(R) + 1);
        EXPECT_NEAR(Preview.Heard[Preview.Reads[R].Tick], Case.Heard, 1e-9);
    }
    EXPECT_TRUE(Preview.Reads[3].Sounding.empty()); // on its last step
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PreviewLevels,
    ::testing::Values(TLevelCase{"FullLevels", 127, 127, 1, 36.0},
                      TLevelCase{"MixerLevel", 100, 127, 1, 36.0 * 100 / 127},
                      TLevelCase{"OutputLevel", 127, 64, 1, 36.0 * 64 / 127},
                      TLevelCase{"BothLevels", 100, 100, 1, 36.0 * 100 / 127 * 100 / 127},
                      // 2.10 counts destinations from 1; an editor takes 0 as 1.
                      TLevelCase{"DestinationZero", 127, 127, 0, 36.0},
                      TLevelCase{"DestinationOutputs34", 127, 127, 2, 0.0},
                      TLevelCase{"DestinationCommonVoiceArea", 127, 127, 3, 0.0}),
    [](const ::testing::TestParamInfo<TLevelCase>& Info) { return Info.param.Name; });

TEST(PreviewSlots, AddUpAndGetTheKeyAtTheSameMoment)
{
    const TPreview One = Play({Player()});
    const TPreview Two = Play({Player(), Player(100, 127)});
    ASSERT_EQ(One.Heard.size(), Two.Heard.size());
    for (std::size_t T = 0; T < One.Heard.size(); ++T)
        ASSERT_NEAR(Two.Heard[T], One.Heard[T] * (1.0 + 100.0 / 127), 1e-9) << T;
    ASSERT_EQ(Two.Reads.size(), One.Reads.size());
    EXPECT_EQ(Two.Reads[0].Sounding.size(), 2u); // one a slot
    EXPECT_EQ(Two.Reads[0].Sounding[1].Slot, 1);
}

// A slot that gets the key later, or whose clock runs in another phase,
// starts from another clock edge: 3 ticks late, after its clock's first
// edge, on the second; its clock 0.61 of a cycle on (60 ticks a cycle), on
// the edge 24 ticks in.
TEST(PreviewSlots, GetTheKeyApartAndTheirClocksInPhasesOfTheirOwn)
{
    const TPreview One = Play({Player()});
    ASSERT_GE(One.Reads.size(), 2u);
    struct TCase {
        TSlotStart Start;
        std::size_t FirstStep; // the tick slot B takes its step 1
    };
    for (const TCase& Case :
         {TCase{{0, 0.0}, One.Reads[0].Tick}, TCase{{3, 0.0}, One.Reads[1].Tick}, TCase{{0, 0.61}, 24}}) {
        const std::vector<TSlotPatch> Slots{{"a.pch", ReadPatch(Player())}, {"b.pch", ReadPatch(Player())}};
        const TPreview Two = PlayLayered(Slots, 60, LongestTicks, {{}, {}, {{}, Case.Start}}, TReadTimes::EveryTick);
        const auto SlotB = std::find_if(Two.Reads.begin(), Two.Reads.end(), [](const TPreviewRead& Read) {
            return std::any_of(Read.Sounding.begin(), Read.Sounding.end(),
                               [](const TSoundingStep& S) { return S.Slot == 1; });
        });
        ASSERT_NE(SlotB, Two.Reads.end());
        EXPECT_EQ(SlotB->Tick, Case.FirstStep) << Case.Start.Delay << " ticks late, phase " << Case.Start.Phase;
    }
}

// The order of the modules: a sequencer numbered after its clock (module
// 1) and before the keyboard (module 3) sees the clock in the tick it
// rises but, by number, the gate a tick late, in the tick of the first
// clock edge. Reset on the next clock, it then takes step 1 a clock later;
// on that same clock, on time.
TEST(PreviewOrder, ByNumberAModuleSeesOneOfAHigherNumberATickLate)
{
    std::vector<std::string> Seq;
    for (int S = 0; S < 16; ++S)
        Seq.push_back("P" + std::to_string(S) + (S == 3 ? "=64" : "=100"));
    Seq = Seq + Params({3, 0, 0}, 16) + std::vector<std::string>{"BP0=0"};
    const std::vector<TSlotPatch> Slot{
        {"order.pch", ReadPatch(Header() + Module(1, 9, "Clock", Params({67, 64 + 45, 0, 0, 0, 1})) +
                                Module(2, 91, "Steps", Seq + Cable(0, 1, 0) + Cable(1, 3, 1)) +
                                Module(3, 1, "Keys", {}) +
                                Module(4, 40, "Mix", Params({127, 0, 0, 0, 0, 0, 0, 0, 0}) + Cable(0, 2, 0)) +
                                Module(5, 4, "Out", Params({127, 1}) + Cable(0, 4, 0)))}};
    // The step each of the first two clocks finds the sequencer on.
    const auto FirstSteps = [&Slot](TResetReading Reset, TModuleOrder Order) {
        const TPreview Preview = PlayLayered(Slot, 60, LongestTicks, {{TLinkReading::OnStep16, Reset, {}}, Order, {}});
        std::vector<int> Steps;
        for (std::size_t R = 0; R < 2 && R < Preview.Reads.size(); ++R)
            Steps.push_back(Preview.Reads[R].Sounding.empty() ? 4 : Preview.Reads[R].Sounding.front().Step);
        return Steps;
    };
    EXPECT_EQ(FirstSteps(TResetReading::NextClock, TModuleOrder::SourcesFirst), (std::vector<int>{1, 2}));
    EXPECT_EQ(FirstSteps(TResetReading::NextClock, TModuleOrder::ByNumber), (std::vector<int>{4, 1}));
    EXPECT_EQ(FirstSteps(TResetReading::SameClock, TModuleOrder::SourcesFirst), (std::vector<int>{1, 2}));
    EXPECT_EQ(FirstSteps(TResetReading::SameClock, TModuleOrder::ByNumber), (std::vector<int>{1, 2}));
}

// Cables a number of ticks late: the sequencer takes the clock and the gate
// that much later, and what it gives crosses two cables more, the mixer's
// and the output's, to be heard.
TEST(PreviewCables, TakeTheTicksTheyAreGiven)
{
    const std::vector<TSlotPatch> Slot{{"p.pch", ReadPatch(Player())}};
    const TPreview OnTime = PlayLayered(Slot, 60);
    for (const std::size_t Late : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
        TPlayReadings Readings;
        Readings.CableDelay = Late;
        const TPreview Delayed = PlayLayered(Slot, 60, LongestTicks, Readings);
        ASSERT_EQ(Delayed.Reads.size(), OnTime.Reads.size()) << Late;
        for (std::size_t R = 0; R < OnTime.Reads.size(); ++R)
            EXPECT_EQ(Delayed.Reads[R].Tick, OnTime.Reads[R].Tick + Late) << Late;
        ASSERT_GE(Delayed.Heard.size(), OnTime.Heard.size() + Late);
        for (std::size_t T = 0; T + 3 * Late < Delayed.Heard.size() && T < OnTime.Heard.size(); ++T)
            ASSERT_EQ(Delayed.Heard[T + 3 * Late], OnTime.Heard[T]) << Late << " ticks late, tick " << T;
    }
}

// What the fidelity figure makes of plays built by hand: the values held,
// read a clock at a time, against the values held a clock each.
struct TFidelityCase {
    std::string Name;
    std::vector<std::vector<int>> Played; // each read's sounding steps, by step number (from 1)
    std::size_t InOrder;
    std::size_t Clocks;
    std::size_t Rests;
    double Db;
};

void PrintTo(const TFidelityCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class Fidelity : public ::testing::TestWithParam<TFidelityCase> {};

TEST_P(Fidelity, CountsRestsAndTheErrorAgainstTheValuesHeld)
{
    // Four values of one sequencer: 64 + 8, 64 - 8, 64 + 8, 64 - 8, each
    // taken as a quarter unit above it.
    TPreview Preview;
    const int Values[] = {72, 56, 72, 56};
    for (int Step = 1; Step <= 4; ++Step)
        Preview.Held.push_back({0, 1, Step, Values[Step - 1]});
    for (std::size_t R = 0; R < GetParam().Played.size(); ++R) {
        TPreviewRead Read{R, {}};
        for (const int Step : GetParam().Played[R])
            Read.Sounding.push_back(Preview.Held[static_cast<std::size_t>(Step - 1)]);
        Preview.Reads.push_back(Read);
    }
    const TFidelity Measured = MeasureFidelity(Preview);
    EXPECT_EQ(Measured.Values, 4u);
    EXPECT_EQ(Measured.InOrder, GetParam().InOrder);
    EXPECT_EQ(Measured.Clocks, GetParam().Clocks);
    EXPECT_EQ(Measured.RestClocks, GetParam().Rests);
    EXPECT_NEAR(Measured.SignalToErrorDb, GetParam().Db, 0.01);
    // 8.25 squared and 7.75 squared, twice, against a sixteenth each.
    EXPECT_NEAR(Measured.SevenBitDb, 10 * std::log10((8.25 * 8.25 + 7.75 * 7.75) * 2 / (4 / 16.0)), 1e-9);
}

const double SignalOfFour = (8.25 * 8.25 + 7.75 * 7.75) * 2;

INSTANTIATE_TEST_SUITE_P(
    Plays, Fidelity,
    ::testing::Values(
        // Played as held, rests before and after not counted: the 7-bit grain alone.
        TFidelityCase{"Faithful", {{}, {1}, {2}, {3}, {4}, {}}, 4, 4, 0, 10 * std::log10(SignalOfFour / (4 / 16.0))},
        // A rest after value 2: its error value 2 held, whole.
        TFidelityCase{"ARest", {{1}, {2}, {}, {3}, {4}}, 4, 5, 1,
                      10 * std::log10(SignalOfFour / (4 / 16.0 + 7.75 * 7.75))},
        // Values 1 and 2 at once: their sum, 0, against value 1, then value
        // 3 against value 2, value 4 against 3, and value 4 lost.
        TFidelityCase{"TwoAtOnce", {{1, 2}, {3}, {4}}, 0, 3, 0,
                      10 * std::log10(SignalOfFour / (8.25 * 8.25 + 15.75 * 15.75 + 16.25 * 16.25 + 7.75 * 7.75))},
        // Nothing played: every value lost, 0 dB.
        TFidelityCase{"Silent", {{}, {}}, 0, 0, 0, 0.0}),
    [](const ::testing::TestParamInfo<TFidelityCase>& Info) { return Info.param.Name; });

TEST(PreviewEnd, ComesWhenEverySequencerHasStopped)
{
    const TPreview Preview = Play({Player()});
    EXPECT_TRUE(Preview.FellSilent);
    // Step 1 on the first clock, a tick after the key; 60 ticks a cycle:
    // the last step, 4, three cycles later, and that tick the last.
    EXPECT_NEAR(static_cast<double>(Preview.Heard.size()), 2 + 3 * 60.0, 1.0);
    EXPECT_EQ(Preview.Heard.back(), 0.0);

    std::vector<TSlotPatch> Loops{{"loops.pch", ReadPatch(Player(127, 127, 1, 1))}};
    const TPreview Looping = PlayLayered(Loops, 60, 3 * QuietTicks);
    EXPECT_FALSE(Looping.FellSilent);
    EXPECT_EQ(Looping.Heard.size(), 3 * QuietTicks);
}

// --- The example templates, filled from examples/drum.raw --------------------

// A second after the sample, ample at C3, where it takes half a second.
constexpr std::size_t SampleTicks = 4 * QuietTicks;

// Three of 127 the path from a step to outputs 1 and 2: two mixers at 100
// and the output at 100.
const double TemplateGain = std::pow(100.0 / 127.0, 3);

// How a play is read: the longest pause between two values, and when the
// slots are read, at slot A's clocks (the pause then in clocks) or every
// tick (in ticks), as slots whose clocks run in other phases need.
struct TCheck {
    std::size_t LongestPause = 2;
    TReadTimes ReadAt = TReadTimes::SlotAClocks;
    std::size_t HeardLate = 0; // ticks from a sequencer's step to outputs 1 and 2
};

// Everything wrong with how the slots play the sample: read at each clock,
// every value of Expected in order, each on a clock of its own (read every
// tick, a step of its own), from one sequencer at a time, heard at its
// level, and no longer pause between two values than Check allows. Empty
// when it plays as it should.
std::vector<std::string> CheckPlaysOnce(const TPreview& Preview, const std::vector<int>& Expected, TCheck Check = {})
{
    const bool EveryTick = Check.ReadAt == TReadTimes::EveryTick;
    const std::string Unit = EveryTick ? "ticks" : "clocks";
    std::vector<std::string> Problems;
    const auto Problem = [&Problems, EveryTick](std::size_t Clock, const std::string& What) {
        if (Problems.size() < 5)
            Problems.push_back((EveryTick ? "tick " : "clock ") + std::to_string(Clock + 1) + ": " + What);
    };
    const auto Name = [](const TSoundingStep& S) {
        return "slot " + std::string(1, static_cast<char>('A' + S.Slot)) + " module " + std::to_string(S.Module) +
               " step " + std::to_string(S.Step);
    };
    std::size_t Next = 0;
    std::size_t Silent = 0;
    const TSoundingStep* Last = nullptr;
    for (std::size_t C = 0; C < Preview.Reads.size(); ++C) {
        const TPreviewRead& Read = Preview.Reads[C];
        if (Read.Sounding.size() > 1) {
            std::string Who;
            for (const TSoundingStep& S : Read.Sounding)
                Who += (Who.empty() ? "" : ", ") + Name(S);
            Problem(C, std::to_string(Read.Sounding.size()) + " sequencers at once: " + Who);
            continue;
        }
        if (Read.Sounding.empty()) {
            ++Silent;
            continue;
        }
        const TSoundingStep& Now = Read.Sounding.front();
        const bool Again = Last != nullptr && Silent == 0 && Last->Slot == Now.Slot && Last->Module == Now.Module &&
                           Last->Step == Now.Step;
        if (Again && EveryTick)
            continue; // the same step, a tick on
        if (Last != nullptr && Silent > Check.LongestPause)
            Problem(C, "a pause of " + std::to_string(Silent) + " " + Unit + " before " + Name(Now));
        if (Again)
            Problem(C, Name(Now) + " a second clock");
        Silent = 0;
        Last = &Now;
        if (Next >= Expected.size()) {
            Problem(C, Name(Now) + " plays past the sample's " + std::to_string(Expected.size()) + " values");
            continue;
        }
        if (Now.Value != Expected[Next])
            Problem(C, Name(Now) + " plays " + std::to_string(Now.Value) + " where value " + std::to_string(Next + 1) +
                           " of the sample is " + std::to_string(Expected[Next]));
        const double Level = (Expected[Next] - 64) * TemplateGain;
        const std::size_t HeardAt = std::min(Read.Tick + Check.HeardLate, Preview.Heard.size() - 1);
        if (std::abs(Preview.Heard[HeardAt] - Level) > 1e-6)
            Problem(C, "heard " + std::to_string(Preview.Heard[HeardAt]) + " units where value " +
                           std::to_string(Next + 1) + " gives " + std::to_string(Level));
        ++Next;
    }
    if (Next != Expected.size() && Problems.size() < 5)
        Problems.push_back("heard " + std::to_string(Next) + " of the sample's " + std::to_string(Expected.size()) +
                           " values");
    if (!Preview.FellSilent)
        Problems.emplace_back("still playing at the end of the preview");
    return Problems;
}

std::string JoinLines(const std::vector<std::string>& Lines)
{
    std::string All;
    for (const std::string& Line : Lines)
        All += Line + "\n";
    return All;
}

// The shipped templates in a folder of their own, as Edit leaves them;
// the four outputs of a run on examples/drum.raw there, in the slots in
// Order; and the values the run put into them.
struct TParts {
    std::vector<TSlotPatch> Slots;
    std::vector<int> Values;
};

using TEdit = std::function<void(std::vector<std::string>& Templates)>;

TParts Filled(const TTempDir& Dir, const TEdit& Edit, const std::vector<int>& Order = {1, 2, 3, 4},
             const std::string& Folder = "")
{
    const std::string App = Dir.SubDir("app");
    std::vector<std::string> Templates;
    for (int J = 1; J <= 4; ++J)
        Templates.push_back(ReadFile(SourceDir + "/templates/" + (Folder.empty() ? "" : Folder + "/") +
                                     std::to_string(J) + "Template.pch"));
    Edit(Templates);
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(App, J, Templates[static_cast<std::size_t>(J - 1)]);
    const std::string Sample = SourceDir + "/examples/drum.raw";
    const std::vector<std::string> Messages = Convert(App, Sample, Dir / "drum.pch");
    if (Messages.empty() || Messages.back() != "Finished!")
        throw std::runtime_error("the run did not finish:\n" + JoinLines(Messages));

    TParts Parts;
    std::size_t Held = 0;
    for (const std::size_t Count : CountTemplateValuesIn(App, [](const std::string&) {}))
        Held += Count;
    const std::string Bytes = ReadFile(Sample);
    for (std::size_t N = 0; N < Held && N < Bytes.size(); ++N)
        Parts.Values.push_back(static_cast<unsigned char>(Bytes[N]) >> 1);
    for (const int J : Order) {
        const std::string Output = Dir / (std::to_string(J) + "drum.pch");
        Parts.Slots.push_back({Output, ReadPatch(ReadFile(Output))});
    }
    return Parts;
}

void Unchanged(std::vector<std::string>& /*Templates*/) {}

// In template J, the first From replaced by To.
TEdit Replace(int J, const std::string& From, const std::string& To)
{
    return [=](std::vector<std::string>& Templates) {
        std::string& Text = Templates[static_cast<std::size_t>(J - 1)];
        const std::size_t At = Text.find(From);
        if (At == std::string::npos)
            throw std::runtime_error("no " + From + " in template " + std::to_string(J));
        Text.replace(At, From.size(), To);
    };
}

// The templates without their counters, which the build writes by the
// generator of the shipped ones: every part starts at the key.
void AllAtOnce(std::vector<std::string>& Templates)
{
    for (int J = 1; J <= 4; ++J)
        Templates[static_cast<std::size_t>(J - 1)] = ReadFile(TemplatePath(TINDREL2_AT_ONCE_DIR "/", J));
}

struct TKeyCase {
    std::string Name;
    int Key;
};

// The default set's seam: the last sequencer's rest and four clocks more.
constexpr std::size_t DefaultSeam = 5;

class ExampleParts : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(ExampleParts, PlayTheSampleOnceInOrderAcrossTheFourSlots)
{
    const TTempDir Dir;
    const TParts Parts = Filled(Dir, Unchanged);
    ASSERT_EQ(Parts.Values.size(), 4u * 465u);
    const TPreview Preview = PlayLayered(Parts.Slots, GetParam().Key);
    const std::vector<std::string> Problems = CheckPlaysOnce(Preview, Parts.Values, {DefaultSeam, {}});
    EXPECT_TRUE(Problems.empty()) << JoinLines(Problems);
    // A rest clock after every 15 values, 16 clocks a sequencer, 31 a part,
    // and four clocks more at each seam: the first value on the clock after
    // the counter's first pulse, 125 clocks from the key, the last 1995
    // clocks on.
    const auto Sounds = [](const TPreviewRead& Read) { return !Read.Sounding.empty(); };
    const auto First = std::find_if(Preview.Reads.begin(), Preview.Reads.end(), Sounds);
    const auto Last = std::find_if(Preview.Reads.rbegin(), Preview.Reads.rend(), Sounds);
    ASSERT_NE(First, Preview.Reads.end());
    EXPECT_EQ(First - Preview.Reads.begin(), 125);
    EXPECT_EQ(Last.base() - First, 4 * 31 * 16 - 1 + 3 * 4);
}

// Each part counts its own wait, so which slot holds which part is no
// matter when the four are played layered.
TEST(ExamplePartsSwapped, PlayTheSameFromOtherSlots)
{
    const TTempDir Dir;
    const TParts Parts = Filled(Dir, Unchanged, {4, 3, 2, 1});
    const std::vector<std::string> Problems =
        CheckPlaysOnce(PlayLayered(Parts.Slots, 60), Parts.Values, {DefaultSeam, {}});
    EXPECT_TRUE(Problems.empty()) << JoinLines(Problems);
}

INSTANTIATE_TEST_SUITE_P(Keys, ExampleParts,
                         ::testing::Values(TKeyCase{"C3", 48}, TKeyCase{"C4", 60}, TKeyCase{"G4", 67}),
                         [](const ::testing::TestParamInfo<TKeyCase>& Info) { return Info.param.Name; });

struct TBrokenCase {
    std::string Name;
    TEdit Edit;
    std::vector<int> Order;
    std::string Problem; // a part of the first problem
};

void PrintTo(const TBrokenCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class BrokenParts : public ::testing::TestWithParam<TBrokenCase> {};

TEST_P(BrokenParts, FailTheCheckAtEachKey)
{
    const TTempDir Dir;
    const TParts Parts = Filled(Dir, GetParam().Edit, GetParam().Order);
    for (const int Key : {48, 60, 67}) {
        const std::vector<std::string> Problems =
            CheckPlaysOnce(PlayLayered(Parts.Slots, Key, SampleTicks), Parts.Values, {DefaultSeam, {}});
        ASSERT_FALSE(Problems.empty()) << "key " << Key;
        EXPECT_NE(Problems.front().find(GetParam().Problem), std::string::npos) << "key " << Key << "\n"
                                                                                << JoinLines(Problems);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, BrokenParts,
    ::testing::Values(
        // Every part starts at the key: four sequencers from the first clock.
        TBrokenCase{"AllPartsAtOnce", AllAtOnce, {1, 2, 3, 4},
                    "clock 1: 4 sequencers at once: slot A module 1 step 1, slot B module 1 step 1"},
        // Part 3 counts by 124, not 125: it starts 9 clocks early.
        TBrokenCase{"PartWaitsTooFewClocks", Replace(3, "Name=Count\r\nCol=5\r\nRow=3\r\nP0=124",
                                                     "Name=Count\r\nCol=5\r\nRow=3\r\nP0=123"),
                    {1, 2, 3, 4}, "2 sequencers at once: slot B module 31"},
        // By 126: it starts 9 clocks late, a pause of 14.
        TBrokenCase{"PartWaitsTooManyClocks", Replace(3, "Name=Count\r\nCol=5\r\nRow=3\r\nP0=124",
                                                      "Name=Count\r\nCol=5\r\nRow=3\r\nP0=125"),
                    {1, 2, 3, 4}, "a pause of 14 clocks before slot C module 1 step 1"},
        // Part 2's counter has a second step on, 13: it starts again with part 4.
        TBrokenCase{"PartFiresTwice", Replace(2, "BP0=16\r\n", "BP0=4112\r\n"), {1, 2, 3, 4},
                    "2 sequencers at once: slot B module 1 step 1, slot D module 1 step 1"},
        // Part 2's counter loops: it starts again every 16 of its steps.
        TBrokenCase{"PartLoops", Replace(2, "P1=0\r\nP2=0\r\nP3=0\r\nBP0=16", "P1=1\r\nP2=0\r\nP3=0\r\nBP0=16"),
                    {1, 2, 3, 4}, "a pause of 505 clocks before slot B module 1 step 1"},
        // Part 2 in slots B and C, part 3 in none.
        TBrokenCase{"PartInTwoSlots", Unchanged, {1, 2, 2, 4},
                    "clock 626: 2 sequencers at once: slot B module 1 step 1, slot C module 1 step 1"},
        // Part 3 in no slot: the sample stops for a part's length.
        TBrokenCase{"PartInNoSlot", Unchanged, {1, 2, 4},
                    "clock 1626: a pause of 505 clocks before slot C module 1 step 1"},
        // Part 1 alone in slot A, the rest in no slot.
        TBrokenCase{"OnlyTheFirstPart", Unchanged, {1}, "heard 465 of the sample's 1860 values"}),
    [](const ::testing::TestParamInfo<TBrokenCase>& Info) { return Info.param.Name; });

// Part 1 started by the key, as before every part went through its
// counter, and the later parts waiting as many clocks as the parts before
// them and a seam take: while the divider counts a pulse as it ends, the
// sample plays; where it toggles, its first pulse comes after half its
// count, the later parts start 62 clocks early and sound over the parts
// before them.
TEST(KeyStartedFirstPart, PlaysOnlyWhileTheCounterCountsPulseEnds)
{
    const TTempDir Dir;
    const TEdit KeyStarted = [](std::vector<std::string>& Templates) {
        Replace(1, "Im1=41\r\nIh1=64", "Im1=32\r\nIh1=65")(Templates);
        Replace(2, "BP0=16\r\n", "BP0=8\r\n")(Templates);
        Replace(3, "BP0=256\r\n", "BP0=128\r\n")(Templates);
        Replace(4, "BP0=4096\r\n", "BP0=2048\r\n")(Templates);
    };
    const TParts Parts = Filled(Dir, KeyStarted);
    TPlayReadings Readings;
    const std::vector<std::string> Counted =
        CheckPlaysOnce(PlayLayered(Parts.Slots, 60, LongestTicks, Readings), Parts.Values, {DefaultSeam, {}});
    EXPECT_TRUE(Counted.empty()) << JoinLines(Counted);
    Readings.Sequencers.Counter = TCounterReading::BothEdges;
    const std::vector<std::string> Toggled =
        CheckPlaysOnce(PlayLayered(Parts.Slots, 60, LongestTicks, Readings), Parts.Values, {DefaultSeam, {}});
    ASSERT_FALSE(Toggled.empty());
    EXPECT_EQ(Toggled.front(), "clock 439: 2 sequencers at once: slot A module 28 step 7, slot B module 1 step 1");
}

// --- Each template set under each reading -----------------------------------

// The readings the player takes, by the words of the docs and --preview,
// and the ticks a cable takes.
struct TNamedReadings {
    std::string Name;
    TReadings Readings;
    std::size_t CableDelay = 0;
};

const TNamedReadings NextClock{"Step16NextClock", {TLinkReading::OnStep16, TResetReading::NextClock, {}}};
const TNamedReadings SameClock{"Step16SameClock", {TLinkReading::OnStep16, TResetReading::SameClock, {}}};
const TNamedReadings Beyond16{"Beyond16", {TLinkReading::BeyondStep16, TResetReading::NextClock, {}}};
const TNamedReadings Beyond16SameClock{"Beyond16SameClock",
                                       {TLinkReading::BeyondStep16, TResetReading::SameClock, {}}};

// Readings with the link rising a clock late, the cables Late ticks late,
// the divider held by its reset or no pulse on a step 1 reached by a reset.
TNamedReadings LinkLate(TNamedReadings Named)
{
    Named.Name += "LinkLate";
    Named.Readings.LinkRise = TLinkRiseReading::ClockLate;
    return Named;
}

TNamedReadings CablesLate(TNamedReadings Named, std::size_t Late = 1)
{
    Named.Name += "Cables" + std::to_string(Late) + "Late";
    Named.CableDelay = Late;
    return Named;
}

TNamedReadings DividerHeld(TNamedReadings Named)
{
    Named.Name += "DividerHeld";
    Named.Readings.DividerReset = TDividerResetReading::Level;
    return Named;
}

TNamedReadings NoFirstPulse(TNamedReadings Named)
{
    Named.Name += "NoFirstPulse";
    Named.Readings.FirstStep = TFirstStepReading::None;
    return Named;
}

// Every pairing of the link and the reset, the link on time or late, the
// cables on time or a tick late, the divider's reset an edge or a level,
// step 1 after a reset with its pulse or without: 64.
std::vector<TNamedReadings> EveryReading()
{
    std::vector<TNamedReadings> All;
    for (const TNamedReadings& Base : {NextClock, SameClock, Beyond16, Beyond16SameClock})
        for (const TNamedReadings& Rise : {Base, LinkLate(Base)})
            for (const TNamedReadings& Cables : {Rise, CablesLate(Rise)})
                for (const TNamedReadings& Divider : {Cables, DividerHeld(Cables)})
                    for (const TNamedReadings& First : {Divider, NoFirstPulse(Divider)})
                        All.push_back(First);
    return All;
}

// A reading of the four that came later: played at C4, modules computed
// after those that feed them, as the maker's editor loads the set.
bool LaterReading(const TNamedReadings& Named)
{
    const TReadings& R = Named.Readings;
    return Named.CableDelay != 0 || R.LinkRise != TLinkRiseReading::AtStep ||
           R.DividerReset != TDividerResetReading::Edge || R.FirstStep != TFirstStepReading::Pulse;
}

// Sequencer to outputs 1 and 2: its mixer, the mixer of mixers, the output.
constexpr std::size_t CablesToTheOutput = 3;

// A shipped set, the folder under templates/ that holds it, the readings
// it is made for, its values, the rest clocks at each seam, the clocks from
// its first value to its last, its counters' dividers, the part's and
// the one that starts each sequencer (none where the link does), and how
// many ticks apart its slots may get the key at C4, in any phases, as the
// docs say.
struct TSetCase {
    std::string Name;
    std::string Folder;
    std::vector<TNamedReadings> Readings;
    std::size_t Values;
    std::size_t Seam;
    std::size_t Clocks;
    std::size_t Divider;
    std::size_t FastDivider;
    std::size_t MostApart;
    // Where the key's gate resets no divider: the clock of the key pulse
    // that does, and the steps that start part 1 and sequencer 1 (0 where a
    // set has none).
    std::size_t KeyPulse = 0;
    std::size_t StartStep = 1;
    std::size_t FastStep = 0;
};

// 16 clocks a sequencer, its rest heard, parts 500 clocks apart: a seam of
// the last sequencer's rest and 4 clocks more. A link a clock late with the
// reset on the same clock takes 16 clocks too.
const TSetCase NextClockSet{"NextClockSet", "", {NextClock, CablesLate(NextClock), LinkLate(SameClock)}, 1860, 5, 4 * 31 * 16 - 1 + 3 * 4, 125, 0, 12};
// 15 clocks a sequencer, parts 468 apart.
const TSetCase SameClockSet{"SameClockSet", "step16-same-clock", {SameClock}, 1860, 3, 4 * 31 * 15 + 3 * 3, 117, 0, 6};
// A counter starts every sequencer, from a key pulse two clocks after the
// key and steps 2 on, so it plays under each reading; parts 226 clocks
// apart, 14 sequencers of 16 clocks.
const TSetCase AnyReadingSet{"AnyReadingSet", "any-reading", EveryReading(), 840, 3, 4 * 14 * 16 - 1 + 3 * 2,
                             113, 16, 6, 2, 2, 2};

void PrintTo(const TSetCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

struct TOrderCase {
    std::string Name;
    TModuleOrder Order;
};

void PrintTo(const TOrderCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

void PrintTo(const TKeyCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

const TOrderCase SourcesFirst{"SourcesFirst", TModuleOrder::SourcesFirst};
const TOrderCase ByNumber{"ByNumber", TModuleOrder::ByNumber};

// How the counter counts, by the words of the docs and --preview.
struct TCounterCase {
    std::string Name;
    TCounterReading Reading;
};

void PrintTo(const TCounterCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

const std::vector<TCounterCase> CounterCases = {
    {"PulseEnd", TCounterReading::PulseEnd},
    {"PulseEndHalf", TCounterReading::PulseEndHalf},
    {"PulseStart", TCounterReading::PulseStart},
    {"PulseStartHalf", TCounterReading::PulseStartHalf},
    {"BothEdges", TCounterReading::BothEdges},
};

// The editor a run's outputs are loaded with.
struct TEditorCase {
    std::string Name;
    TPatchEditor Editor;
};

void PrintTo(const TEditorCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// The outputs of Parts read again as Editor loads them.
std::vector<TSlotPatch> LoadedBy(const TParts& Parts, TPatchEditor Editor)
{
    std::vector<TSlotPatch> Slots;
    for (const TSlotPatch& Slot : Parts.Slots)
        Slots.push_back({Slot.Name, ReadPatch(ReadFile(Slot.Name), Editor)});
    return Slots;
}

TReadings With(TReadings Readings, TCounterReading Counter)
{
    Readings.Counter = Counter;
    return Readings;
}

using TSetPlay = std::tuple<TSetCase, TKeyCase, TOrderCase, TCounterCase, TEditorCase>;

class ExampleSets : public ::testing::TestWithParam<TSetPlay> {};

// Played under its own readings, however the counter counts, with the
// modules in either order, as either editor loads it, a set plays the
// sample once in order at each key, with the seams it is made for; the
// counter's reading moves only the latency from the key, alike in every
// part.
TEST_P(ExampleSets, PlayTheSampleOnceInOrderUnderTheirReadings)
{
    const auto& [Set, Key, Order, Counter, Editor] = GetParam();
    const TTempDir Dir;
    const TParts Parts = Filled(Dir, Unchanged, {1, 2, 3, 4}, Set.Folder);
    ASSERT_EQ(Parts.Values.size(), Set.Values);
    const std::vector<TSlotPatch> Slots = LoadedBy(Parts, Editor.Editor);
    for (const TNamedReadings& Readings : Set.Readings) {
        if (LaterReading(Readings) &&
            (Key.Key != 60 || Order.Order != TModuleOrder::SourcesFirst || Editor.Editor != TPatchEditor::Maker))
            continue;
        const TPreview Preview = PlayLayered(Slots, Key.Key, LongestTicks,
                                             {With(Readings.Readings, Counter.Reading), Order.Order, {},
                                              Readings.CableDelay});
        const std::vector<std::string> Problems =
            CheckPlaysOnce(Preview, Parts.Values, {Set.Seam, {}, CablesToTheOutput * Readings.CableDelay});
        EXPECT_TRUE(Problems.empty()) << Readings.Name << "\n" << JoinLines(Problems);
        const auto Sounds = [](const TPreviewRead& Read) { return !Read.Sounding.empty(); };
        const auto First = std::find_if(Preview.Reads.begin(), Preview.Reads.end(), Sounds);
        const auto Last = std::find_if(Preview.Reads.rbegin(), Preview.Reads.rend(), Sounds);
        ASSERT_NE(First, Preview.Reads.end()) << Readings.Name;
        EXPECT_EQ(static_cast<std::size_t>(Last.base() - First), Set.Clocks) << Readings.Name;
        // The first value comes on the clock after the pulses that start
        // part 1 and its sequencer 1: a divider's first pulse after N
        // clocks, or N / 2 where it toggles, and N more for each step
        // after step 1; after the key pulse where there is one. That clock
        // or one of the two after it, as the pulse comes with a clock edge
        // or after it and the reset is read; with cables late, a clock
        // more.
        const std::size_t Latency = static_cast<std::size_t>(First - Preview.Reads.begin()) + 1;
        const bool Toggles = Counter.Reading == TCounterReading::BothEdges;
        const auto Reached = [Toggles](std::size_t Divider, std::size_t Step) {
            return Step == 0 ? 0 : (Toggles ? (Divider + 1) / 2 : Divider) + (Step - 1) * Divider;
        };
        const std::size_t Pulse = Set.KeyPulse + Reached(Set.Divider, Set.StartStep) +
                                  Reached(Set.FastDivider, Set.FastStep);
        // Where the divider's reset is a level, the start's pulse, as long
        // as the part's divider stays high, holds the fast divider that long.
        const bool HalfPeriod = Counter.Reading == TCounterReading::PulseEndHalf ||
                                Counter.Reading == TCounterReading::PulseStartHalf || Toggles;
        const bool Held = Readings.Readings.DividerReset == TDividerResetReading::Level && Set.FastDivider != 0;
        const std::size_t Later =
            (Readings.CableDelay != 0 || Held ? 1 : 0) + (Held && HalfPeriod ? (Set.Divider + 1) / 2 : 0);
        EXPECT_GE(Latency + 1 + (Set.FastStep != 0 ? 1 : 0), Pulse) << Readings.Name;
        EXPECT_LE(Latency, Pulse + 2 + Later) << Readings.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ExampleSets,
    ::testing::Combine(::testing::Values(NextClockSet, SameClockSet, AnyReadingSet),
                       ::testing::Values(TKeyCase{"C3", 48}, TKeyCase{"C4", 60}, TKeyCase{"G4", 67}),
                       ::testing::Values(SourcesFirst, ByNumber), ::testing::ValuesIn(CounterCases),
                       ::testing::Values(TEditorCase{"Maker", TPatchEditor::Maker},
                                         TEditorCase{"G2ools", TPatchEditor::G2ools})),
    [](const ::testing::TestParamInfo<TSetPlay>& Info) {
        return std::get<0>(Info.param).Name + "_" + std::get<1>(Info.param).Name + "_" +
               std::get<2>(Info.param).Name + "_" + std::get<3>(Info.param).Name + "_" + std::get<4>(Info.param).Name;
    });

// How close each set plays to the sample, as the docs give it: its rest
// clocks and its signal to error, at C4 under the readings it is made for
// (the 7-bit grain alone: 36.5 dB for 1860 values, 39.8 dB for 840).
struct TFidelityFigure {
    TSetCase Set;
    TNamedReadings Readings;
    std::size_t Rests;
    double Db;
    double SevenBitDb;
};

TEST(ExampleFidelity, IsAsTheDocsSay)
{
    for (const TFidelityFigure& Figure :
         {TFidelityFigure{NextClockSet, NextClock, 135, 12.7, 36.5},
          TFidelityFigure{NextClockSet, LinkLate(SameClock), 135, 12.7, 36.5},
          TFidelityFigure{SameClockSet, SameClock, 9, 28.7, 36.5},
          TFidelityFigure{AnyReadingSet, NextClock, 61, 12.5, 39.8}}) {
        const TTempDir Dir;
        const TParts Parts = Filled(Dir, Unchanged, {1, 2, 3, 4}, Figure.Set.Folder);
        const TFidelity Measured =
            MeasureFidelity(PlayLayered(Parts.Slots, 60, LongestTicks, {Figure.Readings.Readings, {}, {}}));
        const std::string Name = Figure.Set.Name + ", " + Figure.Readings.Name;
        EXPECT_EQ(Measured.Values, Figure.Set.Values) << Name;
        EXPECT_EQ(Measured.InOrder, Figure.Set.Values) << Name;
        EXPECT_EQ(Measured.RestClocks, Figure.Rests) << Name;
        EXPECT_EQ(Measured.Clocks, Figure.Set.Clocks) << Name;
        EXPECT_NEAR(Measured.SignalToErrorDb, Figure.Db, 0.05) << Name;
        EXPECT_NEAR(Measured.SevenBitDb, Figure.SevenBitDb, 0.05) << Name;
    }
}

// The slots get the key up to Apart ticks apart and their clocks run in
// phases of their own: slots A and C get it at once or Apart ticks late,
// B and D too, each pair's clocks in a phase of a third of a cycle (at C4
// a tick), so that each seam meets a part that starts early beside one
// that ends late, and the other way round.
std::vector<std::vector<TSlotStart>> StartsApart(std::size_t Apart)
{
    std::vector<std::vector<TSlotStart>> All;
    for (unsigned Late = 0; Late < 4; ++Late)
        for (int PhaseAC = 0; PhaseAC < 3; ++PhaseAC)
            for (int PhaseBD = 0; PhaseBD < 3; ++PhaseBD) {
                std::vector<TSlotStart> Starts;
                for (unsigned S = 0; S < 4; ++S) {
                    const bool Odd = S % 2 == 1;
                    const bool IsLate = (Late >> (Odd ? 1U : 0U) & 1U) != 0;
                    Starts.push_back({IsLate ? Apart : 0, (Odd ? PhaseBD : PhaseAC) / 3.0});
                }
                All.push_back(Starts);
            }
    return All;
}

using TApartPlay = std::tuple<TSetCase, TCounterCase>;

class SlotsApart : public ::testing::TestWithParam<TApartPlay> {};

// The set plays the sample once in order at C4 under its readings with
// the counter's, its slots Apart ticks apart in phases of StartsApart,
// read every tick (a clock of slot A may come before or after one of
// another slot), with no seam longer than Longest rest clocks.
void ExpectPlaysApart(const TSetCase& Set, TCounterReading Counter, std::size_t Apart, std::size_t Longest)
{
    const TTempDir Dir;
    const TParts Parts = Filled(Dir, Unchanged, {1, 2, 3, 4}, Set.Folder);
    for (const TNamedReadings& Readings : Set.Readings) {
        // Without a link cable, the two readings of the link play alike; the
        // slots apart are played under the readings that came first.
        if (Set.FastDivider != 0 && Readings.Readings.Link != TLinkReading::OnStep16)
            continue;
        if (LaterReading(Readings))
            continue;
        for (const std::vector<TSlotStart>& Starts : StartsApart(Apart)) {
            const TPlayReadings Play{With(Readings.Readings, Counter), {}, Starts};
            const TPreview Preview = PlayLayered(Parts.Slots, 60, LongestTicks, Play, TReadTimes::EveryTick);
            const std::vector<std::string> Problems =
                CheckPlaysOnce(Preview, Parts.Values, {Longest * 3 + 1, TReadTimes::EveryTick});
            ASSERT_TRUE(Problems.empty()) << Readings.Name << ", slot A " << Starts[0].Delay << " ticks late in phase "
                                          << Starts[0].Phase << ", slot B " << Starts[1].Delay
                                          << " ticks late in phase " << Starts[1].Phase << "\n"
                                          << JoinLines(Problems);
        }
    }
}

// At C4 (3 ticks a clock), slots 3 ticks apart, in any phases, move a seam
// by up to two clocks either way: no two parts sound at once, and no seam
// rests more than two clocks longer than it is made to.
TEST_P(SlotsApart, PlayTheSampleOnceInOrder)
{
    const auto& [Set, Counter] = GetParam();
    ExpectPlaysApart(Set, Counter.Reading, 3, Set.Seam + 2);
}

// As far apart as the docs say a set's slots may get the key, two parts
// still never sound at once; a seam may then rest a clock longer for each
// 3 ticks.
class SlotsMostApart : public ::testing::TestWithParam<TSetCase> {};

TEST_P(SlotsMostApart, PlayTheSampleOnceInOrder)
{
    ExpectPlaysApart(GetParam(), TCounterReading::PulseEnd, GetParam().MostApart,
                     GetParam().Seam + GetParam().MostApart / 3 + 1);
}

INSTANTIATE_TEST_SUITE_P(Sets, SlotsMostApart, ::testing::Values(NextClockSet, SameClockSet, AnyReadingSet),
                         [](const ::testing::TestParamInfo<TSetCase>& Info) { return Info.param.Name; });

INSTANTIATE_TEST_SUITE_P(Sets, SlotsApart,
                         ::testing::Combine(::testing::Values(NextClockSet, SameClockSet, AnyReadingSet),
                                            ::testing::ValuesIn(CounterCases)),
                         [](const ::testing::TestParamInfo<TApartPlay>& Info) {
                             return std::get<0>(Info.param).Name + "_" + std::get<1>(Info.param).Name;
                         });

// A clock's worth of ticks further apart than the docs say it may be, a set
// sounds two parts at once.
struct TTooFarCase {
    std::string Name;
    TSetCase Set;
    std::string Problem; // a part of a problem
    double PhaseAC = 0.0; // where the late slots' clocks stand, and the others'
    double PhaseBD = 1.0 / 6;
};

void PrintTo(const TTooFarCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class SlotsTooFarApart : public ::testing::TestWithParam<TTooFarCase> {};

TEST_P(SlotsTooFarApart, SoundTwoPartsAtOnce)
{
    const TTooFarCase& Case = GetParam();
    const TTempDir Dir;
    const TParts Parts = Filled(Dir, Unchanged, {1, 2, 3, 4}, Case.Set.Folder);
    // Slots A and C late, B and D at once, their clocks in phases apart (B
    // and D a sixth of a cycle on, unless the case says otherwise): each part
    // of B and D starts a little early after one of A or C that ends late.
    const std::size_t Apart = Case.Set.MostApart + 3;
    const std::vector<TSlotStart> Starts = {
        {Apart, Case.PhaseAC}, {0, Case.PhaseBD}, {Apart, Case.PhaseAC}, {0, Case.PhaseBD}};
    const TPlayReadings Readings{Case.Set.Readings.front().Readings, {}, Starts};
    const TPreview Preview = PlayLayered(Parts.Slots, 60, LongestTicks, Readings, TReadTimes::EveryTick);
    const std::vector<std::string> Problems =
        CheckPlaysOnce(Preview, Parts.Values, {(Case.Set.Seam + 2) * 3 + 1, TReadTimes::EveryTick});
    EXPECT_TRUE(std::any_of(Problems.begin(), Problems.end(),
                            [&Case](const std::string& P) { return P.find(Case.Problem) != std::string::npos; }))
        << JoinLines(Problems);
}

INSTANTIATE_TEST_SUITE_P(Sets, SlotsTooFarApart,
                         ::testing::Values(TTooFarCase{"NextClockSet", NextClockSet, "2 sequencers at once"},
                                           TTooFarCase{"SameClockSet", SameClockSet, "2 sequencers at once"},
                                           TTooFarCase{"AnyReadingSet", AnyReadingSet, "2 sequencers at once", 1.0 / 3, 0.0}),
                         [](const ::testing::TestParamInfo<TTooFarCase>& Info) { return Info.param.Name; });

// Under another reading a set fails, at each key: the first problem says how.
struct TMisreadCase {
    std::string Name;
    TSetCase Set;
    TNamedReadings Readings;
    std::string Problem; // a part of the first problem
};

void PrintTo(const TMisreadCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class MisreadSets : public ::testing::TestWithParam<TMisreadCase> {};

TEST_P(MisreadSets, FailUnderAnotherReading)
{
    const TMisreadCase& Case = GetParam();
    const TTempDir Dir;
    const TParts Parts = Filled(Dir, Unchanged, {1, 2, 3, 4}, Case.Set.Folder);
    for (const int Key : {48, 60, 67}) {
        const TPreview Preview = PlayLayered(Parts.Slots, Key, SampleTicks,
                                             {Case.Readings.Readings, {}, {}, Case.Readings.CableDelay});
        const std::vector<std::string> Problems = CheckPlaysOnce(
            Preview, Parts.Values, {Case.Set.Seam, {}, CablesToTheOutput * Case.Readings.CableDelay});
        ASSERT_FALSE(Problems.empty()) << "key " << Key;
        EXPECT_NE(Problems.front().find(Case.Problem), std::string::npos) << "key " << Key << "\n"
                                                                          << JoinLines(Problems);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, MisreadSets,
    ::testing::Values(
        // Each sequencer's rest hidden: each part ends 31 clocks early.
        TMisreadCase{"NextClockSetOnTheSameClock", NextClockSet, SameClock, "a pause of 35 clocks"},
        // The chain never hands over: 15 values a part.
        TMisreadCase{"NextClockSetBeyond16", NextClockSet, Beyond16, "a pause of 485 clocks"},
        TMisreadCase{"NextClockSetBeyond16SameClock", NextClockSet, Beyond16SameClock, "a pause of 485 clocks"},
        // Each sequencer takes 16 clocks: part 1 still plays when part 2 starts.
        TMisreadCase{"SameClockSetOnTheNextClock", SameClockSet, NextClock, "2 sequencers at once"},
        TMisreadCase{"SameClockSetBeyond16", SameClockSet, Beyond16, "a pause of 453 clocks"},
        TMisreadCase{"SameClockSetBeyond16SameClock", SameClockSet, Beyond16SameClock, "a pause of 453 clocks"},
        // The divider held while the key is: no part starts.
        TMisreadCase{"NextClockSetDividerHeld", NextClockSet, DividerHeld(NextClock), "heard 0 of the sample's 1860"},
        TMisreadCase{"SameClockSetDividerHeld", SameClockSet, DividerHeld(SameClock), "heard 0 of the sample's 1860"},
        // No pulse from step 1 after a reset: part 1 never starts.
        TMisreadCase{"NextClockSetNoFirstPulse", NextClockSet, NoFirstPulse(NextClock), "where value 1 of the sample"},
        TMisreadCase{"SameClockSetNoFirstPulse", SameClockSet, NoFirstPulse(SameClock), "where value 1 of the sample"},
        // The link a clock late: 17 clocks a sequencer, two parts at once.
        TMisreadCase{"NextClockSetLinkLate", NextClockSet, LinkLate(NextClock), "2 sequencers at once"},
        TMisreadCase{"SameClockSetLinkLate", SameClockSet, LinkLate(NextClock), "2 sequencers at once"},
        TMisreadCase{"SameClockSetLinkLateSameClock", SameClockSet, LinkLate(SameClock), "2 sequencers at once"},
        // Cables a tick late with the reset on the same clock: a link's reset
        // comes a tick after the clock, so waits for the next.
        TMisreadCase{"SameClockSetCablesLate", SameClockSet, CablesLate(SameClock), "2 sequencers at once"}),
    [](const ::testing::TestParamInfo<TMisreadCase>& Info) { return Info.param.Name; });

// --- The probe ------------------------------------------------------------

// What a listener hears of the probe: how long it sounds, how many cycles
// of its wave, and how many of those are a clock short.
struct THeardProbe {
    double Seconds = 0.0;
    int Cycles = 0;
    int ShortCycles = 0;
};

bool operator==(const THeardProbe& A, const THeardProbe& B)
{
    return std::abs(A.Seconds - B.Seconds) < 0.002 && A.Cycles == B.Cycles && A.ShortCycles == B.ShortCycles;
}

void PrintTo(const THeardProbe& Heard, std::ostream* Out)
{
    *Out << Heard.Seconds << " s, " << Heard.Cycles << " cycles, " << Heard.ShortCycles << " short";
}

// The probe's clock, 1 kHz, in ticks; its wave takes 4 clocks a cycle.
constexpr double ProbeClockTicks = 24000.0 / 999.86;

THeardProbe Listen(const TPreview& Preview)
{
    THeardProbe Heard;
    std::vector<std::size_t> Rises;
    std::size_t LastHigh = 0;
    for (std::size_t T = 0; T < Preview.Heard.size(); ++T) {
        const bool High = Preview.Heard[T] > 0.0;
        if (High && (T == 0 || Preview.Heard[T - 1] <= 0.0))
            Rises.push_back(T);
        if (High)
            LastHigh = T;
    }
    if (Rises.empty())
        return Heard;
    Heard.Seconds = static_cast<double>(LastHigh + 1 - Rises.front()) / ModelRate;
    Heard.Cycles = static_cast<int>(Rises.size());
    for (std::size_t R = 1; R < Rises.size(); ++R)
        if (static_cast<double>(Rises[R] - Rises[R - 1]) < 3.5 * ProbeClockTicks)
            ++Heard.ShortCycles;
    return Heard;
}

struct TProbeCase {
    TNamedReadings Readings;
    THeardProbe Heard;
};

// The docs' words for each: a clean tone of half a second; a buzzing one, a
// cycle a clock short every 15 clocks; a click of 15 ms.
const std::vector<TProbeCase> ProbeCases = {
    {NextClock, {(31 * 16 - 2) / 999.86, 124, 0}},
    {SameClock, {(31 * 15 - 2) / 999.86, 124, 30}},
    {Beyond16, {(15 - 1) / 999.86, 4, 0}},
    {Beyond16SameClock, {(15 - 1) / 999.86, 4, 0}},
    // The link a clock late: a buzz, a cycle a clock long every 17 clocks,
    // 0.525 s; with the reset on the same clock, the clean tone.
    {LinkLate(NextClock), {(31 * 17 - 3) / 999.86, 124, 0}},
    {LinkLate(SameClock), {(31 * 16 - 2) / 999.86, 124, 0}},
    // What it cannot tell: it starts through no counter, and a cable's
    // tick is less than its clock.
    {DividerHeld(NextClock), {(31 * 16 - 2) / 999.86, 124, 0}},
    {NoFirstPulse(NextClock), {(31 * 16 - 2) / 999.86, 124, 0}},
    {CablesLate(NextClock), {(31 * 16 - 2) / 999.86, 124, 0}},
};

// The probe as an editor that converts 2.10 loads it (the maker's editor
// and NME after 0.21, or g2ools).
TPreview PlayProbe(const TNamedReadings& Readings, TModuleOrder Order, int Key,
                   TPatchEditor Editor = TPatchEditor::Maker)
{
    const std::vector<TSlotPatch> Slot{
        {"Probe.pch", ReadPatch(ReadFile(SourceDir + "/templates/Probe.pch"), Editor)}};
    return PlayLayered(Slot, Key, LongestTicks, {Readings.Readings, Order, {}, Readings.CableDelay});
}

const std::vector<TPatchEditor> Editors = {TPatchEditor::Maker, TPatchEditor::G2ools};

TEST(Probe, SoundsAsTheDocsSayUnderEachReading)
{
    for (const TPatchEditor Editor : Editors)
        for (const TProbeCase& Case : ProbeCases)
            for (const TModuleOrder Order : {TModuleOrder::SourcesFirst, TModuleOrder::ByNumber})
                for (const int Key : {36, 60, 96}) {
                    const TPreview Preview = PlayProbe(Case.Readings, Order, Key, Editor);
                    EXPECT_TRUE(Preview.FellSilent) << Case.Readings.Name << ", " << PatchEditorName(Editor);
                    EXPECT_EQ(Listen(Preview), Case.Heard)
                        << Case.Readings.Name << ", key " << Key << ", " << PatchEditorName(Editor);
                }
}

// Three outcomes, no two alike but the two readings of a link that never
// goes high, which no chain can tell apart; as each editor loads it.
TEST(Probe, TellsTheReadingsApart)
{
    for (const TPatchEditor Editor : Editors) {
        const THeardProbe Next = Listen(PlayProbe(NextClock, TModuleOrder::SourcesFirst, 60, Editor));
        const THeardProbe Same = Listen(PlayProbe(SameClock, TModuleOrder::SourcesFirst, 60, Editor));
        const THeardProbe Beyond = Listen(PlayProbe(Beyond16, TModuleOrder::SourcesFirst, 60, Editor));
        EXPECT_FALSE(Next == Same) << PatchEditorName(Editor);
        EXPECT_FALSE(Next == Beyond) << PatchEditorName(Editor);
        EXPECT_FALSE(Same == Beyond) << PatchEditorName(Editor);
        EXPECT_GT(Next.Seconds, 0.4) << PatchEditorName(Editor);   // long enough to hear as a tone
        EXPECT_LT(Beyond.Seconds, 0.02) << PatchEditorName(Editor); // a click
    }
}

} // namespace
