// Files written aside on POSIX systems: made anew beside the target and
// locked from the first moment, sent to the disk, renamed over the target.

#include "WrittenAside.h"

#include "../Errors.h"
#include "ErrorCodes.h"
#include "FileLayer_posix.h"
#include "Leftovers.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using FileLayerDetail::FollowLinks;

namespace {

TFileKind KindOf(const struct stat& St)
{
    if (S_ISREG(St.st_mode))
        return TFileKind::PlainFile;
    if (S_ISFIFO(St.st_mode))
        return TFileKind::Pipe;
    return S_ISDIR(St.st_mode) ? TFileKind::Directory : TFileKind::Other;
}

// Whether the system makes files without a name in Folder's file system:
// open(O_TMPFILE) is refused where it does not, as where the folder may
// not be written; either way the named file is made instead, which tells
// the failure as it always has.
int OpenUnnamed(const std::string& Folder, mode_t Mode)
{
#ifdef O_TMPFILE
    int Fd;
    do
        Fd = ::open(Folder.c_str(), O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, Mode);
    while (Fd < 0 && errno == EINTR);
    return Fd;
#else
    (void)Folder;
    (void)Mode;
    return -1;
#endif
}

} // namespace

TWriteTarget WriteTargetOf(const std::string& Path)
{
    // One look-up of each name on the way: the last one tells what is
    // there, as stat of Path would.
    TWriteTarget Target;
    struct stat Last {};
    int Found = -1;
    Target.Path = FollowLinks(Path, &Target.Refused, &Last, &Found);
    if (Target.Refused != 0) {
        Target.Kind = TFileKind::Other;
        return Target;
    }
    if (Found == ENOENT) {
        Target.Identity = FileLayerDetail::IdentityOfMissing(Target.Path, Path);
        Target.Identified = true;
        return Target;
    }
    if (Found != 0) {
        // A name that can't be looked up, or one that leads on too far: as
        // stat tells it.
        struct stat St {};
        if (stat(Target.Path.c_str(), &St) != 0) {
            Target.Identity = FileLayerDetail::IdentityOfMissing(Target.Path, Path);
            Target.Identified = errno == ENOENT;
            return Target;
        }
        Last = St;
    }
    Target.Kind = KindOf(Last);
    Target.Identity = FileLayerDetail::IdentityOf(Last, Path);
    Target.Identified = true;
    Target.Mode = static_cast<std::uint32_t>(Last.st_mode);
    Target.Owner = static_cast<std::uint32_t>(Last.st_uid);
    Target.Group = static_cast<std::uint32_t>(Last.st_gid);
    return Target;
}

bool LookUpLeavesFilesAlone()
{
    return true;
}

std::string WriteTargetPathOf(const std::string& Path)
{
    int Refused = 0;
    return FollowLinks(Path, &Refused);
}

namespace {

// Whether Output replaces a file, which must be one this run may write, as
// when it was written in place; its mode and owner came with its look-up.
bool MayReplace(const std::string& Output, const TWriteTarget& Target)
{
    if (Output.empty())
        throw TInOutError(ioInvalidFilename, Output, TFileOperation::Create);
    const bool Replacing = Target.Kind == TFileKind::PlainFile;
    if (Replacing && !Target.Identified)
        throw TInOutError(ioAccessDenied, Output, TFileOperation::Create);
    if (Replacing && faccessat(AT_FDCWD, Target.Path.c_str(), W_OK, AT_EACCESS) != 0)
        RaiseInOutError(errno, Output, TFileOperation::Create);
    return Replacing;
}

// The replaced file's owner and mode on Fd. The owner first, as a change of
// owner clears the set-ID bits; only root may give a file away, others
// keep their own file.
void TakeModeOf(const TWriteTarget& Target, int Fd)
{
    (void)fchown(Fd, static_cast<uid_t>(Target.Owner), static_cast<gid_t>(Target.Group));
    (void)fchmod(Fd, static_cast<mode_t>(Target.Mode & 07777));
}

} // namespace

TReplacement CreateUnnamedReplacement(const std::string& Output, const TWriteTarget& Target, TSharing /*Sharing*/)
{
    const bool Replacing = MayReplace(Output, Target);
    const auto TakeOldMode = [&](int Fd) {
        if (Replacing)
            TakeModeOf(Target, Fd);
    };
    // Without a name where the system makes such files: nothing of it is
    // left when the run is killed. Locked all the same, so that a run that
    // finds it once named sees it is no leftover.
    if (const int Fd = OpenUnnamed(FileLayerDetail::DirectoryOf(Target.Path), Replacing ? 0600 : 0666);
        Fd >= 0) {
        TFileHandle File(Fd, Output);
        while (flock(Fd, LOCK_EX) != 0)
            if (errno != EINTR)
                RaiseInOutError(errno, Output, TFileOperation::Create);
        TakeOldMode(Fd);
        TReplacement Made;
        Made.File = std::move(File);
        Made.Unnamed = true;
        return Made;
    }
    return {};
}

TReplacement CreateReplacement(const std::string& Output, const TWriteTarget& Target,
                               const std::string& TemporaryPath, TSharing /*Sharing*/,
                               std::optional<TRemovedOnInterrupt>& Removal)
{
    const bool Replacing = MayReplace(Output, Target);
    const auto TakeOldMode = [&](int Fd) {
        if (Replacing)
            TakeModeOf(Target, Fd);
    };
    // Created anew, never through a link that may stand there, and locked
    // at once: a run that finds it then sees it is no leftover. The name is
    // looked at again once locked, as a run may have taken the file for a
    // leftover in between. Only its owner may read it until the old file's
    // mode is on it.
    // The interrupt handler gets the name with the file, neither before
    // nor after it.
    const TInterruptsDeferred Held;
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
        TakeOldMode(Fd);
        return {std::move(File), TFileHandle(Claim, TemporaryPath), false};
    }
    return {TFileHandle(), TFileHandle(), true};
}

void StartWriteback(const TFileHandle& File)
{
    // A hint: a failure shows in the flush that follows.
    (void)sync_file_range(File.Native(), 0, 0, SYNC_FILE_RANGE_WRITE);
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

bool NameUnnamed(const TFileHandle& File, const std::string& TemporaryPath, const std::string& Output)
{
    const std::string Self = "/proc/self/fd/" + std::to_string(File.Native());
    if (::linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, TemporaryPath.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    int Error = errno;
    // Without /proc, the same by the descriptor itself, which some systems
    // grant only to the privileged.
    if (Error == ENOENT && ::linkat(File.Native(), "", AT_FDCWD, TemporaryPath.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (Error == ENOENT)
        Error = errno;
    if (Error == EEXIST)
        return false;
    RaiseInOutError(Error, Output, TFileOperation::Close);
}

bool WritesIntoPipes()
{
    return true;
}
