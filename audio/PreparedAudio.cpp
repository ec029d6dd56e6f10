#include "PreparedAudio.h"

#include "SampleBytes.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Below one step of 16-bit audio is the rounding of decoders and
// resamplers (wine's adds noise at -96 dBFS), not sound: scaled to full it
// would be noise.
const float SilenceFloor = std::ldexp(1.0F, -15);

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

    const TAudioFormat& Format() const noexcept { return FFormat; }
    double Seconds() const noexcept { return static_cast<double>(FFrames) / FFormat.Rate; }

private:
    const std::string& FPath;
    const TAudioSettings& FSettings;
    TAudioFormat FFormat;
    std::size_t FSkip = 0;
    std::size_t FFrames = 0;
    bool FAny = false; // frames from the start on
    std::unique_ptr<TResampler> FResampler;
    std::vector<float> FOut;
};

} // namespace

TPreparedAudio PrepareAudio(const std::string& Path, TAudioKind Kind, const TAudioSettings& Settings)
{
    TMonoAtRate Sink(Path, Settings);
    DecodeAudio(Path, Kind, Sink);
    std::vector<float> Mono = Sink.Finish();
    TPreparedAudio Prepared;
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
