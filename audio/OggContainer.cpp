// Ogg: the coding its first packet names (Vorbis, Opus; FLAC refused),
// whether its last page ends the stream, and the walk of its pages by
// their checksums, for the first stretch that is no page.

#include "AudioContainer.h"

#include <algorithm>

namespace {

// The longest Ogg page: its header, 255 lacing values and 255 segments of
// 255 bytes.
constexpr std::size_t MaxOggPage = 27 + 255 + 255 * 255;

// Whether the last Ogg page of Tail, the end of a file, is whole and ends
// its stream.
bool OggEndsWhole(std::string_view Tail)
{
    const std::size_t Last = Tail.rfind("OggS");
    if (Last == std::string_view::npos || Last + 27 > Tail.size())
        return false;
    const std::size_t Segments = Byte(Tail, Last + 26);
    std::size_t Length = 27 + Segments;
    for (std::size_t S = 0; S < Segments; ++S)
        Length += Byte(Tail, Last + 27 + S);
    return (Byte(Tail, Last + 5) & 4) != 0 && Last + Length <= Tail.size();
}

// Ogg's page checksum: CRC-32 of polynomial 0x04C11DB7, first bit highest,
// from 0, over the page with its checksum field as zeros.
class TOggCrc {
public:
    TOggCrc()
    {
        for (std::uint32_t I = 0; I < 256; ++I) {
            std::uint32_t R = I << 24;
            for (int B = 0; B < 8; ++B)
                R = (R & 0x80000000U) != 0 ? R << 1 ^ 0x04C11DB7U : R << 1;
            FTable[I] = R;
        }
    }

    std::uint32_t Of(std::string_view Page) const
    {
        std::uint32_t Crc = 0;
        for (std::size_t I = 0; I < Page.size(); ++I) {
            const unsigned char C = I >= 22 && I < 26 ? 0 : static_cast<unsigned char>(Page[I]);
            Crc = Crc << 8 ^ FTable[(Crc >> 24 ^ C) & 0xFF];
        }
        return Crc;
    }

private:
    std::uint32_t FTable[256] = {};
};

// The pages of an Ogg file: the first stretch that is no whole page of a
// right checksum, where a decoder would drop audio without a word; and
// the file's last bytes, for its last page.
class TOggPages : public TFrameWalk {
public:
    using TFrameWalk::TFrameWalk;

    std::string_view Tail() const override { return FTail; }

    void Finish(const std::string& Path, TAudioHeader& Header) const override
    {
        Header.Damage = FDamage;
        // Damage before the first audio, which libsndfile does not go over:
        // refused on every platform, not decoded from some later point on one.
        if (Header.Damage && !FAudioBefore)
            throw TAudioError("'" + Path + "' is damaged: " + std::to_string(Header.Damage->Bytes) +
                              " bytes from byte " + std::to_string(Header.Damage->At) +
                              " on are no part of its audio, and none of its audio comes before them");
    }

private:
    void Keep(std::string_view Piece) override
    {
        // The head's last bytes at once; then up to twice as many held.
        FTail.append(Piece);
        if (FTail.size() > (FHeadKept ? 2 * TailSize : TailSize))
            FTail.erase(0, FTail.size() - TailSize);
        FHeadKept = true;
    }

    // A page cut at the end is told by the tail.
    void Walk(bool AtEnd) override
    {
        if (AtEnd)
            return;
        for (;;) {
            if (FBuffer.size() < 27)
                break;
            if (FBuffer.compare(0, 4, "OggS") != 0) {
                Skip(NextPage(1));
                continue;
            }
            const std::size_t Segments = Byte(FBuffer, 26);
            if (FBuffer.size() < 27 + Segments)
                break;
            std::size_t Length = 27 + Segments;
            for (std::size_t S = 0; S < Segments; ++S)
                Length += Byte(FBuffer, 27 + S);
            if (FBuffer.size() < Length)
                break;
            const std::string_view Page = std::string_view(FBuffer).substr(0, Length);
            if (FCrc.Of(Page) != Le32(Page, 22)) {
                // Not a page after all, or a spoiled one: on to the next.
                Skip(NextPage(4));
                continue;
            }
            const std::uint64_t Granule = Le64(Page, 6);
            if (!FDamage && Granule != 0 && Granule != ~std::uint64_t{0})
                FAudioBefore = true;
            Pass(Length);
        }
        // Nothing to keep but what a page may start with.
        if (FBuffer.size() > 2 * MaxOggPage)
            Skip(NextPage(1));
    }

    // Where the next "OggS" may start, from At on.
    std::size_t NextPage(std::size_t At) const
    {
        const std::size_t Next = FBuffer.find("OggS", At);
        return Next == std::string::npos ? FBuffer.size() - std::min<std::size_t>(FBuffer.size(), 3) : Next;
    }
    void Skip(std::size_t Bytes)
    {
        if (Bytes == 0)
            return;
        if (FDamage && FDamage->At + FDamage->Bytes == FAt)
            FDamage->Bytes += Bytes;
        else if (!FDamage)
            FDamage = TAudioHeader::TDamage{FAt, Bytes};
        Pass(Bytes);
    }

    TOggCrc FCrc;
    // Whether a whole page of audio (of a granule position past 0, as the
    // header pages have) comes before the damage.
    bool FAudioBefore = false;
    std::string FTail;
    bool FHeadKept = false;
};

bool Signature(std::string_view Head, std::size_t /*Tag*/)
{
    return HasAt(Head, 0, "OggS");
}

void ReadHeader(const THeaderBytes& B, TAudioHeader& Header)
{
    const std::string_view Head = B.Head();
    // The first packet names the coding.
    const std::size_t Body = 27 + Byte(Head, 26);
    if (HasAt(Head, Body, "\x01vorbis")) {
        Header.Coding = "Ogg Vorbis";
        if (Body + 16 <= Head.size())
            B.CheckRate(TAudioKind::Ogg, Le32(Head, Body + 12));
    } else if (HasAt(Head, Body, "OpusHead")) {
        Header.Coding = "Ogg Opus";
        Header.Opus = true;
    } else if (HasAt(Head, Body, "\x7F" "FLAC")) {
        // libsndfile has no decoder for it; refused on both editions alike.
        throw TAudioError(B.Quoted() + ": its audio format cannot be read (Ogg FLAC, which this converter does not "
                                       "decode; FLAC in a .flac file it does)");
    } else {
        Header.Coding = "Ogg";
    }
    Header.EndsEarly = !OggEndsWhole(B.Tail());
}

std::unique_ptr<TFrameWalk> WalkFrom(std::string_view Head, std::uint64_t Base)
{
    auto Walk = std::make_unique<TOggPages>(Base);
    Walk->Take(Head);
    return Walk;
}

} // namespace

const TAudioContainer OggContainer = {TAudioKind::Ogg, Signature, false, ReadHeader, WalkFrom};
