// Resampling with libsoxr at its very high quality.

#include "AudioFile.h"
#include "SharedLibrary.h"

#include <soxr.h>

#include <cmath>

std::vector<float> ResampleMono(std::span<const float> Samples, double From, double To, const std::string& Path)
{
    if (From == To)
        return {Samples.begin(), Samples.end()};
    const TSharedLibrary Library("libsoxr.so.0", Path);
    const auto OneShot = Library.Function<decltype(soxr_oneshot)>("soxr_oneshot");
    const auto IoSpec = Library.Function<decltype(soxr_io_spec)>("soxr_io_spec");
    const auto QualitySpec = Library.Function<decltype(soxr_quality_spec)>("soxr_quality_spec");

    const soxr_io_spec_t Io = IoSpec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t Quality = QualitySpec(SOXR_VHQ, 0);
    std::vector<float> Out(static_cast<std::size_t>(std::ceil(static_cast<double>(Samples.size()) * To / From)) + 1);
    std::size_t Done = 0;
    const soxr_error_t Failed = OneShot(From, To, 1, Samples.data(), Samples.size(), nullptr, Out.data(), Out.size(),
                                        &Done, &Io, &Quality, nullptr);
    if (Failed != nullptr)
        throw TAudioError("'" + Path + "' cannot be resampled (" + Failed + ")");
    Out.resize(Done);
    return Out;
}
