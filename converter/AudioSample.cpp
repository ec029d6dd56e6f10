/*
 * Turns an audio file into the bytes of a raw sample, together with the lines and warnings that
 * tell the user what happened to it. ReadAudioSample has SettingsOf check the option texts before
 * any audio is read, then gives PrepareAudio a sink that either keeps the first bytes in memory or
 * passes each block on to a TRawWriter. Only after PrepareAudio has returned is the raw file
 * closed and the wording built from the figures in TPreparedAudio. An exception on the way leaves
 * the raw file unfinished and yields no lines.
 */
#include "AudioSample.h"

#include "OutputFile.h"
#include "PreparedAudio.h"
#include "Process.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>

namespace {

// Value in decimal with Digits after the point.
std::string Fixed(double Value, int Digits)
{
    // snprintf cuts a longer text off at the buffer's end instead of running past it.
    char Text[64];
    // + 0.0 so that a negative zero prints as 0.
    (void)std::snprintf(Text, sizeof Text, "%.*f", Digits, Value + 0.0);
    return Text;
}

// "1.50 s", and under 10 ms "4.54 ms".
std::string Duration(double Seconds)
{
    // The unit is chosen before rounding: 0.00454 gives "4.54 ms", while 0.01 itself already gives
    // "0.01 s".
    return Seconds < 0.01 ? Fixed(Seconds * 1000, 2) + " ms" : Fixed(Seconds, 2) + " s";
}

std::string SignedDb(double Db)
{
    // The sign is judged on the rounded text, not on Db, so that 0.04 gives a plain "0.0" while 3
    // gives "+3.0".
    const std::string Text = Fixed(Db, 1);
    return Text.front() == '-' || Text == "0.0" ? Text : "+" + Text;
}

// The whole of Text as a number, or nothing.
template <typename TNumber>
std::optional<TNumber> NumberOf(std::string_view Text)
{
    TNumber Value{};
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // from_chars stops quietly at the first character it can't use, so the end is compared too:
    // "8000x" is refused. It takes no leading space or plus sign either, so "+3" is refused, as is
    // an empty text.
    if (Error != std::errc() || End != Text.data() + Text.size())
        return std::nullopt;
    // from_chars reads "inf" and "nan" as floating-point numbers. A NaN must stop here, as each
    // range comparison in SettingsOf would be false for it and let it through.
    if constexpr (std::is_floating_point_v<TNumber>)
        if (!std::isfinite(Value))
            return std::nullopt;
    return Value;
}

// An option not given leaves its setting alone, apart from the rate, which starts at DefaultRate.
// The options are checked in the order rate, gain, start, and the first bad one raises the error,
// quoting the text as the user typed it.
TAudioSettings SettingsOf(const std::string& Sample, const TAudioOptions& Options)
{
    const std::string Quoted = "'" + Sample + "': ";
    TAudioSettings Settings;
    Settings.Rate = DefaultRate;
    if (Options.Rate) {
        const auto Rate = NumberOf<int>(*Options.Rate);
        if (!Rate || *Rate < MinRate || *Rate > MaxRate)
            throw TAudioError(Quoted + "--rate takes a whole number of Hz from " + std::to_string(MinRate) + " to " +
                              std::to_string(MaxRate) + ", not '" + *Options.Rate + "'");
        Settings.Rate = *Rate;
    }
    // GainDb stays empty without --gain, which is not the same as a gain of 0 dB: MadeLine then
    // says "scaled to full" instead of naming a gain.
    if (Options.Gain) {
        const auto Gain = NumberOf<double>(*Options.Gain);
        if (!Gain || std::fabs(*Gain) > MaxGainDb)
            throw TAudioError(Quoted + "--gain takes dB from -" + Fixed(MaxGainDb, 0) + " to " + Fixed(MaxGainDb, 0) +
                              ", not '" + *Options.Gain + "'");
        Settings.GainDb = *Gain;
    }
    if (Options.Start) {
        const auto Start = NumberOf<double>(*Options.Start);
        if (!Start || *Start < 0 || *Start > MaxStartSeconds)
            throw TAudioError(Quoted + "--start takes seconds from 0 to " + Fixed(MaxStartSeconds, 0) + ", not '" +
                              *Options.Start + "'");
        Settings.Start = *Start;
    }
    return Settings;
}

// "kick.wav: 1.50 s, 44100 Hz, 2 channels -> 8000 Hz mono, peak -3.1 dBFS
// scaled to full; the templates take the first 0.240 s"; "kick.wav (FLAC
// audio): ..." when the name says another kind.
std::string MadeLine(const std::string& Sample, TAudioKind NameKind, const TAudioSettings& Settings,
                     const TPreparedAudio& Made, const std::optional<std::string>& PreparedFor,
                     std::size_t TemplateValues)
{
    std::string Line = Sample;
    if (Made.Kind != NameKind)
        Line += std::string(" (") + AudioKindName(Made.Kind) + " audio)";
    Line += ": " + Duration(Made.Seconds) + ", " + Fixed(Made.SourceRate, 0) + " Hz, " +
                       std::to_string(Made.Channels) + (Made.Channels == 1 ? " channel" : " channels") + " -> " +
                       Fixed(Settings.Rate, 0) + " Hz mono";
    if (Settings.Start > 0)
        Line += " from " + Fixed(Settings.Start, 3) + " s";
    // Silence is split off first because the logarithm of a zero peak is no finite number. A peak
    // of 0.7 gives 20 * log10(0.7), shown as -3.1 dBFS.
    if (Made.Peak <= 0)
        Line += ", silent";
    else {
        Line += ", peak " + Fixed(20 * std::log10(static_cast<double>(Made.Peak)), 1) + " dBFS";
        Line += Settings.GainDb ? ", gain " + SignedDb(*Settings.GainDb) + " dB" : std::string(" scaled to full");
    }
    // Each byte is one mono sample, so a count divided by the rate is a time: 1920 template values
    // at 8000 Hz are 0.240 s. A raw file is tested for first, since the templates play no part in
    // that case.
    const std::size_t Count = Made.Count;
    if (PreparedFor)
        Line += "; " + std::to_string(Count) + (Count == 1 ? " byte" : " bytes") + " to " + *PreparedFor;
    else if (Count > TemplateValues)
        Line += "; the templates take the first " + Fixed(static_cast<double>(TemplateValues) / Settings.Rate, 3) +
                " s";
    else
        Line += "; the templates take all " + Fixed(static_cast<double>(Count) / Settings.Rate, 3) + " s";
    return Line;
}

// The raw file --prepare writes, made when its first bytes come (after the
// whole audio file has been read once) aside under a temporary name, and
// put in place of the earlier one once complete: a run that fails before
// its last byte leaves the earlier file whole.
class TRawWriter {
public:
    TRawWriter(const std::string& Raw, const std::string& Sample) : FRaw(Raw), FSample(Sample) {}

