#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../Errors.h"

// The file operations the conversion needs, each checked right after the
// system call: a failure raises TInOutError with the file layer's code.

// The system's own token for an open file: a descriptor on POSIX systems, a
// HANDLE on Windows (kept as an integer, so that this header needs no
// <windows.h>). -1 is no file on both.
#ifdef _WIN32
using TNativeFile = std::intptr_t;
#else
using TNativeFile = int;
#endif
constexpr TNativeFile NoNativeFile = -1;

// An open file; closing it in the destructor is silent and only meant for
// error paths, the normal path calls Close() and so sees its failure.
class TFileHandle {
public:
    TFileHandle() = default;
    TFileHandle(TNativeFile File, std::string Path) : FFile(File), FPath(std::move(Path)) {}
    TFileHandle(TFileHandle&& Other) noexcept;
    TFileHandle& operator=(TFileHandle&& Other) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle();

    bool IsOpen() const noexcept { return FFile != NoNativeFile; }
    TNativeFile Native() const noexcept { return FFile; }
    const std::string& Path() const noexcept { return FPath; }

    void Close();

private:
    TNativeFile FFile = NoNativeFile;
    std::string FPath;
};

// What others may do with a file while this program holds it open. Windows
// enforces it; POSIX systems have no such rule and ignore it.
enum class TSharing {
    ReadOnly,  // others may read, not write (templates, outputs)
    ReadWrite, // others may read and write (the sample, the scratch file)
};

TFileHandle OpenForReading(const std::string& Path, TSharing Sharing = TSharing::ReadOnly);
// Creates Path anew, replacing any file of that name.
TFileHandle CreateForWriting(const std::string& Path, TSharing Sharing = TSharing::ReadOnly);

// Reads at most Size bytes; 0 means the end of the file.
std::size_t ReadSome(TFileHandle& File, char* Buffer, std::size_t Size);
// Reads exactly Size bytes; fewer raise "Read beyond end of file".
void ReadExact(TFileHandle& File, char* Buffer, std::size_t Size);
// Writes all Size bytes; a write that is accepted but takes nothing raises "Disk full".
void WriteAll(TFileHandle& File, const char* Buffer, std::size_t Size);
std::uint64_t FileSizeOf(TFileHandle& File);

// What a name stands for (links followed), for a caller that says why it
// is no plain file; for None, the system's error number that InOutCodeOf
// takes. An empty name stands for none.
enum class TFileKind { None, PlainFile, Directory, Other };
struct TFileLookup {
    TFileKind Kind = TFileKind::None;
    int SystemError = 0;
};
TFileLookup LookUpFile(const std::string& Path);

// True only for a plain file that can be found (links followed); an empty
// name, a directory or a device never exists.
bool FileExists(const std::string& Path);
// True for a directory that can be found (links followed); an empty name
// never exists.
bool DirectoryExists(const std::string& Path);
// Opening a file for reading that may not be there, in two steps: whether
// it exists, as FileExists tells it, and then the handle, or the failure of
// the open raised only when taken, so that a caller keeps its own order of
// outcomes. On Windows one open serves both steps; on POSIX systems the
// test comes first and Take() opens, so that a FIFO is never opened.
class TFileOpening {
public:
    TFileOpening(bool Exists, TFileHandle File, std::exception_ptr Failure, std::string Path, TSharing Sharing)
        : FExists(Exists), FFile(std::move(File)), FFailure(std::move(Failure)), FPath(std::move(Path)),
          FSharing(Sharing)
    {
    }

    bool Exists() const noexcept { return FExists; }
    // The handle opened already, or opened now; raises the failure of the open.
    TFileHandle Take()
    {
        if (FFailure)
            std::rethrow_exception(FFailure);
        return FFile.IsOpen() ? std::move(FFile) : OpenForReading(FPath, FSharing);
    }

private:
    bool FExists;
    TFileHandle FFile;
    std::exception_ptr FFailure;
    std::string FPath;
    TSharing FSharing;
};
TFileOpening OpenIfExists(const std::string& Path, TSharing Sharing = TSharing::ReadOnly);
// Removes Path and ignores any failure.
void DeleteFileQuietly(const std::string& Path);

// ---- files replaced whole: written aside, then put in place in one step

// Where a write to Path lands: Path itself, or the file at the end of its
// symbolic links, with what is there now.
struct TWriteTarget {
    std::string Path;
    TFileKind Kind = TFileKind::None;
};
TWriteTarget WriteTargetOf(const std::string& Path);

// A new version of a file, made aside under a temporary name of the run's
// own: the file to write, and the claim that keeps the name the run's
// until it is put in place or removed (a lock on the file on POSIX
// systems, an open handle without sharing on Windows); nothing of either
// when the name is taken, by a live run or by a file that is no leftover,
// or (File alone) when the target must be written in place.
struct TReplacement {
    TFileHandle File;
    TFileHandle Claim;
    bool NameTaken = false;
};

