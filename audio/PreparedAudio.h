#pragma once

// An audio file made into the bytes of a raw sample: decoded, mixed to one
// channel from a start on, resampled, scaled to full or by a gain, and
// mapped to bytes. No dither: the same file gives the same bytes on every
// run and platform.

#include "AudioFile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct TAudioSettings {
    double Rate = 8000;             // of the bytes
    std::optional<double> GainDb;   // in place of scaling the peak to full
    double Start = 0;               // seconds into the file
};

struct TPreparedAudio {
    // What was read.
    double Seconds = 0;
    double SourceRate = 0;
    unsigned Channels = 0;
    // The peak of the mono signal at the new rate, before scaling; 0 for
    // silence (below -90 dBFS), which stays at silence.
    float Peak = 0;
    // How many samples the gain drove beyond full scale.
    std::size_t Clipped = 0;
    std::vector<unsigned char> Bytes;
};

// Raises TAudioError (naming Path) for a file that is no audio of Kind,
// holds none, or has none from Settings.Start on; TInOutError when it can't
// be opened.
TPreparedAudio PrepareAudio(const std::string& Path, TAudioKind Kind, const TAudioSettings& Settings);
