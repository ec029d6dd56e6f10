#include "SampleBytes.h"

#include <algorithm>
#include <cmath>

void AppendMono(std::span<const float> Frames, unsigned Channels, std::vector<float>& Mono)
{
    const std::size_t Count = Frames.size() / Channels;
    const std::size_t At = Mono.size();
    Mono.resize(At + Count);
    float* Out = Mono.data() + At;
    if (Channels == 1) {
        std::copy_n(Frames.begin(), Count, Out);
        return;
    }
    const float Share = 1.0F / static_cast<float>(Channels);
    const float* Frame = Frames.data();
    for (std::size_t F = 0; F < Count; ++F, Frame += Channels) {
        float Sum = 0;
        for (unsigned C = 0; C < Channels; ++C)
            Sum += Frame[C];
        Out[F] = Sum * Share;
    }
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
