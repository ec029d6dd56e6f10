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
#include <string_view>
#include <vector>

enum class TAudioKind { Wav, Aiff, Flac, Ogg, Mp3 };

// The endings of the names that are decoded, kind by kind, as the help and
// the docs list them (".wav", ".wave", ".aif", ...), in small letters.
std::vector<std::string_view> AudioNameEndings();
// The kind that a name's ending says, in any letter case; nothing for any
// other name.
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

// Ends the program with Status at once, from any thread: after a decoder
// stuck for good (DecoderWatch.h), whose thread the usual end would wait
// for, or crash under (wine's GStreamer decoders do).
[[noreturn]] void EndWithStuckDecoder(int Status);

#include <memory>

// What a file holds.
struct TAudioFormat {
    double Rate = 0;
    unsigned Channels = 0;
    // The decoder is known to give the first tens of milliseconds louder
    // than the file holds (wine's Opus decoder, by 3 dB).
    bool LoudStart = false;
};

// Takes a file as it is decoded, its channels mixed to one chunk by chunk,
// so that neither all frames nor the whole file at its own rate are ever
// held at once; full scale at -1 and 1.
class TAudioSink {
public:
    virtual ~TAudioSink() = default;
    // Once, before the first chunk.
    virtual void Begin(const TAudioFormat& Format) = 0;
    virtual void Take(std::span<const float> Mono) = 0;
    // When the audio breaks off, after some chunks, where the file is cut
    // short: what came before is used.
    virtual void BreaksOff() = 0;
    // The decoder is at work without audio to give (reading ahead, say).
    virtual void Alive() {}
};

struct TAudioHeader;

// Decodes the whole file named Path, whose Header (AudioHeader.h) says what
// kind and coding it holds, into Sink. Raises TInOutError when the file
// can't be opened, and TAudioError when it is no audio of that kind, its
// format can't be read or it holds no frames.
void DecodeAudio(const std::string& Path, const TAudioHeader& Header, TAudioSink& Sink);

// One channel from rate From to rate To, chunk by chunk, at the library's
// highest quality. Raises TAudioError, naming Path, when the library fails.
class TResampler {
public:
    TResampler(double From, double To, const std::string& Path);
    TResampler(const TResampler&) = delete;
    TResampler& operator=(const TResampler&) = delete;
    ~TResampler();

    // Appends to Out what In gives.
    void Take(std::span<const float> In, std::vector<float>& Out);
    // Appends to Out what the resampler still holds.
    void Finish(std::vector<float>& Out);

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
