#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Told the name of an output that is written in place, once it is opened
// and before it is written.
using TInPlaceWarning = std::function<void(const std::string& Path)>;

// One output of a run, written aside under a name of its own,
// ".<name>.partial" beside the file it replaces (".<name>.N.partial" when
// that is another run's, or cut short when the path would be too long),
// made with exclusive creation and claimed by the run until it is put in
// place of that file, once complete and closed. A run that fails or is
// killed thus leaves the name on the earlier whole file, or on none; a run
// of the same name removes a temporary file that a killed one left, never
// one that a live run claims.
//
// A name that stands for something other than a plain file (a device, a
// folder, on POSIX systems a pipe) is written in place, as is a file this
// run may write but not replace: in a folder it may not write, or (on Windows) held open by
// another program that lets it be written. A run stopped while it writes
// such a file leaves it cut, so the warning, when given, is told of it.
// Runs that write a plain file in place take turns on the file itself
// (CreateInTurn), so that each leaves it whole.
//
// Where the system makes files without a name (WrittenAside.h), the output
// is written into one of those and gets its temporary name only as it is
// put in place, interrupts deferred: a killed run then leaves no
// temporary file at all.
class TOutputFile {
public:
    // Creates the output Path; its temporary file is none of Kept. Raises
    // TInOutError, with Path as the file name, where creating Path in place
    // would have failed, for a link another user planted in a shared
    // sticky folder (ForeignLink), and on Windows for a pipe (NotOwnFile).
    TOutputFile(const std::string& Path, const std::vector<TFileIdentity>& Kept, TSharing Sharing,
                const TInPlaceWarning& Warning = {});
    // The same with Target, what WriteTargetOf(Path) told a moment ago.
    TOutputFile(const std::string& Path, TWriteTarget Target, const std::vector<TFileIdentity>& Kept,
                TSharing Sharing, const TInPlaceWarning& Warning = {});
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;
    // Removes the temporary file unless it was put in place.
    ~TOutputFile();

    // The file to write; its failures name Path.
    TFileHandle TakeFile() { return std::move(FFile); }
    // Closes File, the one taken and written, and puts it in place of Path.
    void Finish(TFileHandle File);
    // Finish in three steps, for a set of outputs that are all written,
    // then all flushed, before any is put in place: File written (its
    // writeback started; closed when written in place), then sent to the
    // disk, then moved over Path (nothing for one written in place).
    void Complete(TFileHandle File);
    void Flush();
    void Place();
    bool WrittenInPlace() const noexcept { return FTemporary.empty() && !FUnnamed; }

private:
    std::string FPath;
    TWriteTarget FTarget;
    std::string FTemporary; // empty once put in place, or when written in place or unnamed
    bool FUnnamed = false;  // written into a file without a name, not yet in place
    std::vector<TFileIdentity> FKept;
    std::optional<TRemovedOnInterrupt> FRemoval;
    TFileHandle FFile;
    TFileHandle FWritten; // the file completed, until it is flushed (or, unnamed, put in place)
    TFileHandle FClaim;   // keeps FTemporary this run's own
};

// A file replaced whole that is written in pieces as they come (the raw
// file of --prepare, a preview's WAV file): a TOutputFile, written aside,
// sent to the disk and put in place by Finish(). Gone, with the earlier
// file left whole, when it is destroyed before, or when the run is
// interrupted.
class TReplacedFile {
public:
    // Kept: files the temporary name may not be (the input, say).
    TReplacedFile(const std::string& Path, const std::vector<TFileIdentity>& Kept)
        : FOutput(Path, Kept, TSharing::ReadOnly), FFile(FOutput.TakeFile())
    {
    }

    void Write(const char* Data, std::size_t Size) { WriteAll(FFile, Data, Size); }
    void Finish() { FOutput.Finish(std::move(FFile)); }

private:
    TOutputFile FOutput;
    TFileHandle FFile;
};

// Removes the temporary files that killed runs left for the output Path,
// whatever their number, those that no live run claims and that are none
// of Kept. In a folder that can't be listed, those of the numbers a run
// tries.
void RemoveLeftovers(const std::string& Path, const std::vector<TFileIdentity>& Kept);
// The same for several outputs at once, Targets what WriteTargetOf told of
// each: each folder is listed once.
void RemoveLeftoversOf(const std::vector<TWriteTarget>& Targets, const std::vector<TFileIdentity>& Kept);

// The temporary name of the file at Target, Attempt 0 on; each attempt
// gives another name, for a name that is taken by a file to keep. The name
// part of a target that fits in 255 bytes, the longest name the file
// systems take, fits too.
std::string TemporaryNameOf(const std::string& Target, int Attempt);
