// Each module behaviour the preview assumes, one table a module type: the
// ticks a case feeds a module, as logic levels ('1' +64 units, '0' 0), and
// what it must give back tick by tick.

#include "ModuleModels.h"
#include "NoteName.h"
#include "WaveFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double Level(char C)
{
    return C == '1' ? LogicHighUnits : 0.0;
}

std::string Repeat(const std::string& Text, int Times)
{
    std::string All;
    for (int I = 0; I < Times; ++I)
        All += Text;
    return All;
}

// Each tick's value of a logic output, as '1' or '0'.
char Bit(double Units)
{
    return LogicHigh(Units) ? '1' : '0';
}

std::string Join(const std::vector<int>& Values)
{
    std::ostringstream Text;
    for (const int V : Values)
        Text << V << ' ';
    return Text.str();
}

// Feeds Clock and Reset (the same length) tick by tick after settling on
// their first tick's levels lowered: the state before the key is low.
template <class TModel, std::size_t Outputs>
void Drive(TModel& Model, const std::string& Clock, const std::string& Reset, auto Each)
{
    double Out[Outputs] = {};
    const double Low[2] = {0.0, 0.0};
    Model.Tick(Low, Out, true);
    for (std::size_t T = 0; T < Clock.size(); ++T) {
        const double In[2] = {Level(Clock[T]), Level(T < Reset.size() ? Reset[T] : '0')};
        Model.Tick(In, Out, false);
        Each(Out);
    }
}

// --- A logic input ---------------------------------------------------------

struct TLevelCase {
    double Units;
    bool High;
};

class LogicInput : public ::testing::TestWithParam<TLevelCase> {};

TEST_P(LogicInput, IsHighAboveZeroUnits)
{
    EXPECT_EQ(LogicHigh(GetParam().Units), GetParam().High) << GetParam().Units;
}

INSTANTIATE_TEST_SUITE_P(Levels, LogicInput,
                         ::testing::Values(TLevelCase{-64.0, false}, TLevelCase{-0.001, false},
                                           TLevelCase{0.0, false}, TLevelCase{0.001, true},
                                           TLevelCase{1.0, true}, TLevelCase{64.0, true}));

TEST(LogicInputEdges, ComeWhereTheLevelCrossesZero)
{
    TLogicInput Input;
    Input.Settle(-5.0);
    EXPECT_EQ(Input.Take(0.0), TLogicInput::None);     // 0 is still low
    EXPECT_EQ(Input.Take(0.25), TLogicInput::Rising);  // just above 0
    EXPECT_EQ(Input.Take(64.0), TLogicInput::None);
    EXPECT_EQ(Input.Take(0.0), TLogicInput::Falling);
    Input.Settle(10.0);
    EXPECT_EQ(Input.Take(10.0), TLogicInput::None); // settling is no edge
}

// --- Control sequencer -----------------------------------------------------

struct TSequencerCase {
    std::string Name;
    int LastStep;
    bool Loop;
    std::string Clock;
    std::string Reset;
    std::vector<int> Steps; // after each tick
    std::string Link;       // after each tick
    TReadings Readings = {};
};