// Creates TemporaryPath, in the folder of Target.Path (a plain file or
// nothing), for a new version of it, with exclusive creation: a file there
// that a killed run left is removed first, one that a live run holds is
// left and the name counts as taken. An existing Target must open for
// writing with Sharing, as if it were written itself, and its permissions
// (and owner, where that is allowed) go to the new file. Failures, and
// those of the returned file, raise TInOutError with Output as the file
// name. Gives no file for a Target that may be written but not replaced
// (on Windows: another program holds it open); it is then for the caller
// to write it in place. Removal is made for TemporaryPath together with
// the file, so that an interrupt at any moment removes the file made, and
// never another run's.
class TRemovedOnInterrupt;
TReplacement CreateReplacement(const std::string& Output, const TWriteTarget& Target,
                               const std::string& TemporaryPath, TSharing Sharing,
                               std::optional<TRemovedOnInterrupt>& Removal);

// What was at the name of a temporary file that a run may have left.
enum class TLeftover {
    None,    // nothing is there
    Removed, // a temporary file that no live run held, now gone
    Kept,    // a live run's file, or something that is no plain file
};
// Removes the file at Path (never through a link) when it is a plain file
// that no live run claims.
TLeftover RemoveLeftover(const std::string& Path);

// Sends what was written to File to the disk, so that the name put on it
// next never stands for data that a power cut could still lose.
void FlushToDisk(const TFileHandle& File);
// Puts the closed TemporaryPath in place of Target in one step: the name
// stands for the old file or the new one at every moment. A failure raises
// TInOutError of closing Output.
void PutInPlace(const std::string& TemporaryPath, const std::string& Target, const std::string& Output);

// While it lives, an interrupt or termination of the program (SIGHUP,
// SIGINT, SIGPIPE and SIGTERM; a console's Ctrl+C or close on Windows)
// removes Path before the program ends as it would have, which on Windows
// is with the status of a program stopped by Ctrl+C. A few names are kept
// at once: a run's scratch file, the one output it writes aside and the
// lock files of its folders.
class TRemovedOnInterrupt {
public:
    explicit TRemovedOnInterrupt(const std::string& Path);
    TRemovedOnInterrupt(const TRemovedOnInterrupt&) = delete;
    TRemovedOnInterrupt& operator=(const TRemovedOnInterrupt&) = delete;
    ~TRemovedOnInterrupt();

private:
    int FSlot = -1; // none: no room was left, or no name
};

// The file layer's code for a system error number met on Path: errno on
// POSIX systems, GetLastError() on Windows.
int InOutCodeOf(int SystemError, const std::string& Path);
[[noreturn]] void RaiseInOutError(int SystemError, const std::string& Path, TFileOperation Operation);

// Why the file layer's code Code (one that InOutErrorText gives as a bare
// number: the system's own error number) came, in the words every
// platform uses for that cause; None for a code it does not know.
TFailureCause FailureCauseOf(int Code);
// Raises the I/O error of the system's own code for memory that ran out,
// met while doing Operation on Path.
[[noreturn]] void RaiseOutOfMemory(const std::string& Path, TFileOperation Operation);

// Which file on disk a name stands for, or would stand for once created:
// names that reach one file through hard or symbolic links compare equal.
// On Windows the inode is the file index, the device is left 0 and the
// volume serial number is asked for, by Name, only when two file indexes
// are equal; names of files not there yet compare as the system compares
// names, without regard to letter case.
struct TFileIdentity {
    bool Exists = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::string ResolvedPath; // for a file that does not exist yet
    std::string Name;         // the name it was taken from

    bool operator==(const TFileIdentity& Other) const;
};
TFileIdentity IdentifyFile(const std::string& Path);

// Holds an exclusive lock on each of the directories for as long as it
// lives, so that runs sharing a directory take turns: the program's folder
// for its scratch file, the outputs' folders for their names. The locks
// are taken in one order, that of the folders' identities, so that runs
// whose folders overlap never wait for each other in a ring. A folder may
// be one the run can write but not read: on POSIX systems the lock is then
// held on a lock file in it, ".tindrel2.lock", and on the folder itself
// where it can be opened, so that runs with either right meet; the lock
// file goes when the lock does (a run killed outright leaves it, and the
// next run in that folder takes it over and removes it). On Windows each
// lock is a named mutex, which leaves no file behind. A folder that can't
// be found gives no lock: the run then fails on its own file operations.
class TDirectoryLock {
public:
    explicit TDirectoryLock(const std::vector<std::string>& Directories);
    explicit TDirectoryLock(const std::string& Directory)
        : TDirectoryLock(std::vector<std::string>{Directory})
    {
    }
    TDirectoryLock(const TDirectoryLock&) = delete;
    TDirectoryLock& operator=(const TDirectoryLock&) = delete;
    ~TDirectoryLock();

private:
    struct THeld {
        TNativeFile Lock = NoNativeFile;
        std::string LockFile; // removed while still held; empty for none
        std::unique_ptr<TRemovedOnInterrupt> Removal; // of LockFile
    };
    std::vector<THeld> FHeld;
};
