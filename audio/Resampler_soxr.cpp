// Resampling with libsoxr at its very high quality.

#include "AudioFile.h"
#include "SharedLibrary.h"

#include <soxr.h>

#include <cmath>
#include <memory>

struct TResampler::TState {
    TState(double From, double To, const std::string& ForFile)
        : Path(ForFile), Same(From == To), Ratio(To / From)
    {
        if (Same)
            return;
        Library = std::make_unique<TSharedLibrary>("libsoxr.so.0", Path);
        const auto Create = Library->Function<decltype(soxr_create)>("soxr_create");
        const auto IoSpec = Library->Function<decltype(soxr_io_spec)>("soxr_io_spec");
        const auto QualitySpec = Library->Function<decltype(soxr_quality_spec)>("soxr_quality_spec");
        Process = Library->Function<decltype(soxr_process)>("soxr_process");
        Delete = Library->Function<decltype(soxr_delete)>("soxr_delete");
        const soxr_io_spec_t Io = IoSpec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t Quality = QualitySpec(SOXR_VHQ, 0);
        soxr_error_t Failed = nullptr;
        Soxr = Create(From, To, 1, &Failed, &Io, &Quality, nullptr);
        if (Soxr == nullptr)
            Fail(Failed);
    }
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;
    ~TState()
    {
        if (Soxr != nullptr)
            Delete(Soxr);
    }

    [[noreturn]] void Fail(soxr_error_t Failed) const
    {
        throw TAudioError("'" + Path + "' cannot be resampled (" + (Failed != nullptr ? Failed : "no reason") + ")");
    }

    // In, or the end for nullptr, through the resampler into Out.
    void Run(const float* In, std::size_t Length, std::vector<float>& Out)
    {
        for (;;) {
            const std::size_t At = Out.size();
            const auto Room = static_cast<std::size_t>(std::ceil(static_cast<double>(Length) * Ratio)) + 256;
            Out.resize(At + Room);
            std::size_t Used = 0;
            std::size_t Made = 0;
            if (const soxr_error_t Failed =
                    Process(Soxr, In, Length, In != nullptr ? &Used : nullptr, Out.data() + At, Room, &Made))
                Fail(Failed);
            Out.resize(At + Made);
            if (In != nullptr) {
                In += Used;
                Length -= Used;
                if (Length == 0)
                    return;
            } else if (Made < Room) {
                return;
            }
        }
    }

    std::string Path;
    bool Same;
    double Ratio;
    std::unique_ptr<TSharedLibrary> Library;
    decltype(&soxr_process) Process = nullptr;
    decltype(&soxr_delete) Delete = nullptr;
    soxr_t Soxr = nullptr;
};

TResampler::TResampler(double From, double To, const std::string& Path)
    : FState(std::make_unique<TState>(From, To, Path))
{
}

TResampler::~TResampler() = default;

void TResampler::Take(std::span<const float> In, std::vector<float>& Out)
{
    if (FState->Same)
        Out.insert(Out.end(), In.begin(), In.end());
    else if (!In.empty())
        FState->Run(In.data(), In.size(), Out);
}

void TResampler::Finish(std::vector<float>& Out)
{
    if (!FState->Same)
        FState->Run(nullptr, 0, Out);
}
