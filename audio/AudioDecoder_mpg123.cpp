// Decoding MP3 with libmpg123, to 32-bit float; the encoder delay and
// padding that a LAME tag states are trimmed here, as the header reads
// them, and as libmpg123's gapless mode would: after the 529 frames that an
// MPEG decoder's filter bank delays by. Its own mode would trim nothing of
// a file whose tag fails its checksum, which the Windows edition trims.

#include "AudioDecoder_mpg123.h"

#include "AudioHeader.h"
#include "SampleBytes.h"
#include "SharedLibrary.h"

#include "platform/FileSystem.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The name a function has in the library, after mpg123.h's renaming of
// those that take file offsets.
#define TINDREL2_NAME_OF(F) TINDREL2_TEXT_OF(F)
#define TINDREL2_TEXT_OF(F) #F

struct TMpg123 {
    explicit TMpg123(const std::string& ForFile) : Library("libmpg123.so.0", ForFile) {}

    template <typename TFunction>
    TFunction* Get(const char* Name) const
    {
        return Library.Function<TFunction>(Name);
    }

    TSharedLibrary Library;
    decltype(&mpg123_init) Init = Get<decltype(mpg123_init)>("mpg123_init");
    decltype(&mpg123_new) New = Get<decltype(mpg123_new)>("mpg123_new");
    decltype(&mpg123_delete) Delete = Get<decltype(mpg123_delete)>("mpg123_delete");
    decltype(&mpg123_param) Param = Get<decltype(mpg123_param)>(TINDREL2_NAME_OF(mpg123_param));
    decltype(&mpg123_format_none) FormatNone = Get<decltype(mpg123_format_none)>("mpg123_format_none");
    decltype(&mpg123_format) Format = Get<decltype(mpg123_format)>("mpg123_format");
    decltype(&mpg123_rates) Rates = Get<decltype(mpg123_rates)>("mpg123_rates");
    decltype(&mpg123_open_fd) OpenFd = Get<decltype(mpg123_open_fd)>(TINDREL2_NAME_OF(mpg123_open_fd));
    decltype(&mpg123_getformat) GetFormat = Get<decltype(mpg123_getformat)>("mpg123_getformat");
    decltype(&mpg123_read) Read = Get<decltype(mpg123_read)>("mpg123_read");
    decltype(&mpg123_strerror) ErrorText = Get<decltype(mpg123_strerror)>("mpg123_strerror");
};

} // namespace

void DecodeMp3(const std::string& Path, const TAudioHeader& Header, TAudioSink& Sink)
{
    const TMpg123 Mp(Path);
    const std::string Quoted = "'" + Path + "'";
    (void)Mp.Init();
    int Failed = MPG123_OK;
    const auto DeleteHandle = [&Mp](mpg123_handle* H) { Mp.Delete(H); };
    const std::unique_ptr<mpg123_handle, decltype(DeleteHandle)> Handle(Mp.New(nullptr, &Failed), DeleteHandle);
    if (!Handle)
        throw TAudioError(Quoted + ": its audio cannot be read (libmpg123 does not start)");
    mpg123_handle* const H = Handle.get();
    (void)Mp.Param(H, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    (void)Mp.Param(H, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    constexpr std::uint64_t DecoderDelay = 529;
    std::uint64_t Skip = 0;
    std::uint64_t Keep = UINT64_MAX;
    if (Header.Mp3Gap && Header.StatedFrames) {
        Skip = Header.Mp3Gap->Delay + DecoderDelay;
        Keep = *Header.StatedFrames;
    }
    // Over damage of any length to the next frame, as other decoders do.
    (void)Mp.Param(H, MPG123_RESYNC_LIMIT, -1, 0);
    // Float at any rate and channels the stream has, nothing converted.
    (void)Mp.FormatNone(H);
    const long* Rates = nullptr;
    std::size_t RateCount = 0;
    Mp.Rates(&Rates, &RateCount);
    for (std::size_t R = 0; R < RateCount; ++R)
        (void)Mp.Format(H, Rates[R], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // Opened by the file layer, so that a file that can't be opened fails
    // as a raw sample would.
    TFileHandle File = OpenForReading(Path, TSharing::ReadWrite);
    if (Mp.OpenFd(H, File.Native()) != MPG123_OK)
        throw TAudioError(Quoted + ": its audio cannot be read (" + Mp.ErrorText(H) + ")");

    // Floats, which libmpg123 fills as bytes.
    std::vector<float> Buffer(1 << 14);
    std::vector<float> Mono;
    unsigned Channels = 0;
    bool Any = false;
    // Failures in a row.
    int Failures = 0;
    constexpr int MostFailures = 64;
    for (;;) {
        std::size_t Done = 0;
        const int Got = Mp.Read(H, Buffer.data(), Buffer.size() * sizeof(float), &Done);
        if (Got == MPG123_NEW_FORMAT) {
            long Rate = 0;
            int Count = 0;
            int Encoding = 0;
            if (Mp.GetFormat(H, &Rate, &Count, &Encoding) != MPG123_OK || Encoding != MPG123_ENC_FLOAT_32 ||
                Count <= 0 || Rate <= 0)
                throw TAudioError(Quoted + ": its audio format cannot be read (MP3)");
            // A stream whose later frames change their rate or channels is
            // read as far as its first format goes.
            if (Channels != 0) {
                Sink.BreaksOff();
                break;
            }
            Channels = static_cast<unsigned>(Count);
            Sink.Begin({static_cast<double>(Rate), Channels, false});
            continue;
        }
        if (Done > 0 && Channels != 0) {
            std::uint64_t Frames = Done / sizeof(float) / Channels;
            const std::uint64_t Skipped = std::min(Skip, Frames);
            Skip -= Skipped;
            Frames = std::min(Frames - Skipped, Keep);
            Keep -= Frames;
            Mono.clear();
            AppendMono(std::span<const float>(Buffer).subspan(static_cast<std::size_t>(Skipped) * Channels,
                                                             static_cast<std::size_t>(Frames) * Channels),
                       Channels, Mono);
            Sink.Take(Mono);
            Any = Any || !Mono.empty();
        }
        if (Got == MPG123_DONE)
            break;
        // A frame it can't decode: on to the next, as other decoders go,
        // unless nothing comes of it.
        if (Got != MPG123_OK && ++Failures > MostFailures) {
            if (!Any)
                throw TAudioError(Quoted + " is a damaged MP3 file: no frame of it can be decoded");
            Sink.BreaksOff();
            break;
        }
        if (Got == MPG123_OK && Done > 0)
            Failures = 0;
    }
    if (!Any)
        throw TAudioError(Quoted + " holds no audio");
    File.Close();
}
