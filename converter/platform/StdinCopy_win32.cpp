#include "StdinCopy.h"

#include "Errors.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

void UseBinaryStandardInput()
{
    // Bytes as they come, without the runtime's text mode in between.
    (void)_setmode(_fileno(stdin), _O_BINARY);
}

std::size_t ReadStandardInput(char* Buffer, std::size_t Size)
{
    DWORD Got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), Buffer, static_cast<DWORD>(std::min<std::size_t>(Size, 1U << 30)), &Got, nullptr)) {
        // The writer of a pipe has gone: the end of the data.
        if (GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        RaiseInOutError(static_cast<int>(GetLastError()), "-", TFileOperation::Read);
    }
    return Got;
}
