#pragma once

// An audio file made into the bytes of a raw sample: decoded, mixed to one
// channel from a start on, resampled, scaled to full or by a gain, and
// mapped to bytes. No dither: the same file gives the same bytes on every
// run and platform.

#include "AudioFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

struct TAudioSettings {
    double Rate = 8000;             // of the bytes
    std::optional<double> GainDb;   // in place of scaling the peak to full
    double Start = 0;               // seconds into the file
};

// A peak at or below this is silence: a few steps of 16-bit rounding or
// dither, resampled or not, stay below it; scaled to full they would be
// noise.
constexpr double SilenceFloorDb = -80;

struct TPreparedAudio {
    // What was read: the kind the file holds, whatever its name.
    TAudioKind Kind = TAudioKind::Wav;
    double Seconds = 0;
    double SourceRate = 0;
    unsigned Channels = 0;
    // A file cut short: the length its header states, where it states
    // one, when less could be read.
    bool CutShort = false;
    std::optional<double> StatedSeconds;
    // Bytes inside the file that belong to no frame: where, and how many.
    std::optional<std::uint64_t> DamageAt;
    std::uint64_t DamagedBytes = 0;
    // Only the audio before the damage is used.
    bool BeforeDamage = false;
    // Those lengths in frames.
    std::uint64_t StatedFrames = 0;
    std::uint64_t Frames = 0;
    // The peak of the mono signal at the new rate, before scaling; 0 for
    // silence (at or below SilenceFloorDb), which stays at silence.
    float Peak = 0;
    // The decoder gave the start louder than the file holds it
    // (TAudioFormat::LoudStart).
    bool LoudStart = false;
    // How many samples the gain drove beyond full scale.
    std::size_t Clipped = 0;
    // How many bytes were made.
    std::size_t Count = 0;
};

// Takes the bytes in order, a chunk at a time.
using TByteSink = std::function<void(std::span<const unsigned char>)>;

// Called, on a thread of its own, with words that name the file, when the
// decoder has given nothing for 10 s; it ends the program (EndWithStuckDecoder).
using TStuckDecoder = std::function<void(const std::string&)>;

// The bytes go to Bytes once the whole file has been read, so that a file
// refused gives none. A file whose bytes are many (beyond 16 MB of samples
// held) is decoded a second time to make them, so that memory stays bounded
// whatever the file's length. Raises TAudioError (naming Path) for a file
// that holds no audio the converter reads (NotOfKind for NameKind, the kind
// of its name), holds none, states a rate below MinFileRate, or has none
// from Settings.Start on; TInOutError when it can't be opened, and what
// Bytes raises.
TPreparedAudio PrepareAudio(const std::string& Path, TAudioKind NameKind, const TAudioSettings& Settings,
                            const TByteSink& Bytes, const TStuckDecoder& Stuck);
