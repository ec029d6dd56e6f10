#pragma once

// The type numbers of the modules the example templates, their checks and
// the preview know, as Jan Punter's module table numbers them; the 2.10
// text numbers them the same.
namespace ModuleType {

constexpr int Keyboard = 1;
constexpr int FourOutputs = 3;       // 4Output
constexpr int TwoOutputs = 4;        // 2Output
constexpr int SineOscillator = 9;    // OscC
constexpr int EventSequencer = 17;   // EventSeq
constexpr int Mixer3 = 19;           // 3-input mixer
constexpr int Mixer8 = 40;           // 8-input mixer
constexpr int ClockGenerator = 68;   // ClkGen
constexpr int ClockDivider = 69;     // ClkDiv
constexpr int ControlSequencer = 91; // CtrlSeq

} // namespace ModuleType
