#pragma once

// What an audio file's own bytes say of it, read before its decoder runs
// and the same on every platform: the kind it holds whatever its name, its
// coding in a user's words, the length its header states, and whether its
// structure leads to its audio at all.

#include "AudioFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TAudioHeader {
    TAudioKind Kind = TAudioKind::Wav;
    // "16-bit PCM WAV", "64-bit float WAV", "A-law AIFF-C", "Ogg Opus".
    std::string Coding;
    // The frames the header says the file holds, where it says so.
    std::optional<std::uint64_t> StatedFrames;
    // The frames that the whole blocks of a WAV of ADPCM give, as far as
    // the file goes: decoders make each their own sound of a block cut
    // short, or none, and only these are used.
    std::optional<std::uint64_t> WholeBlockFrames;
    // Where a WAV's data chunk of an odd length ends, when nothing but its
    // pad byte follows it in the file (wine's decoders read no audio of
    // such a file; they are given the file up to there).
    std::optional<std::uint64_t> PaddedDataEnd;
    // Fields of a WAV's format that decoders ignore or work out anew (its
    // byte rate, its block size, bits short of a whole byte), stated
    // wrongly: the bytes that state them rightly, and where, for a decoder
    // that reads them all the same (Media Foundation's).
    struct TMend {
        std::uint64_t At = 0;
        std::string Bytes;
    };
    std::vector<TMend> Mends;
    // An Ogg stream whose last page is missing or incomplete.
    bool EndsEarly = false;
    // An Ogg stream of Opus audio, which not every decoder gives alike on
    // every run.
    bool Opus = false;
    // An MP3's encoder delay and padding, in frames, as its LAME tag states
    // them, and the frames of all its MPEG frames, delay and padding in.
    struct TMp3Gap {
        std::uint64_t Delay = 0;
        std::uint64_t Padding = 0;
        std::uint64_t Whole = 0;
    };
    std::optional<TMp3Gap> Mp3Gap;
    // The samples of each MPEG frame, and whether the first frame is a
    // Xing or Info header, not audio.
    std::uint64_t Mp3FrameSamples = 0;
    bool Mp3FirstIsTag = false;
    // The first stretch of bytes within the file that belongs to no frame
    // or page (an MP3's, an Ogg file's), or the first frame that fails its
    // checksum (a FLAC file's; Bytes 0), where the header's reading can
    // tell.
    struct TDamage {
        std::uint64_t At = 0;
        std::uint64_t Bytes = 0;
    };
    std::optional<TDamage> Damage;
    // Where decoders stop, or go on in their own ways: the frames before
    // the damage, which are all that is used.
    std::optional<std::uint64_t> FramesBeforeDamage;
    // Damage before any audio that decoders go over to the next frame
    // (a FLAC file's first frame): the bytes that one that stops there
    // is not given.
    std::optional<TDamage> Skipped;
};

// The rates a sound file has: a header that states another is damaged
// (0 Hz, or 1 Hz, would make a few bytes of audio into gigabytes; the most
// is twice 384 kHz, the highest rate of studio recordings).
constexpr double MinFileRate = 1000;
constexpr double MaxFileRate = 768000;

// "'x.wav' is a damaged WAV file: it states a rate of 1 Hz, and no audio
// file has less than 1000 Hz" (or "more than 768000 Hz").
std::string RateRefusal(const std::string& Path, TAudioKind Kind, double Rate);

// The kind the first bytes of a file say (RIFF or RF64 WAVE, FORM AIFF or
// AIFC, fLaC, OggS, an ID3 tag or an MPEG audio frame); nothing for any
// other bytes.
std::optional<TAudioKind> AudioKindOfContent(std::string_view Head);

// The header of the audio file Path, whose name says NameKind, of FileSize
// bytes: Head its first bytes (up to 1 MiB), Tail its last (at least
// 64 KiB of them, or all; only an Ogg file's are read). Raises as
// ReadAudioHeader() does.
TAudioHeader AudioHeaderOf(const std::string& Path, TAudioKind NameKind, std::string_view Head,
                           std::uint64_t FileSize, std::string_view Tail);

// Reads the header of the audio file Path, whose name says NameKind.
// Raises TAudioError naming the file when it holds no audio kind the
// converter reads (NotOfKind for NameKind), when a WAV's chunks do not lead
// to its audio, when its audio is stated to be empty, and for a rate below
// MinFileRate or above MaxFileRate; TInOutError when
// it can't be read.
TAudioHeader ReadAudioHeader(const std::string& Path, TAudioKind NameKind);
