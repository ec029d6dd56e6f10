#include "AudioHeader.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The bytes read for a header: chunks before a WAV's audio, ID3 tags and
// the first MPEG frame lie well within them.
constexpr std::size_t HeadSize = 1 << 20;
// The longest Ogg page: its header, 255 lacing values and 255 segments of
// 255 bytes.
constexpr std::size_t MaxOggPage = 27 + 255 + 255 * 255;
// The end of an Ogg file kept for its last page.
constexpr std::size_t TailSize = 1 << 17;

unsigned Byte(std::string_view B, std::size_t At)
{
    return At < B.size() ? static_cast<unsigned char>(B[At]) : 0U;
}

std::uint32_t Le32(std::string_view B, std::size_t At)
{
    return Byte(B, At) | Byte(B, At + 1) << 8 | Byte(B, At + 2) << 16 | static_cast<std::uint32_t>(Byte(B, At + 3)) << 24;
}

std::uint64_t Le64(std::string_view B, std::size_t At)
{
    return Le32(B, At) | static_cast<std::uint64_t>(Le32(B, At + 4)) << 32;
}

unsigned Le16(std::string_view B, std::size_t At)
{
    return Byte(B, At) | Byte(B, At + 1) << 8;
}

std::uint32_t Be32(std::string_view B, std::size_t At)
{
    return static_cast<std::uint32_t>(Byte(B, At)) << 24 | Byte(B, At + 1) << 16 | Byte(B, At + 2) << 8 |
           Byte(B, At + 3);
}

unsigned Be16(std::string_view B, std::size_t At)
{
    return Byte(B, At) << 8 | Byte(B, At + 1);
}

bool HasAt(std::string_view B, std::size_t At, std::string_view What)
{
    return At <= B.size() && B.substr(At).starts_with(What);
}

// The length of an ID3v2 tag at the start, or 0.
std::size_t Id3Length(std::string_view B)
{
    if (!HasAt(B, 0, "ID3") || B.size() < 10)
        return 0;
    const std::size_t Size = (Byte(B, 6) & 0x7F) << 21 | (Byte(B, 7) & 0x7F) << 14 | (Byte(B, 8) & 0x7F) << 7 |
                             (Byte(B, 9) & 0x7F);
    return 10 + Size + ((Byte(B, 5) & 0x10) != 0 ? 10 : 0);
}

// An MPEG audio frame header (layer I to III, a valid rate and bit rate).
bool IsMpegFrame(std::string_view B, std::size_t At)
{
    const unsigned B1 = Byte(B, At + 1);
    const unsigned B2 = Byte(B, At + 2);
    return At + 4 <= B.size() && Byte(B, At) == 0xFF && (B1 & 0xE0) == 0xE0 && (B1 >> 3 & 3) != 1 &&
           (B1 >> 1 & 3) != 0 && (B2 >> 4) != 15 && (B2 >> 2 & 3) != 3;
}

// The length in bytes of the MPEG audio frame whose header is at At, or 0
// for a free-format one, which states none.
std::size_t MpegFrameLength(std::string_view B, std::size_t At)
{
    static constexpr unsigned short Kbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 layers II, III
    };
    static constexpr unsigned Rates[3] = {44100, 48000, 32000};
    const unsigned B1 = Byte(B, At + 1);
    const unsigned B2 = Byte(B, At + 2);
    const unsigned Version = B1 >> 3 & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const unsigned Layer = 4 - (B1 >> 1 & 3); // 1 to 3
    const bool One = Version == 3;
    const unsigned Table = One ? Layer - 1 : (Layer == 1 ? 3 : 4);
    const std::size_t Bitrate = std::size_t{Kbps[Table][B2 >> 4]} * 1000;
    const unsigned Rate = Rates[B2 >> 2 & 3] >> (One ? 0 : Version == 2 ? 1 : 2);
    const std::size_t Padding = B2 >> 1 & 1;
    if (Layer == 1)
        return (12 * Bitrate / Rate + Padding) * 4;
    return (Layer == 3 && !One ? 72 : 144) * Bitrate / Rate + Padding;
}

std::string Bits(unsigned N)
{
    return std::to_string(N) + "-bit";
}

// "16-bit PCM WAV", "A-law WAV", "WAV of coding 0x2000".
std::string WavCoding(unsigned Tag, unsigned BitsPerSample)
{
    switch (Tag) {
    case 0x0001:
        return Bits(BitsPerSample) + " PCM WAV";
    case 0x0002:
        return "MS ADPCM WAV";
    case 0x0003:
        return Bits(BitsPerSample) + " float WAV";
    case 0x0006:
        return "A-law WAV";
    case 0x0007:
        return "\xC2\xB5-law WAV";
    case 0x0011:
        return "IMA ADPCM WAV";
    case 0x0031:
        return "GSM 6.10 WAV";
    case 0x0055:
        return "MP3 in WAV";
    default:
        break;
    }
    char Text[40];
    (void)std::snprintf(Text, sizeof Text, "WAV of coding 0x%04X", Tag);
    return Text;
}

