#include "PreparedAudio.h"

#include "AudioHeader.h"
#include "DecoderOutput.h"
#include "DecoderWatch.h"
#include "SampleBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// One step of 16-bit audio is -90.3 dBFS; dither of a step or two, and the
// rounding of decoders and resamplers (wine's adds noise at -96 dBFS),
// overshoot that by a few dB at most.
const auto SilenceFloor = static_cast<float>(std::pow(10.0, SilenceFloorDb / 20));

// The samples at the new rate held while the file is read once: 16 MB,
// 35 minutes at 8000 Hz. Beyond them only the peak is kept, and the file
// is read again for its bytes.
constexpr std::size_t HeldSamples = std::size_t{1} << 22;
// How long a decoder may give nothing before the file is refused.
constexpr std::chrono::seconds DecoderPatience{10};
// The samples made into bytes at a time.
constexpr std::size_t ByteChunk = std::size_t{1} << 16;

// Whether Read frames fall short of a header's Stated ones: lossless files
// by a frame, MP3 by more than two of its frames (decoders trim its ends by
// different rules).
bool FallsShort(TAudioKind Kind, std::uint64_t Stated, std::size_t Read)
{
    const std::uint64_t Slack = Kind == TAudioKind::Mp3 ? 2 * 1152 : 0;
    return Read + Slack < Stated;
}

// The decoded frames from the start on, through the resampler as they
// come: held while they are few, or each chunk handed to Made and let go.
class TMonoAtRate : public TAudioSink {
public:
    using TMade = std::function<void(std::span<float>)>;

    TMonoAtRate(const std::string& Path, const TAudioHeader& Header, const TAudioSettings& Settings, TMade Made)
        : FPath(Path), FHeader(Header), FSettings(Settings), FMade(std::move(Made))
    {
    }

    void Begin(const TAudioFormat& Format) override
    {
        // What the decoder found, where the header did not say it.
        if (!(Format.Rate >= MinFileRate && Format.Rate <= MaxFileRate))
            throw TAudioError(RateRefusal(FPath, FHeader.Kind, Format.Rate));
        FFormat = Format;
        FSkip = static_cast<std::size_t>(std::llround(FSettings.Start * Format.Rate));
        FResampler = std::make_unique<TResampler>(Format.Rate, FSettings.Rate, FPath);
    }

    void Take(std::span<const float> Mono) override
    {
        // Not past damage that decoders go over each in its own way, nor
        // into a block cut short.
        const std::uint64_t Used =
            std::min(FHeader.FramesBeforeDamage.value_or(UINT64_MAX), FHeader.WholeBlockFrames.value_or(UINT64_MAX));
        Mono = Mono.first(static_cast<std::size_t>(std::min<std::uint64_t>(Mono.size(), Used - std::min<std::uint64_t>(FFrames, Used))));
        if (Mono.empty())
            return;
        FFrames += Mono.size();
        const std::size_t Skipped = std::min(FSkip, Mono.size());
        FSkip -= Skipped;
        if (Skipped < Mono.size()) {
            const std::size_t At = FOut.size();
            FResampler->Take(Mono.subspan(Skipped), FOut);
            Made(At);
            FAny = true;
        }
    }

    // The end: raises TAudioError when no samples are left from the start
    // on.
    void Finish()
    {
        if (!FAny) {
            char Text[128];
            (void)std::snprintf(Text, sizeof Text, " holds no audio from %.3f s on: it ends at %.3f s", FSettings.Start,
                                Seconds());
            throw TAudioError("'" + FPath + "'" + Text);
        }
        const std::size_t At = FOut.size();
        FResampler->Finish(FOut);
        // The system's resampler let go before the bytes are written.
        FResampler.reset();
        Made(At);
        if (FCount == 0)
            throw TAudioError("'" + FPath + "' holds no audio");
    }

    void BreaksOff() override { FBrokenOff = true; }

    const TAudioFormat& Format() const noexcept { return FFormat; }
    bool BrokenOff() const noexcept { return FBrokenOff; }
    std::size_t Frames() const noexcept { return FFrames; }
    double Seconds() const noexcept { return static_cast<double>(FFrames) / FFormat.Rate; }
    float Peak() const noexcept { return FPeak; }
    std::size_t Count() const noexcept { return FCount; }
    // The samples at the new rate, when all of them are held.
    std::vector<float>* Held() noexcept { return FLetGo ? nullptr : &FOut; }

private:
    // The samples from At on are new.
    void Made(std::size_t At)
    {
        const std::span<float> New = std::span<float>(FOut).subspan(At);
        FPeak = std::max(FPeak, PeakOf(New));
        FCount += New.size();
        if (FMade) {
            FMade(New);
            FOut.clear();
        } else if (FOut.size() > HeldSamples) {
            FLetGo = true;
        }
        if (FLetGo)
            FOut.clear();
    }

    const std::string& FPath;
    const TAudioHeader& FHeader;
    const TAudioSettings& FSettings;
    TMade FMade;
    TAudioFormat FFormat;
    std::size_t FSkip = 0;
    std::size_t FFrames = 0;
    std::size_t FCount = 0;
    float FPeak = 0;
    bool FAny = false; // frames from the start on
    bool FBrokenOff = false;
    bool FLetGo = false;
    std::unique_ptr<TResampler> FResampler;
    std::vector<float> FOut;
};

