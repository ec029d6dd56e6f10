// Decoding with libsndfile, which Debian builds with FLAC, Ogg Vorbis and
// Opus; MP3 goes to libmpg123 itself.

#include "AudioDecoder_mpg123.h"
#include "AudioFile.h"
#include "AudioHeader.h"
#include "SampleBytes.h"
#include "SharedLibrary.h"

#include "platform/FileSystem.h"

#include <sndfile.h>

#include <cstdio>
#include <memory>

namespace {

// The functions of libsndfile this decoder uses.
struct TSndfile {
    explicit TSndfile(const std::string& ForFile) : Library("libsndfile.so.1", ForFile) {}

    TSharedLibrary Library;
    decltype(&sf_open_fd) OpenFd = Library.Function<decltype(sf_open_fd)>("sf_open_fd");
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
    case TAudioKind::Mp3:
        break;
    }
    return Container == SF_FORMAT_MPEG;
}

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
    const std::unique_ptr<SNDFILE, decltype(CloseSound)> Sound(Sf.OpenFd(File.Native(), SFM_READ, &Info, SF_FALSE),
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
    Sink.Begin({static_cast<double>(Info.samplerate), Channels});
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