// "16-bit AIFF", "A-law AIFF-C", "AIFF-C of coding 'ima4'".
std::string AiffCoding(bool Compressed, std::string_view Compression, unsigned BitsPerSample)
{
    if (!Compressed)
        return Bits(BitsPerSample) + " AIFF";
    const std::string Code(Compression.substr(0, 4));
    if (Code == "NONE" || Code == "twos")
        return Bits(BitsPerSample) + " AIFF-C";
    if (Code == "sowt")
        return Bits(BitsPerSample) + " little-endian AIFF-C";
    if (Code == "fl32" || Code == "FL32")
        return "32-bit float AIFF-C";
    if (Code == "fl64" || Code == "FL64")
        return "64-bit float AIFF-C";
    if (Code == "alaw" || Code == "ALAW")
        return "A-law AIFF-C";
    if (Code == "ulaw" || Code == "ULAW")
        return "\xC2\xB5-law AIFF-C";
    if (Code == "ima4")
        return "IMA ADPCM AIFF-C";
    return "AIFF-C of coding '" + Code + "'";
}

class THeaderReader {
public:
    THeaderReader(const std::string& Path, std::string_view Head, std::uint64_t FileSize)
        : FPath(Path), FQuoted("'" + Path + "'"), FHead(Head), FFileSize(FileSize)
    {
    }

    [[noreturn]] void Damaged(const char* Kind) const
    {
        throw TAudioError(FQuoted + " is a damaged " + Kind + " file: its chunks do not lead to its audio");
    }
    [[noreturn]] void Empty() const { throw TAudioError(FQuoted + " holds no audio"); }
    [[noreturn]] void CutInHeader() const
    {
        throw TAudioError(FQuoted + " is cut short within its header: it holds no audio");
    }
    void CheckRate(TAudioKind Kind, double Rate) const
    {
        if (!(Rate >= MinFileRate && Rate <= MaxFileRate))
            throw TAudioError(RateRefusal(FPath, Kind, Rate));
    }

    void Wav(TAudioHeader& Header) const
    {
        const bool Rf64 = HasAt(FHead, 0, "RF64");
        std::optional<std::uint64_t> Ds64Data;
        bool HaveFormat = false;
        unsigned Tag = 0;
        unsigned BlockAlign = 0;
        unsigned FrameBytes = 0; // that its channels and bits make
        std::uint64_t BlockFrames = 0; // that an ADPCM block holds
        std::optional<std::uint64_t> FactFrames;
        Header.Coding = "WAV";
        for (std::uint64_t At = 12;;) {
            if (At + 8 > FFileSize)
                CutInHeader();
            if (At + 8 > FHead.size())
                return; // beyond what was read: the decoder judges
            const auto Pos = static_cast<std::size_t>(At);
            const std::string_view Id = FHead.substr(Pos, 4);
            if (!std::all_of(Id.begin(), Id.end(), [](char C) { return C >= 0x20 && C <= 0x7E; }))
                Damaged("WAV");
            const std::uint32_t Size = Le32(FHead, Pos + 4);
            if (Id == "fmt " && Size >= 16) {
                if (At + 8 + 16 > FFileSize)
                    CutInHeader();
                HaveFormat = true;
                Tag = Le16(FHead, Pos + 8);
                CheckRate(TAudioKind::Wav, Le32(FHead, Pos + 12));
                const unsigned Channels = Le16(FHead, Pos + 10);
                BlockAlign = Le16(FHead, Pos + 20);
                const unsigned BitsPerSample = Le16(FHead, Pos + 22);
                FrameBytes = Channels * ((BitsPerSample + 7) / 8);
                // The frames of a block, as the format states them, or
                // as its coding makes them.
                if ((Tag == 0x0002 || Tag == 0x0011) && Channels > 0) {
                    const unsigned Preamble = (Tag == 0x0002 ? 7 : 4) * Channels;
                    const unsigned Stated = Size >= 20 ? Le16(FHead, Pos + 26) : 0;
                    if (Stated > 0)
                        BlockFrames = Stated;
                    else if (BlockAlign > Preamble)
                        BlockFrames = (BlockAlign - Preamble) * 2 / Channels + (Tag == 0x0002 ? 2 : 1);
                }
                // EXTENSIBLE: the coding is the first two bytes of its subformat.
                if (Tag == 0xFFFE && Size >= 40)
                    Tag = Le16(FHead, Pos + 32);
                Header.Coding = WavCoding(Tag, BitsPerSample);
                if ((Tag == 1 || Tag == 3 || Tag == 6 || Tag == 7) && FrameBytes > 0)
                    MendFormat(Header, Pos, At, Le32(FHead, Pos + 12), BitsPerSample, FrameBytes);
            } else if (Id == "fact" && Size >= 4) {
                FactFrames = Le32(FHead, Pos + 8);
            } else if (Id == "ds64" && Size >= 16) {
                Ds64Data = Le64(FHead, Pos + 16);
            } else if (Id == "data") {
                if (!HaveFormat)
                    Damaged("WAV");
                std::optional<std::uint64_t> Bytes;
                if (Rf64 && Size == 0xFFFFFFFF)
                    Bytes = Ds64Data;
                else if (Size != 0xFFFFFFFF) // a stream's header written before its length was known
                    Bytes = Size;
                if (Bytes && *Bytes == 0)
                    Empty();
                // Not every decoder guesses a block; none should.
                if (BlockAlign == 0)
                    throw TAudioError(FQuoted + " is a damaged WAV file: its format states blocks of 0 bytes");
                // Compressed codings state their frames in a "fact" chunk; only
                // whole blocks of PCM and float count here.
                // Of frames as its channels and bits make them, whatever
                // block size it states.
                if ((Tag == 1 || Tag == 3 || Tag == 6 || Tag == 7) && FrameBytes > 0 && Bytes &&
                    *Bytes >= FrameBytes)
                    Header.StatedFrames = *Bytes / FrameBytes;
                if (BlockFrames > 0)
                    Adpcm(Header, At + 8, Bytes, BlockAlign, BlockFrames, FactFrames);
                if (Bytes && (*Bytes & 1) != 0 && At + 8 + *Bytes + 1 == FFileSize)
                    Header.PaddedDataEnd = At + 8 + *Bytes;
                return;
            }
            At += 8 + static_cast<std::uint64_t>(Size) + (Size & 1);
        }
    }