// A sink that shows the watch each sign of the decoder's life.
class TWatchedSink : public TAudioSink {
public:
    TWatchedSink(TAudioSink& Sink, TDecoderWatch& Watch) : FSink(Sink), FWatch(Watch) {}

    void Begin(const TAudioFormat& Format) override
    {
        FWatch.Alive();
        FSink.Begin(Format);
    }
    void Take(std::span<const float> Mono) override
    {
        FWatch.Alive();
        FSink.Take(Mono);
        FWatch.Alive();
    }
    void BreaksOff() override { FSink.BreaksOff(); }
    void Alive() override { FWatch.Alive(); }

private:
    TAudioSink& FSink;
    TDecoderWatch& FWatch;
};

// Decodes the file into Sink, watched, and its end.
void Decode(const std::string& Path, const TAudioHeader& Header, TMonoAtRate& Sink, const TStuckDecoder& Stuck)
{
    try {
        // The decoders' own output held back, but not the watch's words.
        const TQuietDecoders Quiet;
        TDecoderWatch Watch(Path, DecoderPatience, [Speak = Quiet.Speaker(), Stuck](const std::string& Words) {
            Speak();
            Stuck(Words);
        });
        TWatchedSink Watched(Sink, Watch);
        DecodeAudio(Path, Header, Watched);
    } catch (const TAudioError&) {
        // libsndfile reads no Ogg stream cut within its first pages.
        if (Header.EndsEarly && Sink.Frames() == 0)
            throw TAudioError("'" + Path + "' is cut short: its end is missing, and what is there cannot be read");
        throw;
    }
    Sink.Finish();
}

// Samples scaled by Factor, made into bytes for Bytes; counts into Clipped
// those beyond full scale.
void Emit(std::span<float> Samples, float Factor, std::size_t& Clipped, const TByteSink& Bytes)
{
    for (std::size_t At = 0; At < Samples.size(); At += ByteChunk) {
        const std::span<float> Part = Samples.subspan(At, std::min(ByteChunk, Samples.size() - At));
        Clipped += Amplify(Part, Factor);
        const std::vector<unsigned char> Made = BytesOf(Part);
        Bytes(Made);
    }
}

} // namespace

TPreparedAudio PrepareAudio(const std::string& Path, TAudioKind NameKind, const TAudioSettings& Settings,
                            const TByteSink& Bytes, const TStuckDecoder& Stuck)
{
    const TAudioHeader Header = ReadAudioHeader(Path, NameKind);
    TMonoAtRate Sink(Path, Header, Settings, nullptr);
    Decode(Path, Header, Sink, Stuck);
    TPreparedAudio Prepared;
    Prepared.Kind = Header.Kind;
    Prepared.CutShort = Header.EndsEarly || Sink.BrokenOff();
    // Damage the audio stops at is said as such, not as a cut.
    // The length stated holds the frames of damage that the decoders
    // went over.
    if (Header.FramesBeforeDamage)
        Prepared.CutShort = false;
    else if (Header.Skipped) {
    } else if (Header.StatedFrames && FallsShort(Header.Kind, *Header.StatedFrames, Sink.Frames())) {
        Prepared.CutShort = true;
        Prepared.StatedSeconds = static_cast<double>(*Header.StatedFrames) / Sink.Format().Rate;
        Prepared.StatedFrames = *Header.StatedFrames;
    }
    if (Header.Damage) {
        Prepared.DamageAt = Header.Damage->At;
        Prepared.DamagedBytes = Header.Damage->Bytes;
        Prepared.BeforeDamage = Header.FramesBeforeDamage.has_value();
    }
    Prepared.SourceRate = Sink.Format().Rate;
    Prepared.Channels = Sink.Format().Channels;
    Prepared.LoudStart = Sink.Format().LoudStart;
    Prepared.Seconds = Sink.Seconds();
    Prepared.Frames = Sink.Frames();
    Prepared.Peak = Sink.Peak();
    if (Prepared.Peak < SilenceFloor)
        Prepared.Peak = 0;
    float Factor = 1;
    if (Settings.GainDb)
        Factor = static_cast<float>(std::pow(10.0, *Settings.GainDb / 20.0));
    else if (Prepared.Peak > 0)
        Factor = 1.0F / Prepared.Peak;
    Prepared.Count = Sink.Count();
    if (std::vector<float>* Held = Sink.Held()) {
        Emit(*Held, Factor, Prepared.Clipped, Bytes);
        return Prepared;
    }
    // Too many to hold: read again, each chunk made into bytes as it comes.
    TMonoAtRate Again(Path, Header, Settings, [&](std::span<float> Made) {
        Emit(Made, Factor, Prepared.Clipped, Bytes);
    });
    Decode(Path, Header, Again, Stuck);
    if (Again.Count() != Prepared.Count || Again.Peak() != Sink.Peak())
        throw TAudioError("'" + Path + "': its decoder gives other audio on a second reading; convert it to WAV first");
    return Prepared;
}
