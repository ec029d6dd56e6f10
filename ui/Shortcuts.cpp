#include "Shortcuts.h"

template <class TChar>
std::size_t ShortcutIndex(std::basic_string_view<TChar> Caption)
{
    for (std::size_t I = 0; I + 1 < Caption.size(); ++I) {
        if (Caption[I] != TChar('&'))
            continue;
        if (Caption[I + 1] != TChar('&'))
            return I + 1;
        ++I;
    }
    return std::basic_string_view<TChar>::npos;
}

template <class TChar>
std::basic_string<TChar> CaptionShown(std::basic_string_view<TChar> Caption)
{
    std::basic_string<TChar> Shown;
    Shown.reserve(Caption.size());
    for (std::size_t I = 0; I < Caption.size(); ++I) {
        if (Caption[I] != TChar('&')) {
            Shown += Caption[I];
        } else if (I + 1 < Caption.size() && Caption[I + 1] == TChar('&')) {
            Shown += TChar('&');
            ++I;
        }
    }
    return Shown;
}

template <class TChar>
std::basic_string<TChar> CaptionMarked(std::basic_string_view<TChar> Caption)
{
    const std::size_t Letter = ShortcutIndex(Caption);
    std::basic_string<TChar> Marked;
    Marked.reserve(Caption.size() + 1);
    for (std::size_t I = 0; I < Caption.size(); ++I) {
        if (I == Letter)
            Marked += TChar('&');
        if (Caption[I] != TChar('&')) {
            Marked += Caption[I];
        } else if (I + 1 < Caption.size() && Caption[I + 1] == TChar('&')) {
            Marked += TChar('&');
            Marked += TChar('&');
            ++I;
        }
    }
    return Marked;
}

// The layers' character types: Qt's UTF-16 and Windows' wide characters.
template std::size_t ShortcutIndex(std::basic_string_view<char16_t>);
template std::size_t ShortcutIndex(std::basic_string_view<wchar_t>);
template std::basic_string<char16_t> CaptionShown(std::basic_string_view<char16_t>);
template std::basic_string<wchar_t> CaptionShown(std::basic_string_view<wchar_t>);
template std::basic_string<char16_t> CaptionMarked(std::basic_string_view<char16_t>);
template std::basic_string<wchar_t> CaptionMarked(std::basic_string_view<wchar_t>);

std::optional<std::size_t> ShortcutTarget(std::span<const TShortcutHolder> Holders, char32_t Letter)
{
    if (Letter == 0)
        return std::nullopt;
    for (std::size_t I = 0; I < Holders.size(); ++I)
        if (Holders[I].Letter == Letter && Holders[I].Visible && Holders[I].Enabled)
            return I;
    return std::nullopt;
}
