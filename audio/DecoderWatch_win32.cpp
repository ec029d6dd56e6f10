// The end of a program whose decoder is stuck, on Windows.

#include "AudioFile.h"

#include <windows.h>

void EndWithStuckDecoder(int Status)
{
    // Not ExitProcess: its DLL notifications reach the stuck decoder.
    (void)TerminateProcess(GetCurrentProcess(), static_cast<UINT>(Status));
    for (;;)
        Sleep(INFINITE);
}
