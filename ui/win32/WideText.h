#pragma once

// The layer keeps its strings in UTF-8 and hands the system UTF-16.

#include <string>

std::wstring Widen(const std::string& Text);
std::string Narrow(const std::wstring& Text);
