// AIFF and AIFF-C: the chunks up to the samples, the coding, the length
// and the rate. No frame walk: decoders read the sound data chunk whole.

#include "AudioContainer.h"

#include <algorithm>
#include <cmath>

namespace {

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

// An 80-bit extended float, as AIFF states its rate.
double ExtendedAt(std::string_view B, std::size_t At)
{
    const unsigned Exponent = Be16(B, At) & 0x7FFF;
    const std::uint64_t Mantissa = static_cast<std::uint64_t>(Be32(B, At + 2)) << 32 | Be32(B, At + 6);
    if (Exponent == 0x7FFF)
        return 0; // infinite or not a number: no rate
    return std::ldexp(static_cast<double>(Mantissa), static_cast<int>(Exponent) - 16383 - 63);
}

bool Signature(std::string_view Head, std::size_t /*Tag*/)
{
    return HasAt(Head, 0, "FORM") && (HasAt(Head, 8, "AIFF") || HasAt(Head, 8, "AIFC"));
}

void ReadHeader(const THeaderBytes& B, TAudioHeader& Header)
{
    const std::string_view Head = B.Head();
    const std::uint64_t FileSize = B.FileSize();
    const bool Compressed = HasAt(Head, 8, "AIFC");
    Header.Coding = Compressed ? "AIFF-C" : "AIFF";
    bool HaveCommon = false;
    std::uint64_t FrameBytes = 0; // of uncompressed samples; 0 for others
    for (std::uint64_t At = 12;;) {
        // The file ends before its first sample.
        if (At + 8 > FileSize)
            B.CutInHeader();
        if (At + 8 > Head.size())
            return; // beyond what was read: the decoder judges
        const auto Pos = static_cast<std::size_t>(At);
        const std::uint32_t Size = Be32(Head, Pos + 4);
        if (HasAt(Head, Pos, "COMM") && Size >= 18) {
            if (At + 8 + 18 > FileSize)
                B.CutInHeader();
            const std::uint32_t Frames = Be32(Head, Pos + 10);
            Header.Coding = AiffCoding(Compressed, Head.substr(std::min(Pos + 26, Head.size())), Be16(Head, Pos + 14));
            if (Frames == 0)
                B.Empty();
            B.CheckRate(TAudioKind::Aiff, ExtendedAt(Head, Pos + 16));
            Header.StatedFrames = Frames;
            HaveCommon = true;
            const std::string Code(Head.substr(std::min(Pos + 26, Head.size()), 4));
            if (!Compressed || Code == "NONE" || Code == "twos" || Code == "sowt")
                FrameBytes = static_cast<std::uint64_t>(Be16(Head, Pos + 8)) * ((Be16(Head, Pos + 14) + 7) / 8);
        } else if (HasAt(Head, Pos, "SSND")) {
            // Its offset and block size, then the samples.
            if (At + 16 >= FileSize)
                B.CutInHeader();
            if (!HaveCommon)
                B.Damaged("AIFF");
            // Not one whole frame: a decoder may wait for the rest.
            if (At + 16 + FrameBytes > FileSize)
                B.Empty();
            return;
        }
        At += 8 + static_cast<std::uint64_t>(Size) + (Size & 1);
    }
}

} // namespace

const TAudioContainer AiffContainer = {TAudioKind::Aiff, Signature, false, ReadHeader, nullptr};
