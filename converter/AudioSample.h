#pragma once

// Audio files as the converter's samples: the options that shape them,
// the lines that say what was read and made, and the raw file that
// --prepare writes.

#include "AudioFile.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The options as given, checked when the sample is read.
struct TAudioOptions {
    std::optional<std::string> Rate;
    std::optional<std::string> Gain;
    std::optional<std::string> Start;

    bool Any() const noexcept { return Rate || Gain || Start; }
};

constexpr int MinRate = 1000;
constexpr int MaxRate = 48000;
constexpr int DefaultRate = 8000;
constexpr double MaxGainDb = 60;
constexpr double MaxStartSeconds = 3600;

struct TAudioSample {
    // For the templates: the first bytes, one past as many as a run takes.
    std::vector<unsigned char> Bytes;
    // What was read and made; then, when the gain clips, how much.
    std::vector<std::string> Lines;
    // For standard error: a file cut short, used as far as it goes; one
    // damaged inside, used around the damage; one whose decoder is known
    // to give it otherwise.
    std::vector<std::string> Warnings;
};

// Reads the audio file Sample, whose name says Kind, into the bytes of a
// raw sample, decoding the kind its content holds: the first of them, or,
// for PreparedFor, all of them written to that raw file, replacing it
// (with no part of it left on a failure; a PreparedFor that is the audio
// file itself, or a folder, is refused with TAudioError). The lines end
// with how much of it the templates take, TemplateValues at most, or the
// raw file the bytes went to. Raises TAudioError, naming Sample, for an
// option out of range and for a file that is no audio of its kind;
// TInOutError for one that can't be opened or written. A decoder stuck
// for 10 s has Stuck called with the error's words, on another thread,
// the raw file removed first; Stuck ends the program.
TAudioSample ReadAudioSample(const std::string& Sample, TAudioKind Kind, const TAudioOptions& Options,
                             const std::optional<std::string>& PreparedFor, std::size_t TemplateValues,
                             const std::function<void(const std::string&)>& Stuck);