    // A format chunk of PCM or float at Pos in the head, At in the file,
    // of the Rate, Bits and FrameBytes stated: its byte rate, block size
    // and bits mended where they disagree with the frames that its
    // channels and bits make, as the decoders that ignore them read it
    // (libsndfile, ffmpeg: each sample in whole bytes).
    void MendFormat(TAudioHeader& Header, std::size_t Pos, std::uint64_t At, std::uint32_t Rate, unsigned Bits,
                    unsigned FrameBytes) const
    {
        const auto Mend = [&](std::size_t Offset, std::uint32_t Value, std::size_t Size) {
            std::string Bytes(Size, '\0');
            for (std::size_t I = 0; I < Size; ++I)
                Bytes[I] = static_cast<char>(Value >> (8 * I) & 0xFF);
            if (FHead.substr(Pos + Offset, Size) != Bytes)
                Header.Mends.push_back({At + Offset, Bytes});
        };
        Header.Mends.clear();
        Mend(16, Rate * FrameBytes, 4);
        // Not a block size of 0, which is refused as damaged.
        if (Le16(FHead, Pos + 20) != 0)
            Mend(20, FrameBytes, 2);
        if (Bits % 8 != 0)
            Mend(22, (Bits + 7) / 8 * 8, 2);
    }

    // The length of ADPCM in blocks of BlockAlign bytes of BlockFrames
    // frames each, from Data on, Bytes long if stated so, FactFrames long
    // if its "fact" chunk says: what its whole blocks give, and what it
    // states. A file cut within its first block holds none.
    void Adpcm(TAudioHeader& Header, std::uint64_t Data, std::optional<std::uint64_t> Bytes, unsigned BlockAlign,
               std::uint64_t BlockFrames, std::optional<std::uint64_t> FactFrames) const
    {
        const std::uint64_t There = FFileSize - std::min(FFileSize, Data);
        const std::uint64_t Blocks = std::min(Bytes.value_or(There), There) / BlockAlign;
        if (Blocks == 0)
            throw TAudioError(FQuoted + " is cut short within its first block: it holds no audio");
        std::optional<std::uint64_t> Stated = FactFrames;
        if (!Stated && Bytes)
            Stated = (*Bytes + BlockAlign - 1) / BlockAlign * BlockFrames;
        Header.StatedFrames = Stated;
        Header.WholeBlockFrames = std::min(Blocks * BlockFrames, Stated.value_or(UINT64_MAX));
    }

    void Aiff(TAudioHeader& Header) const
    {
        const bool Compressed = HasAt(FHead, 8, "AIFC");
        Header.Coding = Compressed ? "AIFF-C" : "AIFF";
        bool HaveCommon = false;
        std::uint64_t FrameBytes = 0; // of uncompressed samples; 0 for others
        for (std::uint64_t At = 12;;) {
            // The file ends before its first sample.
            if (At + 8 > FFileSize)
                CutInHeader();
            if (At + 8 > FHead.size())
                return; // beyond what was read: the decoder judges
            const auto Pos = static_cast<std::size_t>(At);
            const std::uint32_t Size = Be32(FHead, Pos + 4);
            if (HasAt(FHead, Pos, "COMM") && Size >= 18) {
                if (At + 8 + 18 > FFileSize)
                    CutInHeader();
                const std::uint32_t Frames = Be32(FHead, Pos + 10);
                Header.Coding = AiffCoding(Compressed, FHead.substr(std::min(Pos + 26, FHead.size())),
                                           Be16(FHead, Pos + 14));
                if (Frames == 0)
                    Empty();
                CheckRate(TAudioKind::Aiff, ExtendedAt(Pos + 16));
                Header.StatedFrames = Frames;
                HaveCommon = true;
                const std::string Code(FHead.substr(std::min(Pos + 26, FHead.size()), 4));
                if (!Compressed || Code == "NONE" || Code == "twos" || Code == "sowt")
                    FrameBytes = static_cast<std::uint64_t>(Be16(FHead, Pos + 8)) * ((Be16(FHead, Pos + 14) + 7) / 8);
            } else if (HasAt(FHead, Pos, "SSND")) {
                // Its offset and block size, then the samples.
                if (At + 16 >= FFileSize)
                    CutInHeader();
                if (!HaveCommon)
                    Damaged("AIFF");
                // Not one whole frame: a decoder may wait for the rest.
                if (At + 16 + FrameBytes > FFileSize)
                    Empty();
                return;
            }
            At += 8 + static_cast<std::uint64_t>(Size) + (Size & 1);
        }
    }

