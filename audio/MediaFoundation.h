#pragma once

// Media Foundation for one decoding or resampling: the system's COM and
// Media Foundation libraries loaded, COM and Media Foundation started, and
// stopped again in reverse order when this object goes.

#include "ComPtr.h"
#include "SharedLibrary.h"

#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <exception>
#include <string>

class TMediaFoundation {
public:
    explicit TMediaFoundation(const std::string& ForFile);
    TMediaFoundation(const TMediaFoundation&) = delete;
    TMediaFoundation& operator=(const TMediaFoundation&) = delete;
    ~TMediaFoundation();

    // Raises TAudioError, naming the file, with What and the code.
    [[noreturn]] void Fail(const std::string& What, HRESULT Code) const;
    // Fail() unless Code is a success.
    void Check(HRESULT Code, const char* What) const
    {
        if (FAILED(Code))
            Fail(What, Code);
    }

    TComPtr<IMFMediaType> NewMediaType() const;
    // A sample holding one buffer of Size bytes, its length still 0.
    TComPtr<IMFSample> NewSample(DWORD Size) const;

private:
    std::string FForFile;
    TSharedLibrary FOle32;
    TSharedLibrary FMfPlat;
    TSharedLibrary FMfReadWrite;

public:
    decltype(&CoCreateInstance) CreateInstance = FOle32.Function<decltype(CoCreateInstance)>("CoCreateInstance");
    decltype(&MFCreateSourceReaderFromURL) CreateSourceReader =
        FMfReadWrite.Function<decltype(MFCreateSourceReaderFromURL)>("MFCreateSourceReaderFromURL");
    decltype(&MFCreateSourceReaderFromByteStream) CreateSourceReaderFromStream =
        FMfReadWrite.Function<decltype(MFCreateSourceReaderFromByteStream)>("MFCreateSourceReaderFromByteStream");
    // Not declared by the headers here.
    using TCreateByteStreamOnStream = HRESULT WINAPI(IStream* Stream, IMFByteStream** ByteStream);
    TCreateByteStreamOnStream* CreateByteStreamOnStream =
        FMfPlat.Function<TCreateByteStreamOnStream>("MFCreateMFByteStreamOnStream");

private:
    decltype(&CoInitializeEx) FCoInitializeEx = FOle32.Function<decltype(CoInitializeEx)>("CoInitializeEx");
    decltype(&CoUninitialize) FCoUninitialize = FOle32.Function<decltype(CoUninitialize)>("CoUninitialize");
    decltype(&MFStartup) FStartup = FMfPlat.Function<decltype(MFStartup)>("MFStartup");
    decltype(&MFShutdown) FShutdown = FMfPlat.Function<decltype(MFShutdown)>("MFShutdown");
    decltype(&MFCreateMediaType) FCreateMediaType = FMfPlat.Function<decltype(MFCreateMediaType)>("MFCreateMediaType");
    decltype(&MFCreateSample) FCreateSample = FMfPlat.Function<decltype(MFCreateSample)>("MFCreateSample");
    decltype(&MFCreateMemoryBuffer) FCreateMemoryBuffer =
        FMfPlat.Function<decltype(MFCreateMemoryBuffer)>("MFCreateMemoryBuffer");
    int FExceptionsAtStart = std::uncaught_exceptions();
    bool FComStarted = false;
    bool FStarted = false;
};

// A media buffer's bytes while this object lives.
class TBufferLock {
public:
    TBufferLock(IMFMediaBuffer* Buffer, const TMediaFoundation& Mf);
    TBufferLock(const TBufferLock&) = delete;
    TBufferLock& operator=(const TBufferLock&) = delete;
    ~TBufferLock() { (void)FBuffer->Unlock(); }

    BYTE* Data() const noexcept { return FData; }
    DWORD Length() const noexcept { return FLength; }

private:
    IMFMediaBuffer* FBuffer;
    BYTE* FData = nullptr;
    DWORD FLength = 0;
};

// A media type of 32-bit float samples, interleaved.
TComPtr<IMFMediaType> FloatAudioType(const TMediaFoundation& Mf, UINT32 Rate, UINT32 Channels);
