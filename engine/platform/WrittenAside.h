#pragma once

// Files replaced whole: a new version written aside under a temporary name
// of the run's own, sent to the disk, then put in place in one step.

#include "FileAccess.h"
#include "FileIdentity.h"
#include "Interrupts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Where a write to Path lands: Path itself, or the file at the end of its
// symbolic links, with what is there now. Links are followed only as the
// kernel's rule for sticky folders that all may write would follow them:
// a link in such a folder only when the user or the folder's owner owns
// it; for one that is not, Refused holds that error number, and Path the
// link. Where the system tells it with the same look-up (POSIX systems),
// the target's identity and, for a plain file, its mode and owner come
// with it, so that the name is looked up once.
struct TWriteTarget {
    std::string Path;
    TFileKind Kind = TFileKind::None;
    int Refused = 0;
    bool Identified = false; // Identity holds what IdentifyFile(Path) gives
    TFileIdentity Identity;
    std::uint32_t Mode = 0, Owner = 0, Group = 0;
};
TWriteTarget WriteTargetOf(const std::string& Path);

// A new version of a file, made aside under a temporary name of the run's
// own: the file to write, and the claim that keeps the name the run's
// until it is put in place or removed (a lock on the file on POSIX
// systems, an open handle without sharing on Windows); nothing of either
// when the name is taken, by a live run or by a file that is no leftover,
// or (File alone) when the target must be written in place.
// Where the system makes files without a name (Linux: O_TMPFILE), the new
// version is one of those, Unnamed, claimed by a lock on File itself, and
// gets its temporary name only as it is put in place (PutUnnamedInPlace):
// a run killed before leaves nothing behind.
struct TReplacement {
    TFileHandle File;
    TFileHandle Claim;
    bool NameTaken = false;
    bool Unnamed = false;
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
TReplacement CreateReplacement(const std::string& Output, const TWriteTarget& Target,
                               const std::string& TemporaryPath, TSharing Sharing,
                               std::optional<TRemovedOnInterrupt>& Removal);

#ifdef _WIN32
// The same on Windows, where exclusive creation is the first look at
// TemporaryPath: IsKept, whether a file the run must keep stands there, is
// asked only when the name is found taken, before anything there is
// removed; the name then counts as taken.
TReplacement CreateReplacementUnlessKept(const std::string& Output, const TWriteTarget& Target,
                                         const std::string& TemporaryPath, TSharing Sharing,
                                         std::optional<TRemovedOnInterrupt>& Removal,
                                         const std::function<bool()>& IsKept);
#endif

// The same new version without a name, where the system makes such files
// in Target's folder (Unnamed set): nothing is left of it when the run is
// killed before it is put in place. No file where the system makes none.
TReplacement CreateUnnamedReplacement(const std::string& Output, const TWriteTarget& Target, TSharing Sharing);

// Whether an output that is a pipe (a FIFO) is written into, as a reader
// of it asks; where not, it is refused.
bool WritesIntoPipes();

// Whether WriteTargetOf leaves what stands at a name alone, so that a run
// may look its outputs up in the turn of their own folder before it has
// the turn of the folder a link leads to: true on POSIX systems; on
// Windows it opens a link's file, which makes another run's move over it
// fail, so the folders are found first (WriteTargetPathOf).
bool LookUpLeavesFilesAlone();

// Where a write to Path lands, as WriteTargetOf tells it, found without
// opening what stands there (on Windows an open handle, even one that
// only asks, makes another run's move over that file fail).
std::string WriteTargetPathOf(const std::string& Path);

// Starts sending what was written to File to the disk, without waiting,
// so that the writes of several files go out together before each is
// flushed; nothing where the system has no such call.
void StartWriteback(const TFileHandle& File);
// Sends what was written to File to the disk, so that the name put on it
// next never stands for data that a power cut could still lose.
void FlushToDisk(const TFileHandle& File);
// Puts the closed TemporaryPath in place of Target in one step: the name
// stands for the old file or the new one at every moment. A failure raises
// TInOutError of closing Output.
void PutInPlace(const std::string& TemporaryPath, const std::string& Target, const std::string& Output);
// Gives the Unnamed File (CreateReplacement) the name TemporaryPath, with
// exclusive creation; false, with nothing done, when a file stands there.
// A failure raises TInOutError of closing Output. The caller then puts it
// in place (PutInPlace), interrupts deferred, so that the name is never
// left.
bool NameUnnamed(const TFileHandle& File, const std::string& TemporaryPath, const std::string& Output);
