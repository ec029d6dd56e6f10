#include "PreparedAudio.h"

#include "SampleBytes.h"

#include <cmath>
#include <cstdio>

namespace {

const float SilenceFloor = std::ldexp(1.0F, -15);

} // namespace

TPreparedAudio PrepareAudio(const std::string& Path, TAudioKind Kind, const TAudioSettings& Settings)
{
    const TDecodedAudio Decoded = DecodeAudio(Path, Kind);
    TPreparedAudio Prepared;
    Prepared.SourceRate = Decoded.Rate;
    Prepared.Channels = Decoded.Channels;
    Prepared.Seconds = static_cast<double>(Decoded.Frames()) / Decoded.Rate;

    const auto First = static_cast<std::size_t>(std::llround(Settings.Start * Decoded.Rate));
    if (First >= Decoded.Frames()) {
        char Text[128];
        (void)std::snprintf(Text, sizeof Text, " holds no audio from %.3f s on: it ends at %.3f s", Settings.Start,
                            Prepared.Seconds);
        throw TAudioError("'" + Path + "'" + Text);
    }
    std::vector<float> Mono = ResampleMono(MixToMono(Decoded, First), Decoded.Rate, Settings.Rate, Path);
    if (Mono.empty())
        throw TAudioError("'" + Path + "' holds no audio");
    Prepared.Peak = PeakOf(Mono);
    // Below one step of 16-bit audio is the rounding of decoders and
    // resamplers (wine's adds noise at -96 dBFS), not sound: scaled to
    // full it would be noise.
    if (Prepared.Peak < SilenceFloor)
        Prepared.Peak = 0;
    if (Settings.GainDb)
        Prepared.Clipped = Amplify(Mono, static_cast<float>(std::pow(10.0, *Settings.GainDb / 20.0)));
    else if (Prepared.Peak > 0)
        (void)Amplify(Mono, 1.0F / Prepared.Peak);
    Prepared.Bytes = BytesOf(Mono);
    return Prepared;
}
