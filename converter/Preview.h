#pragma once

#include "ModuleModels.h"
#include "Player.h"

#include <optional>
#include <string>
#include <vector>

// Why the WAV may not be written: it names one of the patches, which
// writing it would destroy.
std::optional<std::string> PreviewNameProblem(const std::string& Wav, const std::vector<std::string>& Patches);

// The most ticks --delay lets a slot get the key late: 10 ms.
constexpr int MaxSlotDelay = 240;

// --counter's words: end, end-half, start, start-half, both.
std::optional<TCounterReading> ParseCounterReading(const std::string& Text);

// The most ticks --cable-delay lets a cable take: 1 ms.
constexpr int MaxCableDelay = 24;

// The words given to --divider-reset (edge or level), --first-step (pulse
// or none), --link-rise (step or late) and --cable-delay (ticks).
struct TOpenReadingWords {
    std::optional<std::string> DividerReset;
    std::optional<std::string> FirstStep;
    std::optional<std::string> LinkRise;
    std::optional<std::string> CableDelay;
    bool Any() const { return DividerReset || FirstStep || LinkRise || CableDelay; }
};

// Puts what Words pick into Readings, or says what is wrong with them.
std::optional<std::string> ParseOpenReadings(const TOpenReadingWords& Words, TPlayReadings& Readings);

// "0,3,0,3": whole numbers 0 to Highest, comma-separated, at least one.
std::optional<std::vector<int>> ParseSlotList(const std::string& Text, int Highest);

// --preview: plays the patches (slots A, B, C and D in that order) layered
// from one press of Key held until they fall silent, and writes outputs 1
// and 2 mixed to one into Wav, 16-bit PCM mono at the model's rate, with
// Readings (the modules computed after those that feed them), and says how
// close what played is to the values the patches hold. Reads every
// patch before it writes. Raises TInOutError on a file failure and
// TPreviewError for a patch the model cannot play.
void WritePreview(const std::string& Wav, int Key, const std::vector<std::string>& Patches,
                  const TPlayReadings& Readings = {});
