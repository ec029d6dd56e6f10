/*
 * Maps file name endings to audio kinds, and kinds to the words used in messages. Only the name is
 * looked at here, so a match says nothing of what the file holds.
 */
#include "AudioFile.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

// In lower case, as EndsWithFolded() folds only the name. Each ending starts with its dot, so no
// name can match two of them and their order does not matter.
constexpr std::array<std::pair<std::string_view, TAudioKind>, 10> Endings = {{
    {".wav", TAudioKind::Wav},
    {".wave", TAudioKind::Wav},
    {".aif", TAudioKind::Aiff},
    {".aiff", TAudioKind::Aiff},
    {".aifc", TAudioKind::Aiff},
    {".flac", TAudioKind::Flac},
    {".ogg", TAudioKind::Ogg},
    {".oga", TAudioKind::Ogg},
    {".opus", TAudioKind::Ogg},
    {".mp3", TAudioKind::Mp3},
}};

// Folds ASCII letters only, whatever the locale, and leaves the bytes of UTF-8 characters alone.
char Lower(char C)
{
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

bool EndsWithFolded(std::string_view Name, std::string_view Ending)
{
    if (Name.size() < Ending.size())
        return false;
    const std::string_view Tail = Name.substr(Name.size() - Ending.size());
    for (std::size_t I = 0; I < Tail.size(); ++I)
        if (Lower(Tail[I]) != Ending[I])
            return false;
    return true;
}

} // namespace

std::optional<TAudioKind> AudioKindOfName(const std::string& Name)
{
    for (const auto& [Ending, Kind] : Endings)
        if (EndsWithFolded(Name, Ending))
            return Kind;
    return std::nullopt;
}

const char* AudioKindName(TAudioKind Kind)
{
    switch (Kind) {
    case TAudioKind::Wav:
        return "WAV";
    case TAudioKind::Aiff:
        return "AIFF";
    case TAudioKind::Flac:
        return "FLAC";
    case TAudioKind::Ogg:
        return "Ogg";
    case TAudioKind::Mp3:
        break;
    }
    return "MP3";
}

std::string NotOfKind(const std::string& Path, TAudioKind Kind)
{
    // The article goes by sound: "an MP3", since the letter M is spoken with a vowel first.
    const bool Vowel = Kind == TAudioKind::Aiff || Kind == TAudioKind::Ogg || Kind == TAudioKind::Mp3;
    return "'" + Path + "' is not " + (Vowel ? "an " : "a ") + AudioKindName(Kind) + " file";
}
