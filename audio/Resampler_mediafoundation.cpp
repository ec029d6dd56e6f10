// Resampling with the Audio Resampler DSP, an IMFTransform, at its own
// quality (the headers here do not declare its setting).

#include "AudioFile.h"
#include "MediaFoundation.h"

#include <mferror.h>
#include <wmcodecdsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Takes what the resampler has ready into Out, until it wants more input.
void TakeOutput(IMFTransform& Resampler, const TMediaFoundation& Mf, DWORD Size, std::vector<float>& Out)
{
    for (;;) {
        TComPtr<IMFSample> Sample = Mf.NewSample(Size);
        MFT_OUTPUT_DATA_BUFFER Data{};
        Data.pSample = Sample.Get();
        DWORD Status = 0;
        const HRESULT Got = Resampler.ProcessOutput(0, 1, &Data, &Status);
        if (Data.pEvents != nullptr)
            Data.pEvents->Release();
        if (Got == MF_E_TRANSFORM_NEED_MORE_INPUT)
            return;
        Mf.Check(Got, "the resampler fails");
        TComPtr<IMFMediaBuffer> Buffer;
        Mf.Check(Sample->ConvertToContiguousBuffer(Buffer.Out()), "the resampler fails");
        const TBufferLock Lock(Buffer.Get(), Mf);
        const std::size_t At = Out.size();
        Out.resize(At + Lock.Length() / sizeof(float));
        std::memcpy(Out.data() + At, Lock.Data(), (Out.size() - At) * sizeof(float));
        if (Lock.Length() == 0)
            return;
    }
}

} // namespace

std::vector<float> ResampleMono(std::span<const float> Samples, double From, double To, const std::string& Path)
{
    if (From == To)
        return {Samples.begin(), Samples.end()};
    const TMediaFoundation Mf(Path);
    TComPtr<IMFTransform> Resampler;
    Mf.Check(Mf.CreateInstance(CLSID_CResamplerMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                               Resampler.OutVoid()),
             "the system's audio resampler is not there");
    const auto InRate = static_cast<UINT32>(std::lround(From));
    const auto OutRate = static_cast<UINT32>(std::lround(To));
    Mf.Check(Resampler->SetInputType(0, FloatAudioType(Mf, InRate, 1).Get(), 0), "the resampler refuses the audio");
    Mf.Check(Resampler->SetOutputType(0, FloatAudioType(Mf, OutRate, 1).Get(), 0), "the resampler refuses the rate");
    Mf.Check(Resampler->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), "the resampler does not start");

    std::vector<float> Out;
    Out.reserve(static_cast<std::size_t>(std::ceil(static_cast<double>(Samples.size()) * To / From)) + 1);
    constexpr std::size_t Chunk = 65536;
    const auto OutSize = static_cast<DWORD>((static_cast<double>(Chunk) * To / From + 1024) * sizeof(float));
    for (std::size_t At = 0; At < Samples.size(); At += Chunk) {
        const std::size_t N = std::min(Chunk, Samples.size() - At);
        TComPtr<IMFSample> In = Mf.NewSample(static_cast<DWORD>(N * sizeof(float)));
        {
            TComPtr<IMFMediaBuffer> Buffer;
            Mf.Check(In->GetBufferByIndex(0, Buffer.Out()), "the resampler fails");
            {
                const TBufferLock Lock(Buffer.Get(), Mf);
                std::memcpy(Lock.Data(), Samples.data() + At, N * sizeof(float));
            }
            Mf.Check(Buffer->SetCurrentLength(static_cast<DWORD>(N * sizeof(float))), "the resampler fails");
        }
        Mf.Check(Resampler->ProcessInput(0, In.Get(), 0), "the resampler refuses the audio");
        TakeOutput(*Resampler.Get(), Mf, OutSize, Out);
    }
    Mf.Check(Resampler->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), "the resampler does not finish");
    TakeOutput(*Resampler.Get(), Mf, OutSize, Out);
    return Out;
}
