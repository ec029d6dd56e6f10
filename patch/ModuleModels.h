#pragma once

// How each module type that the preview plays behaves, each in one place
// below with the words of the synthesizer's manual it rests on (its module
// reference, as the public editor Animatek NME carries it as its help,
// source/help/ModuleHelpData.cpp). Parameter and connector numbers are
// those of Jan Punter's module table (as the NMedit project's module list
// carries it). Where the manual leaves a point open, the comment says
// "reasoned" and why.
//
// Time runs in ticks of the logic and control rate: "The control signals
// are 24-bit at 24 kHz sampling frequency, i.e. a quarter of the audio
// signal bandwidth", and logic signals "use the same bandwidth and
// resolution". Signals are in the manual's units: +/-64 is full scale, a
// logic signal is 0 (low) or +64 (high).

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

constexpr int ModelRate = 24000; // ticks a second
constexpr double LogicHighUnits = 64.0;

// "The logic inputs interpret any signal with a level of 0 units or less as
// a low signal and any signal with a level greater than 0 units as a high
// signal."
bool LogicHigh(double Units);

// One logic input's edges, from each tick to the next. A positive edge is a
// tick where the input is high and was low the tick before.
class TLogicInput {
public:
    enum TEdge { None, Rising, Falling };
    // The level the input had before the first tick, which is no edge.
    void Settle(double Units) { FHigh = LogicHigh(Units); }
    TEdge Take(double Units);

private:
    bool FHigh = false;
};

// One module in a slot, computed once a tick after the modules that feed
// it. In holds one value per input of the type (0 where no cable comes in);
// the module writes one value per output to Out. Settling computes the
// state before the key: the outputs the module stands at, and the levels
// its inputs' edges start from; no edge is taken.
class TModuleModel {
public:
    TModuleModel() = default;
    TModuleModel(const TModuleModel&) = delete;
    TModuleModel& operator=(const TModuleModel&) = delete;
    virtual ~TModuleModel() = default;

    virtual void Tick(const double* In, double* Out, bool Settling) = 0;
    // What it gives the synthesizer's outputs 1 and 2, mixed to one, on
    // the last tick; only output modules give any.
    virtual double Heard() const { return 0.0; }
};

// The two points of a sequencer's stepping that no public text settles and
// on which a chain of sequencers hands over or not; the player takes either
// reading of each, the first by default. The manual's words are at
// TStepper::Tick and TStepper::Link.
enum class TLinkReading {
    OnStep16,     // high while the sequencer stands on step 16
    BeyondStep16, // high only beyond step 16, which one of 16 steps never reaches
};
enum class TResetReading {
    NextClock, // a reset edge in the same tick as a clock edge waits for the following clock
    SameClock, // it is performed by that same clock
};

// How the clock divider counts and what its output gives, which the
// manual's words leave open (they are at TClockDividerModel::Tick); the
// player takes each, the first by default.
enum class TCounterReading {
    PulseEnd,       // a pulse counted as it ends; the output high until the next pulse starts
    PulseEndHalf,   // counted as it ends; the output high for half the divided period
    PulseStart,     // a pulse counted as it starts; the output high while that pulse lasts
    PulseStartHalf, // counted as it starts; the output high for half the divided period
    BothEdges,      // both edges counted, the output toggling every N: a square of N pulses, high after N/2
};

// Three more points the manual's words leave open, each taken either way,
// the first by default; their words are at TClockDividerModel::Tick,
// TEventSequencerModel::Tick and TStepper::Link.
enum class TDividerResetReading {
    Edge,  // the counter cleared as its reset rises
    Level, // the counter held at 0 while its reset is high
};
enum class TFirstStepReading {
    Pulse, // an event sequencer's step 1 reached by a reset sends its pulse
    None,  // it sends none; step 1 reached from the last step by the loop still does
};
enum class TLinkRiseReading {
    AtStep,    // the link rises on the clock that brings the sequencer onto step 16
    ClockLate, // it rises on the first clock that finds the sequencer standing there
};

struct TReadings {
    TLinkReading Link = TLinkReading::OnStep16;
    TResetReading Reset = TResetReading::NextClock;
    TCounterReading Counter = TCounterReading::PulseEnd;
    TDividerResetReading DividerReset = TDividerResetReading::Edge;
    TFirstStepReading FirstStep = TFirstStepReading::Pulse;
    TLinkRiseReading LinkRise = TLinkRiseReading::AtStep;
};

// The stepping that the manual describes in the same words for the
// control and the event sequencer.
class TStepper {
public:
    TStepper(int LastStep, bool Loop, TReadings Readings = {});

    void Settle(double Clock, double Reset);
    void Tick(double Clock, double Reset);

    int Step() const { return FStep; }          // 1 to the last step
    int LastStep() const { return FLastStep; }
    bool Entered() const { return FEntered; }   // a clock edge brought it to Step() this tick
    bool EnteredByReset() const { return FEnteredByReset; } // that edge performed a reset
    const TReadings& Readings() const { return FReadings; }
    bool Clocked() const { return FClocked; }   // a positive clock edge came this tick
    bool ClockFell() const { return FClockFell; }
    bool Link() const;
    bool Sync() const;
    // Stands on its last step for good: loop off, no restart pending.
    bool Stopped() const { return !FLoop && !FResetPending && FStep == FLastStep; }

private:
    TLogicInput FClock;
    TLogicInput FReset;
    int FLastStep;
    bool FLoop;
    TReadings FReadings;
    int FStep;
    bool FClockFound16; // a clock has found it standing on step 16
    bool FResetPending = false;
    bool FEntered = false;
    bool FEnteredByReset = false;
    bool FClocked = false;
    bool FClockFell = false;
};

