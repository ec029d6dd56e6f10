// Error codes on Windows: GetLastError() made into the file layer's codes
// and their causes.

#include "ErrorCodes.h"

#include "../Errors.h"
#include "FileLayer_win32.h"
#include "WideText.h"

#include <windows.h>

#include <string_view>

using FileLayerDetail::FullPathOf;
using FileLayerDetail::HasPrefix;

namespace {

// The longest part of a name that Windows' file systems take, in UTF-16
// units.
constexpr std::size_t LongestPart = 255;
// The longest Unix name wine can open, in bytes with its closing NUL.
constexpr std::size_t LongestUnixName = 4096;
// What the temporary name an output is written to adds to the output's:
// a dot, a number and ".partial".
constexpr std::size_t TemporaryLetters = 32;

bool HasPartLongerThan(std::wstring_view Name, std::size_t Limit)
{
    std::size_t Part = 0;
    for (const wchar_t C : Name) {
        Part = C == L'\\' || C == L'/' ? 0 : Part + 1;
        if (Part > Limit)
            return true;
    }
    return false;
}

// Under wine, the length in bytes of the Unix name wine opens for the full
// path Full: its prefix's folder of drives, "dosdevices/", then the drive
// and the rest in UTF-8. Nothing elsewhere.
std::optional<std::size_t> WineUnixNameLength(const std::wstring& Full)
{
    // wine's own export, of the program's calling convention
    using TUnixFileName = char*(const WCHAR*);
    const HMODULE Kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC Found = Kernel == nullptr ? nullptr : GetProcAddress(Kernel, "wine_get_unix_file_name");
    if (Found == nullptr)
        return std::nullopt;
    TUnixFileName* const UnixFileName = reinterpret_cast<TUnixFileName*>(reinterpret_cast<void (*)()>(Found));
    // Drive C: is a link in that folder, ".../dosdevices/c:/".
    char* const Drive = UnixFileName(L"C:\\");
    if (Drive == nullptr)
        return std::nullopt;
    const std::string_view Root(Drive);
    const bool InFolder = Root.ends_with("/c:/");
    const std::size_t Folder = Root.size() - 3;
    HeapFree(GetProcessHeap(), 0, Drive);
    if (!InFolder)
        return std::nullopt;
    if (Full.size() >= 2 && Full[1] == L':')
        return Folder + 2 + Utf8FromWide(std::wstring_view(Full).substr(2)).size();
    if (HasPrefix(Full, L"\\\\")) // "\\server\share" is "unc/server/share"
        return Folder + 3 + Utf8FromWide(std::wstring_view(Full).substr(1)).size();
    return std::nullopt;
}

// Whether Error, met on Path, is the system's refusal of a name too long:
// one it says so of, one with a part longer than a file system takes, or,
// under wine, one whose Unix name (or that of the temporary file beside
// it) is too long, which wine gives as a device that failed or a name not
// found.
bool RefusedAsTooLong(DWORD Error, const std::string& Path)
{
    switch (Error) {
    case ERROR_FILENAME_EXCED_RANGE:
        return true;
    case ERROR_INVALID_NAME:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_GEN_FAILURE:
        break;
    default:
        return false;
    }
    const std::optional<std::wstring> Name = WideFromUtf8(Path);
    if (!Name || Name->empty())
        return false;
    if (HasPartLongerThan(*Name, LongestPart))
        return true;
    if (Error == ERROR_INVALID_NAME)
        return false;
    const std::wstring Full = FullPathOf(*Name);
    const std::optional<std::size_t> Unix = WineUnixNameLength(Full.empty() ? *Name : Full);
    return Unix && *Unix + TemporaryLetters >= LongestUnixName;
}

} // namespace

int InOutCodeOf(int SystemError, const std::string& Path)
{
    if (Path.empty())
        return ioInvalidFilename;
    switch (static_cast<DWORD>(SystemError)) {
    case ERROR_FILE_NOT_FOUND:
        return ioFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ioInvalidFilename;
    case ERROR_TOO_MANY_OPEN_FILES:
        return ioTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
        return ioAccessDenied;
    default:
        return SystemError;
    }
}

TInOutError InOutErrorOf(int SystemError, const std::string& Path, TFileOperation Operation)
{
    if (RefusedAsTooLong(static_cast<DWORD>(SystemError), Path))
        return TInOutError(ioInvalidFilename, Path, Operation, TFailureCause::NameTooLong);
    return TInOutError(InOutCodeOf(SystemError, Path), Path, Operation);
}

void RaiseInOutError(int SystemError, const std::string& Path, TFileOperation Operation)
{
    throw InOutErrorOf(SystemError, Path, Operation);
}

// ERROR_DISK_QUOTA_EXCEEDED, which the cross-build's headers lack.
constexpr DWORD DiskQuotaExceeded = 1295;

TFailureCause FailureCauseOf(int Code)
{
    switch (static_cast<DWORD>(Code)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return TFailureCause::DiskFull;
    case DiskQuotaExceeded: return TFailureCause::QuotaExceeded;
    case ERROR_FILE_TOO_LARGE: return TFailureCause::FileTooLarge;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY: return TFailureCause::AlreadyExists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return TFailureCause::InUse;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return TFailureCause::OutOfMemory;
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED: return TFailureCause::NoReader;
    case ERROR_TOO_MANY_LINKS:
    case ERROR_CANT_RESOLVE_FILENAME: return TFailureCause::TooManyLinks;
    case ERROR_CRC:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return TFailureCause::DeviceFailed;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return TFailureCause::NotReady;
    case ERROR_NOT_SUPPORTED:
    case ERROR_NOT_SAME_DEVICE: return TFailureCause::NotSupported;
    case ERROR_SEM_TIMEOUT:
    case ERROR_NETNAME_DELETED: return TFailureCause::TimedOut;
    default: return TFailureCause::None;
    }
}

void RaiseOutOfMemory(const std::string& Path, TFileOperation Operation)
{
    RaiseInOutError(static_cast<int>(ERROR_NOT_ENOUGH_MEMORY), Path, Operation);
}
