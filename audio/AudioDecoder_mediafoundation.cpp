// Decoding with Media Foundation's source reader, to 32-bit float at the
// file's own rate and channels (the reader does not convert rates on
// every system; the resampler does that).

#include "AudioFile.h"
#include "MediaFoundation.h"
#include "SampleBytes.h"

#include "platform/FileSystem.h"
#include "platform/WideText.h"

#include <mferror.h>

#include <cstdint>
#include <span>

namespace {

// A coding, which the header names, that this system's decoders refuse.
[[noreturn]] void CannotDecode(const std::string& Path, const std::string& Coding)
{
    throw TAudioError("'" + Path + "': its audio format cannot be read (" + Coding +
                      ", which this Windows cannot decode)");
}

// The audio of the file Url into Sink, or only read for nullptr; returns a
// hash of the decoded samples.
std::uint64_t ReadAudio(const TMediaFoundation& Mf, const std::wstring& Url, const std::string& Path,
                        const std::string& Coding, TAudioSink* Sink)
{
    const std::string Quoted = "'" + Path + "'";
    TComPtr<IMFSourceReader> Reader;
    // The header has shown the kind: a reader that refuses it (none for
    // AIFF on many systems, none for some codings) cannot decode it.
    if (FAILED(Mf.CreateSourceReader(Url.c_str(), nullptr, Reader.Out())))
        CannotDecode(Path, Coding);
    const auto Stream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
    (void)Reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    if (FAILED(Reader->SetStreamSelection(Stream, TRUE)))
        throw TAudioError(Quoted + " holds no audio");

    TComPtr<IMFMediaType> Wanted = Mf.NewMediaType();
    Mf.Check(Wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio), "no media type");
    Mf.Check(Wanted->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float), "no media type");
    if (FAILED(Reader->SetCurrentMediaType(Stream, nullptr, Wanted.Get())))
        CannotDecode(Path, Coding);
    TComPtr<IMFMediaType> Got;
    Mf.Check(Reader->GetCurrentMediaType(Stream, Got.Out()), "its audio format cannot be read");
    UINT32 Rate = 0;
    UINT32 Channels = 0;
    UINT32 Bits = 0;
    GUID Subtype{};
    if (FAILED(Got->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &Rate)) ||
        FAILED(Got->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &Channels)) ||
        FAILED(Got->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &Bits)) || FAILED(Got->GetGUID(MF_MT_SUBTYPE, &Subtype)) ||
        Subtype != MFAudioFormat_Float || Bits != 32)
        CannotDecode(Path, Coding);
    if (Rate == 0 || Channels == 0)
        throw TAudioError(Quoted + " holds no audio");

    if (Sink != nullptr)
        Sink->Begin({static_cast<double>(Rate), Channels});
    std::vector<float> Mono;
    bool Any = false;
    std::uint64_t Hash = 14695981039346656037ULL; // FNV-1a
    for (;;) {
        DWORD Flags = 0;
        TComPtr<IMFSample> Sample;
        const HRESULT Read = Reader->ReadSample(Stream, 0, nullptr, &Flags, nullptr, Sample.Out());
        if (FAILED(Read) || (Flags & MF_SOURCE_READERF_ERROR) != 0) {
            if (Any) {
                if (Sink != nullptr)
                    Sink->BreaksOff();
                break;
            }
            if (FAILED(Read))
                Mf.Fail("its audio cannot be read", Read);
            throw TAudioError(Quoted + ": its audio cannot be read");
        }
        if (Sample) {
            TComPtr<IMFMediaBuffer> Buffer;
            Mf.Check(Sample->ConvertToContiguousBuffer(Buffer.Out()), "its audio cannot be read");
            const TBufferLock Lock(Buffer.Get(), Mf);
            // Whole frames; the buffer holds floats, as the type says.
            const std::size_t Count = Lock.Length() / sizeof(float) / Channels * Channels;
            Mono.clear();
            AppendMono(std::span<const float>(reinterpret_cast<const float*>(Lock.Data()), Count), Channels, Mono);
            for (std::size_t B = 0; B < Count * sizeof(float); ++B)
                Hash = (Hash ^ Lock.Data()[B]) * 1099511628211ULL;
            if (Sink != nullptr)
                Sink->Take(Mono);
            Any = Any || !Mono.empty();
        }
        if (Flags & MF_SOURCE_READERF_ENDOFSTREAM)
            break;
    }
    if (!Any)
        throw TAudioError(Quoted + " holds no audio");
    return Hash;
}

} // namespace

void DecodeAudio(const std::string& Path, TAudioKind /*Kind*/, const std::string& Coding, TAudioSink& Sink)
{
    // Opened by the file layer first, so that a file that can't be opened
    // fails as a raw sample would.
    OpenForReading(Path, TSharing::ReadWrite).Close();
    const std::optional<std::wstring> Url = WideFromUtf8(Path);
    if (!Url)
        throw TInOutError(ioInvalidFilename, Path, TFileOperation::Open);
    const TMediaFoundation Mf(Path);
    const std::uint64_t Once = ReadAudio(Mf, *Url, Path, Coding, &Sink);
    // Wine's Opus decoder gives other samples on other runs: decoded twice,
    // and refused unless both agree, so that no run pretends to be the one
    // result.
    if (Coding == "Ogg Opus" && ReadAudio(Mf, *Url, Path, Coding, nullptr) != Once)
        throw TAudioError("'" + Path +
                          "': this Windows decodes its Opus audio differently from run to run; convert it "
                          "to WAV or FLAC first");
}
