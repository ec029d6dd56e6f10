// Decoding with libsndfile, which Debian builds with FLAC, Ogg Vorbis and
// Opus; MP3 goes to libmpg123 itself.

#include "AudioDecoder_mpg123.h"
#include "AudioFile.h"
#include "AudioHeader.h"
#include "SampleBytes.h"
#include "SharedLibrary.h"

#include "platform/FileSystem.h"

#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The functions of libsndfile this decoder uses.
struct TSndfile {
    explicit TSndfile(const std::string& ForFile) : Library("libsndfile.so.1", ForFile) {}

    TSharedLibrary Library;
    decltype(&sf_open_fd) OpenFd = Library.Function<decltype(sf_open_fd)>("sf_open_fd");
    decltype(&sf_open_virtual) OpenVirtual = Library.Function<decltype(sf_open_virtual)>("sf_open_virtual");
    decltype(&sf_readf_float) ReadFloat = Library.Function<decltype(sf_readf_float)>("sf_readf_float");
    decltype(&sf_error) Error = Library.Function<decltype(sf_error)>("sf_error");
    decltype(&sf_strerror) ErrorText = Library.Function<decltype(sf_strerror)>("sf_strerror");
    decltype(&sf_close) Close = Library.Function<decltype(sf_close)>("sf_close");
};

// The containers a name's kind stands for.
bool IsOfKind(int Format, TAudioKind Kind)
{
    const int Container = Format & SF_FORMAT_TYPEMASK;
    switch (Kind) {
    case TAudioKind::Wav:
        return Container == SF_FORMAT_WAV || Container == SF_FORMAT_WAVEX || Container == SF_FORMAT_RF64;
    case TAudioKind::Aiff:
        return Container == SF_FORMAT_AIFF;
    case TAudioKind::Flac:
        return Container == SF_FORMAT_FLAC;
    case TAudioKind::Ogg:
        return Container == SF_FORMAT_OGG;
    case TAudioKind::Mp3: // libmpg123's (DecodeAudio), never libsndfile's
        break;
    }
    return false;
}

// A file without a stretch of damage that libsndfile stops at, where
// other decoders go on to the next frame: read through libsndfile's
// virtual input, with the file's own offsets past the stretch.
class TFileWithout {
public:
    TFileWithout(TNativeFile File, std::uint64_t Size, const TAudioHeader::TDamage& Gap)
        : FFile(File), FSize(Size - std::min(Size, Gap.Bytes)), FGap(Gap)
    {
    }

    SF_VIRTUAL_IO Io() const
    {
        SF_VIRTUAL_IO Io{};
        Io.get_filelen = [](void* Self) { return static_cast<sf_count_t>(Of(Self).FSize); };
        Io.seek = [](sf_count_t Offset, int Whence, void* Self) {
            TFileWithout& F = Of(Self);
            const sf_count_t From = Whence == SEEK_CUR ? static_cast<sf_count_t>(F.FAt)
                                    : Whence == SEEK_END ? static_cast<sf_count_t>(F.FSize)
                                                         : 0;
            F.FAt = static_cast<std::uint64_t>(std::max<sf_count_t>(0, From + Offset));
            return static_cast<sf_count_t>(F.FAt);
        };
        Io.read = [](void* Buffer, sf_count_t Count, void* Self) { return Of(Self).Read(Buffer, Count); };
        Io.write = [](const void*, sf_count_t, void*) { return sf_count_t{0}; };
        Io.tell = [](void* Self) { return static_cast<sf_count_t>(Of(Self).FAt); };
        return Io;
    }

private:
    static TFileWithout& Of(void* Self) { return *static_cast<TFileWithout*>(Self); }

