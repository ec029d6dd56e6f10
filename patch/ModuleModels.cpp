#include "ModuleModels.h"

#include <cmath>
#include <numbers>

bool LogicHigh(double Units)
{
    return Units > 0.0;
}

TLogicInput::TEdge TLogicInput::Take(double Units)
{
    const bool Was = FHigh;
    FHigh = LogicHigh(Units);
    if (FHigh == Was)
        return None;
    return FHigh ? Rising : Falling;
}

// Before the key every sequencer stands on its last step, as one with loop
// off does once it has run out, clocks having found it there (reasoned: the
// preview starts from a patch that has played out, not from one just
// loaded).
TStepper::TStepper(int LastStep, bool Loop, TReadings Readings)
    : FLastStep(LastStep), FLoop(Loop), FReadings(Readings), FStep(LastStep), FClockFound16(LastStep == 16)
{
}

void TStepper::Settle(double Clock, double Reset)
{
    FClock.Settle(Clock);
    FReset.Settle(Reset);
}

void TStepper::Tick(double Clock, double Reset)
{
    const TLogicInput::TEdge ClockEdge = FClock.Take(Clock);
    const bool ResetEdge = FReset.Take(Reset) == TLogicInput::Rising;
    FClocked = ClockEdge == TLogicInput::Rising;
    FClockFell = ClockEdge == TLogicInput::Falling;
    FEntered = false;
    FEnteredByReset = false;
    // Rst: "a high logic signal will reset the sequencer (force it to step
    // 1 again). The restart isn't performed until the next the clock pulse
    // is received at the Clk input"; these modules "reset in sync with the
    // next clock signal (on the Clk input) when they receive a positive
    // edge at the Rst input". For an Rst edge between two clocks that is
    // step 1 on the next. For one in the same tick as a clock edge the words
    // allow two readings: that clock is not the next one, as the reset has
    // to be received before the clock that performs it (NextClock); or it
    // is the next clock received, and performs it (SameClock).
    const bool ResetNow = FClocked && ResetEdge && FReadings.Reset == TResetReading::SameClock;
    // Clk: "These pulses will advance the sequencer one step for each
    // pulse"; a clock input "is only interested in the positive edges".
    if (FClocked) {
        const int Was = FStep;
        if (FResetPending || ResetNow) {
            FStep = 1;
            FResetPending = false;
            FEntered = true;
            FEnteredByReset = true;
        } else if (FStep < FLastStep) {
            ++FStep;
            FEntered = true;
        } else if (FLoop) {
            // "If the loop mode is on, the ... sequencer will automatically
            // restart from step 1 after the last step. If the loop mode is
            // off, the sequencer will stop at the last step."
            FStep = 1;
            FEntered = true;
        }
        FClockFound16 = Was == 16 && FStep == 16;
    }
    if (FStep != 16)
        FClockFound16 = false;
    if (ResetEdge && !ResetNow)
        FResetPending = true;
}

// Link: "transmits a high logic signal whenever the ... sequencer goes
// beyond step number 16", where its Step "sets the last step in the
// sequence" with a "Range: 1 to 128 steps" (the module of the 2.10 format
// has 16). What that gives a sequencer of 16 steps with loop off, which
// stops there, no text settles. OnStep16: high while it stands on step 16,
// so that a sequencer reset by it takes step 1 on the clock after this
// one's step 16 (g2ools' converter to the G2, nord/convert/seq.py, maps
// such a sequencer's Link output on unchanged). BeyondStep16: the words as
// they stand, never high, as it never goes beyond step 16. When it rises on
// step 16 the words do not say either: on the clock that brings the
// sequencer there (AtStep), or, "goes beyond" read as a clock that finds it
// there and cannot take it further, on the next one (ClockLate), high from
// then on while it stands there.
bool TStepper::Link() const
{
    if (FReadings.Link != TLinkReading::OnStep16 || FStep != 16)
        return false;
    return FReadings.LinkRise == TLinkRiseReading::AtStep || FClockFound16;
}

// Snc: "transmits a high logic signal whenever a sequence starts from step 1".
bool TStepper::Sync() const
{
    return FStep == 1;
}

// Keyboard. Note: "E4 (MIDI note 64) ... represents an output signal level
// of 0 units". Gate: "sends a high logic signal (+64 units) every time a
// key is pressed ... The logic signal switches back to zero (0 units) when
// the key is released." The preview holds the key from the slot's first
// tick after its delay on.
void TKeyboardModel::Tick(const double* /*In*/, double* Out, bool Settling)
{
    Out[0] = FKey - 64;
    if (Settling) {
        Out[1] = 0.0;
        return;
    }
    Out[1] = FTicks >= FDelay ? LogicHighUnits : 0.0;
    FTicks += FTicks < FDelay ? 1 : 0;
}

