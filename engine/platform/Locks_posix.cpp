// Turns and locks on POSIX systems: flock on each folder and on the lock
// file in it, taken in the order of the folders' identities; flock on an
// output written in place.

#include "Locks.h"

#include "../Errors.h"
#include "ErrorCodes.h"
#include "FileLayer_posix.h"
#include "PathDelim.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using FileLayerDetail::TInterruptsHeld;

namespace {

const char* const LockFileName = ".tindrel2.lock";

// A lock file that every user who may write the folder can open, and so
// take, whatever the umask: made without a name, given its mode, then
// linked to Path, so that no run ever finds it without that mode and a run
// killed on the way leaves nothing behind. Where the system makes no such
// file, it is made at Path and given its mode at once. -1 when it can't be
// made, with errno EEXIST when another run made it first.
int MadeLockFile(const std::string& Path)
{
    constexpr mode_t Mode = 0644;
    int Fd = -1;
#ifdef O_TMPFILE
    const std::string Dir = FileLayerDetail::DirectoryOf(Path);
    do
        Fd = ::open(Dir.c_str(), O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, Mode);
    while (Fd < 0 && errno == EINTR);
    if (Fd >= 0) {
        const std::string Self = "/proc/self/fd/" + std::to_string(Fd);
        if (fchmod(Fd, Mode) == 0 &&
            ::linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, Path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Fd;
        const int Error = errno;
        ::close(Fd);
        if (Error == EEXIST) {
            errno = EEXIST;
            return -1;
        }
    }
#endif
    do
        Fd = ::open(Path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, Mode);
    while (Fd < 0 && errno == EINTR);
    if (Fd >= 0)
        (void)fchmod(Fd, Mode);
    return Fd;
}

// The lock file of Dir, locked: made when it is not there, and taken again
// when the run that held it removed it in between. -1 when it can't be made.
int LockFileOf(const std::string& Path)
{
    for (;;) {
        int Fd;
        do
            Fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        while (Fd < 0 && errno == EINTR);
        if (Fd < 0 && errno == ENOENT) {
            Fd = MadeLockFile(Path);
            // Made by another run in between: that one is taken.
            if (Fd < 0 && errno == EEXIST)
                continue;
        }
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

TFileHandle CreateInTurn(const std::string& Path, TSharing /*Sharing*/)
{
    // Opened as CreateForWriting opens, but not emptied: the run that holds
    // the turn may be writing.
    TFileHandle File = FileLayerDetail::OpenedForWriting(Path, 0);
    const int Fd = File.Native();
    struct stat Opened {};
    if (fstat(Fd, &Opened) != 0)
        RaiseInOutError(errno, Path, TFileOperation::Create);
    if (!S_ISREG(Opened.st_mode))
        return File;
    while (flock(Fd, LOCK_EX) != 0)
        if (errno != EINTR)
            RaiseInOutError(errno, Path, TFileOperation::Create);
    int Result;
    do
        Result = ftruncate(Fd, 0);
    while (Result != 0 && errno == EINTR);
    if (Result != 0)
        RaiseInOutError(errno, Path, TFileOperation::Create);
    return File;
}
