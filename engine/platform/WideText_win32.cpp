#include "WideText.h"

#include <windows.h>

#include <climits>

std::optional<std::wstring> WideFromUtf8(std::string_view Text)
{
    if (Text.empty())
        return std::wstring();
    if (Text.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    const int InLength = static_cast<int>(Text.size());
    const int Length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), InLength, nullptr, 0);
    if (Length <= 0)
        return std::nullopt;
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), InLength, Wide.data(), Length);
    return Wide;
}

std::string Utf8FromWide(std::wstring_view Text)
{
    if (Text.empty() || Text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int InLength = static_cast<int>(Text.size());
    const int Length = WideCharToMultiByte(CP_UTF8, 0, Text.data(), InLength, nullptr, 0, nullptr, nullptr);
    if (Length <= 0)
        return {};
    std::string Narrow(static_cast<std::size_t>(Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), InLength, Narrow.data(), Length, nullptr, nullptr);
    return Narrow;
}
