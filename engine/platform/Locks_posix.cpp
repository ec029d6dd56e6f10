// Turns and locks on POSIX systems: flock on the lock file in each folder
// (on the folder itself where the run may not write it), taken in the
// order of the folders' identities; flock on an output written in place.

#include "Locks.h"

#include "../Errors.h"
#include "ErrorCodes.h"
#include "FileLayer_posix.h"
#include "PathDelim.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const char* const LockFileName = ".tindrel2.lock";

// The mode of the lock file of a folder: read and written by its owner,
// written only by the folder's group and others, as far as they may write
// the folder. So a user who may only read the folder can't open it, and
// so can't hold the turn.
mode_t LockModeOf(const struct stat& Folder)
{
    return 0600 | (Folder.st_mode & 0022);
}

// Gives the file Fd, made in Folder, the folder's group, which a folder
// that is not set-group-ID does not give it by itself.
void GiveFolderGroup(int Fd, const struct stat& Folder)
{
    static const gid_t OwnGroup = getegid();
    if ((Folder.st_mode & S_ISGID) == 0 && Folder.st_gid != OwnGroup)
        (void)fchown(Fd, static_cast<uid_t>(-1), Folder.st_gid);
}

// A lock file that every user who may write the folder can open, and so
// take, whatever the umask: made without a name, given its mode and the
// folder's group, then linked to Path, so that no run ever finds it
// without that mode and a run killed on the way leaves nothing behind.
// Where the system makes such a file, it is locked before it gets its
// name, and Locked is set: no other run can have held it, or removed it.
// Where the system makes no such file, it is made at Path and given its
// mode at once. -1 when it can't be made, with errno EEXIST when another
// run made it first.
int MadeLockFile(const std::string& Path, const struct stat& Folder, bool& Locked)
{
    const mode_t Mode = LockModeOf(Folder);
    int Fd = -1;
    Locked = false;
#ifdef O_TMPFILE
    const std::string Dir = FileLayerDetail::DirectoryOf(Path);
    do
        Fd = ::open(Dir.c_str(), O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, Mode);
    while (Fd < 0 && errno == EINTR);
    if (Fd >= 0) {
        const std::string Self = "/proc/self/fd/" + std::to_string(Fd);
        GiveFolderGroup(Fd, Folder);
        if (fchmod(Fd, Mode) == 0 && flock(Fd, LOCK_EX | LOCK_NB) == 0 &&
            ::linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, Path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            Locked = true;
            return Fd;
        }
        const int Error = errno;
        ::close(Fd);
        if (Error == EEXIST) {
            errno = EEXIST;
            return -1;
        }
    }
#endif
    do
        Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, Mode);
    while (Fd < 0 && errno == EINTR);
    if (Fd >= 0) {
        GiveFolderGroup(Fd, Folder);
        (void)fchmod(Fd, Mode);
    }
    return Fd;
}

// The signal that wakes a wait for a lock to see how long it has waited:
// its handler does nothing, and it interrupts the wait.
const int TickSignal = SIGRTMIN + 3;

void OnTick(int /*Signal*/) {}

// A timer that sends TickSignal to this thread every quarter second while
// it lives; none when the system makes none, and the wait is then silent.
class TTicker {
public:
    TTicker()
    {
        static const bool Installed = [] {
            struct sigaction Action {};
            Action.sa_handler = OnTick; // no SA_RESTART: the wait returns
            sigemptyset(&Action.sa_mask);
            return sigaction(TickSignal, &Action, nullptr) == 0;
        }();
        struct sigevent Event {};
        Event.sigev_notify = SIGEV_THREAD_ID;
        Event.sigev_signo = TickSignal;
        Event._sigev_un._tid = static_cast<pid_t>(::gettid());
        if (!Installed || timer_create(CLOCK_MONOTONIC, &Event, &FTimer) != 0)
            return;
        FArmed = true;
        struct itimerspec Every {};
        Every.it_value.tv_nsec = 250'000'000;
        Every.it_interval.tv_nsec = 250'000'000;
        (void)timer_settime(FTimer, 0, &Every, nullptr);
    }
    TTicker(const TTicker&) = delete;
    TTicker& operator=(const TTicker&) = delete;
    ~TTicker()
    {
        if (FArmed)
            (void)timer_delete(FTimer);
    }

private:
    timer_t FTimer{};
    bool FArmed = false;
};

