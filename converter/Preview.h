#pragma once

#include "ModuleModels.h"

#include <optional>
#include <string>
#include <vector>

// Why the WAV may not be written: it names one of the patches, which
// writing it would destroy.
std::optional<std::string> PreviewNameProblem(const std::string& Wav, const std::vector<std::string>& Patches);

// --preview: plays the patches (slots A, B, C and D in that order) layered
// from one press of Key held until they fall silent, and writes outputs 1
// and 2 mixed to one into Wav, 16-bit PCM mono at the model's rate, with
// the sequencers' Readings. Reads every patch before it writes. Raises
// TInOutError on a file failure and TPreviewError for a patch the model
// cannot play.
void WritePreview(const std::string& Wav, int Key, const std::vector<std::string>& Patches,
                  const TReadings& Readings = {});
