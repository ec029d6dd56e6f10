#include "SampleBytes.h"

#include <algorithm>
#include <cmath>

std::vector<float> MixToMono(const TDecodedAudio& Audio, std::size_t First)
{
    const std::size_t Frames = Audio.Frames();
    if (First >= Frames)
        return {};
    std::vector<float> Mono(Frames - First);
    const unsigned Channels = Audio.Channels;
    const float* Frame = Audio.Samples.data() + First * Channels;
    for (float& Out : Mono) {
        float Sum = 0;
        for (unsigned C = 0; C < Channels; ++C)
            Sum += Frame[C];
        Out = Sum / static_cast<float>(Channels);
        Frame += Channels;
    }
    return Mono;
}

float PeakOf(std::span<const float> Samples)
{
    float Peak = 0;
    for (const float S : Samples)
        Peak = std::max(Peak, std::fabs(S));
    return Peak;
}

std::size_t Amplify(std::span<float> Samples, float Factor)
{
    std::size_t Beyond = 0;
    for (float& S : Samples) {
        S *= Factor;
        if (std::fabs(S) > 1.0F)
            ++Beyond;
    }
    return Beyond;
}

unsigned char ValueOf(float Sample)
{
    const float Step = std::nearbyint(Sample * 64.0F);
    const float Value = std::clamp(static_cast<float>(SilenceValue) + Step, 0.0F, 127.0F);
    return static_cast<unsigned char>(Value);
}

std::vector<unsigned char> BytesOf(std::span<const float> Samples)
{
    std::vector<unsigned char> Bytes(Samples.size());
    std::transform(Samples.begin(), Samples.end(), Bytes.begin(),
                   [](float S) { return static_cast<unsigned char>(ValueOf(S) * 2); });
    return Bytes;
}
