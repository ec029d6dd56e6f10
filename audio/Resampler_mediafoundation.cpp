// Resampling with the Audio Resampler DSP, an IMFTransform, at its highest
// quality where the system takes the setting (wine's resampler does not:
// it resamples at its own). Its filter holds
// back the last few milliseconds, and a drain does not give them on every
// system (wine's gives nothing): silence is fed after the end until they
// are out, and the output cut to the length the input makes at the new
// rate, rounded, as libsoxr makes it.

#include "AudioFile.h"
#include "MediaFoundation.h"

#include <mferror.h>
#include <wmcodecdsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace {

// The resampler's quality setting, as Windows documents it; the headers
// here do not declare it.
MIDL_INTERFACE("E7E9984F-F09F-4da4-903F-6E2E0EFE56B5")
IWMResamplerProps : public IUnknown {
    // The filter's half length, 1 (fastest) to 60 (best).
    virtual HRESULT STDMETHODCALLTYPE SetHalfFilterLength(LONG Length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUserChannelMtx(float* Matrix) = 0;
};

constexpr GUID IidResamplerProps = {0xE7E9984F, 0xF09F, 0x4DA4, {0x90, 0x3F, 0x6E, 0x2E, 0x0E, 0xFE, 0x56, 0xB5}};
constexpr LONG BestHalfFilterLength = 60;

} // namespace

struct TResampler::TState {
    TState(double From, double To, const std::string& Path) : Same(From == To)
    {
        if (Same)
            return;
        Mf.emplace(Path);
        Mf->Check(Mf->CreateInstance(CLSID_CResamplerMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                                     Transform.OutVoid()),
                  "the system's audio resampler is not there");
        // The best quality, before the types are set, where the system
        // offers the setting; a system without it resamples at its own.
        TComPtr<IWMResamplerProps> Props;
        if (SUCCEEDED(Transform->QueryInterface(IidResamplerProps, Props.OutVoid())) && Props)
            (void)Props->SetHalfFilterLength(BestHalfFilterLength);
        const auto InRate = static_cast<UINT32>(std::lround(From));
        const auto OutRate = static_cast<UINT32>(std::lround(To));
        Mf->Check(Transform->SetInputType(0, FloatAudioType(*Mf, InRate, 1).Get(), 0),
                  "the resampler refuses the audio");
        Mf->Check(Transform->SetOutputType(0, FloatAudioType(*Mf, OutRate, 1).Get(), 0),
                  "the resampler refuses the rate");
        Mf->Check(Transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), "the resampler does not start");
        Ratio = To / From;
        FromRate = From;
    }

    // Takes what the resampler has ready into Out, until it wants more input.
    void TakeOutput(std::size_t ForInput, std::vector<float>& Out)
    {
        const auto Size = static_cast<DWORD>((static_cast<double>(ForInput) * Ratio + 1024) * sizeof(float));
        for (;;) {
            TComPtr<IMFSample> Sample = Mf->NewSample(Size);
            MFT_OUTPUT_DATA_BUFFER Data{};
            Data.pSample = Sample.Get();
            DWORD Status = 0;
            const HRESULT Got = Transform->ProcessOutput(0, 1, &Data, &Status);
            if (Data.pEvents != nullptr)
                Data.pEvents->Release();
            if (Got == MF_E_TRANSFORM_NEED_MORE_INPUT)
                return;
            Mf->Check(Got, "the resampler fails");
            TComPtr<IMFMediaBuffer> Buffer;
            Mf->Check(Sample->ConvertToContiguousBuffer(Buffer.Out()), "the resampler fails");
            const TBufferLock Lock(Buffer.Get(), *Mf);
            const std::size_t At = Out.size();
            Out.resize(At + Lock.Length() / sizeof(float));
            std::memcpy(Out.data() + At, Lock.Data(), (Out.size() - At) * sizeof(float));
            Made += Out.size() - At;
            if (Lock.Length() == 0)
                return;
        }
    }

    // In, as one sample of input, through the resampler into Out.
    void Feed(std::span<const float> In, std::vector<float>& Out)
    {
        const auto Bytes = static_cast<DWORD>(In.size() * sizeof(float));
        TComPtr<IMFSample> Sample = Mf->NewSample(Bytes);
        {
            TComPtr<IMFMediaBuffer> Buffer;
            Mf->Check(Sample->GetBufferByIndex(0, Buffer.Out()), "the resampler fails");
            {
                const TBufferLock Lock(Buffer.Get(), *Mf);
                std::memcpy(Lock.Data(), In.data(), Bytes);
            }
            Mf->Check(Buffer->SetCurrentLength(Bytes), "the resampler fails");
        }
        Mf->Check(Transform->ProcessInput(0, Sample.Get(), 0), "the resampler refuses the audio");
        TakeOutput(In.size(), Out);
    }

    bool Same;
    double Ratio = 1;
    double FromRate = 0;
    std::size_t Taken = 0; // input samples
    std::size_t Made = 0;  // output samples
    std::optional<TMediaFoundation> Mf;
    TComPtr<IMFTransform> Transform;
};

TResampler::TResampler(double From, double To, const std::string& Path)
    : FState(std::make_unique<TState>(From, To, Path))
{
}

TResampler::~TResampler() = default;

void TResampler::Take(std::span<const float> In, std::vector<float>& Out)
{
    if (FState->Same) {
        Out.insert(Out.end(), In.begin(), In.end());
        return;
    }
    if (In.empty())
        return;
    FState->Taken += In.size();
    FState->Feed(In, Out);
}

void TResampler::Finish(std::vector<float>& Out)
{
    if (FState->Same)
        return;
    TState& S = *FState;
    const auto Wanted = static_cast<std::size_t>(std::llround(static_cast<double>(S.Taken) * S.Ratio));
    // 10 ms of silence at a time, a second at most: the filter holds far less.
    const std::vector<float> Silence(static_cast<std::size_t>(std::ceil(S.FromRate / 100)), 0.0F);
    for (int Round = 0; Round < 100 && S.Made < Wanted; ++Round)
        S.Feed(Silence, Out);
    S.Mf->Check(S.Transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), "the resampler does not finish");
    S.TakeOutput(65536, Out);
    // What lies beyond the input's end is the silence's.
    if (S.Made > Wanted)
        Out.resize(Out.size() - std::min(S.Made - Wanted, Out.size()));
}
