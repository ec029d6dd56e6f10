// Decoding with Media Foundation's source reader, to 32-bit float at the
// file's own rate and channels (the reader does not convert rates on
// every system; the resampler does that).

#include "AudioFile.h"
#include "AudioHeader.h"
#include "FileStream_win32.h"
#include "MediaFoundation.h"
#include "SampleBytes.h"

#include "platform/FileSystem.h"
#include "platform/WideText.h"

#include <mferror.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace {

// Codings that Windows decodes built in (and wine with GStreamer's base
// and good plugins): a file of one of them that is refused is damaged.
// FLAC and Ogg Vorbis come with Windows 10 and with those plugins, but not
// with every Windows.
bool BuiltIn(const std::string& Coding)
{
    static constexpr std::array<std::string_view, 8> Codings = {
        "MP3", "8-bit PCM WAV", "16-bit PCM WAV", "24-bit PCM WAV", "32-bit PCM WAV", "32-bit float WAV",
        "A-law WAV", "\xC2\xB5-law WAV"};
    return std::find(Codings.begin(), Codings.end(), Coding) != Codings.end();
}

// A file, of the coding the header names, that this system's decoders
// refuse.
[[noreturn]] void CannotDecode(const std::string& Path, const TAudioHeader& Header)
{
    const std::string Quoted = "'" + Path + "'";
    if (BuiltIn(Header.Coding))
        throw TAudioError(Quoted + " is a damaged " + AudioKindName(Header.Kind) + " file: this Windows decodes " +
                          Header.Coding + ", but not this file");
    if (Header.Coding == "FLAC" || Header.Coding == "Ogg Vorbis")
        throw TAudioError(Quoted + ": its audio cannot be read (" + Header.Coding +
                          ": the file is damaged, or this Windows cannot decode it)");
    throw TAudioError(Quoted + ": its audio format cannot be read (" + Header.Coding +
                      ", which this Windows cannot decode)");
}

// The frames of an MP3 to leave out at its start, and how many to keep
// after them, where Reader's decoder keeps the encoder delay and padding
// that its LAME tag states. Some decoders trim them (wine's does for
// LAME's own files, and then says the shorter duration), others do not
// (wine's, for ffmpeg's files); mpg123, as on Linux, trims them after the
// 529 frames that an MPEG decoder's filter bank delays by.
struct TTrim {
    std::uint64_t Skip = 0;
    std::uint64_t Keep = UINT64_MAX;
};

TTrim Mp3Trim(IMFSourceReader& Reader, const TAudioHeader& Header, UINT32 Rate)
{
    if (!Header.Mp3Gap || !Header.StatedFrames)
        return {};
    PROPVARIANT Duration;
    PropVariantInit(&Duration);
    if (FAILED(Reader.GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION,
                                               &Duration)) ||
        Duration.vt != VT_UI8)
        return {};
    // In frames, from units of 100 ns.
    const double Said = static_cast<double>(Duration.uhVal.QuadPart) * Rate / 1e7;
    const auto Whole = static_cast<double>(Header.Mp3Gap->Whole);
    const auto Trimmed = static_cast<double>(*Header.StatedFrames);
    if (std::fabs(Said - Whole) >= std::fabs(Said - Trimmed))
        return {};
    constexpr std::uint64_t DecoderDelay = 529;
    return {Header.Mp3Gap->Delay + DecoderDelay, *Header.StatedFrames};
}

// Reads Stream of Reader to its end or a failure, then seeks it back to
// the start. Wine's decoders begin while the reader is made, and the
// reader's first read seeks them back to the start: how far they got
// depends on the machine's load, and a decoder that keeps its state over a
// seek (wine's Opus one does) then gives other samples on another run.
// Seeking back from the end, where nothing is decoding, makes every run
// start alike.
void SettleAtStart(const TMediaFoundation& Mf, IMFSourceReader& Reader, DWORD Stream, TAudioSink& Life)
{
    for (;;) {
        Life.Alive();
        DWORD Flags = 0;
        TComPtr<IMFSample> Sample;
        if (FAILED(Reader.ReadSample(Stream, 0, nullptr, &Flags, nullptr, Sample.Out())) ||
            (Flags & static_cast<DWORD>(MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM)) != 0)
            break;
    }
    PROPVARIANT Start;
    PropVariantInit(&Start);
    Start.vt = VT_I8;
    Start.hVal.QuadPart = 0;
    Mf.Check(Reader.SetCurrentPosition(GUID_NULL, Start), "its audio cannot be read");
}

// Whether this Windows is wine, whose GStreamer Opus decoder gives the
// first 25 to 200 ms of a file 3 dB too loud (then the same samples as
// libopus), seen with wine 8.
bool UnderWine()
{
    const HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
    return Ntdll != nullptr && GetProcAddress(Ntdll, "wine_get_version") != nullptr;
}

