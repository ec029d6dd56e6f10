#include "PreparedAudio.h"

#include "AudioHeader.h"
#include "SampleBytes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

// One step of 16-bit audio is -90.3 dBFS; dither of a step or two, and the
// rounding of decoders and resamplers (wine's adds noise at -96 dBFS),
// overshoot that by a few dB at most.
const auto SilenceFloor = static_cast<float>(std::pow(10.0, SilenceFloorDb / 20));

// Whether Read frames fall short of a header's Stated ones: lossless files
// by a frame, MP3 by more than two of its frames (decoders trim its ends by
// different rules).
bool FallsShort(TAudioKind Kind, std::uint64_t Stated, std::size_t Read)
{
    const std::uint64_t Slack = Kind == TAudioKind::Mp3 ? 2 * 1152 : 0;
    return Read + Slack < Stated;
}

// The decoded frames from the start on, through the resampler as they come.
class TMonoAtRate : public TAudioSink {
public:
    TMonoAtRate(const std::string& Path, const TAudioSettings& Settings) : FPath(Path), FSettings(Settings) {}

    void Begin(const TAudioFormat& Format) override
    {
        FFormat = Format;
        FSkip = static_cast<std::size_t>(std::llround(FSettings.Start * Format.Rate));
        FResampler = std::make_unique<TResampler>(Format.Rate, FSettings.Rate, FPath);
    }

    void Take(std::span<const float> Mono) override
    {
        FFrames += Mono.size();
        const std::size_t Skipped = std::min(FSkip, Mono.size());
        FSkip -= Skipped;
        if (Skipped < Mono.size()) {
            FResampler->Take(Mono.subspan(Skipped), FOut);
            FAny = true;
        }
    }

    // The samples at the new rate; raises TAudioError when none are left
    // from the start on.
    std::vector<float> Finish()
    {
        if (!FAny) {
            char Text[128];
            (void)std::snprintf(Text, sizeof Text, " holds no audio from %.3f s on: it ends at %.3f s", FSettings.Start,
                                Seconds());
            throw TAudioError("'" + FPath + "'" + Text);
        }
        FResampler->Finish(FOut);
        if (FOut.empty())
            throw TAudioError("'" + FPath + "' holds no audio");
        return std::move(FOut);
    }

    void BreaksOff() override { FBrokenOff = true; }

    const TAudioFormat& Format() const noexcept { return FFormat; }
    bool BrokenOff() const noexcept { return FBrokenOff; }
    std::size_t Frames() const noexcept { return FFrames; }
    double Seconds() const noexcept { return static_cast<double>(FFrames) / FFormat.Rate; }

private:
    const std::string& FPath;
    const TAudioSettings& FSettings;
    TAudioFormat FFormat;
    std::size_t FSkip = 0;
    std::size_t FFrames = 0;
    bool FAny = false; // frames from the start on
    bool FBrokenOff = false;
    std::unique_ptr<TResampler> FResampler;
    std::vector<float> FOut;
};

} // namespace

TPreparedAudio PrepareAudio(const std::string& Path, TAudioKind NameKind, const TAudioSettings& Settings)
{
    const TAudioHeader Header = ReadAudioHeader(Path, NameKind);
    TMonoAtRate Sink(Path, Settings);
    try {
        DecodeAudio(Path, Header, Sink);
    } catch (const TAudioError&) {
        // libsndfile reads no Ogg stream cut within its first pages.
        if (Header.EndsEarly && Sink.Frames() == 0)
            throw TAudioError("'" + Path + "' is cut short: its end is missing, and what is there cannot be read");
        throw;
    }
    std::vector<float> Mono = Sink.Finish();
    TPreparedAudio Prepared;
    Prepared.Kind = Header.Kind;
    Prepared.CutShort = Header.EndsEarly || Sink.BrokenOff();
    if (Header.StatedFrames && FallsShort(Header.Kind, *Header.StatedFrames, Sink.Frames())) {
        Prepared.CutShort = true;
        Prepared.StatedSeconds = static_cast<double>(*Header.StatedFrames) / Sink.Format().Rate;
    }
    Prepared.SourceRate = Sink.Format().Rate;
    Prepared.Channels = Sink.Format().Channels;
    Prepared.Seconds = Sink.Seconds();
    Prepared.Peak = PeakOf(Mono);
    if (Prepared.Peak < SilenceFloor)
        Prepared.Peak = 0;
    if (Settings.GainDb)
        Prepared.Clipped = Amplify(Mono, static_cast<float>(std::pow(10.0, *Settings.GainDb / 20.0)));
    else if (Prepared.Peak > 0)
        (void)Amplify(Mono, 1.0F / Prepared.Peak);
    Prepared.Bytes = BytesOf(Mono);
    return Prepared;
}
