// Files and reading on POSIX systems: descriptors opened, read, written
// and closed, and what a name stands for.

#include "FileAccess.h"

#include "../Errors.h"
#include "ErrorCodes.h"
#include "FileIdentity.h"
#include "FileLayer_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TFileHandle::TFileHandle(TFileHandle&& Other) noexcept
    : FFile(Other.FFile), FPath(std::move(Other.FPath))
{
    Other.FFile = NoNativeFile;
}

TFileHandle& TFileHandle::operator=(TFileHandle&& Other) noexcept
{
    if (this != &Other) {
        if (FFile >= 0)
            ::close(FFile);
        FFile = Other.FFile;
        FPath = std::move(Other.FPath);
        Other.FFile = NoNativeFile;
    }
    return *this;
}

TFileHandle::~TFileHandle()
{
    if (FFile >= 0)
        ::close(FFile);
}

void TFileHandle::Close()
{
    const int Closing = FFile;
    FFile = NoNativeFile;
    // No retry on EINTR: the descriptor is gone either way on Linux.
    if (Closing >= 0 && ::close(Closing) != 0)
        RaiseInOutError(errno, FPath, TFileOperation::Close);
}

TFileHandle OpenForReading(const std::string& Path, TSharing /*Sharing*/)
{
    if (Path.empty())
        throw TInOutError(ioInvalidFilename, Path, TFileOperation::Open);
    int Fd;
    do
        Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        RaiseInOutError(errno, Path, TFileOperation::Open);
    return TFileHandle(Fd, Path);
}

TFileHandle FileLayerDetail::OpenedForWriting(const std::string& Path, int Flags)
{
    if (Path.empty())
        throw TInOutError(ioInvalidFilename, Path, TFileOperation::Create);
    // Without waiting, so that a pipe nobody reads fails at once rather
    // than hold the run, and the folders' turns, for ever; the writes then
    // wait as usual.
    int Fd;
    do
        Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | Flags, 0666);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        RaiseInOutError(errno, Path, TFileOperation::Create);
    TFileHandle File(Fd, Path);
    const int Status = fcntl(Fd, F_GETFL);
    if (Status < 0 || fcntl(Fd, F_SETFL, Status & ~O_NONBLOCK) != 0)
        RaiseInOutError(errno, Path, TFileOperation::Create);
    return File;
}

TFileHandle CreateForWriting(const std::string& Path, TSharing /*Sharing*/)
{
    return FileLayerDetail::OpenedForWriting(Path, O_TRUNC);
}

TFileHandle CreateOwnFile(const std::string& Path)
{
    if (Path.empty())
        throw TInOutError(ioInvalidFilename, Path, TFileOperation::Create);
    // Exclusive creation follows no link, dangling or not, and opens no
    // pipe; what stands at the name is looked at without being opened.
    for (int Attempt = 0; Attempt < 8; ++Attempt) {
        int Fd;
        do
            Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        while (Fd < 0 && errno == EINTR);
        if (Fd >= 0)
            return TFileHandle(Fd, Path);
        if (errno != EEXIST)
            RaiseInOutError(errno, Path, TFileOperation::Create);
        struct stat St {};
        if (lstat(Path.c_str(), &St) != 0) {
            if (errno == ENOENT)
                continue;
            RaiseInOutError(errno, Path, TFileOperation::Create);
        }
        if (!S_ISREG(St.st_mode) || St.st_nlink != 1)
            throw TInOutError(ioAccessDenied, Path, TFileOperation::Create, TFailureCause::NotOwnFile);
        if (::unlink(Path.c_str()) != 0 && errno != ENOENT)
            RaiseInOutError(errno, Path, TFileOperation::Create);
    }
    throw TInOutError(ioAccessDenied, Path, TFileOperation::Create, TFailureCause::NotOwnFile);
}

void RewindFile(const TFileHandle& File)
{
    if (::lseek(File.Native(), 0, SEEK_SET) != 0)
        RaiseInOutError(errno, File.Path(), TFileOperation::Read);
}

std::size_t ReadSome(TFileHandle& File, char* Buffer, std::size_t Size)
{
    ssize_t N;
    do
        N = ::read(File.Native(), Buffer, Size);
    while (N < 0 && errno == EINTR);
    if (N < 0)
        RaiseInOutError(errno, File.Path(), TFileOperation::Read);
    return static_cast<std::size_t>(N);
}

void WriteAll(TFileHandle& File, const char* Buffer, std::size_t Size)
{
    // A short write is retried, so that a full disk reports its own error
    // number on the next attempt; only a write that takes nothing is "Disk full".
    while (Size > 0) {
        const ssize_t N = ::write(File.Native(), Buffer, Size);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            RaiseInOutError(errno, File.Path(), TFileOperation::Write);
        }
        if (N == 0)
            throw TInOutError(ioDiskFull, File.Path(), TFileOperation::Write);
        Buffer += N;
        Size -= static_cast<std::size_t>(N);
    }
}

std::uint64_t FileSizeOf(TFileHandle& File)
{
    struct stat St {};
    if (fstat(File.Native(), &St) != 0)
        RaiseInOutError(errno, File.Path(), TFileOperation::Read);
    return static_cast<std::uint64_t>(St.st_size);
}

TFileLookup LookUpFile(const std::string& Path)
{
    struct stat St {};
    if (Path.empty())
        return {TFileKind::None, ENOENT};
    if (stat(Path.c_str(), &St) != 0)
        return {TFileKind::None, errno};
    if (S_ISREG(St.st_mode))
        return {TFileKind::PlainFile, 0};
    if (S_ISFIFO(St.st_mode))
        return {TFileKind::Pipe, 0};
    return {S_ISDIR(St.st_mode) ? TFileKind::Directory : TFileKind::Other, 0};
}

bool FileExists(const std::string& Path)
{
    return LookUpFile(Path).Kind == TFileKind::PlainFile;
}

bool DirectoryExists(const std::string& Path)
{
    struct stat St {};
    return !Path.empty() && stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

TFileOpening OpenIfExists(const std::string& Path, TSharing Sharing)
{
    return {FileExists(Path), TFileHandle(), nullptr, Path, Sharing};
}

TFileOpening OpenKnownIfExists(const std::string& Path, const TFileIdentity& Known, TSharing Sharing)
{
    if (Known.Name != Path)
        return OpenIfExists(Path, Sharing);
    return {Known.Exists && Known.PlainFile, TFileHandle(), nullptr, Path, Sharing};
}

void DeleteFileQuietly(const std::string& Path)
{
    (void)::unlink(Path.c_str());
}
