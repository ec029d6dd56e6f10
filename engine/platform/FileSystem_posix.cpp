#include "FileSystem.h"

#include "../Errors.h"
#include "PathDelim.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string DirectoryOf(const std::string& Path)
{
    const std::string Dir = Path.substr(0, DirectoryPartLength(Path));
    return Dir.empty() ? std::string(".") : Dir;
}

// The name at the end of Path's symbolic links, Path itself when it is
// none; the links are followed as far as they lead, dangling or not.
std::string FollowLinks(const std::string& Path)
{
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
    return Target;
}

// The name the interrupt handler removes, empty when there is none. The
// handler may only unlink a name it already holds, so the name lives here,
// outside any object; it is changed with the signals held back.
std::array<char, 4096> InterruptRemoval{};

const std::array<int, 4> InterruptSignals = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};
std::array<struct sigaction, 4> EarlierActions{};

extern "C" void RemoveOnInterrupt(int Signal)
{
    if (InterruptRemoval[0] != '\0')
        (void)::unlink(InterruptRemoval.data());
    // Then what would have happened without this handler: the programs'
    // own actions for these signals all end them.
    for (std::size_t I = 0; I < InterruptSignals.size(); ++I)
        if (InterruptSignals[I] == Signal)
            (void)sigaction(Signal, &EarlierActions[I], nullptr);
    (void)::raise(Signal);
}

// Holds the interrupt signals back for its lifetime, so that the handler
// never sees a name half written.
class TInterruptsHeld {
public:
    TInterruptsHeld()
    {
        sigset_t Set;
        sigemptyset(&Set);
        for (const int S : InterruptSignals)
            sigaddset(&Set, S);
        (void)pthread_sigmask(SIG_BLOCK, &Set, &FSaved);
    }
    TInterruptsHeld(const TInterruptsHeld&) = delete;
    TInterruptsHeld& operator=(const TInterruptsHeld&) = delete;
    ~TInterruptsHeld() { (void)pthread_sigmask(SIG_SETMASK, &FSaved, nullptr); }

private:
    sigset_t FSaved{};
};

// Puts the handler in front of each signal's action of the moment, once per
// process; a signal that is ignored stays ignored.
void InstallInterruptHandler()
{
    static std::once_flag Installed;
    std::call_once(Installed, [] {
        for (std::size_t I = 0; I < InterruptSignals.size(); ++I) {
            struct sigaction Action {};
            Action.sa_handler = RemoveOnInterrupt;
            sigemptyset(&Action.sa_mask);
            if (sigaction(InterruptSignals[I], nullptr, &EarlierActions[I]) == 0 &&
                EarlierActions[I].sa_handler != SIG_IGN)
                (void)sigaction(InterruptSignals[I], &Action, nullptr);
        }
    });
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

TWriteTarget WriteTargetOf(const std::string& Path)
{
    TWriteTarget Target{FollowLinks(Path), TFileKind::None};
    Target.Kind = LookUpFile(Target.Path).Kind;
    return Target;
}

TFileHandle CreateReplacement(const std::string& Output, const TWriteTarget& Target,
                              const std::string& TemporaryPath, TSharing /*Sharing*/)
{
    if (Output.empty())
        throw TInOutError(ioInvalidFilename, Output, TFileOperation::Create);
    // The old file must be one this run may write, as when it was written
    // in place; its mode and owner are taken on the way.
    struct stat Old {};
    const bool Replacing = Target.Kind == TFileKind::PlainFile;
    if (Replacing) {
        int Fd;
        do
            Fd = ::open(Target.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        while (Fd < 0 && errno == EINTR);
        if (Fd < 0)
            RaiseInOutError(errno, Output, TFileOperation::Create);
        const int Error = fstat(Fd, &Old) == 0 ? 0 : errno;
        ::close(Fd);
        if (Error != 0)
            RaiseInOutError(Error, Output, TFileOperation::Create);
    }
    // Created anew, never through a link that may stand there; a file an
    // earlier, killed run left goes first. Only its owner may read it until
    // the old file's mode is on it.
    (void)::unlink(TemporaryPath.c_str());
    int Fd;
    do
        Fd = ::open(TemporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                    Replacing ? 0600 : 0666);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        RaiseInOutError(errno, Output, TFileOperation::Create);
    if (Replacing) {
        // The owner first, as a change of owner clears the set-ID bits. Only
        // root may give a file away; others keep their own file.
        (void)fchown(Fd, Old.st_uid, Old.st_gid);
        (void)fchmod(Fd, Old.st_mode & 07777);
    }
    return TFileHandle(Fd, Output);
}

void FlushToDisk(const TFileHandle& File)
{
    // The data and the size that reads it back; the folder's entry is left
    // to the system, as the old name or the new one are both whole.
    int Result;
    do
        Result = fdatasync(File.Native());
    while (Result != 0 && errno == EINTR);
    if (Result != 0)
        RaiseInOutError(errno, File.Path(), TFileOperation::Write);
}

void PutInPlace(const std::string& TemporaryPath, const std::string& Target, const std::string& Output)
{
    if (::rename(TemporaryPath.c_str(), Target.c_str()) != 0)
        RaiseInOutError(errno, Output, TFileOperation::Close);
}

TRemovedOnInterrupt::TRemovedOnInterrupt(const std::string& Path)
{
    InstallInterruptHandler();
    const TInterruptsHeld Held;
    if (InterruptRemoval[0] != '\0' || Path.empty() || Path.size() >= InterruptRemoval.size())
        return;
    std::memcpy(InterruptRemoval.data(), Path.c_str(), Path.size() + 1);
    FKept = true;
}

TRemovedOnInterrupt::~TRemovedOnInterrupt()
{
    if (!FKept)
        return;
    const TInterruptsHeld Held;
    InterruptRemoval[0] = '\0';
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
    const std::string Target = FollowLinks(Path);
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
