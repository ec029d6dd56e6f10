#include "ExePath.h"

#include "WideText.h"

#include <windows.h>

std::string ExecutablePath()
{
    // The buffer grows until the whole name fits: a program deep in a
    // folder tree may have a name longer than MAX_PATH.
    std::wstring Buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD N = GetModuleFileNameW(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
        if (N == 0)
            return {};
        if (N < Buffer.size()) {
            Buffer.resize(N);
            return Utf8FromWide(Buffer);
        }
        if (Buffer.size() >= 0x10000)
            return {};
        Buffer.resize(Buffer.size() * 2);
    }
}