    sf_count_t Read(void* Buffer, sf_count_t Count)
    {
        auto* Into = static_cast<char*>(Buffer);
        sf_count_t Done = 0;
        while (Done < Count && FAt < FSize) {
            // Before the gap, up to it; after it, shifted past it.
            const bool Before = FAt < FGap.At;
            const std::uint64_t Real = Before ? FAt : FAt + FGap.Bytes;
            const std::uint64_t Room = Before ? FGap.At - FAt : FSize - FAt;
            const auto Want = static_cast<std::size_t>(std::min<std::uint64_t>(Room, static_cast<std::uint64_t>(Count - Done)));
            const ssize_t Got = ::pread(FFile, Into + Done, Want, static_cast<off_t>(Real));
            if (Got <= 0)
                break;
            Done += Got;
            FAt += static_cast<std::uint64_t>(Got);
        }
        return Done;
    }

    TNativeFile FFile;
    std::uint64_t FSize;
    TAudioHeader::TDamage FGap;
    std::uint64_t FAt = 0;
};

} // namespace

void DecodeAudio(const std::string& Path, const TAudioHeader& Header, TAudioSink& Sink)
{
    const TAudioKind Kind = Header.Kind;
    if (Kind == TAudioKind::Mp3) {
        DecodeMp3(Path, Header, Sink);
        return;
    }
    const TSndfile Sf(Path);
    // Opened by the file layer, so that a file that can't be opened fails
    // as a raw sample would.
    TFileHandle File = OpenForReading(Path, TSharing::ReadWrite);
    SF_INFO Info{};
    const auto CloseSound = [&Sf](SNDFILE* S) { (void)Sf.Close(S); };
    std::optional<TFileWithout> Without;
    SF_VIRTUAL_IO Io{};
    if (Header.Skipped) {
        Without.emplace(File.Native(), FileSizeOf(File), *Header.Skipped);
        Io = Without->Io();
    }
    const std::unique_ptr<SNDFILE, decltype(CloseSound)> Sound(
        Without ? Sf.OpenVirtual(&Io, SFM_READ, &Info, &*Without) : Sf.OpenFd(File.Native(), SFM_READ, &Info, SF_FALSE),
        CloseSound);
    const std::string Quoted = "'" + Path + "'";
    if (!Sound) {
        // Known to the library but not readable by it: a coding it lacks,
        // a header it finds broken past its first bytes.
        if (Sf.Error(nullptr) != SF_ERR_UNRECOGNISED_FORMAT)
            throw TAudioError(Quoted + ": its audio format cannot be read (" + Header.Coding + ": " +
                              Sf.ErrorText(nullptr) + ")");
        throw TAudioError(NotOfKind(Path, Kind));
    }
    if (!IsOfKind(Info.format, Kind))
        throw TAudioError(NotOfKind(Path, Kind));
    if (Info.channels <= 0 || Info.samplerate <= 0)
        throw TAudioError(Quoted + " holds no audio");

    const auto Channels = static_cast<unsigned>(Info.channels);
    Sink.Begin({static_cast<double>(Info.samplerate), Channels, false});
    // The frame count is a guess for some formats (MP3): read to the end.
    constexpr sf_count_t Chunk = 8192;
    std::vector<float> Frames(static_cast<std::size_t>(Chunk) * Channels);
    std::vector<float> Mono;
    bool Any = false;
    for (;;) {
        const sf_count_t Got = Sf.ReadFloat(Sound.get(), Frames.data(), Chunk);
        if (Got <= 0)
            break;
        Mono.clear();
        AppendMono(std::span<const float>(Frames).first(static_cast<std::size_t>(Got) * Channels), Channels, Mono);
        Sink.Take(Mono);
        Any = true;
    }
    if (Sf.Error(Sound.get()) != SF_ERR_NO_ERROR) {
        if (!Any)
            throw TAudioError(Quoted + ": its audio cannot be read (" + Sf.ErrorText(Sound.get()) + ")");
        Sink.BreaksOff();
    }
    if (!Any)
        throw TAudioError(Quoted + " holds no audio");
    File.Close();
}