// The process that holds the lock on the file Fd, as /proc/locks tells
// it; 0 when it does not.
long HolderOf(int Fd)
{
    struct stat St {};
    if (fstat(Fd, &St) != 0)
        return 0;
    char Key[64];
    std::snprintf(Key, sizeof Key, " %02x:%02x:%llu ", major(St.st_dev), minor(St.st_dev),
                  static_cast<unsigned long long>(St.st_ino));
    std::FILE* Locks = std::fopen("/proc/locks", "re");
    if (Locks == nullptr)
        return 0;
    long Holder = 0;
    char Line[256];
    while (Holder == 0 && std::fgets(Line, sizeof Line, Locks) != nullptr) {
        const std::string Text = Line;
        if (Text.find("->") != std::string::npos || Text.find(Key) == std::string::npos)
            continue;
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the number
        // before the file's.
        const std::size_t At = Text.find(Key);
        std::size_t From = Text.rfind(' ', At - 1);
        From = From == std::string::npos ? 0 : From + 1;
        Holder = std::strtol(Text.c_str() + From, nullptr, 10);
    }
    std::fclose(Locks);
    return Holder;
}

std::string TurnText(const std::string& Folder, long Holder)
{
    return "the turn in the folder '" + Folder + "'" +
           (Holder > 0 ? ", which process " + std::to_string(Holder) + " holds" : std::string());
}

// Takes the exclusive lock on Fd, the lock of Folder, waiting as Wait
// says. A failure raises TInOutError of opening Name.
void LockInTurn(int Fd, const std::string& Folder, const std::string& Name, const TTurnWait& Wait)
{
    if (flock(Fd, LOCK_EX | LOCK_NB) == 0)
        return;
    if (errno != EWOULDBLOCK && errno != EINTR)
        RaiseInOutError(errno, Name, TFileOperation::Open);
    const bool Timed = Wait.Notice || Wait.Bound;
    std::optional<TTicker> Ticker;
    if (Timed)
        Ticker.emplace();
    const auto Start = std::chrono::steady_clock::now();
    bool Told = false;
    for (;;) {
        if (flock(Fd, LOCK_EX) == 0)
            return;
        if (errno != EINTR)
            RaiseInOutError(errno, Name, TFileOperation::Open);
        if (!Timed)
            continue;
        const double Waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        if (Wait.Bound && Waited >= *Wait.Bound) {
            char Seconds[32];
            std::snprintf(Seconds, sizeof Seconds, "%g", *Wait.Bound);
            throw TWaitExpired("gave up waiting after " + std::string(Seconds) + " seconds for " +
                               TurnText(Folder, HolderOf(Fd)));
        }
        if (!Told && Wait.Notice && Waited >= Wait.NoticeAfter) {
            Told = true;
            Wait.Notice("waiting for " + TurnText(Folder, HolderOf(Fd)));
        }
    }
}