void PrintTo(const TSequencerCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

std::array<int, 16> Ramp()
{
    std::array<int, 16> Steps{};
    for (std::size_t S = 0; S < Steps.size(); ++S)
        Steps[S] = static_cast<int>(S) * 8;
    return Steps;
}

class ControlSequencer : public ::testing::TestWithParam<TSequencerCase> {};

TEST_P(ControlSequencer, StepsAsTheManualSays)
{
    const TSequencerCase& Case = GetParam();
    TControlSequencerModel Seq(Ramp(), Case.LastStep, false, Case.Loop, Case.Readings);
    std::vector<int> Steps;
    std::string Link;
    Drive<TControlSequencerModel, 3>(Seq, Case.Clock, Case.Reset, [&](const double* Out) {
        Steps.push_back(Seq.Stepper().Step());
        Link += Bit(Out[2]);
        EXPECT_EQ(Out[0], Ramp()[static_cast<std::size_t>(Seq.Stepper().Step() - 1)] - 64.0);
    });
    EXPECT_EQ(Join(Steps), Join(Case.Steps));
    if (!Case.Link.empty()) {
        EXPECT_EQ(Link, Case.Link);
    }
}

std::vector<int> Counting(int From, int To, int EachTwice)
{
    std::vector<int> Steps;
    for (int S = From; S <= To; ++S)
        for (int I = 0; I < EachTwice; ++I)
            Steps.push_back(S);
    return Steps;
}

std::vector<int> Then(std::vector<int> A, const std::vector<int>& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

INSTANTIATE_TEST_SUITE_P(
    Premises, ControlSequencer,
    ::testing::Values(
        // Before the key it stands on its last step; clocks without a reset
        // keep a loop-off sequencer there.
        TSequencerCase{"StandsOnItsLastStepUntilReset", 16, false, "0101", "0000", {16, 16, 16, 16}, "1111"},
        // A positive edge steps, a level held does not.
        TSequencerCase{"StepsOnPositiveEdgesOnly", 4, true, "0110011", "0000000", {4, 1, 1, 1, 1, 2, 2}, ""},
        // Rst between clocks: step 1 on the next clock, not at once.
        TSequencerCase{"ResetWaitsForTheNextClock", 16, false, "010101", "001000", {16, 16, 16, 1, 1, 2}, ""},
        // Rst in the same tick as a clock: that clock steps on, the one
        // after restarts.
        TSequencerCase{"ResetWithAClockTakesTheClockAfter", 16, false, "01010101010101", "10000001000000",
                       {16, 1, 1, 2, 2, 3, 3, 4, 4, 1, 1, 2, 2, 3}, ""},
        // Or, read the other way, that clock performs it.
        TSequencerCase{"ResetWithAClockTakesThatClockIfSoRead", 16, false, "01010101010101", "10000001000000",
                       {16, 1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4}, "", {TLinkReading::OnStep16, TResetReading::SameClock}},
        // Rst between clocks waits for the next clock under either reading.
        TSequencerCase{"ResetBetweenClocksWaitsUnderEitherReading", 16, false, "010101", "001000", {16, 16, 16, 1, 1, 2},
                       "", {TLinkReading::OnStep16, TResetReading::SameClock}},
        // Rst held high resets once.
        TSequencerCase{"ResetHeldHighResetsOnce", 16, false, "0101010101", "1111111111",
                       {16, 1, 1, 2, 2, 3, 3, 4, 4, 5}, ""},
        // Loop off: "the sequencer will stop at the last step".
        TSequencerCase{"LoopOffStopsAtTheLastStep", 3, false, "0101010101", "1000000000",
                       {3, 1, 1, 2, 2, 3, 3, 3, 3, 3}, ""},
        // Loop on: step 1 after the last.
        TSequencerCase{"LoopOnRestartsAfterTheLastStep", 3, true, "0101010101", "1000000000",
                       {3, 1, 1, 2, 2, 3, 3, 1, 1, 2}, ""},
        // Link: high on step 16 and only there, from the clock that brings
        // it there; so the next one in a chain takes step 1 a clock later.
        TSequencerCase{"LinkIsHighOnStep16", 16, false, "0" + Repeat("10", 17), "1" + std::string(34, '0'),
                       Then({16}, Then(Counting(1, 16, 2), {16, 16})), "1" + std::string(30, '0') + "1111"},
        // Read as the words stand, a sequencer of 16 steps never goes beyond
        // step 16, so its link stays low, on step 16 too.
        TSequencerCase{"LinkStaysLowOnStep16IfReadAsBeyond", 16, false, "0" + Repeat("10", 17),
                       "1" + std::string(34, '0'), Then({16}, Then(Counting(1, 16, 2), {16, 16})), std::string(35, '0'),
                       {TLinkReading::BeyondStep16, TResetReading::NextClock}},
        // Or it rises on the first clock that finds it standing on step 16,
        // high from then on; before the key it has stood there.
        TSequencerCase{"LinkRisesAClockLateIfSoRead", 16, false, "0" + Repeat("10", 17), "1" + std::string(34, '0'),
                       Then({16}, Then(Counting(1, 16, 2), {16, 16})), "1" + std::string(32, '0') + "11",
                       {TLinkReading::OnStep16, TResetReading::NextClock, {}, {}, {}, TLinkRiseReading::ClockLate}},
        // A sequence of fewer steps never goes beyond step 16.
        TSequencerCase{"LinkStaysLowOnAShorterSequence", 8, false, "0" + Repeat("10", 9), "1" + std::string(18, '0'),
                       Then({8}, Then(Counting(1, 8, 2), {8, 8})), std::string(19, '0')}),
    [](const ::testing::TestParamInfo<TSequencerCase>& Info) { return Info.param.Name; });

struct TStepValueCase {
    int Value;
    bool Unipolar;
    double Units;
};

class ControlSequencerOutput : public ::testing::TestWithParam<TStepValueCase> {};

TEST_P(ControlSequencerOutput, GivesTheStepsValueInUnits)
{
    std::array<int, 16> Steps{};
    Steps.fill(GetParam().Value);
    TControlSequencerModel Seq(Steps, 16, GetParam().Unipolar, false);
    double Out[3] = {};
    const double In[2] = {0.0, 0.0};
    Seq.Tick(In, Out, true);
    EXPECT_DOUBLE_EQ(Out[0], GetParam().Units);
}

// "+/- 64 in bipolar mode and 0-64 in unipolar mode": 64 is the rest of 0
// units.
INSTANTIATE_TEST_SUITE_P(Values, ControlSequencerOutput,
                         ::testing::Values(TStepValueCase{64, false, 0.0}, TStepValueCase{0, false, -64.0},
                                           TStepValueCase{127, false, 63.0}, TStepValueCase{0, true, 0.0},
                                           TStepValueCase{127, true, 63.5}, TStepValueCase{64, true, 32.0}));

// --- Event sequencer -------------------------------------------------------

struct TEventCase {
    std::string Name;
    int LastStep;
    std::vector<int> Active; // row 1's active steps
    bool GateMode;
    std::string Clock;
    std::string Reset;
    std::string Row1; // after each tick
    TReadings Readings = {};
};

void PrintTo(const TEventCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class EventSequencer : public ::testing::TestWithParam<TEventCase> {};

TEST_P(EventSequencer, GivesItsStepsAsTheManualSays)
{
    const TEventCase& Case = GetParam();
    std::array<TEventSequencerModel::TRow, 2> Rows{};
    for (const int Step : Case.Active)
        Rows[0][static_cast<std::size_t>(Step - 1)] = true;
    TEventSequencerModel Seq(Rows, {Case.GateMode, false}, Case.LastStep, false, Case.Readings);
    std::string Row1;
    std::string Row2;
    Drive<TEventSequencerModel, 4>(Seq, Case.Clock, Case.Reset, [&](const double* Out) {
        Row1 += Bit(Out[0]);
        Row2 += Bit(Out[1]);
    });
    EXPECT_EQ(Row1, Case.Row1);
    EXPECT_EQ(Row2, std::string(Case.Clock.size(), '0'));
}

INSTANTIATE_TEST_SUITE_P(
    Premises, EventSequencer,
    ::testing::Values(
        // Trigger mode: from the clock that enters the active step until the
        // clock falls, "at a 50% duration cycle".
        TEventCase{"TriggerLastsTheClocksHighHalf", 4, {2}, false, "0110011001100110", "1000000000000000",
                   "0000011000000000"},
        // Reset: step 1 on the next clock, so an active step 1 fires there.
        TEventCase{"ResetFiresStep1OnTheNextClock", 4, {1}, false, "00110011", "01000000", "00110000"},
        // A reset with a clock: step 1 on the clock after, or on that one.
        TEventCase{"ResetWithAClockFiresStep1OnTheClockAfter", 4, {1}, false, "00110011", "00100000", "00000011"},
        TEventCase{"ResetWithAClockFiresStep1OnThatClockIfSoRead", 4, {1}, false, "00110011", "00100000", "00110000",
                   {TLinkReading::OnStep16, TResetReading::SameClock}},
        // Or step 1 reached by a reset sends nothing, in either mode; the
        // steps after it do.
        TEventCase{"ResetStep1SendsNoPulseIfSoRead", 4, {1}, false, "00110011", "01000000", "00000000",
                   {{}, {}, {}, {}, TFirstStepReading::None}},
        TEventCase{"ResetStep1GivesNoGateIfSoRead", 4, {1, 2}, true, "00110011", "01000000", "00000011",
                   {{}, {}, {}, {}, TFirstStepReading::None}},
        TEventCase{"ResetStep1GivesItsGate", 4, {1, 2}, true, "00110011", "01000000", "00111111"},
        // Inactive steps give nothing; adjacent active steps each give
        // their own pulse in trigger mode.
        TEventCase{"TriggersOfAdjacentStepsStayApart", 4, {2, 3}, false, "0110011001100110", "1000000000000000",
                   "0000011001100000"},
        // Gate mode: adjacent active steps "mix into a longer logic signal".
        TEventCase{"GatesOfAdjacentStepsMerge", 4, {2, 3}, true, "0110011001100110", "1000000000000000",
                   "0000011111111000"},
        // Loop off, stopped on an active last step: a gate stays high, a
        // trigger does not come again.
        TEventCase{"StoppedOnAnActiveLastStepGateStaysHigh", 2, {2}, true, "0110011001100110", "1000000000000000",
                   "1000011111111111"},
        TEventCase{"StoppedOnAnActiveLastStepTriggersOnce", 2, {2}, false, "0110011001100110", "1000000000000000",
                   "0000011000000000"}),
    [](const ::testing::TestParamInfo<TEventCase>& Info) { return Info.param.Name; });

// --- Clock divider ---------------------------------------------------------

struct TDividerCase {
    std::string Name;
    int Divider;
    std::string Clock;
    std::string Reset;
    std::string Out;
    TCounterReading Reading = TCounterReading::PulseEnd;
    TDividerResetReading ResetReading = TDividerResetReading::Edge;
};

void PrintTo(const TDividerCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ClockDivider : public ::testing::TestWithParam<TDividerCase> {};

TEST_P(ClockDivider, CountsPulsesAsItsReadingSays)
{
    const TDividerCase& Case = GetParam();
    TClockDividerModel Divider(Case.Divider, Case.Reading, Case.ResetReading);
    std::string Out;
    Drive<TClockDividerModel, 1>(Divider, Case.Clock, Case.Reset, [&](const double* O) { Out += Bit(O[0]); });
    EXPECT_EQ(Out, Case.Out);
}

constexpr TCounterReading PulseEndHalf = TCounterReading::PulseEndHalf;
constexpr TCounterReading PulseStart = TCounterReading::PulseStart;
constexpr TCounterReading PulseStartHalf = TCounterReading::PulseStartHalf;
constexpr TCounterReading BothEdges = TCounterReading::BothEdges;

INSTANTIATE_TEST_SUITE_P(
    Premises, ClockDivider,
    ::testing::Values(
        // A pulse counted as it ends. By 1: high from each negative edge to
        // the next positive one.
        TDividerCase{"ByOneGivesEachPulseEnd", 1, "0110110", "", "0001001"},
        // By 3: the first output at the 3rd negative edge after the start,
        // then every 3rd.
        TDividerCase{"ByThreeFirstAtTheThirdPulseEnd", 3, "01010101010101", "", "00000010000010"},
        // A reset between pulses clears the count at once.
        TDividerCase{"ResetClearsTheCount", 3, "01010101010101", "00000100000000", "00000000001000"},
        // A negative edge in the tick of the reset is the first after it.
        TDividerCase{"EdgeWithTheResetCountsFirst", 3, "01010101010101", "00001000000000", "00000000100000"},
        // A reset held high does not hold the count.
        TDividerCase{"ResetHeldHighDoesNotHold", 2, "010101010101", "001111111111", "000010001000"},
        // Or read as a level: held at 0 while the reset is high, counting
        // from the first pulse end after it falls.
        TDividerCase{"ResetHeldHighHoldsIfSoRead", 2, "010101010101", "001111111111", "000000000000",
                     TCounterReading::PulseEnd, TDividerResetReading::Level},
        TDividerCase{"ResetLevelCountsFromItsFall", 2, "010101010101", "011100000000", "000000100010",
                     TCounterReading::PulseEnd, TDividerResetReading::Level},
        TDividerCase{"ResetEdgeCountsFromItsRise", 2, "010101010101", "011100000000", "000010001000"},
        // The first output after a reset in a stream of clocks: 128 pulses.
        TDividerCase{"By128FirstAtTheLastOf128", 128, "1" + Repeat("01", 129), "1", std::string(255, '0') + "1000"},
        // Counted as it ends, high for half the divided period: by 4, two
        // pulses high, two low.
        TDividerCase{"PulseEndHalfThePeriod", 4, Repeat("01", 10), "", "00000000111100001111", PulseEndHalf},
        // Counted as it starts: high while the counted pulse lasts.
        TDividerCase{"PulseStartWhileThePulseLasts", 3, "01010101010101", "", "00000100000100", PulseStart},
        // A reset drops the output at once.
        TDividerCase{"ResetDropsTheOutput", 4, Repeat("01", 10), "00000000001000000000", "00000000110000001111",
                     PulseEndHalf},
        // Counted as it starts, high for half the period: by 3, a pulse and
        // a half.
        TDividerCase{"PulseStartHalfThePeriod", 3, Repeat("01", 7), "", "00000111000111", PulseStartHalf},
        // Both edges counted, the output toggling: by 4, high after two
        // pulses for four edges, a square of four pulses.
        TDividerCase{"BothEdgesToggleASquare", 4, Repeat("01", 10), "", "00001111000011110000", BothEdges},
        // By 3: toggled on every third edge, a rising one, then a falling one.
        TDividerCase{"BothEdgesOddDivider", 3, Repeat("01", 7), "", "00011100011100", BothEdges},
        // By 124 a square first high after 62 pulses, as today's default
        // counter rises after 124.
        TDividerCase{"BothEdgesBy124FirstAfterHalf", 124, "1" + Repeat("01", 125), "1",
                     std::string(123, '0') + std::string(124, '1') + "0000", BothEdges}),
    [](const ::testing::TestParamInfo<TDividerCase>& Info) { return Info.param.Name; });

// --- Eight inputs mixer ----------------------------------------------------

struct TMixerCase {
    std::string Name;
    std::vector<int> Levels;
    bool MinusSixDb;
    std::vector<double> In;
    double Out;
};

void PrintTo(const TMixerCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class Mixer : public ::testing::TestWithParam<TMixerCase> {};

TEST_P(Mixer, SumsItsInputsAtTheirLevels)
{
    const TMixerCase& Case = GetParam();
    TMixerModel Mix(Case.Levels, Case.MinusSixDb);
    double Out[1] = {};
    Mix.Tick(Case.In.data(), Out, false);
    EXPECT_NEAR(Out[0], Case.Out, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Premises, Mixer,
    ::testing::Values(TMixerCase{"Level127IsUnity", {127, 0, 0, 0, 0, 0, 0, 0}, false, {40, 9, 9, 9, 9, 9, 9, 9}, 40.0},
                      TMixerCase{"Level64IsAboutHalf", {64, 0, 0, 0, 0, 0, 0, 0}, false, {-63, 0, 0, 0, 0, 0, 0, 0},
                                 -63.0 * 64 / 127},
                      TMixerCase{"LevelsAreLinear", {100, 100, 0, 0, 0, 0, 0, 50}, false, {10, -4, 0, 0, 0, 0, 0, 2},
                                 6.0 * 100 / 127 + 2.0 * 50 / 127},
                      TMixerCase{"Level0Shuts", {0, 0, 0, 0, 0, 0, 0, 0}, false, {64, 64, 64, 64, 64, 64, 64, 64}, 0.0},
                      TMixerCase{"MinusSixDbHalves", {127, 127, 0, 0, 0, 0, 0, 0}, true, {30, 10, 0, 0, 0, 0, 0, 0},
                                 20.0},
                      TMixerCase{"NothingClips", {127, 127, 127, 127, 127, 127, 127, 127}, false,
                                 {64, 64, 64, 64, 64, 64, 64, 64}, 512.0}),
    [](const ::testing::TestParamInfo<TMixerCase>& Info) { return Info.param.Name; });

// --- 2 Outputs -------------------------------------------------------------

struct TOutputCase {
    std::string Name;
    int Level;
    int Destination;
    double Left;
    double Right;
    double Heard;
};

void PrintTo(const TOutputCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class TwoOutputs : public ::testing::TestWithParam<TOutputCase> {};

TEST_P(TwoOutputs, SendOutputs1And2AtTheirLevel)
{
    const TOutputCase& Case = GetParam();
    TTwoOutputModel Output(Case.Level, Case.Destination);
    const double In[2] = {Case.Left, Case.Right};
    Output.Tick(In, nullptr, true);
    EXPECT_EQ(Output.Heard(), 0.0); // nothing before the key
    Output.Tick(In, nullptr, false);
    EXPECT_NEAR(Output.Heard(), Case.Heard, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Premises, TwoOutputs,
    ::testing::Values(TOutputCase{"Level127OnOutputs12", 127, 1, 32.0, 32.0, 32.0},
                      TOutputCase{"Level100IsLinear", 100, 1, 32.0, 32.0, 32.0 * 100 / 127},
                      TOutputCase{"SidesMixToOne", 127, 1, 40.0, 0.0, 20.0},
                      TOutputCase{"Level0IsSilent", 0, 1, 32.0, 32.0, 0.0},
                      TOutputCase{"DestinationOffIsSilent", 127, 0, 32.0, 32.0, 0.0},
                      TOutputCase{"Outputs34AreNotHeard", 127, 2, 32.0, 32.0, 0.0},
                      TOutputCase{"CommonAreaIsNotHeard", 127, 3, 32.0, 32.0, 0.0}),
    [](const ::testing::TestParamInfo<TOutputCase>& Info) { return Info.param.Name; });

// --- Keyboard --------------------------------------------------------------

TEST(Keyboard, GateIsHighFromTheKeyAndNoteIsZeroAtE4)
{
    TKeyboardModel Keys(60);
    double Out[2] = {};
    Keys.Tick(nullptr, Out, true);
    EXPECT_EQ(Out[1], 0.0);
    EXPECT_EQ(Out[0], -4.0);
    for (int T = 0; T < 3; ++T) {
        Keys.Tick(nullptr, Out, false);
        EXPECT_EQ(Out[1], 64.0);
    }
    TKeyboardModel E4(64);
    E4.Tick(nullptr, Out, false);
    EXPECT_EQ(Out[0], 0.0);
}

// A slot the key reaches later: its gate rises that many ticks after the first.
TEST(Keyboard, GateRisesAfterTheSlotsDelay)
{
    TKeyboardModel Keys(60, 3);
    double Out[2] = {};
    Keys.Tick(nullptr, Out, true);
    std::string Gate;
    for (int T = 0; T < 6; ++T) {
        Keys.Tick(nullptr, Out, false);
        Gate += Bit(Out[1]);
    }
    EXPECT_EQ(Gate, "000111");
}

// --- OscC, and how a logic input sees it -----------------------------------

struct TPitchCase {
    std::string Name;
    int Coarse;
    int Fine;
    bool Tracking;
    int Key;
    double Hertz;
};

void PrintTo(const TPitchCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class SineOscillator : public ::testing::TestWithParam<TPitchCase> {};

// The rising edges a logic input sees in one second, and the ticks between them.
std::vector<int> EdgeGaps(TSineOscillatorModel& Osc)
{
    TLogicInput Input;
    double Out[1] = {};
    Osc.Tick(nullptr, Out, true);
    Input.Settle(Out[0]);
    std::vector<int> Gaps;
    int Last = -1;
    for (int T = 0; T < ModelRate; ++T) {
        Osc.Tick(nullptr, Out, false);
        if (Input.Take(Out[0]) == TLogicInput::Rising) {
            if (Last >= 0)
                Gaps.push_back(T - Last);
            Last = T;
        }
    }
    return Gaps;
}

TEST_P(SineOscillator, PlaysItsPitchAndClocksALogicInputOnceACycle)
{
    const TPitchCase& Case = GetParam();
    TSineOscillatorModel Osc(Case.Coarse, Case.Fine, Case.Tracking, true, Case.Key);
    EXPECT_NEAR(Osc.Frequency(), Case.Hertz, 0.5);
    const std::vector<int> Gaps = EdgeGaps(Osc);
    // One edge a cycle, give or take the one a second's start and end cut.
    EXPECT_NEAR(static_cast<double>(Gaps.size() + 1), Case.Hertz, 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Premises, SineOscillator,
    ::testing::Values(TPitchCase{"A4Is440", 69, 64, false, 60, 440.0},
                      TPitchCase{"FineIsHalfASemitoneIn128", 69, 128, false, 60, 440.0 * std::exp2(0.5 / 12)},
                      TPitchCase{"TrackingIsNothingAtE4", 69, 64, true, 64, 440.0},
                      TPitchCase{"ClockAtC4", 123, 91, true, 60, 7999.2},
                      TPitchCase{"ClockAtC3", 123, 91, true, 48, 3999.6},
                      TPitchCase{"ClockAtG4", 123, 91, true, 67, 11984.7}),
    [](const ::testing::TestParamInfo<TPitchCase>& Info) { return Info.param.Name; });

// At G4, just under two ticks a cycle: edges two ticks apart, and now and
// then three where the sampled sine slips half a cycle.
TEST(SineOscillatorAtG4, IsSeenEveryTwoTicksWithAThreeNowAndThen)
{
    TSineOscillatorModel Osc(123, 91, true, true, 67);
    const std::vector<int> Gaps = EdgeGaps(Osc);
    int Threes = 0;
    for (const int Gap : Gaps) {
        ASSERT_TRUE(Gap == 2 || Gap == 3) << Gap;
        Threes += Gap == 3 ? 1 : 0;
    }
    EXPECT_GT(Threes, 0);
    EXPECT_LT(Threes, 40);
}

// Above 12 kHz the samples alias: fewer edges than cycles.
TEST(SineOscillatorAbove12kHz, AliasesToFewerEdges)
{
    TSineOscillatorModel Osc(127, 64, false, true, 60); // G9, 12544 Hz
    const std::vector<int> Gaps = EdgeGaps(Osc);
    EXPECT_NEAR(static_cast<double>(Gaps.size() + 1), ModelRate - Osc.Frequency(), 2.0);
}

// A slot's oscillator in a phase of its own: a quarter cycle on, it stands at
// its peak on the first tick, and settling gives the tick before, so that it
// takes no edge there; a logic input sees its first edge later by as much.
TEST(SineOscillatorPhase, StartsTheCycleWhereItStands)
{
    TSineOscillatorModel Quarter(69, 64, false, true, 60, 0.25);
    double Out[1] = {};
    Quarter.Tick(nullptr, Out, true);
    EXPECT_GT(Out[0], 60.0);
    Quarter.Tick(nullptr, Out, false);
    EXPECT_NEAR(Out[0], 64.0, 1e-9);
    // The first rising edge of an 8 kHz clock (3 ticks a cycle): a tick
    // after the key in phase 0, two in phase 0.6.
    const auto FirstRise = [](double Phase) {
        TSineOscillatorModel Osc(123, 91, true, true, 60, Phase);
        TLogicInput Input;
        double O[1] = {};
        Osc.Tick(nullptr, O, true);
        Input.Settle(O[0]);
        for (int T = 0; T < 10; ++T) {
            Osc.Tick(nullptr, O, false);
            if (Input.Take(O[0]) == TLogicInput::Rising)
                return T;
        }
        return -1;
    };
    EXPECT_EQ(FirstRise(0.0), 1);
    EXPECT_EQ(FirstRise(0.6), 2);
    EXPECT_EQ(FirstRise(0.25), 0); // crossed 0 since the tick before: an edge at the key
    EXPECT_EQ(FirstRise(0.4), 2);  // high then too: no edge until the next cycle
}

TEST(SineOscillatorOff, IsSilent)
{
    TSineOscillatorModel Osc(69, 64, false, false, 60);
    double Out[1] = {};
    for (int T = 0; T < 100; ++T) {
        Osc.Tick(nullptr, Out, false);
        ASSERT_EQ(Out[0], 0.0);
    }
}

// --- Keys and the WAV ------------------------------------------------------

struct TNoteCase {
    std::string Text;
    int Note; // -1: refused
};

class KeyNote : public ::testing::TestWithParam<TNoteCase> {};

TEST_P(KeyNote, IsReadAsUsersWriteIt)
{
    const std::optional<int> Parsed = ParseNote(GetParam().Text);
    if (GetParam().Note < 0) {
        EXPECT_FALSE(Parsed) << GetParam().Text;
    } else {
        ASSERT_TRUE(Parsed) << GetParam().Text;
        EXPECT_EQ(*Parsed, GetParam().Note);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, KeyNote,
                         ::testing::Values(TNoteCase{"C4", 60}, TNoteCase{"C3", 48}, TNoteCase{"G4", 67},
                                           TNoteCase{"F#4", 66}, TNoteCase{"Bb3", 58}, TNoteCase{"e4", 64},
                                           TNoteCase{"C-1", 0}, TNoteCase{"G9", 127}, TNoteCase{"60", 60},
                                           TNoteCase{"0", 0}, TNoteCase{"127", 127}, TNoteCase{"128", -1},
                                           TNoteCase{"G#9", -1}, TNoteCase{"Cb-1", -1}, TNoteCase{"H4", -1},
                                           TNoteCase{"C", -1}, TNoteCase{"C#", -1}, TNoteCase{"C10", -1},
                                           TNoteCase{"", -1}, TNoteCase{"C4 ", -1}, TNoteCase{"-1", -1}));

TEST(NoteNames, NameTheKeys)
{
    EXPECT_EQ(NoteName(60), "C4");
    EXPECT_EQ(NoteName(66), "F#4");
    EXPECT_EQ(NoteName(0), "C-1");
    EXPECT_EQ(NoteName(127), "G9");
}

std::uint32_t Word(const std::string& Bytes, std::size_t At, int Size)
{
    std::uint32_t Value = 0;
    for (int B = Size - 1; B >= 0; --B)
        Value = Value << 8 | static_cast<unsigned char>(Bytes[At + static_cast<std::size_t>(B)]);
    return Value;
}

TEST(WaveFile, Is16BitPcmMonoWithFullScaleAt64Units)
{
    const std::string Bytes = WaveFileBytes({0.0, 64.0, -64.0, 32.0, 100.0, -100.0}, 24000);
    ASSERT_EQ(Bytes.size(), 44u + 12u);
    EXPECT_EQ(Bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(Word(Bytes, 4, 4), 36u + 12u);
    EXPECT_EQ(Bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Word(Bytes, 16, 4), 16u);
    EXPECT_EQ(Word(Bytes, 20, 2), 1u);     // PCM
    EXPECT_EQ(Word(Bytes, 22, 2), 1u);     // mono
    EXPECT_EQ(Word(Bytes, 24, 4), 24000u); // rate
    EXPECT_EQ(Word(Bytes, 28, 4), 48000u); // bytes a second
    EXPECT_EQ(Word(Bytes, 32, 2), 2u);
    EXPECT_EQ(Word(Bytes, 34, 2), 16u);
    EXPECT_EQ(Bytes.substr(36, 4), "data");
    EXPECT_EQ(Word(Bytes, 40, 4), 12u);
    const std::vector<int> Samples = {0, 32767, -32767, 16384, 32767, -32768};
    for (std::size_t S = 0; S < Samples.size(); ++S)
        EXPECT_EQ(static_cast<std::int16_t>(Word(Bytes, 44 + 2 * S, 2)), Samples[S]) << S;
}

} // namespace