    void Write(std::span<const unsigned char> Bytes)
    {
        // The checks and the opening wait for the first block, so audio that fails before giving a
        // byte never touches the raw file's name. File identities are compared, not path texts, as
        // one file can be spelled in more than one way.
        if (!FFile) {
            if (DirectoryExists(FRaw))
                throw TAudioError("'" + FRaw + "' is a folder, not a raw file");
            const TFileIdentity Audio = IdentifyFile(FSample);
            if (IdentifyFile(FRaw) == Audio)
                throw TAudioError("'" + FRaw + "' is the audio file itself; the raw file needs a name of its own");
            FFile.emplace(FRaw, std::vector<TFileIdentity>{Audio});
        }
        FFile->Write(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    }

    // Removes the file made aside, from another thread while this one is
    // stuck; the earlier file stays.
    void Abandon() noexcept { FFile.reset(); }

    // Puts the file, complete, in place.
    void Close()
    {
        // Finish must come before the reset, since dropping the file without it is how Abandon
        // discards it. If no block ever came there is no file, and Close does nothing.
        if (FFile)
            FFile->Finish();
        FFile.reset();
    }

private:
    std::string FRaw;
    std::string FSample;
    // Empty until the first Write, which is how Write knows that its checks are still to be done.
    std::optional<TReplacedFile> FFile;
};

} // namespace

TAudioSample ReadAudioSample(const std::string& Sample, TAudioKind Kind, const TAudioOptions& Options,
                             const std::optional<std::string>& PreparedFor, std::size_t TemplateValues,
                             const std::function<void(const std::string&)>& Stuck)
{
    const TAudioSettings Settings = SettingsOf(Sample, Options);
    TAudioSample Result;
    std::optional<TRawWriter> Raw;
    if (PreparedFor)
        Raw.emplace(*PreparedFor, Sample);
    // For the templates, one byte past the limit, so that the run sees the
    // truncation.
    const TByteSink Keep = [&](std::span<const unsigned char> Bytes) {
        if (Raw) {
            Raw->Write(Bytes);
            return;
        }
        // Counts down the space left without going below zero, which an unsigned type would wrap.
        // With a limit of 2048 and 2000 bytes held, Room is 49: a block of 100 adds 49 of them,
        // and later blocks add none. The sink still accepts those blocks, so the audio is gone
        // through to its end.
        const std::size_t Room = MaxSampleValues + 1 - std::min(Result.Bytes.size(), MaxSampleValues + 1);
        Result.Bytes.insert(Result.Bytes.end(), Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(std::min(Room, Bytes.size())));
    };
    const TPreparedAudio Made = PrepareAudio(Sample, Kind, Settings, Keep, [&](const std::string& Words) {
        if (Raw)
            Raw->Abandon();
        Stuck(Words);
    });
    // Closed before the summary is made, so that an error while finishing the raw file leaves no
    // line claiming the bytes went there.
    if (Raw)
        Raw->Close();
    // The templates may hold more values than a run uses, so the smaller of the two limits decides
    // how much the line says is taken.
    Result.Lines.push_back(
        MadeLine(Sample, Kind, Settings, Made, PreparedFor, std::min(TemplateValues, MaxSampleValues)));
    // Without a stated length the warning can only say that the end is missing. Where both lengths
    // read alike, such as 2.004 s and 2.001 s, both "2.00 s", frames are told instead: at 48000
    // Hz, 96192 against 96048.
    if (Made.CutShort) {
        std::string Said = "its end is missing";
        std::string Read = Duration(Made.Seconds);
        if (Made.StatedSeconds) {
            Said = "its header says " + Duration(*Made.StatedSeconds);
            // A few frames short: in frames, so that the two differ.
            if (Duration(*Made.StatedSeconds) == Read) {
                Said = "its header says " + std::to_string(Made.StatedFrames) + " frames";
                Read = std::to_string(Made.Frames);
            }
        }
        Result.Warnings.push_back("'" + Sample + "' is cut short: " + Said + ", " + Read + " could be read");
    }
    // Independent of the warning above, so one file can get both. A DamagedBytes of 0 means that
    // no stretch of foreign bytes was found but a frame failed its checksum, so only its position
    // is told.
    if (Made.DamageAt) {
        std::string Said = "'" + Sample + "' is damaged: ";
        if (Made.DamagedBytes > 0)
            Said += std::to_string(Made.DamagedBytes) + " bytes from byte " + std::to_string(*Made.DamageAt) +
                    " on are no part of its audio";
        else
            Said += "its frame at byte " + std::to_string(*Made.DamageAt) + " fails its checksum";
        if (Made.BeforeDamage)
            Said += "; the " + Duration(Made.Seconds) + " before it are used";
        Result.Warnings.push_back(Said);
    }
    if (Made.LoudStart)
        Result.Warnings.push_back("'" + Sample +
                                  "': wine's Opus decoder gives its first 25 to 200 ms 3 dB too loud, and the "
                                  "bytes are scaled by them; convert it to WAV or FLAC first");
    // GainDb is read without a test, so this relies on PrepareAudio counting clipped samples only
    // when a gain was given. The text joins Lines, not Warnings, and so ConvertCommand sends it to
    // standard output.
    if (Made.Clipped > 0)
        Result.Lines.push_back(Sample + ": --gain " + SignedDb(*Settings.GainDb) + " dB clips " +
                               std::to_string(Made.Clipped) + " of " + std::to_string(Made.Count) + " samples");
    return Result;
}
