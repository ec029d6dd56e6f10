// The header of an audio file read by its container (AudioContainer.h):
// the container its first bytes say, past an ID3 tag of any size, and its
// frames walked to the end of the file where it has a walk.

#include "AudioContainer.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

// The bytes read for a header: chunks before a WAV's audio, ID3 tags and
// the first MPEG frame lie well within them.
constexpr std::size_t HeadSize = 1 << 20;

// Every container, each of another signature.
const std::array<const TAudioContainer*, 5> Containers = {&WavContainer, &AiffContainer, &FlacContainer,
                                                          &OggContainer, &Mp3Container};

const TAudioContainer* ContainerOf(std::string_view Head)
{
    const std::size_t Tag = Id3Length(Head);
    for (const TAudioContainer* Container : Containers)
        if (Container->Signature(Head, Tag))
            return Container;
    return nullptr;
}

// Up to Size bytes read from File, fewer at its end.
std::string ReadHead(TFileHandle& File, std::size_t Size)
{
    std::string Head(Size, '\0');
    std::size_t Got = 0;
    while (Got < Head.size()) {
        const std::size_t Some = ReadSome(File, Head.data() + Got, Head.size() - Got);
        if (Some == 0)
            break;
        Got += Some;
    }
    Head.resize(Got);
    return Head;
}

} // namespace

std::string RateRefusal(const std::string& Path, TAudioKind Kind, double Rate)
{
    char Text[160];
    const bool Low = !(Rate > MaxFileRate);
    (void)std::snprintf(Text, sizeof Text, " file: it states a rate of %.0f Hz, and no audio file has %s than %.0f Hz",
                        Rate, Low ? "less" : "more", Low ? MinFileRate : MaxFileRate);
    return "'" + Path + "' is a damaged " + AudioKindName(Kind) + Text;
}

std::optional<TAudioKind> AudioKindOfContent(std::string_view Head)
{
    if (const TAudioContainer* Container = ContainerOf(Head))
        return Container->Kind;
    return std::nullopt;
}

TAudioHeader AudioHeaderOf(const std::string& Path, TAudioKind NameKind, std::string_view Head,
                           std::uint64_t FileSize, std::string_view Tail)
{
    const TAudioContainer* Container = ContainerOf(Head);
    if (!Container)
        throw TAudioError(NotOfKind(Path, NameKind));
    TAudioHeader Header;
    Header.Kind = Container->Kind;
    Container->ReadHeader(THeaderBytes(Path, Head, FileSize, Tail), Header);
    return Header;
}

TAudioHeader ReadAudioHeader(const std::string& Path, TAudioKind NameKind)
{
    TFileHandle File = OpenForReading(Path, TSharing::ReadWrite);
    const std::uint64_t WholeSize = FileSizeOf(File);
    std::string Head = ReadHead(File, HeadSize);
    // An ID3 tag of any size before the audio (cover art reaches megabytes):
    // read past, a piece at a time, and the head read from the audio on;
    // offsets within the file count from there.
    std::uint64_t Base = 0;
    if (const std::size_t Tag = Id3Length(Head); Tag > 0 && Tag < WholeSize) {
        if (Tag <= Head.size()) {
            Head.erase(0, Tag);
        } else {
            std::vector<char> Skipped(TailSize);
            for (std::uint64_t Left = Tag - Head.size(); Left > 0;) {
                const std::size_t Some =
                    ReadSome(File, Skipped.data(), static_cast<std::size_t>(std::min<std::uint64_t>(Left, TailSize)));
                if (Some == 0)
                    break;
                Left -= Some;
            }
            Head.clear();
        }
        Head += ReadHead(File, HeadSize - Head.size());
        Base = Tag;
        const TAudioContainer* After = ContainerOf(Head);
        if (!After || !After->AfterId3)
            throw TAudioError(NotOfKind(Path, NameKind));
    }
    const std::uint64_t FileSize = WholeSize - Base;
    // The container's frames, followed to the end of the file.
    const TAudioContainer* Container = ContainerOf(Head);
    std::unique_ptr<TFrameWalk> Walk = Container && Container->WalkFrom ? Container->WalkFrom(Head, Base) : nullptr;
    if (Walk) {
        std::vector<char> Buffer(TailSize);
        for (;;) {
            const std::size_t Some = ReadSome(File, Buffer.data(), Buffer.size());
            if (Some == 0)
                break;
            Walk->Take(std::string_view(Buffer.data(), Some));
        }
        Walk->End();
    }
    File.Close();
    TAudioHeader Header = AudioHeaderOf(Path, NameKind, Head, FileSize, Walk ? Walk->Tail() : std::string_view());
    if (Walk)
        Walk->Finish(Path, Header);
    return Header;
}
