/*
 * Builds a whole WAV file in memory: a 44-byte header put together field by field, low byte first,
 * then one 16-bit sample for each value. Both chunk sizes stand ahead of the samples, so they are
 * worked out from the number of values first.
 */
#include "WaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// RIFF is little-endian whatever the machine.
void Put(std::string& Bytes, std::uint32_t Value, int Size)
{
    for (int B = 0; B < Size; ++B)
        Bytes += static_cast<char>((Value >> (8 * B)) & 0xFF);
}

} // namespace

std::string WaveFileBytes(const std::vector<double>& Units, int Rate)
{
    constexpr std::uint32_t BytesPerSample = 2;
    const auto DataSize = static_cast<std::uint32_t>(Units.size() * BytesPerSample);
    std::string Bytes;
    Bytes.reserve(44 + DataSize);
    Bytes += "RIFF";
    Put(Bytes, 36 + DataSize, 4);
    Bytes += "WAVEfmt ";
    Put(Bytes, 16, 4);                                            // the format chunk's size
    Put(Bytes, 1, 2);                                             // PCM
    Put(Bytes, 1, 2);                                             // one channel
    Put(Bytes, static_cast<std::uint32_t>(Rate), 4);              // samples a second
    Put(Bytes, static_cast<std::uint32_t>(Rate) * BytesPerSample, 4); // bytes a second
    Put(Bytes, BytesPerSample, 2);                                // bytes a sample frame
    Put(Bytes, 16, 2);                                            // bits a sample
    Bytes += "data";
    Put(Bytes, DataSize, 4);
    for (const double U : Units) {
        // 32 gives 16383.5, rounded to 16384, and -64 gives -32767; only values beyond -64 reach
        // -32768. The clamp must come before the cast, which is undefined for a double outside the
        // integer's range.
        const double Scaled = std::clamp(std::round(U / 64.0 * 32767.0), -32768.0, 32767.0);
        Put(Bytes, static_cast<std::uint32_t>(static_cast<std::int32_t>(Scaled)), 2);
    }
    return Bytes;
}
