#include "AudioFile.h"

#include <array>
#include <string_view>

namespace {

// Each kind: its name, the article before it, and the endings of the names
// that say it. The help and the docs list the endings in this order (the
// audio tests check them against it).
struct TKindRow {
    TAudioKind Kind;
    const char* Name;
    const char* Article;
    std::array<std::string_view, 3> Endings; // the unused ones empty
};

constexpr std::array<TKindRow, 5> Kinds = {{
    {TAudioKind::Wav, "WAV", "a", {".wav", ".wave"}},
    {TAudioKind::Aiff, "AIFF", "an", {".aif", ".aiff", ".aifc"}},
    {TAudioKind::Flac, "FLAC", "a", {".flac"}},
    {TAudioKind::Ogg, "Ogg", "an", {".ogg", ".oga", ".opus"}},
    {TAudioKind::Mp3, "MP3", "an", {".mp3"}},
}};

const TKindRow& RowOf(TAudioKind Kind)
{
    for (const TKindRow& Row : Kinds)
        if (Row.Kind == Kind)
            return Row;
    return Kinds.back();
}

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

std::vector<std::string_view> AudioNameEndings()
{
    std::vector<std::string_view> Endings;
    for (const TKindRow& Row : Kinds)
        for (const std::string_view Ending : Row.Endings)
            if (!Ending.empty())
                Endings.push_back(Ending);
    return Endings;
}

std::optional<TAudioKind> AudioKindOfName(const std::string& Name)
{
    for (const TKindRow& Row : Kinds)
        for (const std::string_view Ending : Row.Endings)
            if (!Ending.empty() && EndsWithFolded(Name, Ending))
                return Row.Kind;
    return std::nullopt;
}

const char* AudioKindName(TAudioKind Kind)
{
    return RowOf(Kind).Name;
}

std::string NotOfKind(const std::string& Path, TAudioKind Kind)
{
    const TKindRow& Row = RowOf(Kind);
    return "'" + Path + "' is not " + Row.Article + " " + Row.Name + " file";
}