    void Flac(TAudioHeader& Header, std::size_t At) const
    {
        Header.Coding = "FLAC";
        // STREAMINFO, the first block: 20 bits of rate, and 36 bits of
        // total samples, 0 when unknown.
        const std::size_t Info = At + 8;
        if ((Byte(FHead, At + 4) & 0x7F) == 0 && Info + 18 <= FHead.size())
            CheckRate(TAudioKind::Flac, Byte(FHead, Info + 10) << 12 | Byte(FHead, Info + 11) << 4 |
                                            Byte(FHead, Info + 12) >> 4);
        const std::uint64_t Total = static_cast<std::uint64_t>(Byte(FHead, Info + 13) & 0x0F) << 32 |
                                    Be32(FHead, Info + 14);
        if ((Byte(FHead, At + 4) & 0x7F) == 0 && Total > 0)
            Header.StatedFrames = Total;
    }

    void Ogg(TAudioHeader& Header) const
    {
        // The first packet names the coding.
        const std::size_t Body = 27 + Byte(FHead, 26);
        if (HasAt(FHead, Body, "\x01vorbis")) {
            Header.Coding = "Ogg Vorbis";
            if (Body + 16 <= FHead.size())
                CheckRate(TAudioKind::Ogg, Le32(FHead, Body + 12));
        }
        else if (HasAt(FHead, Body, "OpusHead")) {
            Header.Coding = "Ogg Opus";
            Header.Opus = true;
        }
        else if (HasAt(FHead, Body, "\x7F" "FLAC"))
            // libsndfile has no decoder for it; refused on both editions alike.
            throw TAudioError(FQuoted + ": its audio format cannot be read (Ogg FLAC, which this converter does not "
                                        "decode; FLAC in a .flac file it does)");
        else
            Header.Coding = "Ogg";
    }

    void Mp3(TAudioHeader& Header, std::size_t At) const
    {
        Header.Coding = "MP3";
        const unsigned B1 = Byte(FHead, At + 1);
        const unsigned Version = B1 >> 3 & 3; // 3: MPEG-1
        const unsigned Layer = B1 >> 1 & 3;   // 1: layer III
        const bool Mono = (Byte(FHead, At + 3) >> 6) == 3;
        const std::size_t Side = Version == 3 ? (Mono ? 17 : 32) : (Mono ? 9 : 17);
        const std::size_t Tag = At + 4 + Side;
        const std::uint64_t PerFrame = Layer == 3 ? 384 : Layer == 2 || Version == 3 ? 1152 : 576;
        Header.Mp3FrameSamples = PerFrame;
        Header.Mp3FirstIsTag = HasAt(FHead, Tag, "Xing") || HasAt(FHead, Tag, "Info");
        if (!Header.Mp3FirstIsTag)
            return WalkMp3(At, false);
        const std::uint32_t Flags = Be32(FHead, Tag + 4);
        if ((Flags & 1) == 0)
            return WalkMp3(At, true);
        std::uint64_t Frames = static_cast<std::uint64_t>(Be32(FHead, Tag + 8)) * PerFrame;
        // The LAME tag after the Xing fields: the encoder's delay and padding.
        const std::size_t Lame = Tag + 8 + 4 + ((Flags & 2) != 0 ? 4 : 0) + ((Flags & 4) != 0 ? 100 : 0) +
                                 ((Flags & 8) != 0 ? 4 : 0);
        if (Lame + 24 <= FHead.size()) {
            const unsigned Delay = Byte(FHead, Lame + 21) << 4 | Byte(FHead, Lame + 22) >> 4;
            const unsigned Padding = (Byte(FHead, Lame + 22) & 0x0F) << 8 | Byte(FHead, Lame + 23);
            if (Delay + Padding < Frames && Delay + Padding > 0) {
                Header.Mp3Gap = TAudioHeader::TMp3Gap{Delay, Padding, Frames};
                Frames -= Delay + Padding;
            } else if (Frames == 0 && Delay + Padding > 0 && Delay + Padding < 1U << 16) {
                // A count of 0: the frames are counted as the file is
                // walked (ReadAudioHeader), and then trimmed alike.
                Header.Mp3Gap = TAudioHeader::TMp3Gap{Delay, Padding, 0};
            }
        }
        if (Frames > 0)
            Header.StatedFrames = Frames;
        WalkMp3(At, HasAt(FHead, Tag, "Xing") || HasAt(FHead, Tag, "Info"));
    }

    // The chain of MPEG frames from the first, at At, as far as the bytes
    // read go: a file of fewer than two whole frames of audio (the first
    // one may be a Xing header, Tagged) is refused.
    void WalkMp3(std::size_t At, bool Tagged) const
    {
        const std::size_t End = static_cast<std::size_t>(std::min<std::uint64_t>(FFileSize, FHead.size()));
        const bool Whole = FHead.size() >= FFileSize;
        std::size_t Frames = 0;
        bool Chained = true; // every frame so far follows the one before
        bool Broken = false; // bytes between frames
        while (At < End) {
            const std::size_t Length = IsMpegFrame(FHead, At) ? MpegFrameLength(FHead, At) : 0;
            if (Length == 0 && IsMpegFrame(FHead, At))
                return; // free format: its frames state no length
            if (Length > 0) {
                if (At + Length > End)
                    break;
                ++Frames;
                At += Length;
                continue;
            }
            // The tags that may end a file.
            if (HasAt(FHead, At, "TAG") || HasAt(FHead, At, "APETAGEX") || HasAt(FHead, At, "LYRICS"))
                break;
            // Damage: the next two frames that follow one another.
            std::size_t Next = At + 1;
            while (Next < End && !(IsMpegFrame(FHead, Next) && MpegFrameLength(FHead, Next) > 0 &&
                                   IsMpegFrame(FHead, Next + MpegFrameLength(FHead, Next))))
                ++Next;
            Broken = Broken || Frames > 0;
            Chained = Chained && Frames > (Tagged ? 1U : 0U) + 1;
            if (Next >= End)
                break;
            At = Next;
        }
        const std::size_t Audio = Frames - std::min<std::size_t>(Frames, Tagged ? 1 : 0);
        if (!Whole || Audio >= 2)
            return;
        if (!Chained || Broken)
            throw TAudioError(FQuoted + " is a damaged MP3 file: its frames do not follow one another");
        throw TAudioError(FQuoted + " is cut short within its first frames: it holds no audio");
    }

private:
    // An 80-bit extended float, as AIFF states its rate.
    double ExtendedAt(std::size_t At) const
    {
        const unsigned Exponent = Be16(FHead, At) & 0x7FFF;
        const std::uint64_t Mantissa = static_cast<std::uint64_t>(Be32(FHead, At + 2)) << 32 | Be32(FHead, At + 6);
        if (Exponent == 0x7FFF)
            return 0; // infinite or not a number: no rate
        return std::ldexp(static_cast<double>(Mantissa), static_cast<int>(Exponent) - 16383 - 63);
    }

