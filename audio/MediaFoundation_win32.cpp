#include "MediaFoundation.h"

#include <cstdio>
#include <exception>

TMediaFoundation::TMediaFoundation(const std::string& ForFile)
    : FForFile(ForFile), FOle32("ole32.dll", ForFile), FMfPlat("mfplat.dll", ForFile),
      FMfReadWrite("mfreadwrite.dll", ForFile)
{
    const HRESULT Com = FCoInitializeEx(nullptr, COINIT_MULTITHREADED);
    FComStarted = SUCCEEDED(Com);
    if (FAILED(Com) && Com != RPC_E_CHANGED_MODE)
        Fail("COM does not start", Com);
    Check(FStartup(MF_VERSION, MFSTARTUP_NOSOCKET), "Media Foundation does not start");
    FStarted = true;
}

TMediaFoundation::~TMediaFoundation()
{
    // Not while a failure unwinds: a source that failed may still have
    // work queued, and shutting down under it crashes (seen under wine);
    // the program ends with the error right after.
    if (FStarted && std::uncaught_exceptions() == FExceptionsAtStart)
        (void)FShutdown();
    if (FComStarted)
        FCoUninitialize();
}

void TMediaFoundation::Fail(const std::string& What, HRESULT Code) const
{
    char Hex[16];
    (void)std::snprintf(Hex, sizeof Hex, "0x%08lX", static_cast<unsigned long>(Code));
    throw TAudioError("'" + FForFile + "': " + What + " (" + Hex + ")");
}

TComPtr<IMFMediaType> TMediaFoundation::NewMediaType() const
{
    TComPtr<IMFMediaType> Type;
    Check(FCreateMediaType(Type.Out()), "no media type");
    return Type;
}

TComPtr<IMFSample> TMediaFoundation::NewSample(DWORD Size) const
{
    TComPtr<IMFMediaBuffer> Buffer;
    Check(FCreateMemoryBuffer(Size, Buffer.Out()), "no media buffer");
    TComPtr<IMFSample> Sample;
    Check(FCreateSample(Sample.Out()), "no media sample");
    Check(Sample->AddBuffer(Buffer.Get()), "no media sample");
    return Sample;
}

TBufferLock::TBufferLock(IMFMediaBuffer* Buffer, const TMediaFoundation& Mf) : FBuffer(Buffer)
{
    DWORD MaxLength = 0;
    Mf.Check(Buffer->Lock(&FData, &MaxLength, &FLength), "a media buffer cannot be read");
}

TComPtr<IMFMediaType> FloatAudioType(const TMediaFoundation& Mf, UINT32 Rate, UINT32 Channels)
{
    TComPtr<IMFMediaType> Type = Mf.NewMediaType();
    const UINT32 Align = Channels * sizeof(float);
    const HRESULT Set[] = {
        Type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio),
        Type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float),
        Type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, Channels),
        Type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, Rate),
        Type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 32),
        Type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, Align),
        Type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, Align * Rate),
        Type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE),
    };
    for (const HRESULT Code : Set)
        Mf.Check(Code, "no media type");
    return Type;
}
