// Holds what a live run holds, for the tests of the Windows edition: the
// turn of a folder, and a file open as a run holds its copy of standard
// input. Says "held PID" on standard output once it holds them, then
// holds them until its standard input ends.
//   turn_holder.exe FOLDER [FILE]

#include "platform/FileSystem.h"
#include "platform/WideText.h"

#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: turn_holder FOLDER [FILE]\n");
        return 64;
    }
    const TDirectoryLock Turn{std::string(argv[1])};
    HANDLE File = INVALID_HANDLE_VALUE;
    if (argc == 3) {
        const std::optional<std::wstring> Name = WideFromUtf8(argv[2]);
        File = Name ? CreateFileW(Name->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                    : INVALID_HANDLE_VALUE;
        if (File == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "cannot open %s\n", argv[2]);
            return 1;
        }
    }
    std::printf("held %lu\n", GetCurrentProcessId());
    std::fflush(stdout);
    char Buffer[64];
    DWORD Got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), Buffer, sizeof Buffer, &Got, nullptr) && Got > 0) {
    }
    if (File != INVALID_HANDLE_VALUE)
        CloseHandle(File);
    return 0;
}