// The lock file Path of a folder (Folder its stat), opened: made when it
// is not there, and taken again when the run that held it removed it in
// between. -1, with errno, when it can't be made as the folder may not be
// written; any other failure raises TInOutError naming Path. Locked is set
// for one this run made and locked before it had its name.
int LockFileOf(const std::string& Path, const struct stat& Folder, bool& Locked)
{
    Locked = false;
    // Made first, as a run that ends removes it: the open of one that is
    // there is for the runs that meet.
    for (;;) {
        int Fd = MadeLockFile(Path, Folder, Locked);
        if (Locked)
            return Fd;
        if (Fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            return -1;
        if (Fd < 0 && errno != EEXIST)
            RaiseInOutError(errno, Path, TFileOperation::Create);
        if (Fd < 0) {
            // Made by another run: that one is taken, for writing, which its
            // mode grants only to those who may write the folder; never
            // through a link, never waiting for a pipe.
            do
                Fd = ::open(Path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            while (Fd < 0 && errno == EINTR);
            if (Fd < 0 && errno == ENOENT)
                continue; // removed by the run that held it, in between
        }
        if (Fd < 0) {
            const int Error = errno;
            // A dangling link or a pipe nobody reads: no lock file.
            throw TInOutError(Error == ELOOP || Error == ENXIO ? ioAccessDenied : InOutCodeOf(Error, Path), Path,
                              TFileOperation::Open,
                              Error == ELOOP || Error == ENXIO ? TFailureCause::NotOwnFile : TFailureCause::None);
        }
        struct stat Opened {};
        if (fstat(Fd, &Opened) != 0 || !S_ISREG(Opened.st_mode)) {
            ::close(Fd);
            throw TInOutError(ioAccessDenied, Path, TFileOperation::Open, TFailureCause::NotOwnFile);
        }
        return Fd;
    }
}

} // namespace

void TDirectoryLock::Take(const std::vector<std::string>& Directories, const TTurnWait& Wait)
{
    struct TFolder {
        struct stat St;
        std::string Path;
    };
    std::vector<TFolder> Folders;
    for (std::size_t D = 0; D < Directories.size(); ++D) {
        const std::string& Directory = Directories[D];
        // A folder named again is looked up once.
        if (std::find(Directories.begin(), Directories.begin() + static_cast<std::ptrdiff_t>(D), Directory) !=
            Directories.begin() + static_cast<std::ptrdiff_t>(D))
            continue;
        std::string Dir = Directory.empty() ? std::string(".") : Directory;
        struct stat St {};
        if (stat(Dir.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
            continue;
        if (!IsPathDelimiter(Dir.back()))
            Dir += '/';
        Folders.push_back({St, std::move(Dir)});
    }
    std::sort(Folders.begin(), Folders.end(), [](const TFolder& A, const TFolder& B) {
        return A.St.st_dev != B.St.st_dev ? A.St.st_dev < B.St.st_dev : A.St.st_ino < B.St.st_ino;
    });
    for (std::size_t I = 0; I < Folders.size(); ++I) {
        const TFolder& Folder = Folders[I];
        if (I > 0 && Folder.St.st_dev == Folders[I - 1].St.st_dev && Folder.St.st_ino == Folders[I - 1].St.st_ino)
            continue;
        const std::string LockFile = Folder.Path + LockFileName;
        for (;;) {
            bool Locked = false;
            const int File = LockFileOf(LockFile, Folder.St, Locked);
            if (File < 0) {
                // A folder this run may not write: its turn on the folder,
                // where it may read it. One it may neither read nor write
                // holds nothing the run makes, and each file it writes
                // there in place has a turn of its own (CreateInTurn).
                const int Dir = ::open(Folder.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (Dir < 0 && errno == EACCES)
                    break;
                if (Dir < 0)
                    RaiseInOutError(errno, LockFile, TFileOperation::Create);
                FHeld.push_back({Dir, {}, nullptr});
                LockInTurn(Dir, Folder.Path, Folder.Path, Wait);
                break;
            }
            FHeld.push_back({File, {}, nullptr});
            if (Locked) {
                FHeld.back().LockFile = LockFile;
                FHeld.back().Removal = std::make_unique<TRemovedOnInterrupt>(LockFile);
                break;
            }
            LockInTurn(File, Folder.Path, LockFile, Wait);
            // The run that held it may have removed it in between.
            struct stat Opened {}, Named {};
            if (fstat(File, &Opened) == 0 && lstat(LockFile.c_str(), &Named) == 0 &&
                Named.st_dev == Opened.st_dev && Named.st_ino == Opened.st_ino) {
                FHeld.back().LockFile = LockFile;
                FHeld.back().Removal = std::make_unique<TRemovedOnInterrupt>(LockFile);
                break;
            }
            ::close(File);
            FHeld.pop_back();
        }
    }
}

TDirectoryLock::~TDirectoryLock()
{
    Release();
}

void TDirectoryLock::Release() noexcept
{
    // Let go of in any order. A lock file is removed while still held, so
    // that a run waiting for it sees it gone and makes its own, and the
    // interrupt handler lets go of its name first, as the next run's lock
    // file may come under it.
    for (THeld& Held : FHeld) {
        Held.Removal.reset();
        if (!Held.LockFile.empty())
            (void)::unlink(Held.LockFile.c_str());
        ::close(Held.Lock); // releases the lock
    }
    FHeld.clear();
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
