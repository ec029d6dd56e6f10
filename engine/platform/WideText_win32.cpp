#include "WideText.h"

#include <windows.h>

#include <climits>

namespace {

std::optional<std::wstring> Widen(std::string_view Text, DWORD Flags)
{
    if (Text.empty())
        return std::wstring();
    if (Text.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    const int InLength = static_cast<int>(Text.size());
    const int Length = MultiByteToWideChar(CP_UTF8, Flags, Text.data(), InLength, nullptr, 0);
    if (Length <= 0)
        return std::nullopt;
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, Flags, Text.data(), InLength, Wide.data(), Length);
    return Wide;
}

} // namespace

std::optional<std::wstring> WideFromUtf8(std::string_view Text)
{
    return Widen(Text, MB_ERR_INVALID_CHARS);
}

std::wstring WideFromUtf8Replacing(std::string_view Text)
{
    return Widen(Text, 0).value_or(std::wstring());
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
