#pragma once

// The bytes of an audio file's header as each container's reader
// (AudioContainer.h) is given them: numbers read at an offset, 0 past the
// end, and the refusals every container words alike.

#include "AudioHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The end of an Ogg file kept for its last page, and the pieces a file is
// read in after its head.
constexpr std::size_t TailSize = 1 << 17;

inline unsigned Byte(std::string_view B, std::size_t At)
{
    return At < B.size() ? static_cast<unsigned char>(B[At]) : 0U;
}

inline std::uint32_t Le32(std::string_view B, std::size_t At)
{
    return Byte(B, At) | Byte(B, At + 1) << 8 | Byte(B, At + 2) << 16 | static_cast<std::uint32_t>(Byte(B, At + 3)) << 24;
}

inline std::uint64_t Le64(std::string_view B, std::size_t At)
{
    return Le32(B, At) | static_cast<std::uint64_t>(Le32(B, At + 4)) << 32;
}

inline unsigned Le16(std::string_view B, std::size_t At)
{
    return Byte(B, At) | Byte(B, At + 1) << 8;
}

inline std::uint32_t Be32(std::string_view B, std::size_t At)
{
    return static_cast<std::uint32_t>(Byte(B, At)) << 24 | Byte(B, At + 1) << 16 | Byte(B, At + 2) << 8 |
           Byte(B, At + 3);
}

inline unsigned Be16(std::string_view B, std::size_t At)
{
    return Byte(B, At) << 8 | Byte(B, At + 1);
}

inline bool HasAt(std::string_view B, std::size_t At, std::string_view What)
{
    return At <= B.size() && B.substr(At).starts_with(What);
}

// The length of an ID3v2 tag at the start, or 0.
inline std::size_t Id3Length(std::string_view B)
{
    if (!HasAt(B, 0, "ID3") || B.size() < 10)
        return 0;
    const std::size_t Size = (Byte(B, 6) & 0x7F) << 21 | (Byte(B, 7) & 0x7F) << 14 | (Byte(B, 8) & 0x7F) << 7 |
                             (Byte(B, 9) & 0x7F);
    return 10 + Size + ((Byte(B, 5) & 0x10) != 0 ? 10 : 0);
}

// "16-bit", of N bits.
inline std::string Bits(unsigned N)
{
    return std::to_string(N) + "-bit";
}

// The first bytes of the file Path (Head), FileSize bytes long from
// there, and its last bytes (Tail; an Ogg file's only).
class THeaderBytes {
public:
    THeaderBytes(const std::string& Path, std::string_view Head, std::uint64_t FileSize, std::string_view Tail)
        : FPath(Path), FQuoted("'" + Path + "'"), FHead(Head), FFileSize(FileSize), FTail(Tail)
    {
    }

    const std::string& Path() const noexcept { return FPath; }
    // The name in quotes, as the refusals begin.
    const std::string& Quoted() const noexcept { return FQuoted; }
    std::string_view Head() const noexcept { return FHead; }
    std::uint64_t FileSize() const noexcept { return FFileSize; }
    std::string_view Tail() const noexcept { return FTail; }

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

private:
    const std::string& FPath;
    std::string FQuoted;
    std::string_view FHead;
    std::uint64_t FFileSize;
    std::string_view FTail;
};