// Keyboard (type 1). Outputs: 0 note, 1 gate. Delay: the ticks after the
// first that the key reaches this slot.
class TKeyboardModel final : public TModuleModel {
public:
    explicit TKeyboardModel(int Key, std::size_t Delay = 0) : FKey(Key), FDelay(Delay) {}
    void Tick(const double* In, double* Out, bool Settling) override;

private:
    int FKey;
    std::size_t FDelay;
    std::size_t FTicks = 0;
};

// OscC (type 9): P0 coarse, P1 fine, P2 keyboard tracking, P5 on (2.10's
// inverted mute: 1 sounds). Output 0: the sine, as a logic or control input
// sees it. Phase: where its cycle stands on the first tick, 0 to 1.
class TSineOscillatorModel final : public TModuleModel {
public:
    TSineOscillatorModel(int Coarse, int Fine, bool KeyboardTracking, bool On, int Key, double Phase = 0.0);
    void Tick(const double* In, double* Out, bool Settling) override;
    double Frequency() const { return FFrequency; }
    // The highest pitch it plays: G9 and half a semitone.
    static constexpr double HighestFrequency = 12910.0;

private:
    double FFrequency;
    bool FOn;
    double FPhase; // in cycles
};

// CtrlSeq (type 91): P0 to P15 the steps, P16 the last step (0 to 15 for 1
// to 16), P17 unipolar, the loop from BP0 or P18. Inputs: 0 clock, 1 reset;
// outputs: 0 out, 1 sync, 2 link.
class TControlSequencerModel final : public TModuleModel {
public:
    TControlSequencerModel(const std::array<int, 16>& Steps, int LastStep, bool Unipolar, bool Loop,
                           TReadings Readings = {});
    void Tick(const double* In, double* Out, bool Settling) override;
    const TStepper& Stepper() const { return FStepper; }
    int StepValue() const { return StepValueOf(FStepper.Step()); }
    int StepValueOf(int Step) const { return FSteps[static_cast<std::size_t>(Step - 1)]; }

private:
    void Write(double* Out) const;

    std::array<int, 16> FSteps;
    bool FUnipolar;
    TStepper FStepper;
};

// EventSeq (type 17): P0 the last step (0 to 15), P2 and P3 gate mode of
// rows 1 and 2, P4 to P19 row 1, P20 to P35 row 2, the loop from BP0 or P1.
// Inputs: 0 clock, 1 reset; outputs: 0 row 1, 1 row 2, 2 sync, 3 link.
class TEventSequencerModel final : public TModuleModel {
public:
    using TRow = std::array<bool, 16>;
    TEventSequencerModel(const std::array<TRow, 2>& Rows, const std::array<bool, 2>& GateMode, int LastStep, bool Loop,
                         TReadings Readings = {});
    void Tick(const double* In, double* Out, bool Settling) override;
    const TStepper& Stepper() const { return FStepper; }

private:
    void Write(double* Out) const;
    bool Active(std::size_t Row) const { return FRows[Row][static_cast<std::size_t>(FStepper.Step() - 1)]; }

    std::array<TRow, 2> FRows;
    std::array<bool, 2> FGateMode;
    std::array<bool, 2> FTrigger{}; // trigger mode: a step's pulse now high
    bool FMute = false;             // on a step 1 reached by a reset that sends nothing
    TStepper FStepper;
};

// ClkDiv (type 69): P0 the divider less 1 (0 to 127 for 1 to 128). Inputs:
// 0 clock, 1 reset; output 0.
class TClockDividerModel final : public TModuleModel {
public:
    explicit TClockDividerModel(int Divider, TCounterReading Reading = TCounterReading::PulseEnd,
                                TDividerResetReading ResetReading = TDividerResetReading::Edge)
        : FDivider(Divider), FReading(Reading), FResetReading(ResetReading) {}
    void Tick(const double* In, double* Out, bool Settling) override;

private:
    TLogicInput FClock;
    TLogicInput FReset;
    int FDivider;
    TCounterReading FReading;
    TDividerResetReading FResetReading;
    int FCount = 0;     // edges of the kind counted since the output last rose, or since the reset
    int FHighEdges = 0; // edges, of either kind, the output has been high for
    bool FHigh = false;
};

// Mixer8 (type 40): P0 to P7 the levels, P8 -6 dB. Inputs 0 to 7; output 0.
class TMixerModel final : public TModuleModel {
public:
    TMixerModel(std::vector<int> Levels, bool MinusSixDb) : FLevels(std::move(Levels)), FMinusSixDb(MinusSixDb) {}
    void Tick(const double* In, double* Out, bool Settling) override;

private:
    std::vector<int> FLevels;
    bool FMinusSixDb;
};

// 2Output (type 4): P0 level, P1 destination (2.10: 0 off, 1 outputs 1/2, 2
// outputs 3/4, 3 the common voice area). Inputs: 0 left, 1 right.
class TTwoOutputModel final : public TModuleModel {
public:
    TTwoOutputModel(int Level, int Destination) : FLevel(Level), FDestination(Destination) {}
    void Tick(const double* In, double* Out, bool Settling) override;
    double Heard() const override { return FHeard; }

private:
    int FLevel;
    int FDestination;
    double FHeard = 0.0;
};
