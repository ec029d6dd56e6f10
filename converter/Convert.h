#pragma once
// A conversion: the sample (raw, from standard input, or an audio file's
// bytes) run through the templates, the run's messages passed on and the
// warnings after it; and --prepare, which writes an audio file's bytes.

#include "AudioFile.h"
#include "Options.h"

#include <optional>
#include <string>

// The name a sample read from standard input goes by in every message.
inline const char* const StdinName = "-";

// Why the sample named cannot be used, told before a run so that the run
// neither starts nor leaves anything behind; nothing for a plain file.
std::optional<std::string> SampleProblem(const std::string& Sample);

// The run Options ask for, or --prepare, with the templates of AppDir;
// Audio is the kind of audio file the sample is, nothing for a raw sample.
int ConvertCommand(const TOptions& Options, const std::string& AppDir, const std::optional<TAudioKind>& Audio,
                   const std::optional<double>& WaitBound);
