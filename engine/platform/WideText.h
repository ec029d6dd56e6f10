#pragma once

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

// Text is UTF-8 inside the program; Windows takes and gives UTF-16. These
// are the only conversions between the two.

// Nothing when Text is not valid UTF-8.
std::optional<std::wstring> WideFromUtf8(std::string_view Text);
// A lone surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view Text);

#endif
