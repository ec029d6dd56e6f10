// Error codes on Windows: GetLastError() made into the file layer's codes
// and their causes.

#include "ErrorCodes.h"

#include "../Errors.h"

#include <windows.h>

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

void RaiseInOutError(int SystemError, const std::string& Path, TFileOperation Operation)
{
    throw TInOutError(InOutCodeOf(SystemError, Path), Path, Operation);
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