// OscC: "This oscillator produces a Sine wave." Coarse: "C-1 to G9 (8.18 Hz
// to 12540 Hz)", so P0 is the MIDI note (C-1 is note 0, A4 note 69 at
// 440 Hz). Fine: "+/- half a semitone divided in 128 increments". BT: "the
// oscillator will track the keyboard at the rate of one semitone for each
// key", from the keyboard's note signal, 0 at E4 (MIDI note 64).
TSineOscillatorModel::TSineOscillatorModel(int Coarse, int Fine, bool KeyboardTracking, bool On, int Key,
                                           double Phase)
    : FOn(On), FPhase(Phase - std::floor(Phase))
{
    const double Pitch = Coarse + (Fine - 64) / 128.0 + (KeyboardTracking ? Key - 64 : 0);
    FFrequency = 440.0 * std::exp2((Pitch - 69.0) / 12.0);
}

// The sine is an audio signal, 96 kHz; a logic or control input takes it at
// 24 kHz. The manual names no smoothing between the two rates, so an input
// sees every fourth audio sample as it is (reasoned). Near 12 kHz, two
// ticks a cycle, the samples then slip half a cycle now and then, and above
// that the edges alias. The manual leaves the oscillator's phase at the key
// open, and each slot's runs from when its patch was loaded: the player
// gives each slot's a phase of its own, 0 (the cycle starting at the key)
// unless told otherwise. Settling gives the tick before the first, so that
// an oscillator already high then takes no edge at the key.
void TSineOscillatorModel::Tick(const double* /*In*/, double* Out, bool Settling)
{
    if (!FOn) {
        Out[0] = 0.0;
        return;
    }
    if (Settling) {
        Out[0] = 64.0 * std::sin(2.0 * std::numbers::pi * (FPhase - FFrequency / ModelRate));
        return;
    }
    Out[0] = 64.0 * std::sin(2.0 * std::numbers::pi * FPhase);
    FPhase += FFrequency / ModelRate;
    FPhase -= std::floor(FPhase);
}

TControlSequencerModel::TControlSequencerModel(const std::array<int, 16>& Steps, int LastStep, bool Unipolar,
                                               bool Loop, TReadings Readings)
    : FSteps(Steps), FUnipolar(Unipolar), FStepper(LastStep, Loop, Readings)
{
}

void TControlSequencerModel::Tick(const double* In, double* Out, bool Settling)
{
    if (Settling)
        FStepper.Settle(In[0], In[1]);
    else
        FStepper.Tick(In[0], In[1]);
    Write(Out);
}

// Sliders: "Range: +/- 64 in bipolar mode and 0-64 in unipolar mode": a
// step's value 0 to 127 is -64 to +63 units bipolar, 0 to 63.5 unipolar.
void TControlSequencerModel::Write(double* Out) const
{
    const int Value = StepValue();
    Out[0] = FUnipolar ? Value / 2.0 : Value - 64.0;
    Out[1] = FStepper.Sync() ? LogicHighUnits : 0.0;
    Out[2] = FStepper.Link() ? LogicHighUnits : 0.0;
}

TEventSequencerModel::TEventSequencerModel(const std::array<TRow, 2>& Rows, const std::array<bool, 2>& GateMode,
                                           int LastStep, bool Loop, TReadings Readings)
    : FRows(Rows), FGateMode(GateMode), FStepper(LastStep, Loop, Readings)
{
}

// Clk, Rst, loop, link and sync: the manual's words are those of the
// control sequencer. A row's output: "In the trigger mode, every step
// transmits its own logic signal, at a 50% duration cycle. In the gate
// mode, two or more adjacent activated steps will mix into a "longer"
// logic signal." Trigger mode: high from the clock edge that enters an
// active step until the clock input next falls, the clock's own high half
// (reasoned: "50%" of the clock). Gate mode: high while it stands on an
// active step. A step's buttons: "Click on the buttons to make the
// sequencer send a pulse each time it passes the step"; whether a step 1
// taken by a reset is passed, the words do not say: it sends its pulse
// (FirstStep Pulse) or nothing, in either mode, until the sequencer
// leaves it (None).
void TEventSequencerModel::Tick(const double* In, double* Out, bool Settling)
{
    if (Settling) {
        FStepper.Settle(In[0], In[1]);
        FTrigger = {};
        FMute = false;
        Write(Out);
        return;
    }
    FStepper.Tick(In[0], In[1]);
    if (FStepper.Entered())
        FMute = FStepper.EnteredByReset() && FStepper.Readings().FirstStep == TFirstStepReading::None;
    for (std::size_t Row = 0; Row < FRows.size(); ++Row) {
        if (FStepper.ClockFell())
            FTrigger[Row] = false;
        if (FStepper.Entered())
            FTrigger[Row] = Active(Row) && !FMute;
    }
    Write(Out);
}

