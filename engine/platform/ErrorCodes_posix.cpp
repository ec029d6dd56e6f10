// Error codes on POSIX systems: errno made into the file layer's codes and
// their causes.

#include "ErrorCodes.h"

#include "../Errors.h"
#include "FileAccess.h"
#include "FileLayer_posix.h"

#include <cerrno>

using FileLayerDetail::DirectoryOf;

int InOutCodeOf(int Errno, const std::string& Path)
{
    if (Path.empty())
        return ioInvalidFilename;
    switch (Errno) {
    case ENOENT:
        return DirectoryExists(DirectoryOf(Path)) ? ioFileNotFound : ioInvalidFilename;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
        return ioInvalidFilename;
    case EMFILE:
    case ENFILE:
        return ioTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return ioAccessDenied;
    default:
        return Errno;
    }
}

TInOutError InOutErrorOf(int Errno, const std::string& Path, TFileOperation Operation)
{
    const bool TooLong = Errno == ENAMETOOLONG && !Path.empty();
    return TInOutError(InOutCodeOf(Errno, Path), Path, Operation,
                       TooLong ? TFailureCause::NameTooLong : TFailureCause::None);
}

void RaiseInOutError(int Errno, const std::string& Path, TFileOperation Operation)
{
    throw InOutErrorOf(Errno, Path, Operation);
}

TFailureCause FailureCauseOf(int Code)
{
    switch (Code) {
    case ENOSPC: return TFailureCause::DiskFull;
    case EDQUOT: return TFailureCause::QuotaExceeded;
    case EFBIG: return TFailureCause::FileTooLarge;
    case EEXIST:
    case ENOTEMPTY: return TFailureCause::AlreadyExists;
    case EBUSY: return TFailureCause::InUse;
    case ENOMEM: return TFailureCause::OutOfMemory;
    case ENXIO:
    case EPIPE: return TFailureCause::NoReader;
    case ELOOP:
    case EMLINK: return TFailureCause::TooManyLinks;
    case EIO: return TFailureCause::DeviceFailed;
    case ENODEV:
    case ENOMEDIUM: return TFailureCause::NotReady;
    case EOPNOTSUPP:
    case EXDEV: return TFailureCause::NotSupported;
    case ETIMEDOUT:
    case ESTALE: return TFailureCause::TimedOut;
    default: return TFailureCause::None;
    }
}

void RaiseOutOfMemory(const std::string& Path, TFileOperation Operation)
{
    RaiseInOutError(ENOMEM, Path, Operation);
}
