#include "StdinCopy.h"

#include "Errors.h"
#include "platform/FileSystem.h"
#include "platform/WideText.h"

#include <windows.h>

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <vector>

namespace {

std::string TemporaryFolder()
{
    std::wstring Folder(MAX_PATH + 1, L'\0');
    const DWORD N = GetTempPathW(static_cast<DWORD>(Folder.size()), Folder.data());
    if (N == 0 || N >= Folder.size())
        return ".\\";
    Folder.resize(N);
    return Utf8FromWide(Folder);
}

std::size_t ReadStdin(HANDLE Input, char* Buffer, std::size_t Size)
{
    DWORD Got = 0;
    if (!ReadFile(Input, Buffer, static_cast<DWORD>(std::min<std::size_t>(Size, 1U << 30)), &Got, nullptr)) {
        // The writer of a pipe has gone: the end of the data.
        if (GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        RaiseInOutError(static_cast<int>(GetLastError()), "-", TFileOperation::Read);
    }
    return Got;
}

} // namespace

TStdinCopy::TStdinCopy(std::size_t Limit)
{
    // Bytes as they come, without the runtime's text mode in between.
    (void)_setmode(_fileno(stdin), _O_BINARY);
    const HANDLE Input = GetStdHandle(STD_INPUT_HANDLE);
    // A name of this run's own: the process number and a counter, with
    // CREATE_NEW refusing a name that is taken. The file goes when the copy
    // does; Windows has no signals that would end the program in between.
    const std::string Folder = TemporaryFolder();
    TFileHandle Copy;
    for (unsigned Serial = 0;; ++Serial) {
        const std::string Name = Folder + "tindrel2-stdin-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(Serial) + ".tmp";
        const std::optional<std::wstring> Wide = WideFromUtf8(Name);
        if (!Wide)
            throw TInOutError(ioInvalidFilename, Name, TFileOperation::Create);
        const HANDLE File = CreateFileW(Wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (File != INVALID_HANDLE_VALUE) {
            FFile.Path = Name;
            Copy = TFileHandle(reinterpret_cast<TNativeFile>(File), Name); // NOLINT(performance-no-int-to-ptr)
            break;
        }
        if (GetLastError() != ERROR_FILE_EXISTS || Serial > 1000)
            RaiseInOutError(static_cast<int>(GetLastError()), Name, TFileOperation::Create);
    }
    std::vector<char> Buffer(std::size_t{64} * 1024);
    std::size_t Kept = 0;
    for (;;) {
        const std::size_t N = ReadStdin(Input, Buffer.data(), Buffer.size());
        if (N == 0)
            break;
        const std::size_t Keep = Kept < Limit ? std::min(N, Limit - Kept) : 0;
        WriteAll(Copy, Buffer.data(), Keep);
        Kept += Keep;
    }
    Copy.Close();
}

TStdinCopy::TOwnedName::~TOwnedName()
{
    if (!Path.empty())
        DeleteFileQuietly(Path);
}
