#include "FileSystem.h"

#include "../Errors.h"
#include "PathDelim.h"

#include <algorithm>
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

// The names the interrupt handler removes, each empty when it holds none.
// The handler may only unlink a name it already holds, so the names live
// here, outside any object; they are changed with the signals held back.
std::array<std::array<char, 4096>, 8> InterruptRemovals{};

const std::array<int, 4> InterruptSignals = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};
std::array<struct sigaction, 4> EarlierActions{};

extern "C" void RemoveOnInterrupt(int Signal)
{
    for (const auto& Removal : InterruptRemovals)
        if (Removal[0] != '\0')
            (void)::unlink(Removal.data());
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
    // Without waiting, so that a pipe nobody reads fails at once rather
    // than hold the run, and the folders' turns, for ever; the writes then
    // wait as usual.
    int Fd;
    do
        Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        RaiseInOutError(errno, Path, TFileOperation::Create);
    TFileHandle File(Fd, Path);
    const int Flags = fcntl(Fd, F_GETFL);
    if (Flags < 0 || fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK) != 0)
        RaiseInOutError(errno, Path, TFileOperation::Create);
    return File;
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

TReplacement CreateReplacement(const std::string& Output, const TWriteTarget& Target,
                               const std::string& TemporaryPath, TSharing /*Sharing*/,
                               std::optional<TRemovedOnInterrupt>& Removal)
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
            Fd = ::open(Target.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        while (Fd < 0 && errno == EINTR);
        if (Fd < 0)
            RaiseInOutError(errno, Output, TFileOperation::Create);
        const int Error = fstat(Fd, &Old) == 0 ? 0 : errno;
        ::close(Fd);
        if (Error != 0)
            RaiseInOutError(Error, Output, TFileOperation::Create);
    }
    // Created anew, never through a link that may stand there, and locked
    // at once: a run that finds it then sees it is no leftover. The name is
    // looked at again once locked, as a run may have taken the file for a
    // leftover in between. Only its owner may read it until the old file's
    // mode is on it.
    // The interrupt handler gets the name with the file, neither before
    // nor after it.
    InstallInterruptHandler();
    const TInterruptsHeld Held;
    for (int Attempt = 0; Attempt < 8; ++Attempt) {
        int Fd;
        do
            Fd = ::open(TemporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                        Replacing ? 0600 : 0666);
        while (Fd < 0 && errno == EINTR);
        if (Fd < 0 && errno == EEXIST) {
            if (RemoveLeftover(TemporaryPath) == TLeftover::Kept)
                return {TFileHandle(), TFileHandle(), true};
            continue;
        }
        if (Fd < 0)
            RaiseInOutError(errno, Output, TFileOperation::Create);
        TFileHandle File(Fd, Output);
        const auto Fail = [&](int Error) {
            (void)::unlink(TemporaryPath.c_str());
            RaiseInOutError(Error, Output, TFileOperation::Create);
        };
        while (flock(Fd, LOCK_EX) != 0)
            if (errno != EINTR)
                Fail(errno);
        struct stat Made {}, Named {};
        if (fstat(Fd, &Made) != 0 || lstat(TemporaryPath.c_str(), &Named) != 0 || Made.st_dev != Named.st_dev ||
            Made.st_ino != Named.st_ino)
            continue;
        // The lock goes with the claim, which outlives the file's closing.
        const int Claim = fcntl(Fd, F_DUPFD_CLOEXEC, 0);
        if (Claim < 0)
            Fail(errno);
        Removal.emplace(TemporaryPath);
        if (Replacing) {
            // The owner first, as a change of owner clears the set-ID bits.
            // Only root may give a file away; others keep their own file.
            (void)fchown(Fd, Old.st_uid, Old.st_gid);
            (void)fchmod(Fd, Old.st_mode & 07777);
        }
        return {std::move(File), TFileHandle(Claim, TemporaryPath), false};
    }
    return {TFileHandle(), TFileHandle(), true};
}

