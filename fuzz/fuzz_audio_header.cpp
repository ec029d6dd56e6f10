// Fuzzes the reading of an audio file's header: any bytes as the first
// bytes of a file of any size. It either says a kind, the one the first
// bytes' signature names, or refuses the file in a line that names it.

#include "AudioHeader.h"
#include "FuzzOracle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The signatures, written out again: RIFF/RF64 .. WAVE, FORM .. AIFF/AIFC,
// OggS, fLaC or an MPEG frame sync, either after an ID3 tag. Whether the
// first bytes may be of Kind.
bool SignatureAllows(std::string_view B, TAudioKind Kind)
{
    const auto At = [&B](std::size_t I, std::string_view S) { return B.size() >= I + S.size() && B.substr(I, S.size()) == S; };
    const bool Tagged = At(0, "ID3");
    switch (Kind) {
    case TAudioKind::Wav: return (At(0, "RIFF") || At(0, "RF64")) && At(8, "WAVE");
    case TAudioKind::Aiff: return At(0, "FORM") && (At(8, "AIFF") || At(8, "AIFC"));
    case TAudioKind::Ogg: return At(0, "OggS");
    case TAudioKind::Flac: return At(0, "fLaC") || Tagged;
    case TAudioKind::Mp3: return (B.size() >= 2 && B[0] == '\xFF') || Tagged;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
    // The first byte picks the file's size: the bytes themselves, or more
    // than them (a header that states more than the bytes read).
    const std::uint64_t FileSize = Size + (Size > 0 && (Data[0] & 1) != 0 ? 1ULL << (Data[0] % 40) : 0);
    const std::string Path = "f.wav";
    try {
        const TAudioHeader Header = AudioHeaderOf(Path, TAudioKind::Wav, Bytes, FileSize, Bytes);
        Require(SignatureAllows(Bytes, Header.Kind), "the kind is the signature's");
        Require(!Header.Coding.empty(), "a coding is named");
        Require(!Header.StatedFrames || *Header.StatedFrames > 0, "a stated length is of some frames");
    } catch (const TAudioError& E) {
        Require(std::string_view(E.what()).starts_with("'f.wav'"), "a refusal names the file");
    }
    return 0;
}