// A source reader of the file Url, or of its first bytes where the header
// says that the rest is a WAV's pad byte, and with a WAV's format mended
// where the header mends it (wine's decoders read no audio of such files,
// which other decoders read); without a FLAC file's spoilt first frame,
// which the header has said is damage (GStreamer's FLAC parser, looking
// for the next frame, may take bytes in it for one and then pass over
// every frame after it, so that wine refuses the whole file). The header
// has shown the kind: a reader that refuses it (none for AIFF on many
// systems, none for some codings) cannot decode it.
TComPtr<IMFSourceReader> NewReader(const TMediaFoundation& Mf, const std::wstring& Url, const std::string& Path,
                                   const TAudioHeader& Header)
{
    TComPtr<IMFSourceReader> Reader;
    if (!Header.PaddedDataEnd && Header.Mends.empty() && !Header.Skipped) {
        if (FAILED(Mf.CreateSourceReader(Url.c_str(), nullptr, Reader.Out())))
            CannotDecode(Path, Header);
        return Reader;
    }
    TFileHandle File = OpenForReading(Path, TSharing::ReadWrite);
    const std::uint64_t Length = Header.PaddedDataEnd ? *Header.PaddedDataEnd : FileSizeOf(File);
    std::vector<TStreamPatch> Patches;
    for (const TAudioHeader::TMend& Mend : Header.Mends)
        Patches.push_back({Mend.At, Mend.Bytes});
    TStreamGap Gap;
    if (Header.Skipped)
        Gap = {Header.Skipped->At, Header.Skipped->Bytes};
    const TComPtr<IStream> Stream = FileStreamOf(std::move(File), Length, std::move(Patches), Gap);
    TComPtr<IMFByteStream> Bytes;
    Mf.Check(Mf.CreateByteStreamOnStream(Stream.Get(), Bytes.Out()), "its audio cannot be read");
    // What the file is, as its name would say it.
    TComPtr<IMFAttributes> Attributes;
    if (SUCCEEDED(Bytes->QueryInterface(IID_IMFAttributes, Attributes.OutVoid()))) {
        (void)Attributes->SetString(MF_BYTESTREAM_CONTENT_TYPE,
                                    Header.Kind == TAudioKind::Flac ? L"audio/flac" : L"audio/wav");
        (void)Attributes->SetString(MF_BYTESTREAM_ORIGIN_NAME, Url.c_str());
    }
    if (FAILED(Mf.CreateSourceReaderFromStream(Bytes.Get(), nullptr, Reader.Out())))
        CannotDecode(Path, Header);
    return Reader;
}

// The audio of the file Url into Sink, or only read for nullptr; returns a
// hash of the decoded samples of an Opus file, whose decoder may give other
// ones on another run, and 0 for any other.
std::uint64_t ReadAudio(const TMediaFoundation& Mf, const std::wstring& Url, const std::string& Path,
                        const TAudioHeader& Header, TAudioSink* Sink, TAudioSink& Life)
{
    const std::string Quoted = "'" + Path + "'";
    TComPtr<IMFSourceReader> Reader = NewReader(Mf, Url, Path, Header);
    const auto Stream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
    (void)Reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    if (FAILED(Reader->SetStreamSelection(Stream, TRUE)))
        throw TAudioError(Quoted + " holds no audio");

    TComPtr<IMFMediaType> Wanted = Mf.NewMediaType();
    Mf.Check(Wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio), "no media type");
    Mf.Check(Wanted->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float), "no media type");
    if (FAILED(Reader->SetCurrentMediaType(Stream, nullptr, Wanted.Get())))
        CannotDecode(Path, Header);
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
        CannotDecode(Path, Header);
    if (Rate == 0 || Channels == 0)
        throw TAudioError(Quoted + " holds no audio");

    SettleAtStart(Mf, *Reader.Get(), Stream, Life);
    TTrim Trim = Mp3Trim(*Reader.Get(), Header, Rate);
    if (Sink != nullptr)
        Sink->Begin({static_cast<double>(Rate), Channels, Header.Opus && UnderWine()});
    std::vector<float> Mono;
    bool Any = false;
    std::uint64_t Hash = Header.Opus ? 14695981039346656037ULL : 0; // FNV-1a
    for (;;) {
        Life.Alive();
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
            std::uint64_t Frames = Lock.Length() / sizeof(float) / Channels;
            const std::uint64_t Skipped = std::min(Trim.Skip, Frames);
            Trim.Skip -= Skipped;
            Frames = std::min(Frames - Skipped, Trim.Keep);
            Trim.Keep -= Frames;
            const std::span<const float> Kept(reinterpret_cast<const float*>(Lock.Data()) + Skipped * Channels,
                                              static_cast<std::size_t>(Frames) * Channels);
            if (Header.Opus)
                for (const float F : Kept) {
                    std::uint32_t Bits32 = 0;
                    std::memcpy(&Bits32, &F, sizeof Bits32);
                    Hash = (Hash ^ Bits32) * 1099511628211ULL;
                }
            if (Sink != nullptr) {
                Mono.clear();
                AppendMono(Kept, Channels, Mono);
                Sink->Take(Mono);
            }
            Any = Any || Frames > 0;
        }
        if (Flags & MF_SOURCE_READERF_ENDOFSTREAM)
            break;
    }
    if (!Any)
        throw TAudioError(Quoted + " holds no audio");
    return Hash;
}

} // namespace

void DecodeAudio(const std::string& Path, const TAudioHeader& Header, TAudioSink& Sink)
{
    // The file layer has opened it for its header already, so that a file
    // that can't be opened failed as a raw sample would.
    const std::optional<std::wstring> Url = WideFromUtf8(Path);
    if (!Url)
        throw TInOutError(ioInvalidFilename, Path, TFileOperation::Open);
    const TMediaFoundation Mf(Path);
    const std::uint64_t Once = ReadAudio(Mf, *Url, Path, Header, &Sink, Sink);
    // An Opus decoder that keeps state beyond what SettleAtStart evens out
    // would give other samples on other runs: decoded twice, and refused
    // unless both agree, so that no run pretends to be the one result.
    if (Header.Opus && ReadAudio(Mf, *Url, Path, Header, nullptr, Sink) != Once)
        throw TAudioError("'" + Path +
                          "': this Windows decodes its Opus audio differently from run to run; convert it "
                          "to WAV or FLAC first");
}