TLeftover RemoveLeftover(const std::string& Path)
{
    int Fd;
    do
        Fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0) {
        struct stat St {};
        return lstat(Path.c_str(), &St) != 0 && errno == ENOENT ? TLeftover::None : TLeftover::Kept;
    }
    const TFileHandle File(Fd, Path);
    // A run writing the file holds its lock from the moment it made it.
    struct stat Opened {}, Named {};
    if (fstat(Fd, &Opened) != 0 || !S_ISREG(Opened.st_mode) || flock(Fd, LOCK_EX | LOCK_NB) != 0)
        return TLeftover::Kept;
    if (lstat(Path.c_str(), &Named) != 0)
        return TLeftover::None;
    if (Named.st_dev != Opened.st_dev || Named.st_ino != Opened.st_ino || ::unlink(Path.c_str()) != 0)
        return TLeftover::Kept;
    return TLeftover::Removed;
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
    for (std::size_t Slot = 0; Slot < InterruptRemovals.size(); ++Slot) {
        auto& Removal = InterruptRemovals[Slot];
        if (Removal[0] != '\0' || Path.empty() || Path.size() >= Removal.size())
            continue;
        std::memcpy(Removal.data(), Path.c_str(), Path.size() + 1);
        FSlot = static_cast<int>(Slot);
        return;
    }
}

TRemovedOnInterrupt::~TRemovedOnInterrupt()
{
    if (FSlot < 0)
        return;
    const TInterruptsHeld Held;
    InterruptRemovals[static_cast<std::size_t>(FSlot)][0] = '\0';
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

namespace {

const char* const LockFileName = ".tindrel2.lock";

// The lock file of Dir, locked: made when it is not there, and taken again
// when the run that held it removed it in between. -1 when it can't be made.
int LockFileOf(const std::string& Path)
{
    for (;;) {
        int Fd;
        do
            Fd = ::open(Path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        while (Fd < 0 && errno == EINTR);
        if (Fd < 0)
            return -1;
        struct stat Opened {}, Named {};
        if (fstat(Fd, &Opened) != 0 || !S_ISREG(Opened.st_mode)) {
            ::close(Fd);
            return -1;
        }
        while (flock(Fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (lstat(Path.c_str(), &Named) == 0 && Named.st_dev == Opened.st_dev && Named.st_ino == Opened.st_ino)
            return Fd;
        ::close(Fd);
    }
}

} // namespace

TDirectoryLock::TDirectoryLock(const std::vector<std::string>& Directories)
{
    struct TFolder {
        dev_t Device;
        ino_t Inode;
        std::string Path;
    };
    std::vector<TFolder> Folders;
    for (const std::string& Directory : Directories) {
        std::string Dir = Directory.empty() ? std::string(".") : Directory;
        struct stat St {};
        if (stat(Dir.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
            continue;
        if (!IsPathDelimiter(Dir.back()))
            Dir += '/';
        Folders.push_back({St.st_dev, St.st_ino, std::move(Dir)});
    }
    std::sort(Folders.begin(), Folders.end(), [](const TFolder& A, const TFolder& B) {
        return A.Device != B.Device ? A.Device < B.Device : A.Inode < B.Inode;
    });
    for (std::size_t I = 0; I < Folders.size(); ++I) {
        if (I > 0 && Folders[I].Device == Folders[I - 1].Device && Folders[I].Inode == Folders[I - 1].Inode)
            continue;
        // The folder itself first, then its lock file: the same order in
        // every run.
        const int Folder = ::open(Folders[I].Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Folder >= 0) {
            while (flock(Folder, LOCK_EX) != 0 && errno == EINTR) {
            }
            FHeld.push_back({Folder, {}, nullptr});
        }
        const std::string LockFile = Folders[I].Path + LockFileName;
        const int File = LockFileOf(LockFile);
        if (File >= 0)
            FHeld.push_back({File, LockFile, std::make_unique<TRemovedOnInterrupt>(LockFile)});
    }
}

TDirectoryLock::~TDirectoryLock()
{
    // Let go of in any order. A lock file is removed while still held, so
    // that a run waiting for it sees it gone and makes its own, and the
    // interrupt handler lets go of its name first, as the next run's lock
    // file may come under it.
    const TInterruptsHeld Interrupts;
    for (THeld& Held : FHeld) {
        Held.Removal.reset();
        if (!Held.LockFile.empty())
            (void)::unlink(Held.LockFile.c_str());
        ::close(Held.Lock); // releases the lock
    }
}
