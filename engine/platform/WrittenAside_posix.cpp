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
using FileLayerDetail::InstallInterruptHandler;
using FileLayerDetail::TInterruptsHeld;

TWriteTarget WriteTargetOf(const std::string& Path)
{
    TWriteTarget Target;
    Target.Path = FollowLinks(Path, &Target.Refused);
    Target.Kind = Target.Refused != 0 ? TFileKind::Other : LookUpFile(Target.Path).Kind;
    return Target;
}

std::string WriteTargetPathOf(const std::string& Path)
{
    int Refused = 0;
    return FollowLinks(Path, &Refused);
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

bool WritesIntoPipes()
{
    return true;
}