void TEventSequencerModel::Write(double* Out) const
{
    for (std::size_t Row = 0; Row < FRows.size(); ++Row) {
        const bool High = FGateMode[Row] ? Active(Row) && !FMute : FTrigger[Row];
        Out[Row] = High ? LogicHighUnits : 0.0;
    }
    Out[2] = FStepper.Sync() ? LogicHighUnits : 0.0;
    Out[3] = FStepper.Link() ? LogicHighUnits : 0.0;
}

// Clock divider: "The module transmits a high logic signal after it has
// received a user-defined number of signals containing high/low
// transitions". Which edge of a pulse counts it, and how long the output
// stays high, the words leave open: the manual names the divider's clock
// input among those that react "only to the positive edge" and also as one
// that "reacts the same way to both of the edges". So the counter takes
// each reading of TCounterReading: a pulse counted at its negative edge
// (it has then made its high/low transition) or at its positive edge, the
// output high for the half clock that follows or for half the divided
// period (N edges of either kind); or every edge counted and the output
// toggled on each N-th, a square of N pulses that first rises after N/2
// (as g2ools' converter to the G2, nord/convert/logic.py, ConvClkDiv, maps
// the module onto the G2's divider with the same divider in its toggled
// mode, DivMode 1). Rst: "Any high logic signal appearing at this yellow
// input will reset the counter": a positive edge clears the count and
// drops the output at once, not in sync with a clock, and a reset held
// high does not hold it (Edge; reasoned: "appearing"); or "any high logic
// signal" read as a level: the count held at 0 and the output low for as
// long as the reset is high, no edge counted (Level). A clock edge in the
// same tick as the reset's rise counts, under Edge, as the first after it.
void TClockDividerModel::Tick(const double* In, double* Out, bool Settling)
{
    if (Settling) {
        FClock.Settle(In[0]);
        FReset.Settle(In[1]);
        FCount = 0;
        FHighEdges = 0;
        FHigh = false;
        Out[0] = 0.0;
        return;
    }
    const TLogicInput::TEdge ClockEdge = FClock.Take(In[0]);
    const TLogicInput::TEdge ResetEdge = FReset.Take(In[1]);
    const bool HeldReset = FResetReading == TDividerResetReading::Level && LogicHigh(In[1]);
    if (ResetEdge == TLogicInput::Rising || HeldReset) {
        FCount = 0;
        FHighEdges = 0;
        FHigh = false;
    }
    if (ClockEdge != TLogicInput::None && !HeldReset) {
        bool Counted = true;
        int Lasts = 1; // edges the output stays high
        switch (FReading) {
        case TCounterReading::PulseEnd:
            Counted = ClockEdge == TLogicInput::Falling;
            break;
        case TCounterReading::PulseEndHalf:
            Counted = ClockEdge == TLogicInput::Falling;
            Lasts = FDivider;
            break;
        case TCounterReading::PulseStart:
            Counted = ClockEdge == TLogicInput::Rising;
            break;
        case TCounterReading::PulseStartHalf:
            Counted = ClockEdge == TLogicInput::Rising;
            Lasts = FDivider;
            break;
        case TCounterReading::BothEdges:
            break;
        }
        const bool Toggles = FReading == TCounterReading::BothEdges;
        if (FHigh && !Toggles && ++FHighEdges >= Lasts)
            FHigh = false;
        if (Counted && ++FCount == FDivider) {
            FCount = 0;
            FHighEdges = 0;
            FHigh = Toggles ? !FHigh : true;
        }
    }
    Out[0] = FHigh ? LogicHighUnits : 0.0;
}

// Eight inputs mixer: "Attenuate the signals with the corresponding knobs
// ... [Attenuator Type I]": "A setting of 127 (maximum) leaves the incoming
// signal unaffected, a setting of 64 attenuates the incoming signal by a
// factor 0.5", linear. "#-6 dB: This function attenuates the output signal
// with -6 dB", half. Its headroom is not modelled: nothing clips.
void TMixerModel::Tick(const double* In, double* Out, bool /*Settling*/)
{
    double Sum = 0.0;
    for (std::size_t I = 0; I < FLevels.size(); ++I)
        Sum += In[I] * FLevels[I] / 127.0;
    Out[0] = FMinusSixDb ? Sum / 2.0 : Sum;
}

// 2 Outputs: "The total audio level to the mix busses can be attenuated
// with the level knob", linear as Type I (reasoned: the law is not given).
// Destination as 2.10 stores it, counted from 1 with 0 off (Animatek NME's
// reader): only 1, outputs 1 and 2, reaches what the preview holds, the two
// sides mixed to one.
void TTwoOutputModel::Tick(const double* In, double* /*Out*/, bool Settling)
{
    FHeard = Settling || FDestination != 1 ? 0.0 : (In[0] + In[1]) / 2.0 * FLevel / 127.0;
}
