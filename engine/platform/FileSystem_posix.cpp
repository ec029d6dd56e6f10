#include "FileSystem.h"

#include "../Errors.h"
#include "PathDelim.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string DirectoryOf(const std::string& Path)
{
    const std::string Dir = Path.substr(0, DirectoryPartLength(Path));
    return Dir.empty() ? std::string(".") : Dir;
}

} // namespace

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

TFileHandle CreateForWriting(const std::string& Path, TSharing /*Sharing*/)
{
    if (Path.empty())
        throw TInOutError(ioInvalidFilename, Path, TFileOperation::Create);
    int Fd;
    do
        Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        RaiseInOutError(errno, Path, TFileOperation::Create);
    return TFileHandle(Fd, Path);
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

void ReadExact(TFileHandle& File, char* Buffer, std::size_t Size)
{
    while (Size > 0) {
        const std::size_t N = ReadSome(File, Buffer, Size);
        if (N == 0)
            throw TInOutError(ioReadBeyondEnd, File.Path(), TFileOperation::Read);
        Buffer += N;
        Size -= N;
    }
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

void DeleteFileQuietly(const std::string& Path)
{
    (void)::unlink(Path.c_str());
}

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

void RaiseInOutError(int Errno, const std::string& Path, TFileOperation Operation)
{
    throw TInOutError(InOutCodeOf(Errno, Path), Path, Operation);
}

bool TFileIdentity::operator==(const TFileIdentity& Other) const
{
    if (Exists != Other.Exists)
        return false;
    return Exists ? Device == Other.Device && Inode == Other.Inode
                  : ResolvedPath == Other.ResolvedPath;
}

TFileIdentity IdentifyFile(const std::string& Path)
{
    TFileIdentity Id;
    Id.Name = Path;
    struct stat St {};
    if (!Path.empty() && stat(Path.c_str(), &St) == 0) {
        Id.Exists = true;
        Id.Device = static_cast<std::uint64_t>(St.st_dev);
        Id.Inode = static_cast<std::uint64_t>(St.st_ino);
        return Id;
    }
    // Not there yet: follow dangling links to where creating it would land.
    std::string Target = Path;
    for (int Hop = 0; Hop < 40; ++Hop) {
        struct stat Lst {};
        if (lstat(Target.c_str(), &Lst) != 0 || !S_ISLNK(Lst.st_mode))
            break;
        std::string Link(PATH_MAX, '\0');
        const ssize_t N = readlink(Target.c_str(), Link.data(), Link.size());
        if (N <= 0)
            break;
        Link.resize(static_cast<std::size_t>(N));
        Target = Link.front() == '/' ? Link : Target.substr(0, DirectoryPartLength(Target)) + Link;
    }
    const std::size_t DirLength = DirectoryPartLength(Target);
    const std::string Dir = DirectoryOf(Target);
    if (char* Real = realpath(Dir.c_str(), nullptr)) {
        Id.ResolvedPath = std::string(Real) + "/" + Target.substr(DirLength);
        std::free(Real);
    } else {
        Id.ResolvedPath = Target;
    }
    return Id;
}

TDirectoryLock::TDirectoryLock(const std::string& Directory)
{
    const std::string Dir = Directory.empty() ? std::string(".") : Directory;
    FLock = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FLock < 0)
        return;
    while (flock(FLock, LOCK_EX) != 0 && errno == EINTR) {
    }
}

TDirectoryLock::~TDirectoryLock()
{
    if (FLock >= 0)
        ::close(FLock); // releases the lock
}
