// WAV, RIFF and RF64: the chunks up to the audio, its coding, its length,
// the blocks of ADPCM and the format fields decoders read wrongly. No
// frame walk: decoders read up to the data chunk's end.

#include "AudioContainer.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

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

// A format chunk of PCM or float at Pos in the head, At in the file,
// of the Rate, Bits and FrameBytes stated: its byte rate, block size
// and bits mended where they disagree with the frames that its
// channels and bits make, as the decoders that ignore them read it
// (libsndfile, ffmpeg: each sample in whole bytes).
void MendFormat(const THeaderBytes& B, TAudioHeader& Header, std::size_t Pos, std::uint64_t At, std::uint32_t Rate,
                unsigned Bits, unsigned FrameBytes)
{
    const std::string_view Head = B.Head();
    const auto Mend = [&](std::size_t Offset, std::uint32_t Value, std::size_t Size) {
        std::string Bytes(Size, '\0');
        for (std::size_t I = 0; I < Size; ++I)
            Bytes[I] = static_cast<char>(Value >> (8 * I) & 0xFF);
        if (Head.substr(Pos + Offset, Size) != Bytes)
            Header.Mends.push_back({At + Offset, Bytes});
    };
    Header.Mends.clear();
    Mend(16, Rate * FrameBytes, 4);
    // Not a block size of 0, which is refused as damaged.
    if (Le16(Head, Pos + 20) != 0)
        Mend(20, FrameBytes, 2);
    if (Bits % 8 != 0)
        Mend(22, (Bits + 7) / 8 * 8, 2);
}

// The length of ADPCM in blocks of BlockAlign bytes of BlockFrames
// frames each, from Data on, Bytes long if stated so, FactFrames long
// if its "fact" chunk says: what its whole blocks give, and what it
// states. A file cut within its first block holds none.
void Adpcm(const THeaderBytes& B, TAudioHeader& Header, std::uint64_t Data, std::optional<std::uint64_t> Bytes,
           unsigned BlockAlign, std::uint64_t BlockFrames, std::optional<std::uint64_t> FactFrames)
{
    const std::uint64_t FileSize = B.FileSize();
    const std::uint64_t There = FileSize - std::min(FileSize, Data);
    const std::uint64_t Blocks = std::min(Bytes.value_or(There), There) / BlockAlign;
    if (Blocks == 0)
        throw TAudioError(B.Quoted() + " is cut short within its first block: it holds no audio");
    std::optional<std::uint64_t> Stated = FactFrames;
    if (!Stated && Bytes)
        Stated = (*Bytes + BlockAlign - 1) / BlockAlign * BlockFrames;
    Header.StatedFrames = Stated;
    Header.WholeBlockFrames = std::min(Blocks * BlockFrames, Stated.value_or(UINT64_MAX));
}

bool Signature(std::string_view Head, std::size_t /*Tag*/)
{
    return (HasAt(Head, 0, "RIFF") || HasAt(Head, 0, "RF64")) && HasAt(Head, 8, "WAVE");
}

void ReadHeader(const THeaderBytes& B, TAudioHeader& Header)
{
    const std::string_view Head = B.Head();
    const std::uint64_t FileSize = B.FileSize();
    const bool Rf64 = HasAt(Head, 0, "RF64");
    std::optional<std::uint64_t> Ds64Data;
    bool HaveFormat = false;
    unsigned Tag = 0;
    unsigned BlockAlign = 0;
    unsigned FrameBytes = 0; // that its channels and bits make
    std::uint64_t BlockFrames = 0; // that an ADPCM block holds
    std::optional<std::uint64_t> FactFrames;
    Header.Coding = "WAV";
    for (std::uint64_t At = 12;;) {
        if (At + 8 > FileSize)
            B.CutInHeader();
        if (At + 8 > Head.size())
            return; // beyond what was read: the decoder judges
        const auto Pos = static_cast<std::size_t>(At);
        const std::string_view Id = Head.substr(Pos, 4);
        if (!std::all_of(Id.begin(), Id.end(), [](char C) { return C >= 0x20 && C <= 0x7E; }))
            B.Damaged("WAV");
        const std::uint32_t Size = Le32(Head, Pos + 4);
        if (Id == "fmt " && Size >= 16) {
            if (At + 8 + 16 > FileSize)
                B.CutInHeader();
            HaveFormat = true;
            Tag = Le16(Head, Pos + 8);
            B.CheckRate(TAudioKind::Wav, Le32(Head, Pos + 12));
            const unsigned Channels = Le16(Head, Pos + 10);
            BlockAlign = Le16(Head, Pos + 20);
            const unsigned BitsPerSample = Le16(Head, Pos + 22);
            FrameBytes = Channels * ((BitsPerSample + 7) / 8);
            // The frames of a block, as the format states them, or
            // as its coding makes them.
            if ((Tag == 0x0002 || Tag == 0x0011) && Channels > 0) {
                const unsigned Preamble = (Tag == 0x0002 ? 7 : 4) * Channels;
                const unsigned Stated = Size >= 20 ? Le16(Head, Pos + 26) : 0;
                if (Stated > 0)
                    BlockFrames = Stated;
                else if (BlockAlign > Preamble)
                    BlockFrames = (BlockAlign - Preamble) * 2 / Channels + (Tag == 0x0002 ? 2 : 1);
            }
            // EXTENSIBLE: the coding is the first two bytes of its subformat.
            if (Tag == 0xFFFE && Size >= 40)
                Tag = Le16(Head, Pos + 32);
            Header.Coding = WavCoding(Tag, BitsPerSample);
            if ((Tag == 1 || Tag == 3 || Tag == 6 || Tag == 7) && FrameBytes > 0)
                MendFormat(B, Header, Pos, At, Le32(Head, Pos + 12), BitsPerSample, FrameBytes);
        } else if (Id == "fact" && Size >= 4) {
            FactFrames = Le32(Head, Pos + 8);
        } else if (Id == "ds64" && Size >= 16) {
            Ds64Data = Le64(Head, Pos + 16);
        } else if (Id == "data") {
            if (!HaveFormat)
                B.Damaged("WAV");
            std::optional<std::uint64_t> Bytes;
            if (Rf64 && Size == 0xFFFFFFFF)
                Bytes = Ds64Data;
            else if (Size != 0xFFFFFFFF) // a stream's header written before its length was known
                Bytes = Size;
            if (Bytes && *Bytes == 0)
                B.Empty();
            // Not every decoder guesses a block; none should.
            if (BlockAlign == 0)
                throw TAudioError(B.Quoted() + " is a damaged WAV file: its format states blocks of 0 bytes");
            // Compressed codings state their frames in a "fact" chunk; only
            // whole blocks of PCM and float count here.
            // Of frames as its channels and bits make them, whatever
            // block size it states.
            if ((Tag == 1 || Tag == 3 || Tag == 6 || Tag == 7) && FrameBytes > 0 && Bytes && *Bytes >= FrameBytes)
                Header.StatedFrames = *Bytes / FrameBytes;
            if (BlockFrames > 0)
                Adpcm(B, Header, At + 8, Bytes, BlockAlign, BlockFrames, FactFrames);
            if (Bytes && (*Bytes & 1) != 0 && At + 8 + *Bytes + 1 == FileSize)
                Header.PaddedDataEnd = At + 8 + *Bytes;
            return;
        }
        At += 8 + static_cast<std::uint64_t>(Size) + (Size & 1);
    }
}

} // namespace

const TAudioContainer WavContainer = {TAudioKind::Wav, Signature, false, ReadHeader, nullptr};