    const std::string& FPath;
    std::string FQuoted;
    std::string_view FHead;
    std::uint64_t FFileSize;
};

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

// The pages of an Ogg file, given piece by piece as it is read: the first
// stretch that is no whole page of a right checksum, where a decoder
// would drop audio without a word.
class TOggPages {
public:
    void Take(std::string_view Piece)
    {
        FBuffer.append(Piece);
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

    const std::optional<TAudioHeader::TDamage>& Damage() const noexcept { return FDamage; }
    // Whether a whole page of audio (of a granule position past 0, as the
    // header pages have) comes before the damage.
    bool AudioBeforeDamage() const noexcept { return FAudioBefore; }

private:
    // Where the next "OggS" may start, from At on.
    std::size_t NextPage(std::size_t At) const
    {
        const std::size_t Next = FBuffer.find("OggS", At);
        return Next == std::string::npos ? FBuffer.size() - std::min<std::size_t>(FBuffer.size(), 3) : Next;
    }
    void Pass(std::size_t Bytes)
    {
        FBuffer.erase(0, Bytes);
        FAt += Bytes;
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
    std::string FBuffer;
    std::uint64_t FAt = 0;
    bool FAudioBefore = false;
    std::optional<TAudioHeader::TDamage> FDamage;
};

// The frames of an MP3 stream, given piece by piece as the file is read
// from its first frame on: the first stretch of bytes between frames,
// where the chain of frames breaks and starts again further on.
class TMp3Frames {
public:
    explicit TMp3Frames(std::uint64_t FirstFrame) : FAt(FirstFrame) {}

    void Take(std::string_view Piece)
    {
        if (FStopped)
            return;
        FBuffer.append(Piece);
        Walk(false);
    }
    void End() { Walk(true); }

    const std::optional<TAudioHeader::TDamage>& Damage() const noexcept { return FDamage; }
    // The frames before the damage.
    std::uint64_t FramesBefore() const noexcept { return FFramesBefore; }

private:
    std::size_t LengthAt(std::size_t At) const
    {
        return IsMpegFrame(FBuffer, At) ? MpegFrameLength(FBuffer, At) : 0;
    }

    void Walk(bool AtEnd)
    {
        std::size_t At = 0;
        while (!FStopped) {
            if (At + 4 > FBuffer.size())
                break;
            if (IsMpegFrame(FBuffer, At)) {
                const std::size_t Length = LengthAt(At);
                if (Length == 0) { // free format: its frames state no length
                    FStopped = true;
                    break;
                }
                if (At + Length > FBuffer.size())
                    break;
                At += Length;
                if (!FDamage)
                    ++FFramesBefore;
                continue;
            }
            // The tags that may end a file.
            if (HasAt(FBuffer, At, "TAG") || HasAt(FBuffer, At, "APETAGEX") || HasAt(FBuffer, At, "LYRICS")) {
                FStopped = true;
                break;
            }
            // Damage, up to the next two frames that follow one another.
            std::size_t Next = At + 1;
            while (Next + 4 <= FBuffer.size()) {
                const std::size_t Length = LengthAt(Next);
                if (Length > 0 && Next + Length + 4 > FBuffer.size() && !AtEnd)
                    break; // more is needed to tell
                if (Length > 0 && IsMpegFrame(FBuffer, Next + Length))
                    break;
                ++Next;
            }
            const bool Found = Next + 4 <= FBuffer.size() && LengthAt(Next) > 0 &&
                               IsMpegFrame(FBuffer, Next + LengthAt(Next));
            if (!Found && !AtEnd && FBuffer.size() - At < MostGap)
                break;
            // The damage runs to the next two frames, or to the end: bytes
            // after the last frame (a cut, or a tag of another kind) are no
            // damage inside.
            if (Found && !FDamage)
                FDamage = TAudioHeader::TDamage{FAt + At, Next - At};
            if (!Found) {
                FStopped = true;
                break;
            }
            At = Next;
        }
        FBuffer.erase(0, std::min(At, FBuffer.size()));
        FAt += At;
    }

    // The most bytes looked through for the frames after damage.
    static constexpr std::size_t MostGap = std::size_t{1} << 20;
    std::string FBuffer;
    std::uint64_t FAt;
    std::uint64_t FFramesBefore = 0;
    bool FStopped = false;
    std::optional<TAudioHeader::TDamage> FDamage;
};

// The frames of a FLAC stream, given piece by piece as the file is read
// from its first frame on: the first frame inside the file that fails its
// checksum, and the samples before it. Decoders stop at such a frame, each
// at its own point, or decode it as other sound.
class TFlacFrames {
public:
    explicit TFlacFrames(std::uint64_t FirstFrame) : FAt(FirstFrame), FFirst(FirstFrame) {}

    void Take(std::string_view Piece)
    {
        if (FStopped)
            return;
        FBuffer.append(Piece);
        Walk(false);
    }
    // The end of the file: a last frame that breaks off there is a cut,
    // not damage.
    void End() { Walk(true); }

    const std::optional<TAudioHeader::TDamage>& Damage() const noexcept { return FDamage; }
    // The bytes from the first frame on that hold no frame, up to the next
    // one, where the first frame is spoilt.
    const std::optional<TAudioHeader::TDamage>& Skipped() const noexcept { return FSkipped; }
    std::uint64_t GoodSamples() const noexcept { return FGood; }

private:
    static std::uint8_t Crc8(std::string_view B)
    {
        unsigned Crc = 0;
        for (const char C : B) {
            Crc ^= static_cast<unsigned char>(C);
            for (int I = 0; I < 8; ++I)
                Crc = (Crc & 0x80) != 0 ? (Crc << 1 ^ 0x07) & 0xFF : Crc << 1 & 0xFF;
        }
        return static_cast<std::uint8_t>(Crc);
    }
    // The CRC-16 of B, going on from Crc, that of the bytes before.
    static unsigned Crc16(std::string_view B, unsigned Crc = 0)
    {
        for (const char C : B) {
            Crc ^= static_cast<unsigned>(static_cast<unsigned char>(C)) << 8;
            for (int I = 0; I < 8; ++I)
                Crc = (Crc & 0x8000) != 0 ? (Crc << 1 ^ 0x8005) & 0xFFFF : Crc << 1 & 0xFFFF;
        }
        return Crc;
    }

    // The block size of a frame header at At in the buffer whose CRC-8
    // holds, or 0.
    std::size_t BlockAt(std::size_t At) const
    {
        const std::string_view B = FBuffer;
        if (At + 16 > B.size() || Byte(B, At) != 0xFF || (Byte(B, At + 1) & 0xFE) != 0xF8)
            return 0;
        const unsigned SizeCode = Byte(B, At + 2) >> 4;
        const unsigned RateCode = Byte(B, At + 2) & 0x0F;
        if (SizeCode == 0 || RateCode == 15 || (Byte(B, At + 3) >> 4) > 10 || (Byte(B, At + 3) & 1) != 0)
            return 0;
        // The frame or sample number, UTF-8 coded.
        std::size_t Pos = At + 4;
        const unsigned Lead = Byte(B, Pos);
        std::size_t Extra = 0;
        while (Extra < 7 && (Lead & (0x80U >> Extra)) != 0)
            ++Extra;
        if (Extra == 1 || Extra == 7)
            return 0;
        Pos += Extra == 0 ? 1 : Extra;
        std::size_t Block = 0;
        if (SizeCode == 1)
            Block = 192;
        else if (SizeCode <= 5)
            Block = std::size_t{576} << (SizeCode - 2);
        else if (SizeCode == 6)
            Block = Byte(B, Pos++) + 1U;
        else if (SizeCode == 7) {
            Block = (Byte(B, Pos) << 8 | Byte(B, Pos + 1)) + 1U;
            Pos += 2;
        } else
            Block = std::size_t{256} << (SizeCode - 8);
        Pos += RateCode == 12 ? 1 : RateCode == 13 || RateCode == 14 ? 2 : 0;
        if (Crc8(B.substr(At, Pos - At)) != Byte(B, Pos))
            return 0;
        return Block;
    }

    void Walk(bool AtEnd)
    {
        while (!FStopped) {
            const std::size_t Block = BlockAt(0);
            if (Block == 0 && FAt == FFirst && !FSkipped) {
                // The first frame spoilt: on to the next that reads as one,
                // as decoders go.
                std::size_t Next = 1;
                while (Next + 16 <= FBuffer.size() && !(BlockAt(Next) > 0 && Closes(Next, AtEnd)))
                    ++Next;
                if (Next + 16 > FBuffer.size() && !AtEnd && FBuffer.size() <= MostFrame)
                    return;
                if (Next + 16 <= FBuffer.size()) {
                    FSkipped = TAudioHeader::TDamage{FAt, Next};
                    FBuffer.erase(0, Next);
                    FAt += Next;
                    continue;
                }
            }
            if (Block == 0) {
                if (FBuffer.size() < 16 && !AtEnd)
                    return;
                // No frame where one should start: damage, unless the file
                // ends in what can't be a whole frame.
                if (!(AtEnd && FBuffer.size() < 16))
                    Stop();
                FStopped = true;
                return;
            }
            // The frame ends where a frame that its checksum closes begins;
            // the checksum runs on over the bytes looked at, once each.
            std::size_t Next = 1;
            bool Closed = false;
            std::size_t Summed = 0;
            unsigned Crc = 0;
            const auto SumTo = [&](std::size_t End) {
                Crc = Crc16(std::string_view(FBuffer).substr(Summed, End - Summed), Crc);
                Summed = End;
            };
            for (;;) {
                Next = FBuffer.find('\xFF', Next);
                if (Next == std::string::npos || Next + 16 > FBuffer.size())
                    break;
                if (Next >= 4 && BlockAt(Next) > 0) {
                    SumTo(Next - 2);
                    if (Crc == (Byte(FBuffer, Next - 2) << 8 | Byte(FBuffer, Next - 1))) {
                        Closed = true;
                        break;
                    }
                }
                ++Next;
            }
            if (!Closed && AtEnd && FBuffer.size() >= 4 && FBuffer.size() - 2 >= Summed) {
                SumTo(FBuffer.size() - 2);
            }
            if (!Closed && AtEnd && FBuffer.size() >= 4 && Summed == FBuffer.size() - 2 &&
                Crc == (Byte(FBuffer, FBuffer.size() - 2) << 8 | Byte(FBuffer, FBuffer.size() - 1))) {
                FGood += Block; // the last frame
                FStopped = true;
                return;
            }
            if (!Closed) {
                // A frame is at most a few hundred kB: beyond that it is
                // damage; at the end, so are frames after this one (the
                // last one, cut, is a cut).
                if (FBuffer.size() > MostFrame || (AtEnd && AnyFrameAfterFirst()))
                    Stop();
                FStopped = FStopped || AtEnd || FBuffer.size() > MostFrame;
                return;
            }
            FGood += Block;
            FBuffer.erase(0, Next);
            FAt += Next;
        }
    }

    // Whether the frame header at Start begins a whole frame: one that the
    // next frame's header, or the end of the file, closes with its
    // checksum.
    bool Closes(std::size_t Start, bool AtEnd) const
    {
        const std::string_view B = FBuffer;
        for (std::size_t Next = B.find('\xFF', Start + 4); Next != std::string_view::npos && Next + 16 <= B.size();
             Next = B.find('\xFF', Next + 1))
            if (BlockAt(Next) > 0 && Crc16(B.substr(Start, Next - 2 - Start)) == (Byte(B, Next - 2) << 8 | Byte(B, Next - 1)))
                return true;
        return AtEnd && B.size() >= Start + 6 &&
               Crc16(B.substr(Start, B.size() - 2 - Start)) == (Byte(B, B.size() - 2) << 8 | Byte(B, B.size() - 1));
    }

    bool AnyFrameAfterFirst() const
    {
        for (std::size_t At = FBuffer.find('\xFF', 1); At != std::string::npos; At = FBuffer.find('\xFF', At + 1))
            if (BlockAt(At) > 0)
                return true;
        return false;
    }

    void Stop()
    {
        FDamage = TAudioHeader::TDamage{FAt, 0};
        FBuffer.clear();
    }

    static constexpr std::size_t MostFrame = std::size_t{1} << 20;
    std::string FBuffer;
    std::uint64_t FAt;
    std::uint64_t FFirst;
    std::optional<TAudioHeader::TDamage> FSkipped;
    std::uint64_t FGood = 0;
    bool FStopped = false;
    std::optional<TAudioHeader::TDamage> FDamage;
};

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

// Where a FLAC file's first frame starts, after its metadata blocks; 0
// where they run beyond Head.
std::size_t FirstFlacFrame(std::string_view Head, std::size_t At)
{
    At += 4; // "fLaC"
    for (;;) {
        if (At + 4 > Head.size())
            return 0;
        const bool Last = (Byte(Head, At) & 0x80) != 0;
        At += 4 + (Byte(Head, At + 1) << 16 | Byte(Head, At + 2) << 8 | Byte(Head, At + 3));
        if (Last)
            return At <= Head.size() ? At : 0;
    }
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
    if ((HasAt(Head, 0, "RIFF") || HasAt(Head, 0, "RF64")) && HasAt(Head, 8, "WAVE"))
        return TAudioKind::Wav;
    if (HasAt(Head, 0, "FORM") && (HasAt(Head, 8, "AIFF") || HasAt(Head, 8, "AIFC")))
        return TAudioKind::Aiff;
    if (HasAt(Head, 0, "OggS"))
        return TAudioKind::Ogg;
    const std::size_t Tag = Id3Length(Head);
    if (HasAt(Head, Tag, "fLaC"))
        return TAudioKind::Flac;
    if (IsMpegFrame(Head, Tag))
        return TAudioKind::Mp3;
    return std::nullopt;
}

TAudioHeader AudioHeaderOf(const std::string& Path, TAudioKind NameKind, std::string_view Head,
                           std::uint64_t FileSize, std::string_view Tail)
{
    const std::optional<TAudioKind> Kind = AudioKindOfContent(Head);
    if (!Kind)
        throw TAudioError(NotOfKind(Path, NameKind));
    TAudioHeader Header;
    Header.Kind = *Kind;
    const THeaderReader Reader(Path, Head, FileSize);
    const std::size_t Tag = Id3Length(Head);
    switch (*Kind) {
    case TAudioKind::Wav:
        Reader.Wav(Header);
        break;
    case TAudioKind::Aiff:
        Reader.Aiff(Header);
        break;
    case TAudioKind::Flac:
        Reader.Flac(Header, Tag);
        break;
    case TAudioKind::Mp3:
        Reader.Mp3(Header, Tag);
        break;
    case TAudioKind::Ogg:
        Reader.Ogg(Header);
        Header.EndsEarly = !OggEndsWhole(Tail);
        break;
    }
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
        // Only FLAC and MP3 come after such a tag.
        const std::optional<TAudioKind> After = AudioKindOfContent(Head);
        if (After != TAudioKind::Flac && After != TAudioKind::Mp3)
            throw TAudioError(NotOfKind(Path, NameKind));
    }
    const std::uint64_t FileSize = WholeSize - Base;
    // An Ogg stream's length is its last page's: read on to the end for it.
    std::string Tail;
    TOggPages Pages;
    const std::optional<TAudioKind> Kind = AudioKindOfContent(Head);
    const bool Ogg = Kind == TAudioKind::Ogg;
    // A FLAC or MP3 file's frames, followed to its end.
    const std::size_t FirstFrame = Kind == TAudioKind::Flac ? FirstFlacFrame(Head, Id3Length(Head)) : 0;
    std::optional<TFlacFrames> Frames;
    std::optional<TMp3Frames> Mp3Frames;
    if (FirstFrame > 0)
        Frames.emplace(Base + FirstFrame);
    else if (Kind == TAudioKind::Mp3 && Id3Length(Head) < Head.size())
        Mp3Frames.emplace(Base + Id3Length(Head));
    if (Frames || Mp3Frames) {
        const auto Take = [&](std::string_view Piece) {
            if (Frames)
                Frames->Take(Piece);
            else
                Mp3Frames->Take(Piece);
        };
        Take(std::string_view(Head).substr(Frames ? FirstFrame : Id3Length(Head)));
        std::vector<char> Buffer(TailSize);
        for (;;) {
            const std::size_t Some = ReadSome(File, Buffer.data(), Buffer.size());
            if (Some == 0)
                break;
            Take(std::string_view(Buffer.data(), Some));
        }
        if (Frames)
            Frames->End();
        else
            Mp3Frames->End();
    }
    if (Ogg) {
        Pages.Take(Head);
        Tail = Head.substr(Head.size() - std::min<std::size_t>(Head.size(), TailSize));
        std::vector<char> Buffer(TailSize);
        for (;;) {
            const std::size_t Some = ReadSome(File, Buffer.data(), Buffer.size());
            if (Some == 0)
                break;
            Pages.Take(std::string_view(Buffer.data(), Some));
            Tail.append(Buffer.data(), Some);
            if (Tail.size() > 2 * TailSize)
                Tail.erase(0, Tail.size() - TailSize);
        }
    }
    File.Close();
    TAudioHeader Header = AudioHeaderOf(Path, NameKind, Head, FileSize, Tail);
    if (Ogg)
        Header.Damage = Pages.Damage();
    // Damage before the first audio, which libsndfile does not go over:
    // refused on every platform, not decoded from some later point on one.
    if (Ogg && Header.Damage && !Pages.AudioBeforeDamage())
        throw TAudioError("'" + Path + "' is damaged: " + std::to_string(Header.Damage->Bytes) + " bytes from byte " +
                          std::to_string(Header.Damage->At) +
                          " on are no part of its audio, and none of its audio comes before them");
    // An Info or Xing frame that counts no frames: all that follow it.
    if (Mp3Frames && Header.Mp3Gap && Header.Mp3Gap->Whole == 0) {
        const std::uint64_t Whole = (Mp3Frames->FramesBefore() - std::min<std::uint64_t>(Mp3Frames->FramesBefore(), 1)) *
                                    Header.Mp3FrameSamples;
        if (Whole > Header.Mp3Gap->Delay + Header.Mp3Gap->Padding && !Mp3Frames->Damage()) {
            Header.Mp3Gap->Whole = Whole;
            Header.StatedFrames = Whole - Header.Mp3Gap->Delay - Header.Mp3Gap->Padding;
        } else {
            Header.Mp3Gap.reset();
        }
    }
    if (Mp3Frames && Mp3Frames->Damage()) {
        Header.Damage = Mp3Frames->Damage();
        // Decoders go over a hole each in its own way, or stop some frames
        // before it (libmpg123 drops up to six it holds): the audio before
        // it, less eight frames, and less what is trimmed of the start.
        constexpr std::uint64_t Margin = 8;
        const std::uint64_t Audio = Mp3Frames->FramesBefore() - (Header.Mp3FirstIsTag ? 1 : 0);
        const std::uint64_t Trimmed = Header.Mp3Gap ? Header.Mp3Gap->Delay + 529 : 0;
        const std::uint64_t Kept = Audio > Margin ? (Audio - Margin) * Header.Mp3FrameSamples : 0;
        // Damage before any audio that is kept (a spoilt Xing or Info
        // frame, a first frame): decoders go on from the next frame, as
        // they go over damage at any other point.
        if (Kept > Trimmed)
            Header.FramesBeforeDamage = Kept - Trimmed;
    }
    if (Frames && Frames->Skipped()) {
        Header.Damage = Frames->Skipped();
        Header.Skipped = Frames->Skipped();
    }
    if (Frames && Frames->Damage()) {
        Header.Damage = Header.Damage ? Header.Damage : Frames->Damage();
        if (Frames->GoodSamples() == 0)
            throw TAudioError("'" + Path + "' is damaged: its first frame, at byte " +
                              std::to_string(Header.Damage->At) +
                              ", cannot be read, and none of its audio comes before it");
        Header.FramesBeforeDamage = Frames->GoodSamples();
    }
    return Header;
}
