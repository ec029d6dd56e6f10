#pragma once

// Audio files as the converter reads them: which names are decoded, and
// the platform's decoder and resampler (one file per platform and
// library). The libraries are loaded when first needed, so that a run on a
// raw sample starts as fast as before.

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

enum class TAudioKind { Wav, Aiff, Flac, Ogg, Mp3 };

// The kind that a name's ending says, in any letter case: .wav .wave .aif
// .aiff .aifc .flac .ogg .oga .opus .mp3; nothing for any other name.
std::optional<TAudioKind> AudioKindOfName(const std::string& Name);
// "WAV", "AIFF", "FLAC", "Ogg", "MP3".
const char* AudioKindName(TAudioKind Kind);
// "'kick.wav' is not a WAV file", "'x.ogg' is not an Ogg file".
std::string NotOfKind(const std::string& Path, TAudioKind Kind);

// A file that can't be used as audio; the text names the file.
class TAudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Frames as decoded, the channels of each frame side by side, full scale
// at -1 and 1.
struct TDecodedAudio {
    double Rate = 0;
    unsigned Channels = 0;
    std::vector<float> Samples;

    std::size_t Frames() const noexcept { return Channels == 0 ? 0 : Samples.size() / Channels; }
};

// Decodes the whole file named Path, which its name says is of Kind.
// Raises TInOutError when the file can't be opened, and TAudioError when it
// is no audio of that kind or its format can't be read.
TDecodedAudio DecodeAudio(const std::string& Path, TAudioKind Kind);

// One channel from rate From to rate To, at the library's very high
// quality. Raises TAudioError, naming Path, when the library fails.
std::vector<float> ResampleMono(std::span<const float> Samples, double From, double To, const std::string& Path);
